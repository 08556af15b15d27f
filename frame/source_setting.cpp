#include "frame/source_setting.h"

#include <QSettings>

namespace {

const QString kKey = QStringLiteral("Settings/SignalSource");

} // namespace

SourceRequest LoadSourceSetting(QSettings& profile) {
    const QString text = profile.value(kKey).toString();
    return ParseSourceText(text.toStdString()).value_or(SourceRequest{});
}

void SaveSourceSetting(QSettings& profile, const SourceRequest& request) {
    if (request.kind == SourceRequest::Kind::kAutomatic)
        profile.remove(kKey);
    else
        profile.setValue(kKey, QString::fromStdString(SourceText(request)));
}
