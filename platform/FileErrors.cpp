#include "platform/FileErrors.h"

#include <algorithm>

#include "platform/Handles.h"
#include "platform/Unicode.h"

EFOpenError::EFOpenError(const std::string& fileName)
    : EStreamError("ファイル " + fileName + " は開けません") {}

EFCreateError::EFCreateError(const std::string& fileName)
    : EStreamError("ファイル " + fileName + " を作成できません") {}

EWriteError::EWriteError() : EStreamError("ストリームへの書き込みエラー") {}

EReadError::EReadError() : EStreamError("ストリームの読み込みエラー") {}

bool NamesADevice(const std::string& path) {
    // Device names are ASCII: other bytes stay as they are.
    std::string upper = path;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (upper.rfind("\\\\.\\", 0) == 0 || upper.rfind("//./", 0) == 0)
        return true;
    if (upper.rfind("\\\\?\\", 0) == 0) {
        const std::string rest = upper.substr(4);
        const bool drive = rest.size() >= 3 && rest[0] >= 'A' && rest[0] <= 'Z' && rest[1] == ':' &&
                           rest[2] == '\\';
        return !drive && rest.rfind("UNC\\", 0) != 0;
    }
    // The last component (a backslash is never part of a UTF-8 character),
    // up to its first dot or colon, without the blanks Windows drops before
    // them: "aux.dvn", "COM1 .txt" and "nul:" are devices as much as "NUL".
    const size_t slash = upper.find_last_of("\\/");
    std::string name = slash == std::string::npos ? upper : upper.substr(slash + 1);
    if (slash == std::string::npos && name.size() >= 2 && name[1] == ':')
        name.erase(0, 2); // "C:nul", relative to the drive's current folder
    const size_t stop = name.find_first_of(".:");
    if (stop != std::string::npos)
        name.resize(stop);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    static const char* const kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* fixed : kFixed)
        if (name == fixed)
            return true;
    return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

std::string ReadWholeFile(const std::string& fileName) {
    if (NamesADevice(fileName))
        throw EFOpenError(fileName);
    FileHandle file(CreateFileW(Wide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        throw EFOpenError(fileName);
    // A pipe or a device reached under another name would be waited on.
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        throw EFOpenError(fileName);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            throw EReadError();
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

namespace {

// Characters, not bytes: a multi-byte character is one.
size_t CharacterCount(const std::string& text) {
    size_t count = 0;
    for (int i = 1; i <= static_cast<int>(text.size()); ++i)
        if (ByteType(text, i) != mbTrailByte)
            ++count;
    return count;
}

// A new, empty file beside the one to be written, removed again unless
// kept. Its name has no more characters than the file's own, so that its
// whole path is no longer than the file's: wherever the file can be
// written, so can this one (a name made from the folder alone, as
// GetTempFileName makes it, does not fit in the longest folders).
class FileBeside {
public:
    explicit FileBeside(const std::string& fileName) {
        const std::string name = ExtractFileName(fileName);
        const std::string folder = fileName.substr(0, fileName.size() - name.size());
        const size_t length = std::min<size_t>(CharacterCount(name), 8);
        const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        const unsigned long seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
        for (int attempt = 0; length > 0 && attempt < 500; ++attempt) {
            unsigned long value = seed + static_cast<unsigned long>(attempt);
            std::string candidate = length > 1 ? "~" : "";
            while (candidate.size() < length) {
                candidate += digits[value % 36];
                value /= 36;
            }
            if (SameText(candidate, name))
                continue;
            Name = folder + candidate;
            File.reset(CreateFileW(Wide(Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            if (File)
                return;
            const DWORD error = GetLastError();
            // Taken by a file or a folder: the next name.
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
                error != ERROR_ACCESS_DENIED)
                break;
        }
        throw EFCreateError(fileName);
    }
    ~FileBeside() {
        File.reset();
        if (!Kept)
            DeleteFileW(Wide(Name).c_str());
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    std::string Name;
    FileHandle File;
    bool Kept = false;
};

} // namespace

void WriteWholeFileSafely(const std::string& fileName, const std::string& bytes) {
    // Written to NUL the list would be lost and the write reported done.
    if (NamesADevice(fileName))
        throw EFCreateError(fileName);
    // A read-only file cannot be emptied, so it is not replaced either.
    if (FileIsReadOnly(fileName))
        throw EFCreateError(fileName);
    FileBeside temp(fileName);
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(temp.File.get(), bytes.data() + done, chunk, &written, nullptr) ||
            written == 0)
            throw EWriteError();
        done += written;
    }
    if (!FlushFileBuffers(temp.File.get()))
        throw EWriteError();
    temp.File.reset();
    // A locked target refuses the replacement, as it would refuse being
    // emptied.
    if (!MoveFileExW(Wide(temp.Name).c_str(), Wide(fileName).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EFCreateError(fileName);
    temp.Kept = true;
}
