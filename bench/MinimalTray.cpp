// The least a tray program does: one hidden window, one icon in the
// notification area, a message loop. The start-up benchmark's baseline.
// Its window's text turns to "ready" once the icon is registered.
#include <windows.h>
#include <shellapi.h>

#include "platform/Handles.h"

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "DorvaneBenchTray";
    if (!RegisterClassExA(&wc))
        return 1;
    const WindowHandle window(CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP, 0,
                                              0, 0, 0, nullptr, nullptr, instance, nullptr));
    if (!window)
        return 1;
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = window.get();
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_USER + 200;
    data.hIcon = LoadIconA(nullptr, IDI_APPLICATION); // shared: never destroyed
    lstrcpynA(data.szTip, "bench", sizeof data.szTip);
    if (!Shell_NotifyIconA(NIM_ADD, &data))
        return 2;
    SetWindowTextA(window.get(), "ready");
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    Shell_NotifyIconA(NIM_DELETE, &data);
    return 0;
}
