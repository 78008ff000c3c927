// A tiny program for the launch tests: it appends one record of how it was
// started (command line, working folder, own path and the show request of
// its startup information) to the file named by DORVANE_MARKER_OUT, or to
// "<its own path>.out" when that variable is not set. The texts are read
// from Windows in UTF-16 and written as UTF-8, so that names outside the
// ANSI code page arrive as they were.
#include <windows.h>

#include <string>

namespace {

std::string Utf8Of(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n - 1));
    return utf8;
}

// Long enough for any path Windows gives (32,767 characters at most).
const DWORD kLongest = 32768;

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::wstring buffer(kLongest, L'\0');
    std::wstring self;
    const DWORD own = GetModuleFileNameW(nullptr, buffer.data(), kLongest);
    if (own > 0 && own < kLongest)
        self.assign(buffer.data(), own);
    std::wstring target;
    const DWORD n = GetEnvironmentVariableW(L"DORVANE_MARKER_OUT", buffer.data(), kLongest);
    if (n > 0 && n < kLongest)
        target.assign(buffer.data(), n);
    else
        target = self + L".out";

    std::wstring folder;
    const DWORD cwd = GetCurrentDirectoryW(kLongest, buffer.data());
    if (cwd > 0 && cwd < kLongest)
        folder.assign(buffer.data(), cwd);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);

    const std::string record =
        "cmdline=" + Utf8Of(GetCommandLineW()) + "\r\n" + "cwd=" + Utf8Of(folder.c_str()) + "\r\n" +
        "exe=" + Utf8Of(self.c_str()) + "\r\n" + "flags=" + std::to_string(startup.dwFlags) +
        "\r\n" + "show=" + std::to_string(startup.wShowWindow) + "\r\n" + "end\r\n";

    // One write per record, so that a reader never sees half of one.
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE file = CreateFileW(target.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
            CloseHandle(file);
            return written == record.size() ? 0 : 2;
        }
        Sleep(20); // another marker holds the file
    }
    return 1;
}
