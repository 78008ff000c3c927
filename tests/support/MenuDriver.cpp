/*
 * Finds popup menus by their window class and drives them with posted keys. A MenuScript's thread
 * polls for a menu, runs the script on it and then sends Escape until no menu is left, while the
 * main thread is held in the menu's own loop. PumpFor is the main thread's counterpart for waiting
 * without a menu.
 */
#include "support/MenuDriver.h"

#include <algorithm>

#include "platform/Forms.h"
#include "platform/Unicode.h"
#include "support/TopWindows.h"

std::vector<HWND> VisibleMenuWindows(DWORD process) {
    std::vector<HWND> windows = TopLevelWindows(process, "#32768");
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](HWND window) { return !IsWindowVisible(window); }),
                  windows.end());
    return windows;
}

HMENU MenuOfWindow(HWND menuWindow) {
    return reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
}

HWND WaitForMenuWindow(const std::vector<HMENU>& known, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        for (HWND window : VisibleMenuWindows()) {
            const HMENU menu = MenuOfWindow(window);
            // The menu is null when the window closed between the search and the question.
            if (menu && std::find(known.begin(), known.end(), menu) == known.end())
                return window;
        }
        Sleep(10);
    }
    return nullptr;
}

std::vector<std::string> MenuTexts(HMENU menu) {
    std::vector<std::string> texts;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
        texts.push_back(Utf8(text));
    }
    return texts;
}

void PostMenuKey(HWND menuWindow, WPARAM key) {
    PostMessageW(menuWindow, WM_KEYDOWN, key, 1);
    Sleep(30); // the menu loop handles one key before the next arrives
}

// FRan is declared before FThread, so it is initialized before the thread that sets it starts.
MenuScript::MenuScript(std::function<void(HWND menuWindow)> script, DWORD timeoutMs)
    : FThread([this, script = std::move(script), timeoutMs] {
          const DWORD start = GetTickCount();
          if (HWND menu = WaitForMenuWindow({}, timeoutMs)) {
              FRan = true;
              script(menu);
          }
          // Close what is left, innermost first.
          while (GetTickCount() - start < timeoutMs + 5000) {
              const std::vector<HWND> open = VisibleMenuWindows();
              if (open.empty())
                  break;
              for (HWND window : open)
                  PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
              Sleep(50);
          }
      }) {}

MenuScript::~MenuScript() {
    Finish();
}

void MenuScript::Finish() {
    // A second call, such as the destructor's after a test's own, finds nothing to join.
    if (FThread.joinable())
        FThread.join();
}

void PumpFor(DWORD ms, const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        Application->ProcessMessages();
        if (done && done())
            return;
        // Wakes for new input or after 5 ms, so `done` is asked again even when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    Application->ProcessMessages();
}
