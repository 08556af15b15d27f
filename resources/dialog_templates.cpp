/*
 * Describes the program's dialogs as constant data: for each one an array of control rows, and a
 * template that gives the dialog's id, title, size and font and refers to that array. A row holds
 * id, kind, text, x, y, width, height and style flags, in that order. The tables are private to
 * this unit, so callers take a template by reference from its accessor and can pass it to
 * FindControl to look up one row. Nothing here changes at run time, so no call has to come before
 * another.
 */
#include "resources/dialog_templates.h"

#include "resources/ids.h"

namespace res {
namespace {

using namespace ids;
// Serves the control bar's three sliders; the slider of the A/D test names kNoTicks itself, so a
// flag added here does not reach it.
constexpr unsigned kTrack = kNoTicks;
constexpr unsigned kReadOut = kReadOnly | kStaticEdge | kAutoHScroll;

// Positions are worked out by hand, so a change of width means moving the neighbours: the time
// base slider starts at 91 and is 269 wide, which ends it at 360, where its read-out begins. The
// sample buffer is the one edit here without kReadOnly.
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

// The title is null, not an empty string, so code that reads titles must allow for a null pointer.
constexpr DialogTemplate kControlBarTemplate = {
    IDD_CONTROLBAR, nullptr, 516, 60, "MS Sans Serif", 8, kControlBar,
};

// Holds no button, so no control of its own can dismiss the notice. The text leaves equal margins:
// 7 + 172 = 179, and 186 - 179 = 7.
constexpr DialogControl kSpeedNotice[] = {
    {IDC_STATIC, ControlKind::StaticCenter, "Measuring speed  reading from A/D Converter", 7, 28,
     172, 10, 0},
};

constexpr DialogTemplate kSpeedNoticeTemplate = {
    IDD_SPEED, "Measure speed PC", 186, 69, "MS Sans Serif", 12, kSpeedNotice,
};

// The picture has width and height 0: this table settles only its position. The congratulation
// line starts out empty.
constexpr DialogControl kPortTest[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 163, 210, 50, 14, 0},
    {IDC_STATIC, ControlKind::StaticLeft,
     "This is a test which determines if your LPT1 port is a bidirectional one.", 7, 7, 219, 8, 0},
    {IDC_PORT_MESSAGE, ControlKind::StaticLeft, "Message", 7, 17, 375, 8, 0},
    {IDC_STATIC, ControlKind::StaticLeft, "See if read value is changing.", 7, 28, 94, 8, 0},
    {IDC_PORT_PICTURE, ControlKind::Picture, "", 130, 41, 0, 0, 0},
    {IDC_PORT_VALUE_LABEL, ControlKind::StaticRight, "Read value:", 9, 137, 159, 24, 0},
    {IDC_PORT_VALUE, ControlKind::Edit, "", 175, 132, 68, 32, kReadOnly | kStaticEdge},
    {IDC_PORT_DOT, ControlKind::StaticLeft, ".", 245, 132, 32, 32, 0},
    {IDC_PORT_CONGRATULATION, ControlKind::StaticRight, "", 7, 173, 375, 10, 0},
};

constexpr DialogTemplate kPortTestTemplate = {
    IDD_PORT_TEST, "LPT1 test", 389, 231, "MS Sans Serif", 8, kPortTest,
};

// The unit sits right after the voltage, which ends at 120 + 75 = 195, and shares its top and
// height so that the two read as one line.
constexpr DialogControl kAdcTest[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 202, 159, 50, 14, 0},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 79, 159, 50, 14, 0},
    {IDC_STATIC, ControlKind::StaticCenter, "Input Voltage", 134, 19, 43, 9, 0},
    {IDC_ADC_VOLTAGE, ControlKind::Edit, "", 120, 30, 75, 29, kReadOnly | kBorder | kDigits},
    {IDC_ADC_UNIT, ControlKind::StaticLeft, "V", 196, 30, 22, 29, kCenterVertically},
    {IDC_STATIC, ControlKind::StaticCenter,
     "Number of waiting cycles for reading from A/D Converter", 58, 90, 178, 10, 0},
    {IDC_ADC_WAIT_SLIDER, ControlKind::Trackbar, "Slider1", 20, 102, 263, 24, kNoTicks},
    {IDC_ADC_WAIT_TEXT, ControlKind::Edit, "", 287, 104, 13, 11,
     kReadOnly | kBorder | kAutoHScroll},
};

constexpr DialogTemplate kAdcTestTemplate = {
    IDD_ADC_TEST, "Test A/D converter", 329, 198, "MS Sans Serif", 8, kAdcTest,
};

// For the mail lines. The home page line has kNotify alone, so a change here leaves it as it is.
constexpr unsigned kLink = kNotify | kStaticEdge;

// Each row with kNotify has an id of its own instead of IDC_STATIC, so that its notifications can
// be told apart.
constexpr DialogControl kAboutBox[] = {
    {IDC_STATIC, ControlKind::Icon, "", 11, 17, 20, 20, 0},
    {IDC_STATIC, ControlKind::StaticLeft, "Zephtora Version 1.3", 40, 10, 119, 8, kNoPrefix},
    {IDOK, ControlKind::DefPushButton, "OK", 179, 7, 50, 14, 0},
    {IDC_HOME_PAGE, ControlKind::StaticLeft, "www.zephtora.example.org", 40, 31, 92, 8, kNotify},
    {IDC_STATIC, ControlKind::StaticLeft, "by Ansel Brook,", 18, 60, 58, 9, 0},
    {IDC_MAIL_AUTHOR, ControlKind::StaticLeft, "e-mail: ansel.brook@zt.example", 99, 59, 111, 11,
     kLink},
    {IDC_STATIC, ControlKind::StaticLeft, "version 1.3 created by Mira Holt,", 18, 77, 100, 9,
     kNoPrefix},
    {IDC_MAIL_VERSION13, ControlKind::StaticLeft, "e-mail: mira@zt.example", 122, 77, 88, 11,
     kLink | kNoWordWrap},
    {IDC_STATIC, ControlKind::StaticLeft, "Win NT support with Kavrimo driver", 48, 98, 124, 10, 0},
    {IDC_STATIC, ControlKind::StaticLeft, "by Kai,", 49, 110, 26, 8, 0},
    {IDC_MAIL_NT_SUPPORT, ControlKind::StaticLeft, "e-mail: kai@zt.example", 80, 110, 88, 9,
     kLink | kNoWordWrap},
};

constexpr DialogTemplate kAboutBoxTemplate = {
    IDD_ABOUTBOX, "About Zephtora", 236, 137, "MS Sans Serif", 8, kAboutBox,
};

} // namespace

// The reference stays valid for the whole run, since the template has static storage; the other
// accessors work the same way.
const DialogTemplate& PortTestTemplate() {
    return kPortTestTemplate;
}
const DialogTemplate& AdcTestTemplate() {
    return kAdcTestTemplate;
}
const DialogTemplate& AboutBoxTemplate() {
    return kAboutBoxTemplate;
}
const DialogTemplate& ControlBarTemplate() {
    return kControlBarTemplate;
}
const DialogTemplate& SpeedNoticeTemplate() {
    return kSpeedNoticeTemplate;
}

// Searches in table order and returns the first match. Ids are not unique: IDC_STATIC repeats
// within a dialog, so asking the control bar for it gives the "Sampling rate" label and never the
// later ones. IDOK occurs in three dialogs, so the template passed decides which button is found.
// The result points into the table itself, not to a copy.
const DialogControl* FindControl(const DialogTemplate& dialog, int id) {
    for (const DialogControl& control : dialog.controls)
        if (control.id == id)
            return &control;
    // An id the dialog does not have gives null, so check the result before using it.
    return nullptr;
}

} // namespace res
