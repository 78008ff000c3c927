// Finding the top-level windows of a process, for the tests and the
// benchmarks that watch a program from outside or check what it left.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// The top-level windows of `process` whose class is `className`; every
// class when it is empty. In the order EnumWindows gives them.
std::vector<HWND> TopLevelWindows(DWORD process, const std::string& className = "");

// A window's class name.
std::string ClassNameOf(HWND window);
