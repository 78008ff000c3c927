// Shortcut (.lnk) resolution through the shell's link object, and the
// single-threaded COM apartment that the main thread joins when the
// program starts and leaves at its end.
#pragma once

#include <string>

struct TShellOptions {
    std::string Path;    // target, at most 259 characters
    std::string WorkDir; // working folder, at most 259 characters
    std::string Args;    // arguments, at most 259 characters
    bool Ok = true;      // false when resolving raised an error
};

// Joins the apartment on this thread (once); StopComApartment leaves it.
void StartComApartment();
void StopComApartment();

void ResolveShortcut(const std::string& sourcePath, TShellOptions& options);
