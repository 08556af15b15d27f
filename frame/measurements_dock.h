#pragma once
// The measurements dock at the right of the main window: levels, frequency,
// period, duty cycle and the whole periods they come from, for the sweep on
// screen. It follows the document's repaint requests (each sweep, each slider
// change) and measures only while it is shown.

#include "acquisition/document.h"
#include "analysis/measurements.h"
#include "frame/measurement_tracker.h"

#include <QDockWidget>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>

class CMeasurementTracker;
class CScopeDoc;
class QLabel;
class QPushButton;

// The statistics columns after the current value, in order, and the texts
// of their headings.
inline constexpr std::array<const char*, 6> kStatisticsColumns = {"Min",    "Max",   "Mean",
                                                                  "\u03c3", "Count", "Skipped"};
inline constexpr const char* kResetStatisticsText = "Reset statistics";

// The two cursor lines' voltages as their labels show them (from the zero
// line) and their difference, cursor 1 minus cursor 2.
struct CursorVolts {
    double cursor1 = 0.0;
    double cursor2 = 0.0;
    double difference = 0.0;
};
CursorVolts CursorVoltsOf(CScopeDoc& doc);
inline constexpr const char* kCursor1Row = "Cursor 1";
inline constexpr const char* kCursor2Row = "Cursor 2";
inline constexpr const char* kCursorDeltaRow = "\u0394V";

class CMeasurementsDock : public QDockWidget, public CDocumentView {
  public:
    // Registers itself with the document for its repaint requests.
    explicit CMeasurementsDock(CScopeDoc* pDoc, QWidget* parent = nullptr);
    ~CMeasurementsDock() override;

    // The document's repaint request: measures again at the next turn of the
    // event loop, once however many requests came meanwhile.
    void OnUpdate(CDocumentView* sender, long hint) override;
    // Measures the sweep now and shows the values.
    void Refresh();

    // The label that shows the value of the named measurement.
    QLabel* ValueLabel(const char* name) const;
    // The label of one statistics column (kStatisticsColumns) of the named
    // measurement.
    QLabel* StatisticsLabel(const char* name, std::size_t column) const;
    QPushButton* ResetStatisticsButton() const { return m_pResetStatistics; }

    // Shows the statistics the tracker keeps, after every sweep it counts;
    // "Reset statistics" resets them.
    void SetTracker(CMeasurementTracker* tracker);
    // Shows the tracker's statistics now.
    void RefreshStatistics();
    // Follows the drags on the view's client area, so the cursor rows move
    // with a line while it is dragged.
    void WatchView(QWidget* viewport);
    // Shows the cursor lines' voltages now.
    void RefreshCursors();

    // Called when the user closes the dock with its own button.
    void SetClosedHandler(std::function<void()> handler) { m_closed = std::move(handler); }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Show(const analysis::SweepMeasurements& m);

    CScopeDoc* m_pDoc;
    std::array<QLabel*, analysis::kMeasurementCount> m_values{};
    std::array<QLabel*, 3> m_cursorValues{};
    std::array<std::array<QLabel*, kStatisticsColumns.size()>, analysis::kMeasurementCount>
        m_statistics{};
    QPushButton* m_pResetStatistics = nullptr;
    QPointer<CMeasurementTracker> m_pTracker; // a sibling, which may go first
    int m_nTrackerListener = 0;
    QWidget* m_pViewport = nullptr;
    QTimer m_refresh;
    QTimer m_cursorRefresh;
    std::function<void()> m_closed;
};
