#pragma once
// The one way the program opens a web or mail address with the user's
// programs (the shell's "open" verb). Tests replace it to see the address.

#include <functional>
#include <string>

using OpenUrlHandler = std::function<void(const std::string& address)>;

// Opens the address; a failure is not reported.
void ShellOpen(const std::string& address);
// Replaces the handler; an empty one restores the default over
// QDesktopServices. Returns the previous handler.
OpenUrlHandler SetOpenUrlHandler(OpenUrlHandler handler);
