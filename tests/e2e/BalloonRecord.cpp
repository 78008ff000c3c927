// Loaded into dorvane.exe before it runs: every balloon the program asks
// the shell for is appended to the file named by DORVANE_BALLOON_OUT
// (inherited from the test), title and text in UTF-8, each balloon ending
// with a line "--". The shell is still asked as before.
#include <windows.h>
#include <shellapi.h>

#include "support/ImportPatch.h"

namespace {

using NotifyFunc = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
NotifyFunc RealNotify = nullptr;

void Append(HANDLE file, const wchar_t* text) {
    char bytes[2048] = {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    DWORD written = 0;
    if (n > 1)
        WriteFile(file, bytes, static_cast<DWORD>(n - 1), &written, nullptr);
    WriteFile(file, "\n", 1, &written, nullptr);
}

BOOL WINAPI RecordingNotify(DWORD message, PNOTIFYICONDATAW data) {
    wchar_t out[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"DORVANE_BALLOON_OUT", out, MAX_PATH);
    if (length > 0 && length < MAX_PATH && message == NIM_MODIFY && (data->uFlags & NIF_INFO) &&
        data->cbSize >= NOTIFYICONDATAW_V2_SIZE) {
        HANDLE file = CreateFileW(out, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            Append(file, data->szInfoTitle);
            Append(file, data->szInfo);
            Append(file, L"--");
            CloseHandle(file);
        }
    }
    return RealNotify(message, data);
}

void Install() {
    for (void** slot : ImportSlots("Shell_NotifyIconW")) {
        RealNotify = reinterpret_cast<NotifyFunc>(*slot);
        WriteImportSlot(slot, reinterpret_cast<void*>(&RecordingNotify));
    }
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        Install();
    return TRUE;
}
