#include "DialogDriver.h"

#include <chrono>
#include <thread>

namespace {

struct FindState {
    bool wantFileBox;
    HWND found;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM lParam) {
    auto* state = reinterpret_cast<FindState*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[16] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid != GetCurrentProcessId() || lstrcmpA(cls, "#32770") != 0 || !IsWindowVisible(hwnd))
        return TRUE;
    if ((GetDlgItem(hwnd, kFileNameBox) != nullptr) != state->wantFileBox)
        return TRUE;
    state->found = hwnd;
    return FALSE;
}

} // namespace

HWND WaitForDialog(bool fileDialog, const std::atomic<bool>& stop, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stop && std::chrono::steady_clock::now() < deadline) {
        FindState state{fileDialog, nullptr};
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&state));
        if (state.found)
            return state.found;
        Sleep(20);
    }
    return nullptr;
}

bool RunAnswered(const std::function<bool()>& execute,
                 const std::function<void(const std::atomic<bool>& stop)>& answer) {
    std::atomic<bool> stop{false};
    std::thread helper([&] {
        answer(stop);
        // A dialog still open well after the answer would hold the test for
        // ever: cancel whatever box of this process is left.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stop && std::chrono::steady_clock::now() < deadline)
            Sleep(20);
        while (!stop) {
            for (bool fileDialog : {false, true}) {
                FindState state{fileDialog, nullptr};
                EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&state));
                if (state.found)
                    PostMessageA(state.found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            Sleep(100);
        }
    });
    const bool result = execute();
    stop = true;
    helper.join();
    return result;
}

void TypeNameAndConfirm(HWND dialog, const std::string& name) {
    SetDlgItemTextA(dialog, kFileNameBox, name.c_str());
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void AnswerYes(HWND box) {
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDYES)));
}
