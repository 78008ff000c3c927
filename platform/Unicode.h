// Texts inside the program are UTF-8 byte strings; Windows is asked in
// UTF-16 (the ...W functions), converted right at the call. The two files
// the program keeps (list and settings) stay in the ANSI code page, so that
// every earlier version reads what this one writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8 to UTF-16, for a call of Windows. Ill-formed bytes become U+FFFD.
std::wstring Wide(std::string_view text);
// UTF-16 to UTF-8, from an answer of Windows. A lone surrogate (possible in
// NTFS names) becomes U+FFFD.
std::string Utf8(std::wstring_view text);
// A NUL-terminated answer; null gives an empty text.
std::string Utf8(const wchar_t* text);

// Bytes in the ANSI code page (as the two files hold them) to UTF-8.
std::string FromAnsi(std::string_view bytes);
// UTF-8 to the ANSI code page, or nothing when the code page lacks one of
// its characters (no "?" and no look-alike is ever put in its place).
std::optional<std::string> ToAnsi(std::string_view text);
// True when every character of the text has a place in the ANSI code page.
bool FitsAnsi(std::string_view text);

// Length in bytes of the UTF-8 character that starts with this byte (1 for
// a stray continuation byte, so that a walk always moves on).
int Utf8CharLength(unsigned char lead);
// The width a character took in the ANSI code page's bytes: 1 for a
// single-byte character, 2 for a double-byte one; a character the code
// page lacks counts 2, as a full-width character does.
int AnsiCharWidth(std::string_view character);
// The bytes of the longest beginning of the text, in whole characters, that
// took no more than `width` bytes in the ANSI code page.
size_t AnsiWidthPrefix(std::string_view text, int width);
