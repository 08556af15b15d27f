#include "frame/measurements_dock.h"

#include "acquisition/scope_doc.h"
#include "display/annotations.h"
#include "frame/sweep_outputs.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

QLabel* ValueCell(QWidget* parent, const char* name) {
    auto* value = new QLabel(parent);
    value->setObjectName(QStringLiteral("value_%1").arg(QString::fromUtf8(name)));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-888.88 mV")));
    return value;
}

QString VoltsText(double volts) {
    return FormatReadingForDisplay({"", "V", analysis::Reading{volts, nullptr}});
}

} // namespace

CursorVolts CursorVoltsOf(CScopeDoc& doc) {
    // The lines measure the picture: in the scale of what is on view.
    const double inputCorrection = CurrentOnView(doc).inputCorrection;
    const float yCorrection = doc.m_fYCorrection.load();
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
    grid->setColumnStretch(2, 1);
    const auto rows = analysis::MeasurementRows(analysis::MeasureSweep({}, 1.0, 1.0));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        grid->addWidget(new QLabel(QString::fromUtf8(rows[i].name), body), row, 0);
        auto* value = new QLabel(body);
        value->setObjectName(QStringLiteral("value_%1").arg(QString::fromUtf8(rows[i].name)));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setMinimumWidth(
            value->fontMetrics().horizontalAdvance(QStringLiteral("-888.88 mV")));
        grid->addWidget(value, row, 1);
        m_values[i] = value;
    }
    // The cursor lines, after a gap.
    const int cursorRow = static_cast<int>(rows.size()) + 1;
    grid->setRowMinimumHeight(cursorRow - 1, 8);
    const char* cursorNames[] = {kCursor1Row, kCursor2Row, kCursorDeltaRow};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(cursorNames[i]), body), cursorRow + i, 0);
        m_cursorValues[static_cast<std::size_t>(i)] = ValueCell(body, cursorNames[i]);
        grid->addWidget(m_cursorValues[static_cast<std::size_t>(i)], cursorRow + i, 1);
    }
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

CMeasurementsDock::~CMeasurementsDock() {
    if (m_pDoc)
        m_pDoc->RemoveView(this);
}

void CMeasurementsDock::OnUpdate(CDocumentView*, long) {
    if (isVisible() && !m_refresh.isActive())
        m_refresh.start();
}

void CMeasurementsDock::Refresh() {
    m_refresh.stop();
    if (m_pDoc)
        Show(MeasureDocumentSweep(*m_pDoc));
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

void CMeasurementsDock::WatchView(QWidget* viewport) {
    m_pViewport = viewport;
    if (viewport)
        viewport->installEventFilter(this);
}

void CMeasurementsDock::Show(const analysis::SweepMeasurements& m) {
    const auto rows = analysis::MeasurementRows(m);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        m_values[i]->setText(FormatReadingForDisplay(rows[i]));
        m_values[i]->setToolTip(
            rows[i].reading.Valid() ? QString() : QString::fromUtf8(rows[i].reading.reason));
    }
}

QLabel* CMeasurementsDock::ValueLabel(const char* name) const {
    return findChild<QLabel*>(QStringLiteral("value_%1").arg(QString::fromUtf8(name)));
}

void CMeasurementsDock::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    Refresh();
}

void CMeasurementsDock::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    if (event->isAccepted() && m_closed)
        m_closed();
}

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
