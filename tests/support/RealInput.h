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
