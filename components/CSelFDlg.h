// The shell's folder browser as a component: root, options, title text and
// initial selection in; the chosen folder's path out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/Forms.h"
#include "platform/WinUtils.h"

#include <shlobj.h>

enum TSpecialFolder : unsigned char {
    sfDesktop,
    sfInternet,
    sfPrograms,
    sfControls,
    sfPrinters,
    sfPersonal,
    sfFavorites,
    sfStartUp,
    sfRecent,
    sfSendTo,
    sfBitBucket,
    sfStartMenu,
    sfDesktopDirectory,
    sfDrives,
    sfNetWork,
    sfNetHood,
    sfFonts,
    sfTemplates,
    sfCommonStartMenu,
    sfCommonPrograms,
    sfCommonStartUp,
    sfCommonDesktopDirectory,
    sfAppData,
    sfPrintHood,
    sfAltStartUp,
    sfCommonAltStartUp,
    sfCommonFavorites,
    sfInternetCache,
    sfCookies,
    sfHistory,
};
constexpr int SpecialFolderCount = sfHistory + 1;

// The shell folder (CSIDL) a special folder stands for.
int SpecialFolderCsidl(TSpecialFolder folder);

enum TSFolderOption : unsigned char {
    bifReturnOnlyFSDirs,
    bifDontGoBelowDomain,
    bifStatusText,
    bifReturnFSAncestors,
    bifEditBox,
    bifValidate,
    bifBrowseForComputer,
    bifBrowseForPrinter,
    bifBrowseIncludeFiles,
};

// A set of options, one bit per option.
class TSFolderOptions {
public:
    TSFolderOptions() = default;
    TSFolderOptions(std::initializer_list<TSFolderOption> options);
    bool Contains(TSFolderOption option) const { return (FBits & Bit(option)) != 0; }
    void Include(TSFolderOption option) { FBits = static_cast<std::uint16_t>(FBits | Bit(option)); }
    void Exclude(TSFolderOption option) {
        FBits = static_cast<std::uint16_t>(FBits & ~Bit(option));
    }
    bool operator==(const TSFolderOptions& other) const { return FBits == other.FBits; }
    bool operator!=(const TSFolderOptions& other) const { return FBits != other.FBits; }

private:
    static std::uint16_t Bit(TSFolderOption option) {
        return static_cast<std::uint16_t>(1u << option);
    }
    std::uint16_t FBits = 0;
};

// The browser's ulFlags: the OR of the flags of the options in the set.
UINT SFolderOptionsFlags(const TSFolderOptions& options);

class ESelFDlgException : public Exception {
    using Exception::Exception;
};

// CanClose starts True; a handler that sets it to False keeps the browser
// open after it has refused a typed name.
using TValidateFailedEvent =
    std::function<void(TObject* sender, const std::string& failedFolder, bool& canClose)>;

class TSHFolderInfo;

// Frees an item identifier list through the shell's allocator.
struct PidlDeleter {
    const TSHFolderInfo* Info = nullptr;
    void operator()(ITEMIDLIST* pidl) const;
};
using PidlHandle = std::unique_ptr<ITEMIDLIST, PidlDeleter>;

// The desktop folder and the shell's allocator: paths to item identifier
// lists and back to the allocator.
class TSHFolderInfo : public TObject {
public:
    TSHFolderInfo();

    void FreePidl(LPITEMIDLIST pidl) const;
    // Takes ownership of a list the shell allocated (null stays null).
    PidlHandle Own(LPITEMIDLIST pidl) const { return PidlHandle(pidl, PidlDeleter{this}); }
    // Raises ESelFDlgException when the path cannot be parsed.
    PidlHandle PathToPidl(const std::string& path) const;

private:
    ComPtr<IShellFolder> FDesktop;
    ComPtr<IMalloc> FMalloc;
};

// The list of a special folder, which the caller frees with FreePidl;
// raises ESelFDlgException when the shell cannot give it.
LPITEMIDLIST SpecialFolderPidl(TSpecialFolder folder);

// The path of a list, or empty when the item has no file-system path.
std::string PidlPath(LPCITEMIDLIST pidl);

class TSelectFolderDialog : public TComponent {
public:
    explicit TSelectFolderDialog(TComponent* owner);
    ~TSelectFolderDialog() override;

    // Runs the dialog; True when the user chose a folder (SelectDir).
    virtual bool Execute();
    virtual void EnableOK(bool value);
    virtual void SelectSpecialFolder(TSpecialFolder folder);

    const TSFolderOptions& Options() const { return FOptions; }
    void SetOptions(const TSFolderOptions& value) { FOptions = value; }
    const std::string& Prompt() const { return FPrompt; }
    void SetPrompt(const std::string& value) { FPrompt = value; }
    const std::string& StatusText() const { return FStatusText; }
    void SetStatusText(const std::string& value);
    const std::string& RootDir() const { return FRootDir; }
    void SetRootDir(const std::string& value) { FRootDir = value; }
    TSpecialFolder RootFolder() const { return FRootFolder; }
    void SetRootFolder(TSpecialFolder value) { FRootFolder = value; }
    const std::string& SelectDir() const { return FSelectDir; }
    void SetSelectDir(const std::string& value);

    TNotifyEvent OnShow;
    TNotifyEvent OnClose;
    TNotifyEvent OnFolderChange;
    TCloseQueryEvent OnCanClose;
    TValidateFailedEvent OnValidateFailed;

    // The open dialog's window; null when it is closed.
    HWND DialogHandle() const { return FDialogWnd; }
    // The browser's root as the next run would use it: RootDir when it is
    // not empty, otherwise RootFolder.
    PidlHandle RootPidl() const;
    // The callback given to the browser; `data` is the component.
    static int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM lParam, LPARAM data);

protected:
    virtual bool DoExecute();
    virtual void DoShow();
    virtual void DoClose();
    virtual bool DoCanClose();
    virtual void DoFolderChange();
    virtual bool DoValidateFailed(const std::string& failedFolder);
    virtual void WndProc(TMessage& message);
    virtual void DefaultHandler(TMessage& message);

private:
    int BrowseMessage(HWND wnd, UINT msg, LPARAM lParam);
    // The open dialog's subclass: hands each message to MainWndProc.
    static LRESULT CALLBACK DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data);
    void MainWndProc(HWND wnd, TMessage& message);
    void WMCommand(TMessage& message);
    void WMDestroy(TMessage& message);
    void WMNCDestroy(TMessage& message);
    void UpdateStatusText();

    HWND FDialogWnd = nullptr;
    HWND FOwnerWnd = nullptr;
    std::string FRootDir;
    std::string FSelectDir;
    TSpecialFolder FRootFolder = sfDesktop;
    TSFolderOptions FOptions;
    std::string FPrompt;
    std::string FStatusText;
    wchar_t FDisplayName[MAX_PATH + 1] = {};
    std::unique_ptr<TSHFolderInfo> FFolderInfo;
};
