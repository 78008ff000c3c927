// Puts a stand-in in place of a system function for as long as the object
// lives. The program under test is linked into the test executable, so
// every call it makes to the system goes through this module's import
// table: replacing the entry there changes what the program sees, as a
// system that behaves differently would.
#pragma once

#include <vector>

// The main module's import table entries for `function` (from any DLL).
std::vector<void**> ImportSlots(const char* function);
// Writes one entry; false when its page cannot be made writable.
bool WriteImportSlot(void** slot, void* value);

class ScopedImportPatch {
public:
    // `function` is the imported name exactly (for instance
    // "SHGetFileInfoW": the program calls the ...W forms, and a stand-in
    // must have the signature of the form it replaces).
    ScopedImportPatch(const char* function, void* replacement);
    ~ScopedImportPatch();
    ScopedImportPatch(const ScopedImportPatch&) = delete;
    ScopedImportPatch& operator=(const ScopedImportPatch&) = delete;

    // True when the executable imports the function and the entry was
    // replaced.
    bool Ok() const { return !FSlots.empty(); }
    // The system's own function, for the stand-in to call.
    template <typename F> F Original() const { return reinterpret_cast<F>(FOriginal); }

private:
    std::vector<void**> FSlots;
    void* FOriginal = nullptr;
};
