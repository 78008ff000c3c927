#include <optional>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/FileErrors.h"
#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "platform/Handles.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

std::vector<std::string> Lines(const TStringList& list) {
    return list.ToVector();
}

// Holds a file open without sharing, so that nobody else opens it.
FileHandle Lock(const std::string& path, DWORD access) {
    return FileHandle(CreateFileW(Wide(path).c_str(), access, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

struct ReadCase {
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(ListFileReader, CutsLinesAsTheFormatSays) {
    TempFolder folder;
    const std::vector<ReadCase> cases = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"\r\n\r\n\r\n", {"", "", ""}},
        {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        {std::string("\0a", 2), {}},
        {" a \t\r\n", {" a \t"}},
        // Code page 932 bytes (ソ, 表) read as text.
        {"C:\\\x83\x5C\r\n\x95\x5C\n", {"C:\\ソ", "表"}},
    };
    int n = 0;
    for (const ReadCase& c : cases) {
        const std::string path = folder.File("case" + std::to_string(++n) + ".dvn", c.bytes);
        TStringList list;
        list.Add("left over");
        list.LoadFromFile(path);
        EXPECT_EQ(Lines(list), c.lines) << "bytes \"" << Printable(c.bytes) << "\"";
    }
}

TEST(ListFileReader, ALeadByteBeforeALineEndLeavesTheLineEndInPlace) {
    // A line cut short after the first byte of a double-byte character: the
    // line end that follows still ends the line, and a NUL still ends the
    // file.
    TempFolder folder;
    for (const char* end : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(Printable(end));
        const std::string path =
            folder.File("cut.dvn", std::string("a\x83") + end + "b" + end + "\x95" + end + "c" +
                                       end + "\x83" + std::string(1, '\0') + "d" + end);
        TStringList list;
        list.LoadFromFile(path);
        const std::vector<std::string> lines = Lines(list);
        ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0].substr(0, 1), "a");
        EXPECT_EQ(lines[1], "b");
        EXPECT_EQ(lines[3], "c");
        EXPECT_EQ(lines[4].find('d'), std::string::npos);
    }
}

TEST(ListFileWriter, EndsEveryLineWithCrLfAndNothingElse) {
    TempFolder folder;
    TStringList list;
    list.Add("C:\\a b\\c.exe");
    list.Add("");
    list.Add("ソ\\x");
    const std::string path = folder / "out.dvn";
    list.SaveToFile(path);
    EXPECT_EQ(ReadFileBytes(path), "C:\\a b\\c.exe\r\n\r\n\x83\x5C\\x\r\n");
    list.Clear();
    list.SaveToFile(path);
    EXPECT_EQ(ReadFileBytes(path), "");
    EXPECT_EQ(FilesBelow(folder.Path()), std::vector<std::string>{path});
}

TEST(ListFileWriter, NeverWritesAStandInForACharacterTheCodePageLacks) {
    TempFolder folder;
    const std::string path = folder.File("out.dvn", "C:\\old\r\n");
    TStringList list;
    list.Add("C:\\ソ\\a.exe");
    list.Add("C:\\☃\\b.exe"); // read back with a stand-in, it would name another path
    EXPECT_THROW(list.SaveToFile(path), EFCreateError);
    EXPECT_EQ(ReadFileBytes(path), "C:\\old\r\n");
    EXPECT_EQ(FilesBelow(folder.Path()), std::vector<std::string>{path});
}

// The form is created by the tests that need its window.
class RegistList : public MainFormTest {
protected:
    RegistList() : MainFormTest(Start::Uncreated) {}
    void SetUp() override {
        MainFormTest::SetUp();
        FolderMode = 1; // whole folders keep the catalogue small
        // Names the list file holds in code page 932's double bytes.
        a = folder.File("items ソ\\a 表.txt", "a");
        b = folder.File("items ソ\\b.txt", "b");
        sub = folder.Folder("items ソ\\sub 能");
    }
    std::vector<std::string> Roots() {
        std::vector<std::string> texts;
        for (int k = 0; k < form->TreeView1->Items()->RootCount(); ++k)
            texts.push_back(
                form->LaunchList().Strings(form->TreeView1->Items()->Root(k)->ImageIndex()));
        return texts;
    }
    void ExpectUnchanged(const std::vector<std::string>& paths) {
        EXPECT_EQ(Lines(form->RegistList()), paths);
        EXPECT_EQ(Roots(), paths);
        EXPECT_EQ(form->PopupMenu1->Items()->Count(), static_cast<int>(paths.size()));
        EXPECT_EQ(form->Catalogue().RootCount(), static_cast<int>(paths.size()));
    }

    std::string a, b, sub;
};

TEST_F(RegistList, SaveWritesTheListToTheStartupFile) {
    ChooseStartupFile(*form, folder / "start.dvn");
    SetCatalogue(*form, {a, sub, a});
    form->SaveRegistList(false);
    EXPECT_EQ(ReadFileBytes(form->StartupFile()), Cp932(a + "\r\n" + sub + "\r\n" + a + "\r\n"));
    SetCatalogue(*form, {});
    form->SaveRegistList(false);
    EXPECT_EQ(ReadFileBytes(form->StartupFile()), "");
}

TEST_F(RegistList, APathTheCodePageCannotHoldIsSavedByItsShortNameAndReadBack) {
    const std::string other = folder.File("items ☃\\c ü.txt", "c");
    ChooseStartupFile(*form, folder / "start.dvn");
    SetCatalogue(*form, {a, other});
    form->SaveRegistList(false);
    const std::string bytes = ReadFileBytes(form->StartupFile());
    const std::string first = Cp932(a + "\r\n");
    ASSERT_EQ(Printable(bytes.substr(0, first.size())), Printable(first));
    ASSERT_GE(bytes.size(), first.size() + 2);
    const std::string stored = bytes.substr(first.size(), bytes.size() - first.size() - 2);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_NE(stored.find('~'), std::string::npos) << Printable(stored);
    EXPECT_TRUE(FileExists(FromAnsi(stored))) << Printable(stored);

    auto again = std::make_unique<TFmMein>(nullptr);
    again->LoadRegistList(form->StartupFile());
    ASSERT_TRUE(SettleCatalogue(*again));
    EXPECT_EQ(Lines(again->RegistList()), (std::vector<std::string>{a, other}));
}

TEST_F(RegistList, LoadKeepsExistingEntriesInOrderAndRebuilds) {
    const std::string longLine(MAX_PATH + 40, 'L');
    const std::string list =
        folder.File("in.dvn", Cp932(b + "\n" + "\r\n" + folder / "missing.txt" + "\r" + sub +
                                    "\r\n" + longLine + "\n" + a + "\r\n" + b + "\r\n   \r\n" + a));
    SetCatalogue(*form, {sub});
    form->LoadRegistList(list);
    ASSERT_TRUE(SettleCatalogue(*form));
    const std::vector<std::string> expected = {b, sub, a, b, a};
    EXPECT_EQ(Lines(form->RegistList()), expected);
    EXPECT_EQ(Roots(), expected);
    EXPECT_EQ(form->Catalogue().RootCount(), 5);
    // Nothing is written back to the file that was read.
    EXPECT_NE(ReadFileBytes(list).find("missing.txt"), std::string::npos);
}

TEST_F(RegistList, RoundTripTurnsOtherLineEndsIntoCrLf) {
    ChooseStartupFile(*form,
                      folder.File("start.dvn", Cp932(a + "\n" + folder / "gone" + "\n\n" + b)));
    form->OpenRegistList(false);
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(Lines(form->RegistList()), (std::vector<std::string>{a, b}));
    form->SaveRegistList(false);
    EXPECT_EQ(ReadFileBytes(form->StartupFile()), Cp932(a + "\r\n" + b + "\r\n"));
    auto again = std::make_unique<TFmMein>(nullptr);
    again->LoadRegistList(form->StartupFile());
    ASSERT_TRUE(SettleCatalogue(*again));
    EXPECT_EQ(Lines(again->RegistList()), (std::vector<std::string>{a, b}));
}

TEST_F(RegistList, AnyBytesLoadWithoutHarmAndKeepExactlyTheExistingPaths) {
    // Noise lines of any bytes but the line ends and NUL, each with a '|',
    // which no path can hold (its volume says so); real paths between them, each on a
    // line of its own; any of the three line ends; a NUL, which ends only
    // its line, and a path after it. Exactly the real paths load, in their
    // order.
    const std::vector<std::string> real = {a, b, sub};
    std::vector<std::string> realBytes;
    for (const std::string& path : real)
        realBytes.push_back(Cp932(path));
    const char* const ends[] = {"\r\n", "\r", "\n"};
    std::mt19937 random(20261215);
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        std::vector<std::string> expected;
        const int lines = static_cast<int>(random() % 40);
        for (int line = 0; line < lines; ++line) {
            if (random() % 3 == 0) {
                const size_t which = random() % real.size();
                expected.push_back(real[which]);
                bytes += realBytes[which];
            } else {
                std::string noise(random() % 300, '\0');
                for (char& byte : noise) {
                    do
                        byte = static_cast<char>(random() & 0xFF);
                    while (byte == '\0' || byte == '\r' || byte == '\n');
                }
                noise.insert(random() % (noise.size() + 1), 1, '|');
                // Never a drive letter or a server first: a line naming a
                // volume that is not there is kept, whatever follows.
                if (noise.size() >= 2 && noise[1] == ':')
                    noise[1] = 'x';
                if (noise.size() >= 2 && noise[0] == '\\' && noise[1] == '\\')
                    noise[0] = 'x';
                bytes += noise;
            }
            bytes += ends[random() % 3];
        }
        if (random() % 2) {
            bytes += std::string(1, '\0') + Cp932(a) + "\r\n";
            expected.push_back(a);
        }
        const std::string path = folder.File("noise" + std::to_string(round) + ".dvn", bytes);
        form->LoadRegistList(path);
        ASSERT_TRUE(SettleCatalogue(*form));
        EXPECT_EQ(Lines(form->RegistList()), expected) << "round " << round;
        EXPECT_EQ(form->Catalogue().RootCount(), static_cast<int>(expected.size()))
            << "round " << round;
    }
    form->LoadRegistList(folder.File("blank.dvn", "\r\n\n\r  \r\n"));
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->RegistList().Count(), 0);
    EXPECT_EQ(form->Catalogue().RootCount(), 0);
}

TEST_F(RegistList, AFailedReadChangesNothing) {
    SetCatalogue(*form, {a, sub});
    const std::string missing = folder / "missing.dvn";
    try {
        form->LoadRegistList(missing);
        ASSERT_TRUE(SettleCatalogue(*form));
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "ファイル " + missing + " は開けません");
    }
    ExpectUnchanged({a, sub});

    // A locked file and a folder fail the same way.
    const std::string locked = folder.File("locked.dvn", Cp932(b + "\r\n"));
    {
        FileHandle lock = Lock(locked, GENERIC_READ | GENERIC_WRITE);
        ASSERT_TRUE(lock);
        EXPECT_THROW(form->LoadRegistList(locked), EFOpenError);
    }
    EXPECT_THROW(form->LoadRegistList(sub), EFOpenError);
    ExpectUnchanged({a, sub});

    // So the close-time save still writes what the catalogue shows.
    ChooseStartupFile(*form, folder / "start.dvn");
    form->SaveRegistList(false);
    EXPECT_EQ(ReadFileBytes(form->StartupFile()), Cp932(a + "\r\n" + sub + "\r\n"));
}

TEST_F(RegistList, TheErrorBoxShowsTheMessageWithAPeriod) {
    MessageBoxRecorder boxes;
    ChooseStartupFile(*form, folder / "missing.dvn");
    try {
        form->OpenRegistList(false);
        ASSERT_TRUE(SettleCatalogue(*form));
    } catch (...) {
        Application->HandleException(form.get());
    }
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "ファイル " + form->StartupFile() + " は開けません.");
}

TEST_F(RegistList, AFailedWriteLeavesTheOldFileWhole) {
    const std::string old = Cp932(a + "\r\n" + b + "\r\n");
    ChooseStartupFile(*form, folder.File("lists\\start.dvn", old));
    SetCatalogue(*form, {sub});
    {
        FileHandle lock = Lock(form->StartupFile(), GENERIC_READ);
        ASSERT_TRUE(lock);
        try {
            form->SaveRegistList(false);
            FAIL() << "no exception";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message, "ファイル " + form->StartupFile() + " を作成できません");
        }
    }
    EXPECT_EQ(ReadFileBytes(form->StartupFile()), old);
    // No temporary file is left beside it.
    EXPECT_EQ(FilesBelow(folder / "lists"), std::vector<std::string>{form->StartupFile()});
    ExpectUnchanged({sub});
}

TEST_F(RegistList, AWriteIntoAVanishedFolderFails) {
    ChooseStartupFile(*form, folder / "gone\\start.dvn");
    SetCatalogue(*form, {a});
    MessageBoxRecorder boxes;
    try {
        form->SaveRegistList(false);
    } catch (...) {
        Application->HandleException(form.get());
    }
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"ファイル " + form->StartupFile() + " を作成できません."});
    EXPECT_FALSE(FileExists(form->StartupFile()));
}

// The length of a path as Windows counts it: UTF-16 units.
size_t Units(const std::string& path) {
    return Wide(path).size();
}

// A folder inside `base` whose path is `length` UTF-16 units long, made of
// parts of at most 100.
std::string FolderOfLength(const std::string& base, size_t length) {
    std::string path = base;
    while (Units(path) < length) {
        const size_t remaining = length - Units(path);
        size_t part = std::min<size_t>(100, remaining - 1);
        if (remaining - part - 1 == 1) // leave room for one more part
            --part;
        path += "\\" + std::string(part, 'f');
        CreateDirectoryW(Wide(path).c_str(), nullptr);
    }
    return path;
}

TEST_F(RegistList, ListsAreSavedWhereverWindowsCanWriteThem) {
    // The longest full path Windows takes is MAX_PATH - 1 UTF-16 units,
    // whatever part of it the folder takes and however many bytes the
    // code page would need for it.
    struct Case {
        size_t folderLength;
        std::string name;
    };
    const size_t longest = MAX_PATH - 1;
    const std::vector<Case> cases = {
        {200, "list.dvn"},
        {246, "list.dvn"},
        {247, "list.dvn"},
        {longest - 9, "list.dvn"},
        {longest - 2, "l"},
        // One unit, two bytes in code page 932.
        {longest - 2, "ソ"},
        // Characters that code page 932 lacks.
        {longest - 7, "☃ü.dvn"},
        {longest - 7, "表表.dvn"},
    };
    ASSERT_LT(Units(folder.Path()), 150u);
    form->DoCreate();
    std::string last;
    for (const Case& c : cases) {
        const std::string dir = FolderOfLength(folder.Path(), c.folderLength);
        ASSERT_EQ(Units(dir), c.folderLength);
        ASSERT_TRUE(DirectoryExists(dir)) << dir;
        const std::string file = dir + "\\" + c.name;
        SCOPED_TRACE(Units(file));
        ASSERT_LE(Units(file), longest);
        // "任意ファイル名で保存" to a new file, then over it.
        const std::vector<std::vector<std::string>> rounds = {{a, b}, {b}};
        for (const auto& roots : rounds) {
            SetCatalogue(*form, roots);
            MessageBoxRecorder boxes;
            FileDialogAnswer dialogs(file);
            Click(form->Button2);
            EXPECT_TRUE(boxes.Texts().empty())
                << Printable(boxes.Texts().empty() ? "" : boxes.Texts()[0]);
            std::string expected;
            for (const std::string& root : roots)
                expected += root + "\r\n";
            EXPECT_EQ(ReadFileBytes(file), Cp932(expected));
            EXPECT_EQ(FilesBelow(dir), std::vector<std::string>{file}) << "nothing else is left";
        }
        DeleteFileW(Wide(file).c_str());
        last = file;
    }
    // The close-time save to a startup file chosen with "起動ファイル変更".
    SetCatalogue(*form, {b});
    {
        FileDialogAnswer dialogs(last);
        Click(form->SpeedButton2);
    }
    MessageBoxRecorder boxes;
    CloseForm();
    EXPECT_TRUE(boxes.Texts().empty()) << Printable(boxes.Texts().empty() ? "" : boxes.Texts()[0]);
    EXPECT_EQ(ReadFileBytes(last), Cp932(b + "\r\n"));
}

TEST(StreamErrors, CarryTheirTexts) {
    // A short write needs a full disk, which a test cannot arrange: the
    // text at least must be the one the user is shown.
    EXPECT_EQ(EWriteError().Message, "ストリームへの書き込みエラー");
    EXPECT_EQ(Application->ErrorBoxText(EWriteError().Message), "ストリームへの書き込みエラー.");
}

TEST_F(RegistList, SaveToAChosenFile) {
    ChooseStartupFile(*form, folder.File("start.dvn", "keep\r\n"));
    SetCatalogue(*form, {a, b});
    const std::string chosen = folder / "copy.dvn";
    FileDialogAnswer dialogs; // cancelled first
    form->SaveRegistList(true);
    EXPECT_FALSE(FileExists(chosen));
    dialogs.Answer(chosen);
    form->SaveRegistList(true);
    const std::vector<TFileDialogRequest>& requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].Save);
    EXPECT_TRUE(requests[1].Save);
    EXPECT_EQ(ReadFileBytes(chosen), Cp932(a + "\r\n" + b + "\r\n"));
    EXPECT_EQ(ReadFileBytes(form->StartupFile()), "keep\r\n");
    EXPECT_EQ(form->StartupFile(), folder / "start.dvn");
    ExpectUnchanged({a, b});
}

TEST_F(RegistList, LoadFromAChosenFile) {
    ChooseStartupFile(*form, folder / "start.dvn");
    SetCatalogue(*form, {a});
    const std::string chosenBytes = Cp932(b + "\n" + sub);
    const std::string chosen = folder.File("other.dvn", chosenBytes);
    FileDialogAnswer dialogs; // cancelled first
    form->OpenRegistList(true);
    ASSERT_TRUE(SettleCatalogue(*form));
    ExpectUnchanged({a});
    dialogs.Answer(chosen);
    form->OpenRegistList(true);
    ASSERT_TRUE(SettleCatalogue(*form));
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    for (const TFileDialogRequest& request : dialogs.Requests())
        EXPECT_FALSE(request.Save);
    ExpectUnchanged({b, sub});
    EXPECT_EQ(form->StartupFile(), folder / "start.dvn");
    EXPECT_EQ(ReadFileBytes(chosen), chosenBytes);
    EXPECT_FALSE(FileExists(form->StartupFile()));
}

} // namespace
