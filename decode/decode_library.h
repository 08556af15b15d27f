#pragma once
// The decoding plugin, loaded on first use: the decoder library and the
// Python it embeds cost nothing until someone decodes. The plugin is looked
// for where the program put it (beside the program in the build tree, the
// install's library folder), never at a path taken from outside input. Every
// call into it is made under one lock: the library runs one call at a time.

#include "decode/decoder_stage.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace decode {

// One annotation as the library gives it, in samples from the first sent.
struct Annotation {
    uint64_t start = 0;
    uint64_t end = 0;
    std::string decoder;
    std::string row;
    std::string text;            // the longest
    std::string shortText;       // the shortest alternative
    std::string annotationClass; // the class's id, e.g. "rx-data"
};

struct DecoderOption {
    std::string id;
    std::string desc;
    std::string defaultValue;
    char type = 's';                 // 's' text, 'i' integer, 'd' number
    std::vector<std::string> values; // allowed values; empty: any
};

struct DecoderInfo {
    std::string id, name, longname, desc;
    std::size_t channels = 0; // required
    std::size_t optionalChannels = 0;
    std::vector<std::string> inputs, outputs;
    std::vector<DecoderOption> options;
};

// Where the program looks for the plugin: beside it, then the install's
// library folder seen from its bin folder.
std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& programFolder);
// Set once at start-up (cheap: nothing is loaded); tests name the build's plugin.
void SetPluginCandidates(std::vector<std::filesystem::path> candidates);

// Loads the plugin the first time; false with the one-line reason (also on
// later calls) when it or the library is missing.
bool PluginAvailable(std::string& why);

// Every installed decoder, from the library's metadata.
bool ListDecoders(std::vector<DecoderInfo>& decoders, std::string& why);

// A decoder stack fed with one logic channel (bit 0 of each byte).
class DecodeSession {
  public:
    using Sink = std::function<void(const Annotation&)>;
    // none, with the library's message in why, when a decoder or an option
    // is refused or the plugin is missing.
    static std::unique_ptr<DecodeSession> Open(const std::vector<DecoderStage>& stages,
                                               uint64_t sampleRate, Sink sink, std::string& why);
    ~DecodeSession();
    DecodeSession(const DecodeSession&) = delete;
    DecodeSession& operator=(const DecodeSession&) = delete;

    // start: the first sample's number; a gap after the last call is taken
    // as the last level held.
    bool Send(uint64_t start, std::span<const uint8_t> samples, std::string& why);

  private:
    DecodeSession() = default;
    void* m_pHandle = nullptr;
    Sink m_sink;
};

} // namespace decode
