/*
 * Shows the current sweep's readings, the tracker's running statistics and the cursor voltages in
 * one grid. Repaint requests and window activation start a zero-delay timer that ends in Refresh,
 * which renews all three parts; drags on the watched view start a second timer for the cursor rows
 * alone, and the tracker's listener renews only the statistics. Labels are matched to measurements
 * by index, so MeasurementRows must give the same rows in the same order whatever the readings
 * are.
 */
#include "frame/measurements_dock.h"

#include "acquisition/scope_doc.h"
#include "display/annotations.h"
#include "frame/measurement_tracker.h"
#include "frame/sweep_outputs.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The minimum width is measured from a long sample text in the label's own font, which keeps the
// column from narrowing as the digits change.
QLabel* ValueCell(QWidget* parent, const char* name) {
    auto* value = new QLabel(parent);
    value->setObjectName(QStringLiteral("value_%1").arg(QString::fromUtf8(name)));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-888.88 mV")));
    return value;
}

// The column is an index into kStatisticsColumns, from 0 for Min to 5 for Skipped. The constructor
// and StatisticsLabel both build the name here, so a lookup matches the label.
QString StatisticsCellName(const char* name, std::size_t column) {
    return QStringLiteral("statistics_%1_%2").arg(QString::fromUtf8(name)).arg(column);
}

// Wraps the number as a nameless reading in volts, so the cursor rows are formatted as the
// measurements are.
QString VoltsText(double volts) {
    return FormatReadingForDisplay({"", "V", analysis::Reading{volts, nullptr}});
}

} // namespace

CursorVolts CursorVoltsOf(CScopeDoc& doc) {
    // The lines measure the picture: in the scale of what is on view.
    const double inputCorrection = CurrentOnView(doc).inputCorrection;
    const float yCorrection = doc.m_fYCorrection.load();
    // The third cursor is the zero line. If the lines stand at 3 V and 1 V and zero at 0.5 V, the
    // results are 2.5 V, 0.5 V and a difference of 2 V; the zero line cancels out of the
    // difference.
    const double zero = HeightVolts(doc.m_nCursor3, inputCorrection, yCorrection);
    CursorVolts v;
    v.cursor1 = HeightVolts(doc.m_nCursor1, inputCorrection, yCorrection) - zero;
    v.cursor2 = HeightVolts(doc.m_nCursor2, inputCorrection, yCorrection) - zero;
    v.difference = v.cursor1 - v.cursor2;
    return v;
}

CMeasurementsDock::CMeasurementsDock(CScopeDoc* pDoc, QWidget* parent)
    : QDockWidget(QStringLiteral("Measurements"), parent), m_pDoc(pDoc) {
    setObjectName(QStringLiteral("measurementsDock"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    // Names are in column 0, current values in 1 and the six statistics in 2 to 7, so column 8
    // stays empty and takes the spare width.
    const int lastColumn = 2 + static_cast<int>(kStatisticsColumns.size());
    grid->setColumnStretch(lastColumn, 1);
    // Headings over the values: the sweep on view, then the statistics over
    // the sweeps since the last reset.
    grid->addWidget(new QLabel(QStringLiteral("Current"), body), 0, 1, Qt::AlignRight);
    for (std::size_t c = 0; c < kStatisticsColumns.size(); ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(kStatisticsColumns[c]), body), 0,
                        2 + static_cast<int>(c), Qt::AlignRight);
    // Measuring no samples gives the rows for their names alone. Their count must not exceed
    // kMeasurementCount, the size of the label arrays filled below.
    const auto rows = analysis::MeasurementRows(analysis::MeasureSweep({}, 1.0, 1.0));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        grid->addWidget(new QLabel(QString::fromUtf8(rows[i].name), body), row, 0);
        auto* value = new QLabel(body);
        value->setObjectName(QStringLiteral("value_%1").arg(QString::fromUtf8(rows[i].name)));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setMinimumWidth(
            value->fontMetrics().horizontalAdvance(QStringLiteral("-888.88 mV")));
        grid->addWidget(value, row, 1);
        m_values[i] = value;
        for (std::size_t c = 0; c < kStatisticsColumns.size(); ++c) {
            // Renamed at once, so that ValueLabel finds the current value and not a statistics
            // cell.
            auto* cell = ValueCell(body, "");
            cell->setObjectName(StatisticsCellName(rows[i].name, c));
            if (c >= 4) // the counts are narrow
                cell->setMinimumWidth(
                    cell->fontMetrics().horizontalAdvance(QStringLiteral("88888")));
            grid->addWidget(cell, row, 2 + static_cast<int>(c));
            m_statistics[i][c] = cell;
        }
    }
    m_pResetStatistics = new QPushButton(QString::fromUtf8(kResetStatisticsText), body);
    m_pResetStatistics->setObjectName(QStringLiteral("resetStatistics"));
    // Stays disabled until SetTracker supplies something to reset.
    m_pResetStatistics->setEnabled(false);
    grid->addWidget(m_pResetStatistics, static_cast<int>(rows.size()) + 1, 2, 1, 3, Qt::AlignLeft);
    // The cursor lines, after a gap.
    const int cursorRow = static_cast<int>(rows.size()) + 3;
    // With n measurements the button is in row n + 1, this gap in n + 2 and the cursor rows in n +
    // 3 to n + 5.
    grid->setRowMinimumHeight(cursorRow - 1, 8);
    const char* cursorNames[] = {kCursor1Row, kCursor2Row, kCursorDeltaRow};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(cursorNames[i]), body), cursorRow + i, 0);
        m_cursorValues[static_cast<std::size_t>(i)] = ValueCell(body, cursorNames[i]);
        grid->addWidget(m_cursorValues[static_cast<std::size_t>(i)], cursorRow + i, 1);
    }
    // The empty row below takes the spare height, which keeps the rows above together.
    grid->setRowStretch(cursorRow + 3, 1);
    setWidget(body);

    m_cursorRefresh.setSingleShot(true);
    m_cursorRefresh.setInterval(0);
    connect(&m_cursorRefresh, &QTimer::timeout, this, &CMeasurementsDock::RefreshCursors);

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &CMeasurementsDock::Refresh);
    if (m_pDoc)
        m_pDoc->AddView(this);
    // A modal tool ends by handing the window back; the converter test may
    // have measured a new sample period meanwhile.
    if (parent)
        parent->installEventFilter(this);
}

// The tracker's listener captures this dock, so it has to be removed here. SetTracker also clears
// the statistics labels, which still exist while the destructor's body runs.
CMeasurementsDock::~CMeasurementsDock() {
    SetTracker(nullptr);
    if (m_pDoc)
        m_pDoc->RemoveView(this);
}

// May be called again, with another tracker or null: the old listener and the button's old
// connection go first, so neither is doubled. If the old tracker is already destroyed, the
// QPointer is null and there is no listener left to remove.
void CMeasurementsDock::SetTracker(CMeasurementTracker* tracker) {
    if (m_pTracker)
        m_pTracker->RemoveListener(m_nTrackerListener);
    m_pTracker = tracker;
    m_pResetStatistics->disconnect(this);
    m_pResetStatistics->setEnabled(tracker != nullptr);
    if (tracker) {
        // The argument is not needed, as a new sweep and a reset are both shown by reading the
        // statistics again. A hidden dock skips this and catches up in showEvent.
        m_nTrackerListener = tracker->AddListener([this](const analysis::SweepMeasurements*) {
            if (isVisible())
                RefreshStatistics();
        });
        connect(m_pResetStatistics, &QPushButton::clicked, this,
                [this] { m_pTracker->ResetStatistics(); });
    }
    RefreshStatistics();
}

void CMeasurementsDock::RefreshStatistics() {
    // Empty measurements supply just the units and the row order; the numbers come from the
    // tracker under the same index.
    const auto rows = analysis::MeasurementRows({});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!m_pTracker) {
            for (QLabel* cell : m_statistics[i])
                cell->clear();
            continue;
        }
        const analysis::RunningStatistics& s = m_pTracker->Statistics().Of(i);
        // In the order of the first four headings. Count and Skipped are plain integers and are
        // set separately below.
        const analysis::Reading values[] = {s.Minimum(), s.Maximum(), s.Mean(),
                                            s.StandardDeviation()};
        for (std::size_t c = 0; c < std::size(values); ++c)
            m_statistics[i][c]->setText(FormatReadingForDisplay({"", rows[i].unit, values[c]}));
        m_statistics[i][4]->setText(QString::number(s.Count()));
        m_statistics[i][5]->setText(QString::number(s.Skipped()));
    }
}

void CMeasurementsDock::OnUpdate(CDocumentView*, long) {
    if (isVisible() && !m_refresh.isActive())
        m_refresh.start();
}

void CMeasurementsDock::Refresh() {
    // A direct call, as from showEvent, takes the place of a pending one, so the sweep is not
    // measured twice.
    m_refresh.stop();
    if (m_pDoc)
        Show(MeasureDocumentSweep(*m_pDoc));
    RefreshStatistics();
    RefreshCursors();
}

void CMeasurementsDock::RefreshCursors() {
    m_cursorRefresh.stop();
    if (!m_pDoc)
        return;
    const CursorVolts v = CursorVoltsOf(*m_pDoc);
    m_cursorValues[0]->setText(VoltsText(v.cursor1));
    m_cursorValues[1]->setText(VoltsText(v.cursor2));
    m_cursorValues[2]->setText(VoltsText(v.difference));
}

// The filter compares with m_pViewport, so only the viewport given last moves the cursor rows.
void CMeasurementsDock::WatchView(QWidget* viewport) {
    m_pViewport = viewport;
    if (viewport)
        viewport->installEventFilter(this);
}

void CMeasurementsDock::Show(const analysis::SweepMeasurements& m) {
    const auto rows = analysis::MeasurementRows(m);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        m_values[i]->setText(FormatReadingForDisplay(rows[i]));
        // A valid reading gets an empty tooltip, or the reason from an earlier sweep would stay.
        m_values[i]->setToolTip(
            rows[i].reading.Valid() ? QString() : QString::fromUtf8(rows[i].reading.reason));
    }
}

// Also finds the cursor rows by kCursor1Row and its fellows, as their labels are named the same
// way; null if no label has the name.
QLabel* CMeasurementsDock::ValueLabel(const char* name) const {
    return findChild<QLabel*>(QStringLiteral("value_%1").arg(QString::fromUtf8(name)));
}

QLabel* CMeasurementsDock::StatisticsLabel(const char* name, std::size_t column) const {
    return findChild<QLabel*>(StatisticsCellName(name, column));
}

// Requests were ignored while the dock was hidden, so the old values are replaced now.
void CMeasurementsDock::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    Refresh();
}

// The base class goes first, because the handler may run only for a close that was accepted.
void CMeasurementsDock::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    if (event->isAccepted() && m_closed)
        m_closed();
}

// Installed on both the parent and the viewport. A move counts only with the left button held, so
// hovering costs nothing; a release also counts, to catch the line's final place. The event is
// passed on to the base class and not consumed here.
bool CMeasurementsDock::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        OnUpdate(nullptr, 0);
    // The view moves the line once it has the event: the rows follow after.
    if (watched == m_pViewport && isVisible() && !m_cursorRefresh.isActive() &&
        (event->type() == QEvent::MouseButtonRelease ||
         (event->type() == QEvent::MouseMove &&
          (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))))
        m_cursorRefresh.start();
    return QDockWidget::eventFilter(watched, event);
}
