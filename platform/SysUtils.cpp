#include "platform/SysUtils.h"

#include <array>

namespace {

const std::array<bool, 256>& LeadByteTable() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE;
        return t;
    }();
    return table;
}

} // namespace

bool IsLeadByteValue(unsigned char value) {
    return LeadByteTable()[value];
}

TMbcsByteType ByteType(const std::string& text, int i) {
    if (i < 1 || i > static_cast<int>(text.size()))
        return mbSingleByte;
    const unsigned char b = static_cast<unsigned char>(text[i - 1]);
    if (b == 0)
        return mbSingleByte;
    int run = 0;
    for (int j = i - 1; j >= 1 && IsLeadByteValue(static_cast<unsigned char>(text[j - 1])); --j)
        ++run;
    if (run % 2 == 1)
        return mbTrailByte;
    return IsLeadByteValue(b) ? mbLeadByte : mbSingleByte;
}

std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.substr(first, last - first);
}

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

std::string ExtractFileName(const std::string& path) {
    const int i = LastDelimiter("\\:", path);
    return path.substr(static_cast<size_t>(i));
}

std::string ExtractFileExt(const std::string& path) {
    const int i = LastDelimiter(".\\:", path);
    if (i > 0 && path[i - 1] == '.')
        return path.substr(static_cast<size_t>(i - 1));
    return std::string();
}

std::string ExtractFileDir(const std::string& path) {
    int i = LastDelimiter("\\:", path);
    // Keep the backslash of a root ("C:\", "\\"), drop any other final one.
    if (i > 1 && path[i - 1] == '\\' &&
        !((path[i - 2] == '\\' || path[i - 2] == ':') && ByteType(path, i - 1) == mbSingleByte))
        --i;
    return path.substr(0, static_cast<size_t>(i));
}

int FileGetAttr(const std::string& path) {
    const DWORD attr = GetFileAttributesA(path.c_str());
    return attr == INVALID_FILE_ATTRIBUTES ? -1 : static_cast<int>(attr);
}

bool FileExists(const std::string& path) {
    const int attr = FileGetAttr(path);
    return attr != -1 && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
    const int attr = FileGetAttr(path);
    return attr != -1 && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileIsReadOnly(const std::string& path) {
    const int attr = FileGetAttr(path);
    return attr != -1 && (attr & FILE_ATTRIBUTE_READONLY) != 0;
}

std::string AnsiLowerCase(const std::string& text) {
    std::string result = text;
    if (!result.empty())
        CharLowerBuffA(result.data(), static_cast<DWORD>(result.size()));
    return result;
}

int AnsiPos(const std::string& sub, const std::string& text) {
    if (sub.empty() || sub.size() > text.size())
        return 0;
    for (size_t p = text.find(sub); p != std::string::npos; p = text.find(sub, p + 1)) {
        if (ByteType(text, static_cast<int>(p) + 1) != mbTrailByte)
            return static_cast<int>(p) + 1;
    }
    return 0;
}

int AnsiCompareText(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

bool SameText(const std::string& a, const std::string& b) {
    return AnsiCompareText(a, b) == 0;
}
