// Opening a launcher-menu entry: programs are started directly, shortcuts
// are resolved once, everything else goes to the shell's "open". Every
// step asks the path's volume, so this runs off the user-interface thread.
#pragma once

#include <string>

enum class TOpenOutcome {
    Started,        // or handed to the shell, which reports its own errors
    Unreachable,    // the volume cannot be asked (no medium, server away)
    Missing,        // the volume says the path is not there
    BrokenShortcut, // a shortcut whose target is not there
};

TOpenOutcome OpenPath(const std::string& path);

// Replaces a shortcut's path by its target; true when that exists.
bool ResolveLaunchTarget(std::string& path);
