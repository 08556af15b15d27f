/*
 * Lets the user choose how sweeps are acquired and keeps the document, the stored profile and the
 * menu's check marks in agreement. The constructor loads the remembered choice into the document
 * and wires the menu commands to OnType, which asks for a count where the type has one, applies
 * it, saves the result and refreshes the checks. The document holds the only copy of the current
 * type, so the checks are derived from it each time.
 */
#include "frame/acquire_menu.h"

#include "acquisition/scope_doc.h"
#include "frame/main_frame.h"
#include "resources/ids.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QSettings>

namespace {

constexpr const char* kTypeKey = "Acquire/Type";
constexpr const char* kAverageKey = "Acquire/AverageCount";
constexpr const char* kFactorKey = "Acquire/ResolutionFactor";

QString Key(const char* key) {
    return QString::fromUtf8(key);
}

struct TypeCommand {
    AcquireType type;
    int id;
};

// The handlers and the check marks are both driven by this table, so a type without a row here
// could be neither chosen nor shown as checked.
constexpr TypeCommand kTypeCommands[] = {
    {AcquireType::kNormal, ids::ID_ACQUIRE_NORMAL},
    {AcquireType::kAverage, ids::ID_ACQUIRE_AVERAGE},
    {AcquireType::kHighRes, ids::ID_ACQUIRE_HIRES},
    {AcquireType::kPeak, ids::ID_ACQUIRE_PEAK},
};

} // namespace

// Normal carries no count and leaves both stored counts alone; high resolution and peak detect
// share one factor, so setting it for one sets it for the other.
void ApplyAcquireMode(CScopeDoc& doc, const AcquireMode& mode) {
    if (mode.type == AcquireType::kAverage)
        doc.m_nAverageCount = std::clamp(mode.count, kMinAverageCount, kMaxAverageCount);
    else if (mode.type != AcquireType::kNormal)
        doc.m_nResolutionFactor =
            std::clamp(mode.count, kMinResolutionFactor, kMaxResolutionFactor);
    // Stored after the count, so that a reader seeing the new type finds its count already in
    // place.
    doc.m_nAcquireType = static_cast<int32_t>(mode.type);
    doc.UpdateAllViews(nullptr, 0);
}

// Each value is checked by itself: a missing count key yields 16, while text that is no number or
// a number out of range leaves the document's own value standing.
void LoadAcquireMode(const QSettings& profile, CScopeDoc& doc) {
    bool ok = false;
    const uint32_t average = profile.value(Key(kAverageKey), 16).toUInt(&ok);
    if (ok && average >= kMinAverageCount && average <= kMaxAverageCount)
        doc.m_nAverageCount = average;
    const uint32_t factor = profile.value(Key(kFactorKey), 16).toUInt(&ok);
    if (ok && factor >= kMinResolutionFactor && factor <= kMaxResolutionFactor)
        doc.m_nResolutionFactor = factor;
    const int type = profile.value(Key(kTypeKey), 0).toInt(&ok);
    if (ok && type >= 0 && type <= static_cast<int>(AcquireType::kPeak))
        doc.m_nAcquireType = type;
}

void SaveAcquireMode(QSettings& profile, const CScopeDoc& doc) {
    profile.setValue(Key(kTypeKey), doc.m_nAcquireType.load());
    profile.setValue(Key(kAverageKey), doc.m_nAverageCount.load());
    profile.setValue(Key(kFactorKey), doc.m_nResolutionFactor.load());
}

CAcquireMenu::CAcquireMenu(CMainFrame& frame, CScopeDoc& doc)
    : QObject(&frame), m_frame(frame), m_doc(doc) {
    // The dialog's return value cannot tell a cancel from an accepted number, so ok decides
    // between nothing and the count.
    m_askCount = [this](const QString& label, uint32_t value, uint32_t low,
                        uint32_t high) -> std::optional<uint32_t> {
        bool ok = false;
        const int count = QInputDialog::getInt(&m_frame, QStringLiteral("Acquire"), label,
                                               static_cast<int>(value), static_cast<int>(low),
                                               static_cast<int>(high), 1, &ok);
        if (!ok)
            return std::nullopt;
        return static_cast<uint32_t>(count);
    };
    for (const TypeCommand& command : kTypeCommands) {
        frame.Action(command.id)->setCheckable(true);
        // The type is captured by value because the handler outlives the loop variable.
        frame.SetCommandHandler(command.id, [this, type = command.type] { OnType(type); });
    }
    // A change over SCPI or the command line shows when the menu opens next.
    for (QObject* holder : frame.Action(ids::ID_ACQUIRE_NORMAL)->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder))
            connect(menu, &QMenu::aboutToShow, this, [this] { UpdateChecks(); });
    LoadAcquireMode(QSettings(), doc);
    UpdateChecks();
}

void CAcquireMenu::OnType(AcquireType type) {
    AcquireMode mode{type, 1};
    if (type == AcquireType::kAverage) {
        const auto count = m_askCount(QStringLiteral("Sweeps to average (2 to 256):"),
                                      m_doc.m_nAverageCount, kMinAverageCount, kMaxAverageCount);
        // Triggering a checkable action has already toggled its mark, so a cancel must put the
        // marks back to the unchanged type.
        if (!count)
            return UpdateChecks();
        mode.count = *count;
    } else if (type != AcquireType::kNormal) {
        const auto count =
            m_askCount(QStringLiteral("Conversions per sample (2 to 64):"),
                       m_doc.m_nResolutionFactor, kMinResolutionFactor, kMaxResolutionFactor);
        if (!count)
            return UpdateChecks();
        mode.count = *count;
    }
    ApplyAcquireMode(m_doc, mode);
    QSettings profile;
    // Saved from the document rather than from mode, so the profile gets the clamped count and the
    // other type's count too.
    SaveAcquireMode(profile, m_doc);
    UpdateChecks();
}

void CAcquireMenu::UpdateChecks() {
    const auto now = static_cast<AcquireType>(m_doc.m_nAcquireType.load());
    for (const TypeCommand& command : kTypeCommands)
        m_frame.Action(command.id)->setChecked(command.type == now);
}

CAcquireMenu* InstallAcquireMenu(CMainFrame& frame, CScopeDoc& doc) {
    // The frame is the QObject parent and deletes the menu object; callers must not.
    return new CAcquireMenu(frame, doc);
}
