// Loaded into dorvane.exe before it runs. Once the program's main window
// exists, it loads the DLL named by DORVANE_LOAD_LATER by its bare name,
// as Windows and the shell load DLLs on demand (delay-loaded imports,
// shell extensions). Under Wine the system's own on-demand loads do not
// follow the program's search rule, so this stands in for them.
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

BOOL CALLBACK FindMainWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char text[64] = {};
    GetWindowTextA(window, text, sizeof text);
    if (process == GetCurrentProcessId() && std::string(text) == "Dorvane v1.00") {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI LoadWhenStarted(LPVOID) {
    const char* name = std::getenv("DORVANE_LOAD_LATER");
    if (!name)
        return 0;
    for (int i = 0; i < 400; ++i) {
        bool found = false;
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&found));
        if (found) {
            LoadLibraryA(name); // kept: the program may use it
            return 0;
        }
        Sleep(50);
    }
    return 0;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        if (HANDLE thread = CreateThread(nullptr, 0, LoadWhenStarted, nullptr, 0, nullptr))
            CloseHandle(thread);
    return TRUE;
}
