#pragma once
// The one way the program shows a message box. The window layer installs a
// handler that shows a real box; tests install one that records the call.

#include <functional>
#include <string>

namespace platform {

// Button and icon flags, with the values the message-box call uses.
inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbIconHand = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconExclamation = 0x30;
inline constexpr unsigned kMbIconAsterisk = 0x40;
inline constexpr int kIdOk = 1;

inline constexpr const char* kAppName = "Zephtora";

// owner: the window the box belongs to (null: no owner). Texts are UTF-8.
using MessageBoxHandler = std::function<int(void* owner, const std::string& text,
                                            const std::string& caption, unsigned type)>;

int ShowMessageBox(void* owner, const std::string& text, const std::string& caption, unsigned type);
// The framework's application box: caption is the program's name, OK only.
int AfxMessageBox(const std::string& text, unsigned type = kMbOk);

// Replaces the handler; returns the previous one. An empty handler restores the
// default, which writes the box to standard error and answers OK.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace platform
