#include "support/KeyInput.h"

#include <vector>

namespace {

bool Extended(WORD key) {
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
    case VK_APPS:
        return true;
    default:
        return false;
    }
}

INPUT KeyEvent(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (Extended(key) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

LRESULT CALLBACK UserWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

bool PressKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys)
        inputs.push_back(KeyEvent(key, false));
    for (auto key = keys.end(); key != keys.begin();)
        inputs.push_back(KeyEvent(*--key, true));
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
           inputs.size();
}

bool SendKey(WORD key, bool up) {
    INPUT input = KeyEvent(key, up);
    return SendInput(1, &input, sizeof(INPUT)) == 1;
}

UserWindow::UserWindow()
    : FThread([this] {
          WNDCLASSW wc{};
          wc.lpfnWndProc = UserWindowProc;
          wc.hInstance = GetModuleHandleW(nullptr);
          wc.lpszClassName = L"DorvaneTestUserWindow";
          wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
          RegisterClassW(&wc); // fails harmlessly once it exists
          HWND window = CreateWindowExW(0, wc.lpszClassName, L"the user's program",
                                        WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                                        nullptr, wc.hInstance, nullptr);
          FThreadId = GetCurrentThreadId();
          FWindow = window;
          MSG msg;
          while (window && GetMessageW(&msg, nullptr, 0, 0) > 0) {
              if (msg.message == WM_APP && msg.hwnd == nullptr)
                  break;
              TranslateMessage(&msg);
              DispatchMessageW(&msg);
          }
          if (window)
              DestroyWindow(window);
      }) {
    while (!FThreadId)
        Sleep(5);
}

UserWindow::~UserWindow() {
    PostThreadMessageW(FThreadId, WM_APP, 0, 0);
    FThread.join();
}

bool UserWindow::TakeKeyboard(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        SetForegroundWindow(FWindow);
        if (WaitForForeground(FWindow, 200))
            return true;
    }
    return false;
}

bool WaitForForeground(HWND window, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        if (GetForegroundWindow() == window)
            return true;
        Sleep(10);
    }
    return GetForegroundWindow() == window;
}
