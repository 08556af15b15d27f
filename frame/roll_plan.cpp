/*
 * Works out how fast a roll may run, which kind it is, and what its settings and recording header
 * hold. RollKindFor alone turns the acquisition mode into a kind; the rate limit and the settings
 * both ask it, so they agree on when several conversions make one sample.
 */
#include "frame/roll_plan.h"

#include "acquisition/on_view.h"
#include "acquisition/settings.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

uint32_t MaximumRollRate(float samplePeriodUs) {
    // A zero, negative or NaN period fails the comparison and counts as 1 µs.
    const double period = samplePeriodUs > 0 ? samplePeriodUs : 1.0;
    // Rounded down so the converter is not asked for more than it can do: 3 µs gives 333333 per
    // second. The clamp comes before the cast, which keeps the value in range.
    return static_cast<uint32_t>(std::clamp(std::floor(1e6 / period), 1.0, 10'000'000.0));
}

uint32_t MaximumRollRate(float samplePeriodUs, const AcquireMode& mode) {
    const uint32_t k = RollKindFor(mode) == RollKind::kHighRes ? mode.count : 1;
    // At 2 µs and 16 conversions a sample, 500000 / 16 gives 31250. The inner maximum avoids
    // dividing by a zero count, the outer one keeps the rate at 1 or more.
    return std::max<uint32_t>(1, MaximumRollRate(samplePeriodUs) / std::max<uint32_t>(1, k));
}

RollKind RollKindFor(const AcquireMode& mode) {
    switch (mode.type) {
    case AcquireType::kHighRes:
        return RollKind::kHighRes;
    case AcquireType::kPeak:
        return RollKind::kPeak;
    case AcquireType::kAverage:
    case AcquireType::kNormal:
        break;
    }
    return RollKind::kNormal;
}

std::string RollKindText(const AcquireMode& mode) {
    switch (mode.type) {
    case AcquireType::kHighRes:
        return "high resolution " + std::to_string(mode.count) + "x";
    case AcquireType::kPeak:
        return "peak detect";
    case AcquireType::kAverage:
        return "Average does not apply to the roll: rolling Normal";
    case AcquireType::kNormal:
        break;
    }
    return {};
}

storage::WavInfo RollRecordingHeader(uint32_t rateHz, float inputCorrection,
                                     const std::string& source, RollKind kind) {
    storage::WavInfo info;
    if (kind == RollKind::kHighRes)
        info.bitsPerSample = 16;
    if (kind == RollKind::kPeak)
        info.channels = 2;
    info.sampleRate = rateHz;
    info.voltsPerCode = VoltsPerCodeForInputCorrection(inputCorrection);
    info.startTime = storage::CurrentUtcTime();
    info.source = source;
    info.software = "Zephtora " + QCoreApplication::applicationVersion().toStdString();
    return info;
}

RollSettings RollSettingsFor(uint32_t rateHz, double seconds, const AcquireMode& mode) {
    RollSettings settings;
    settings.rateHz = rateHz;
    settings.waitCycles = g_nWaitCycles;
    settings.kind = RollKindFor(mode);
    if (settings.kind == RollKind::kHighRes)
        settings.conversionsPerSample = mode.count;
    // 2.5 s at 1000 per second is 2500 samples; 0.1 s at 3 per second rounds to 0 and is raised to
    // 1.
    if (seconds > 0)
        settings.sampleLimit =
            std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(seconds * rateHz)));
    return settings;
}
