// Loaded into dorvane.exe before it runs: points the program's import of
// Shell_NotifyIconA at a stand-in that refuses the first adds, as the shell
// does at a logon before the taskbar exists. How many comes from the
// environment variable DORVANE_REFUSED_ADDS (inherited from the test).
#include <cstdlib>
#include <cstring>

#include <windows.h>
#include <shellapi.h>

namespace {

using NotifyFunc = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAA);
NotifyFunc RealNotify = nullptr;
LONG RefusedAdds = 0;

BOOL WINAPI RefusingNotify(DWORD message, PNOTIFYICONDATAA data) {
    if (message == NIM_ADD && InterlockedDecrement(&RefusedAdds) >= 0) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    return RealNotify(message, data);
}

// The import address table entry of `function` from `dll` in the main module.
void** ImportSlot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return nullptr;
    for (auto* imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         imp->Name != 0; ++imp) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll) != 0)
            continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void InstallFault() {
    const char* count = std::getenv("DORVANE_REFUSED_ADDS");
    RefusedAdds = count ? std::atoi(count) : 0;
    void** slot = ImportSlot("shell32.dll", "Shell_NotifyIconA");
    if (!slot)
        return;
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old))
        return;
    RealNotify = reinterpret_cast<NotifyFunc>(*slot);
    *slot = reinterpret_cast<void*>(&RefusingNotify);
    VirtualProtect(slot, sizeof *slot, old, &old);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        InstallFault();
    return TRUE;
}
