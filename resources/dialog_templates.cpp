#include "resources/dialog_templates.h"

#include "resources/ids.h"

namespace res {
namespace {

using namespace ids;
constexpr unsigned kTrack = kNoTicks;
constexpr unsigned kReadOut = kReadOnly | kStaticEdge | kAutoHScroll;

constexpr DialogControl kControlBar[] = {
    {IDC_TIMEBASE_LABEL, ControlKind::StaticLeft, "Time base (Ctrl+Left,Right):", 8, 7, 89, 8, 0},
    {IDC_TIMEBASE_SLIDER, ControlKind::Trackbar, "", 91, 7, 269, 12, kTrack},
    {IDC_TIMEBASE_READOUT, ControlKind::Edit, "", 360, 7, 50, 12, kReadOut},
    {IDC_STATIC, ControlKind::StaticLeft, "Sampling rate", 412, 7, 29, 17, 0},
    {IDC_SAMPLING_RATE, ControlKind::Edit, "", 446, 7, 27, 12, kReadOnly | kBorder | kAutoHScroll},
    {IDC_STATIC, ControlKind::StaticLeft, "\u00B5s", 476, 7, 8, 8, 0},
    {IDC_YBASE_LABEL, ControlKind::StaticLeft, "Y base (Ctrl+Up, Down):", 18, 24, 79, 11, 0},
    {IDC_YBASE_SLIDER, ControlKind::Trackbar, "", 92, 23, 268, 12, kTrack},
    {IDC_YBASE_READOUT, ControlKind::Edit, "", 360, 23, 50, 12, kReadOut},
    {IDC_STATIC, ControlKind::StaticLeft, "Sample buffer", 412, 23, 23, 17, 0},
    {IDC_SAMPLE_BUFFER, ControlKind::Edit, "", 446, 23, 48, 12, kBorder | kMultiLine | kWantReturn},
    {IDC_CORRECTION_LABEL, ControlKind::StaticLeft, "Oscilloscope input correction:", 1, 42, 93, 11,
     0},
    {IDC_CORRECTION_SLIDER, ControlKind::Trackbar, "", 92, 41, 269, 12, kTrack},
    {IDC_MAX_INPUT_READOUT, ControlKind::Edit, "", 360, 41, 50, 12, kReadOut},
    {IDC_DEFAULT_SLIDERS, ControlKind::PushButton, "default", 413, 41, 30, 12, 0},
    {IDC_MOUSE_POSITION, ControlKind::Edit, "", 446, 41, 48, 12, kReadOut},
};

constexpr DialogTemplate kControlBarTemplate = {
    IDD_CONTROLBAR, nullptr, 516, 60, "MS Sans Serif", 8, kControlBar,
};

constexpr DialogControl kSpeedNotice[] = {
    {IDC_STATIC, ControlKind::StaticCenter, "Measuring speed  reading from A/D Converter", 7, 28,
     172, 10, 0},
};

constexpr DialogTemplate kSpeedNoticeTemplate = {
    IDD_SPEED, "Measure speed PC", 186, 69, "MS Sans Serif", 12, kSpeedNotice,
};

} // namespace

const DialogTemplate& ControlBarTemplate() {
    return kControlBarTemplate;
}
const DialogTemplate& SpeedNoticeTemplate() {
    return kSpeedNoticeTemplate;
}

const DialogControl* FindControl(const DialogTemplate& dialog, int id) {
    for (const DialogControl& control : dialog.controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

} // namespace res
