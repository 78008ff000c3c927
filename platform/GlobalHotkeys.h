// Keys that reach the program from whatever window has the keyboard
// (RegisterHotKey), each held for as long as its registration object lives.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <windows.h>

#include "platform/Controls.h"

// The system's answer when another program holds the combination.
constexpr DWORD kHotkeyHeldElsewhere = ERROR_HOTKEY_ALREADY_REGISTERED; // 1409
static_assert(kHotkeyHeldElsewhere == 1409, "the error of a key another program holds");

// A hidden window of this thread that the hotkeys are registered on. Its
// keys are released before the window goes, whichever way the owner ends.
class THotkeyWindow {
public:
    THotkeyWindow();
    ~THotkeyWindow();
    THotkeyWindow(const THotkeyWindow&) = delete;
    THotkeyWindow& operator=(const THotkeyWindow&) = delete;

    // Holds `modifiers` (MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN) and the
    // virtual-key code under `id` instead of what `id` held before; 0 when
    // the system gave it, otherwise its error (kHotkeyHeldElsewhere for a
    // key another program holds), and `id` then holds nothing.
    DWORD Register(int id, UINT modifiers, UINT key);
    // Lets the key of `id` go; nothing when it holds none.
    void Release(int id);
    bool Holds(int id) const { return FHeld.count(id) != 0; }
    HWND Handle() const;

    // The key of `id` was pressed. Runs from the message loop of this
    // thread, also from a menu's or a box's.
    std::function<void(int id)> OnHotkey;

private:
    // The hidden window itself, of a class of its own whose procedure hands
    // WM_HOTKEY to its owner.
    class TReceiver;
    void Message(TMessage& message);
    std::map<int, bool> FHeld;
    std::unique_ptr<TReceiver> FWindow;
};
