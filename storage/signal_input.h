#pragma once
// The simulated converter's signal made from its description: the generated
// signals of platform/, and a WAV recording replayed as the converter's
// input (read here, where recordings are read).

#include "platform/analog_input.h"
#include "platform/signal_description.h"
#include "platform/simulated_converter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// A recording's samples in volts (its scale entry, or the converter's 5 V
// scale without one) as a function of time: sample i from i / rate seconds
// on, the whole recording again after its last sample. The ACK line is high
// in the first half of each pass. A 16-bit (or two-channel) recording keeps
// its fractions of a code beside the codes, in 256ths; an 8-bit one has none
// and costs a byte a sample.
class WavReplay final : public platform::AnalogInput {
  public:
    struct Samples {
        std::vector<uint8_t> codes;
        std::vector<uint8_t> fractions; // empty, or one per code
    };
    WavReplay(std::shared_ptr<const Samples> samples, uint32_t sampleRate, double voltsPerCode)
        : m_pSamples(std::move(samples)), m_nRate(sampleRate), m_fVoltsPerCode(voltsPerCode) {}
    double VoltsAt(int64_t ns) override;
    bool AckAt(int64_t ns) const override;

  private:
    uint64_t SampleAt(int64_t ns) const;
    std::shared_ptr<const Samples> m_pSamples;
    uint32_t m_nRate;
    double m_fVoltsPerCode;
};

// The longest recording replayed: it is read into memory once, so that the
// converter never waits for the disk.
inline constexpr uint64_t kLongestReplay = uint64_t{1} << 28;

// The signal a description names, ready to be chosen: the description
// checked, a recording read; nullopt with *why naming the bad part or why
// the file cannot be replayed.
std::optional<platform::SimulatedSignal> LoadSignal(std::string_view text, std::string* why);

// The description as SimulatedSignalText() gives it once chosen: "" for the
// plain calibrator, the description in full otherwise; a text that does not
// parse comes back as it stands.
std::string ChosenSignalText(std::string_view text);

} // namespace storage
