// Display scale. Every position, size and font height of the program is
// given for 96 pixels per inch and scaled to the display's.
#pragma once

#include <windows.h>

// The resolution the program's figures are given for.
constexpr int kDesignDpi = 96;
// WM_DPICHANGED: a window moved to a monitor of another resolution.
constexpr UINT kDpiChangedMessage = 0x02E0;

// A 96-DPI figure at `dpi`, rounded as the system rounds.
inline int ScaleForDpi(int value, int dpi) {
    return MulDiv(value, dpi, kDesignDpi);
}
// The resolution of the system (of the primary display for a program that
// is not aware of per-monitor resolutions).
int SystemDpi();
// The resolution of the window's monitor; the system's on systems that know
// only one.
int WindowDpi(HWND hwnd);
// The system's small-icon size, the size the shell's small icons come in
// (image lists, menus, the notification area).
int SmallIconSize();
// The system's small-icon size for a window at `dpi`.
int SmallIconSizeForDpi(int dpi);
