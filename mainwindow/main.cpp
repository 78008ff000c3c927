// Program entry: splash first, then the hidden main window, then the
// message loop; the forms and the process-wide pieces end before WinMain
// does.
#include <windows.h>
#include <commctrl.h>

#include "Guarded.h"
#include "ProgramLifetime.h"
#include "UnMein.h"
#include "Unopen.h"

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
