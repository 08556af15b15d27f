#pragma once
// The measurements dock at the right of the main window: levels, frequency,
// period, duty cycle and the whole periods they come from, for the sweep on
// screen. It follows the document's repaint requests (each sweep, each slider
// change) and measures only while it is shown.

#include "acquisition/document.h"
#include "analysis/measurements.h"

#include <QDockWidget>
#include <QTimer>
#include <array>
#include <functional>

class CScopeDoc;
class QLabel;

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
    QTimer m_refresh;
    std::function<void()> m_closed;
};
