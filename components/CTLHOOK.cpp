#include "components/CTLHOOK.h"

#include <utility>

#include "platform/Guarded.h"
#include "platform/UiThread.h"

TControlHook::TControlHook(TComponent* owner)
    : TComponent(owner), FSelf(std::make_shared<TControlHook*>(this)) {
    StartUiThreadQueue(); // where the re-hook requests go
    FTarget = htControl;
    FHookedWnd = nullptr;
}

TControlHook::~TControlHook() {
    *FSelf = nullptr;
    SetHooked(false);
}

void TControlHook::Loaded() {
    TComponent::Loaded();
    SetControl(FControl);
}

void TControlHook::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component != nullptr && component == FHookedControl) {
        // Its window went before it, and took the hook along.
        FHookedControl = nullptr;
        FHookedWnd = nullptr;
    }
    if (operation == opRemove && component != nullptr && component == FControl)
        TargetNotify(trControlRemoved);
}

void TControlHook::SetControl(TWinControl* value) {
    SetHooked(false);
    FControl = value;
    // Asked here too, so that a control set while nothing can be hooked
    // (design mode) is still forgotten when it goes.
    if (value)
        value->FreeNotification(this);
    SetHooked(true);
}

void TControlHook::SetTarget(THookTarget value) {
    SetHooked(false);
    FTarget = value;
    SetHooked(true);
}

void TControlHook::TargetNotify(TTargetReason reason) {
    if (reason == trControlRemoved)
        FControl = nullptr;
    else
        SetHooked(true);
}

void TControlHook::HookedWndProc(HWND, TMessage& message) {
    if (FPassOn)
        (*FPassOn)(message);
}

TWinControl* TControlHook::GetHookTarget() const {
    if (FTarget == htControl)
        return FControl;
    // The owner chain, not the parent chain: the form that holds the parts.
    const TComponent* start = FControl ? static_cast<const TComponent*>(FControl) : this;
    for (const TComponent* c = start; c != nullptr; c = c->Owner())
        if (auto* form = dynamic_cast<const TForm*>(c))
            return const_cast<TForm*>(form);
    return nullptr;
}

void TControlHook::SetHooked(bool enable) {
    if (Designing())
        return;
    TWinControl* target = GetHookTarget();
    if (enable) {
        HWND wnd = target ? target->Handle() : nullptr;
        if (!wnd) {
            if (FTarget == htForm)
                throw Exception("フック先を特定できません。");
            return;
        }
        // A re-hook request that finds the window already hooked (the
        // target was set again meanwhile) does nothing.
        if (FHookedWnd == wnd && IsWindow(wnd))
            return;
        SetHooked(false);
        target->FreeNotification(this);
        // The procedure that dispatches to the control (its class's, or the
        // control's own subclass) hands this component the messages.
        target->AddMessageHook(this);
        FHookedControl = target;
        FHookedWnd = wnd;
        return;
    }
    if (!FHookedWnd)
        return;
    FHookedWnd = nullptr;
    if (TWinControl* control = std::exchange(FHookedControl, nullptr))
        control->RemoveMessageHook(this);
}

void TControlHook::HookMessage(HWND wnd, TMessage& message, TMessagePassOn& passOn) {
    // Nested messages (sent while this one is handled) bring their own.
    TMessagePassOn* const outer = std::exchange(FPassOn, &passOn);
    // An error is shown and the window goes on working.
    Guarded(this, [&] { HookWndProc(wnd, message); });
    FPassOn = outer;
}

void TControlHook::HookWndProc(HWND wnd, TMessage& message) {
    if (message.Msg == WM_DESTROY && wnd == FHookedWnd) {
        // Hook the new window only after the old one is gone.
        const std::weak_ptr<TControlHook*> self = FSelf;
        PostToUiThread([self] {
            const auto alive = self.lock();
            if (alive && *alive)
                (*alive)->TargetNotify(trRehook);
        });
        SetHooked(false);
    }
    HookedWndProc(wnd, message);
}
