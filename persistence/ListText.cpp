#include "persistence/ListText.h"

#include <algorithm>
#include <climits>
#include <type_traits>

#include <windows.h>

#include "platform/Unicode.h"

static_assert(sizeof(wchar_t) == 2, "UTF-16 code units are read into wchar_t");

namespace {

constexpr UINT kShiftJis = 932;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

bool StartsWith(std::string_view bytes, std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
}

bool IsAsciiLetter(char c) {
    const unsigned char lower = static_cast<unsigned char>(c) | 0x20;
    return lower >= 'a' && lower <= 'z';
}

// Length of the strict UTF-8 character at `at` (which is no ASCII byte), or
// 0 when the bytes there are none. The range of the second byte is what
// keeps out overlong forms, surrogates and code points above U+10FFFF.
size_t StrictUtf8Length(std::string_view bytes, size_t at) {
    const auto byte = [&](size_t i) -> unsigned {
        return at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    unsigned low = 0x80;
    unsigned high = 0xBF;
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// What a walk over the bytes as strict UTF-8 found.
struct TUtf8Reading {
    bool valid = true;
    bool nonAscii = false;
    bool longCharacter = false;     // one of three or four bytes
    bool besideLatinLetter = false; // a two-byte one right beside an ASCII letter
};

TUtf8Reading ReadUtf8(std::string_view bytes) {
    TUtf8Reading reading;
    size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const size_t length = StrictUtf8Length(bytes, at);
        if (length == 0) {
            reading.valid = false;
            return reading;
        }
        reading.nonAscii = true;
        if (length > 2)
            reading.longCharacter = true;
        else if ((at > 0 && IsAsciiLetter(bytes[at - 1])) ||
                 (at + 2 < bytes.size() && IsAsciiLetter(bytes[at + 2])))
            reading.besideLatinLetter = true;
        at += length;
    }
    return reading;
}

// True when Windows reads every byte as code page 932. Windows counts in
// int, so a huge text goes in pieces, each ending after a byte below 0x40:
// such a byte is never the second of a double-byte character, so no
// character is split and the answer is the same as for the whole.
bool IsShiftJis(std::string_view bytes) {
    constexpr size_t kPiece = size_t{1} << 20;
    while (!bytes.empty()) {
        size_t size = bytes.size();
        if (size > kPiece) {
            size_t cut = kPiece;
            while (cut > 0 && static_cast<unsigned char>(bytes[cut - 1]) >= 0x40)
                --cut;
            size = cut > 0 ? cut : std::min<size_t>(size, INT_MAX);
        }
        if (MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, bytes.data(),
                                static_cast<int>(size), nullptr, 0) == 0)
            return false;
        bytes.remove_prefix(size);
    }
    return true;
}

// Calls `take` with every line of the text, its end left off. CR LF is one
// line end; any other CR, any other LF and a NUL (left by a crash half-way
// through a write) end a line each, so the text after a NUL is still read.
template <typename Char, typename Take>
void CutLines(std::basic_string_view<Char> text, Take take) {
    size_t start = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const Char c = text[at];
        if (c != Char('\r') && c != Char('\n') && c != Char('\0'))
            continue;
        take(text.substr(start, at - start));
        if (c == Char('\r') && at + 1 < text.size() && text[at + 1] == Char('\n'))
            ++at;
        start = at + 1;
    }
    if (start < text.size())
        take(text.substr(start));
}

template <typename Char> bool IsAscii(std::basic_string_view<Char> text) {
    return std::all_of(text.begin(), text.end(), [](Char c) {
        return static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(c)) < 0x80;
    });
}

// The code units after the mark; an odd last byte is no unit and dropped.
std::wstring Utf16Units(std::string_view bytes, bool bigEndian) {
    std::wstring units(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const unsigned first = static_cast<unsigned char>(bytes[2 * i]);
        const unsigned second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    return units;
}

std::string NarrowAscii(std::wstring_view text) {
    std::string result(text.size(), '\0');
    std::transform(text.begin(), text.end(), result.begin(),
                   [](wchar_t c) { return static_cast<char>(c); });
    return result;
}

} // namespace

TListEncoding ListEncodingOf(std::string_view bytes) {
    // The marks before anything else: UTF-16 may hold NUL bytes anywhere.
    if (StartsWith(bytes, kUtf16LEMark))
        return TListEncoding::Utf16LE;
    if (StartsWith(bytes, kUtf8Mark))
        return TListEncoding::Utf8;
    if (StartsWith(bytes, kUtf16BEMark))
        return TListEncoding::Utf16BE;
    const TUtf8Reading utf8 = ReadUtf8(bytes);
    if (!utf8.valid || !utf8.nonAscii)
        return TListEncoding::Ansi;
    if (utf8.longCharacter || utf8.besideLatinLetter || !IsShiftJis(bytes))
        return TListEncoding::Utf8;
    return TListEncoding::Ansi;
}

std::vector<std::string> ListFileLines(std::string_view bytes) {
    std::vector<std::string> lines;
    const TListEncoding encoding = ListEncodingOf(bytes);
    switch (encoding) {
    case TListEncoding::Ansi:
        // Cut in the file's own bytes first: a damaged double-byte character
        // before a line end must not swallow the line end.
        CutLines(bytes, [&](std::string_view line) {
            lines.push_back(IsAscii(line) ? std::string(line) : FromAnsi(line));
        });
        break;
    case TListEncoding::Utf8: {
        // Without a mark the whole file was found strict UTF-8 already; with
        // one, a damaged line gets U+FFFD where its bytes are no UTF-8.
        const bool marked = StartsWith(bytes, kUtf8Mark);
        if (marked)
            bytes.remove_prefix(kUtf8Mark.size());
        CutLines(bytes, [&](std::string_view line) {
            lines.push_back(!marked || ReadUtf8(line).valid ? std::string(line) : Utf8(Wide(line)));
        });
        break;
    }
    case TListEncoding::Utf16LE:
    case TListEncoding::Utf16BE: {
        const std::wstring units =
            Utf16Units(bytes.substr(kUtf16LEMark.size()), encoding == TListEncoding::Utf16BE);
        CutLines(std::wstring_view(units), [&](std::wstring_view line) {
            lines.push_back(IsAscii(line) ? NarrowAscii(line) : Utf8(line));
        });
        break;
    }
    }
    return lines;
}
