#pragma once
// Menu 128, accelerator table 128, toolbar 128 and the string table, as plain
// data. The window layer turns them into menus, shortcuts and buttons.

#include <cstddef>
#include <span>

namespace res {

// One menu entry: a popup title (id 0, opens a popup), a command, or a
// separator (id 0 and no text) inside the current popup.
struct MenuItem {
    int id;
    const char* text; // '&' marks the mnemonic, '\t' separates the shortcut
    bool popup;
};
std::span<const MenuItem> MainMenu();

// Keys of the accelerator table, independent of any toolkit.
enum class Key { Left, Right, Up, Down, Insert, Delete, Backspace, F6, Letter };
inline constexpr unsigned kCtrl = 1;
inline constexpr unsigned kShift = 2;
inline constexpr unsigned kAlt = 4;

struct Accelerator {
    unsigned modifiers;
    Key key;
    char letter; // for Key::Letter, upper case
    int id;
};
std::span<const Accelerator> MainAccelerators();

// One toolbar slot: a command (0 for a separator) and its check group (0: a
// plain button; 1 and 2: the two exclusive groups).
struct ToolbarSlot {
    int id;
    int checkGroup;
};
inline constexpr int kToolbarButtonWidth = 16;
inline constexpr int kToolbarButtonHeight = 15;
std::span<const ToolbarSlot> MainToolbar();

// The string table: "prompt\ntip" per command or control id; null when absent.
const char* LoadString(int id);
// The part after the line break: the tool tip ("" when there is none).
const char* ToolTipText(int id);

// The main window's title: the first field of the template string 128.
inline constexpr const char* kDocTemplateString =
    "Zephtora\n\nZephto\n\n\nZephtora.Document\nZephto Document";
inline constexpr const char* kAppTitle = "Zephtora";

} // namespace res
