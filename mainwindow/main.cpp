// Program entry: splash first, then the hidden main window, then the
// message loop. COM is joined before this runs (ShellLink).
#include <windows.h>
#include <commctrl.h>

#include "UnMein.h"
#include "Unopen.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    Application->Initialize();
    Application->Icon()->LoadFromResourceName(instance, "MAINICON");

    FmOpen = new TFmOpen(Application);
    FmOpen->ShowAndPaint();

    Application->ShowMainForm = false;
    TFmMein* form = Application->CreateForm<TFmMein>();
    Application->Run();

    // Destroying the main window saves the list and the settings.
    delete form;
    delete FmOpen;
    return 0;
}
