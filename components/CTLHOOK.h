// A component that takes over the window procedure of a window control, or
// of the form found from it, and follows the window when it is re-created.
#pragma once

#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/WinUtils.h"

enum THookTarget : unsigned char { htControl, htForm };

// Why TargetNotify is called.
enum TTargetReason : int {
    trControlRemoved = 1, // the control is being freed
    trRehook = 2,         // the hooked window was re-created: hook the target's window again
};

// Posted to the component's utility window: hook the target's window again.
constexpr UINT WM_REHOOK = WM_USER + 1;

class TControlHook : public TComponent {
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
    void HookWndProc(HWND wnd, TMessage& message);
    void UtilWndProc(HWND wnd, TMessage& message);
    // Takes this component's stub out of the window's chain of procedures.
    void Unhook(HWND wnd);
    // Every component hooked at the moment, so that one of several hooks
    // on one window can leave the chain without cutting off the others.
    static std::vector<TControlHook*>& HookedComponents();

    THookTarget FTarget = htControl;
    TWinControl* FControl = nullptr;
    ObjectInstanceHandle FHookInstance;
    WNDPROC FOldWndProc = nullptr;
    HWND FHookedWnd = nullptr;
    UtilWindowHandle FUtilWnd;
};
