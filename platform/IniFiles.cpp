#include "platform/IniFiles.h"

#include <algorithm>

#include <windows.h>

#include "platform/Unicode.h"

namespace {

// The profile functions give back no more than this, terminator included.
constexpr DWORD kValueBufferSize = 2048;

// The reader strips blanks and one pair of quotes around a value; a pair
// of quotes added here keeps such a value as it was.
std::string StoredValue(const std::string& value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool needsQuotes = !value.empty() && (blank(value.front()) || blank(value.back()) ||
                                                value.front() == '"' || value.front() == '\'');
    return needsQuotes ? "\"" + value + "\"" : value;
}

std::string Unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHex(const std::string& text, size_t i, std::int32_t& result) {
    if (i >= text.size())
        return false;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull) // more than eight significant digits
            return false;
    }
    // The digits are a 32-bit pattern: 80000000 and above read as negative.
    result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
}

bool ParseDecimal(const std::string& text, size_t i, std::int32_t& result) {
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size())
        return false;
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > limit)
            return false;
    }
    result = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                      : static_cast<std::int32_t>(value);
    return true;
}

} // namespace

std::int32_t IniTextToInt(const std::string& raw, std::int32_t defaultValue) {
    const std::string& text = raw;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::int32_t result = 0;
    bool ok = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X'))
        ok = ParseHex(text, i + 1, result);
    else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        ok = ParseHex(text, i + 2, result);
    else
        ok = ParseDecimal(text, i, result);
    return ok ? result : defaultValue;
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

TIniFile::~TIniFile() {
    // All-null arguments ask the system to write its cached copy out; a
    // file only read has nothing to write.
    if (FWritten)
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, Wide(FFileName).c_str());
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    wchar_t buffer[kValueBufferSize] = {};
    const DWORD n = GetPrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(),
                                             Wide(defaultValue).c_str(), buffer, kValueBufferSize,
                                             Wide(FFileName).c_str());
    return Utf8(std::wstring_view(buffer, n));
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   std::int32_t defaultValue) const {
    return IniTextToInt(ReadString(section, key, ""), defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    const std::string stored = StoredValue(value);
    FWritten = true;
    // The file is in the ANSI code page: a value it cannot hold would come
    // back with stand-ins, so it is refused like a failed write.
    if (FileIsReadOnly(FFileName) || !FitsAnsi(stored) ||
        !WritePrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), Wide(stored).c_str(),
                                    Wide(FFileName).c_str()))
        throw EIniFileException(FFileName + " に書き込めません");
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key,
                            std::int32_t value) {
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

TIniFile::TKeyValues TIniFile::ReadSection(const std::string& section) const {
    std::wstring buffer(65536, L'\0');
    DWORD n = 0;
    for (;;) {
        n = GetPrivateProfileSectionW(Wide(section).c_str(), buffer.data(),
                                      static_cast<DWORD>(buffer.size()), Wide(FFileName).c_str());
        // Size less two: the section did not fit.
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 28))
            break;
        buffer.assign(buffer.size() * 4, L'\0');
    }
    TKeyValues values;
    for (size_t at = 0; at < n;) {
        const size_t end = std::min<size_t>(buffer.find(L'\0', at), n);
        const std::wstring_view line(buffer.data() + at, end - at);
        at = end + 1;
        const size_t equals = line.find(L'=');
        if (equals == std::wstring_view::npos)
            continue;
        values.emplace_back(Trim(Utf8(line.substr(0, equals))),
                            Unquoted(Trim(Utf8(line.substr(equals + 1)))));
    }
    return values;
}

void TIniFile::WriteSection(const std::string& section, const TKeyValues& values) {
    if (values.empty()) {
        EraseSection(section);
        return;
    }
    std::string text;
    for (const auto& [key, value] : values) {
        text += key + "=" + StoredValue(value);
        text += '\0';
    }
    FWritten = true;
    if (FileIsReadOnly(FFileName) || !FitsAnsi(text) ||
        !WritePrivateProfileSectionW(Wide(section).c_str(), Wide(text + '\0').c_str(),
                                     Wide(FFileName).c_str()))
        throw EIniFileException(FFileName + " に書き込めません");
}

void TIniFile::EraseSection(const std::string& section) {
    // A section that holds nothing leaves the file untouched (not even made).
    wchar_t probe[4] = {};
    if (GetPrivateProfileSectionW(Wide(section).c_str(), probe, 4, Wide(FFileName).c_str()) == 0)
        return;
    FWritten = true;
    if (FileIsReadOnly(FFileName) || !WritePrivateProfileStringW(Wide(section).c_str(), nullptr,
                                                                 nullptr, Wide(FFileName).c_str()))
        throw EIniFileException(FFileName + " に書き込めません");
}
