/*
 * Carries the trigger's hysteresis, holdoff and position between the document, the options dialog
 * and the saved profile, and sets the trigger level to the middle of the signal on view. The
 * document and profile hold the hysteresis in codes, the dialog and TriggerOptions in volts,
 * converted with m_fInputCorrection. Installing loads the profile into the document; the dialog
 * then reads from the document, writes back through ApplyTriggerOptions, and saves once that has
 * accepted the values.
 */
#include "frame/trigger_options.h"

#include "acquisition/on_view.h"
#include "acquisition/scope_doc.h"
#include "acquisition/trigger_robustness.h"
#include "display/trace.h"
#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "resources/ids.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSettings>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kHysteresisKey = "Trigger/HysteresisCodes";
constexpr const char* kHoldoffKey = "Trigger/HoldoffSeconds";
constexpr const char* kPositionKey = "Trigger/PositionPercent";

QString Key(const char* key) {
    return QString::fromUtf8(key);
}

} // namespace

TriggerOptions ReadTriggerOptions(const CScopeDoc& doc) {
    TriggerOptions options;
    options.hysteresisVolts =
        HysteresisVoltsForCodes(doc.m_fTriggerHysteresis.load(), doc.m_fInputCorrection);
    options.holdoffSeconds = doc.m_fTriggerHoldoff.load();
    options.positionPercent = doc.m_nTriggerPosition.load();
    return options;
}

std::string ApplyTriggerOptions(CScopeDoc& doc, const TriggerOptions& options) {
    // With a correction of 1 the limit is 5 V, with 10 it is 50 V. The two tests on floating-point
    // values are written as negations so that NaN, which fails both comparisons, is refused too.
    const double fullScale = 5.0 * doc.m_fInputCorrection;
    if (!(options.hysteresisVolts >= 0.0 && options.hysteresisVolts <= fullScale))
        return "The hysteresis must lie between 0 V and the full scale.";
    if (!(options.holdoffSeconds >= 0.0 && options.holdoffSeconds <= kMaxHoldoffSeconds))
        return "The holdoff must lie between 0 and 10 s.";
    if (options.positionPercent < 0 || options.positionPercent > kMaxTriggerPosition)
        return "The trigger position must lie between 0 and 90 %.";
    // Nothing is stored until the three checks have passed, so a refused set leaves the document
    // as it was. The empty string returned at the end means accepted.
    doc.m_fTriggerHysteresis = static_cast<float>(
        HysteresisCodesForVolts(options.hysteresisVolts, doc.m_fInputCorrection));
    doc.m_fTriggerHoldoff = static_cast<float>(options.holdoffSeconds);
    doc.m_nTriggerPosition = options.positionPercent;
    doc.UpdateAllViews(nullptr, 0);
    return {};
}

void LoadTriggerOptions(const QSettings& profile, CScopeDoc& doc) {
    // Each value is judged by itself, and ok is set anew by each conversion. A missing key gives
    // 0, which is stored; text that is no number, or a value out of range such as a position of
    // -5, leaves the document's present setting.
    bool ok = false;
    const double codes = profile.value(Key(kHysteresisKey), 0.0).toDouble(&ok);
    if (ok && codes >= 0.0 && codes <= 256.0)
        doc.m_fTriggerHysteresis = static_cast<float>(codes);
    const double holdoff = profile.value(Key(kHoldoffKey), 0.0).toDouble(&ok);
    if (ok && holdoff >= 0.0 && holdoff <= kMaxHoldoffSeconds)
        doc.m_fTriggerHoldoff = static_cast<float>(holdoff);
    const int position = profile.value(Key(kPositionKey), 0).toInt(&ok);
    if (ok && position >= 0 && position <= kMaxTriggerPosition)
        doc.m_nTriggerPosition = position;
}

void SaveTriggerOptions(QSettings& profile, const CScopeDoc& doc) {
    profile.setValue(Key(kHysteresisKey), static_cast<double>(doc.m_fTriggerHysteresis.load()));
    profile.setValue(Key(kHoldoffKey), static_cast<double>(doc.m_fTriggerHoldoff.load()));
    profile.setValue(Key(kPositionKey), doc.m_nTriggerPosition.load());
}

namespace {

// At a large Y base the middle of the sweep can lie above anything the view
// shows; the marker then stays at the nearest height it can be dragged from.
int32_t WithinReach(int32_t level, const CMainFrame* frame) {
    // No frame, or a central widget that is no scroll area, gives null, and the level is then
    // returned as it came.
    const auto* view =
        frame ? qobject_cast<const QAbstractScrollArea*>(frame->centralWidget()) : nullptr;
    if (!view)
        return level;
    const LineHeightRange reach = ReachableLineHeights(view->viewport()->height());
    return std::clamp(level, reach.lowest, reach.highest);
}

} // namespace

bool SetTriggerLevelToMiddle(CScopeDoc& doc, const CMainFrame* frame) {
    std::optional<int32_t> level;
    {
        // The samples stay locked while they are described and measured, so both steps see the
        // same data; the block ends before the views are updated.
        const auto samples = doc.m_Samples.Lock();
        const OnView onView = DescribeOnView(doc, samples);
        level = MidRangeTriggerLevel(DescribedSamples(samples, onView), doc.m_fYCorrection.load());
    }
    if (!level)
        return false;
    doc.m_nTriggerLevel = WithinReach(*level, frame);
    doc.UpdateAllViews(nullptr, 0);
    return true;
}

CTriggerOptions::CTriggerOptions(CMainFrame& frame, CScopeDoc& doc)
    : QObject(&frame), m_frame(frame), m_doc(doc) {
    frame.SetCommandHandler(ids::ID_TRIGGER_LEVEL_MIDDLE, [this] { OnLevelToMiddle(); });
    frame.SetCommandHandler(ids::ID_TRIGGER_OPTIONS, [this] { OnOptions(); });
    // A default-constructed QSettings uses the application's organization and name, so those must
    // be set before this object is made.
    LoadTriggerOptions(QSettings(), doc);
}

void CTriggerOptions::OnLevelToMiddle() {
    SetTriggerLevelToMiddle(m_doc, &m_frame);
}

void CTriggerOptions::OnOptions() {
    const TriggerOptions current = ReadTriggerOptions(m_doc);
    QDialog dialog(&m_frame);
    dialog.setWindowTitle(QStringLiteral("Trigger options"));
    auto* layout = new QFormLayout(&dialog);
    auto* hysteresis = new QDoubleSpinBox(&dialog);
    hysteresis->setObjectName(QStringLiteral("hysteresis"));
    // Decimals come before range and value, which the box rounds to the decimals in force: at its
    // default of two, a holdoff of 0.00025 s in the box below would turn into 0. The range comes
    // before the value because a value is clipped to the current range.
    hysteresis->setDecimals(3);
    hysteresis->setRange(0.0, 5.0 * m_doc.m_fInputCorrection);
    hysteresis->setSingleStep(0.02);
    hysteresis->setSuffix(QStringLiteral(" V"));
    hysteresis->setValue(current.hysteresisVolts);
    auto* holdoff = new QDoubleSpinBox(&dialog);
    holdoff->setObjectName(QStringLiteral("holdoff"));
    holdoff->setDecimals(6);
    holdoff->setRange(0.0, kMaxHoldoffSeconds);
    holdoff->setSingleStep(0.001);
    holdoff->setSuffix(QStringLiteral(" s"));
    holdoff->setValue(current.holdoffSeconds);
    auto* position = new QSpinBox(&dialog);
    position->setObjectName(QStringLiteral("position"));
    position->setRange(0, kMaxTriggerPosition);
    position->setSuffix(QStringLiteral(" %"));
    position->setValue(current.positionPercent);
    layout->addRow(QStringLiteral("Hysteresis (noise reject):"), hysteresis);
    layout->addRow(QStringLiteral("Holdoff:"), holdoff);
    layout->addRow(QStringLiteral("Position (before the trigger):"), position);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The braces fill TriggerOptions by position, so the order must match its fields. A refusal
    // remains possible: the box rounds its limits, so a full scale of 5.00075 V lets 5.001 V be
    // entered.
    const std::string refusal =
        ApplyTriggerOptions(m_doc, {hysteresis->value(), holdoff->value(), position->value()});
    if (!refusal.empty()) {
        platform::AfxMessageBox(refusal, platform::kMbOk | platform::kMbIconExclamation);
        return;
    }
    QSettings profile;
    // Reads the document, not the boxes, so the profile gets the values as stored there.
    SaveTriggerOptions(profile, m_doc);
}

CTriggerOptions* InstallTriggerOptions(CMainFrame& frame, CScopeDoc& doc) {
    return new CTriggerOptions(frame, doc);
}
