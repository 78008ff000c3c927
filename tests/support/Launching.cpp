/*
 * Reads back what a marker program wrote about each of its starts, and makes temporary changes to
 * the environment and registry as well as shortcut files. The marker file is parsed from the
 * beginning on every call, so waiting for records means parsing again until enough are complete.
 * The scoped types change the system in their constructor and undo it in their destructor from
 * what their fields kept. Objects that touch the same variable or key must therefore go in reverse
 * order of creation.
 */
#include "support/Launching.h"

#include <objbase.h>
#include <shlobj.h>

#include "support/MenuDriver.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"

// The arithmetic takes LastDelimiter's result as a position counted from 1. For "C:\a\b" it is 5,
// so four characters, "C:\a", are kept. A backslash in first place also gives ".".
std::string ParentOf(const std::string& path) {
    const int end = LastDelimiter("\\", path);
    return end > 1 ? path.substr(0, static_cast<size_t>(end - 1)) : std::string(".");
}

namespace {

std::string FieldValue(const std::string& line, const std::string& key) {
    return line.rfind(key + "=", 0) == 0 ? line.substr(key.size() + 1) : std::string();
}

} // namespace

std::vector<MarkerRecord> ReadMarkerRecords(const std::string& file) {
    std::vector<MarkerRecord> records;
    if (GetFileAttributesW(Wide(file).c_str()) == INVALID_FILE_ATTRIBUTES)
        return records;
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (...) {
        return records; // the marker holds it just now
    }
    MarkerRecord current;
    size_t start = 0;
    // Only lines closed by CR LF are looked at, and a record counts only once its "end" line is
    // complete. A file caught in the middle of a write thus gives the finished records and leaves
    // out the rest.
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = bytes.substr(start, end - start);
        if (line == "end") {
            records.push_back(current);
            // Starts from defaults again, so that a field missing from the next record does not
            // keep this one's value.
            current = MarkerRecord();
        } else if (line.rfind("cmdline=", 0) == 0) {
            current.CommandLine = FieldValue(line, "cmdline");
        } else if (line.rfind("cwd=", 0) == 0) {
            current.Folder = FieldValue(line, "cwd");
        } else if (line.rfind("exe=", 0) == 0) {
            current.Exe = FieldValue(line, "exe");
        } else if (line.rfind("flags=", 0) == 0) {
            current.Flags = static_cast<unsigned>(std::stoul(FieldValue(line, "flags")));
        } else if (line.rfind("show=", 0) == 0) {
            current.Show = static_cast<unsigned>(std::stoul(FieldValue(line, "show")));
        }
    }
    return records;
}

std::vector<MarkerRecord> WaitForMarkerRecords(const std::string& file, size_t count,
                                               DWORD timeoutMs) {
    // The file is read once more afterwards, so the result may hold more than `count` records, or
    // fewer after a timeout; callers must check the size.
    PumpFor(timeoutMs, [&] { return ReadMarkerRecords(file).size() >= count; });
    return ReadMarkerRecords(file);
}

// ------------------------------------------------------------ environment

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : FName(std::move(name)) {
    std::vector<wchar_t> buffer(32768);
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetEnvironmentVariableW(Wide(FName).c_str(), buffer.data(), size);
    // On success the call returns the length without the NUL, but for a buffer that is too small
    // it returns the size needed. Only a result below `size` therefore describes text that is
    // really in the buffer.
    FHadValue = n > 0 && n < size;
    if (FHadValue)
        FOldValue = Utf8(std::wstring_view(buffer.data(), n));
    SetEnvironmentVariableW(Wide(FName).c_str(), Wide(value).c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    // A null value deletes the variable, which is how one that did not exist before is undone.
    SetEnvironmentVariableW(Wide(FName).c_str(), FHadValue ? Wide(FOldValue).c_str() : nullptr);
}

// ------------------------------------------------------------ registry

ScopedRegistryValue::ScopedRegistryValue(HKEY root, std::string subKey, std::string name,
                                         const std::string& value)
    : FRoot(root), FSubKey(std::move(subKey)), FName(std::move(name)) {
    // The keys on the way that do not exist yet, to be removed afterwards.
    for (std::string path = FSubKey;;) {
        HKEY existing = nullptr;
        if (RegOpenKeyExW(FRoot, Wide(path).c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS) {
            RegCloseKey(existing);
            break;
        }
        // With only "Software" present, "Software\A\B" records "Software\A\B" and then
        // "Software\A". The destructor relies on this order, because RegDeleteKeyW refuses a key
        // that still has subkeys.
        FCreatedKeys.push_back(path);
        const size_t end = path.rfind('\\');
        if (end == std::string::npos)
            break;
        path.resize(end);
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(FRoot, Wide(FSubKey).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring valueName = Wide(FName);
    // The old value is kept as the bytes it had, whatever its type.
    BYTE buffer[8192];
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &FOldType, buffer, &size) ==
        ERROR_SUCCESS) {
        FHadValue = true;
        FOldValue.assign(reinterpret_cast<const char*>(buffer), size);
    }
    const std::wstring data = Wide(value);
    // The size is in bytes and includes the final NUL: "ab" is written as (2 + 1) * 2 = 6 bytes.
    FOk = RegSetValueExW(key, valueName.c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
}

ScopedRegistryValue::~ScopedRegistryValue() {
    if (!FCreatedKeys.empty()) {
        // Deleting the keys takes the test's value with them, and a key that was just created had
        // no old value to put back.
        for (const auto& created : FCreatedKeys)
            RegDeleteKeyW(FRoot, Wide(created).c_str());
        return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(FRoot, Wide(FSubKey).c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    // The old bytes go back under their old type. They already include a final NUL if the value
    // had one, so nothing is added to the size.
    if (FHadValue)
        RegSetValueExW(key, Wide(FName).c_str(), 0, FOldType,
                       reinterpret_cast<const BYTE*>(FOldValue.data()),
                       static_cast<DWORD>(FOldValue.size()));
    else
        RegDeleteValueW(key, Wide(FName).c_str());
    RegCloseKey(key);
}

ScopedRegistryKeyRemoval::ScopedRegistryKeyRemoval(HKEY root, std::string subKey)
    : FRoot(root), FSubKey(std::move(subKey)) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(FRoot, Wide(FSubKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t data[4096];
        // Both sizes are overwritten by each call and must be set again every round; the name's is
        // in characters, the data's in bytes.
        DWORD nameSize = 256, dataSize = sizeof data, type = 0;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataSize) != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        // The size is in bytes and counts the final NUL, when there is one.
        std::wstring_view text(data, dataSize / sizeof(wchar_t));
        if (!text.empty() && text.back() == L'\0')
            text.remove_suffix(1);
        FValues.emplace_back(Utf8(std::wstring_view(name, nameSize)), Utf8(text));
    }
    RegCloseKey(key);
    // Fails when the key has subkeys. FRemoved then stays false and the destructor leaves the
    // registry alone.
    FRemoved = RegDeleteKeyW(FRoot, Wide(FSubKey).c_str()) == ERROR_SUCCESS;
}

ScopedRegistryKeyRemoval::~ScopedRegistryKeyRemoval() {
    if (!FRemoved)
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(FRoot, Wide(FSubKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    for (const auto& [name, value] : FValues) {
        const std::wstring data = Wide(value);
        RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
}

// ------------------------------------------------------------ shortcuts

bool MakeShortcut(const std::string& linkPath, const std::string& target,
                  const std::string& arguments, const std::string& workDir) {
    // The setters below change only the link object in memory. The file is written by Save at the
    // end, so an earlier failure leaves nothing on disk.
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out())))
        return false;
    if (FAILED(link->SetPath(Wide(target).c_str())))
        return false;
    if (!arguments.empty() && FAILED(link->SetArguments(Wide(arguments).c_str())))
        return false;
    if (!workDir.empty() && FAILED(link->SetWorkingDirectory(Wide(workDir).c_str())))
        return false;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())))
        return false;
    return SUCCEEDED(file->Save(Wide(linkPath).c_str(), TRUE));
}
