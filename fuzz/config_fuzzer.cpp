// Any byte string as zephtora.cfg: the real start-up reads it, sets the
// control-bar fields and sliders from it, and the view paints once with what
// it loaded. Afterwards every setting must lie in the range the program
// accepts; the sanitizers watch everything on the way.

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "display/scope_view.h"
#include "frame/config_file.h"
#include "frame/control_bar.h"
#include "frame/control_bar_values.h"
#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "platform/priority.h"
#include "platform/recording_port.h"
#include "resources/ids.h"
#include "shell/scope_app.h"

#include <QApplication>
#include <QDir>
#include <QSlider>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// The offset of "Measure speed at start" in the file. The measurement is
// seconds of port traffic per input; the period it would set is fuzzed
// through its own field all the same.
constexpr std::size_t kMeasureSpeedOffset = 26;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "configuration fuzzer: %s\n", what);
        std::abort();
    }
}

void RequireSlider(CMainFrame& frame, int id, int min, int max, const char* what) {
    const int value = frame.ControlBar()->Slider(id)->value();
    Require(value >= min && value <= max, what);
}

void CheckRanges(const CScopeDoc& doc, CMainFrame& frame) {
    Require(doc.m_nSampleCount <= kMaxConfigSampleCount, "sample count beyond the field's limit");
    Require(doc.m_nTriggerMode >= 0 && doc.m_nTriggerMode <= 2, "unknown trigger mode");
    Require(std::isfinite(doc.m_fTimeBase) && doc.m_fTimeBase > 0, "unusable time base");
    Require(std::isfinite(doc.m_fSamplePeriod), "unusable sample period");
    Require(std::isfinite(doc.m_fYCorrection.load()) && doc.m_fYCorrection > 0,
            "unusable Y correction");
    Require(std::isfinite(doc.m_fInputCorrection) && doc.m_fInputCorrection > 0,
            "unusable input correction");
    Require(doc.m_nScrollWidth <= 32767, "scroll width beyond 32767");
    Require(g_nTimeBasePos >= kTimeBaseMin && g_nTimeBasePos <= kTimeBaseMax, "time-base position");
    Require(g_nYBasePos >= kYBaseMin && g_nYBasePos <= kYBaseMax, "Y-base position");
    Require(g_nCorrectionPos >= kCorrectionMin && g_nCorrectionPos <= kCorrectionMax,
            "correction position");
    RequireSlider(frame, ids::IDC_TIMEBASE_SLIDER, kTimeBaseMin, kTimeBaseMax, "time-base slider");
    RequireSlider(frame, ids::IDC_YBASE_SLIDER, kYBaseMin, kYBaseMax, "Y-base slider");
    RequireSlider(frame, ids::IDC_CORRECTION_SLIDER, kCorrectionMin, kCorrectionMax,
                  "correction slider");
}

struct Harness {
    Harness() {
        Require(dir.isValid(), "no temporary directory");
        QDir::setCurrent(dir.path());
        platform::SetMessageBoxHandler([](void*, const std::string&, const std::string&, unsigned) {
            return platform::kIdOk;
        });
    }
    platform::RecordingPriorityControl priorities;
    platform::ScopedPriorityControl scopedPriorities{priorities};
    QTemporaryDir dir;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on every window would bury libFuzzer's own lines.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    static QApplication application(*argc, *argv);
    static Harness harness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<char> bytes(data, data + size);
    if (bytes.size() > kMeasureSpeedOffset)
        bytes[kMeasureSpeedOffset] = 0;
    {
        std::ofstream file(kConfigFileName, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ResetProcessSettings();
    g_bMeasureSpeedAtStart = 0;
    g_fLastTimeBase = 0.0f;
    g_strSampleBuffer.clear();
    g_nSampleCountEntry = 0;

    platform::RecordingPort port;
    CSingleDocTemplate docTemplate;
    // Creates document, frame and view and shows the frame: the start-up.
    const bool opened = docTemplate.OpenDocumentFile([&port] {
        SetPortBackend(&port);
        return LiveSource{false, "recording port", ""};
    });
    Require(opened, "the start-up failed");
    CScopeView* view = docTemplate.View();
    view->resize(900, 420);
    // One paint of the whole view, through the same surfaces the window uses.
    const QPixmap picture = view->viewport()->grab();
    Require(!picture.isNull(), "the paint produced nothing");
    CheckRanges(*docTemplate.Document(), *docTemplate.Frame());
    return 0;
}
