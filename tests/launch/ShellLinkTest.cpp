// ResolveShortcut on shortcut files written through the shell's link object.
#include <gtest/gtest.h>

#include "support/Launching.h"
#include "launch/ShellLink.h"
#include "support/TestSupport.h"

namespace {

// The cases cover links with and without arguments and working folder, an upper-case extension, a
// folder as target, and names whose second byte in code page 932 is a backslash, such as ソ (83
// 5C).
TEST(ResolveShortcut, ReadsPathWorkingFolderAndArgumentsBack) {
    TempFolder folder;
    struct Case {
        std::string link, target, args, workDir;
    };
    const std::vector<Case> cases = {
        {"plain.lnk", folder.File("a\\b.exe"), "", ""},
        {"リンク ソ\\表示 能.lnk", folder.File("対象 ソ\\プログラム 表.exe"), "-x \"ソ 表\" /y",
         folder.Folder("作業 ソ")},
        {"UPPER.LNK", folder.File("doc dir\\memo.txt"), "--flag", folder.Folder("doc dir")},
        {"folder.lnk", folder.Folder("a folder"), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.link));
        const std::string link = folder / c.link;
        // The link's parent folder must exist before the link is saved; the second case needs "リンク
        // ソ".
        folder.Folder(ParentOf(c.link));
        ASSERT_TRUE(MakeShortcut(link, c.target, c.args, c.workDir));
        TShellOptions options;
        // Filled beforehand so that a field the function leaves alone is noticed: "plain.lnk" has
        // no arguments, and "stale" must become empty. Ok starts as false for the same reason.
        options.Path = options.WorkDir = options.Args = "stale";
        options.Ok = false;
        ResolveShortcut(link, options);
        EXPECT_TRUE(options.Ok);
        EXPECT_EQ(Printable(options.Path), Printable(c.target));
        EXPECT_EQ(Printable(options.WorkDir), Printable(c.workDir));
        EXPECT_EQ(Printable(options.Args), Printable(c.args));
    }
}

// Target, working folder, arguments and the link's own path all hold characters outside code page
// 932, so each must pass through without an ANSI conversion.
TEST(ResolveShortcut, ReadsNamesTheCodePageLacksBack) {
    TempFolder folder;
    const std::string target = folder.File("대상 ü\\prog ☃.exe");
    const std::string workDir = folder.Folder("작업 ü");
    const std::string args = "-x \"é ☃\"";
    const std::string link = folder.Folder("링크 ü") + "\\☃.lnk";
    ASSERT_TRUE(MakeShortcut(link, target, args, workDir));
    TShellOptions options;
    options.Ok = false;
    ResolveShortcut(link, options);
    EXPECT_TRUE(options.Ok);
    EXPECT_EQ(Printable(options.Path), Printable(target));
    EXPECT_EQ(Printable(options.WorkDir), Printable(workDir));
    EXPECT_EQ(Printable(options.Args), Printable(args));
}

// Ok stays true even for a missing file, so it does not tell whether a link was read. A caller has
// to look for an empty Path.
TEST(ResolveShortcut, AFileThatIsNoShortcutGivesEmptyTextsWithoutError) {
    TempFolder folder;
    for (const std::string& path : {folder.File("garbage.lnk", "not a shortcut at all"),
                                    folder.File("empty.lnk", ""), folder / "missing.lnk"}) {
        SCOPED_TRACE(path);
        TShellOptions options;
        options.Path = options.WorkDir = options.Args = "stale";
        ResolveShortcut(path, options);
        EXPECT_TRUE(options.Ok);
        EXPECT_EQ(options.Path, "");
        EXPECT_EQ(options.WorkDir, "");
        EXPECT_EQ(options.Args, "");
    }
}

} // namespace
