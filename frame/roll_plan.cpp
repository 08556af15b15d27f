#include "frame/roll_plan.h"

#include "acquisition/on_view.h"
#include "acquisition/settings.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

uint32_t MaximumRollRate(float samplePeriodUs) {
    const double period = samplePeriodUs > 0 ? samplePeriodUs : 1.0;
    return static_cast<uint32_t>(std::clamp(std::floor(1e6 / period), 1.0, 10'000'000.0));
}

storage::WavInfo RollRecordingHeader(uint32_t rateHz, float inputCorrection,
                                     const std::string& source) {
    storage::WavInfo info;
    info.sampleRate = rateHz;
    info.voltsPerCode = VoltsPerCodeForInputCorrection(inputCorrection);
    info.startTime = storage::CurrentUtcTime();
    info.source = source;
    info.software = "Zephtora " + QCoreApplication::applicationVersion().toStdString();
    return info;
}

RollSettings RollSettingsFor(uint32_t rateHz, double seconds) {
    RollSettings settings;
    settings.rateHz = rateHz;
    settings.waitCycles = g_nWaitCycles;
    if (seconds > 0)
        settings.sampleLimit =
            std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(seconds * rateHz)));
    return settings;
}
