#pragma once
// What keeps a level trigger steady on a noisy signal, beyond the plain
// crossing: hysteresis (the signal must first have left the level by that
// many codes on the far side), holdoff (no trigger until that many
// conversions after the previous one) and a pre-trigger position (that part
// of the sweep lies before the crossing). All zero is the plain crossing.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

// The most of a sweep that may lie before the trigger point, in percent.
inline constexpr int32_t kMaxTriggerPosition = 90;

struct TriggerRobustness {
    double hysteresisCodes = 0.0;   // converter codes; 0 arms at once
    uint64_t holdoffSamples = 0;    // conversions after the previous trigger
    uint32_t preTriggerSamples = 0; // samples kept before the crossing

    bool IsPlain() const {
        return hysteresisCodes <= 0.0 && holdoffSamples == 0 && preTriggerSamples == 0;
    }
};

// Samples before the trigger point of a sweep of sampleCount at the given
// position (clamped to 0..90 %), rounded down.
uint32_t PreTriggerSamples(uint32_t sampleCount, int32_t positionPercent);

// Conversions that make up a holdoff at the given sample period, rounded up:
// a trigger is never accepted earlier than asked.
uint64_t HoldoffSamples(double holdoffSeconds, double samplePeriodUs);

// Volts of hysteresis in converter codes and back: a code is a 256th of
// 5 V times the input correction.
double HysteresisCodesForVolts(double volts, double inputCorrection);
double HysteresisVoltsForCodes(double codes, double inputCorrection);

// The trigger level in view pixels above the baseline that lies at the middle
// of the samples' range (the "Level to 50 %" command); nothing without samples.
std::optional<int32_t> MidRangeTriggerLevel(std::span<const uint8_t> codes, float yCorrection);

// Whether the signal is armed for the next crossing, as a Schmitt trigger
// has it: armed once it has been at or beyond level -/+ hysteresis on the
// side it comes from, disarmed again once it has gone as far beyond the level
// on the other side (an edge whose crossing was passed over, for the holdoff
// or for want of confirmation, is over). A hysteresis of 0 is armed from the
// start and for good, which is the plain crossing's rule.
class TriggerArming {
  public:
    TriggerArming(double level, double hysteresis, bool rising)
        : m_bArmed(hysteresis <= 0.0), m_bHysteresis(hysteresis > 0.0),
          m_fArmAt(rising ? level - hysteresis : level + hysteresis),
          m_fDisarmAt(rising ? level + hysteresis : level - hysteresis), m_bRising(rising) {}
    bool Armed() const { return m_bArmed; }
    void See(double code) {
        if (m_bRising ? code <= m_fArmAt : code >= m_fArmAt)
            m_bArmed = true;
        else if (m_bHysteresis && (m_bRising ? code >= m_fDisarmAt : code <= m_fDisarmAt))
            m_bArmed = false;
    }

  private:
    bool m_bArmed;
    bool m_bHysteresis;
    double m_fArmAt;
    double m_fDisarmAt;
    bool m_bRising;
};

// The conversions since the last trigger fired, kept by the capture thread
// from one sweep to the next for the holdoff. Saturates; "never" until the
// first trigger.
struct TriggerHistory {
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
    uint64_t samplesSinceTrigger = kNever;

    void Add(uint64_t conversions) {
        samplesSinceTrigger =
            conversions > kNever - samplesSinceTrigger ? kNever : samplesSinceTrigger + conversions;
    }
};
