#include <gtest/gtest.h>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "support/TestSupport.h"

namespace {

const std::string HYO = "\x95\x5C"; // 表

TEST(ByteType, LeadTrailAndSingle) {
    const std::string t = "a" + HYO + "\\";
    EXPECT_EQ(ByteType(t, 1), mbSingleByte);
    EXPECT_EQ(ByteType(t, 2), mbLeadByte);
    EXPECT_EQ(ByteType(t, 3), mbTrailByte);
    EXPECT_EQ(ByteType(t, 4), mbSingleByte);
    // Two characters whose trail bytes are lead-set values: 0x88 0x9F 0x88 0x9F.
    const std::string run = "\x88\x9F\x88\x9F";
    EXPECT_EQ(ByteType(run, 3), mbLeadByte);
    EXPECT_EQ(ByteType(run, 4), mbTrailByte);
}

TEST(FileNameParts, DelimitersAreNeverTrailBytes) {
    EXPECT_EQ(ExtractFileName("C:\\" + HYO), HYO);
    EXPECT_EQ(ExtractFileName("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(ExtractFileName("C:b.txt"), "b.txt");
    EXPECT_EQ(ExtractFileExt("C:\\a.b\\c"), "");
    EXPECT_EQ(ExtractFileExt("C:\\a\\c.TXT"), ".TXT");
    EXPECT_EQ(ExtractFileDir("C:\\a\\b.txt"), "C:\\a");
    EXPECT_EQ(ExtractFileDir("C:\\b.txt"), "C:\\");
    EXPECT_EQ(ExtractFileDir("C:\\" + HYO + "\\b.txt"), "C:\\" + HYO);
    EXPECT_EQ(LastDelimiter("\\", "a" + HYO), 0);
    EXPECT_TRUE(IsPathDelimiter("a\\", 2));
    EXPECT_FALSE(IsPathDelimiter("a" + HYO, 3));
}

TEST(Texts, TrimCopyLowerCaseAndPos) {
    EXPECT_EQ(Trim(std::string("\t a b \x01\r\n", 9)), "a b");
    EXPECT_EQ(Copy("abc", 4, 1), "");
    EXPECT_EQ(Copy("abc", 2, 5), "bc");
    EXPECT_EQ(AnsiLowerCase("ABC.EXE"), "abc.exe");
    EXPECT_EQ(AnsiLowerCase("Ａ" + HYO + "X"), "ａ" + HYO + "x") << "a trail byte 0x5C stays";
    EXPECT_EQ(AnsiPos("b", "abc"), 2);
    EXPECT_EQ(AnsiPos("\\", HYO + "\\"), 3) << "a trail byte is no match";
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
        Application->HandleException(nullptr);
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "ストリームへの書き込みエラー.");
    EXPECT_EQ(boxes.Boxes()[0].Type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
}

TEST(Texts, SourceLiteralsAreCodePage932) {
    const std::string text = "ファイル";
    EXPECT_EQ(text, "\x83\x74\x83\x40\x83\x43\x83\x8B");
}

} // namespace
