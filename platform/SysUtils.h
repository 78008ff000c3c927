// Text helpers of the class library: texts are UTF-8, positions are 1-based
// byte positions. No byte of a multi-byte UTF-8 character is ever an ASCII
// byte, so a backslash, colon or dot found in a text is always that
// character.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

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

// The kind of the byte at 1-based position i: the first byte of a multi-byte
// character is a lead byte, each further byte of it a trail byte; anything
// else (and any position outside the text) is single.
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

// The full path of a loaded module's file (null: the program's own), of any
// length.
std::string ModuleFileName(HMODULE module);

// Attribute bits of a path, or -1 when they cannot be read.
int FileGetAttr(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// A file or folder with the read-only attribute. Windows refuses to change
// such a file; not every platform does (Wine run as an administrator), so
// writers check it themselves.
bool FileIsReadOnly(const std::string& path);

// Locale lower-casing of every character.
std::string AnsiLowerCase(const std::string& text);
// 1-based position of the first occurrence of sub in text, never starting
// inside a character; 0 when absent.
int AnsiPos(const std::string& sub, const std::string& text);
// User-locale comparison ignoring case, as a string list sorts.
int AnsiCompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
// The same comparison of texts already in UTF-16 (sorting converts once).
int CompareTextW(std::wstring_view a, std::wstring_view b);
