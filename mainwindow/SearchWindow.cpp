#include "mainwindow/SearchWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/Dpi.h"
#include "platform/Guarded.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "platform/WinUtils.h"

const char* const TSearchWindow::kClassName = "DorvaneSearchWindow";

namespace {

// The figures at 96 DPI.
constexpr int kWidth = 520;
constexpr int kHeight = 340;
constexpr int kMargin = 4;
constexpr int kFieldHeight = 24;
// The name column's share of the list's width, in percent.
constexpr int kNameShare = 55;
// Where the window stands from the pointer.
constexpr int kPointerGap = 8;

constexpr UINT kRefreshMessage = WM_APP + 1;
constexpr UINT_PTR kFieldSubclass = 1;
constexpr int kFieldId = 1;
constexpr int kListId = 2;

bool KeyDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

TSearchWindow::TSearchWindow(const TSearchIndex& index, TItemImages images, TStartItem start)
    : FIndex(index), FImages(std::move(images)), FStart(std::move(start)) {}

TSearchWindow::~TSearchWindow() {
    if (FField)
        RemoveWindowSubclass(FField, FieldProc, kFieldSubclass);
    if (FWindow)
        SetWindowLongPtrW(FWindow.get(), GWLP_USERDATA, 0);
}

// --------------------------------------------------------------- the window

void TSearchWindow::Create() {
    RegisterWindowClass(kClassName, WindowProc, 0, LoadCursorW(nullptr, IDC_ARROW),
                        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // A tool window: no button on the taskbar; on top of what the user was in.
    HWND wnd =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, Wide(kClassName).c_str(), L"Dorvane 検索",
                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, kWidth, kHeight,
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!wnd)
        throw Exception("CreateWindowEx failed: search window (" + IntToStr(GetLastError()) + ")");
    FWindow.reset(wnd);
    FField = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0, wnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFieldId)),
                             GetModuleHandleW(nullptr), nullptr);
    // Owner data: the list asks for the rows it draws, so that 50,000 rows
    // cost no more than the twenty that show.
    FList = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
                                LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
                            0, 0, 0, 0, wnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)),
                            GetModuleHandleW(nullptr), nullptr);
    if (!FField || !FList)
        throw Exception("CreateWindowEx failed: search controls (" + IntToStr(GetLastError()) +
                        ")");
    SendMessageW(FList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    std::wstring name = L"名前", place = L"場所";
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = &name[0];
    SendMessageW(FList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.pszText = &place[0];
    SendMessageW(FList, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    SetWindowSubclass(FField, FieldProc, kFieldSubclass, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK TSearchWindow::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TSearchWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!self || !self->FWindow || self->FWindow.get() != wnd)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    return Guarded(nullptr, LRESULT{0}, [&] { return self->Answer(msg, wParam, lParam); });
}

LRESULT TSearchWindow::Answer(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND wnd = FWindow.get();
    switch (msg) {
    case WM_ACTIVATE:
        // A click outside (any other window taking the keyboard) hides it;
        // the user is in that window already.
        if (LOWORD(wParam) == WA_INACTIVE && FShowing)
            Hide(false);
        else if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(FField);
        return 0;
    case WM_CLOSE:
        Hide(true);
        return 0;
    case WM_SIZE:
        LayOut();
        return 0;
    case kDpiChangedMessage: {
        FDpi = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(wnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        LayOut();
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kFieldId && HIWORD(wParam) == EN_CHANGE && !FSettingText)
            Refresh(false);
        return 0;
    case WM_NOTIFY:
        return Notify(*reinterpret_cast<const NMHDR*>(lParam));
    case kRefreshMessage:
        FRefreshPosted = false;
        if (FShowing)
            Refresh(true);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

void TSearchWindow::Show() {
    if (!FWindow)
        Create();
    HWND wnd = FWindow.get();
    HWND foreground = GetForegroundWindow();
    if (foreground != wnd)
        FPrevious = foreground;
    POINT pointer{};
    GetCursorPos(&pointer);
    // Sized for the resolution it had, then again for that of the monitor
    // it stands on now, if another.
    Place(pointer, FDpi ? FDpi : SystemDpi());
    const int dpi = WindowDpi(wnd);
    if (dpi != FDpi)
        Place(pointer, dpi);
    FFolder = -1;
    FFolderPath.reset();
    ClearField();
    SendMessageW(FList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FImages()));
    Refresh(false);
    FShowing = true;
    ShowWindow(wnd, SW_SHOW);
    SetForegroundWindow(wnd);
    SetFocus(FField);
}

void TSearchWindow::Place(POINT pointer, int dpi) {
    FDpi = dpi;
    HMONITOR monitor = MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT area{pointer.x - 1, pointer.y - 1, pointer.x + 1, pointer.y + 1};
    if (GetMonitorInfoW(monitor, &info))
        area = info.rcWork;
    const int width = std::min<int>(ScaleForDpi(kWidth, dpi), area.right - area.left);
    const int height = std::min<int>(ScaleForDpi(kHeight, dpi), area.bottom - area.top);
    const int gap = ScaleForDpi(kPointerGap, dpi);
    // Below and right of the pointer where it fits, else moved into the
    // monitor's work area.
    int x = pointer.x + gap;
    int y = pointer.y + gap;
    x = std::max<int>(area.left, std::min<int>(x, area.right - width));
    y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
    SetWindowPos(FWindow.get(), HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
    const WPARAM font = reinterpret_cast<WPARAM>(FFont.Handle(dpi));
    SendMessageW(FField, WM_SETFONT, font, TRUE);
    SendMessageW(FList, WM_SETFONT, font, TRUE);
    LayOut();
}

void TSearchWindow::LayOut() {
    if (!FField || !FList || !FDpi)
        return;
    RECT client{};
    GetClientRect(FWindow.get(), &client);
    const int margin = ScaleForDpi(kMargin, FDpi);
    const int field = ScaleForDpi(kFieldHeight, FDpi);
    const int width = std::max<int>(0, client.right - 2 * margin);
    MoveWindow(FField, margin, margin, width, field, TRUE);
    const int top = 2 * margin + field;
    MoveWindow(FList, margin, top, width, std::max<int>(0, client.bottom - top - margin), TRUE);
    // The columns leave room for the vertical scroll bar whether it shows
    // or not: otherwise its coming would bring a horizontal one too, and
    // every keystroke that changes how many rows there are would lay the
    // list out twice.
    RECT frame{};
    GetWindowRect(FList, &frame);
    RECT edges{0, 0, 0, 0};
    AdjustWindowRectEx(&edges, 0, FALSE, WS_EX_CLIENTEDGE);
    const int inside = std::max<int>(0, frame.right - frame.left - (edges.right - edges.left) -
                                            GetSystemMetrics(SM_CXVSCROLL));
    const int name = inside * kNameShare / 100;
    SendMessageW(FList, LVM_SETCOLUMNWIDTH, 0, name);
    SendMessageW(FList, LVM_SETCOLUMNWIDTH, 1, inside - name);
}

void TSearchWindow::Hide(bool giveBack) {
    if (!FShowing)
        return;
    FShowing = false;
    HWND previous = FPrevious;
    FPrevious = nullptr;
    ShowWindow(FWindow.get(), SW_HIDE);
    if (giveBack && previous && IsWindow(previous))
        SetForegroundWindow(previous);
}

void TSearchWindow::CatalogueChanged() {
    if (!FShowing || FRefreshPosted || !FWindow)
        return;
    // A build hands its roots over one by one: the list is made once, after.
    FRefreshPosted = PostMessageW(FWindow.get(), kRefreshMessage, 0, 0) != FALSE;
}

// --------------------------------------------------------------- the rows

std::string TSearchWindow::FieldText() const {
    const int length = GetWindowTextLengthW(FField);
    std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = GetWindowTextW(FField, &text[0], length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return Utf8(text);
}

void TSearchWindow::ClearField() {
    FSettingText = true;
    SetWindowTextW(FField, L"");
    FSettingText = false;
}

void TSearchWindow::Refresh(bool keepHighlight) {
    const int count = static_cast<int>(FIndex.Count());
    // The folder shown, found again by its path when the catalogue was made
    // anew; gone, the list goes back to everything.
    if (!Current() && FFolder >= 0) {
        int found = -1;
        if (FFolderPath)
            for (int at = 0; at < count && found < 0; ++at)
                if (FIndex.Entry(at).Folder && FIndex.Entry(at).Path &&
                    *FIndex.Entry(at).Path == *FFolderPath)
                    found = at;
        FFolder = found;
        if (found < 0)
            FFolderPath.reset();
    }
    const std::string text = FieldText();
    const TSearchQuery query(text);
    FRows = query.Empty() ? FIndex.Children(FFolder) : FIndex.Find(query, FFolder);
    FRowsGeneration = FIndex.Generation();
    SendMessageW(FList, LVM_SETITEMCOUNT, FRows.size(), LVSICF_NOSCROLL);
    int row = 0;
    if (keepHighlight && FHighlightPath) {
        for (size_t r = 0; r < FRows.size(); ++r) {
            const TSearchIndex::TEntry& entry = FIndex.Entry(FRows[r]);
            if (entry.Path && *entry.Path == *FHighlightPath &&
                entry.Caption == FHighlightCaption) {
                row = static_cast<int>(r);
                break;
            }
        }
    }
    Highlight(FRows.empty() ? -1 : row);
    InvalidateRect(FList, nullptr, TRUE);
}

void TSearchWindow::Highlight(int row) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = 0;
    // Only the row highlighted before is cleared: a change of every row
    // (item -1) walks all 50,000 of them.
    const int before = HighlightedRow();
    if (before >= 0 && before != row)
        SendMessageW(FList, LVM_SETITEMSTATE, static_cast<WPARAM>(before),
                     reinterpret_cast<LPARAM>(&state));
    if (row >= 0) {
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(FList, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&state));
        SendMessageW(FList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    }
    RememberHighlight();
}

int TSearchWindow::HighlightedRow() const {
    if (!FList)
        return -1;
    return static_cast<int>(
        SendMessageW(FList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

int TSearchWindow::HighlightedEntry() const {
    const int row = HighlightedRow();
    if (row < 0 || static_cast<size_t>(row) >= FRows.size() || !Current())
        return -1;
    return FRows[static_cast<size_t>(row)];
}

void TSearchWindow::Act(TEntryAction action, const POINT* at) {
    const int item = HighlightedItem();
    if (item < 0 || !FAct)
        return;
    POINT point{};
    if (at) {
        point = *at;
    } else {
        // From the keyboard: under the highlighted row, as Explorer puts it.
        RECT row{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(FList, LVM_GETITEMRECT, static_cast<WPARAM>(HighlightedRow()),
                     reinterpret_cast<LPARAM>(&row));
        point = {row.left + 16, row.bottom};
        ClientToScreen(FList, &point);
    }
    // A copy: the owner's answer may come after the window changed.
    const TActOnItem act = FAct;
    act(item, action, point);
}

int TSearchWindow::HighlightedItem() const {
    const int entry = HighlightedEntry();
    return entry < 0 ? -1 : FIndex.Entry(entry).Item;
}

void TSearchWindow::RememberHighlight() {
    const int entry = HighlightedEntry();
    if (entry < 0) {
        FHighlightPath.reset();
        FHighlightCaption.clear();
        return;
    }
    FHighlightPath = FIndex.Entry(entry).Path;
    FHighlightCaption = FIndex.Entry(entry).Caption;
}

void TSearchWindow::FillRowText(NMLVDISPINFOW& info) {
    LVITEMW& item = info.item;
    const bool known =
        Current() && item.iItem >= 0 && static_cast<size_t>(item.iItem) < FRows.size();
    // Rows of a catalogue made anew show nothing until the list follows.
    const TSearchIndex::TEntry* entry =
        known ? &FIndex.Entry(FRows[static_cast<size_t>(item.iItem)]) : nullptr;
    if (item.mask & LVIF_IMAGE)
        item.iImage = entry ? entry->Item : I_IMAGENONE;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0)
        return;
    std::string text;
    if (entry && item.iSubItem == 0) {
        text = entry->Caption;
    } else if (entry && item.iSubItem == 1) {
        // The folder holding it: the expanded folder it is in, or for a
        // root the folder of its path.
        if (entry->Parent >= 0 && FIndex.Entry(entry->Parent).Path)
            text = *FIndex.Entry(entry->Parent).Path;
        else if (entry->Path)
            text = ExtractFileDir(*entry->Path);
    }
    FCellText = Wide(text);
    const size_t room = static_cast<size_t>(item.cchTextMax) - 1;
    const size_t length = std::min(FCellText.size(), room);
    std::copy_n(FCellText.data(), length, item.pszText);
    item.pszText[length] = L'\0';
}

LRESULT TSearchWindow::Notify(const NMHDR& header) {
    if (header.hwndFrom != FList)
        return 0;
    switch (header.code) {
    case LVN_GETDISPINFOW:
        FillRowText(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
        return 0;
    case LVN_ITEMCHANGED:
        RememberHighlight();
        return 0;
    case NM_RCLICK: {
        const auto& activate = reinterpret_cast<const NMITEMACTIVATE&>(header);
        if (activate.iItem < 0)
            return 0;
        ListView_SetItemState(FList, activate.iItem, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        RememberHighlight();
        POINT at{};
        GetCursorPos(&at);
        Act(TEntryAction::ShellMenu, &at);
        return 0;
    }
    case NM_DBLCLK: {
        const auto& activate = reinterpret_cast<const NMITEMACTIVATE&>(header);
        if (activate.iItem >= 0)
            Choose(activate.iItem);
        return 0;
    }
    case NM_CLICK:
        // The field keeps the keyboard: typing goes on after a click.
        SetFocus(FField);
        return 0;
    default:
        return 0;
    }
}

// ----------------------------------------------------------------- the keys

LRESULT CALLBACK TSearchWindow::FieldProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TSearchWindow*>(data);
    return Guarded(nullptr, LRESULT{0}, [&]() -> LRESULT {
        if (msg == WM_KEYDOWN && self->FieldKey(wParam))
            return 0;
        // Shift+F10 asks for the row's menu as the context-menu key does;
        // the field's own menu (cut, copy, paste) stays with the mouse.
        if (msg == WM_SYSKEYDOWN && wParam == VK_F10 && KeyDown(VK_SHIFT)) {
            self->Act(TEntryAction::ShellMenu);
            return 0;
        }
        if (msg == WM_CONTEXTMENU && lParam == -1)
            return 0;
        // The keys the window takes must not ring the field's bell.
        if (msg == WM_CHAR && (wParam == VK_RETURN || wParam == VK_ESCAPE))
            return 0;
        if (msg == WM_CHAR && wParam == VK_BACK && GetWindowTextLengthW(wnd) == 0)
            return 0;
        return DefSubclassProc(wnd, msg, wParam, lParam);
    });
}

bool TSearchWindow::FieldKey(WPARAM key) {
    // The rows a key acts on are those of the catalogue as it is now.
    if (!Current())
        Refresh(true);
    const bool empty = GetWindowTextLengthW(FField) == 0;
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // The list moves its highlight as if it had the keyboard.
        SendMessageW(FList, WM_KEYDOWN, key, 0);
        RememberHighlight();
        return true;
    case VK_RETURN:
        if (KeyDown(VK_CONTROL)) {
            Act(KeyDown(VK_SHIFT) ? TEntryAction::RunAsAdministrator
                                  : TEntryAction::OpenHoldingFolder);
            return true;
        }
        if (KeyDown(VK_SHIFT))
            return false;
        Choose(HighlightedRow());
        return true;
    case VK_APPS:
        Act(TEntryAction::ShellMenu);
        return true;
    case VK_ESCAPE:
        Hide(true);
        return true;
    case VK_RIGHT: {
        // At the end of the text, Right opens the highlighted folder.
        DWORD end = 0;
        SendMessageW(FField, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
        const int entry = HighlightedEntry();
        if (entry < 0 || !FIndex.Entry(entry).Folder ||
            static_cast<int>(end) < GetWindowTextLengthW(FField))
            return false;
        OpenFolder(entry);
        return true;
    }
    case VK_LEFT:
    case VK_BACK:
        if (!empty || FFolder < 0)
            return false;
        GoUp();
        return true;
    default:
        return false;
    }
}

void TSearchWindow::Choose(int row) {
    if (row < 0 || static_cast<size_t>(row) >= FRows.size() || !Current())
        return;
    const int position = FRows[static_cast<size_t>(row)];
    const TSearchIndex::TEntry& entry = FIndex.Entry(position);
    if (entry.Folder) {
        OpenFolder(position);
        return;
    }
    const int item = entry.Item;
    // The program started may take the foreground from this one.
    AllowSetForegroundWindow(ASFW_ANY);
    Hide(false);
    FStart(item);
}

void TSearchWindow::OpenFolder(int position) {
    FFolder = position;
    FFolderPath = FIndex.Entry(position).Path;
    ClearField();
    Refresh(false);
}

void TSearchWindow::GoUp() {
    const int from = FFolder;
    FFolder = FIndex.Entry(from).Parent;
    FFolderPath = FFolder >= 0 ? FIndex.Entry(FFolder).Path : nullptr;
    // The folder left is highlighted among its neighbours.
    FHighlightPath = FIndex.Entry(from).Path;
    FHighlightCaption = FIndex.Entry(from).Caption;
    Refresh(true);
}
