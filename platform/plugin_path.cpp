/*
 * Builds the paths where a plugin may lie and walks them in order. The loading itself is left to
 * the caller's callback, which runs only for paths that exist.
 */
#include "platform/plugin_path.h"

#include <system_error>

namespace platform {

namespace {

bool Exists(const std::filesystem::path& path) {
    std::error_code error; // a folder we may not read is a plugin we do not have
    return std::filesystem::exists(path, error);
}

} // namespace

std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& programFolder,
                                                    std::string_view name) {
#ifdef _WIN32
    const std::string file = std::string(name) + ".dll";
#else
    const std::string file = "lib" + std::string(name) + ".so";
#endif
    // The order is the preference: LoadFirstPlugin stops at the first path that loads.
    return {programFolder / file, programFolder / ZT_PLUGIN_FROM_BIN / file};
}

PluginSearch LoadFirstPlugin(const std::vector<std::filesystem::path>& candidates,
                             const PluginLoadAttempt& tryLoad) {
    PluginSearch search;
    for (const std::filesystem::path& path : candidates) {
        if (!Exists(path))
            continue;
        search.found = true;
        // A refusal does not end the search. Nothing here clears lastReason, so an earlier
        // refusal's text can remain beside loaded = true.
        if (tryLoad(path, search.lastReason)) {
            search.loaded = true;
            break;
        }
    }
    return search;
}

bool AnyPluginPresent(const std::vector<std::filesystem::path>& candidates) {
    for (const std::filesystem::path& path : candidates)
        if (Exists(path))
            return true;
    return false;
}

} // namespace platform
