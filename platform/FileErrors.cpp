#include "FileErrors.h"

#include <memory>

#include "Handles.h"

EFOpenError::EFOpenError(const std::string& fileName)
    : EStreamError("ファイル " + fileName + " は開けません") {}

EFCreateError::EFCreateError(const std::string& fileName)
    : EStreamError("ファイル " + fileName + " を作成できません") {}

EWriteError::EWriteError() : EStreamError("ストリームへの書き込みエラー") {}

EReadError::EReadError() : EStreamError("ストリームの読み込みエラー") {}

std::string ReadWholeFile(const std::string& fileName) {
    FileHandle file(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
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

std::string FolderOf(const std::string& fileName) {
    std::string folder = ExtractFileDir(fileName);
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

void WriteWholeFileSafely(const std::string& fileName, const std::string& bytes) {
    // A read-only file cannot be emptied, so it is not replaced either.
    if (FileIsReadOnly(fileName))
        throw EFCreateError(fileName);
    char tempName[MAX_PATH + 16] = {};
    if (fileName.empty() || GetTempFileNameA(FolderOf(fileName).c_str(), "dvn", 0, tempName) == 0)
        throw EFCreateError(fileName);
    // The temporary file must not outlive a failure.
    std::unique_ptr<const char, void (*)(const char*)> removeTemp(
        tempName, [](const char* name) { DeleteFileA(name); });
    {
        FileHandle temp(CreateFileA(tempName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!temp)
            throw EFCreateError(fileName);
        size_t done = 0;
        while (done < bytes.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
            DWORD written = 0;
            if (!WriteFile(temp.get(), bytes.data() + done, chunk, &written, nullptr) ||
                written == 0)
                throw EWriteError();
            done += written;
        }
        if (!FlushFileBuffers(temp.get()))
            throw EWriteError();
    }
    // A locked target refuses the replacement, as it would refuse being
    // emptied.
    if (!MoveFileExA(tempName, fileName.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EFCreateError(fileName);
    removeTemp.release();
}
