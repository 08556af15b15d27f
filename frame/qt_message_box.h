#pragma once
// Shows the program's message boxes as real windows: the handler behind
// platform::ShowMessageBox for a program with a user interface.

// Installs the handler; answers nothing, the previous handler is dropped.
void InstallQtMessageBoxHandler();
