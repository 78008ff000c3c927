#include "persistence/StartupFile.h"

#include "platform/SysUtils.h"

const char kDefaultListFile[] = "default.dvn";

bool IsFullPath(const std::string& path) {
    if (!path.empty() && path[0] == '\\')
        return true;
    const auto isAsciiLetter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':';
}

std::string ResolveStartupFile(const std::string& value, const std::string& appDir) {
    const std::string name = value.empty() ? std::string(kDefaultListFile) : value;
    // Byte for byte: another letter case is not the default name.
    if (name == kDefaultListFile)
        return appDir + name;
    // A relative name is looked up in the process's current folder.
    if (FileExists(name))
        return name;
    // Joining a full path to the program folder would give a name that can
    // be neither read nor created; kept, the close-time save creates it.
    if (IsFullPath(name))
        return name;
    return appDir + name;
}
