// Loaded into dorvane.exe before it runs: points the program's import of
// Shell_NotifyIconW at a stand-in that refuses the first adds, as the shell
// does at a logon before the taskbar exists. How many comes from the
// environment variable DORVANE_REFUSED_ADDS (inherited from the test).
#include <cstdlib>

#include <windows.h>
#include <shellapi.h>

#include "support/ImportPatch.h"

namespace {

using NotifyFunc = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
NotifyFunc RealNotify = nullptr;
LONG RefusedAdds = 0;

BOOL WINAPI RefusingNotify(DWORD message, PNOTIFYICONDATAW data) {
    if (message == NIM_ADD && InterlockedDecrement(&RefusedAdds) >= 0) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    return RealNotify(message, data);
}

void InstallFault() {
    const char* count = std::getenv("DORVANE_REFUSED_ADDS");
    RefusedAdds = count ? std::atoi(count) : 0;
    for (void** slot : ImportSlots("Shell_NotifyIconW")) {
        RealNotify = reinterpret_cast<NotifyFunc>(*slot);
        WriteImportSlot(slot, reinterpret_cast<void*>(&RefusingNotify));
    }
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        InstallFault();
    return TRUE;
}
