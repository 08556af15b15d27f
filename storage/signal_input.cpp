#include "storage/signal_input.h"

#include "platform/signal_generators.h"
#include "storage/wav_reader.h"

#include <filesystem>

namespace storage {

uint64_t WavReplay::SampleAt(int64_t ns) const {
    return platform::WholeUnitsAt(ns, m_nRate) % m_pCodes->size();
}

double WavReplay::VoltsAt(int64_t ns) {
    return (*m_pCodes)[SampleAt(ns)] * m_fVoltsPerCode;
}

bool WavReplay::AckAt(int64_t ns) const {
    return SampleAt(ns) < (m_pCodes->size() + 1) / 2;
}

namespace {

// The whole recording in memory, or nullopt with *why.
std::optional<platform::SimulatedSignal> LoadWav(const platform::SignalDescription& described,
                                                 std::string* why) {
    std::string error;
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
    if (count > kLongestReplay)
        return fail(described.file + ": too long to replay (more than " +
                    std::to_string(kLongestReplay) + " samples)");
    auto codes = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(count));
    const CodeRead read = recording->ReadCodes(0, codes->size(), codes->data());
    if (read.count == 0)
        return fail(read.problem.empty() ? described.file + ": nothing could be read"
                                         : read.problem);
    codes->resize(read.count);
    const uint32_t rate = recording->SampleRate();
    const double voltsPerCode = recording->VoltsPerCode();
    std::shared_ptr<const std::vector<uint8_t>> shared = std::move(codes);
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
    return platform::SimulatedSignal{ChosenSignalText(text), [described = *described] {
                                         return platform::CreateGeneratedInput(described);
                                     }};
}

std::string ChosenSignalText(std::string_view text) {
    const std::optional<platform::SignalDescription> described =
        platform::ParseSignalDescription(text);
    if (!described)
        return std::string(text);
    return *described == platform::SignalDescription{}
               ? std::string()
               : platform::SignalDescriptionText(*described);
}

} // namespace storage
