// The least a tray program does: one hidden window, one icon in the
// notification area, a message loop. The start-up benchmark's baseline.
// Its window's text turns to "ready" once the icon is registered.
#include <iterator>

#include <windows.h>
#include <shellapi.h>

#include "platform/Handles.h"

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"DorvaneBenchTray";
    if (!RegisterClassExW(&wc))
        return 1;
    const WindowHandle window(CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0,
                                              0, 0, 0, nullptr, nullptr, instance, nullptr));
    if (!window)
        return 1;
    NOTIFYICONDATAW data{};
    data.cbSize = NOTIFYICONDATAW_V1_SIZE;
    data.hWnd = window.get();
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_USER + 200;
    data.hIcon = LoadIconW(nullptr, IDI_APPLICATION); // shared: never destroyed
    lstrcpynW(data.szTip, L"bench", static_cast<int>(std::size(data.szTip)));
    if (!Shell_NotifyIconW(NIM_ADD, &data))
        return 2;
    SetWindowTextW(window.get(), L"ready");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    Shell_NotifyIconW(NIM_DELETE, &data);
    return 0;
}
