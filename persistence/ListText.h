// The text of a list file: its bytes, in whatever encoding an editor saved
// it, turned into lines of UTF-8. Earlier versions wrote code page 932 only;
// a list edited by hand may come back as UTF-8 or UTF-16.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class TListEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// Which encoding the bytes of a list file are in.
//
// A byte-order mark decides (EF BB BF UTF-8, FF FE UTF-16 LE, FE FF UTF-16
// BE). Without one the file is code page 932 (Ansi), as every earlier
// version wrote it, unless it is strict UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF) with bytes above 0x7F that do not
// equally read as code page 932:
// - a character of three or four bytes (every kana and kanji takes three)
//   makes it UTF-8: Shift-JIS bytes form such a sequence only by freak;
// - when every non-ASCII character takes two bytes (accented Latin, Greek,
//   Cyrillic), the same bytes are also half-width katakana in code page 932
//   ("ﾃｽ" is C3 BD, UTF-8 "ý"). Then it is UTF-8 only when the bytes are no
//   valid code page 932, or when such a character stands right beside an
//   ASCII letter ("Café", "Müller"): accented letters live inside Latin
//   words, half-width kana names do not sit glued to Latin letters.
// The decision holds for the whole file, never per line.
TListEncoding ListEncodingOf(std::string_view bytes);

// The file's lines as UTF-8, in file order, empty ones included. CR LF, a
// lone CR, a lone LF and a NUL each end a line; the mark is not read as
// text of the first line. Never raises for any bytes.
std::vector<std::string> ListFileLines(std::string_view bytes);
