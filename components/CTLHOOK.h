// A component that takes over the messages of a window control, or of the
// form found from it, and follows the window when it is re-created. A
// window of the library's own class (every form) hands it the messages
// through its class procedure; any other window is subclassed.
#pragma once

#include <memory>

#include "platform/Controls.h"
#include "platform/Forms.h"

enum THookTarget : unsigned char { htControl, htForm };

// Why TargetNotify is called.
enum TTargetReason : int {
    trControlRemoved = 1, // the control is being freed
    trRehook = 2,         // the hooked window was re-created: hook the target's window again
};

class TControlHook : public TComponent, private TMessageHook {
public:
    explicit TControlHook(TComponent* owner);
    ~TControlHook() override;

    void Loaded() override;

    TWinControl* Control() const { return FControl; }
    void SetControl(TWinControl* value);

    // The window hooked at the moment; null when nothing is hooked.
    HWND HookedWnd() const { return FHookedWnd; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

    THookTarget Target() const { return FTarget; }
    void SetTarget(THookTarget value);

    virtual void TargetNotify(TTargetReason reason);
    // Every message of the hooked window after the component's own
    // bookkeeping; by default it goes on to the window's previous procedure.
    virtual void HookedWndProc(HWND wnd, TMessage& message);

    TWinControl* GetHookTarget() const;
    void SetHooked(bool enable);

private:
    void HookMessage(HWND wnd, TMessage& message, TMessagePassOn& passOn) override;
    static LRESULT CALLBACK HookProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    void HookWndProc(HWND wnd, TMessage& message);
    // Takes this component out of the window's chain of procedures.
    void Unhook(HWND wnd);

    THookTarget FTarget = htControl;
    TWinControl* FControl = nullptr;
    HWND FHookedWnd = nullptr;
    // The control of our own class whose procedure hands this component its
    // messages, and how a message goes on from here; null when subclassed.
    TWinControl* FHookedControl = nullptr;
    TMessagePassOn* FPassOn = nullptr;
    // The window's procedure right after this component hooked it; another
    // one there at the unhook was put over it by someone else.
    LONG_PTR FHookedProc = 0;
    // A re-hook request still queued when the component goes finds nobody.
    std::shared_ptr<TControlHook*> FSelf;
};
