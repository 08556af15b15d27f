/*
 * Models the port's registers and a converter whose result arrives late. In and Out each take one
 * bus access first and use the time it returns, so time moves only as the port is used. A strobe
 * through Out samples the input into a pending code, and a later data read or strobe moves that
 * code to the output lines once it is due. The chosen signal is shared between threads under a
 * mutex and is consulted only when a converter is made.
 */
#include "platform/simulated_converter.h"

#include "platform/lpt1_registers.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// Status bits besides ACK: printer selected, no error, as a quiet device shows.
constexpr uint8_t kStatusQuietBits = 0x18;

// The window's thread chooses the signal while a command-line run or the
// capture thread's owner may make a converter.
struct ChosenSignal {
    std::mutex mutex;
    SimulatedSignal signal;
};

ChosenSignal& Chosen() {
    static ChosenSignal chosen;
    return chosen;
}

} // namespace

SimulatedConverter::SimulatedConverter(std::shared_ptr<BusClock> clock,
                                       std::unique_ptr<AnalogInput> input, int64_t conversionNs)
    : m_pClock(std::move(clock)), m_pInput(std::move(input)), m_nConversionNs(conversionNs) {}

uint8_t SimulatedConverter::CodeFor(double volts) {
    // 2.5 V gives 128, while 5 V gives 256 and is clipped to 255. Clipping comes before the cast
    // because converting an out-of-range double is undefined; the negated test also sends NaN to
    // 0.
    const double code = std::floor(volts * 256.0 / 5.0);
    if (!(code > 0.0))
        return 0;
    return code >= 255.0 ? 255 : static_cast<uint8_t>(code);
}

uint8_t SimulatedConverter::In(uint16_t address) {
    const int64_t now = m_pClock->Access();
    switch (address) {
    case kLpt1Data:
        FinishConversion(now);
        return (m_byControl & kControlInputBit) ? m_byConverterOutput : m_byDataLatch;
    case kLpt1Status:
        // ACK follows the input at the moment of this read, not at the last strobe.
        return static_cast<uint8_t>(kStatusQuietBits | (m_pInput->AckAt(now) ? kStatusAckBit : 0));
    case kLpt1Control:
        return m_byControl;
    case kLpt1Ecr:
        return m_byEcr;
    default:
        return 0xFF; // nothing decodes the address: the bus floats high
    }
}

void SimulatedConverter::Out(uint16_t address, uint8_t value) {
    const int64_t now = m_pClock->Access();
    switch (address) {
    case kLpt1Data:
        m_byDataLatch = value;
        break;
    case kLpt1Control: {
        // Must be worked out before m_byControl is overwritten, as it compares the old bit with
        // the new one.
        const bool strobeRises = (m_byControl & kControlStrobeBit) && !(value & kControlStrobeBit);
        m_byControl = value;
        if (strobeRises)
            StartConversion(now);
        break;
    }
    case kLpt1Ecr:
        m_byEcr = value;
        break;
    default:
        break;
    }
}

void SimulatedConverter::StartConversion(int64_t now) {
    // Puts out a finished code nobody has read yet, before the pending one is replaced. A
    // conversion still running is dropped and restarted.
    FinishConversion(now);
    m_byPendingCode = CodeFor(m_pInput->VoltsAt(now));
    m_nReadyAtNs = now + m_nConversionNs;
    m_bConverting = true;
}

// Nothing runs in the background: completion is noticed at the next call. Started at 1000 ns with
// 600 ns to go, the new code shows from 1600 ns on.
void SimulatedConverter::FinishConversion(int64_t now) {
    if (m_bConverting && now >= m_nReadyAtNs) {
        m_byConverterOutput = m_byPendingCode;
        m_bConverting = false;
    }
}

std::unique_ptr<SimulatedConverter> CreateCalibratedConverter(std::shared_ptr<BusClock> clock) {
    return std::make_unique<SimulatedConverter>(std::move(clock), std::make_unique<Calibrator>());
}

void SetSimulatedSignal(SimulatedSignal signal) {
    ChosenSignal& chosen = Chosen();
    std::lock_guard lock(chosen.mutex);
    chosen.signal = std::move(signal);
}

std::string SimulatedSignalText() {
    ChosenSignal& chosen = Chosen();
    std::lock_guard lock(chosen.mutex);
    return chosen.signal.text;
}

std::unique_ptr<SimulatedConverter> CreateSimulatedConverter(std::shared_ptr<BusClock> clock) {
    std::function<std::unique_ptr<AnalogInput>()> make;
    {
        ChosenSignal& chosen = Chosen();
        std::lock_guard lock(chosen.mutex);
        // Copied under the lock but called after it is released, so making an input neither holds
        // up other threads nor deadlocks if it uses the chosen signal.
        make = chosen.signal.makeInput;
    }
    std::unique_ptr<AnalogInput> input = make ? make() : nullptr;
    if (!input)
        return CreateCalibratedConverter(std::move(clock));
    return std::make_unique<SimulatedConverter>(std::move(clock), std::move(input));
}

} // namespace platform
