// Whole-file reads and writes with the class library's stream errors.
#pragma once

#include <string>

#include "platform/SysUtils.h"

class EStreamError : public Exception {
    using Exception::Exception;
};
// "ファイル %s は開けません"
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName);
};
// "ファイル %s を作成できません"
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& fileName);
};
// "ストリームへの書き込みエラー"
class EWriteError : public EStreamError {
public:
    EWriteError();
};
class EReadError : public EStreamError {
public:
    EReadError();
};

// True for a name that Windows opens as a device, not as a file on a
// volume: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$ and CONOUT$
// (with any extension, in any folder), and every name of the device
// namespace ("\\.\", and "\\?\" unless a drive or UNC path follows).
// Reading a serial port as a list waits for ever; writing to NUL loses it.
bool NamesADevice(const std::string& path);

// Reads every byte; others may read the file meanwhile but not write it.
// Only a file on a volume is read: a device or a pipe is EFOpenError.
std::string ReadWholeFile(const std::string& fileName);

// Replaces the file's content with `bytes` so that it is never left half
// written: the bytes go to a new file in the same folder, are flushed, and
// that file then takes the old one's place in one step. On any failure the
// old file stays as it was. A device name is EFCreateError.
void WriteWholeFileSafely(const std::string& fileName, const std::string& bytes);
