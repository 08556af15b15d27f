/*
 * Turns a signal's text description into a simulated signal. LoadSignal() parses the text and goes
 * one of three ways: a WAV recording is read into memory, the default description gives an empty
 * SimulatedSignal, and the rest get a function that creates the generated input. For a recording,
 * that function makes a new WavReplay on each call, all of them over the same constant samples. A
 * WavReplay works out its answers from the time alone and keeps no position.
 */
#include "storage/signal_input.h"

#include "platform/signal_generators.h"
#include "storage/wav_reader.h"

#include <cmath>
#include <filesystem>

namespace storage {

uint64_t WavReplay::SampleAt(int64_t ns) const {
    // The remainder starts the recording again after its end: with 1000 samples, unit 2500 is
    // sample 500. The codes must not be empty, which LoadWav() makes sure of.
    return platform::WholeUnitsAt(ns, m_nRate) % m_pSamples->codes.size();
}

double WavReplay::VoltsAt(int64_t ns) {
    const uint64_t i = SampleAt(ns);
    const double code = m_pSamples->codes[i];
    if (m_pSamples->fractions.empty())
        return code * m_fVoltsPerCode;
    // Code 100 with fraction 128 counts as 100.5 codes.
    return (code + m_pSamples->fractions[i] / 256.0) * m_fVoltsPerCode;
}

// The half is rounded up: of 5 samples, 0 to 2 are high and 3 and 4 low, and a single sample is
// high throughout.
bool WavReplay::AckAt(int64_t ns) const {
    return SampleAt(ns) < (m_pSamples->codes.size() + 1) / 2;
}

namespace {

// The recording's samples: codes as they stand from an 8-bit mono file, and
// codes with their 256ths from a wider one.
CodeRead ReadReplaySamples(WavRecording& recording, WavReplay::Samples& samples) {
    const std::size_t count = static_cast<std::size_t>(recording.SampleCount());
    samples.codes.resize(count);
    if (recording.BitsPerSample() == 8 && recording.Channels() == 1) {
        const CodeRead read = recording.ReadCodes(0, count, samples.codes.data());
        // Cut to what was really read, so the unread rest is not replayed as zeros.
        samples.codes.resize(read.count);
        return read;
    }
    std::vector<float> values(count);
    const CodeRead read = recording.ReadValues(0, count, values.data());
    samples.codes.resize(read.count);
    samples.fractions.resize(read.count);
    for (std::size_t i = 0; i < read.count; ++i) {
        // Fixed point with 8 fraction bits: 100.5 becomes 25728, which splits into code 100 and
        // fraction 128.
        const auto fixed = static_cast<uint32_t>(std::lround(values[i] * 256.0f));
        samples.codes[i] = static_cast<uint8_t>(fixed >> 8);
        samples.fractions[i] = static_cast<uint8_t>(fixed & 0xFF);
    }
    return read;
}

} // namespace

namespace {

// The whole recording in memory, or nullopt with *why.
std::optional<platform::SimulatedSignal> LoadWav(const platform::SignalDescription& described,
                                                 std::string* why) {
    std::string error;
    // Going through char8_t makes the path read as UTF-8 whatever the system's own code page is.
    const std::unique_ptr<WavRecording> recording = WavRecording::Open(
        std::filesystem::path(std::u8string(described.file.begin(), described.file.end())), &error);
    const auto fail = [&](std::string text) -> std::optional<platform::SimulatedSignal> {
        if (why)
            *why = "wav: " + std::move(text);
        return std::nullopt;
    };
    if (!recording)
        return fail(error);
    const uint64_t count = recording->SampleCount();
    if (count == 0 || recording->SampleRate() == 0)
        return fail(described.file + ": the recording holds no samples to replay");
    // Checked before any sample memory is taken: 2^28 samples need 256 MiB for the codes, and a
    // wider recording as much again for the fractions and 1 GiB of floats while it is read.
    if (count > kLongestReplay)
        return fail(described.file + ": too long to replay (more than " +
                    std::to_string(kLongestReplay) + " samples)");
    auto samples = std::make_shared<WavReplay::Samples>();
    const CodeRead read = ReadReplaySamples(*recording, *samples);
    if (read.count == 0)
        return fail(read.problem.empty() ? described.file + ": nothing could be read"
                                         : read.problem);
    const uint32_t rate = recording->SampleRate();
    const double voltsPerCode = recording->VoltsPerCode();
    // The function below holds a share of the samples, so they outlive this call and each replay
    // made from them.
    std::shared_ptr<const WavReplay::Samples> shared = std::move(samples);
    return platform::SimulatedSignal{
        platform::SignalDescriptionText(described), [described, shared, rate, voltsPerCode] {
            return platform::AddNoise(std::make_unique<WavReplay>(shared, rate, voltsPerCode),
                                      described);
        }};
}

} // namespace

std::optional<platform::SimulatedSignal> LoadSignal(std::string_view text, std::string* why) {
    const std::optional<platform::SignalDescription> described =
        platform::ParseSignalDescription(text, why);
    if (!described)
        return std::nullopt;
    if (described->kind == platform::SignalKind::kWav)
        return LoadWav(*described, why);
    // The calibrator without noise is the converter as it always was.
    if (*described == platform::SignalDescription{})
        return platform::SimulatedSignal{};
    // The description is captured by value, because the local one is gone when the function is
    // called.
    return platform::SimulatedSignal{ChosenSignalText(text), [described = *described] {
                                         return platform::CreateGeneratedInput(described);
                                     }};
}

std::string ChosenSignalText(std::string_view text) {
    const std::optional<platform::SignalDescription> described =
        platform::ParseSignalDescription(text);
    if (!described)
        return std::string(text);
    // Written out from the parsed form, so two spellings of the same description give one text.
    return *described == platform::SignalDescription{}
               ? std::string()
               : platform::SignalDescriptionText(*described);
}

} // namespace storage
