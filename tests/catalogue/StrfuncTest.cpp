#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/Strfunc.h"
#include "platform/SysUtils.h"
#include "support/TestSupport.h"

namespace {

// Three bytes each in UTF-8: あ is bytes 1 to 3 of A + I + U, い 4 to 6, う 7 to 9.
const std::string A = "あ", I = "い", U = "う";

TEST(MbCopy, KeepsWholeCharacters) {
    EXPECT_EQ(MbCopy(A + I + U, 2, 4), I) << "starts inside あ: dropped, end completed";
    EXPECT_EQ(MbCopy(A + I + U, 3, 2), I) << "starts on あ's last byte";
    EXPECT_EQ(MbCopy(A + I + U, 1, 4), A + I) << "ends on い's first byte: completed";
    EXPECT_EQ(MbCopy(A + I + U, 1, 5), A + I) << "ends inside い: completed";
    EXPECT_EQ(MbCopy(A + I + U, 4, 3), I);
    EXPECT_EQ(MbCopy("ABCDEF", 2, 3), "BCD");
    EXPECT_EQ(MbCopy("ABC", 5, 2), "");
    // A surrogate pair in UTF-16, four bytes here.
    EXPECT_EQ(MbCopy("a😀b", 2, 1), "😀");
    EXPECT_EQ(MbCopy("a😀b", 3, 4), "b");
}

// In code page 932 the second byte of 表 was 0x5C, a backslash's.
TEST(MbCopy, ABackslashAfterAWideCharacterIsACharacterOfItsOwn) {
    const std::string hyo = "表";
    EXPECT_EQ(MbCopy("a" + hyo + "b", 2, 1), hyo);
    EXPECT_EQ(MbCopy("a" + hyo + "b", 3, 3), "b");
    EXPECT_EQ(MbCopy("a" + hyo + "b", 4, 2), "b");
    EXPECT_EQ(MbCopy(hyo + "\\", 4, 1), "\\");
    EXPECT_EQ(MbCopy(hyo + "\\", 2, 3), "\\");
}

struct WrapCase {
    std::string text;
    int width;
    std::string expected;
};

class WrapTextCases : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextCases, Wraps) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(WrapText(c.text, c.width), c.expected) << Printable(c.text);
}

// Widths count as the text's code page 932 bytes did: a full-width
// character 2, a half-width one 1, one the code page lacks 2.
INSTANTIATE_TEST_SUITE_P(
    Examples, WrapTextCases,
    ::testing::Values(WrapCase{"ABCDEFGHIJ", 4, "ABCD\r\nEFGH\r\nIJ"},
                      WrapCase{"ABCDEFGH", 4, "ABCD\r\nEFGH"}, WrapCase{"ABC", 4, "ABC"},
                      WrapCase{"ABCD", 4, "ABCD"}, WrapCase{"あいう", 3, "あい\r\nう"},
                      WrapCase{"", 40, ""}, WrapCase{"ｱｲｳｴｵ", 2, "ｱｲ\r\nｳｴ\r\nｵ"},
                      WrapCase{"ｱｲｳｴ", 4, "ｱｲｳｴ"}, WrapCase{"aあいう", 4, "aあい\r\nう"},
                      WrapCase{"a😀b", 2, "a😀\r\nb"}, WrapCase{"한국어", 4, "한국\r\n어"}));

// A piece of the random texts below and the width it had in code page 932.
struct Piece {
    std::string text;
    int width;
};

// The lines as the text's code page 932 bytes were cut: every `width`
// bytes, a character that straddles the end staying on its line; a text
// no longer than one line stays whole.
std::string ExpectedWrap(const std::vector<Piece>& pieces, int width) {
    int total = 0;
    for (const Piece& p : pieces)
        total += p.width;
    std::string text;
    for (const Piece& p : pieces)
        text += p.text;
    if (width >= total)
        return text;
    const int full = total / width;
    std::vector<std::string> lines(static_cast<size_t>(full) + 1);
    int offset = 0;
    for (const Piece& p : pieces) {
        lines[static_cast<size_t>(std::min(offset / width, full))] += p.text;
        offset += p.width;
    }
    std::string result = lines[0];
    for (int k = 1; k < full; ++k)
        result += "\r\n" + lines[static_cast<size_t>(k)];
    if (!lines.back().empty())
        result += "\r\n" + lines.back();
    return result;
}

// True when the bytes are whole UTF-8 characters.
bool WholeCharacters(const std::string& line) {
    size_t i = 0;
    while (i < line.size()) {
        const unsigned char b = static_cast<unsigned char>(line[i]);
        if (b >= 0x80 && b < 0xC0)
            return false;
        i += b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    }
    return i == line.size();
}

// Joining the lines again must give the text back: no byte lost or
// repeated, and no line that begins or ends inside a character.
TEST(WrapText, RandomTextsLoseNothingAndNeverSplitACharacter) {
    std::mt19937 random(20261215);
    const Piece pieces[] = {{"a", 1},  {"B", 1},  {"\\", 1}, {" ", 1},  {"表", 2},
                            {"ソ", 2}, {"あ", 2}, {"漢", 2}, {"ｱ", 1},  {"\u3000", 2},
                            {"😀", 2},  {"한", 2}, {"é", 2},  {"能", 2}, {"𠮷", 2}};
    for (int round = 0; round < 2000; ++round) {
        std::vector<Piece> parts;
        const int count = static_cast<int>(random() % 60);
        for (int p = 0; p < count; ++p)
            parts.push_back(pieces[random() % (sizeof pieces / sizeof pieces[0])]);
        std::string text;
        for (const Piece& p : parts)
            text += p.text;
        const int width = 1 + static_cast<int>(random() % 12);
        const std::string wrapped = WrapText(text, width);
        std::string joined;
        size_t start = 0;
        for (;;) {
            const size_t end = wrapped.find("\r\n", start);
            const std::string line =
                wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start);
            ASSERT_TRUE(WholeCharacters(line)) << Printable(text) << " width " << width;
            joined += line;
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        ASSERT_EQ(joined, text) << "width " << width;
        // At width 1 a full-width character fills a line and more: whether
        // an empty line follows it is left open.
        if (width > 1) {
            ASSERT_EQ(wrapped, ExpectedWrap(parts, width)) << Printable(text) << " width " << width;
        }
    }
}

} // namespace
