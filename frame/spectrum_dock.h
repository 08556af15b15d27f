#pragma once
// The spectrum dock: the magnitude spectrum of the sweep on screen, redrawn
// with each sweep while it is shown. Its choices (window, dBV or V, linear or
// logarithmic frequency, whole sweep or fast length) are kept in the profile.
// The transform runs on a worker (spectrum_worker.h): the dock shows the last
// result until the next one is ready.

#include "acquisition/document.h"
#include "analysis/spectrum.h"
#include "frame/spectrum_plot.h"

#include <QDockWidget>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class CScopeDoc;
class QComboBox;
class QLabel;

class SpectrumWorker;

// What the worker raises when a result is ready. The signal carries nothing:
// the event that crosses to the window's thread is Qt's own, and the result
// is taken from the worker under its lock.
class SpectrumReadySignal : public QObject {
    Q_OBJECT
  signals:
    void Ready();
};

class CSpectrumDock : public QDockWidget, public CDocumentView {
  public:
    explicit CSpectrumDock(CScopeDoc* pDoc, QWidget* parent = nullptr);
    ~CSpectrumDock() override;

    // The document's repaint request: computed again at the next turn of the
    // event loop, once however many requests came meanwhile.
    void OnUpdate(CDocumentView* sender, long hint) override;
    // Copies the sweep out now and hands its spectrum to the worker; the
    // result is shown when it arrives.
    void Refresh();
    // True from a request until its result (or a newer one) is shown.
    bool Computing() const;

    CSpectrumPlot* Plot() const { return m_plot; }
    QComboBox* WindowChoice() const { return m_window; }
    QComboBox* ScaleChoice() const { return m_scale; }
    QComboBox* AxisChoice() const { return m_axis; }
    QComboBox* LengthChoice() const { return m_length; }
    QLabel* LengthLabel() const { return m_lengthText; }
    QLabel* PeakLabel() const { return m_peakText; }
    QLabel* PointerLabel() const { return m_pointerText; }
    void SetClosedHandler(std::function<void()> handler) { m_closed = std::move(handler); }

    analysis::SpectrumWindow Window() const;
    SpectrumScale Scale() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void ChoiceChanged();
    void ShowPointer(std::optional<std::size_t> bin);
    void ShowResult();

    CScopeDoc* m_pDoc;
    CSpectrumPlot* m_plot;
    QComboBox* m_window;
    QComboBox* m_scale;
    QComboBox* m_axis;
    QComboBox* m_length;
    QLabel* m_lengthText;
    QLabel* m_peakText;
    QLabel* m_pointerText;
    QTimer m_refresh;
    std::function<void()> m_closed;
    uint64_t m_nRequested = 0; // the newest job handed to the worker
    uint64_t m_nShown = 0;     // the job whose result is shown
    SpectrumReadySignal m_ready;
    // Last: its thread ends before the signal it raises goes.
    std::unique_ptr<SpectrumWorker> m_pWorker;
};
