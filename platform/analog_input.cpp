#include "platform/analog_input.h"

namespace platform {

double Calibrator::VoltsAt(int64_t ns) {
    return (InFirstHalf(ns) ? kHighVolts : kLowVolts) + Noise();
}

bool Calibrator::AckAt(int64_t ns) const {
    return InFirstHalf(ns);
}

// xorshift32: cheap, and the same sequence on every run.
double Calibrator::Noise() {
    m_nNoiseState ^= m_nNoiseState << 13;
    m_nNoiseState ^= m_nNoiseState >> 17;
    m_nNoiseState ^= m_nNoiseState << 5;
    const double unit = static_cast<double>(m_nNoiseState) / 4294967296.0; // [0, 1)
    return (2.0 * unit - 1.0) * kNoiseVolts;
}

} // namespace platform
