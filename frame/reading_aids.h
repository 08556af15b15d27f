#pragma once
// What helps to read the signal beside the picture itself: Tools > "Spectrum"
// (the dock), Tools > "Grid" (the view's graticule, off by default) and the
// trigger status in the menu bar. Both menu choices are kept in the profile.

#include <QObject>

class CMainFrame;
class CScopeDoc;
class CScopeView;
class CSpectrumDock;
class CTriggerStatusLabel;

class CReadingAids : public QObject {
  public:
    // Adds the dock and the status to the frame and binds the two commands.
    // The frame owns the result.
    CReadingAids(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);

    void OnSpectrum();
    void ShowSpectrum(bool show);
    void OnGrid();
    void ShowGrid(bool show);

    CSpectrumDock* SpectrumDock() const { return m_pDock; }
    CTriggerStatusLabel* TriggerStatus() const { return m_pStatus; }

    static constexpr const char* kSpectrumKey = "Settings/ShowSpectrum";
    static constexpr const char* kGridKey = "Settings/ShowGrid";

  private:
    CMainFrame& m_frame;
    CScopeView& m_view;
    CSpectrumDock* m_pDock;
    CTriggerStatusLabel* m_pStatus;
};

CReadingAids* InstallReadingAids(CMainFrame& frame, CScopeDoc& doc, CScopeView& view);
