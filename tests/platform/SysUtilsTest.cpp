/*
 * Checks the string, file name and error text helpers on UTF-8 text, with positions counted in
 * bytes from 1. Much of it turns on 表, which takes three bytes in UTF-8: none of them may be taken
 * for a delimiter, and positions after it move on by three. The error box tests check the wording
 * alone first and then the box shown for a caught exception.
 */
#include <gtest/gtest.h>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "support/TestSupport.h"

namespace {

// In code page 932 its second byte was 0x5C, a backslash's.
const std::string HYO = "表";

TEST(ByteType, LeadTrailAndSingle) {
    // Byte 1 is "a", bytes 2 to 4 are 表 and byte 5 is the backslash. Positions 0 and 6 lie outside
    // the text and count as single bytes.
    const std::string t = "a" + HYO + "\\";
    EXPECT_EQ(ByteType(t, 1), mbSingleByte);
    EXPECT_EQ(ByteType(t, 2), mbLeadByte);
    EXPECT_EQ(ByteType(t, 3), mbTrailByte);
    EXPECT_EQ(ByteType(t, 4), mbTrailByte);
    EXPECT_EQ(ByteType(t, 5), mbSingleByte);
    EXPECT_EQ(ByteType(t, 0), mbSingleByte);
    EXPECT_EQ(ByteType(t, 6), mbSingleByte);
    // Characters back to back, of two, three and four bytes (the last one
    // a surrogate pair in UTF-16).
    const std::string run = "é漢😀";
    // é takes bytes 1 and 2, 漢 3 to 5 and the emoji 6 to 9, so lead bytes stand at 1, 3 and 6.
    EXPECT_EQ(ByteType(run, 1), mbLeadByte);
    EXPECT_EQ(ByteType(run, 2), mbTrailByte);
    EXPECT_EQ(ByteType(run, 3), mbLeadByte);
    EXPECT_EQ(ByteType(run, 5), mbTrailByte);
    EXPECT_EQ(ByteType(run, 6), mbLeadByte);
    EXPECT_EQ(ByteType(run, 7), mbTrailByte);
    EXPECT_EQ(ByteType(run, 9), mbTrailByte);
}

TEST(FileNameParts, DelimitersAreNeverTrailBytes) {
    EXPECT_EQ(ExtractFileName("C:\\" + HYO), HYO);
    EXPECT_EQ(ExtractFileName("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(ExtractFileName("C:b.txt"), "b.txt");
    // The dot belongs to the folder "a.b", so the file has no extension.
    EXPECT_EQ(ExtractFileExt("C:\\a.b\\c"), "");
    EXPECT_EQ(ExtractFileExt("C:\\a\\c.TXT"), ".TXT");
    EXPECT_EQ(ExtractFileDir("C:\\a\\b.txt"), "C:\\a");
    // The root keeps its backslash, because "C:" alone would mean the drive's current folder.
    EXPECT_EQ(ExtractFileDir("C:\\b.txt"), "C:\\");
    EXPECT_EQ(ExtractFileDir("C:\\" + HYO + "\\b.txt"), "C:\\" + HYO);
    EXPECT_EQ(LastDelimiter("\\", "a" + HYO), 0);
    EXPECT_TRUE(IsPathDelimiter("a\\", 2));
    EXPECT_FALSE(IsPathDelimiter("a" + HYO, 3));
    EXPECT_FALSE(IsPathDelimiter("a" + HYO, 4));
    EXPECT_TRUE(IsPathDelimiter(HYO + "\\", 4));
    EXPECT_EQ(ExtractFileName("C:\\ソ\\" + HYO + ".txt"), HYO + ".txt");
    EXPECT_EQ(ExtractFileExt("C:\\" + HYO + ".表"), ".表");
}

TEST(Texts, TrimCopyLowerCaseAndPos) {
    // Control characters such as 0x01 are cut from the ends like blanks, while the blank between
    // the letters stays.
    EXPECT_EQ(Trim(std::string("\t a b \x01\r\n", 9)), "a b");
    // A start past the end gives an empty text, and a count that is too long stops at the end.
    EXPECT_EQ(Copy("abc", 4, 1), "");
    EXPECT_EQ(Copy("abc", 2, 5), "bc");
    EXPECT_EQ(AnsiLowerCase("ABC.EXE"), "abc.exe");
    EXPECT_EQ(AnsiLowerCase("Ａ" + HYO + "X"), "ａ" + HYO + "x") << HYO << " stays";
    EXPECT_EQ(AnsiPos("b", "abc"), 2);
    // 表 fills bytes 1 to 3, so the backslash is found at 4; 0 means not found.
    EXPECT_EQ(AnsiPos("\\", HYO + "\\"), 4) << HYO << " holds no backslash";
    EXPECT_EQ(AnsiPos("x", "abc"), 0);
}

TEST(ErrorBox, PeriodAfterAJapaneseFinalCharacter) {
    EXPECT_EQ(TApplication::ErrorBoxText("ファイル x は開けません"), "ファイル x は開けません.");
    EXPECT_EQ(TApplication::ErrorBoxText("disk full"), "disk full");
    EXPECT_EQ(TApplication::ErrorBoxText("。"), "。.");
}

TEST(ErrorBox, HandleExceptionShowsTheErrorsOwnText) {
    MessageBoxRecorder boxes;
    try {
        throw Exception("ストリームへの書き込みエラー");
    } catch (...) {
        // The exception is not passed along, so this has to be called inside the catch block,
        // while it is still the current one.
        Application->HandleException(nullptr);
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "ストリームへの書き込みエラー.");
    EXPECT_EQ(boxes.Boxes()[0].Type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
}

TEST(Texts, SourceLiteralsAreUtf8) {
    const std::string text = "ファイル";
    // Four characters of three bytes each. A compiler that read the source in another code page
    // would store other bytes, and the Japanese comparisons in these tests would lose their
    // meaning.
    EXPECT_EQ(text, "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB");
}

} // namespace
