#include "platform/WinUtils.h"

#include "platform/Guarded.h"
#include "platform/Unicode.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

BOOL CALLBACK DisableOne(HWND wnd, LPARAM data) {
    auto* state = reinterpret_cast<std::pair<HWND, TTaskWindowList*>*>(data);
    // Only the list can fail (no memory): the window then stays enabled.
    return Guarded(nullptr, FALSE, [&] {
        if (wnd != state->first && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
            state->second->push_back(wnd);
            EnableWindow(wnd, FALSE);
        }
        return TRUE;
    });
}

} // namespace

void RegisterWindowClass(const std::string& name, WNDPROC proc, UINT style, HCURSOR cursor,
                         HBRUSH background) {
    static std::mutex mutex;
    static std::set<std::string> registered;
    const std::lock_guard<std::mutex> lock(mutex);
    if (registered.count(name))
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    const std::wstring wideName = Wide(name);
    wc.lpszClassName = wideName.c_str();
    if (!RegisterClassExW(&wc)) {
        const DWORD error = GetLastError();
        if (error != ERROR_CLASS_ALREADY_EXISTS)
            throw Exception("RegisterClassEx failed: " + name + " (" + IntToStr(error) + ")");
    }
    registered.insert(name);
}

HWND CreateHiddenWindow(const std::string& className, WNDPROC proc, THiddenWindowKind kind,
                        const std::string& title) {
    RegisterWindowClass(className, proc);
    const bool topLevel = kind == THiddenWindowKind::TopLevel;
    HWND wnd = CreateWindowExW(topLevel ? WS_EX_TOOLWINDOW : 0, Wide(className).c_str(),
                               Wide(title).c_str(), topLevel ? WS_POPUP : 0, 0, 0, 0, 0,
                               topLevel ? nullptr : HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!wnd) {
        const DWORD error = GetLastError();
        throw Exception("CreateWindowEx failed: " + className + " (" + IntToStr(error) + ")");
    }
    return wnd;
}

TTaskWindowList DisableTaskWindows(HWND except) {
    TTaskWindowList list;
    std::pair<HWND, TTaskWindowList*> state{except, &list};
    EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&state));
    return list;
}

void EnableTaskWindows(const TTaskWindowList& list) {
    for (HWND wnd : list)
        if (IsWindow(wnd))
            EnableWindow(wnd, TRUE);
}
