#pragma once
// A register model of LPT1 with the 8-bit converter on its data lines, for
// machines without port access and for tests. Written to the register
// protocol, not to the program's loops:
//
// - control register: keeps the value written and reads it back, bit 5
//   included (a bidirectional port); the ECR keeps and returns its value;
// - data register: in input mode (control bit 5 set) the converter's output
//   lines, in output mode the last byte written;
// - converter: a rising STROBE (control bit 0 going 1 -> 0) samples the input at
//   that instant; the code reaches the data lines only after the conversion
//   time, so a read that comes too soon returns the previous code;
// - status register: bit 6 is the input's ACK line;
// - every access takes one bus cycle on the given clock.

#include "platform/analog_input.h"
#include "platform/bus_clock.h"
#include "platform/port_backend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class SimulatedConverter final : public PortBackend {
  public:
    // Less than a bus cycle: one strobe write is time enough.
    static constexpr int64_t kDefaultConversionNs = 600;

    SimulatedConverter(std::shared_ptr<BusClock> clock, std::unique_ptr<AnalogInput> input,
                       int64_t conversionNs = kDefaultConversionNs);

    uint8_t In(uint16_t address) override;
    void Out(uint16_t address, uint8_t value) override;
    void Resume() override { m_pClock->Resume(); }

    const BusClock& Clock() const { return *m_pClock; }

    // Code c stands for c x 5 V / 256, clipped to 0..255.
    static uint8_t CodeFor(double volts);

  private:
    void StartConversion(int64_t now);
    void FinishConversion(int64_t now);

    std::shared_ptr<BusClock> m_pClock;
    std::unique_ptr<AnalogInput> m_pInput;
    int64_t m_nConversionNs;

    uint8_t m_byControl = 0x0C; // as the firmware leaves it: nINIT and nSELECTIN set
    uint8_t m_byEcr = 0x15;     // standard mode, FIFO empty
    uint8_t m_byDataLatch = 0x00;
    uint8_t m_byConverterOutput = 0x00;
    bool m_bConverting = false;
    uint8_t m_byPendingCode = 0;
    int64_t m_nReadyAtNs = 0;
};

// The built-in calibrator behind the converter, on the given clock.
std::unique_ptr<SimulatedConverter> CreateCalibratedConverter(std::shared_ptr<BusClock> clock);

// The signal the program's simulated converter samples: its description as
// the user reads it, and what makes a fresh input for each converter made.
// An empty one is the calibrator.
struct SimulatedSignal {
    std::string text;
    std::function<std::unique_ptr<AnalogInput>()> makeInput;
};

// Chooses the signal of every simulated converter made from now on.
void SetSimulatedSignal(SimulatedSignal signal);
// The description of the chosen signal; empty for the calibrator.
std::string SimulatedSignalText();
// A converter with the chosen signal behind it, on the given clock.
std::unique_ptr<SimulatedConverter> CreateSimulatedConverter(std::shared_ptr<BusClock> clock);

} // namespace platform
