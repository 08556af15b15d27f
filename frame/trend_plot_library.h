#pragma once
// The trend plot's plugin, loaded on first use (see trend_plot.h) from where
// the program put it: beside the program or in the install's library folder.
// Used on the window's thread only.

#include <filesystem>
#include <string>
#include <vector>

class QWidget;
class TrendPlot;

namespace trend {

// Where the program looks: beside it, then the install's library folder.
std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& programFolder);
// Set once at start-up (cheap: nothing is loaded); tests name the build's plugin.
void SetPluginCandidates(std::vector<std::filesystem::path> candidates);

// Whether the plugin is there to load, without loading it; why not if not.
// Reasons are a clause ("its plugin ... is not installed", the loader's
// words) for "The trend plot is not available: ...".
bool PluginPresent(std::string& why);

// A new plot owned by parent, loading the plugin the first time; none, with
// the one-line reason (also on later calls), when it is missing or refused.
TrendPlot* NewTrendPlot(QWidget* parent, std::string& why);

} // namespace trend
