// Mouse and keys through the system's input, as a user gives them: what
// SendInput makes goes the way of the hardware's input, into whatever loop
// takes it (a popup menu's own included). No test framework here.
#pragma once

#include <windows.h>

// Moves the pointer to the screen point `at`, as a mouse moves it.
void MovePointer(POINT at);
// Presses and releases a button where the pointer is.
void RightClickHere();
void LeftClickHere();
// Presses and releases a key.
void PressKey(WORD key);

// Puts the pointer back where it was when it goes: a test that moved it
// leaves the next one the pointer where it found it (over a window it
// would make hints and hover effects run).
class PointerKept {
public:
    PointerKept() { GetCursorPos(&FAt); }
    ~PointerKept() { MovePointer(FAt); }
    PointerKept(const PointerKept&) = delete;
    PointerKept& operator=(const PointerKept&) = delete;

private:
    POINT FAt{};
};
