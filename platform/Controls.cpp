/*
 * Ties each control object to a native window that is made on demand, and carries the window's
 * messages to the object. A message enters through StandardWndProc for the program's own classes
 * or through ControlSubclassProc for system classes; Dispatch then passes it by the hooks to
 * WndProc, and what is left ends in DefaultHandler. Notifications sent to a parent window are
 * handed back to the child they concern. Position, caption, visibility and similar state are kept
 * in fields, so they can be set before the window exists and used again when it is recreated.
 * Resolution is decided by the topmost control and passed down the tree.
 */
#include "platform/Controls.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/Guarded.h"
#include "platform/Menus.h"
#include "platform/Unicode.h"
#include "platform/WinUtils.h"

#include <commctrl.h>
#include <windowsx.h>

namespace {

// Every message looks its control up in a table of the process's own: a
// window property would be a round trip to the window server under Wine,
// several for each item a catalogue build adds.
std::mutex ControlsLock;

// Constructed on first use, so it is ready even for a control made during static initialisation.
// Callers must hold ControlsLock.
std::unordered_map<HWND, TWinControl*>& ControlTable() {
    static std::unordered_map<HWND, TWinControl*> table;
    return table;
}

void Attach(HWND hwnd, TWinControl* control) {
    const std::lock_guard<std::mutex> lock(ControlsLock);
    ControlTable()[hwnd] = control;
}

void Detach(HWND hwnd) {
    const std::lock_guard<std::mutex> lock(ControlsLock);
    ControlTable().erase(hwnd);
}

// The control's own subclass of a window of a system class.
constexpr UINT_PTR kControlSubclass = 1;

} // namespace

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {}

TWinControl::~TWinControl() {
    // The flag keeps SetVisible from creating a window for an object that is going away.
    SetComponentStateFlag(csDestroying, true);
    // Children may outlive this object's window part (the owner frees them
    // later); they must not reach back into it.
    for (TWinControl* child : FChildren)
        child->FParent = nullptr;
    FChildren.clear();
    // Derived parts are already destroyed here, so the DestroyWnd this reaches is the empty one of
    // this class. Native child windows go too, and their WM_NCDESTROY clears the handles of the
    // child objects.
    DestroyHandle();
    if (FParent) {
        auto& siblings = FParent->FChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

TWinControl* TWinControl::FromHandle(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    const std::lock_guard<std::mutex> lock(ControlsLock);
    const auto found = ControlTable().find(hwnd);
    return found == ControlTable().end() ? nullptr : found->second;
}

// Three cases follow for a new parent: an existing window is moved into it, a missing one is made
// at once if the parent has a window, and otherwise creation waits for the parent's CreateHandle.
void TWinControl::SetParent(TWinControl* parent) {
    if (parent == FParent)
        return;
    if (FParent) {
        auto& siblings = FParent->FChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Set before the bounds are applied, because Dpi asks the parent.
    FParent = parent;
    // The new parent may be at another resolution.
    if (FHasDesignBounds)
        ApplyDesignBounds();
    if (parent) {
        parent->FChildren.push_back(this);
        if (FHandle)
            ::SetParent(FHandle, parent->Handle());
        else if (parent->HandleAllocated())
            Handle();
    }
}

// Creates the window on first use, along with those of its parents, and throws if that fails. Code
// that must not cause this asks HandleAllocated first.
HWND TWinControl::Handle() {
    if (!FHandle)
        CreateHandle();
    return FHandle;
}

void TWinControl::RegisterOwnClass(const std::string& name) {
    RegisterWindowClass(name, StandardWndProc, CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
}

void TWinControl::CreateParams(TCreateParams& params) {
    params.WindowClass = "TDorvaneControl";
    params.OwnClass = true;
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

// Makes the parent's window first, then this one, then the children's. The object is connected
// during creation for the program's own classes, but only afterwards for system classes, so those
// controls do not see their creation messages.
void TWinControl::CreateHandle() {
    TCreateParams params;
    CreateParams(params);
    if (params.OwnClass)
        RegisterOwnClass(params.WindowClass);
    // Creating the parent also creates the windows of all its children, this control among them;
    // without the check below it would get a second window.
    HWND parentWnd = FParent ? FParent->Handle() : nullptr;
    if (FHandle) // the parent's creation made this window already
        return;
    DWORD style = params.Style;
    if (FVisible && (style & WS_CHILD))
        style |= WS_VISIBLE;
    else
        style &= ~static_cast<DWORD>(WS_VISIBLE);
    static UINT_PTR nextId = 100;
    // For a child window this argument is the control's number; for any other window it would be
    // taken as a menu, hence null.
    HMENU id = (style & WS_CHILD) ? reinterpret_cast<HMENU>(nextId++) : nullptr;
    // The last argument is how StandardWndProc finds the object when WM_NCCREATE arrives.
    HWND hwnd = CreateWindowExW(params.ExStyle, Wide(params.WindowClass).c_str(),
                                Wide(FCaption).c_str(), style, FLeft, FTop, FWidth, FHeight,
                                parentWnd, id, GetModuleHandleW(nullptr), this);
    if (!hwnd)
        throw Exception("CreateWindowEx failed: " + params.WindowClass + " (" +
                        IntToStr(GetLastError()) + ")");
    if (!params.OwnClass) {
        // Before anyone else can: the control's subclass is then the
        // chain's last, the one that reaches the class's procedure (unless
        // a hook put something on the window while it was made).
        const LONG_PTR made = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
        if (!SetWindowSubclass(hwnd, ControlSubclassProc, kControlSubclass,
                               reinterpret_cast<DWORD_PTR>(this))) {
            // FHandle is not set yet, so nothing else would destroy this window.
            DestroyWindow(hwnd);
            throw Exception("SetWindowSubclass failed: " + params.WindowClass);
        }
        FHandle = hwnd;
        FSubclassed = true;
        // Equal addresses mean that nothing sat on the window before the control's subclass, so
        // the class's procedure may be called directly. Otherwise FClassProc stays null and
        // messages go through DefSubclassProc.
        FClassProc = made == static_cast<LONG_PTR>(GetClassLongPtrW(hwnd, GCLP_WNDPROC))
                         ? reinterpret_cast<WNDPROC>(made)
                         : nullptr;
        // Remembers the procedure in place after subclassing. SendOwnMessage compares it later to
        // notice that somebody else has replaced it.
        FChainProc = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
        Attach(hwnd, this);
    }
    // A top-level window may open on a monitor of another resolution than
    // the one its controls were placed for.
    if (!FParent && FDpi != 0 && WindowDpi(hwnd) != FDpi) {
        FDpi = WindowDpi(hwnd);
        if (FHasDesignBounds)
            ApplyDesignBounds();
        RescaleChildren();
    }
    if (!FEnabled)
        EnableWindow(hwnd, FALSE);
    // The font comes before CreateWnd because the setup there can depend on it, as the height of a
    // tab row does.
    ApplyFont();
    CreateWnd();
    // Goes over a copy, so that code run by a child's creation may change FChildren without
    // breaking the loop.
    for (TWinControl* child : std::vector<TWinControl*>(FChildren))
        child->Handle();
}

void TWinControl::CreateWnd() {}
void TWinControl::DestroyWnd() {}

// DestroyWindow takes the child windows along, so the children with a window are told before it,
// while they can still read their state from it.
void TWinControl::DestroyHandle() {
    if (!FHandle)
        return;
    for (TWinControl* child : FChildren)
        if (child->FHandle)
            child->DestroyWnd();
    DestroyWnd();
    DestroyWindow(FHandle); // WM_NCDESTROY clears FHandle of each window
    FHandle = nullptr;
}

void TWinControl::RecreateWnd() {
    DestroyHandle();
    Handle();
}

// The fields are stored even without a window, for its creation. With one, WM_WINDOWPOSCHANGED
// writes back the position and size the window really took.
void TWinControl::SetBounds(int left, int top, int width, int height) {
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    if (FHandle)
        SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetDesignBounds(int left, int top, int width, int height) {
    // The rectangle is used as four plain numbers: right holds the width and bottom the height,
    // not edges.
    FDesignBounds = RECT{left, top, width, height};
    FHasDesignBounds = true;
    ApplyDesignBounds();
}

// Always scales the stored design values and never the current bounds, so rounding errors do not
// add up over several changes of resolution.
void TWinControl::ApplyDesignBounds() {
    const int dpi = Dpi();
    SetBounds(ScaleForDpi(FDesignBounds.left, dpi), ScaleForDpi(FDesignBounds.top, dpi),
              ScaleForDpi(FDesignBounds.right, dpi), ScaleForDpi(FDesignBounds.bottom, dpi));
}

// Only the topmost control's FDpi counts. It is found once, from the window if there is one and
// from the system otherwise, and then kept until ChangeDpi or the creation of the window replaces
// it.
int TWinControl::Dpi() {
    if (FParent)
        return FParent->Dpi();
    if (FDpi == 0)
        FDpi = FHandle ? WindowDpi(FHandle) : SystemDpi();
    return FDpi;
}

void TWinControl::ChangeDpi(int dpi) {
    // A child follows its topmost parent, so a change reported to it directly is ignored.
    if (FParent || dpi <= 0)
        return;
    FDpi = dpi;
    ApplyFont();
    DpiChanged();
    RescaleChildren();
    if (FHandle)
        RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Each child has its new bounds and font before DpiChanged, because an override such as the page
// control's lays out its contents from them. Its own children follow last.
void TWinControl::RescaleChildren() {
    for (TWinControl* child : FChildren) {
        if (child->FHasDesignBounds)
            child->ApplyDesignBounds();
        child->ApplyFont();
        child->DpiChanged();
        child->RescaleChildren();
    }
}

void TWinControl::DpiChanged() {}

void TWinControl::SetVisible(bool value) {
    FVisible = value;
    // A top-level window is made when it is first shown.
    if (value && !FHandle && !FParent && (ComponentState() & csDestroying) == 0)
        Handle();
    if (FHandle)
        ShowWindow(FHandle, value ? SW_SHOW : SW_HIDE);
}

void TWinControl::SetEnabled(bool value) {
    FEnabled = value;
    if (FHandle)
        EnableWindow(FHandle, value ? TRUE : FALSE);
}

// The window's text counts while there is one. The buffer has room for the terminating zero: a
// text of 4 characters needs 5, and the result is then cut to the 4 really copied. A failed read
// gives an empty string.
std::string TWinControl::Caption() const {
    if (!FHandle)
        return FCaption;
    const int length = GetWindowTextLengthW(FHandle);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(FHandle, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return Utf8(text);
}

void TWinControl::SetCaption(const std::string& caption) {
    FCaption = caption;
    if (FHandle)
        SetWindowTextW(FHandle, Wide(caption).c_str());
}

TFont* TWinControl::EffectiveFont() {
    if (ParentFont && FParent)
        return FParent->EffectiveFont();
    return &FFont;
}

void TWinControl::ApplyFont() {
    // FALSE asks for no repaint; ChangeDpi redraws everything once at its end.
    if (FHandle)
        SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont()->Handle(Dpi())),
                     FALSE);
}

// The last stop of a message. Without a window the result is 0; otherwise it goes to the class's
// procedure, to the rest of the subclass chain, or to DefWindowProc for the program's own classes.
void TWinControl::DefaultHandler(TMessage& message) {
    if (!FHandle) {
        message.Result = 0;
        return;
    }
    // At the chain's last the class's procedure is what DefSubclassProc
    // would call, after looking the chain up once more (a round trip under
    // Wine).
    if (FClassProc)
        message.Result =
            CallWindowProcW(FClassProc, FHandle, message.Msg, message.WParam, message.LParam);
    else if (FSubclassed)
        message.Result = DefSubclassProc(FHandle, message.Msg, message.WParam, message.LParam);
    else
        message.Result = DefWindowProcW(FHandle, message.Msg, message.WParam, message.LParam);
}

void TWinControl::CNCommand(TMessage& message) {
    if (HIWORD(message.WParam) == BN_CLICKED && OnClick)
        OnClick(this);
    message.Result = 0;
}

void TWinControl::CNNotify(TMessage& message) {
    message.Result = 0;
}

bool TWinControl::CNCtlColor(HDC dc, LRESULT& brush) {
    TFont* font = EffectiveFont();
    // CLR_INVALID stands for no colour chosen; the false return leaves the message to the default
    // handling.
    if (font->Color == CLR_INVALID)
        return false;
    SetTextColor(dc, font->Color);
    SetBkMode(dc, TRANSPARENT);
    // A system brush belongs to the system, so nobody has to delete it.
    brush = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    return true;
}

void TWinControl::CNDrawItem(const DRAWITEMSTRUCT&) {}

void TWinControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_COMMAND:
        // LParam is zero for menus and accelerators, which have no control to hand the message to.
        if (message.LParam) {
            if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(message.LParam))) {
                child->CNCommand(message);
                return;
            }
        }
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(message.LParam);
        if (TWinControl* child = FromHandle(header->hwndFrom)) {
            child->CNNotify(message);
            return;
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(message.LParam))) {
            LRESULT brush = 0;
            if (child->CNCtlColor(reinterpret_cast<HDC>(message.WParam), brush)) {
                message.Result = brush;
                return;
            }
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
        // For a menu item hwndItem holds a menu handle, not a window, so it must not be looked up
        // as a control.
        if (item->CtlType != ODT_MENU) {
            if (TWinControl* child = FromHandle(item->hwndItem)) {
                child->CNDrawItem(*item);
                message.Result = TRUE;
                return;
            }
        }
        break;
    }
    case WM_CONTEXTMENU:
        if (ContextMenuFor(reinterpret_cast<HWND>(message.WParam), message.LParam)) {
            message.Result = 0;
            return;
        }
        break;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
        // The coordinates mean something only if the matching flag is absent. The message still
        // goes on to the default handling, which produces WM_SIZE and WM_MOVE from it.
        if ((pos->flags & SWP_NOMOVE) == 0) {
            FLeft = pos->x;
            FTop = pos->y;
        }
        if ((pos->flags & SWP_NOSIZE) == 0) {
            FWidth = pos->cx;
            FHeight = pos->cy;
        }
        break;
    }
    case WM_KEYDOWN:
        if (OnKeyDown) {
            WORD key = static_cast<WORD>(message.WParam);
            TShiftState shift = 0;
            if (GetKeyState(VK_SHIFT) < 0)
                shift |= ssShift;
            if (GetKeyState(VK_CONTROL) < 0)
                shift |= ssCtrl;
            if (GetKeyState(VK_MENU) < 0)
                shift |= ssAlt;
            OnKeyDown(this, key, shift);
            // The handler may change the key: 0 swallows the message, and any other value is
            // passed on in place of the key pressed.
            if (key == 0) {
                message.Result = 0;
                return;
            }
            message.WParam = key;
        }
        break;
    default:
        break;
    }
    DefaultHandler(message);
}

bool TWinControl::ContextMenuFor(HWND window, LPARAM at) {
    // A control that has no menu of its own passes the request on to its
    // parent, still naming itself: the menu shown is that control's, or
    // the nearest of its parents' up to this one. A request for a window
    // that is not inside this one is taken as this window's own.
    TWinControl* target = FromHandle(window);
    bool inside = false;
    for (TWinControl* c = target; c && !inside; c = c->FParent)
        inside = c == this;
    if (!inside)
        target = this;
    TPopupMenu* menu = nullptr;
    // The search ends at this control. If it finds nothing the caller goes on to the default
    // handling, which offers the request to the parent window.
    for (TWinControl* c = target; c && !menu; c = c == this ? nullptr : c->FParent)
        if (c->PopupMenu && c->PopupMenu->AutoPopup)
            menu = c->PopupMenu;
    if (!menu)
        return false;
    int x = GET_X_LPARAM(at);
    int y = GET_Y_LPARAM(at);
    if (x == -1 && y == -1) { // from the keyboard: at the control's corner
        RECT r{};
        GetWindowRect(target->Handle(), &r);
        x = r.left;
        y = r.top;
    }
    menu->Popup(x, y);
    return true;
}

// Every message of the window passes here. The lookup entry and the handle are cleared only after
// WM_NCDESTROY has been handled, so that the handling still finds both.
LRESULT TWinControl::Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    // An error is shown and the window goes on working.
    Guarded(this, [&] {
        if (FMessageHooks.empty()) {
            WndProc(message);
            return;
        }
        TMessagePassOn(this, hwnd, FMessageHooks).Run(message);
    });
    if (msg == WM_NCDESTROY) {
        Detach(hwnd);
        // A window that is no longer this control's current one must not clear the state of its
        // successor.
        if (FHandle == hwnd) {
            FHandle = nullptr;
            FSubclassed = false;
            FClassProc = nullptr;
            FChainProc = 0;
        }
    }
    return message.Result;
}

// Calls the class's procedure directly when that gives the same result as sending: no hooks,
// nobody else's procedure on the window, and the calling thread owns it. This bypasses WndProc, so
// an override there may not see messages sent this way.
LRESULT TWinControl::SendOwnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND wnd = Handle();
    if (FClassProc && FMessageHooks.empty() && GetWindowLongPtrW(wnd, GWLP_WNDPROC) == FChainProc &&
        GetWindowThreadProcessId(wnd, nullptr) == GetCurrentThreadId())
        return CallWindowProcW(FClassProc, wnd, msg, wParam, lParam);
    return SendMessageW(wnd, msg, wParam, lParam);
}

// Null and a hook already present are ignored, so one RemoveMessageHook always undoes the
// registration. The hook is not owned and must be removed before it is destroyed.
void TWinControl::AddMessageHook(TMessageHook* hook) {
    if (hook && !HasMessageHook(hook))
        FMessageHooks.push_back(hook);
}

void TWinControl::RemoveMessageHook(TMessageHook* hook) {
    FMessageHooks.erase(std::remove(FMessageHooks.begin(), FMessageHooks.end(), hook),
                        FMessageHooks.end());
}

bool TWinControl::HasMessageHook(const TMessageHook* hook) const {
    return std::find(FMessageHooks.begin(), FMessageHooks.end(), hook) != FMessageHooks.end();
}

// Called by a hook to let the message continue. A hook that does not call it stops the message
// there, and WndProc never sees it.
void TMessagePassOn::operator()(TMessage& message) {
    Run(message);
}

void TMessagePassOn::Run(TMessage& message) {
    // A hook removed while the message is on its way is passed over.
    while (FNext > 0) {
        // FNext is lowered before the hook runs, so when the hook passes the message on, the
        // search resumes with the next one and cannot meet the same hook again.
        TMessageHook* hook = FChain[--FNext];
        if (FControl->HasMessageHook(hook)) {
            hook->HookMessage(FWnd, message, *this);
            return;
        }
    }
    FControl->WndProc(message);
}

LRESULT CALLBACK TWinControl::StandardWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Dispatch guards the control's own handling; nothing else here throws.
    TWinControl* self = FromHandle(hwnd);
    // A top-level window gets some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE. They
    // find no control yet and go to DefWindowProc below.
    if (!self && msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = static_cast<TWinControl*>(cs->lpCreateParams);
        if (self) {
            self->FHandle = hwnd;
            Attach(hwnd, self);
        }
    }
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->Dispatch(hwnd, msg, wParam, lParam);
}

// Takes the control from the subclass data, so no table lookup is needed for each message.
LRESULT CALLBACK TWinControl::ControlSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                  UINT_PTR id, DWORD_PTR control) {
    // Dispatch guards the control's own handling; nothing else here throws.
    const LRESULT result =
        reinterpret_cast<TWinControl*>(control)->Dispatch(hwnd, msg, wParam, lParam);
    // The window's last message: the control has let go of it.
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, ControlSubclassProc, id);
    return result;
}

void THiddenWindow::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WindowClass = FClassName;
    // Without WS_CHILD, CreateHandle leaves out WS_VISIBLE, so the window is created hidden
    // whatever FVisible says.
    params.Style = WS_POPUP;
    params.ExStyle = WS_EX_TOOLWINDOW;
}
