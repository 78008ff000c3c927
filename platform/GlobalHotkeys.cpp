#include "platform/GlobalHotkeys.h"

namespace {
// MOD_NOREPEAT, which the headers give only to programs for Windows 7 and
// later; older systems refuse it, and are asked again without it.
constexpr UINT kNoRepeat = 0x4000;
} // namespace

class THotkeyWindow::TReceiver : public THiddenWindow {
public:
    explicit TReceiver(THotkeyWindow& owner)
        : THiddenWindow("TDorvaneHotkeyWindow"), FOwner(owner) {}

protected:
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_HOTKEY)
            FOwner.Message(message);
        else
            THiddenWindow::WndProc(message);
    }

private:
    THotkeyWindow& FOwner;
};

THotkeyWindow::THotkeyWindow() : FWindow(std::make_unique<TReceiver>(*this)) {
    FWindow->Handle();
}

HWND THotkeyWindow::Handle() const {
    return FWindow->Handle();
}

THotkeyWindow::~THotkeyWindow() {
    // Each key goes while its window is still there to name it.
    while (!FHeld.empty())
        Release(FHeld.begin()->first);
}

DWORD THotkeyWindow::Register(int id, UINT modifiers, UINT key) {
    Release(id);
    // A key held down does not fire again and again: a second press is
    // the user's, and it closes what the first one opened.
    bool registered = RegisterHotKey(Handle(), id, modifiers | kNoRepeat, key) != FALSE;
    DWORD error = registered ? 0 : GetLastError();
    if (!registered && error == ERROR_INVALID_PARAMETER) {
        registered = RegisterHotKey(Handle(), id, modifiers, key) != FALSE;
        error = registered ? 0 : GetLastError();
    }
    if (registered) {
        FHeld[id] = true;
        return 0;
    }
    return error != 0 ? error : static_cast<DWORD>(ERROR_INVALID_PARAMETER);
}

void THotkeyWindow::Release(int id) {
    if (FHeld.erase(id) != 0)
        UnregisterHotKey(Handle(), id);
}

void THotkeyWindow::Message(TMessage& message) {
    message.Result = 0;
    const int id = static_cast<int>(message.WParam);
    if (Holds(id) && OnHotkey)
        OnHotkey(id);
}
