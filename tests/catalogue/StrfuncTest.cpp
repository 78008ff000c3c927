#include <random>

#include <gtest/gtest.h>

#include "catalogue/Strfunc.h"
#include "platform/SysUtils.h"
#include "support/TestSupport.h"

namespace {

const std::string A = "あ", I = "い", U = "う";

TEST(MbCopy, KeepsWholeCharacters) {
    EXPECT_EQ(MbCopy(A + I + U, 2, 2), I) << "starts on a trail byte: dropped, end completed";
    EXPECT_EQ(MbCopy(A + I + U, 1, 3), A + I) << "ends on a lead byte: completed";
    EXPECT_EQ(MbCopy("ABCDEF", 2, 3), "BCD");
    EXPECT_EQ(MbCopy("ABC", 5, 2), "");
}

TEST(MbCopy, TrailByte5CIsNoDelimiterNorSplit) {
    const std::string hyo = "\x95\x5C"; // 表
    EXPECT_EQ(MbCopy("a" + hyo + "b", 2, 1), hyo);
    EXPECT_EQ(MbCopy("a" + hyo + "b", 3, 2), "b");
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

INSTANTIATE_TEST_SUITE_P(Examples, WrapTextCases,
                         ::testing::Values(WrapCase{"ABCDEFGHIJ", 4, "ABCD\r\nEFGH\r\nIJ"},
                                           WrapCase{"ABCDEFGH", 4, "ABCD\r\nEFGH"},
                                           WrapCase{"ABC", 4, "ABC"}, WrapCase{"ABCD", 4, "ABCD"},
                                           WrapCase{"あいう", 3, "あい\r\nう"},
                                           WrapCase{"", 40, ""}));

// Joining the lines again must give the text back: no byte lost or
// repeated, and no line that begins with a trail byte.
TEST(WrapText, RandomTextsLoseNothingAndNeverSplitACharacter) {
    std::mt19937 random(20261215);
    const std::string pieces[] = {"a", "B", "\\", " ", "表", "ソ", "あ", "漢", "ｱ", "\x81\x40"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int parts = static_cast<int>(random() % 60);
        for (int p = 0; p < parts; ++p)
            text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        const int width = 1 + static_cast<int>(random() % 12);
        const std::string wrapped = WrapText(text, width);
        std::string joined;
        size_t start = 0;
        for (;;) {
            const size_t end = wrapped.find("\r\n", start);
            const std::string line =
                wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty()) {
                // Every line is a whole number of characters of the text.
                const int n = static_cast<int>(line.size());
                ASSERT_NE(ByteType(line, n), mbLeadByte) << Printable(text) << " width " << width;
            }
            joined += line;
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        ASSERT_EQ(joined, text) << "width " << width;
    }
}

} // namespace
