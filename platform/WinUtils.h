// Window classes and hidden windows of the program's own, and the disabling
// of a thread's windows around a modal system dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Handles.h"

// Registers a window class of the program's own, once per name (a class of
// that name registered before is taken as it is). Throws Exception when the
// system refuses it.
void RegisterWindowClass(const std::string& name, WNDPROC proc, UINT style = 0,
                         HCURSOR cursor = nullptr, HBRUSH background = nullptr);

// What a hidden window of the program's own can do: a top-level tool window
// can own popup menus, come to the foreground and hear broadcasts; a
// message-only window only receives what is sent or posted to it.
enum class THiddenWindowKind { TopLevel, MessageOnly };

// A hidden window of this thread with its own class and procedure. Throws
// Exception when the class or the window cannot be made.
HWND CreateHiddenWindow(const std::string& className, WNDPROC proc,
                        THiddenWindowKind kind = THiddenWindowKind::TopLevel,
                        const std::string& title = std::string());

using TTaskWindowList = std::vector<HWND>;
// Disables every enabled, visible top-level window of this thread except
// `except`, and returns them so that EnableTaskWindows can give them back.
TTaskWindowList DisableTaskWindows(HWND except);
// Enables the windows of the list that still exist.
void EnableTaskWindows(const TTaskWindowList& list);
