// Window-procedure stubs that call C++ callables, hidden utility windows,
// and the disabling of a thread's windows around a modal system dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Handles.h"

// What a stub or a utility window calls for each message: the window the
// message belongs to and the message, whose Result becomes the answer.
using TWndMethod = std::function<void(HWND wnd, TMessage& message)>;

// A window procedure that hands every message to `method`. The stubs come
// from a fixed pool of ordinary functions, one slot each, so that no
// executable memory is needed; an exception that escapes `method` is shown
// through the application's error handling and the message answers 0.
// Throws Exception when the pool is exhausted.
WNDPROC MakeObjectInstance(TWndMethod method);
// Returns the stub's slot to the pool; null is ignored. The stub must no
// longer be any window's procedure.
void FreeObjectInstance(WNDPROC instance);
// Gives a stub a new callable; the old one finishes a call it is in.
void SetObjectInstanceMethod(WNDPROC instance, TWndMethod method);
// Makes a stub that a window still calls (another procedure was put on top
// of it) a plain relay to `previous`, which gives its slot back when the
// window is destroyed.
void RelayObjectInstance(WNDPROC instance, WNDPROC previous);
// The pool's life in the process: open from the start (or from
// StartObjectInstances) until StopObjectInstances, which releases every
// callable still held, so that a stub still called later answers as a plain
// window, and refuses new stubs. Returns how many stubs were still in use.
void StartObjectInstances();
int StopObjectInstances();
// How many stubs may exist at once.
int ObjectInstanceCapacity();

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

// A hidden top-level window of this thread whose messages go to `method`
// (which answers them itself, typically through DefWindowProcW).
HWND AllocateHWnd(TWndMethod method);
// Destroys a window made by AllocateHWnd; null is ignored.
void DeallocateHWnd(HWND wnd);

// Owns a window made by AllocateHWnd.
struct UtilWindowTraits {
    static HWND Invalid() { return nullptr; }
    static bool Valid(HWND h) { return h != nullptr; }
    static void Close(HWND h) { DeallocateHWnd(h); }
};
using UtilWindowHandle = UniqueHandle<HWND, UtilWindowTraits>;

// Owns a stub made by MakeObjectInstance.
struct ObjectInstanceTraits {
    static WNDPROC Invalid() { return nullptr; }
    static bool Valid(WNDPROC p) { return p != nullptr; }
    static void Close(WNDPROC p) { FreeObjectInstance(p); }
};
using ObjectInstanceHandle = UniqueHandle<WNDPROC, ObjectInstanceTraits>;

using TTaskWindowList = std::vector<HWND>;
// Disables every enabled, visible top-level window of this thread except
// `except`, and returns them so that EnableTaskWindows can give them back.
TTaskWindowList DisableTaskWindows(HWND except);
// Enables the windows of the list that still exist.
void EnableTaskWindows(const TTaskWindowList& list);
