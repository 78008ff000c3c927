// A tiny program for the launch tests: it appends one record of how it was
// started (command line, working folder, own path and the show request of
// its startup information) to the file named by DORVANE_MARKER_OUT, or to
// "<its own path>.out" when that variable is not set.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char buffer[2 * MAX_PATH] = {};
    std::string self;
    if (GetModuleFileNameA(nullptr, buffer, MAX_PATH))
        self = buffer;
    std::string target;
    const DWORD n = GetEnvironmentVariableA("DORVANE_MARKER_OUT", buffer, sizeof buffer);
    if (n > 0 && n < sizeof buffer)
        target = buffer;
    else
        target = self + ".out";

    buffer[0] = '\0';
    GetCurrentDirectoryA(sizeof buffer, buffer);
    const std::string folder = buffer;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);

    const std::string record = "cmdline=" + std::string(GetCommandLineA()) + "\r\n" +
                               "cwd=" + folder + "\r\n" + "exe=" + self + "\r\n" +
                               "flags=" + std::to_string(startup.dwFlags) + "\r\n" +
                               "show=" + std::to_string(startup.wShowWindow) + "\r\n" + "end\r\n";

    // One write per record, so that a reader never sees half of one.
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE file = CreateFileA(target.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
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
