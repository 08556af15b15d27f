/*
 * Finds and loads the trend plugin and makes plots with it. What is known is kept in g_plugin: the
 * candidate paths, whether loading was tried, and either the plot function or the reason it
 * failed. NewTrendPlot triggers the loading attempt, PluginPresent answers from that state or
 * looks for a file, and SetPluginCandidates must come first, since the search runs over the paths
 * it stores.
 */
#include "frame/trend_plot_library.h"

#include "frame/trend_plot.h"
#include "platform/plugin_path.h"

#include <QLibrary>
#include <QString>
#include <memory>

namespace trend {

namespace {

constexpr const char* kNotInstalled = "its plugin (libzt_trend_plugin, Qt Charts) is not installed";

struct Plugin {
    std::vector<std::filesystem::path> candidates;
    bool tried = false;
    std::string failure; // why it is not there, once tried
    // Never unloaded: the plots it made live in the window until the end.
    std::unique_ptr<QLibrary> library;
    NewTrendPlotFunction newPlot = nullptr;
};

Plugin g_plugin;

bool TryLoad(const std::filesystem::path& path, std::string& why) {
    auto library = std::make_unique<QLibrary>(QString::fromStdU16String(path.u16string()));
    if (!library->load()) {
        why = library->errorString().toStdString();
        return false;
    }
    const auto version =
        reinterpret_cast<TrendPlotInterfaceFunction>(library->resolve("zt_trend_plot_interface"));
    const auto newPlot =
        reinterpret_cast<NewTrendPlotFunction>(library->resolve("zt_trend_plot_new"));
    // A missing symbol resolves to null, so both pointers are tested before version() is called.
    // Another interface number is refused because program and plugin each compile TrendPlot, and
    // differing virtual functions would make calls land on the wrong ones.
    if (!version || !newPlot || version() != kTrendPlotInterface) {
        why = path.string() + " is not this program's trend plugin";
        return false;
    }
    g_plugin.library = std::move(library);
    g_plugin.newPlot = newPlot;
    return true;
}

bool Loaded(std::string& why) {
    Plugin& p = g_plugin;
    if (!p.tried) {
        // A failure is remembered too, so later calls repeat the reason without searching again
        // until SetPluginCandidates clears the mark.
        p.tried = true;
        const platform::PluginSearch search = platform::LoadFirstPlugin(p.candidates, TryLoad);
        if (!search.loaded)
            p.failure = search.found ? search.lastReason : kNotInstalled;
    }
    why = p.failure;
    return p.newPlot != nullptr;
}

} // namespace

std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& programFolder) {
    return platform::PluginCandidates(programFolder, "zt_trend_plugin");
}

void SetPluginCandidates(std::vector<std::filesystem::path> candidates) {
    g_plugin.candidates = std::move(candidates);
    if (!g_plugin.newPlot)
        g_plugin.tried = false; // a missing plugin is looked for again where now named
}

bool PluginPresent(std::string& why) {
    if (g_plugin.newPlot)
        return true;
    if (g_plugin.tried && !g_plugin.failure.empty()) {
        why = g_plugin.failure;
        return false;
    }
    // A file that exists counts as present, though loading it may still fail in NewTrendPlot.
    if (platform::AnyPluginPresent(g_plugin.candidates))
        return true;
    why = kNotInstalled;
    return false;
}

TrendPlot* NewTrendPlot(QWidget* parent, std::string& why) {
    if (!Loaded(why))
        return nullptr;
    return g_plugin.newPlot(parent);
}

} // namespace trend
