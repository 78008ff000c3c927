/*
 * Shows message boxes and file dialogs, each through a replaceable handler that falls back to the
 * system's own dialog. The system message box has no parameters for position, button texts or the
 * Esc answer, so the request is left in a thread-local pointer and a CBT hook applies it when the
 * box is activated. File requests are translated into an OPENFILENAMEW, and the chosen path comes
 * back through a string. The calls block until the user answers, which lets the hook and the
 * dialog structure point at locals of the caller.
 */
#include "platform/Dialogs.h"

#include <iterator>

#include <commctrl.h>
#include <commdlg.h>

#include "platform/Forms.h"
#include "platform/Guarded.h"
#include "platform/UiThread.h"
#include "platform/Unicode.h"

namespace {

// Built on the first call, so a handler can be set even while other globals are still being
// initialised.
TMessageBoxHandler& CurrentHandler() {
    static TMessageBoxHandler handler;
    return handler;
}

// The request of the box being shown on this thread, for the CBT hook.
thread_local const TMessageBoxRequest* tPendingRequest = nullptr;
thread_local HHOOK tHook = nullptr;

// The row number is the value of the MB_ type itself, so the rows must stay in this order; 0 marks
// a place without a button.
const int kButtonIdsByType[][3] = {
    {IDOK, 0, 0},                 // MB_OK
    {IDOK, IDCANCEL, 0},          // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE}, // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},      // MB_YESNOCANCEL
    {IDYES, IDNO, 0},             // MB_YESNO
    {IDRETRY, IDCANCEL, 0},       // MB_RETRYCANCEL
};

// Turns Esc (a Cancel command from the dialog manager) into the answer the
// request asks for, which the box's subclass holds.
LRESULT CALLBACK EscapeProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                            DWORD_PTR escapeAnswer) {
    // The subclass has to come off before the window is gone; the message itself still travels on
    // below.
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(box, EscapeProc, id);
    return Guarded(nullptr, LRESULT{0}, [&]() -> LRESULT {
        // A box with a real Cancel button keeps its normal handling, so the escape answer counts
        // only where that button is absent. With MB_YESNO and an answer of IDNO, Esc ends the box
        // as if No had been pressed.
        if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED &&
            GetDlgItem(box, IDCANCEL) == nullptr) {
            // The value given here becomes the return value of MessageBoxW.
            EndDialog(box, static_cast<INT_PTR>(escapeAnswer));
            return 0;
        }
        return DefSubclassProc(box, msg, wParam, lParam);
    });
}

void PlaceAndLabel(HWND box, const TMessageBoxRequest& request) {
    if (request.EscapeAnswer != 0)
        SetWindowSubclass(box, EscapeProc, 0, static_cast<DWORD_PTR>(request.EscapeAnswer));
    // Icon and default-button flags are masked off: MB_YESNO | MB_ICONQUESTION is 0x24, which
    // leaves 4, the Yes/No row. A type beyond the table keeps the system's texts.
    const UINT kind = request.Type & MB_TYPEMASK;
    if (kind < sizeof kButtonIdsByType / sizeof kButtonIdsByType[0]) {
        // A shorter list leaves the remaining buttons as they are; a third text for a two-button
        // box meets id 0 and is dropped.
        for (size_t i = 0; i < request.ButtonTexts.size() && i < 3; ++i) {
            const int id = kButtonIdsByType[kind][i];
            if (id != 0)
                SetDlgItemTextW(box, id, Wide(request.ButtonTexts[i]).c_str());
        }
    }
    // Each axis is decided separately: X = 100 with Y = -1 moves the box to column 100 and keeps
    // its current top.
    if (request.X >= 0 || request.Y >= 0) {
        RECT r{};
        GetWindowRect(box, &r);
        const int x = request.X >= 0 ? request.X : r.left;
        const int y = request.Y >= 0 ? request.Y : r.top;
        SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
    // A box left unplaced is shown all the same.
    Guarded(nullptr, [&] {
        // At activation the box's buttons already exist and can be relabelled, which is not yet so
        // when its window is being created.
        if (code != HCBT_ACTIVATE || !tPendingRequest)
            return;
        // Sixteen characters are enough: a longer class name is cut off and cannot equal the
        // dialog class name.
        wchar_t className[16] = {};
        HWND box = reinterpret_cast<HWND>(wParam);
        GetClassNameW(box, className, static_cast<int>(std::size(className)));
        if (lstrcmpW(className, L"#32770") == 0) {
            const TMessageBoxRequest* request = tPendingRequest;
            tPendingRequest = nullptr; // only the box itself, not what it opens
            PlaceAndLabel(box, *request);
        }
    });
    return CallNextHookEx(tHook, code, wParam, lParam);
}

} // namespace

int ShowSystemMessageBox(const TMessageBoxRequest& request) {
    // Saved because a box can open while another is up on the same thread; the outer one gets its
    // own values back.
    const TMessageBoxRequest* savedRequest = tPendingRequest;
    HHOOK savedHook = tHook;
    tPendingRequest = &request;
    // Limited to this thread. If the hook cannot be set, the box still appears, with the system's
    // place and texts.
    tHook = SetWindowsHookExW(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
    const TModalLoopScope modal;
    const int answer = MessageBoxW(request.Owner, Wide(request.Text).c_str(),
                                   Wide(request.Caption).c_str(), request.Type);
    // This call's hook must be removed before the saved handle overwrites the variable.
    if (tHook)
        UnhookWindowsHookEx(tHook);
    tHook = savedHook;
    tPendingRequest = savedRequest;
    return answer;
}

int ShowMessageBox(const TMessageBoxRequest& request) {
    if (CurrentHandler())
        return CurrentHandler()(request);
    return ShowSystemMessageBox(request);
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
    TMessageBoxHandler previous = std::move(CurrentHandler());
    CurrentHandler() = std::move(handler);
    return previous;
}

namespace {

// The main form once it has a window, else the application window.
HWND DefaultDialogOwner() {
    TForm* main = Application->MainForm();
    // HandleAllocated is asked first because Handle would create the main form's window as a side
    // effect.
    return main && main->HandleAllocated() ? main->Handle() : Application->Handle();
}

} // namespace

void ShowMessage(const std::string& text) {
    TMessageBoxRequest request;
    request.Owner = DefaultDialogOwner();
    request.Text = text;
    request.Caption = Application->Title();
    request.Type = MB_OK;
    ShowMessageBox(request);
}

// ------------------------------------------------------------ file dialogs

namespace {

TFileDialogHandler& CurrentFileDialogHandler() {
    static TFileDialogHandler handler;
    return handler;
}

// Room for a long chosen path.
constexpr size_t kFileNameBufferSize = 4096;

} // namespace

TFileDialogHandler SetFileDialogHandler(TFileDialogHandler handler) {
    TFileDialogHandler previous = std::move(CurrentFileDialogHandler());
    CurrentFileDialogHandler() = std::move(handler);
    return previous;
}

std::string FileDialogFilter(const std::string& filter) {
    std::string result = filter;
    // Positions passed to ByteType count from 1, and it looks at the untouched input rather than
    // the copy being changed. "Text|*.txt" becomes "Text", NUL, "*.txt", NUL, NUL.
    for (int i = 1; i <= static_cast<int>(result.size()); ++i)
        if (result[static_cast<size_t>(i - 1)] == '|' && ByteType(filter, i) == mbSingleByte)
            result[static_cast<size_t>(i - 1)] = '\0';
    result += '\0';
    result += '\0';
    return result;
}

bool ShowSystemFileDialog(const TFileDialogRequest& request, std::string& fileName) {
    // This string, the extension and the buffer are only pointed to by the structure, so they must
    // live until the dialog returns.
    const std::wstring filter = Wide(FileDialogFilter(request.Filter));
    std::string defaultExt = request.DefaultExt;
    // The dialog expects "txt" rather than ".txt"; only one leading dot is dropped.
    if (!defaultExt.empty() && defaultExt[0] == '.')
        defaultExt.erase(0, 1);
    const std::wstring wideExt = Wide(defaultExt);
    std::vector<wchar_t> buffer(kFileNameBufferSize, L'\0');
    // copy adds no terminator; stopping one short of the zero-filled buffer keeps a final NUL, and
    // a longer initial name is cut.
    Wide(request.FileName).copy(buffer.data(), buffer.size() - 1);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = request.Owner;
    ofn.lpstrFilter = request.Filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrDefExt = wideExt.empty() ? nullptr : wideExt.c_str();
    // The current folder stays where it was: a relative startup file and
    // the start folder of launched programs must not follow the browsing.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (request.Options & ofOverwritePrompt)
        ofn.Flags |= OFN_OVERWRITEPROMPT;
    if (request.Options & ofHideReadOnly)
        ofn.Flags |= OFN_HIDEREADONLY;
    if (request.Options & ofEnableSizing)
        ofn.Flags |= OFN_ENABLESIZING;
    if (request.Options & ofFileMustExist)
        ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    const TModalLoopScope modal;
    const BOOL confirmed = request.Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    // Zero means failure as well as cancel, for instance a path too long for the buffer; fileName
    // is left untouched in both cases.
    if (!confirmed)
        return false;
    fileName = Utf8(buffer.data());
    return true;
}

bool TOpenDialog::Execute() {
    TFileDialogRequest request;
    // The virtual call is all that separates the save dialog from the open dialog here.
    request.Save = IsSaveDialog();
    request.Owner = DefaultDialogOwner();
    request.Filter = Filter;
    request.DefaultExt = DefaultExt;
    request.Options = Options;
    request.FileName = FileName;
    // A separate string keeps FileName unchanged unless the dialog is confirmed, even if a handler
    // writes a name and then returns false.
    std::string chosen;
    const bool confirmed = CurrentFileDialogHandler() ? CurrentFileDialogHandler()(request, chosen)
                                                      : ShowSystemFileDialog(request, chosen);
    if (confirmed)
        FileName = chosen;
    return confirmed;
}
