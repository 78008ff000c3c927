// A component that takes over the messages of a window control, or of the
// form found from it, and follows the window when it is re-created. The
// control hands it the messages ahead of its own handling, through the
// procedure by which its window reaches it: the class procedure of the
// library's own class (every form), the control's subclass for any other.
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
    // bookkeeping; by default it goes on to the control (and the hooks
    // older than this one).
    virtual void HookedWndProc(HWND wnd, TMessage& message);

    TWinControl* GetHookTarget() const;
    void SetHooked(bool enable);

private:
    void HookMessage(HWND wnd, TMessage& message, TMessagePassOn& passOn) override;
    void HookWndProc(HWND wnd, TMessage& message);

    THookTarget FTarget = htControl;
    TWinControl* FControl = nullptr;
    HWND FHookedWnd = nullptr;
    // The control that hands this component its messages, and how the one
    // at hand goes on from here.
    TWinControl* FHookedControl = nullptr;
    TMessagePassOn* FPassOn = nullptr;
    // A re-hook request still queued when the component goes finds nobody.
    std::shared_ptr<TControlHook*> FSelf;
};
