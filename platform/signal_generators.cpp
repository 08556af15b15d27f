/*
 * Computes the volts and ACK level of simulated signals from the converter's clock, with optional
 * noise on top. CreateGeneratedInput picks the source by kind and hands it to AddNoise, which
 * wraps it in a NoisyInput when noise is asked for. The waves and the UART line keep no running
 * state, so times may be asked in any order; the noise moves on with each conversion.
 */
#include "platform/signal_generators.h"

#include <cmath>
#include <numbers>
#include <random>

namespace platform {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

} // namespace

// Needs ns >= 0, since the casts would turn a negative time into a huge count. At 9600 per second,
// 1.5 s gives 9600 + 4800 = 14400.
uint64_t WholeUnitsAt(int64_t ns, uint64_t ratePerSecond) {
    const auto seconds = static_cast<uint64_t>(ns / kNsPerSecond);
    const auto rest = static_cast<uint64_t>(ns % kNsPerSecond);
    return seconds * ratePerSecond + rest * ratePerSecond / kNsPerSecond;
}

double PeriodicWave::Phase(int64_t ns) const {
    // Whole seconds and the rest apart: a long run keeps the phase exact
    // where one product of two large numbers would lose its fraction.
    const double seconds = static_cast<double>(ns / kNsPerSecond);
    const double rest = static_cast<double>(ns % kNsPerSecond) / 1e9;
    const double whole = seconds * m_wave.freqHz;
    // At 2.5 Hz and 1.3 s: the fraction of 2.5 is 0.5, plus 0.3 * 2.5 gives 1.25, which wraps to
    // 0.25.
    double phase = (whole - std::floor(whole)) + rest * m_wave.freqHz;
    phase -= std::floor(phase);
    return phase;
}

double PeriodicWave::VoltsAt(int64_t ns) {
    const double phase = Phase(ns);
    const double low = m_wave.offsetVolts - m_wave.vpp / 2.0;
    switch (m_wave.kind) {
    case SignalKind::kSquare:
        return phase * 100.0 < m_wave.dutyPercent ? low + m_wave.vpp : low;
    case SignalKind::kTriangle:
        return low + m_wave.vpp * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
    default:
        return m_wave.offsetVolts + m_wave.vpp / 2.0 * std::sin(2.0 * std::numbers::pi * phase);
    }
}

// For the text "AB" a repetition is 30 bits; bit 25 is frame bit 5 of the second byte, so data bit
// 4 of 'B'. An empty text leaves only the ten idle bits, so the text is not indexed.
bool UartText::LineHighAt(int64_t ns) const {
    const uint64_t bit = WholeUnitsAt(ns, m_wave.baud) % BitsPerRepetition();
    if (bit < 10)
        return true; // the idle byte before each repetition
    const uint64_t frameBit = (bit - 10) % 10;
    if (frameBit == 0)
        return false; // start bit
    if (frameBit == 9)
        return true; // stop bit
    const auto byte = static_cast<unsigned char>(m_wave.text[(bit - 10) / 10]);
    return (byte >> (frameBit - 1)) & 1u;
}

bool UartText::AckAt(int64_t ns) const {
    const uint64_t bit = WholeUnitsAt(ns, m_wave.baud) % BitsPerRepetition();
    return bit < BitsPerRepetition() / 2;
}

NoisyInput::NoisyInput(std::unique_ptr<AnalogInput> input, double rmsVolts, uint64_t seed)
    : m_pInput(std::move(input)), m_fRms(rmsVolts), m_nState(seed) {}

// splitmix64: a full-period generator of good quality from any seed.
uint64_t NoisyInput::Next() {
    uint64_t z = (m_nState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Box-Muller: two uniform numbers give two independent standard normals.
double NoisyInput::Gaussian() {
    if (m_bHasSpare) {
        m_bHasSpare = false;
        return m_fSpare;
    }
    // The shift leaves 53 bits, which a double holds exactly. Adding 1 keeps u1 off zero, where
    // the logarithm is infinite. Separate statements fix the order of the two draws, and so the
    // sequence a seed gives.
    const double u1 = (static_cast<double>(Next() >> 11) + 1.0) / 9007199254740993.0; // (0, 1]
    const double u2 = static_cast<double>(Next() >> 11) / 9007199254740992.0;         // [0, 1)
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * std::numbers::pi * u2;
    m_fSpare = radius * std::sin(angle);
    m_bHasSpare = true;
    return radius * std::cos(angle);
}

std::unique_ptr<AnalogInput> AddNoise(std::unique_ptr<AnalogInput> input,
                                      const SignalDescription& described) {
    // The negated comparison makes a NaN level count as no noise too.
    if (!input || !(described.noiseRms > 0.0))
        return input;
    const uint64_t seed = described.seed ? *described.seed : std::random_device{}();
    return std::make_unique<NoisyInput>(std::move(input), described.noiseRms, seed);
}

std::unique_ptr<AnalogInput> CreateGeneratedInput(const SignalDescription& described) {
    std::unique_ptr<AnalogInput> input;
    switch (described.kind) {
    case SignalKind::kCalibrator:
        input = std::make_unique<Calibrator>();
        break;
    case SignalKind::kSine:
    case SignalKind::kSquare:
    case SignalKind::kTriangle:
        input = std::make_unique<PeriodicWave>(described);
        break;
    case SignalKind::kUart:
        input = std::make_unique<UartText>(described);
        break;
    case SignalKind::kWav:
        return nullptr;
    }
    return AddNoise(std::move(input), described);
}

} // namespace platform
