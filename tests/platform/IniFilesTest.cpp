/*
 * Checks how settings text turns into integers and booleans, and how TIniFile reads and writes
 * values on disk. IniTextToInt runs against a table of texts. The other tests share a fixture that
 * supplies a temporary folder and a path inside it. Reading is checked by placing raw bytes in the
 * file and asking a TIniFile for values; writing is checked by looking at the file's bytes or by
 * opening a second TIniFile. Callers pass UTF-8 while the file holds code page 932, so raw bytes
 * are compared where the encoding matters. A write that cannot be done has to raise
 * EIniFileException.
 */
#include <climits>

#include <gtest/gtest.h>

#include "platform/Handles.h"
#include "platform/IniFiles.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"

namespace {

// No text in the table spells 42, so getting 42 back means the text was refused and not that it
// was read as a number.
constexpr std::int32_t kDefault = 42;

struct IntCase {
    std::string text;
    std::int32_t expected;
};

TEST(IniTextToInt, ReadsExactlyTheSettingsGrammar) {
    // Leading blanks are skipped, then comes either a decimal number with an optional sign or a
    // hexadecimal one after "$", "x" or "0x". A sign and a prefix do not mix, and anything left
    // over refuses the whole text, a trailing blank or NUL included. Hexadecimal digits fill 32
    // bits as two's complement: "$FFFFFFFF" gives -1, while "$100000000" needs a 33rd bit and
    // gives 42. Decimals must fit the signed range, so "2147483648" gives 42 as well.
    const std::vector<IntCase> cases = {
        {"", kDefault},
        {"0", 0},
        {"5", 5},
        {" 5", 5},
        {"    5", 5},
        {"+5", 5},
        {"-1", -1},
        {"00012", 12},
        {"-0", 0},
        {"+0", 0},
        {"0x2", 2},
        {"0X2", 2},
        {"$2", 2},
        {"x1F", 31},
        {"X1f", 31},
        {"$ff", 255},
        {" 0x10", 16},
        {" $10", 16},
        {"$FFFFFFFF", -1},
        {"0xFFFFFFFF", -1},
        {"$80000000", INT_MIN},
        {"$7FFFFFFF", INT_MAX},
        {"$000000001", 1}, // leading zeros are not significant
        {"0x0FFFFFFFF", -1},
        {"00000000002147483647", INT_MAX},
        {"-00000000002147483648", INT_MIN},
        {"$100000000", kDefault},
        {"2147483647", INT_MAX},
        {"2147483648", kDefault},
        {"-2147483648", INT_MIN},
        {"-2147483649", kDefault},
        {"99999999999999999999", kDefault},
        {"2x", kDefault},
        {"True", kDefault},
        {"5 ", kDefault},
        {"\t5", kDefault},
        {"+", kDefault},
        {"-", kDefault},
        {"$", kDefault},
        {"x", kDefault},
        {"0x", kDefault},
        {" 0x", kDefault},
        {"0x 5", kDefault},
        {"-$5", kDefault},
        {"+x5", kDefault},
        {"$-5", kDefault},
        {"$G", kDefault},
        {"1e3", kDefault},
        {"1.0", kDefault},
        {"１", kDefault}, // a full-width digit
        {std::string("1\0", 2), kDefault},
        {"\u3000", kDefault}, // a full-width blank
        {std::string(5000, '9'), kDefault},
        {std::string(5000, ' ') + "7", 7},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(IniTextToInt(c.text, kDefault), c.expected)
            << "text \"" << Printable(c.text) << "\"";
}

class IniFileTest : public ::testing::Test {
protected:
    // Must stay declared before path, whose initializer uses it; members are initialized in the
    // order of their declaration. Googletest builds a new fixture object for each test, so no test
    // meets another's file.
    TempFolder folder;
    std::string path = folder / "test.ini";
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGiveTheDefault) {
    // Nothing has been written at path yet; opening it must not raise, and each read hands back
    // its own default.
    TIniFile missing(path);
    EXPECT_EQ(missing.ReadString("File", "Load", "default.dvn"), "default.dvn");
    EXPECT_EQ(missing.ReadInteger("Text", "print1", 1), 1);
    EXPECT_TRUE(missing.ReadBool("Regist", "Multi", true));
    EXPECT_FALSE(missing.ReadBool("Regist", "DDReg", false));

    // The key Load exists in [Other] and a key named Other exists in [File], so a lookup that
    // ignored the section would return "x" instead of "d" below.
    folder.File("test.ini", "[Other]\r\nLoad=x\r\n[File]\r\nOther=y\r\n");
    TIniFile present(path);
    EXPECT_EQ(present.ReadString("File", "Load", "d"), "d");
    EXPECT_EQ(present.ReadString("Other", "Load", "d"), "x");
}

TEST_F(IniFileTest, ReadsNumbersAndBooleansFromTheFile) {
    folder.File("test.ini", "[s]\r\na=0x2\r\nb=$2\r\nc=2x\r\nd=-7\r\n"
                            "m0=0\r\nm2=2\r\nmneg=-1\r\nmword=True\r\nmempty=\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("s", "a", 9), 2);
    EXPECT_EQ(ini.ReadInteger("s", "b", 9), 2);
    EXPECT_EQ(ini.ReadInteger("s", "c", 9), 9);
    EXPECT_EQ(ini.ReadInteger("s", "d", 9), -7);
    EXPECT_FALSE(ini.ReadBool("s", "m0", true));
    EXPECT_TRUE(ini.ReadBool("s", "m2", false));
    EXPECT_TRUE(ini.ReadBool("s", "mneg", false));
    // "True" is not a number, so the caller's default comes back. Asking with both defaults tells
    // this apart from a fixed answer.
    EXPECT_TRUE(ini.ReadBool("s", "mword", true));
    EXPECT_FALSE(ini.ReadBool("s", "mword", false));
    EXPECT_FALSE(ini.ReadBool("s", "mempty", false));
    // Section and key names match without regard to case.
    EXPECT_EQ(ini.ReadInteger("S", "D", 9), -7);
}

TEST_F(IniFileTest, WritesTheProgramsSpellings) {
    {
        TIniFile ini(path);
        ini.WriteInteger("Text", "print1", -1);
        ini.WriteInteger("Text", "print2", 2147483647);
        ini.WriteBool("Regist", "Multi", true);
        ini.WriteBool("Regist", "DDReg", false);
        ini.WriteString("File", "Load", "C:\\a b\\x.dvn");
    }
    // The writing object is gone by now, so the bytes are those left after its destructor has run.
    const std::string bytes = ReadFileBytes(path);
    // The line end is part of the search text, so a longer value such as "-10" or a bare line feed
    // would not match.
    EXPECT_NE(bytes.find("print1=-1\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("print2=2147483647\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Multi=1\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("DDReg=0\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Load=C:\\a b\\x.dvn\r\n"), std::string::npos) << bytes;
}

TEST_F(IniFileTest, ReplacesAValueAndKeepsTheRest) {
    folder.File("test.ini", "; a comment\r\n[Text]\r\nprint1=0\r\nextra=keep\r\n");
    {
        TIniFile ini(path);
        ini.WriteInteger("Text", "print1", 2);
    }
    // A second object does the reading, so the values come from the file and not from anything the
    // writer may have kept.
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Text", "print1", 9), 2);
    EXPECT_EQ(ini.ReadString("Text", "extra", ""), "keep");
    EXPECT_NE(ReadFileBytes(path).find("; a comment"), std::string::npos);
}

TEST_F(IniFileTest, TextValuesReadBackAsWritten) {
    // Windows' own profile reading drops outer blanks and one pair of enclosing quotes, so these
    // values come back whole only if the class works around that.
    const std::vector<std::string> values = {
        "C:\\ソ表\\default.dvn", // 0x5C as second bytes in code page 932
        " leading and trailing ", "\"quoted\"", "'single'", "a=b;c", "",
    };
    {
        TIniFile ini(path);
        for (size_t i = 0; i < values.size(); ++i)
            ini.WriteString("File", "k" + std::to_string(i), values[i]);
    }
    TIniFile ini(path);
    // The default "?" differs from every value in the list, which tells the stored empty text from
    // a missing key.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(ini.ReadString("File", "k" + std::to_string(i), "?"), values[i])
            << Printable(values[i]);
    // The settings file stays in code page 932.
    const std::string bytes = ReadFileBytes(path);
    // ソ is 83 5C and 表 is 95 5C in code page 932. Their second byte equals a backslash, so code
    // that walks this text byte by byte would see path delimiters inside the characters.
    EXPECT_NE(bytes.find("k0=C:\\\x83\x5C\x95\x5C\\default.dvn\r\n"), std::string::npos)
        << Printable(bytes);
}

TEST_F(IniFileTest, ReadsCodePage932Values) {
    // The bytes are given as escapes because the source itself is UTF-8: 95 5C is 表 and 83 5C is
    // ソ.
    folder.File("test.ini", "[File]\r\nLoad=C:\\\x95\x5C\\\x83\x5C.dvn\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("File", "Load", ""), "C:\\表\\ソ.dvn");
}

// Written with a stand-in, the value would come back as another text.
TEST_F(IniFileTest, AValueCodePage932CannotHoldIsRefusedAndTheFileKept) {
    const std::string before = "[File]\r\nLoad=C:\\a.dvn\r\n";
    folder.File("test.ini", before);
    {
        TIniFile ini(path);
        try {
            ini.WriteString("File", "Load", "C:\\한국어.dvn");
            // ADD_FAILURE lets the test go on to the comparison of the file's bytes; FAIL would
            // leave the test here.
            ADD_FAILURE() << "no exception";
        } catch (const EIniFileException& e) {
            // The message is the path followed by the Japanese for "cannot be written to".
            EXPECT_EQ(e.Message, path + " に書き込めません");
        }
    }
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(IniFileTest, ReadsAtMost2047BytesOfAValue) {
    const std::string longValue(3000, 'v');
    folder.File("test.ini", "[s]\r\nk=" + longValue + "\r\n");
    TIniFile ini(path);
    // The 3000 characters are cut to 2047 without an error. The integer read of the same key finds
    // no number and gives its default.
    EXPECT_EQ(ini.ReadString("s", "k", ""), std::string(2047, 'v'));
    EXPECT_EQ(ini.ReadInteger("s", "k", 5), 5);
}

TEST_F(IniFileTest, ARefusedWriteRaisesWithTheFilesPath) {
    // The folder "gone" is not created, and the write must report that instead of creating it or
    // losing the value silently.
    const std::string missing = folder / "gone\\test.ini";
    TIniFile ini(missing);
    try {
        ini.WriteInteger("Folder", "Expand", 0);
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message, missing + " に書き込めません");
    }
}

TEST_F(IniFileTest, AWriteToALockedFileIsRefused) {
    folder.File("test.ini", "[Folder]\r\nExpand=1\r\n");
    {
        // A share mode of 0 keeps other opens out while this handle lives. The inner block ends
        // the lock, so that the read after it can open the file.
        FileHandle lock(CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        TIniFile ini(path);
        EXPECT_THROW(ini.WriteInteger("Folder", "Expand", 0), EIniFileException);
    }
    TIniFile ini(path);
    // The old 1 shows that the value survived; 9 would mean that the file or the key could not be
    // read.
    EXPECT_EQ(ini.ReadInteger("Folder", "Expand", 9), 1);
}

TEST_F(IniFileTest, AWriteToAReadOnlyFileIsRefusedAndTheFileKept) {
    const std::string before = "[Folder]\r\nExpand=1\r\n";
    folder.File("test.ini", before);
    ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    {
        TIniFile ini(path);
        try {
            ini.WriteInteger("Folder", "Expand", 0);
            // FAIL would return from the test and skip the reset of the read-only attribute below.
            ADD_FAILURE() << "no exception";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message, path + " に書き込めません");
        }
    }
    // Windows does not delete a read-only file, so the attribute has to be cleared before the
    // temporary folder can be emptied.
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileBytes(path), before);
}

} // namespace
