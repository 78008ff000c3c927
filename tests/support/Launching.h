// Helpers for tests that start programs: the marker program's records,
// shortcuts, and registry and environment changes that are undone
// afterwards. Child processes that never outlive a test (ChildProcess) and
// Linux paths made Windows ones (WindowsPathOf) come with it. Every text
// (paths, names, values, command lines) is UTF-8.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "support/FileTree.h" // WindowsPathOf
#include "platform/Handles.h"
#include "support/TopWindows.h" // ChildProcess

// The folder part of a relative or full path, without its last
// backslash ("." when there is none); double-byte characters respected.
std::string ParentOf(const std::string& path);

// One start of the marker program, as it saw itself.
struct MarkerRecord {
    std::string CommandLine;
    std::string Folder; // current folder
    std::string Exe;    // its own path
    unsigned Flags = 0; // STARTUPINFO.dwFlags
    unsigned Show = 0;  // STARTUPINFO.wShowWindow
};

// The complete records in the marker's output file (none if it is missing);
// the marker writes them in UTF-8.
std::vector<MarkerRecord> ReadMarkerRecords(const std::string& file);
// Waits (handling this thread's messages) until the file holds `count`
// records or the timeout passes; returns what it holds then.
std::vector<MarkerRecord> WaitForMarkerRecords(const std::string& file, size_t count,
                                               DWORD timeoutMs = 10000);

// Sets an environment variable of this process; restores it when it goes.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string FName;
    bool FHadValue = false;
    std::string FOldValue;
};

// Sets a registry value (REG_SZ, written with the W functions; empty name:
// the key's default value);
// puts back the old value, or removes the keys it created, when it goes.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(HKEY root, std::string subKey, std::string name, const std::string& value);
    ~ScopedRegistryValue();
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;
    bool Ok() const { return FOk; }

private:
    HKEY FRoot;
    std::string FSubKey, FName;
    bool FOk = false;
    std::vector<std::string> FCreatedKeys; // leaf first
    bool FHadValue = false;
    DWORD FOldType = 0;
    std::string FOldValue;
};

// Removes a registry key (with no subkeys) for a while; puts its default
// value back when it goes. Does nothing if the key does not exist.
class ScopedRegistryKeyRemoval {
public:
    ScopedRegistryKeyRemoval(HKEY root, std::string subKey);
    ~ScopedRegistryKeyRemoval();
    ScopedRegistryKeyRemoval(const ScopedRegistryKeyRemoval&) = delete;
    ScopedRegistryKeyRemoval& operator=(const ScopedRegistryKeyRemoval&) = delete;

private:
    HKEY FRoot;
    std::string FSubKey;
    bool FRemoved = false;
    std::vector<std::pair<std::string, std::string>> FValues; // name, REG_SZ data
};

// Writes a shortcut file through the shell's link object; false on failure.
bool MakeShortcut(const std::string& linkPath, const std::string& target,
                  const std::string& arguments = "", const std::string& workDir = "");
