// Shortcut (.lnk) resolution through the shell's link object. The main
// thread joins a single-threaded COM apartment when the program starts and
// leaves it at exit.
#pragma once

#include <string>

struct TShellOptions {
    std::string Path;    // target, at most 259 characters
    std::string WorkDir; // working folder, at most 259 characters
    std::string Args;    // arguments, at most 259 characters
    bool Ok = true;      // false when resolving raised an error
};

void ResolveShortcut(const std::string& sourcePath, TShellOptions& options);
