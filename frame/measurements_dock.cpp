#include "frame/measurements_dock.h"

#include "acquisition/scope_doc.h"
#include "frame/sweep_outputs.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>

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
    grid->setRowStretch(static_cast<int>(rows.size()), 1);
    setWidget(body);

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
    return QDockWidget::eventFilter(watched, event);
}
