#pragma once
// The simulated converter's inputs besides the calibrator: functions of the
// converter's own clock (nanoseconds since it started), so the sampling
// period calibrates the time axis as it does with a real signal. Volts
// outside 0-5 V are left as they are: the converter clips them, as a real
// one does.

#include "platform/analog_input.h"
#include "platform/signal_description.h"

#include <cstdint>
#include <memory>

namespace platform {

// Sine, square or triangle: the ACK line is high in the first half of each
// period, as the calibrator's is.
class PeriodicWave final : public AnalogInput {
  public:
    explicit PeriodicWave(const SignalDescription& described) : m_wave(described) {}
    double VoltsAt(int64_t ns) override;
    bool AckAt(int64_t ns) const override { return Phase(ns) < 0.5; }
    // Where in its period the wave is at ns: 0 <= phase < 1.
    double Phase(int64_t ns) const;

  private:
    SignalDescription m_wave;
};

// A text sent again and again on a UART line, 8N1 (start bit, eight data
// bits from the lowest, stop bit), each repetition after one idle byte (ten
// bit times high). The line idles high at offset + vpp and is low at offset.
// The ACK line is high in the first half of each repetition.
class UartText final : public AnalogInput {
  public:
    explicit UartText(const SignalDescription& described) : m_wave(described) {}
    double VoltsAt(int64_t ns) override { return LineHighAt(ns) ? High() : m_wave.offsetVolts; }
    bool AckAt(int64_t ns) const override;
    bool LineHighAt(int64_t ns) const;

  private:
    double High() const { return m_wave.offsetVolts + m_wave.vpp; }
    uint64_t BitsPerRepetition() const { return 10 * (m_wave.text.size() + 1); }
    SignalDescription m_wave;
};

// Another input with Gaussian noise of the given RMS added to every
// conversion. The same seed gives the same noise, on any machine (our own
// generator and Box-Muller, not the library's distributions).
class NoisyInput final : public AnalogInput {
  public:
    NoisyInput(std::unique_ptr<AnalogInput> input, double rmsVolts, uint64_t seed);
    double VoltsAt(int64_t ns) override { return m_pInput->VoltsAt(ns) + m_fRms * Gaussian(); }
    bool AckAt(int64_t ns) const override { return m_pInput->AckAt(ns); }

  private:
    double Gaussian();
    uint64_t Next();
    std::unique_ptr<AnalogInput> m_pInput;
    double m_fRms;
    uint64_t m_nState;
    double m_fSpare = 0.0;
    bool m_bHasSpare = false;
};

// Whole units (bits, samples) at a whole rate per second completed by ns:
// exact on any clock time, where ns x rate would overflow after hours.
uint64_t WholeUnitsAt(int64_t ns, uint64_t ratePerSecond);

// The input a description asks for, wav excepted (storage reads the file):
// null for wav. The noise, if any, is added.
std::unique_ptr<AnalogInput> CreateGeneratedInput(const SignalDescription& described);
// input with the description's noise added, or as it is without noise.
std::unique_ptr<AnalogInput> AddNoise(std::unique_ptr<AnalogInput> input,
                                      const SignalDescription& described);

} // namespace platform
