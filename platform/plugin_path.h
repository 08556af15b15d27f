#pragma once
// Where the program's own plugins are looked for, and the search through
// those places: beside the program (the build tree), then the install's
// library folder seen from its bin folder. Never a path from outside input.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The places of the plugin named name (without prefix or suffix, e.g.
// "zt_decode_plugin"): libNAME.so (NAME.dll on Windows), first beside the
// program, then in the install's library folder.
std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& programFolder,
                                                    std::string_view name);

struct PluginSearch {
    bool loaded = false;
    bool found = false;     // some candidate exists (whether or not it loaded)
    std::string lastReason; // the last candidate that existed but did not load: why
};

// Tries each candidate that exists, in order, until tryLoad accepts one.
using PluginLoadAttempt = std::function<bool(const std::filesystem::path&, std::string& why)>;
PluginSearch LoadFirstPlugin(const std::vector<std::filesystem::path>& candidates,
                             const PluginLoadAttempt& tryLoad);

// Whether any candidate exists, without loading it: cheap enough for start-up.
bool AnyPluginPresent(const std::vector<std::filesystem::path>& candidates);

} // namespace platform
