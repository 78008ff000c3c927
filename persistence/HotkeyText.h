// A global hotkey as the settings file keeps it and the user writes it:
// modifiers and one key joined by "+", as in "Ctrl+Alt+Space". The key is
// held as a virtual-key code, so that the keyboard layout and the state of
// the input method change nothing about which key fires.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

struct THotkey {
    UINT Modifiers = 0; // MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN
    UINT Key = 0;       // a virtual-key code
    bool operator==(const THotkey& o) const { return Modifiers == o.Modifiers && Key == o.Key; }
};

// The hotkey `text` names; nullopt for a text that names none (an unknown
// name, a modifier twice or alone, a stray "+", anything too long). Names
// are compared without regard to case, and blanks around each part are
// allowed, since users type "ctrl + alt + space" too.
std::optional<THotkey> ParseHotkey(std::string_view text);

// The text the program writes for a hotkey it made itself (from the
// settings field): modifiers in the order Ctrl, Alt, Shift, Win, then the
// key. Empty for a key that has no name here.
std::string HotkeyText(const THotkey& hotkey);

// Whether a hotkey would take over ordinary typing: without Ctrl, Alt or
// Win, a letter or Shift+letter pressed in any program would go to the
// launcher instead.
bool TakesOverTyping(const THotkey& hotkey);

// Whether Windows keeps the combination for itself: it locks the session,
// switches windows or opens its own menus with it, so that a program that
// registers it never hears it or takes it from every user of the system.
bool SystemKeepsHotkey(const THotkey& hotkey);
