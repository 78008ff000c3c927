// Starts Wine's desktop process for a test run and returns at once.
//
// The first window made in a Wine session starts that process, and it lives
// until the session ends. Started by a test, it would inherit the test's
// output pipe and keep CTest waiting for it; started by this program, from
// the test script with its output sent elsewhere, it holds no pipe of CTest's.
#include <windows.h>

int main() {
    // Asking for the desktop window is what makes Wine start the process.
    return GetDesktopWindow() != nullptr ? 0 : 1;
}
