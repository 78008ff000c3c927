#include "support/Launching.h"

#include <objbase.h>
#include <shlobj.h>

#include "support/MenuDriver.h"
#include "platform/SysUtils.h"
#include "support/TestSupport.h"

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
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return records;
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (...) {
        return records; // the marker holds it just now
    }
    MarkerRecord current;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = bytes.substr(start, end - start);
        if (line == "end") {
            records.push_back(current);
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
    PumpFor(timeoutMs, [&] { return ReadMarkerRecords(file).size() >= count; });
    return ReadMarkerRecords(file);
}

// ------------------------------------------------------------ environment

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : FName(std::move(name)) {
    char buffer[32768];
    const DWORD n = GetEnvironmentVariableA(FName.c_str(), buffer, sizeof buffer);
    FHadValue = n > 0 && n < sizeof buffer;
    if (FHadValue)
        FOldValue.assign(buffer, n);
    SetEnvironmentVariableA(FName.c_str(), value.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    SetEnvironmentVariableA(FName.c_str(), FHadValue ? FOldValue.c_str() : nullptr);
}

// ------------------------------------------------------------ registry

ScopedRegistryValue::ScopedRegistryValue(HKEY root, std::string subKey, std::string name,
                                         const std::string& value)
    : FRoot(root), FSubKey(std::move(subKey)), FName(std::move(name)) {
    // The keys on the way that do not exist yet, to be removed afterwards.
    for (std::string path = FSubKey;;) {
        HKEY existing = nullptr;
        if (RegOpenKeyExA(FRoot, path.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS) {
            RegCloseKey(existing);
            break;
        }
        FCreatedKeys.push_back(path);
        const size_t end = path.rfind('\\');
        if (end == std::string::npos)
            break;
        path.resize(end);
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(FRoot, FSubKey.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    char buffer[4096];
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key, FName.c_str(), nullptr, &FOldType, reinterpret_cast<BYTE*>(buffer),
                         &size) == ERROR_SUCCESS) {
        FHadValue = true;
        FOldValue.assign(buffer, size);
    }
    FOk =
        RegSetValueExA(key, FName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
}

ScopedRegistryValue::~ScopedRegistryValue() {
    if (!FCreatedKeys.empty()) {
        for (const auto& created : FCreatedKeys)
            RegDeleteKeyA(FRoot, created.c_str());
        return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(FRoot, FSubKey.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    if (FHadValue)
        RegSetValueExA(key, FName.c_str(), 0, FOldType,
                       reinterpret_cast<const BYTE*>(FOldValue.data()),
                       static_cast<DWORD>(FOldValue.size()));
    else
        RegDeleteValueA(key, FName.c_str());
    RegCloseKey(key);
}

ScopedRegistryKeyRemoval::ScopedRegistryKeyRemoval(HKEY root, std::string subKey)
    : FRoot(root), FSubKey(std::move(subKey)) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(FRoot, FSubKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        char name[256], data[4096];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataSize) != ERROR_SUCCESS)
            break;
        if (type == REG_SZ)
            FValues.emplace_back(std::string(name, nameSize),
                                 std::string(data, dataSize ? dataSize - 1 : 0));
    }
    RegCloseKey(key);
    FRemoved = RegDeleteKeyA(FRoot, FSubKey.c_str()) == ERROR_SUCCESS;
}

ScopedRegistryKeyRemoval::~ScopedRegistryKeyRemoval() {
    if (!FRemoved)
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExA(FRoot, FSubKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    for (const auto& [name, data] : FValues)
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
}

// ------------------------------------------------------------ shortcuts

bool MakeShortcut(const std::string& linkPath, const std::string& target,
                  const std::string& arguments, const std::string& workDir) {
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.out())))
        return false;
    if (FAILED(link->SetPath(target.c_str())))
        return false;
    if (!arguments.empty() && FAILED(link->SetArguments(arguments.c_str())))
        return false;
    if (!workDir.empty() && FAILED(link->SetWorkingDirectory(workDir.c_str())))
        return false;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())))
        return false;
    const int n = MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide.data(), n);
    return SUCCEEDED(file->Save(wide.c_str(), TRUE));
}
