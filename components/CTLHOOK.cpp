#include "components/CTLHOOK.h"

#include <algorithm>
#include <utility>

TControlHook::TControlHook(TComponent* owner) : TComponent(owner) {
    FHookInstance.reset(
        MakeObjectInstance([this](HWND wnd, TMessage& message) { HookWndProc(wnd, message); }));
    FUtilWnd.reset(
        AllocateHWnd([this](HWND wnd, TMessage& message) { UtilWndProc(wnd, message); }));
    FTarget = htControl;
    FHookedWnd = nullptr;
}

TControlHook::~TControlHook() {
    SetHooked(false);
    FUtilWnd.reset();
    FHookInstance.reset();
}

std::vector<TControlHook*>& TControlHook::HookedComponents() {
    static std::vector<TControlHook*> hooks;
    return hooks;
}

void TControlHook::Loaded() {
    TComponent::Loaded();
    SetControl(FControl);
}

void TControlHook::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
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

void TControlHook::HookedWndProc(HWND wnd, TMessage& message) {
    message.Result =
        FOldWndProc ? CallWindowProcW(FOldWndProc, wnd, message.Msg, message.WParam, message.LParam)
                    : DefWindowProcW(wnd, message.Msg, message.WParam, message.LParam);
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
        // Never hook one window twice: the stub would become its own
        // previous procedure. A re-hook request that finds the window
        // already hooked (the target was set again meanwhile) does nothing.
        if (FHookedWnd == wnd && IsWindow(wnd))
            return;
        SetHooked(false);
        target->FreeNotification(this);
        FOldWndProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FHookInstance.get())));
        FHookedWnd = wnd;
        HookedComponents().push_back(this);
        return;
    }
    if (!FHookedWnd)
        return;
    HWND wnd = std::exchange(FHookedWnd, nullptr);
    auto& hooks = HookedComponents();
    hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
    // Only the target's own window is given back; reading the handle must
    // not make a new window just to compare it.
    if (IsWindow(wnd) && target && target->HandleAllocated() && target->Handle() == wnd)
        Unhook(wnd);
}

void TControlHook::Unhook(HWND wnd) {
    const auto stub = reinterpret_cast<LONG_PTR>(FHookInstance.get());
    if (GetWindowLongPtrW(wnd, GWLP_WNDPROC) == stub) {
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FOldWndProc));
        return;
    }
    // Another component hooked the window after this one: it calls this
    // stub as its previous procedure, so it gets this one's predecessor.
    for (TControlHook* other : HookedComponents()) {
        if (other->FHookedWnd == wnd && other->FOldWndProc == FHookInstance.get()) {
            other->FOldWndProc = FOldWndProc;
            return;
        }
    }
    // A procedure of someone else's sits on top and calls this stub: the
    // stub stays in the chain as a plain relay to the previous procedure
    // until the window is gone, and this component takes a fresh stub.
    RelayObjectInstance(FHookInstance.release(), FOldWndProc);
    FHookInstance.reset(
        MakeObjectInstance([this](HWND w, TMessage& message) { HookWndProc(w, message); }));
}

void TControlHook::HookWndProc(HWND wnd, TMessage& message) {
    if (message.Msg == WM_DESTROY && wnd == FHookedWnd) {
        // Hook the new window only after the old one is gone.
        PostMessageW(FUtilWnd.get(), WM_REHOOK, 0, 0);
        SetHooked(false);
    }
    HookedWndProc(wnd, message);
}

void TControlHook::UtilWndProc(HWND wnd, TMessage& message) {
    // The utility window's procedure guards this: an error is shown.
    if (message.Msg == WM_REHOOK)
        TargetNotify(trRehook);
    message.Result = DefWindowProcW(wnd, message.Msg, message.WParam, message.LParam);
}
