#include "mainwindow/ProgramLifetime.h"

#include "platform/Forms.h"
#include "platform/Guarded.h"
#include "platform/Menus.h"
#include "launch/ShellLink.h"
#include "platform/UiThread.h"
#include "components/TrayIcon.h"

TProgramLifetime::TProgramLifetime() {
    // A piece that cannot start is reported; it is made again when first
    // needed, and its error shows there if it still cannot.
    StartComApartment();
    Guarded(nullptr, [] { StartPopupOwner(); });
    Guarded(nullptr, [] { StartUiThreadQueue(); });
}

TProgramLifetime::~TProgramLifetime() {
    // Each step is guarded on its own: one that fails is shown, and the
    // next ones still run.
    Guarded(nullptr, [] { Application->Shutdown(); });
    Guarded(nullptr, [] { StopTrayIcons(); });
    Guarded(nullptr, [] { StopCallbackWindow(); });
    Guarded(nullptr, [] { StopUiThreadQueue(); });
    Guarded(nullptr, [] { StopPopupOwner(); });
    StopComApartment();
}
