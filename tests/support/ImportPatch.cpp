/*
 * Redirects calls to an imported function by overwriting its address in the import table of the
 * running executable. ImportSlots finds the entries by name, WriteImportSlot changes one, and
 * ScopedImportPatch keeps the replacement in place for its own lifetime. Calls made from other
 * modules go through their own tables and are not affected.
 */
#include "support/ImportPatch.h"

#include <cstring>

#include <windows.h>

bool WriteImportSlot(void** slot, void* value) {
    DWORD old = 0;
    // Import tables are usually in read-only memory, so the page is opened for the write and its
    // old protection put back afterwards.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old))
        return false;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

std::vector<void**> ImportSlots(const char* function) {
    std::vector<void**> found;
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return found;
    for (auto* imports = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         imports->Name != 0; ++imports) {
        // Without this table the names are gone, since the loader replaces the other one's
        // contents with addresses.
        if (imports->OriginalFirstThunk == 0)
            continue;
        // Parallel arrays: each name belongs to the slot at the same index, so both pointers
        // advance together.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imports->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imports->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                found.push_back(reinterpret_cast<void**>(&slots->u1.Function));
        }
    }
    return found;
}

ScopedImportPatch::ScopedImportPatch(const char* function, void* replacement) {
    for (void** slot : ImportSlots(function)) {
        // Read before the write below; the destructor puts this address back.
        FOriginal = *slot;
        if (WriteImportSlot(slot, replacement))
            FSlots.push_back(slot);
    }
}

ScopedImportPatch::~ScopedImportPatch() {
    for (void** slot : FSlots)
        WriteImportSlot(slot, FOriginal);
}
