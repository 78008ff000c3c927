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

std::string ReadWholeFile(const std::string& fileName) {
    FileHandle file(CreateFileW(Wide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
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
