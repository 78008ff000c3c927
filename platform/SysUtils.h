// Byte-string helpers of the class library: texts are byte strings in the
// system ANSI code page, positions are 1-based byte positions.
#pragma once

#include <stdexcept>
#include <string>

#include <windows.h>

// Base of every error the program raises; Message is shown to the user as it
// stands (see TApplication::ShowException for the final period).
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

class EConvertError : public Exception {
    using Exception::Exception;
};

enum TMbcsByteType { mbSingleByte, mbLeadByte, mbTrailByte };

// True when the byte may start a double-byte character in the ANSI code page.
bool IsLeadByteValue(unsigned char value);

// The kind of the byte at 1-based position i: a zero byte is single; a byte
// after an odd run of lead-set bytes is a trail byte.
TMbcsByteType ByteType(const std::string& text, int i);

// Removes every leading and trailing byte with a value of 32 or less.
std::string Trim(const std::string& text);

// Up to n bytes from 1-based position i; empty when i lies past the end.
std::string Copy(const std::string& text, int i, int n);

std::string IntToStr(long long value);

// 1 <= i <= length, byte i is a backslash and a single-byte character.
bool IsPathDelimiter(const std::string& text, int i);
// Position of the last byte in delimiters that is not a trail byte; 0 if none.
int LastDelimiter(const std::string& delimiters, const std::string& text);
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);
std::string ExtractFileDir(const std::string& path);

// Attribute bits of a path, or -1 when they cannot be read.
int FileGetAttr(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// A file or folder with the read-only attribute. Windows refuses to change
// such a file; not every platform does (Wine run as an administrator), so
// writers check it themselves.
bool FileIsReadOnly(const std::string& path);

// Locale lower-casing that leaves double-byte characters alone.
std::string AnsiLowerCase(const std::string& text);
// 1-based position of the first occurrence of sub in text, never starting
// on a trail byte; 0 when absent.
int AnsiPos(const std::string& sub, const std::string& text);
// User-locale comparison ignoring case, as a string list sorts.
int AnsiCompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
