/*
 * Runs a dialog that makes a converter measurement every 300 ms and shows it in volts. The first
 * show copies the caller's values into the edits, starts the timer and places the slider. Moving
 * the slider updates m_nWaitCycles, which the next tick passes to the conversion. OK and Cancel
 * both end in done, which stops the timer before the dialog closes.
 */
#include "tools/adc_test_dlg.h"

#include "display/cdc.h"
#include "display/painter_dc.h"
#include "frame/dialog_builder.h"
#include "resources/dialog_templates.h"
#include "resources/ids.h"
#include "tools/adc_test.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <cfloat>
#include <limits>

namespace {

constexpr int kTickPeriodMs = 300;
constexpr int kMinWaitCycles = 1;
constexpr int kMaxWaitCycles = 50;

QLineEdit* EditOf(QWidget* control) {
    return qobject_cast<QLineEdit*>(control);
}

} // namespace

CAdcTestDlg::CAdcTestDlg(QWidget* parent) : QDialog(parent) {
    const res::DialogTemplate& dialog = res::AdcTestTemplate();
    m_controls = BuildModalFrameDialog(*this, dialog);
    connect(qobject_cast<QPushButton*>(Control(ids::IDOK)), &QPushButton::clicked, this,
            &CAdcTestDlg::accept);
    connect(qobject_cast<QPushButton*>(Control(ids::IDCANCEL)), &QPushButton::clicked, this,
            &CAdcTestDlg::reject);
    connect(qobject_cast<QSlider*>(Control(ids::IDC_ADC_WAIT_SLIDER)), &QSlider::valueChanged, this,
            &CAdcTestDlg::OnSliderDraw);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CAdcTestDlg::OnTimer);
}

CAdcTestDlg::~CAdcTestDlg() {
    OnDestroy();
}

// Spontaneous events come from the window system, for example on restoring a minimised window, and
// m_bShown stops a later show from repeating the setup.
void CAdcTestDlg::showEvent(QShowEvent* event) {
    // The controls receive the caller's values before the dialog appears.
    if (!event->spontaneous() && !m_bShown)
        DoDataExchange(false);
    QDialog::showEvent(event);
    if (!event->spontaneous() && !m_bShown) {
        m_bShown = true;
        OnShowWindow();
    }
}

void CAdcTestDlg::OnShowWindow() {
    m_nTimerId = 2;
    m_timer.start(kTickPeriodMs);

    m_fontBig = MakeCellHeightFont(CFont(48, QStringLiteral("Arial")));
    Control(ids::IDC_ADC_VOLTAGE)->setFont(m_fontBig);
    Control(ids::IDC_ADC_UNIT)->setFont(m_fontBig);

    auto* slider = qobject_cast<QSlider*>(Control(ids::IDC_ADC_WAIT_SLIDER));
    {
        // Without the block, setRange would move a slider still at Qt's default 0 to 1, and
        // OnSliderDraw would store that 1 over the caller's count before setValue could use it.
        const QSignalBlocker quiet(slider);
        slider->setRange(kMinWaitCycles, kMaxWaitCycles);
        slider->setValue(m_nWaitCycles); // clamped to the nearer end
    }
    // Positioned with a repaint: the count and its read-out follow.
    OnSliderDraw();
}

// Reads the position from the slider rather than from the signal's argument, so OnShowWindow can
// call it directly.
void CAdcTestDlg::OnSliderDraw() {
    const int position = qobject_cast<QSlider*>(Control(ids::IDC_ADC_WAIT_SLIDER))->value();
    m_nWaitCycles = static_cast<int16_t>(position);
    EditOf(Control(ids::IDC_ADC_WAIT_TEXT))
        ->setText(QString::fromStdString(FormatTestWaitCycles(position)));
}

void CAdcTestDlg::OnTimer() {
    const uint8_t code = TimedTestConversion(m_nWaitCycles);
    EditOf(Control(ids::IDC_ADC_VOLTAGE))
        ->setText(QString::fromStdString(FormatTestVolts(TestVolts(code, m_fCorrection))));
}

void CAdcTestDlg::accept() {
    // Runs before the base class reports the result, so the members are already updated when the
    // caller sees it.
    DoDataExchange(true);
    QDialog::accept();
}

void CAdcTestDlg::done(int result) {
    OnDestroy();
    QDialog::done(result);
}

void CAdcTestDlg::OnDestroy() {
    m_timer.stop();
}

void CAdcTestDlg::DoDataExchange(bool save) {
    QLineEdit* count = EditOf(Control(ids::IDC_ADC_WAIT_TEXT));
    QLineEdit* volts = EditOf(Control(ids::IDC_ADC_VOLTAGE));
    if (!save) {
        count->setText(QString::number(m_nWaitCycles));
        // Six significant digits, so a factor of 1.0 appears as "1".
        volts->setText(QString::number(static_cast<double>(m_fCorrection), 'g', FLT_DIG));
        return;
    }
    // Both edits only ever hold text the dialog wrote; what does not parse
    // leaves the member as it was.
    bool parsed = false;
    // The read-out ends in a blank, so "3 " is trimmed before it is parsed.
    const int value = count->text().trimmed().toInt(&parsed);
    if (parsed && value >= std::numeric_limits<int16_t>::min() &&
        value <= std::numeric_limits<int16_t>::max())
        m_nWaitCycles = static_cast<int16_t>(value);
    const float factor = volts->text().trimmed().toFloat(&parsed);
    if (parsed)
        m_fCorrection = factor;
}
