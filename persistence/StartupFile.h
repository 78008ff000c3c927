// The choice of the startup list file from the Load setting.
#pragma once

#include <string>

// The file name every fresh program folder starts with.
extern const char kDefaultListFile[];

// True for a path that begins with a drive letter and a colon, or with a
// backslash.
bool IsFullPath(const std::string& path);

// The startup file for the Load setting `value` in the program folder
// `appDir` (with its trailing backslash): the bare default name goes into
// appDir; a name that exists as a file stays; a relative name goes into
// appDir; a full path stays even when nothing exists there yet.
std::string ResolveStartupFile(const std::string& value, const std::string& appDir);
