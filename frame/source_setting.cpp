/*
 * Stores the source and the simulated signal in the profile as text, and leaves no entry for a
 * default choice, so that a load falls back to it.
 */
#include "frame/source_setting.h"

#include <QSettings>

namespace {

const QString kKey = QStringLiteral("Settings/SignalSource");
const QString kSignalKey = QStringLiteral("Settings/SimulatedSignal");
const QString kCalibrator = QStringLiteral("calibrator");

} // namespace

SourceRequest LoadSourceSetting(QSettings& profile) {
    const QString text = profile.value(kKey).toString();
    // Text that does not parse gives a default-constructed request instead of an error.
    return ParseSourceText(text.toStdString()).value_or(SourceRequest{});
}

void SaveSourceSetting(QSettings& profile, const SourceRequest& request) {
    if (request.kind == SourceRequest::Kind::kAutomatic)
        profile.remove(kKey);
    else
        profile.setValue(kKey, QString::fromStdString(SourceText(request)));
}

QString LoadSignalSetting(QSettings& profile) {
    return profile.value(kSignalKey, kCalibrator).toString();
}

void SaveSignalSetting(QSettings& profile, const QString& signal) {
    // Blank text is not stored, so the next load returns the calibrator.
    if (signal.trimmed().isEmpty() || signal == kCalibrator)
        profile.remove(kSignalKey);
    else
        profile.setValue(kSignalKey, signal);
}
