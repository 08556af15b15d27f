/*
 * Puts the port test logic on screen and drives it from a timer. The constructor builds the
 * controls and connects the signals, but the port is first touched when the dialog is shown:
 * OnShowWindow takes the baseline reading, picks instruction and picture from it and starts the
 * timer. Each tick then polls through m_logic and refreshes the read-out, the dot and, on a
 * change, the congratulation line.
 */
#include "tools/port_test_dlg.h"

#include "display/cdc.h"
#include "display/painter_dc.h"
#include "frame/dialog_builder.h"
#include "resources/dialog_templates.h"
#include "resources/ids.h"
#include "tools/wiring_pictures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

namespace {

constexpr int kPollPeriodMs = 500;

QFont ArialOfCellHeight(int cellHeight) {
    return MakeCellHeightFont(CFont(cellHeight, QStringLiteral("Arial")));
}

} // namespace

CPortTestDlg::CPortTestDlg(QWidget* parent) : QDialog(parent) {
    const res::DialogTemplate& dialog = res::PortTestTemplate();
    m_controls = BuildModalFrameDialog(*this, dialog);
    auto* ok = qobject_cast<QPushButton*>(Control(ids::IDOK));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CPortTestDlg::OnTimer);
    DoDataExchange(); // the reading is 0 until the dialog shows
}

CPortTestDlg::~CPortTestDlg() {
    OnDestroy();
}

void CPortTestDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The set-up runs once per dialog, not again when it comes back from
    // being minimised or covered.
    if (!event->spontaneous() && !m_bShown) {
        m_bShown = true;
        OnShowWindow();
    }
}

void CPortTestDlg::OnShowWindow() {
    m_fontBig = ArialOfCellHeight(48);
    m_fontLabel = ArialOfCellHeight(24);
    Control(ids::IDC_PORT_VALUE)->setFont(m_fontBig);
    Control(ids::IDC_PORT_VALUE_LABEL)->setFont(m_fontLabel);
    Control(ids::IDC_PORT_DOT)->setFont(m_fontBig);
    SetRedText(Control(ids::IDC_PORT_VALUE));
    SetRedText(Control(ids::IDC_PORT_DOT));

    // The reading must be taken before the exchange and the choice below; until then Value() is 0,
    // which would display 0 and pick the battery wiring.
    m_logic.Show();
    DoDataExchange();

    const PortTestInstruction instruction = ChoosePortTestInstruction(m_logic.Value());
    auto* picture = qobject_cast<QLabel*>(Control(ids::IDC_PORT_PICTURE));
    const QPixmap pixmap = QPixmap::fromImage(LoadWiringPicture(instruction.nPicture));
    picture->setPixmap(pixmap);
    picture->resize(pixmap.size());
    auto* message = qobject_cast<QLabel*>(Control(ids::IDC_PORT_MESSAGE));
    message->setText(QString::fromUtf8(instruction.text));
    FitTextToBox(message, message->text());

    m_timer.start(kPollPeriodMs);
}

void CPortTestDlg::OnTimer() {
    const PortTestLogic::Poll poll = m_logic.OnTimer();
    DoDataExchange();
    // The label is written only on a change, so the last congratulation stays up through unchanged
    // polls.
    if (poll.changed) {
        auto* line = qobject_cast<QLabel*>(Control(ids::IDC_PORT_CONGRATULATION));
        line->setText(QString::fromStdString(m_logic.Congratulation()));
        FitTextToBox(line, line->text());
    }
    // The dot starts as shown and the logic has toggled it by now, so the first tick blanks it and
    // the second brings it back.
    qobject_cast<QLabel*>(Control(ids::IDC_PORT_DOT))
        ->setText(m_logic.DotShown() ? QStringLiteral(".") : QString());
}

// accept and reject both end here, so the timer is stopped before exec returns.
void CPortTestDlg::done(int result) {
    OnDestroy();
    QDialog::done(result);
}

// Runs from done and again from the destructor, which also covers a dialog destroyed without being
// closed; stopping a stopped timer and clearing an empty label change nothing.
void CPortTestDlg::OnDestroy() {
    m_timer.stop();
    if (auto* picture = qobject_cast<QLabel*>(Control(ids::IDC_PORT_PICTURE)))
        picture->clear();
}

void CPortTestDlg::DoDataExchange() {
    qobject_cast<QLineEdit*>(Control(ids::IDC_PORT_VALUE))
        ->setText(QString::number(m_logic.Value()));
}

void CPortTestDlg::SetRedText(QWidget* control) {
    // A style sheet, since the read-out's sunken edge is one already.
    control->setStyleSheet(control->styleSheet() +
                           QStringLiteral(" QLineEdit, QLabel { color: rgb(255, 0, 0); }"));
}
