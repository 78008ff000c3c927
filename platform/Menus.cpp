#include "platform/Menus.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/Guarded.h"
#include "platform/ImgList.h"
#include "platform/WinUtils.h"

// ---------------------------------------------------------- native menus
//
// Level 0 is the top menu, kept while the item tree is unchanged. Level d
// (d >= 1) is the one submenu open at depth d: every item with children at
// depth d - 1 names that same native menu as its submenu, and it is filled
// from the item that opens it when it opens (WM_INITMENUPOPUP). Only one
// submenu per depth can be open at a time, so a folder with any number of
// subfolders costs one native menu per depth, not one per folder.

namespace {

// Command IDs say where an item stands: level in the high bits, position
// + 1 in the low ones (0 is "nothing picked").
constexpr int kPositionBits = 24;
constexpr UINT kPositionMask = (1u << kPositionBits) - 1;

UINT CommandId(size_t level, int position) {
    return static_cast<UINT>(level << kPositionBits) | static_cast<UINT>(position + 1);
}

// A caption shows as it stands: "&" would otherwise mark a mnemonic.
std::string NativeText(const std::string& caption) {
    std::string text;
    text.reserve(caption.size());
    for (char c : caption) {
        text += c;
        if (c == '&') // never part of a multi-byte UTF-8 character
            text += '&';
    }
    return text;
}

// Takes every item out without destroying the submenus they name: those
// are shared and owned by their level.
void DetachItems(HMENU menu) {
    for (int i = GetMenuItemCount(menu); i-- > 0;)
        RemoveMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
}

struct NativeLevel {
    NativeLevel() : Handle(CreatePopupMenu()) {
        if (!Handle)
            throw Exception("CreatePopupMenu failed");
    }
    ~NativeLevel() { DetachItems(Handle.get()); }
    NativeLevel(const NativeLevel&) = delete;
    NativeLevel& operator=(const NativeLevel&) = delete;

    MenuHandle Handle;
    TMenuItem* Folder = nullptr; // whose children the menu shows now
    unsigned long long Generation = 0;
    bool Filled = false;
};

// The menu being shown on this thread; its owner window's messages go to it.
TPopupMenu* ShowingMenu = nullptr;
// An error met while the menu loop ran (a submenu that could not be
// filled): the loop is ended and the error raised once it has returned.
std::exception_ptr MenuLoopError;

LRESULT CALLBACK PopupOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A hidden top-level window that owns every popup: it can be brought to
// the foreground (so the menu closes on a click elsewhere) and receives the
// menu's messages without involving any form.
WindowHandle& PopupOwner() {
    static WindowHandle window;
    return window;
}

HWND PopupOwnerWindow() {
    WindowHandle& window = PopupOwner();
    if (!window)
        window.reset(CreateHiddenWindow("TDorvanePopupOwner", PopupOwnerProc));
    return window.get();
}

} // namespace

struct TNativePopup {
    static TNativePopup* Of(const TPopupMenu* menu) { return menu->FNative.get(); }
    static bool& ShowAgain(TPopupMenu* menu) { return menu->FShowAgain; }

    std::vector<std::unique_ptr<NativeLevel>> Levels;

    NativeLevel& Level(size_t level) {
        while (Levels.size() <= level)
            Levels.push_back(std::make_unique<NativeLevel>());
        return *Levels[level];
    }

    bool Current(const TPopupMenu* menu, size_t level) const {
        return level < Levels.size() && Levels[level]->Filled &&
               Levels[level]->Generation == menu->Generation();
    }

    void Fill(const TPopupMenu* menu, size_t level, TMenuItem* folder) {
        // Deeper levels go empty first: linking an item to an empty menu
        // stays cheap, and they are refilled when they open anyway.
        for (size_t deeper = level + 1; deeper < Levels.size(); ++deeper) {
            DetachItems(Levels[deeper]->Handle.get());
            Levels[deeper]->Filled = false;
            Levels[deeper]->Folder = nullptr;
        }
        NativeLevel& native = Level(level);
        DetachItems(native.Handle.get());
        native.Filled = false;
        const bool images = menu->Images != nullptr;
        for (int i = 0; i < folder->Count(); ++i) {
            const TMenuItem* item = folder->Items(i);
            std::wstring text = Wide(NativeText(item->Caption()));
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
            info.wID = CommandId(level, i);
            info.dwTypeData = text.data();
            info.fState = item->Enabled ? MFS_ENABLED : MFS_GRAYED;
            if (images && item->ImageIndex >= 0) {
                info.fMask |= MIIM_BITMAP;
                info.hbmpItem = HBMMENU_CALLBACK; // drawn from the image list
            }
            if (item->Count() > 0) {
                info.fMask |= MIIM_SUBMENU;
                info.hSubMenu = Level(level + 1).Handle.get();
            }
            if (!InsertMenuItemW(native.Handle.get(), static_cast<UINT>(i), TRUE, &info))
                throw Exception("InsertMenuItem failed (" +
                                IntToStr(static_cast<int>(GetLastError())) + ")");
        }
        native.Folder = folder;
        native.Generation = menu->Generation();
        native.Filled = true;
    }

    // WM_INITMENUPOPUP: `submenu` opens for the item at `position` of the
    // level above it.
    void Opening(const TPopupMenu* menu, HMENU submenu, int position) {
        for (size_t level = 1; level < Levels.size(); ++level) {
            if (Levels[level]->Handle.get() != submenu)
                continue;
            if (!Current(menu, level - 1))
                return;
            TMenuItem* parent = Levels[level - 1]->Folder;
            if (position < 0 || position >= parent->Count())
                return;
            TMenuItem* folder = parent->Items(position);
            if (folder->Count() == 0)
                return;
            if (Current(menu, level) && Levels[level]->Folder == folder)
                return; // still showing this folder
            Fill(menu, level, folder);
            return;
        }
    }

    // The item at `position` of the native menu `handle`, while the tree
    // is as it was shown.
    TMenuItem* ItemAt(const TPopupMenu* menu, HMENU handle, int position) const {
        for (size_t level = 0; level < Levels.size(); ++level) {
            if (Levels[level]->Handle.get() != handle)
                continue;
            if (!Current(menu, level) || position < 0)
                return nullptr;
            TMenuItem* folder = Levels[level]->Folder;
            return position < folder->Count() ? folder->Items(position) : nullptr;
        }
        return nullptr;
    }

    // The item behind a command ID, while the tree is as it was shown.
    TMenuItem* ItemOf(const TPopupMenu* menu, UINT id) const {
        const size_t level = id >> kPositionBits;
        const int position = static_cast<int>(id & kPositionMask) - 1;
        if (!Current(menu, level) || position < 0)
            return nullptr;
        TMenuItem* folder = Levels[level]->Folder;
        return position < folder->Count() ? folder->Items(position) : nullptr;
    }
};

namespace {

LRESULT PopupOwnerMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TPopupMenu* menu = ShowingMenu;
    TNativePopup* native = menu ? TNativePopup::Of(menu) : nullptr;
    switch (msg) {
    case WM_INITMENUPOPUP:
        if (native && HIWORD(lParam) == 0) {
            try {
                native->Opening(menu, reinterpret_cast<HMENU>(wParam), LOWORD(lParam));
            } catch (...) {
                // The menu loop must not unwind: it is ended, and the error
                // is raised where the menu was asked for.
                if (!MenuLoopError)
                    MenuLoopError = std::current_exception();
                EndMenu();
            }
            return 0;
        }
        break;
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (measure->CtlType == ODT_MENU && native && menu->Images) {
            measure->itemWidth = static_cast<UINT>(menu->Images->Width());
            measure->itemHeight = static_cast<UINT>(menu->Images->Height());
            return TRUE;
        }
        break;
    }
    case WM_DRAWITEM: {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (draw->CtlType == ODT_MENU && native && menu->Images) {
            if (const TMenuItem* item = native->ItemOf(menu, draw->itemID)) {
                const int top =
                    draw->rcItem.top +
                    (draw->rcItem.bottom - draw->rcItem.top - menu->Images->Height()) / 2;
                ImageList_Draw(menu->Images->Handle(), item->ImageIndex, draw->hDC,
                               draw->rcItem.left, top, ILD_TRANSPARENT);
            }
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK PopupOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Guarded(nullptr, LRESULT{0},
                   [&] { return PopupOwnerMessage(hwnd, msg, wParam, lParam); });
}

// The native menu a popup-menu window shows; null for any other window.
HMENU MenuOfWindow(HWND window) {
    wchar_t className[16] = {};
    if (!window || !GetClassNameW(window, className, 16) || lstrcmpW(className, L"#32768") != 0)
        return nullptr;
    return reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
}

bool OwnMenu(const TNativePopup& native, HMENU menu) {
    for (const auto& level : native.Levels)
        if (level->Handle.get() == menu)
            return true;
    return false;
}

struct ForeignMenuSearch {
    const TNativePopup* Native;
    bool Found;
};

BOOL CALLBACK FindForeignMenu(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<ForeignMenuSearch*>(data);
    const HMENU menu = IsWindowVisible(window) ? MenuOfWindow(window) : nullptr;
    if (menu && !OwnMenu(*search->Native, menu))
        search->Found = true;
    return !search->Found;
}

// Whether a menu not of this popup shows over it (one shown from its
// right button): the buttons are that menu's then.
bool ForeignMenuShowing(const TNativePopup& native) {
    ForeignMenuSearch search{&native, false};
    EnumThreadWindows(GetCurrentThreadId(), FindForeignMenu, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The item of the showing menu under the pointer, if a menu window of the
// program shows one there.
TMenuItem* ShowingItemAt(POINT at) {
    TPopupMenu* menu = ShowingMenu;
    TNativePopup* native = menu ? TNativePopup::Of(menu) : nullptr;
    if (!native)
        return nullptr;
    const HWND window = WindowFromPoint(at);
    const HMENU handle = MenuOfWindow(window);
    if (!handle || ForeignMenuShowing(*native))
        return nullptr;
    return native->ItemAt(menu, handle, MenuItemFromPoint(window, handle, at));
}

// The right button went down over an item of the showing menu. Only then
// is its release a click on an item: the release of the press on the tray
// icon that opened the menu is none.
bool RightPressedOnItem = false;

// Whether the right button's message `msg` of a menu's loop is taken for
// the showing menu's OnItemRightClick.
bool RightButtonTaken(const MSG& msg) {
    if (msg.message != WM_RBUTTONDOWN && msg.message != WM_RBUTTONUP)
        return false;
    TPopupMenu* menu = ShowingMenu;
    if (!menu || !menu->OnItemRightClick)
        return false;
    TMenuItem* item = ShowingItemAt(msg.pt);
    // The press would open a submenu or start picking: only the release
    // counts, as in Explorer.
    if (msg.message == WM_RBUTTONDOWN) {
        RightPressedOnItem = item != nullptr;
        return RightPressedOnItem;
    }
    if (!item || !std::exchange(RightPressedOnItem, false))
        return false;
    return menu->OnItemRightClick(item, msg.pt.x, msg.pt.y);
}

// A message the menu's own loop takes once nothing shows over it any more:
// the loop goes on (as on Windows), so the menu need not show again.
void LoopGoesOn() {
    TPopupMenu* menu = ShowingMenu;
    TNativePopup* native = menu ? TNativePopup::Of(menu) : nullptr;
    if (native && TNativePopup::ShowAgain(menu) && !ForeignMenuShowing(*native))
        TNativePopup::ShowAgain(menu) = false;
}

// Wine sends no WM_MENURBUTTONUP, but every menu's loop hands the messages
// it takes to the thread's message filter first, on Windows as under Wine.
LRESULT CALLBACK MenuMessageFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_MENU && lParam && Guarded(nullptr, false, [&] {
            LoopGoesOn();
            return RightButtonTaken(*reinterpret_cast<const MSG*>(lParam));
        }))
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CALLBACK CloseLeftOverMenu(HWND window, LPARAM data) {
    const auto* native = reinterpret_cast<const TNativePopup*>(data);
    const HMENU menu = IsWindowVisible(window) ? MenuOfWindow(window) : nullptr;
    if (menu && OwnMenu(*native, menu))
        DestroyWindow(window);
    return TRUE;
}

// After a menu shown over this one, Wine's loop can end leaving a submenu
// of this one on the screen, which nothing would close.
void CloseLeftOverMenus(const TNativePopup& native) {
    EnumThreadWindows(GetCurrentThreadId(), CloseLeftOverMenu, reinterpret_cast<LPARAM>(&native));
}

// The filter of this thread while a menu that answers the right button
// shows.
class RightButtonFilter {
public:
    explicit RightButtonFilter(const TPopupMenu* menu)
        : FHook(menu->OnItemRightClick ? SetWindowsHookExW(WH_MSGFILTER, MenuMessageFilter, nullptr,
                                                           GetCurrentThreadId())
                                       : nullptr) {}
    ~RightButtonFilter() {
        if (FHook)
            UnhookWindowsHookEx(FHook);
    }
    RightButtonFilter(const RightButtonFilter&) = delete;
    RightButtonFilter& operator=(const RightButtonFilter&) = delete;

private:
    HHOOK FHook;
};

} // namespace

void StartPopupOwner() {
    PopupOwnerWindow();
}

void StopPopupOwner() {
    PopupOwner().reset();
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
    Clear();
    if (FParent)
        FParent->Remove(this);
}

void TMenuItem::SetCaption(const std::string& caption) {
    if (caption == FCaption)
        return;
    FCaption = caption;
    Changed();
}

const std::string& TMenuItem::Hint() const {
    static const std::string none;
    return FHint ? *FHint : none;
}

void TMenuItem::SetHint(const std::string& hint) {
    FHint = std::make_shared<const std::string>(hint);
}

void TMenuItem::Add(TMenuItem* item) {
    if (!item)
        return;
    if (item->FParent)
        item->FParent->Remove(item);
    item->FParent = this;
    if (!FItems)
        FItems = std::make_unique<std::vector<TMenuItem*>>();
    FItems->push_back(item);
    Changed();
}

void TMenuItem::Clear() {
    if (Count() == 0)
        return;
    // Each child unlinks itself from FItems (and from its owner) as it goes.
    while (!FItems->empty())
        delete FItems->back();
    Changed();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EComponentError("Menu index out of range (" + IntToStr(index) + ")");
    return (*FItems)[static_cast<size_t>(index)];
}

void TMenuItem::Click() {
    if (OnClick)
        OnClick(this);
}

TPopupMenu* TMenuItem::Menu() const {
    const TMenuItem* item = this;
    while (item->FParent)
        item = item->FParent;
    return item->FMenu;
}

void TMenuItem::Changed() {
    if (TPopupMenu* menu = Menu())
        ++menu->FGeneration;
}

void TMenuItem::Remove(TMenuItem* item) {
    // Items are mostly removed newest first; search from the back.
    if (!FItems)
        return;
    auto it = std::find(FItems->rbegin(), FItems->rend(), item);
    if (it != FItems->rend()) {
        FItems->erase(std::next(it).base());
        item->FParent = nullptr;
        Changed();
    }
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {
    FItems->FMenu = this;
}

TPopupMenu::~TPopupMenu() {
    if (ShowingMenu == this)
        ShowingMenu = nullptr;
    // The root item is an owned component; unlink it first so that changes
    // during its destruction do not reach a half-destroyed menu.
    FItems->FMenu = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
    Show(x, y, false);
}

void TPopupMenu::PopupFromKeyboard(int x, int y) {
    Show(x, y, true);
}

void TPopupMenu::Show(int x, int y, bool fromKeyboard) {
    if (OnPopup)
        OnPopup(this);
    if (!FNative)
        FNative = std::make_unique<TNativePopup>();
    if (!FNative->Current(this, 0) || FNative->Levels[0]->Folder != FItems)
        FNative->Fill(this, 0, FItems);
    const HMENU top = FNative->Levels[0]->Handle.get();
    const HWND owner = PopupOwnerWindow();
    TPopupMenu* const previous = std::exchange(ShowingMenu, this);
    std::exception_ptr outerError = std::exchange(MenuLoopError, nullptr);
    const HWND previousForeground = fromKeyboard ? GetForegroundWindow() : nullptr;
    // The foreground owner and the WM_NULL after the menu let a click
    // elsewhere close it.
    SetForegroundWindow(owner);
    // The menu's loop takes the keys of this thread's queue, whatever
    // window they name: the one queued first selects the first item before
    // any key the user presses.
    if (fromKeyboard && GetMenuItemCount(top) > 0)
        PostMessageW(owner, WM_KEYDOWN, VK_DOWN, 0);
    int command = 0;
    {
        const RightButtonFilter filter(this);
        do {
            FShowAgain = false;
            RightPressedOnItem = false;
            command =
                TrackPopupMenu(top, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                               x, y, 0, owner, nullptr);
            if (ShowingMenu == this && OnItemRightClick)
                CloseLeftOverMenus(*FNative);
        } while (command <= 0 && ShowingMenu == this && FShowAgain && !MenuLoopError);
    }
    PostMessageW(owner, WM_NULL, 0, 0);
    // Escape, or the key again: the keyboard goes back where it was. A
    // click elsewhere has already given it to the window clicked.
    if (fromKeyboard && command <= 0 && GetForegroundWindow() == owner && previousForeground &&
        IsWindow(previousForeground))
        SetForegroundWindow(previousForeground);
    const bool stillHere = ShowingMenu == this; // false once destroyed
    ShowingMenu = previous;
    if (std::exception_ptr error = std::exchange(MenuLoopError, std::move(outerError)))
        std::rethrow_exception(error); // nothing is picked from a failed menu
    if (!stillHere || command <= 0)
        return;
    if (TMenuItem* item = FNative->ItemOf(this, static_cast<UINT>(command)))
        item->Click();
}

bool PopupMenuShowing() {
    return ShowingMenu != nullptr;
}

HWND PopupMenuOwner() {
    return PopupOwnerWindow();
}
