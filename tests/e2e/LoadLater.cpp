// Loaded into dorvane.exe before it runs. Once the program's main window
// exists, it loads the DLL named by DORVANE_LOAD_LATER by its bare name,
// as Windows and the shell load DLLs on demand (delay-loaded imports,
// shell extensions). Under Wine the system's own on-demand loads do not
// follow the program's search rule, so this stands in for them.
#include <string>

#include <windows.h>

namespace {

BOOL CALLBACK FindMainWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    if (process == GetCurrentProcessId() && std::wstring(text) == L"Dorvane v1.00") {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI LoadWhenStarted(LPVOID) {
    std::wstring name(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(L"DORVANE_LOAD_LATER", name.data(),
                                            static_cast<DWORD>(name.size()));
    if (n == 0 || n >= name.size())
        return 0;
    name.resize(n);
    for (int i = 0; i < 400; ++i) {
        bool found = false;
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&found));
        if (found) {
            LoadLibraryW(name.c_str()); // kept: the program may use it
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
