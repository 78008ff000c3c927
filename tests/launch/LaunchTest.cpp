// Launching catalogue entries on real files: the marker program records
// every start (command line, current folder, show request), and the
// shell's "open" for text files is pointed at it for the tests' run.
#include <functional>

#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "support/Launching.h"
#include "support/MenuDriver.h"
#include "support/MainFormFixture.h"
#include "catalogue/MyFileOperation.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

// Programs the tests start inherit the environment, so setting this variable in the test process
// is enough to tell the marker where to write.
const char kMarkerVariable[] = "DORVANE_MARKER_OUT";
// Carries the entry's path from the show-request test to its child process, where LaunchChild
// reads it back. Going through the environment spares the path a second round of command-line
// quoting.
const char kChildEntryVariable[] = "DORVANE_LAUNCH_ENTRY";

std::string MarkerExe() {
    return WindowsPathOf(DORVANE_MARKER_EXE);
}

// The buffer starts zeroed, so a call that fails and writes nothing gives an empty string.
std::string CurrentFolder() {
    wchar_t buffer[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, buffer);
    return Utf8(buffer);
}

std::string SelfPath() {
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return Utf8(buffer);
}

// Gives false for a file that does not exist as well. ForgetRecords ignores that result, since
// there may be no records yet; the tests that remove an entry's file assert it.
bool DeleteFileAt(const std::string& path) {
    return DeleteFileW(Wide(path).c_str()) != FALSE;
}

// Needs no escaping, because a Windows file name cannot contain a quotation mark.
std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// A main window with its catalogue, a current folder of its own and the
// marker's records going to a file of the test.
class Launch : public MainFormTest {
protected:
    // The old folder has to be read before the current one changes, or TearDown would have nothing
    // to go back to. The code page is checked first because the tests choose names by what 932 can
    // and cannot hold.
    void SetUp() override {
        ASSERT_EQ(GetACP(), 932u);
        MainFormTest::SetUp();
        FOldFolder = CurrentFolder();
        ASSERT_TRUE(SetCurrentDirectoryW(Wide(launcherFolder).c_str()));
    }
    // The current folder belongs to the whole process, so it would carry over into the next test.
    // Windows also refuses to remove a folder while it is some process's current one.
    void TearDown() override { SetCurrentDirectoryW(Wide(FOldFolder).c_str()); }
    // Kept apart from "launcher cwd", so that a program started in the launcher's program folder
    // instead of its current folder shows up as a wrong Folder in the record.
    std::string ProgramFolder() override { return folder.Folder("app"); }

    // A copy of the marker program at `relative` in the test's folder.
    std::string Program(const std::string& relative) {
        // CopyFileW creates no folders, so the parent is made before the copy. The final FALSE
        // lets the copy replace an existing file. The check is an EXPECT because gtest's ASSERT
        // macros cannot be used in a function that returns a value.
        const std::string path = folder / relative;
        folder.Folder(ParentOf(relative));
        EXPECT_TRUE(CopyFileW(Wide(MarkerExe()).c_str(), Wide(path).c_str(), FALSE))
            << Printable(path);
        return path;
    }
    std::string Shortcut(const std::string& relative, const std::string& target,
                         const std::string& arguments = "", const std::string& workDir = "") {
        const std::string path = folder / relative;
        folder.Folder(ParentOf(relative));
        EXPECT_TRUE(MakeShortcut(path, target, arguments, workDir)) << Printable(path);
        return path;
    }
    // Clicks the launcher-menu entry that stands for `path`.
    void Click(const std::string& path) {
        // Compares the hint with the full path and runs the first match that has a handler; an
        // item with the right hint but no OnClick is passed over. When nothing matches, the
        // failure is recorded but the test goes on, so it will usually fail again at its wait for
        // records.
        for (TMenuItem* item : AllItems(form->PopupMenu1->Items()))
            if (item->Hint() == path && item->OnClick) {
                item->Click();
                return;
            }
        ADD_FAILURE() << "no menu entry for " << Printable(path);
    }
    // `count` is the total in the file since it was last deleted, not the number of new records.
    // The result may hold fewer when the wait runs out, so callers assert the size before they
    // index.
    std::vector<MarkerRecord> Records(size_t count) { return WaitForMarkerRecords(out, count); }
    void ForgetRecords() { DeleteFileAt(out); }

    const std::string launcherFolder = folder.Folder("launcher cwd");
    const std::string out = folder / "records.txt";
    // Must stay below `out`, which it is initialised from: members are built in the order they are
    // declared.
    ScopedEnvironment marker{kMarkerVariable, out};

private:
    std::string FOldFolder;
};

// Text files and folders open with the marker (the program named after
// "open").
class ShellOpen : public Launch {
protected:
    // The registry members are already built when this runs, and a constructor cannot stop a test
    // with ASSERT, so their success is checked here. Without it, a failed write would let
    // documents open with whatever program the system has registered.
    void SetUp() override {
        Launch::SetUp();
        ASSERT_TRUE(txtClass.Ok());
        ASSERT_TRUE(openCommand.Ok());
        ASSERT_TRUE(folderCommand.Ok());
    }
    // Declared ahead of the two command values, which are built from it. The space in its name
    // makes the quotes in the command matter: opening a memo has to run "...\shell opener.exe"
    // "...\memo.txt", and that is the command line the test below compares.
    const std::string opener = Program("opener\\shell opener.exe");
    ScopedRegistryValue txtClass{HKEY_CLASSES_ROOT, ".txt", "", "txtfile"};
    // With a ddeexec key present, the shell would try to talk to the opener over DDE besides
    // running the command. Taking the key away leaves the command line as the whole request.
    ScopedRegistryKeyRemoval noDde{HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\ddeexec"};
    ScopedRegistryValue openCommand{HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command", "",
                                    Quoted(opener) + " \"%1\""};
    ScopedRegistryKeyRemoval noFolderDde{HKEY_CLASSES_ROOT, "Folder\\shell\\open\\ddeexec"};
    ScopedRegistryValue folderCommand{HKEY_CLASSES_ROOT, "Folder\\shell\\open\\command", "",
                                      Quoted(opener) + " \"%1\""};
};

TEST_F(Launch, ProgramsStartDirectlyWithTheirQuotedPathAloneInTheLaunchersFolder) {
    const std::string elsewhere = folder.Folder("link work dir");
    const std::string linkTarget = Program("target dir\\target prog.exe");
    struct Case {
        std::string entry;   // what is registered
        // Left empty when the entry is itself the program. For the shortcuts it is the target, and
        // their "--not-passed" arguments and "link work dir" must not appear in the record.
        std::string program; // what must start
    };
    const std::vector<Case> cases = {
        {Program("Program Files\\マーカー ソ\\mark er.exe"), ""},
        {Program("upper\\MARKER.EXE"), ""},
        // Characters that code page 932 lacks.
        {Program("Programme ü\\마커 ☃.exe"), ""},
        {Shortcut("links\\to program.lnk", linkTarget, "--not-passed", elsewhere), linkTarget},
        {Shortcut("links\\TO PROGRAM.LNK", linkTarget, "", elsewhere), linkTarget},
    };
    std::vector<std::string> entries;
    for (const auto& c : cases)
        entries.push_back(c.entry);
    SetCatalogue(*form, entries);

    MessageBoxRecorder boxes;
    // The records file is not cleared between clicks, so the first click waits for one record, the
    // second for two, and so on up to five; back() is then the record of the click just made.
    size_t started = 0;
    // Clicked in reverse, so that an entry cannot pass by being the first.
    for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
        SCOPED_TRACE(Printable(c->entry));
        const std::string program = c->program.empty() ? c->entry : c->program;
        Click(c->entry);
        const auto records = Records(++started);
        ASSERT_EQ(records.size(), started);
        EXPECT_EQ(Printable(records.back().CommandLine), Printable(Quoted(program)));
        EXPECT_EQ(Printable(records.back().Exe), Printable(program));
        EXPECT_EQ(Printable(records.back().Folder), Printable(launcherFolder));
    }
    // The wait inside the loop can end as soon as the expected record is there. This pause gives a
    // surplus start time to be written before the total is compared.
    PumpFor(300);
    EXPECT_EQ(ReadMarkerRecords(out).size(), cases.size()) << "one start per click";
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Launch, AShortcutToAProgramWhoseNameTheCodePageLacksStartsIt) {
    const std::string target = Program("대상 ü\\마커 ☃.exe");
    // The working folder stored in the link differs from launcherFolder, so the Folder check below
    // also shows that the link's own folder is not used.
    const std::string link = Shortcut("links ☃\\링크 ü.lnk", target, "", folder.Folder("작업 ü"));
    SetCatalogue(*form, {link});

    MessageBoxRecorder boxes;
    Click(link);
    const auto records = Records(1);
    ASSERT_EQ(records.size(), 1u) << (boxes.Texts().empty() ? "" : Printable(boxes.Texts()[0]));
    EXPECT_EQ(Printable(records[0].Exe), Printable(target));
    EXPECT_EQ(Printable(records[0].CommandLine), Printable(Quoted(target)));
    EXPECT_EQ(Printable(records[0].Folder), Printable(launcherFolder));
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ShellOpen, DocumentsFoldersAndShortcutsToThemOpenWithTheShellInTheTargetsFolder) {
    const std::string docFolder = folder.Folder("docs ソ");
    const std::string otherDocFolder = folder.Folder("more docs");
    const std::string memo = folder.File("docs ソ\\メモ 表.txt", "memo");
    const std::string upper = folder.File("docs ソ\\UPPER.TXT", "upper");
    const std::string note = folder.File("more docs\\note.txt", "note");
    // Characters that code page 932 lacks.
    const std::string other = folder.File("docs ソ\\메모 ü ☃.txt", "other");
    const std::string elsewhere = folder.Folder("link work dir");
    struct Case {
        std::string entry;
        std::string document; // what the shell is asked to open
        // The parent of whatever is opened, after a shortcut has been replaced by its target. "to
        // doc.lnk" leads to more docs\note.txt and so expects "more docs", not the link's folder
        // or "link work dir"; "to folder.lnk" leads to "more docs" itself and expects the test's
        // root folder.
        std::string folder;   // the working folder it is given
    };
    const std::vector<Case> cases = {
        {memo, memo, docFolder},
        {upper, upper, docFolder},
        {other, other, docFolder},
        {Shortcut("links\\to doc.lnk", note, "--not-passed", elsewhere), note, otherDocFolder},
        {Shortcut("links\\TO MEMO.LNK", memo), memo, docFolder},
        {Shortcut("links\\to folder.lnk", otherDocFolder), otherDocFolder, folder.Path()},
        {docFolder, docFolder, folder.Path()}, // a folder kept as one entry
    };
    std::vector<std::string> entries;
    for (const auto& c : cases)
        entries.push_back(c.entry);
    // Set before SetCatalogue because it affects how the entries are built, and put back straight
    // after so that it covers this one build.
    FolderMode = 1;
    SetCatalogue(*form, entries);
    FolderMode = 0;

    MessageBoxRecorder boxes;
    size_t started = 0;
    for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
        SCOPED_TRACE(Printable(c->entry));
        Click(c->entry);
        const auto records = Records(++started);
        ASSERT_EQ(records.size(), started);
        EXPECT_EQ(Printable(records.back().Exe), Printable(opener));
        EXPECT_EQ(Printable(records.back().CommandLine),
                  Printable(Quoted(opener) + " " + Quoted(c->document)));
        EXPECT_EQ(Printable(records.back().Folder), Printable(c->folder));
    }
    PumpFor(300);
    EXPECT_EQ(ReadMarkerRecords(out).size(), cases.size()) << "one start per click";
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Launch, AShortcutToAShortcutHandsTheInnerOneToTheShell) {
    const std::string target = Program("inner target\\inner prog.exe");
    const std::string innerFolder = folder.Folder("inner links");
    const std::string inner =
        Shortcut("inner links\\inner.lnk", target, "from-the-inner-link", innerFolder);
    // Has no arguments or working folder of its own, so those found in the record can only come
    // from the inner link.
    const std::string outer = Shortcut("outer links\\outer.lnk", inner);
    SetCatalogue(*form, {outer});

    MessageBoxRecorder boxes;
    Click(outer);
    const auto records = Records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Printable(records[0].Exe), Printable(target));
    // Started directly, the target would have its quoted path alone; the
    // shell follows the inner link with its own arguments and folder.
    EXPECT_EQ(Printable(records[0].CommandLine),
              Printable(Quoted(target) + " from-the-inner-link"));
    EXPECT_EQ(Printable(records[0].Folder), Printable(innerFolder));
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Launch, EntriesThatCannotBeOpenedAreReportedAndStartNothing) {
    const std::string gone = Program("gone\\gone target.exe");
    const std::string brokenLink = Shortcut("links\\broken.lnk", gone);
    const std::string brokenUpper = Shortcut("links\\BROKEN UPPER.LNK", gone);
    const std::string notALink = folder.File("links\\not a link.lnk", "no shortcut in here");
    const std::string deletedProgram = Program("deleted ソ\\deleted.exe");
    // The target stays on disk, so this entry fails because the link file is gone, unlike the
    // broken links, whose files remain while their target goes.
    const std::string deletedLink = Shortcut("links\\deleted.lnk", Program("kept\\kept.exe"));
    const std::string deletedFolder = folder.Folder("deleted folder");
    FolderMode = 1; // a registered folder stays one entry
    SetCatalogue(*form,
                 {brokenLink, brokenUpper, notALink, deletedProgram, deletedLink, deletedFolder});
    FolderMode = 0;
    // Removed after the catalogue is built, so that the entries were registered while their paths
    // still existed.
    ASSERT_TRUE(DeleteFileAt(gone));
    ASSERT_TRUE(DeleteFileAt(deletedProgram));
    ASSERT_TRUE(DeleteFileAt(deletedLink));
    ASSERT_TRUE(RemoveDirectoryW(Wide(deletedFolder).c_str()));

    // Shown when the entry's own file is there but leads nowhere: a link with a missing target, or
    // a .lnk that is no shortcut. An entry whose own path is gone gets the other message, which
    // names that path.
    const std::string unexpected = "予期せぬエラー! ファイルが開けません";
    auto missing = [](const std::string& path) {
        return "Error !!\r\n\r\n" + path + "\r\n\r\nファイルが見つかりません";
    };
    struct Case {
        std::string entry;
        std::string message;
    };
    const std::vector<Case> cases = {
        {brokenLink, unexpected},
        {brokenUpper, unexpected},
        {notALink, unexpected},
        {deletedProgram, missing(deletedProgram)},
        {deletedLink, missing(deletedLink)},
        {deletedFolder, missing(deletedFolder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.entry));
        // A new recorder for each case, so the count of one below belongs to this click alone.
        MessageBoxRecorder boxes;
        Click(c.entry);
        // The path is opened off the user-interface thread; the box follows.
        PumpFor(10000, [&] { return !boxes.Boxes().empty(); });
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(Printable(boxes.Boxes()[0].Text), Printable(c.message));
        EXPECT_EQ(boxes.Boxes()[0].Caption, Application->Title());
        // The low four bits of a message box's type select its buttons, and the icon sits in
        // higher bits. MB_OK with an error icon is 0x10, which masks to 0, the value of MB_OK.
        EXPECT_EQ(boxes.Boxes()[0].Type & 0xF, static_cast<UINT>(MB_OK));
    }
    PumpFor(500);
    EXPECT_TRUE(ReadMarkerRecords(out).empty()) << "nothing was started";
    // Failed launches must not drop their entries from the menu.
    EXPECT_EQ(form->LaunchList().Count(), form->Catalogue().NextIndex())
        << "the menu keeps the entries";
}

TEST_F(Launch, ResolveLaunchTargetReplacesOnlyShortcuts) {
    const std::string program = Program("resolve ソ\\prog.exe");
    const std::string document = folder.File("resolve ソ\\doc.txt", "x");
    const std::string gone = Program("resolve ソ\\gone.exe");
    struct Case {
        std::string path, expectedPath;
        bool expected;
    };
    // The result says whether the final path exists, and the path is rewritten even on failure:
    // gone.lnk gives false with the missing target's path, while the empty .lnk gives false with
    // an empty path. An ordinary path comes back unchanged either way.
    const std::vector<Case> cases = {
        {program, program, true},
        {document, document, true},
        {folder / "nothing.exe", folder / "nothing.exe", false},
        {Shortcut("r\\doc.lnk", document), document, true},
        {Shortcut("r\\PROG.LNK", program), program, true},
        {Shortcut("r\\gone.lnk", gone), gone, false},
        {folder.File("r\\empty.lnk", ""), "", false},
    };
    ASSERT_TRUE(DeleteFileAt(gone));
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.path));
        // ResolveLaunchTarget changes its argument in place, so it works on a copy.
        std::string path = c.path;
        EXPECT_EQ(ResolveLaunchTarget(path), c.expected);
        EXPECT_EQ(Printable(path), Printable(c.expectedPath));
    }
}

// The launcher's own startup information: a test process started with a
// show request launches the marker through its catalogue.
TEST_F(Launch, TheLaunchersShowRequestIsPassedOnToTheProgram) {
    const std::string program = Program("show ソ\\mark er.exe");
    ScopedEnvironment entry(kChildEntryVariable, program);
    const std::string report = folder / "launcher.xml";
    // Two different requests, neither of them the normal one, so that a fixed or default show
    // value cannot pass both rounds.
    for (WORD show : {static_cast<WORD>(SW_SHOWMINNOACTIVE), static_cast<WORD>(SW_SHOWMAXIMIZED)}) {
        SCOPED_TRACE(show);
        // Both rounds write to the same file; without this the second would find two records
        // instead of one.
        ForgetRecords();
        STARTUPINFOA startup{};
        // Windows ignores wShowWindow unless this flag is set.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = show;
        // The child is this same test program, filtered down to one test. The DISABLED_ prefix
        // keeps that test out of ordinary runs, so the child has to be told to run disabled tests
        // as well. Its XML report is read only to explain a failing exit code.
        ChildProcess launcher(Quoted(SelfPath()) +
                                  " --gtest_also_run_disabled_tests"
                                  " --gtest_filter=LaunchChild.DISABLED_LaunchesTheEntry"
                                  " --gtest_output=xml:" +
                                  report,
                              launcherFolder, &startup);
        ASSERT_TRUE(launcher.Started());
        ASSERT_TRUE(launcher.Wait(60000)) << "the launcher process did not end";
        EXPECT_EQ(launcher.ExitCode(), 0u) << Printable(ReadFileBytes(report));
        const auto records = Records(1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(Printable(records[0].CommandLine), Printable(Quoted(program)));
        // Tests the one bit, since the started program's flags may hold others.
        EXPECT_EQ(records[0].Flags & STARTF_USESHOWWINDOW,
                  static_cast<unsigned>(STARTF_USESHOWWINDOW));
        EXPECT_EQ(records[0].Show, show);
    }
}

// Run only as the child of the test above.
class LaunchChild : public MainFormTest {};

// The fixture is MainFormTest rather than Launch, which would point the marker variable at a file
// of the child's own and change the current folder. As it is, the marker inherits the parent's
// variable through the child and writes to the file the parent reads.
TEST_F(LaunchChild, DISABLED_LaunchesTheEntry) {
    // An environment value can have at most 32767 characters, so this leaves room for the
    // terminator. The call returns 0 when the variable is not set and the needed size when the
    // buffer is too small; the two assertions below rule out both, and n is then the length
    // without the terminator.
    std::wstring value(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(Wide(kChildEntryVariable).c_str(), value.data(),
                                            static_cast<DWORD>(value.size()));
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, value.size());
    const std::string entry = Utf8(std::wstring_view(value.data(), n));
    SetCatalogue(*form, {entry});
    MessageBoxRecorder boxes;
    // The catalogue holds one entry, so it is expected first in the menu; the hint check confirms
    // it before the click.
    TMenuItem* item = form->PopupMenu1->Items()->Items(0);
    ASSERT_EQ(item->Hint(), entry);
    item->Click();
    // A message box here means the launch went wrong. Turning it into a failure makes the child's
    // exit code nonzero, which the parent checks.
    for (const auto& text : boxes.Texts())
        ADD_FAILURE() << "message: " << Printable(text);
}

} // namespace
