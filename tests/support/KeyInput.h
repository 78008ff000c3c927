// Keys as a keyboard gives them (SendInput: through the system's input
// queue, to whatever window has the keyboard), and a window of a thread of
// its own that stands for the program the user works in. No test framework
// here: the benchmarks use it too.
#pragma once

#include <atomic>
#include <initializer_list>
#include <thread>

#include <windows.h>

// Presses the keys in order and releases them in reverse: a combination
// ("Ctrl", "Alt", "F8") as the user's fingers make it. False when the
// system took fewer events than were sent.
bool PressKeys(std::initializer_list<WORD> keys);
// One key going down or up.
bool SendKey(WORD key, bool up);

// A visible top-level window with a message loop on a thread of its own,
// destroyed when the object goes.
class UserWindow {
public:
    UserWindow();
    ~UserWindow();
    UserWindow(const UserWindow&) = delete;
    UserWindow& operator=(const UserWindow&) = delete;

    HWND Handle() const { return FWindow; }
    // Brings it to the foreground and waits (up to timeoutMs) until it has
    // the keyboard; false when it did not get it.
    bool TakeKeyboard(DWORD timeoutMs = 5000);

private:
    std::atomic<HWND> FWindow{nullptr};
    std::atomic<DWORD> FThreadId{0};
    std::thread FThread;
};

// Waits (up to timeoutMs) until `window` is the foreground window.
bool WaitForForeground(HWND window, DWORD timeoutMs = 5000);
