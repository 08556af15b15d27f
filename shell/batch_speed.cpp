// --measure-speed: the speed measurement on request, as Tools > "Measure
// speed again" runs it, before anything else of the run; the period goes to
// standard output.

#include "acquisition/scope_doc.h"
#include "frame/main_frame.h"
#include "resources/ids.h"
#include "shell/batch_run.h"
#include "shell/scope_app.h"

#include <cstdio>

BatchOutcome BatchMeasureSpeed(CScopeApp& app, const CommandLineOptions&) {
    CMainFrame* frame = app.MainFrame();
    CScopeDoc* doc = app.Document();
    if (!frame || !doc)
        return {kExitFailure, QStringLiteral("the main window did not start")};
    frame->OnCommand(ids::ID_MEASURE_SPEED_AGAIN);
    const double period = doc->m_fSamplePeriod.load();
    std::printf("Sample period: %.3f us (%.0f samples/s)\n", period,
                period > 0.0 ? 1e6 / period : 0.0);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return {kExitFailure, QStringLiteral("the sample period could not be written to standard "
                                             "output")};
    return {};
}
