// Drives a running Dorvane from outside, for screenshots and manual checks:
//   uidriver show        shows the main window (as "フォーム表示" does)
//   uidriver tab N       turns the main window to tab N (0, 1, 2)
//   uidriver wait-splash waits until the splash window is on screen
//   uidriver ready       waits until the start-up is over: the main window
//                        exists and the splash has gone
//   uidriver close       closes the main window, as "プログラム終了" does
//   uidriver rect        prints the main window's rectangle on screen as
//                        WIDTHxHEIGHT+LEFT+TOP (a crop for ImageMagick)
// Each command but wait-splash first waits until the start-up is over.
// Exits 0 on success, 1 when the window was not found in time.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>
#include <commctrl.h>

namespace {

// The splash is the only borderless form of the program.
BOOL CALLBACK FindSplash(HWND window, LPARAM shown) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpW(name, L"TDorvaneForm") == 0 && IsWindowVisible(window) &&
        !(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION)) {
        *reinterpret_cast<bool*>(shown) = true;
        return FALSE;
    }
    return TRUE;
}

// The top-level windows are walked from a list taken at once (EnumWindows).
// Walking them one FindWindowEx after another hung the package check in one
// start of four under Wine 10: its server never came back from the request
// that names the window to go on after (get_class_windows). In six starts
// since, none did.
bool SplashShown() {
    bool shown = false;
    EnumWindows(FindSplash, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

BOOL CALLBACK FindTabControl(HWND child, LPARAM result) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, WC_TABCONTROLW) == 0) {
        *reinterpret_cast<HWND*>(result) = child;
        return FALSE;
    }
    return TRUE;
}

// The main window once the start-up is over: it is made hidden while the
// splash shows (its title tells it from the splash), and the splash goes
// when the start-up has finished.
HWND ReadyMainWindow() {
    for (int waited = 0; waited < 60000; waited += 20) {
        HWND main = FindWindowW(L"TDorvaneForm", L"Dorvane v1.00");
        if (main && !SplashShown())
            return main;
        Sleep(20);
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "wait-splash") == 0) {
        for (int waited = 0; waited < 20000; waited += 10) {
            if (SplashShown())
                return 0;
            Sleep(10);
        }
        return 1;
    }
    HWND main = ReadyMainWindow();
    if (!main)
        return 1;
    if (std::strcmp(argv[1], "ready") == 0)
        return 0;
    if (std::strcmp(argv[1], "show") == 0) {
        ShowWindow(main, SW_SHOW);
        SetForegroundWindow(main);
        return 0;
    }
    if (std::strcmp(argv[1], "rect") == 0) {
        RECT r{};
        if (!GetWindowRect(main, &r))
            return 1;
        std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
        return 0;
    }
    if (std::strcmp(argv[1], "close") == 0)
        return PostMessageW(main, WM_CLOSE, 0, 0) ? 0 : 1;
    if (std::strcmp(argv[1], "tab") == 0 && argc > 2) {
        HWND tabs = nullptr;
        EnumChildWindows(main, FindTabControl, reinterpret_cast<LPARAM>(&tabs));
        if (!tabs)
            return 1;
        // Arrow keys, as a user would press them: the tab control then tells
        // its parent itself (a notification cannot carry data across
        // processes).
        const int index = std::atoi(argv[2]);
        for (int tries = 0; tries < 8; ++tries) {
            const int current = static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
            if (current == index)
                return 0;
            const WPARAM key = current < index ? VK_RIGHT : VK_LEFT;
            SendMessageW(tabs, WM_KEYDOWN, key, 0);
            SendMessageW(tabs, WM_KEYUP, key, 0);
        }
        return 1;
    }
    return 2;
}
