// Answers real common dialogs of this process from a helper thread while
// the test's main thread sits in the dialog's modal loop.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <windows.h>

// cmb13, the name box of the common file dialogs.
constexpr int kFileNameBox = 0x47C;

// A visible dialog of this process: a file dialog (with its name box) or
// another box (the overwrite question); waits at most timeoutMs, or until
// `stop`.
HWND WaitForDialog(bool fileDialog, const std::atomic<bool>& stop, int timeoutMs = 15000);

// Runs `execute` on this thread while `answer` works on the dialogs from a
// helper; the helper stops as soon as execute returns. A dialog still open
// ten seconds after the answer is cancelled, so a test never hangs.
bool RunAnswered(const std::function<bool()>& execute,
                 const std::function<void(const std::atomic<bool>& stop)>& answer);

// Types a name (UTF-8) into a file dialog and confirms it.
void TypeNameAndConfirm(HWND dialog, const std::string& name);

// Clicks the Yes button of a question box.
void AnswerYes(HWND box);
