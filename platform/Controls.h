// Window controls: a component with a real window, created on demand.
#pragma once

#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Dpi.h"
#include "platform/Graphics.h"

class TPopupMenu;
class TWinControl;
using TControl = TWinControl;

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};
using TShiftState = unsigned;
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;

struct TCreateParams {
    std::string WindowClass; // the class to create
    // Registered by this library, with the procedure that dispatches to the
    // control; a window of any other class is subclassed.
    bool OwnClass = false;
    DWORD Style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ExStyle = 0;
};

class TMessagePassOn;

// Sees the messages of a control's window ahead of the control itself: the
// procedure that dispatches to the control (its class's, or its subclass's)
// hands them over, so that no window is subclassed twice (under Wine every
// subclass on a window costs on each of its messages, and the main form
// gets several for each tree item).
class TMessageHook {
public:
    // Handles `message`, and hands it on with `passOn` unless done with it.
    virtual void HookMessage(HWND wnd, TMessage& message, TMessagePassOn& passOn) = 0;

protected:
    ~TMessageHook() = default;
};

class TWinControl : public TComponent {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* parent);
    TWinControl* Controls(int index) const { return FChildren.at(static_cast<size_t>(index)); }

    // The window handle; reading it creates the window (and its parent's).
    HWND Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    void DestroyHandle();
    // Destroys the window and makes a new one at once.
    void RecreateWnd();

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    virtual void SetBounds(int left, int top, int width, int height);
    // Places the control by figures given at 96 DPI, scaled to the
    // resolution of its window, and again whenever that changes.
    void SetDesignBounds(int left, int top, int width, int height);
    // The resolution of the top-level window that holds this control.
    int Dpi();
    // A 96-DPI figure at this control's resolution.
    int Scaled(int value) { return ScaleForDpi(value, Dpi()); }
    // A top-level window takes a new resolution: the controls on it go to
    // their scaled places and get fonts of the new size. The window's own
    // rectangle is the caller's to set.
    void ChangeDpi(int dpi);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    TFont* Font() { return &FFont; }
    // Uses the parent's font (the default) or this control's own.
    bool ParentFont = true;
    std::string Hint;
    bool ShowHint = false;
    TPopupMenu* PopupMenu = nullptr;

    TNotifyEvent OnClick;
    TKeyEvent OnKeyDown;
    TMouseEvent OnMouseDown;

    // The control whose window this is, for windows made by this library.
    static TWinControl* FromHandle(HWND hwnd);

    // A message of the program's own to this control's window, for the
    // class's handling, as SendMessage would deliver it: only messages that
    // the control's WndProc passes on as they are (a tree's items), which
    // the program sends by the thousand. Under Wine a message through the
    // system's subclassing looks the window's chain up in a window property
    // more than once, each a round trip to the window server: 11,000 items
    // take 1.7 s so, 20 ms without. While nothing is over the control's own
    // subclass (no message hook, the window's procedure the one the
    // subclassing put there) the control would only hand the message on, so
    // it goes straight to the class's procedure. A procedure put over the
    // window in place of the chain's (as tests and older tools do) sees
    // these messages; a subclass someone else adds with SetWindowSubclass
    // cannot be seen from here, and does not.
    LRESULT SendOwnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // The newest hook sees a message first. A hook stays with the control,
    // whichever window it has, until it is removed.
    void AddMessageHook(TMessageHook* hook);
    void RemoveMessageHook(TMessageHook* hook);

protected:
    virtual void CreateParams(TCreateParams& params);
    // After the window exists: set up what needs the handle.
    virtual void CreateWnd();
    // Before the window goes: read back what the window held.
    virtual void DestroyWnd();
    virtual void WndProc(TMessage& message);
    // The window's own handling: DefWindowProc for a window of this
    // library's class, the rest of the subclass chain for any other. Only
    // while the control handles one of its window's messages.
    void DefaultHandler(TMessage& message);
    // Parent-side notifications routed to the child they concern.
    virtual void CNCommand(TMessage& message);
    virtual void CNNotify(TMessage& message);
    // WM_CTLCOLOR* for this control's window: true when it chose the colours.
    virtual bool CNCtlColor(HDC dc, LRESULT& brush);
    // WM_DRAWITEM for an owner-drawn control.
    virtual void CNDrawItem(const DRAWITEMSTRUCT& item);
    TFont* EffectiveFont();
    void ApplyFont();
    // After the resolution changed: what a control sizes by itself.
    virtual void DpiChanged();

    std::string FCaption;

private:
    static LRESULT CALLBACK StandardWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ControlSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                UINT_PTR id, DWORD_PTR control);
    static void RegisterOwnClass(const std::string& name);
    void CreateHandle();
    // Shows the context menu that a request for `window` (this window or
    // one inside it) at the screen point `at` asks for; false when none of
    // the controls concerned has one.
    bool ContextMenuFor(HWND window, LPARAM at);
    LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void ApplyDesignBounds();
    void RescaleChildren();

    friend class TMessagePassOn;
    bool HasMessageHook(const TMessageHook* hook) const;

    TWinControl* FParent = nullptr;
    std::vector<TWinControl*> FChildren;
    std::vector<TMessageHook*> FMessageHooks; // oldest first
    HWND FHandle = nullptr;
    bool FSubclassed = false; // a window of a system class
    // The class's procedure when the control's subclass is the chain's last
    // (nothing was put on the window while it was made); null otherwise.
    WNDPROC FClassProc = nullptr;
    // The window's procedure as the subclassing left it: another one there
    // was put over the whole chain by someone else.
    LONG_PTR FChainProc = 0;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FHasDesignBounds = false;
    RECT FDesignBounds{}; // left, top, width, height at 96 DPI
    int FDpi = 0;         // a top-level window's resolution; 0 until known
    bool FVisible = true;
    bool FEnabled = true;
    TFont FFont;
};

// Hands a hooked message on to the hook before (older than) the one it was
// given to, or to the control itself after the oldest.
class TMessagePassOn {
public:
    void operator()(TMessage& message);

private:
    friend class TWinControl;
    TMessagePassOn(TWinControl* control, HWND wnd, std::vector<TMessageHook*> chain)
        : FControl(control), FWnd(wnd), FChain(std::move(chain)), FNext(FChain.size()) {}
    // Runs the next hook still on the control, or the control itself.
    void Run(TMessage& message);

    TWinControl* FControl;
    HWND FWnd;
    std::vector<TMessageHook*> FChain; // as the message found them
    size_t FNext;                      // the hooks below this one are still to run
};

// A window nobody sees, of a class of its own, for what reaches top-level
// windows only (the taskbar's broadcast, hotkeys); subclasses answer those
// messages in WndProc.
class THiddenWindow : public TWinControl {
public:
    explicit THiddenWindow(const char* className) : TWinControl(nullptr), FClassName(className) {
        SetVisible(false);
    }

protected:
    void CreateParams(TCreateParams& params) override;

private:
    const char* FClassName;
};
