#pragma once
// Small analogue inputs of known shape for the simulated converter, as
// functions of its virtual clock: a noisy slow triangle (a slow edge with
// noise of a few codes), a noisy sine and a one-conversion glitch. Each
// keeps the clean code of every conversion it was asked for, so a test can
// tell where on the clean signal a sample was taken.

#include "platform/analog_input.h"
#include "platform/bus_clock.h"
#include "platform/simulated_converter.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace testsignals {

// Volts in the middle of code c's interval, so rounding never moves a code.
inline double VoltsOfCode(double code) {
    return (code + 0.5) * 5.0 / 256.0;
}

struct Conversion {
    int64_t ns;
    double clean; // the clean signal's code at that instant
    bool rising;  // whether the clean signal rises there
};

class RecordedInput : public platform::AnalogInput {
  public:
    bool AckAt(int64_t) const override { return false; }
    const std::vector<Conversion>& Conversions() const { return m_conversions; }
    void Forget() { m_conversions.clear(); }

  protected:
    void Record(int64_t ns, double clean, bool rising) {
        m_conversions.push_back({ns, clean, rising});
    }

  private:
    std::vector<Conversion> m_conversions;
};

// A triangle between low and high codes over periodNs, its clean value a
// whole code (a staircase), plus whole-code noise uniform in -noise..noise.
class NoisyTriangle final : public RecordedInput {
  public:
    NoisyTriangle(double low, double high, int64_t periodNs, int noise, uint32_t seed)
        : m_fLow(low), m_fHigh(high), m_nPeriodNs(periodNs), m_noise(-noise, noise), m_rng(seed) {}
    double VoltsAt(int64_t ns) override {
        const double phase =
            static_cast<double>(ns % m_nPeriodNs) / static_cast<double>(m_nPeriodNs);
        const bool rising = phase < 0.5;
        const double fraction = rising ? 2.0 * phase : 2.0 - 2.0 * phase;
        const double clean = std::floor(m_fLow + (m_fHigh - m_fLow) * fraction);
        Record(ns, clean, rising);
        return VoltsOfCode(clean + m_noise(m_rng));
    }

  private:
    double m_fLow, m_fHigh;
    int64_t m_nPeriodNs;
    std::uniform_int_distribution<int> m_noise;
    std::mt19937 m_rng;
};

// A sine of the given amplitude around a middle code, with Gaussian noise of
// the given RMS in codes.
class NoisySine final : public RecordedInput {
  public:
    NoisySine(double middle, double amplitude, int64_t periodNs, double noiseRms, uint32_t seed)
        : m_fMiddle(middle), m_fAmplitude(amplitude), m_nPeriodNs(periodNs), m_noise(0.0, noiseRms),
          m_rng(seed) {}
    double VoltsAt(int64_t ns) override {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(ns % m_nPeriodNs) /
                             static_cast<double>(m_nPeriodNs);
        const double clean = m_fMiddle + m_fAmplitude * std::sin(angle);
        Record(ns, clean, std::cos(angle) > 0.0);
        return (clean + m_noise(m_rng)) * 5.0 / 256.0;
    }

  private:
    double m_fMiddle, m_fAmplitude;
    int64_t m_nPeriodNs;
    std::normal_distribution<double> m_noise;
    std::mt19937 m_rng;
};

// A steady code, and one conversion of another code: the glitchIndex-th
// conversion asked for (counted from 0).
class OneConversionGlitch final : public RecordedInput {
  public:
    OneConversionGlitch(double base, double glitch, std::size_t glitchIndex)
        : m_fBase(base), m_fGlitch(glitch), m_nGlitchIndex(glitchIndex) {}
    double VoltsAt(int64_t ns) override {
        const bool glitch = Conversions().size() == m_nGlitchIndex;
        Record(ns, glitch ? m_fGlitch : m_fBase, false);
        return VoltsOfCode(glitch ? m_fGlitch : m_fBase);
    }

  private:
    double m_fBase, m_fGlitch;
    std::size_t m_nGlitchIndex;
};

// A converter on a virtual clock in front of the given input; the input
// stays the test's to look at.
struct TestConverter {
    template <class Input> static TestConverter With(std::unique_ptr<Input> input) {
        TestConverter t;
        t.input = input.get();
        t.clock = std::make_shared<platform::VirtualBusClock>();
        t.port = std::make_unique<platform::SimulatedConverter>(t.clock, std::move(input));
        return t;
    }
    RecordedInput* input = nullptr;
    std::shared_ptr<platform::VirtualBusClock> clock;
    std::unique_ptr<platform::SimulatedConverter> port;
};

} // namespace testsignals
