/*
 * Splits, searches and compares texts and asks Windows about files. The path functions cut at the
 * position LastDelimiter finds, where 0 means no delimiter, and the file tests all read the bits
 * from FileGetAttr. Whatever depends on the user's language is converted to UTF-16 and left to
 * Windows.
 */
#include "platform/SysUtils.h"

#include <algorithm>

#include "platform/Unicode.h"

// Bytes from 0x80 to 0xBF are trail bytes and those from 0xC0 up are lead bytes: for C3 A9,
// position 1 is a lead byte and position 2 a trail byte.
TMbcsByteType ByteType(const std::string& text, int i) {
    if (i < 1 || i > static_cast<int>(text.size()))
        return mbSingleByte;
    const unsigned char b = static_cast<unsigned char>(text[i - 1]);
    if (b >= 0xC0)
        return mbLeadByte;
    if (b >= 0x80)
        return mbTrailByte;
    return mbSingleByte;
}

std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    // Without the unsigned cast, bytes from 0x80 up could be negative, count as 32 or less and be
    // trimmed away.
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.substr(first, last - first);
}

// A start below 1 moves to 1 without shortening n: Copy("abc", -1, 2) gives "ab". The count is in
// bytes, so a cut can fall inside a character.
std::string Copy(const std::string& text, int i, int n) {
    if (i < 1)
        i = 1;
    if (n <= 0 || i > static_cast<int>(text.size()))
        return std::string();
    return text.substr(static_cast<size_t>(i - 1), static_cast<size_t>(n));
}

std::string IntToStr(long long value) {
    return std::to_string(value);
}

bool IsPathDelimiter(const std::string& text, int i) {
    return i >= 1 && i <= static_cast<int>(text.size()) && text[i - 1] == '\\' &&
           ByteType(text, i) == mbSingleByte;
}

int LastDelimiter(const std::string& delimiters, const std::string& text) {
    for (int i = static_cast<int>(text.size()); i >= 1; --i) {
        if (delimiters.find(text[i - 1]) != std::string::npos && ByteType(text, i) != mbTrailByte)
            return i;
    }
    return 0;
}

// The 1-based position of the delimiter is also the 0-based index of the byte after it: "C:\a.txt"
// gives 3 and "a.txt". With no delimiter, 0 returns the whole path.
std::string ExtractFileName(const std::string& path) {
    const int i = LastDelimiter("\\:", path);
    return path.substr(static_cast<size_t>(i));
}

std::string ExtractFileExt(const std::string& path) {
    // Backslash and colon are searched too, so that a dot in a folder name does not count:
    // "C:\a.b\c" stops at the last backslash and has no extension.
    const int i = LastDelimiter(".\\:", path);
    if (i > 0 && path[i - 1] == '.')
        return path.substr(static_cast<size_t>(i - 1));
    return std::string();
}

// "C:\dir\a.txt" gives position 7, lowered to 6 for "C:\dir"; "C:\a.txt" keeps its 3 for "C:\". A
// bare file name gives an empty text.
std::string ExtractFileDir(const std::string& path) {
    int i = LastDelimiter("\\:", path);
    // Keep the backslash of a root ("C:\", "\\"), drop any other final one.
    if (i > 1 && path[i - 1] == '\\' &&
        !((path[i - 2] == '\\' || path[i - 2] == ':') && ByteType(path, i - 1) == mbSingleByte))
        --i;
    return path.substr(0, static_cast<size_t>(i));
}

std::string ModuleFileName(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::string();
        // A full buffer may have cut the path: ask again with more room.
        if (n < path.size()) {
            path.resize(n);
            return Utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

int FileGetAttr(const std::string& path) {
    const DWORD attr = GetFileAttributesW(Wide(path).c_str());
    return attr == INVALID_FILE_ATTRIBUTES ? -1 : static_cast<int>(attr);
}

bool FileExists(const std::string& path) {
    const int attr = FileGetAttr(path);
    return attr != -1 && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The test for -1 must come first: -1 has every bit set, so a path that cannot be read would
// otherwise pass as a directory.
bool DirectoryExists(const std::string& path) {
    const int attr = FileGetAttr(path);
    return attr != -1 && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileIsReadOnly(const std::string& path) {
    const int attr = FileGetAttr(path);
    return attr != -1 && (attr & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string AnsiLowerCase(const std::string& text) {
    // ASCII needs no round trip through UTF-16, and extensions mostly are.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::string result = text;
        for (char& c : result)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return result;
    }
    std::wstring wide = Wide(text);
    // Works in place on the UTF-16 units. The UTF-8 result may differ in byte length from the
    // input, so positions found in one need not fit the other.
    CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Utf8(wide);
}

int AnsiPos(const std::string& sub, const std::string& text) {
    if (sub.empty() || sub.size() > text.size())
        return 0;
    // Each search resumes one byte after the last hit, so overlapping matches are seen. A hit on a
    // trail byte is possible only when sub itself begins with one.
    for (size_t p = text.find(sub); p != std::string::npos; p = text.find(sub, p + 1)) {
        if (ByteType(text, static_cast<int>(p) + 1) != mbTrailByte)
            return static_cast<int>(p) + 1;
    }
    return 0;
}

// CompareStringW answers 1, 2 or 3 for less, equal or greater; taking off CSTR_EQUAL, which is 2,
// turns that into -1, 0 or 1. The lengths are passed along, so the views need no terminating null.
int CompareTextW(std::wstring_view a, std::wstring_view b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

int AnsiCompareText(const std::string& a, const std::string& b) {
    // The two temporary wide strings live until the call has returned, so the views onto them stay
    // valid.
    return CompareTextW(Wide(a), Wide(b));
}

bool SameText(const std::string& a, const std::string& b) {
    return AnsiCompareText(a, b) == 0;
}
