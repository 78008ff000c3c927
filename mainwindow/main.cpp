// Program entry.
#include <windows.h>
#include <commctrl.h>

#include "MyFileOperation.h"
#include "UnMein.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    Application->Initialize();
    auto* form = Application->CreateForm<TFmMein>();
    try {
        char exe[MAX_PATH + 1] = {};
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        const std::string list = AddSlash(ExtractFileDir(exe)) + "default.dvn";
        if (FileExists(list)) {
            form->FRegistList->LoadFromFile(list);
            form->ClearCatalogue();
            form->BuildCatalogue();
        }
    } catch (...) {
        Application->HandleException(form);
    }
    form->SetCaption("Dorvane v1.00");
    Application->Run();
    delete form;
    return 0;
}
