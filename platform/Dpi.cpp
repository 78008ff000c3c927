/*
 * Finds the display resolution and the small-icon size, preferring the newer user32 functions and
 * falling back when one is absent or returns 0. WindowDpi falls back to SystemDpi, which itself
 * ends at kDesignDpi, so callers never get 0 from a failed query.
 */
#include "platform/Dpi.h"

namespace {

// The per-monitor functions exist from Windows 10 (1607) on only: they are
// looked up, so that the same program runs on older systems.
template <typename F> F UserFunction(const char* name) {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    return user ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user, name)))
                : nullptr;
}

using GetDpiForSystemFn = UINT(WINAPI*)();
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);

} // namespace

int SystemDpi() {
    // Looked up once; a null result is remembered too.
    static const auto forSystem = UserFunction<GetDpiForSystemFn>("GetDpiForSystem");
    if (forSystem)
        if (const UINT dpi = forSystem())
            return static_cast<int>(dpi);
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

int WindowDpi(HWND hwnd) {
    static const auto forWindow = UserFunction<GetDpiForWindowFn>("GetDpiForWindow");
    if (forWindow && hwnd)
        if (const UINT dpi = forWindow(hwnd))
            return static_cast<int>(dpi);
    return SystemDpi();
}

int SmallIconSize() {
    return GetSystemMetrics(SM_CXSMICON);
}

int SmallIconSizeForDpi(int dpi) {
    static const auto metrics = UserFunction<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    if (metrics)
        if (const int size = metrics(SM_CXSMICON, static_cast<UINT>(dpi)))
            return size;
    // Scales the system's size by the ratio of resolutions: 16 pixels at a system DPI of 96 become
    // 24 at 144.
    return MulDiv(SmallIconSize(), dpi, SystemDpi());
}
