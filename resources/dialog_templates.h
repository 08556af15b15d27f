#pragma once
// Dialog templates as data: controls placed in dialog units, with the font the
// units are measured in. A builder in the window layer turns them into widgets.

#include <cstddef>
#include <span>

namespace res {

enum class ControlKind {
    StaticLeft,
    StaticCenter,
    StaticRight,
    Edit,
    Trackbar,
    PushButton,
    DefPushButton,
    Picture,
    Icon,
};

// Control styles the builder honours.
inline constexpr unsigned kReadOnly = 1u << 0;
inline constexpr unsigned kBorder = 1u << 1;
inline constexpr unsigned kStaticEdge = 1u << 2; // thin sunken edge, no border
inline constexpr unsigned kMultiLine = 1u << 3;
inline constexpr unsigned kWantReturn = 1u << 4;
inline constexpr unsigned kAutoHScroll = 1u << 5;
inline constexpr unsigned kNotify = 1u << 6;   // static that reports clicks
inline constexpr unsigned kNoPrefix = 1u << 7; // '&' shown as it is
inline constexpr unsigned kNoWordWrap = 1u << 8;
inline constexpr unsigned kNoTicks = 1u << 9;
inline constexpr unsigned kCenterVertically = 1u << 10;
inline constexpr unsigned kDigits = 1u << 11;

struct DialogControl {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, cx, cy; // dialog units
    unsigned style;
};

struct DialogTemplate {
    int id;
    const char* caption; // null: no caption bar
    int cx, cy;          // dialog units
    const char* fontName;
    int pointSize;
    std::span<const DialogControl> controls;
};

// Template 130: the control bar at the bottom of the main window.
const DialogTemplate& ControlBarTemplate();
// Template 141: the notice shown while the sampling speed is measured.
const DialogTemplate& SpeedNoticeTemplate();

// Template 136: the bidirectional port test ("LPT1 test").
const DialogTemplate& PortTestTemplate();
// Template 140: the A/D converter test.
const DialogTemplate& AdcTestTemplate();
// Template 100: the About box, and the addresses its links open.
const DialogTemplate& AboutBoxTemplate();
inline constexpr const char* kHomePageUrl = "http://www.zephtora.example.org";
inline constexpr const char* kAuthorMail = "ansel.brook@zt.example";
inline constexpr const char* kVersion13Mail = "mira@zt.example";
inline constexpr const char* kNtSupportMail = "kai@zt.example";
inline constexpr const char* kMailSubject = "Zephtora v1.3";

const DialogControl* FindControl(const DialogTemplate& dialog, int id);

} // namespace res
