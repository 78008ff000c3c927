// Program entry: splash first, then the hidden main window, then the
// message loop; the forms and the process-wide pieces end before WinMain
// does.
#include <windows.h>
#include <commctrl.h>

#include "platform/Guarded.h"
#include "mainwindow/ProgramLifetime.h"
#include "mainwindow/UnMein.h"
#include "mainwindow/Unopen.h"

namespace {

// The program is often unpacked into folders anyone can write to (a
// download folder, a USB stick): a DLL placed beside it, or in the current
// folder, must never be loaded in place of a system one. Both calls are
// looked up, so that systems without them still start.
void LoadDllsFromSystemFolderOnly() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel)
        return;
    using SetDefaultDllDirectoriesFunc = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryFunc = BOOL(WINAPI*)(LPCWSTR);
    constexpr DWORD kSearchSystem32 = 0x00000800; // LOAD_LIBRARY_SEARCH_SYSTEM32
    if (auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunc>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories"))))
        setDefault(kSearchSystem32);
    if (auto setDirectory = reinterpret_cast<SetDllDirectoryFunc>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW"))))
        setDirectory(L""); // drops the current folder from the search
}

// Before every other static object, not only before WinMain: none of them
// may load a DLL by name while the program's folder is still searched.
struct TDllSearchFirst {
    TDllSearchFirst() { LoadDllsFromSystemFolderOnly(); }
} const DllSearchFirst __attribute__((init_priority(101)));

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const TProgramLifetime lifetime;
    // An error that escapes the start or the loop is shown; the forms are
    // then destroyed (and save) all the same.
    return Guarded(nullptr, 1, [instance] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&controls);
        Application->Initialize();
        Application->Icon()->LoadFromResourceName(instance, "MAINICON");

        FmOpen = new TFmOpen(Application);
        FmOpen->ShowAndPaint();

        Application->ShowMainForm = false;
        Application->CreateForm<TFmMein>();
        Application->Run();
        return 0;
    });
}
