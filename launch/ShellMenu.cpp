#include "launch/ShellMenu.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <ole2.h>
#include <shlobj.h>

#include "platform/Controls.h"
#include "platform/Guarded.h"
#include "platform/Handles.h"
#include "platform/SysUtils.h"
#include "platform/UiThread.h"
#include "platform/Unicode.h"
#include "platform/WinUtils.h"
#include "catalogue/MyFileOperation.h"

namespace {

// The command IDs the shell's menu may use, as Explorer gives them: 0
// stays "nothing chosen".
constexpr UINT kFirstCommand = 1;
constexpr UINT kLastCommand = 0x7FFF;

struct ItemIdListTraits {
    static PIDLIST_ABSOLUTE Invalid() { return nullptr; }
    static bool Valid(PIDLIST_ABSOLUTE p) { return p != nullptr; }
    static void Close(PIDLIST_ABSOLUTE p) { CoTaskMemFree(p); }
};
using ItemIdList = UniqueHandle<PIDLIST_ABSOLUTE, ItemIdListTraits>;

ItemIdList ItemOf(const std::string& path) {
    PIDLIST_ABSOLUTE item = nullptr;
    if (FAILED(SHParseDisplayName(Wide(path).c_str(), nullptr, &item, 0, nullptr)))
        return ItemIdList();
    return ItemIdList(item);
}

// The folder that holds `path`, as the shell's commands take it.
std::string HoldingFolderPath(const std::string& path) {
    return RemoveSlash(path.substr(0, static_cast<size_t>(LastDelimiter("\\:", path))));
}

std::wstring HoldingFolder(const std::string& path) {
    return Wide(HoldingFolderPath(path));
}

// Whether `menu` is `root` or one of the menus below it: the shell's
// submenus ("送る") are made by its extensions as they open.
bool WithinMenu(HMENU root, HMENU menu) {
    if (!root || !menu)
        return false;
    if (root == menu)
        return true;
    const int count = GetMenuItemCount(root);
    for (int i = 0; i < count; ++i)
        if (WithinMenu(GetSubMenu(root, i), menu))
            return true;
    return false;
}

// While the shell's menu shows, the messages by which its extensions fill
// and draw their items reach them through the owner window, subclassed
// for that time.
class ShellMenuMessages {
public:
    ShellMenuMessages(HWND owner, HMENU menu, IContextMenu* shellMenu)
        : FOwner(owner), FMenu(menu) {
        shellMenu->QueryInterface(IID_IContextMenu3, FMenu3.out());
        if (!FMenu3)
            shellMenu->QueryInterface(IID_IContextMenu2, FMenu2.out());
        if (!FMenu3 && !FMenu2)
            return; // nothing to hand on
        FSubclassed = SetWindowSubclass(owner, Relay, kSubclassId,
                                        reinterpret_cast<DWORD_PTR>(this)) != FALSE;
    }
    ~ShellMenuMessages() {
        if (FSubclassed && IsWindow(FOwner))
            RemoveWindowSubclass(FOwner, Relay, kSubclassId);
    }
    ShellMenuMessages(const ShellMenuMessages&) = delete;
    ShellMenuMessages& operator=(const ShellMenuMessages&) = delete;

private:
    static constexpr UINT_PTR kSubclassId = 0x5348454C; // "SHEL"
    static LRESULT CALLBACK Relay(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR data) {
        auto* self = reinterpret_cast<ShellMenuMessages*>(data);
        return Guarded(nullptr, LRESULT{0}, [&]() -> LRESULT {
            TMessage m{msg, wParam, lParam, 0};
            if (self->HandedOn(m))
                return m.Result;
            return DefSubclassProc(wnd, msg, wParam, lParam);
        });
    }

    // Only what concerns the shell's own menus: the menu underneath (over
    // which the shell's may show) keeps its own drawing.
    bool HandedOn(TMessage& m) {
        switch (m.Msg) {
        case WM_INITMENUPOPUP:
            if (!WithinMenu(FMenu, reinterpret_cast<HMENU>(m.WParam)))
                return false;
            break;
        case WM_DRAWITEM: {
            const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
            if (draw->CtlType != ODT_MENU ||
                !WithinMenu(FMenu, reinterpret_cast<HMENU>(draw->hwndItem)))
                return false;
            break;
        }
        case WM_MEASUREITEM:
            // Measured only as a menu first shows: the one underneath has
            // been already.
            if (reinterpret_cast<const MEASUREITEMSTRUCT*>(m.LParam)->CtlType != ODT_MENU)
                return false;
            break;
        case WM_MENUCHAR:
            if (!WithinMenu(FMenu, reinterpret_cast<HMENU>(m.LParam)))
                return false;
            break;
        default:
            return false;
        }
        if (FMenu3) {
            LRESULT result = 0;
            if (FAILED(FMenu3->HandleMenuMsg2(m.Msg, m.WParam, m.LParam, &result)))
                return false;
            m.Result = result;
            return true;
        }
        if (m.Msg == WM_MENUCHAR || FAILED(FMenu2->HandleMenuMsg(m.Msg, m.WParam, m.LParam)))
            return false;
        m.Result = m.Msg == WM_INITMENUPOPUP ? 0 : TRUE;
        return true;
    }

    HWND FOwner;
    HMENU FMenu;
    ComPtr<IContextMenu3> FMenu3;
    ComPtr<IContextMenu2> FMenu2;
    bool FSubclassed = false;
};

// The shell's menu object for the one item at `path`.
bool ShellMenuOf(const std::string& path, HWND owner, ComPtr<IContextMenu>& menu) {
    const ItemIdList item = ItemOf(path);
    if (!item)
        return false;
    ComPtr<IShellFolder> parent;
    PCUITEMID_CHILD child = nullptr;
    if (FAILED(SHBindToParent(item.get(), IID_IShellFolder, parent.out(), &child)) || !parent)
        return false;
    return SUCCEEDED(
               parent->GetUIObjectOf(owner, 1, &child, IID_IContextMenu, nullptr, menu.out())) &&
           menu;
}

// OLE on this thread while the shell's menu is at work: its clipboard
// commands (copy, cut) and extensions need it. What a command put on the
// clipboard is rendered there before OLE is let go, so that it stays.
class OleScope {
public:
    OleScope() : FJoined(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleScope() {
        if (!FJoined)
            return;
        OleFlushClipboard();
        OleUninitialize();
    }
    OleScope(const OleScope&) = delete;
    OleScope& operator=(const OleScope&) = delete;

private:
    bool FJoined;
};

} // namespace

TShellMenuOutcome ShowShellMenu(const std::string& path, HWND owner, POINT at, bool overOpenMenu) {
    const OleScope ole;
    ComPtr<IContextMenu> shellMenu;
    if (!ShellMenuOf(path, owner, shellMenu))
        return TShellMenuOutcome::Unavailable;
    MenuHandle popup(CreatePopupMenu());
    if (!popup)
        return TShellMenuOutcome::Unavailable;
    // With Shift held the shell adds its extended commands, as in Explorer.
    const UINT query = GetKeyState(VK_SHIFT) < 0 ? CMF_NORMAL | CMF_EXTENDEDVERBS : CMF_NORMAL;
    if (FAILED(shellMenu->QueryContextMenu(popup.get(), 0, kFirstCommand, kLastCommand, query)) ||
        GetMenuItemCount(popup.get()) <= 0)
        return TShellMenuOutcome::Unavailable;

    int command = 0;
    {
        const ShellMenuMessages messages(owner, popup.get(), shellMenu.get());
        UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD;
        if (overOpenMenu) {
            flags |= TPM_RECURSE;
        } else {
            // As any popup of the program: a click elsewhere closes it.
            SetForegroundWindow(owner);
        }
        command = TrackPopupMenuEx(popup.get(), flags, at.x, at.y, owner, nullptr);
        if (!overOpenMenu)
            PostMessageW(owner, WM_NULL, 0, 0);
    }
    if (command < static_cast<int>(kFirstCommand))
        return TShellMenuOutcome::Cancelled;

    const UINT offset = static_cast<UINT>(command) - kFirstCommand;
    const std::wstring folder = HoldingFolder(path);
    CMINVOKECOMMANDINFOEX invoke{};
    invoke.cbSize = sizeof invoke;
    invoke.fMask = CMIC_MASK_UNICODE | CMIC_MASK_PTINVOKE;
    if (GetKeyState(VK_CONTROL) < 0)
        invoke.fMask |= CMIC_MASK_CONTROL_DOWN;
    if (GetKeyState(VK_SHIFT) < 0)
        invoke.fMask |= CMIC_MASK_SHIFT_DOWN;
    invoke.hwnd = owner;
    invoke.lpVerb = MAKEINTRESOURCEA(offset);
    invoke.lpVerbW = MAKEINTRESOURCEW(offset);
    invoke.lpDirectoryW = folder.empty() ? nullptr : folder.c_str();
    invoke.nShow = SW_SHOWNORMAL;
    invoke.ptInvoke = at;
    // A command may show the shell's own dialogs (properties, a question
    // before deleting).
    const TModalLoopScope modal;
    shellMenu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&invoke));
    return TShellMenuOutcome::Chosen;
}

namespace {

// The shell's `verb` on `file`; its failures are told by the caller.
bool ShellVerb(const wchar_t* verb, const std::wstring& file, const std::wstring& folder,
               HWND owner) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = owner;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    const TModalLoopScope modal; // the consent prompt of "runas"
    return ShellExecuteExW(&info) != FALSE;
}

} // namespace

bool OpenContainingFolder(const std::string& path) {
    const ItemIdList item = ItemOf(path);
    if (!item)
        return false;
    // With no children named, the item itself is selected in its folder.
    if (SUCCEEDED(SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0)))
        return true;
    // A shell without it (Wine's) still opens the folder, as its own menu
    // opens one: the folder class's "open" on the folder's item.
    const ItemIdList folder = ItemOf(HoldingFolderPath(path));
    if (!folder)
        return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_IDLIST | SEE_MASK_CLASSNAME | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpIDList = folder.get();
    info.lpClass = L"Folder";
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

bool RunAsAdministrator(const std::string& path, HWND owner) {
    return ShellVerb(L"runas", Wide(path), HoldingFolder(path), owner);
}
