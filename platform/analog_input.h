#pragma once
// What the simulated converter samples: an analogue input and the ACK line.

#include <cstdint>

namespace platform {

class AnalogInput {
  public:
    virtual ~AnalogInput() = default;
    // The input voltage at the given time, sampled once per conversion.
    virtual double VoltsAt(int64_t ns) = 0;
    // The level of the ACK line (the hardware trigger input) at the given time.
    virtual bool AckAt(int64_t ns) const = 0;
};

// The built-in calibrator: a 1 kHz square wave between 0.25 V and 4.0 V with a
// little noise, and an ACK line that goes high at the start of each period and
// low at its middle. The noise repeats from one run to the next.
class Calibrator final : public AnalogInput {
  public:
    static constexpr int64_t kPeriodNs = 1'000'000;
    static constexpr double kLowVolts = 0.25;
    static constexpr double kHighVolts = 4.0;
    static constexpr double kNoiseVolts = 0.02; // peak

    double VoltsAt(int64_t ns) override;
    bool AckAt(int64_t ns) const override;

  private:
    static bool InFirstHalf(int64_t ns) { return ns % kPeriodNs < kPeriodNs / 2; }
    double Noise();
    uint32_t m_nNoiseState = 0x2545F491u;
};

} // namespace platform
