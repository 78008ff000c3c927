#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/Unicode.h"
#include "persistence/ListText.h"

using namespace std::string_literals;

static std::ostream& operator<<(std::ostream& out, TListEncoding encoding) {
    switch (encoding) {
    case TListEncoding::Ansi:
        return out << "Ansi";
    case TListEncoding::Utf8:
        return out << "Utf8";
    case TListEncoding::Utf16LE:
        return out << "Utf16LE";
    case TListEncoding::Utf16BE:
        return out << "Utf16BE";
    }
    return out << "?";
}

namespace {

// Ansi lines are read in the ANSI code page, which must be 932 here.
class ListText : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), 932u); }
};

struct TextCase {
    const char* name;
    std::string bytes; // the file as it lies on disk
    TListEncoding encoding;
    std::vector<std::string> lines;
};

// Non-ASCII bytes are spelled out; the lines are what the user sees.
const std::vector<TextCase> kCases = {
    {"ascii",
     "C:\\a.txt\r\nD:\\tools\\b.exe\r\n"s,
     TListEncoding::Ansi,
     {"C:\\a.txt", "D:\\tools\\b.exe"}},
    // 表 is 95 5C: its second byte is a backslash.
    {"shift_jis_path",
     "C:\\data\\\x95\x5C\x8E\xA6.txt\r\nD:\\\x95\x5C\r\n"s,
     TListEncoding::Ansi,
     {"C:\\data\\表示.txt", "D:\\表"}},
    {"utf8_path",
     "C:\\data\\\xE8\xA1\xA8\xE7\xA4\xBA.txt\r\n"s,
     TListEncoding::Utf8,
     {"C:\\data\\表示.txt"}},
    {"utf8_with_mark",
     "\xEF\xBB\xBF"
     "C:\\data\\\xE8\xA1\xA8\xE7\xA4\xBA.txt\r\n"s,
     TListEncoding::Utf8,
     {"C:\\data\\表示.txt"}},
    {"utf16le_with_mark",
     "\xFF\xFE"
     "C\0:\0\\\0d\0a\0t\0a\0\\\0\x68\x88\x3A\x79.\0t\0x\0t\0\r\0\n\0"s,
     TListEncoding::Utf16LE,
     {"C:\\data\\表示.txt"}},
    {"utf16be_with_mark",
     "\xFE\xFF"
     "\0C\0:\0\\\0d\0a\0t\0a\0\\\x88\x68\x79\x3A\0.\0t\0x\0t\0\r\0\n"s,
     TListEncoding::Utf16BE,
     {"C:\\data\\表示.txt"}},
    {"utf8_four_byte_character", "C:\\\xF0\x9F\x93\x81\r\n"s, TListEncoding::Utf8, {"C:\\📁"}},
    // Half-width kana that are also valid UTF-8 ("ý.txt", "ϲ") stay Ansi.
    {"half_width_kana_name", "\xC3\xBD.txt\r\n"s, TListEncoding::Ansi, {"ﾃｽ.txt"}},
    {"kana_name_no_utf8", "\xB1\xB2\r\n"s, TListEncoding::Ansi, {"ｱｲ"}},
    {"kana_name_also_utf8", "\xCF\xB2\r\n"s, TListEncoding::Ansi, {"ﾏｲ"}},
    {"kana_names_also_utf8", "\xCF\xB2\r\n\xC3\xBD\r\n"s, TListEncoding::Ansi, {"ﾏｲ", "ﾃｽ"}},
    {"accent_after_letter", "Caf\xC3\xA9.txt\r\n"s, TListEncoding::Utf8, {"Café.txt"}},
    {"accent_inside_word",
     "C:\\M\xC3\xBCller\\a.txt\r\n"s,
     TListEncoding::Utf8,
     {"C:\\Müller\\a.txt"}},
    {"accent_before_letter", "\xC3\xA9t\xC3\xA9\r\n"s, TListEncoding::Utf8, {"été"}},
    // Nothing tells "é" from the kana "ﾃｩ": the old encoding wins.
    {"accent_alone", "\xC3\xA9\r\n"s, TListEncoding::Ansi, {"ﾃｩ"}},
    // Its last byte 8B would start a double-byte character before the CR.
    {"cyrillic_folder",
     "C:\\\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B\r\n"s,
     TListEncoding::Utf8,
     {"C:\\Документы"}},
    // "Дом" is also valid code page 932, beside no Latin letter: read as such.
    {"cyrillic_word_read_as_kana",
     "C:\\\xD0\x94\xD0\xBE\xD0\xBC\r\n"s,
     TListEncoding::Ansi,
     {"C:\\ﾐ頒ｾﾐｼ"}},
    // C3 9F is "ß"; 9F before the CR is no code page 932.
    {"two_byte_character_no_shift_jis", "\xC3\x9F\r\n"s, TListEncoding::Utf8, {"ß"}},
    // One decision for the whole file.
    {"utf8_decided_by_a_later_line",
     "\xC3\xBD\r\nCaf\xC3\xA9\r\n"s,
     TListEncoding::Utf8,
     {"ý", "Café"}},
    {"ansi_decided_by_a_later_line",
     "\xC3\xBD\r\n\x95\x5C\r\n"s,
     TListEncoding::Ansi,
     {"ﾃｽ", "表"}},
    // No strict UTF-8 (overlong, surrogate, above U+10FFFF), each beside a
    // letter or long enough to be taken for UTF-8 if it were.
    {"overlong_utf8", "a\xC0\xAF\r\n"s, TListEncoding::Ansi, {"aﾀｯ"}},
    {"surrogate_in_utf8", "a\xED\xBF\xBF\r\n"s, TListEncoding::Ansi, {"a暠ｿ"}},
    {"above_unicode_in_utf8", "a\xF4\x90\xA1\xA1\r\n"s, TListEncoding::Ansi, {"a\xEE\x8C\xBF｡｡"}},
    {"nul_ansi", "a\0\x95\x5C\r\n"s, TListEncoding::Ansi, {"a", "表"}},
    {"nul_utf8", "a\0\xE8\xA1\xA8\r\n"s, TListEncoding::Utf8, {"a", "表"}},
    {"nul_utf8_with_mark",
     "\xEF\xBB\xBF"
     "a\0\xE8\xA1\xA8\r\n"s,
     TListEncoding::Utf8,
     {"a", "表"}},
    {"nul_utf16le",
     "\xFF\xFE"
     "a\0\0\0\x68\x88\r\0\n\0"s,
     TListEncoding::Utf16LE,
     {"a", "表"}},
    {"nul_utf16be",
     "\xFE\xFF"
     "\0a\0\0\x88\x68\0\r\0\n"s,
     TListEncoding::Utf16BE,
     {"a", "表"}},
    {"nul_then_line_end", "a\0b\r\n"s, TListEncoding::Ansi, {"a", "b"}},
    {"crlf_without_final_end", "a\r\nb"s, TListEncoding::Ansi, {"a", "b"}},
    {"lf", "a\nb\n"s, TListEncoding::Ansi, {"a", "b"}},
    {"lf_cr", "a\n\rb"s, TListEncoding::Ansi, {"a", "", "b"}},
    {"cr_crlf", "a\r\r\nb"s, TListEncoding::Ansi, {"a", "", "b"}},
    {"mixed_line_ends",
     "a\r\nb\nc\rd\n\re\r\r\nf"s,
     TListEncoding::Ansi,
     {"a", "b", "c", "d", "", "e", "", "f"}},
    {"mixed_line_ends_utf16le",
     "\xFF\xFE"
     "a\0\n\0\r\0b\0\r\0\r\0\n\0c\0"s,
     TListEncoding::Utf16LE,
     {"a", "", "b", "", "c"}},
    {"empty_lines_kept", "\r\n\r\na\r\n"s, TListEncoding::Ansi, {"", "", "a"}},
    {"empty_file", ""s, TListEncoding::Ansi, {}},
    {"utf8_mark_only", "\xEF\xBB\xBF"s, TListEncoding::Utf8, {}},
    {"utf16le_mark_only", "\xFF\xFE"s, TListEncoding::Utf16LE, {}},
    {"utf16be_mark_only", "\xFE\xFF"s, TListEncoding::Utf16BE, {}},
    {"utf8_mark_crlf", "\xEF\xBB\xBF\r\n"s, TListEncoding::Utf8, {""}},
    {"utf16le_mark_crlf", "\xFF\xFE\r\0\n\0"s, TListEncoding::Utf16LE, {""}},
    {"utf16be_mark_crlf", "\xFE\xFF\0\r\0\n"s, TListEncoding::Utf16BE, {""}},
    {"utf8_mark_damaged_byte",
     "\xEF\xBB\xBF"
     "a\xFF"
     "b\r\nc\r\n"s,
     TListEncoding::Utf8,
     {"a\xEF\xBF\xBD"
      "b",
      "c"}},
    {"utf16_odd_last_byte",
     "\xFF\xFE"
     "a\0\r\0\n\0b\0c"s,
     TListEncoding::Utf16LE,
     {"a", "b"}},
    {"utf16_lone_surrogate",
     "\xFF\xFE"
     "\x00\xD8"
     "a\0"s,
     TListEncoding::Utf16LE,
     {"\xEF\xBF\xBD"
      "a"}},
};

TEST_F(ListText, DecidesTheEncodingAndCutsTheLines) {
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListEncodingOf(c.bytes), c.encoding);
        EXPECT_EQ(ListFileLines(c.bytes), c.lines);
    }
}

// A lead byte right before the CR LF: the line end stays one, and the next
// line is whole. The damaged character reads as Windows reads it.
TEST_F(ListText, DamagedDoubleByteCharacterKeepsItsLineEnd) {
    const std::string bytes = "\x95\r\n\x95\x5C\r\n"s;
    ASSERT_EQ(ListEncodingOf(bytes), TListEncoding::Ansi);
    const std::vector<std::string> lines = ListFileLines(bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], FromAnsi("\x95"));
    EXPECT_FALSE(lines[0].empty());
    EXPECT_EQ(lines[1], "表");
}

struct LargeCase {
    const char* name;
    std::string mark;
    std::string line; // the bytes of one line, its end included
    TListEncoding encoding;
    std::string expected;
};

TEST_F(ListText, ReadsAMillionLinesInEveryEncoding) {
    const std::vector<LargeCase> cases = {
        {"ansi", "", "C:\\data\\\x95\x5C\x8E\xA6\\file.txt\r\n"s, TListEncoding::Ansi,
         "C:\\data\\表示\\file.txt"},
        {"utf8", "", "C:\\data\\\xE8\xA1\xA8\xE7\xA4\xBA\\file.txt\r\n"s, TListEncoding::Utf8,
         "C:\\data\\表示\\file.txt"},
        {"utf16le", "\xFF\xFE", "C\0:\0\\\0\x68\x88\x3A\x79\\\0f\0i\0l\0e\0.\0t\0x\0t\0\r\0\n\0"s,
         TListEncoding::Utf16LE, "C:\\表示\\file.txt"},
    };
    constexpr size_t kLines = 1000000;
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.mark;
        bytes.reserve(c.mark.size() + c.line.size() * kLines);
        for (size_t i = 0; i < kLines; ++i)
            bytes += c.line;
        EXPECT_EQ(ListEncodingOf(bytes), c.encoding);
        const std::vector<std::string> lines = ListFileLines(bytes);
        EXPECT_EQ(lines.size(), kLines);
        EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), c.expected)), kLines);
    }
}

} // namespace
