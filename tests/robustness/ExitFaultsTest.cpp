// The close-time save when the files cannot be written: the error is shown
// once, the old files stay whole, and nothing else in the folder changes.
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "platform/Handles.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "support/TestSupport.h"
#include "mainwindow/UnMein.h"

namespace {

// Every file and folder under `root`, by relative name, with its bytes
// (folders end with a backslash and hold nothing).
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const std::string& path : FilesBelow(root)) {
        // The extra 1 drops the separator, so `root` must come without a trailing backslash: with
        // root "C:\t", "C:\t\a.txt" becomes "a.txt".
        const std::string relative = path.substr(root.size() + 1);
        // The trailing backslash keeps a folder apart from a file of the same name, so replacing
        // one by the other changes the map.
        if (DirectoryExists(path))
            files[relative + "\\"] = "";
        else
            files[relative] = ReadFileBytes(path);
    }
    return files;
}

// Text for failure messages. It shows names and sizes only, so two snapshots that differ in bytes
// but not in length print alike.
std::string Names(const std::map<std::string, std::string>& files) {
    std::string names;
    for (const auto& entry : files)
        names += entry.first + " (" + std::to_string(entry.second.size()) + " bytes)\n";
    return Printable(names);
}

// A list file's bytes: code page 932, as the program writes and reads them.
std::string Ansi(const std::string& text) {
    const std::optional<std::string> bytes = ToAnsi(text);
    // A non-fatal check, because the fatal ASSERT macros need a function that returns void. After
    // a failed conversion the caller goes on with an empty string and the test is already marked
    // as failed.
    EXPECT_TRUE(bytes.has_value()) << "not in code page 932: " << text;
    return bytes.value_or(std::string());
}

// Creates or truncates the file. A failed ASSERT leaves only this helper; the caller carries on
// unless it checks for fatal failures, as the tests do around StartIn.
void WriteBytes(const std::string& path, const std::string& bytes) {
    FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(static_cast<bool>(file)) << Printable(path);
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
}

// The starting settings: Load names the list that StartIn expects to be loaded, and DDReg=0 is the
// value that ticking CheckBox1 turns to 1 at a good save.
const char kSettings[] = "[Regist]\r\nDDReg=0\r\n[File]\r\nLoad=default.dvn\r\n";

// Each test creates the form in a program folder of its choice.
class ExitFaults : public MainFormTest {
protected:
    // Start::Later leaves the creation to MakeForm, so the list and the settings can be put on
    // disk first.
    ExitFaults() : MainFormTest(Start::Later) {}
    std::string ProgramFolder() override { return FAppDir; }
    void MakeForm(const std::string& appDir) {
        // Set before CreateForm, so that ProgramFolder already gives this folder while the form is
        // being made.
        FAppDir = appDir;
        CreateForm();
    }
    // Loads the list {A} from appDir, then adds B and changes a setting, so
    // that any write of either file would change its bytes.
    void StartIn(const std::string& appDir) {
        // A and B go into the fixture's folder, not into appDir, so they outlive the removal of a
        // separate program folder.
        A = folder.File("a.txt", "a");
        B = folder.File("b.txt", "b");
        list = appDir + "\\default.dvn";
        settings = appDir + "\\qelmor.ini";
        WriteBytes(list, Ansi(A + "\r\n"));
        WriteBytes(settings, kSettings);
        MakeForm(appDir);
        // These two checks prove that the form really read the prepared files. Without them a
        // later "unchanged" result could come from a form working on some other list.
        ASSERT_EQ(form->StartupFile(), list);
        ASSERT_EQ(form->RegistList().ToVector(), std::vector<std::string>{A});
        RegisterPaths(*form, {B});
        form->CheckBox1->SetChecked(true);
    }
    // The close-time save raises for its caller; destruction shows it once.
    void SaveAndCloseFailing() {
        // No full stop here: the exception text has none, while the box adds one, which the helper
        // appends itself.
        SaveAndCloseFailingWith("ファイル " + list + " を作成できません");
    }
    // Makes the save fail twice. The direct ShutdownSave must throw and show nothing; the save
    // inside CloseForm then fails again and must show exactly one box. The cause of the failure
    // has to last through both.
    void SaveAndCloseFailingWith(const std::string& message) {
        MessageBoxRecorder boxes;
        try {
            form->ShutdownSave();
            ADD_FAILURE() << "the save reported nothing";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, message) << Printable(e.Message);
        }
        EXPECT_TRUE(boxes.Texts().empty()) << "raised for the caller to show";
        CloseForm();
        // Fatal, because the next lines index the first box.
        ASSERT_EQ(boxes.Texts().size(), 1u) << "one error box at the end";
        EXPECT_EQ(boxes.Texts()[0], message + ".") << Printable(boxes.Texts()[0]);
        EXPECT_EQ(boxes.Boxes()[0].Type & MB_ICONSTOP, static_cast<UINT>(MB_ICONSTOP));
    }

    // Full paths, empty until StartIn or the test itself sets them.
    std::string A, B, list, settings;

private:
    std::string FAppDir;
};

// The counterpart to the fault tests: the same start does change both files when nothing is in the
// way, so finding them unchanged elsewhere means something.
TEST_F(ExitFaults, WithoutAFaultTheCloseWritesBothFilesAndNothingElse) {
    ASSERT_NO_FATAL_FAILURE(StartIn(folder.Path()));
    const auto before = Snapshot(folder.Path());
    {
        MessageBoxRecorder boxes;
        CloseForm();
        EXPECT_TRUE(boxes.Texts().empty());
    }
    EXPECT_EQ(ReadFileBytes(list), Ansi(A + "\r\n" + B + "\r\n"));
    EXPECT_NE(ReadFileBytes(settings), kSettings);
    EXPECT_NE(ReadFileBytes(settings).find("DDReg=1"), std::string::npos);
    auto after = Snapshot(folder.Path());
    // The two files meant to change are taken out of both maps; whatever is left must match
    // exactly.
    after.erase("default.dvn");
    after.erase("qelmor.ini");
    auto unchanged = before;
    unchanged.erase("default.dvn");
    unchanged.erase("qelmor.ini");
    EXPECT_EQ(after, unchanged) << Names(after);
}

TEST_F(ExitFaults, ALockedStartupFileKeepsBothFilesWholeAndLeavesNoTemporaryFile) {
    ASSERT_NO_FATAL_FAILURE(StartIn(folder.Path()));
    const auto before = Snapshot(folder.Path());
    ASSERT_EQ(before.at("default.dvn"), Ansi(A + "\r\n"));
    ASSERT_EQ(before.at("qelmor.ini"), kSettings);
    {
        // As root a read-only file is still writable: a lock refuses for real.
        FileHandle lock(
            CreateFileW(Wide(list).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(static_cast<bool>(lock));
        ASSERT_NO_FATAL_FAILURE(SaveAndCloseFailing());
    }
    // Taken after the lock's block ends, since the lock shares nothing and the list could not be
    // read while it was held.
    const auto after = Snapshot(folder.Path());
    // Only the list was locked, so this also shows that the failed list save kept the writable
    // settings file from being written.
    EXPECT_EQ(after, before) << "now:\n" << Names(after) << "before:\n" << Names(before);
}

TEST_F(ExitFaults, AReadOnlyStartupFileKeepsBothFilesWhole) {
    ASSERT_NO_FATAL_FAILURE(StartIn(folder.Path()));
    // Set only after StartIn, whose own write to the list would be refused on a read-only file.
    ASSERT_TRUE(SetFileAttributesW(Wide(list).c_str(), FILE_ATTRIBUTE_READONLY));
    const auto before = Snapshot(folder.Path());
    ASSERT_NO_FATAL_FAILURE(SaveAndCloseFailing());
    const auto after = Snapshot(folder.Path());
    EXPECT_EQ(after, before) << "now:\n" << Names(after) << "before:\n" << Names(before);
    // Checked separately because a snapshot holds names and bytes, not attributes.
    EXPECT_NE(GetFileAttributesW(Wide(list).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // A read-only file cannot be deleted, so the attribute is cleared for the cleanup.
    SetFileAttributesW(Wide(list).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ExitFaults, AVanishedProgramFolderIsReportedAndNothingIsCreated) {
    const std::string app = folder.Folder("program");
    ASSERT_NO_FATAL_FAILURE(StartIn(app));
    RemoveTree(app);
    ASSERT_EQ(GetFileAttributesW(Wide(app).c_str()), INVALID_FILE_ATTRIBUTES);
    const auto before = Snapshot(folder.Path());
    // The two entries are a.txt and b.txt; the program folder and its files are gone.
    ASSERT_EQ(before.size(), 2u) << Names(before);
    ASSERT_NO_FATAL_FAILURE(SaveAndCloseFailing());
    EXPECT_EQ(GetFileAttributesW(Wide(app).c_str()), INVALID_FILE_ATTRIBUTES) << "not made again";
    const auto after = Snapshot(folder.Path());
    EXPECT_EQ(after, before) << Names(after);
}

TEST_F(ExitFaults, AStartupFileUnreadableAtStartAndAtCloseIsReportedEachTimeAndKeptWhole) {
    enum class End { Close, EndOfLogon };
    for (End end : {End::Close, End::EndOfLogon}) {
        SCOPED_TRACE(end == End::Close ? "closed" : "end of the logon");
        A = folder.File("a.txt", "a");
        B = folder.File("b.txt", "b");
        list = folder / "default.dvn";
        settings = folder / "qelmor.ini";
        WriteBytes(list, Ansi(A + "\r\n"));
        WriteBytes(settings, kSettings);
        const auto names = FilesBelow(folder.Path());
        const std::string unreadable = "ファイル " + list + " は開けません.";
        {
            // Held open without read sharing for the whole run: the program
            // cannot read the file, though it could replace it.
            FileHandle lock(CreateFileW(Wide(list).c_str(), GENERIC_READ, FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(static_cast<bool>(lock));
            MessageBoxRecorder boxes;
            MakeForm(folder.Path());
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{unreadable}) << "at start";
            RegisterPaths(*form, {B}); // this run's registration
            if (end == End::EndOfLogon) {
                // FALSE in answer to WM_QUERYENDSESSION refuses the logoff. The query itself tries
                // a save, which adds the second box.
                EXPECT_EQ(SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF),
                          FALSE)
                    << "the logon may not end";
                EXPECT_EQ(boxes.Texts().size(), 2u);
            }
            CloseForm();
            // Parentheses make this a count and a value. Closing gives 2 messages, at start and at
            // close; the end of the logon gives 3, with the query in between.
            const std::vector<std::string> expected(end == End::Close ? 2 : 3, unreadable);
            EXPECT_EQ(boxes.Texts(), expected) << "told at every save";
            for (const TMessageBoxRequest& box : boxes.Boxes())
                EXPECT_EQ(box.Type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
        }
        // The lock shared deletion, so a replacement could have succeeded; the old bytes show that
        // the program held back.
        EXPECT_EQ(ReadFileBytes(list), Ansi(A + "\r\n")) << "never overwritten";
        EXPECT_EQ(ReadFileBytes(settings), kSettings) << "nothing saved";
        EXPECT_EQ(FilesBelow(folder.Path()), names) << "no other file";
    }
}

// Fills the volume with one file, written until the volume refuses more.
void FillVolume(const std::string& filler) {
    FileHandle file(CreateFileW(Wide(filler).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(static_cast<bool>(file)) << Printable(filler);
    const std::string block(4096, 'x');
    DWORD written = 0;
    // The cap is 4096 blocks of 4096 bytes, 16 MiB; a volume with more free space fails the test
    // instead of being written to endlessly. A short write also counts as full.
    for (int blocks = 0; blocks < 4096; ++blocks) {
        if (!WriteFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &written,
                       nullptr) ||
            written < block.size())
            return;
    }
    FAIL() << "the volume never filled up";
}

TEST_F(ExitFaults, AFullDiskKeepsBothFilesWholeAndLeavesNoTemporaryFile) {
    // A small volume of its own, mounted by the test script where the
    // machine allows it.
    wchar_t wideVolume[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"DORVANE_SMALL_VOLUME", wideVolume, MAX_PATH) == 0)
        GTEST_SKIP() << "no small volume to fill on this machine";
    const std::string volume = Utf8(wideVolume);
    const std::string app = volume + "\\program";
    // Clears what an earlier run may have left, since CreateDirectoryW fails on an existing
    // folder.
    RemoveTree(app);
    ASSERT_TRUE(CreateDirectoryW(Wide(app).c_str(), nullptr)) << Printable(app);
    ASSERT_NO_FATAL_FAILURE(StartIn(app));
    const std::string filler = volume + "\\filler";
    // Filled only after StartIn, which needs room for its own files. The filler lies outside
    // `app`, so it stays out of the snapshots.
    ASSERT_NO_FATAL_FAILURE(FillVolume(filler));
    const auto before = Snapshot(app);
    ASSERT_EQ(before.at("default.dvn"), Ansi(A + "\r\n"));
    ASSERT_EQ(before.at("qelmor.ini"), kSettings);
    // Here the error comes from writing, not from creating the file, hence the other message. The
    // call is not wrapped in a fatal check, so the filler and folder are removed even if it fails.
    SaveAndCloseFailingWith("ストリームへの書き込みエラー");
    const auto after = Snapshot(app);
    EXPECT_EQ(after, before) << "now:\n" << Names(after) << "before:\n" << Names(before);
    DeleteFileW(Wide(filler).c_str());
    RemoveTree(app);
}

} // namespace
