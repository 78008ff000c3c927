// A DLL as someone might leave it beside the program under a system DLL's
// name: when loaded, it leaves the file "planted.mark" in its own folder.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    // The program's folder may have any name: ask for it in UTF-16.
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size())
        return TRUE;
    while (n > 0 && path[n - 1] != L'\\')
        --n;
    path.resize(n);
    path += L"planted.mark";
    HANDLE mark = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (mark != INVALID_HANDLE_VALUE)
        CloseHandle(mark);
    return TRUE;
}
