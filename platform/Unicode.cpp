#include "platform/Unicode.h"

#include <algorithm>

#include <windows.h>

namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring result(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, result.data(), n);
    return result;
}

// UTF-16 to a code page; `lossy` is set when a character had to be replaced
// (only asked of the ANSI code page: UTF-8 holds every character).
std::string FromWide(UINT codePage, std::wstring_view text, bool* lossy) {
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    // No best fit: a look-alike in a file would name another path.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* askDefault = lossy ? &usedDefault : nullptr;
    const int n =
        WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, askDefault);
    std::string result(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), size, result.data(), n, nullptr, askDefault);
    if (lossy)
        *lossy = usedDefault != FALSE;
    return result;
}

} // namespace

std::wstring Wide(std::string_view text) {
    return ToWide(CP_UTF8, text);
}

std::string Utf8(std::wstring_view text) {
    return FromWide(CP_UTF8, text, nullptr);
}

std::string Utf8(const wchar_t* text) {
    return text ? Utf8(std::wstring_view(text)) : std::string();
}

std::string FromAnsi(std::string_view bytes) {
    return Utf8(ToWide(CP_ACP, bytes));
}

std::optional<std::string> ToAnsi(std::string_view text) {
    const std::wstring wide = Wide(text);
    bool lossy = false;
    std::string bytes = FromWide(CP_ACP, wide, &lossy);
    // The default character is also the answer for a character that has no
    // place; a "?" in the text itself must not count as one, so the round
    // trip decides.
    if (lossy || ToWide(CP_ACP, bytes) != wide)
        return std::nullopt;
    return bytes;
}

bool FitsAnsi(std::string_view text) {
    return ToAnsi(text).has_value();
}

int Utf8CharLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

int AnsiCharWidth(std::string_view character) {
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80)
        return 1;
    const std::optional<std::string> bytes = ToAnsi(character);
    return bytes && bytes->size() == 1 ? 1 : 2;
}

size_t AnsiWidthPrefix(std::string_view text, int width) {
    size_t at = 0;
    int used = 0;
    while (at < text.size()) {
        const size_t length = std::min<size_t>(
            static_cast<size_t>(Utf8CharLength(static_cast<unsigned char>(text[at]))),
            text.size() - at);
        used += AnsiCharWidth(text.substr(at, length));
        if (used > width)
            break;
        at += length;
    }
    return at;
}
