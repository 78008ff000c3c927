#include "catalogue/Strfunc.h"

#include <algorithm>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/Unicode.h"

std::string MbCopy(const std::string& text, int i, int n) {
    const int len = static_cast<int>(text.size());
    int first = std::max(i, 1);
    int last = i + n - 1; // 1-based, inclusive
    while (first <= len && ByteType(text, first) == mbTrailByte)
        ++first;
    while (last >= first && last < len && ByteType(text, last + 1) == mbTrailByte)
        ++last;
    return Copy(text, first, last - first + 1);
}

std::string WrapText(const std::string& text, int width) {
    // Where each character begins in the text and in the code page's
    // bytes: the lines break at multiples of `width` in the latter.
    struct Character {
        size_t at;
        int column;
    };
    std::vector<Character> characters;
    int columns = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = std::min<size_t>(
            static_cast<size_t>(Utf8CharLength(static_cast<unsigned char>(text[at]))),
            text.size() - at);
        characters.push_back({at, columns});
        columns += AnsiCharWidth(std::string_view(text).substr(at, length));
        at += length;
    }
    if (width >= columns)
        return text;
    std::string result;
    size_t lineStart = 0;
    int nextBreak = width;
    for (const Character& c : characters) {
        // A character belongs to the line its first byte falls on.
        if (c.column >= nextBreak) {
            result.append(text, lineStart, c.at - lineStart);
            result += "\r\n";
            lineStart = c.at;
            while (nextBreak <= c.column)
                nextBreak += width;
        }
    }
    result.append(text, lineStart, std::string::npos);
    return result;
}
