#include "components/CSelFDlg.h"

#include <array>
#include <utility>

#include <commctrl.h>

#include "platform/Guarded.h"
#include "platform/UiThread.h"
#include "platform/Unicode.h"

namespace {

// Indexed by TSpecialFolder, so the order must follow the enum exactly. An entry missing at the
// end would still compile and be filled with 0, which is CSIDL_DESKTOP.
constexpr std::array<int, SpecialFolderCount> kCsidl = {
    CSIDL_DESKTOP,
    CSIDL_INTERNET,
    CSIDL_PROGRAMS,
    CSIDL_CONTROLS,
    CSIDL_PRINTERS,
    CSIDL_PERSONAL,
    CSIDL_FAVORITES,
    CSIDL_STARTUP,
    CSIDL_RECENT,
    CSIDL_SENDTO,
    CSIDL_BITBUCKET,
    CSIDL_STARTMENU,
    CSIDL_DESKTOPDIRECTORY,
    CSIDL_DRIVES,
    CSIDL_NETWORK,
    CSIDL_NETHOOD,
    CSIDL_FONTS,
    CSIDL_TEMPLATES,
    CSIDL_COMMON_STARTMENU,
    CSIDL_COMMON_PROGRAMS,
    CSIDL_COMMON_STARTUP,
    CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_APPDATA,
    CSIDL_PRINTHOOD,
    CSIDL_ALTSTARTUP,
    CSIDL_COMMON_ALTSTARTUP,
    CSIDL_COMMON_FAVORITES,
    CSIDL_INTERNET_CACHE,
    CSIDL_COOKIES,
    CSIDL_HISTORY,
};

// Position i holds the flag of the TSFolderOption with value i; a new option needs its flag at the
// same position and a larger array.
constexpr std::array<UINT, 9> kOptionFlags = {
    BIF_RETURNONLYFSDIRS,  BIF_DONTGOBELOWDOMAIN, BIF_STATUSTEXT,
    BIF_RETURNFSANCESTORS, BIF_EDITBOX,           BIF_VALIDATE,
    BIF_BROWSEFORCOMPUTER, BIF_BROWSEFORPRINTER,  BIF_BROWSEINCLUDEFILES,
};

// Disables the application's other windows for the dialog's time and
// gives them back, with the active window, however the run ends.
class TaskWindowsDisabled {
public:
    TaskWindowsDisabled() : FActive(GetActiveWindow()), FList(DisableTaskWindows(nullptr)) {}
    ~TaskWindowsDisabled() {
        // Enabling comes before activating, because a window that is still disabled could not take
        // input. The active window may have been destroyed during the run, hence the IsWindow
        // check.
        EnableTaskWindows(FList);
        if (FActive && IsWindow(FActive))
            SetActiveWindow(FActive);
    }
    TaskWindowsDisabled(const TaskWindowsDisabled&) = delete;
    TaskWindowsDisabled& operator=(const TaskWindowsDisabled&) = delete;

private:
    // Declared before FList so that it is initialized first: the active window must be read before
    // disabling windows can change it.
    HWND FActive;
    TTaskWindowList FList;
};

} // namespace

int SpecialFolderCsidl(TSpecialFolder folder) {
    // at() throws std::out_of_range for a value cast from outside the enum instead of reading past
    // the table.
    return kCsidl.at(folder);
}

TSFolderOptions::TSFolderOptions(std::initializer_list<TSFolderOption> options) {
    for (TSFolderOption option : options)
        Include(option);
}

UINT SFolderOptionsFlags(const TSFolderOptions& options) {
    UINT flags = 0;
    // For {bifReturnOnlyFSDirs, bifStatusText} the loop matches i = 0 and i = 2 and gives 0x1 |
    // 0x4 = 0x5. An empty set gives 0.
    for (size_t i = 0; i < kOptionFlags.size(); ++i)
        if (options.Contains(static_cast<TSFolderOption>(i)))
            flags |= kOptionFlags[i];
    return flags;
}

// ------------------------------------------------------------ TSHFolderInfo

void PidlDeleter::operator()(ITEMIDLIST* pidl) const {
    if (Info)
        Info->FreePidl(pidl);
}

TSHFolderInfo::TSHFolderInfo() {
    // Both interfaces are required, so a success code with a null pointer counts as failure too.
    // The exception also ends the construction of a dialog component that creates this object.
    if (FAILED(SHGetDesktopFolder(reinterpret_cast<IShellFolder**>(FDesktop.out()))) || !FDesktop)
        throw ESelFDlgException("IShellFolderの取得に失敗しました");
    if (FAILED(SHGetMalloc(reinterpret_cast<IMalloc**>(FMalloc.out()))) || !FMalloc)
        throw ESelFDlgException("IMallocの取得に失敗しました");
}

void TSHFolderInfo::FreePidl(LPITEMIDLIST pidl) const {
    if (pidl)
        FMalloc->Free(pidl);
}

PidlHandle TSHFolderInfo::PathToPidl(const std::string& path) const {
    // Not const, because ParseDisplayName takes a writable string.
    std::wstring wide = Wide(path);
    LPITEMIDLIST pidl = nullptr;
    // No attributes are asked for: nothing here would use them.
    const HRESULT hr = FDesktop->ParseDisplayName(Application->Handle(), nullptr, wide.data(),
                                                  nullptr, &pidl, nullptr);
    // Owned before the result is checked, so a list returned along with a failure code is still
    // freed when the exception leaves.
    PidlHandle owned = Own(pidl);
    if (FAILED(hr) || !owned)
        throw ESelFDlgException("項目識別子の取得に失敗しました");
    return owned;
}

// Returns a bare pointer that the caller must free; the callers here pass it straight to Own.
LPITEMIDLIST SpecialFolderPidl(TSpecialFolder folder) {
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(
            SHGetSpecialFolderLocation(Application->Handle(), SpecialFolderCsidl(folder), &pidl)) ||
        !pidl)
        throw ESelFDlgException("特殊フォルダの項目識別子の取得に失敗しました");
    return pidl;
}

std::string PidlPath(LPCITEMIDLIST pidl) {
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!pidl || !SHGetPathFromIDListW(pidl, buffer))
        return std::string();
    return Utf8(buffer);
}

// ------------------------------------------------------ TSelectFolderDialog

TSelectFolderDialog::TSelectFolderDialog(TComponent* owner) : TComponent(owner) {
    auto* ownerControl = dynamic_cast<TWinControl*>(owner);
    FOwnerWnd = ownerControl ? ownerControl->Handle() : Application->Handle();
    FRootFolder = sfDesktop;
    FOptions = {bifReturnOnlyFSDirs};
    FFolderInfo = std::make_unique<TSHFolderInfo>();
}

TSelectFolderDialog::~TSelectFolderDialog() {
    FFolderInfo.reset();
}

bool TSelectFolderDialog::Execute() {
    return DoExecute();
}

// The returned handle frees its list through FFolderInfo, so it must be released before this
// component is destroyed.
PidlHandle TSelectFolderDialog::RootPidl() const {
    if (!FRootDir.empty())
        return FFolderInfo->PathToPidl(FRootDir);
    return FFolderInfo->Own(SpecialFolderPidl(FRootFolder));
}

bool TSelectFolderDialog::DoExecute() {
    bool result = false;
    const UINT flags = SFolderOptionsFlags(FOptions);
    const PidlHandle root = RootPidl(); // raises before anything is shown
    const std::string savedRootDir = FRootDir;
    const std::string savedSelectDir = FSelectDir;

    BROWSEINFOW info{};
    info.hwndOwner = FOwnerWnd;
    info.pidlRoot = root.get();
    info.pszDisplayName = FDisplayName;
    const std::wstring prompt = Wide(FPrompt);
    info.lpszTitle = prompt.c_str();
    info.ulFlags = flags;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(this);

    PidlHandle chosen;
    {
        TaskWindowsDisabled disabled;
        const TModalLoopScope modal;
        chosen = FFolderInfo->Own(SHBrowseForFolderW(&info));
    }
    if (chosen) {
        result = true;
        FSelectDir = PidlPath(chosen.get());
    } else {
        FRootDir = savedRootDir;
        FSelectDir = savedSelectDir;
    }
    return result;
}

void TSelectFolderDialog::DoShow() {
    if (OnShow)
        OnShow(this);
}

void TSelectFolderDialog::DoClose() {
    if (OnClose)
        OnClose(this);
}

bool TSelectFolderDialog::DoCanClose() {
    // Without a handler the dialog may close; only a handler that clears the flag keeps it open.
    bool canClose = true;
    if (OnCanClose)
        OnCanClose(this, canClose);
    return canClose;
}

void TSelectFolderDialog::DoFolderChange() {
    if (OnFolderChange)
        OnFolderChange(this);
}

bool TSelectFolderDialog::DoValidateFailed(const std::string& failedFolder) {
    bool canClose = true;
    if (OnValidateFailed)
        OnValidateFailed(this, failedFolder, canClose);
    return canClose;
}

// Not remembered: a call while the dialog is closed has no effect on the next run.
void TSelectFolderDialog::EnableOK(bool value) {
    if (FDialogWnd)
        SendMessageW(FDialogWnd, BFFM_ENABLEOK, 0, value ? 1 : 0);
}

void TSelectFolderDialog::SelectSpecialFolder(TSpecialFolder folder) {
    if (!FDialogWnd)
        return;
    // SendMessage returns only after the dialog has handled the message, so the list may be freed
    // at the end of this method.
    const PidlHandle pidl = FFolderInfo->Own(SpecialFolderPidl(folder));
    SendMessageW(FDialogWnd, BFFM_SETSELECTIONW, 0, reinterpret_cast<LPARAM>(pidl.get()));
}

void TSelectFolderDialog::SetSelectDir(const std::string& value) {
    // Stored first, so while the dialog is closed the value becomes the next run's initial
    // selection. With the dialog open, a path that cannot be parsed raises after it has been
    // stored.
    FSelectDir = value;
    if (!FDialogWnd || FSelectDir.empty())
        return;
    const PidlHandle pidl = FFolderInfo->PathToPidl(FSelectDir);
    // WParam 0: LParam is an item identifier list, not a path.
    SendMessageW(FDialogWnd, BFFM_SETSELECTIONW, 0, reinterpret_cast<LPARAM>(pidl.get()));
}

void TSelectFolderDialog::SetStatusText(const std::string& value) {
    FStatusText = value;
    UpdateStatusText();
}

void TSelectFolderDialog::UpdateStatusText() {
    // The text is kept even when it cannot be shown; a text set before the run reaches the dialog
    // when the browser reports that it is initialized.
    if (FDialogWnd && FOptions.Contains(bifStatusText))
        SendMessageW(FDialogWnd, BFFM_SETSTATUSTEXTW, 0,
                     reinterpret_cast<LPARAM>(Wide(FStatusText).c_str()));
}

int CALLBACK TSelectFolderDialog::BrowseCallback(HWND wnd, UINT msg, LPARAM lParam, LPARAM data) {
    // data is the lParam set in DoExecute. The guard keeps exceptions from unwinding through the
    // shell's own frames.
    auto* self = reinterpret_cast<TSelectFolderDialog*>(data);
    // An error is shown and the dialog goes on.
    return Guarded(self, 0, [&] { return self->BrowseMessage(wnd, msg, lParam); });
}

int TSelectFolderDialog::BrowseMessage(HWND wnd, UINT msg, LPARAM lParam) {
    switch (msg) {
    case BFFM_INITIALIZED:
        FDialogWnd = wnd;
        // From here on the dialog's messages pass through MainWndProc.
        if (!SetWindowSubclass(wnd, DialogProc, 0, reinterpret_cast<DWORD_PTR>(this)))
            FDialogWnd = nullptr;
        try {
            SetSelectDir(FSelectDir);
        } catch (const ESelFDlgException&) {
            // The folder is gone since it was chosen: open without a selection.
        }
        UpdateStatusText();
        DoShow();
        return 0;
    case BFFM_SELCHANGED:
        FSelectDir = PidlPath(reinterpret_cast<LPCITEMIDLIST>(lParam));
        DoFolderChange();
        return 0;
    case BFFM_VALIDATEFAILEDW:
        return DoValidateFailed(Utf8(reinterpret_cast<const wchar_t*>(lParam))) ? 0 : 1;
    default:
        return 0;
    }
}

LRESULT CALLBACK TSelectFolderDialog::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                 UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TSelectFolderDialog*>(data);
    TMessage message{msg, wParam, lParam, 0};
    // An error is shown and the dialog goes on.
    return Guarded(self, LRESULT{0}, [&] {
        self->MainWndProc(wnd, message);
        return message.Result;
    });
}

void TSelectFolderDialog::MainWndProc(HWND, TMessage& message) {
    // The stub that calls this guards it.
    WndProc(message);
}

void TSelectFolderDialog::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_COMMAND:
        WMCommand(message);
        break;
    case WM_DESTROY:
        WMDestroy(message);
        break;
    case WM_NCDESTROY:
        WMNCDestroy(message);
        break;
    default:
        DefaultHandler(message);
    }
}

void TSelectFolderDialog::DefaultHandler(TMessage& message) {
    if (FDialogWnd)
        message.Result = DefSubclassProc(FDialogWnd, message.Msg, message.WParam, message.LParam);
}

void TSelectFolderDialog::WMCommand(TMessage& message) {
    // The control's identifier is in the low word. Only OK is put to the query; Cancel goes on to
    // the browser without asking.
    if (LOWORD(message.WParam) == IDOK && !DoCanClose()) {
        message.Result = 0; // vetoed: the dialog stays open
        return;
    }
    DefaultHandler(message);
}

void TSelectFolderDialog::WMDestroy(TMessage& message) {
    const HWND wnd = FDialogWnd;
    if (!wnd)
        return;
    // A failing OnClose is shown; the browser's own procedure comes back
    // all the same.
    Guarded(this, [this] { DoClose(); });
    RemoveWindowSubclass(wnd, DialogProc, 0);
    FDialogWnd = nullptr;
    // The browser frees what it holds for the window on this message.
    message.Result = DefSubclassProc(wnd, message.Msg, message.WParam, message.LParam);
}

void TSelectFolderDialog::WMNCDestroy(TMessage& message) {
    const HWND wnd = FDialogWnd;
    FDialogWnd = nullptr;
    if (!wnd)
        return;
    RemoveWindowSubclass(wnd, DialogProc, 0);
    message.Result = DefSubclassProc(wnd, message.Msg, message.WParam, message.LParam);
}
