// What Explorer offers for a path besides opening it: its own context menu
// (with every shell extension's commands), the folder that holds it with
// the path selected, and a start as administrator. All of it on the
// user-interface thread, in the apartment the program joins at its start;
// each asks the path's volume, so callers make sure it answers first.
#pragma once

#include <string>

#include <windows.h>

enum class TShellMenuOutcome {
    Chosen,      // a command was chosen and handed to the shell
    Cancelled,   // the menu closed with nothing chosen
    Unavailable, // the shell has no menu for the path
};

// Shows the shell's context menu for `path` at the screen point `at`,
// owned by `owner` (a window of this thread, whose menu messages go to the
// shell while the menu shows), and runs the command chosen as Explorer
// would. `overOpenMenu`: shown from inside another menu's loop, which
// stays open underneath.
TShellMenuOutcome ShowShellMenu(const std::string& path, HWND owner, POINT at,
                                bool overOpenMenu = false);

// Opens the folder that holds `path` in a shell window with `path`
// selected; false when the shell refused.
bool OpenContainingFolder(const std::string& path);

// Starts `path` with the shell's "runas" verb (the system asks for
// consent); false when it did not start.
bool RunAsAdministrator(const std::string& path, HWND owner);
