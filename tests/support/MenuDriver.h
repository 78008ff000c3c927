// Drives real popup menus (#32768 windows) from a helper thread while the
// test's main thread sits in TrackPopupMenu. No test framework here: the
// benchmarks use it too.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

// The visible popup-menu windows of `process`; of the whole desktop when
// it is 0.
std::vector<HWND> VisibleMenuWindows(DWORD process = 0);
// The native menu a popup-menu window shows.
HMENU MenuOfWindow(HWND menuWindow);
// Waits (up to timeoutMs) for a visible popup-menu window showing a menu
// other than the ones in `known`; 0 on timeout.
HWND WaitForMenuWindow(const std::vector<HMENU>& known, DWORD timeoutMs = 5000);
// The native texts of a menu's items, in UTF-8.
std::vector<std::string> MenuTexts(HMENU menu);
// Posts one key press to a popup-menu window.
void PostMenuKey(HWND menuWindow, WPARAM key);

// Runs `script` on a helper thread as soon as a popup menu is visible, then
// closes whatever menus are still open. The destructor waits for it, so a
// test never hangs in a menu: after the timeout every menu is closed.
class MenuScript {
public:
    explicit MenuScript(std::function<void(HWND menuWindow)> script, DWORD timeoutMs = 10000);
    ~MenuScript();
    MenuScript(const MenuScript&) = delete;
    MenuScript& operator=(const MenuScript&) = delete;

    // Waits for the helper thread to end (the destructor does too), so
    // that what the script recorded is complete.
    void Finish();
    // The script ran (a menu was seen). Final once Finish() returned.
    bool Ran() const { return FRan; }

private:
    std::atomic<bool> FRan{false};
    std::thread FThread;
};

// Handles this thread's messages for `ms` milliseconds, or until `done`.
void PumpFor(DWORD ms, const std::function<bool()>& done = nullptr);
