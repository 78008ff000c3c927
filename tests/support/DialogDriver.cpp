/*
 * Drives modal dialogs from a second thread: the calling thread blocks in the dialog's own loop
 * while a helper polls for the window and gives it button commands. RunAnswered owns the stop flag
 * and the helper; an answer that hands the flag on to WaitForDialog stops polling once the dialog
 * call has returned.
 */
#include "support/DialogDriver.h"

#include <chrono>
#include <thread>

#include "platform/Unicode.h"
#include "support/TopWindows.h"

namespace {

// A visible dialog of this process, with or without the file name box.
HWND FindDialog(bool wantFileBox) {
    for (HWND hwnd : TopLevelWindows(GetCurrentProcessId(), "#32770"))
        if (IsWindowVisible(hwnd) && (GetDlgItem(hwnd, kFileNameBox) != nullptr) == wantFileBox)
            return hwnd;
    return nullptr;
}

} // namespace

HWND WaitForDialog(bool fileDialog, const std::atomic<bool>& stop, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stop && std::chrono::steady_clock::now() < deadline) {
        if (HWND found = FindDialog(fileDialog))
            return found;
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
        // Repeats, since cancelling one box can reveal another, until execute returns.
        while (!stop) {
            for (bool fileDialog : {false, true}) {
                if (HWND found = FindDialog(fileDialog))
                    PostMessageW(found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            Sleep(100);
        }
    });
    const bool result = execute();
    // Must come before the join: the helper's last loop ends on this flag alone.
    stop = true;
    helper.join();
    return result;
}

void TypeNameAndConfirm(HWND dialog, const std::string& name) {
    SetDlgItemTextW(dialog, kFileNameBox, Wide(name).c_str());
    // Posted, not sent: confirming may open an overwrite question inside this command, and the
    // helper must be free to answer it.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void AnswerYes(HWND box) {
    SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDYES)));
}
