// Names from every corner of Unicode, through every path a name takes:
// the catalogue's menu and tree, the launch of a program, the list file
// and its short names, the refusal where no short name exists, the label
// and the title.
#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "support/ImportPatch.h"
#include "support/Launching.h"
#include "support/MainFormFixture.h"
#include "catalogue/Strfunc.h"
#include "platform/Forms.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

struct NameCase {
    const char* What;
    const char* Name; // a file name without extension
};

// Each would come out as "?" somewhere through the ANSI functions, except
// the ones code page 932 holds, which must keep working as they did.
const NameCase kNames[] = {
    {"Hangul", "한국어"},           {"WAVE DASH", "〜wave"},
    {"FULLWIDTH TILDE", "～tilde"}, {"emoji", "😀smile"},
    {"accented Latin", "éüJürgen"}, {"0x5C trail bytes", "表ソ能"},
    {"ampersand", "a&b"},           {"only a lacking character", "한"},
};

std::string MarkerExe() {
    return WindowsPathOf(DORVANE_MARKER_EXE);
}

class Names : public MainFormTest {
protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 932u);
        MainFormTest::SetUp();
        form->CheckBox1->SetChecked(false);
        form->ComboBox1->SetItemIndex(0); // full paths in the menu
        form->ComboBox2->SetItemIndex(1); // names in the tree
    }
    // Registers through the form's own path: candidate, then 登録.
    void Register(const std::string& path) {
        form->OfferCandidate(path);
        form->RegisterCandidate();
        EXPECT_TRUE(SettleCatalogue(*form));
    }
    TMenuItem* ItemFor(const std::string& path) {
        for (TMenuItem* item : AllItems(form->PopupMenu1->Items()))
            if (item->Hint() == path)
                return item;
        return nullptr;
    }
    // The text the tree control itself shows for a node.
    std::string ShownText(TTreeNode* node) {
        wchar_t buffer[512] = {};
        TVITEMW item{};
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        item.hItem = node->ItemId();
        item.pszText = buffer;
        item.cchTextMax = 512;
        SendMessageW(form->TreeView1->Handle(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return Utf8(buffer);
    }
};

TEST_F(Names, EveryNameShowsInMenuAndTreeAsItIs) {
    FolderMode = 0; // folders expand
    const std::string root = folder.Folder("root");
    for (const NameCase& c : kNames)
        folder.File("root\\" + std::string(c.Name) + ".txt", "x");
    const std::string inner = folder.File("root\\폴더\\x.txt", "x");
    Register(root);
    for (const NameCase& c : kNames) {
        const std::string path = root + "\\" + c.Name + ".txt";
        TMenuItem* item = ItemFor(path);
        ASSERT_NE(item, nullptr) << c.What;
        EXPECT_EQ(item->Caption(), path) << c.What;
    }
    ASSERT_NE(ItemFor(inner), nullptr) << "the folder 폴더 is listed and opened";
    TTreeNode* top = form->TreeView1->Items()->Root(0);
    std::vector<std::string> shown;
    for (int i = 0; i < top->Count(); ++i)
        shown.push_back(ShownText(top->Item(i)));
    for (const NameCase& c : kNames)
        EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(c.Name) + ".txt"), shown.end())
            << c.What;
    EXPECT_EQ(shown.front(), "폴더") << "the folder comes first, shown as it is named";
}

TEST_F(Names, EveryNameLaunchesItsProgram) {
    const std::string records = folder / "records.txt";
    const ScopedEnvironment marker("DORVANE_MARKER_OUT", records);
    size_t launched = 0;
    for (const NameCase& c : kNames) {
        const std::string program = folder.Folder("p") + "\\" + c.Name + ".exe";
        ASSERT_TRUE(CopyFileW(Wide(MarkerExe()).c_str(), Wide(program).c_str(), FALSE)) << c.What;
        Register(program);
        TMenuItem* item = ItemFor(program);
        ASSERT_NE(item, nullptr) << c.What;
        item->Click();
        const std::vector<MarkerRecord> got = WaitForMarkerRecords(records, ++launched);
        ASSERT_EQ(got.size(), launched) << c.What << ": not started";
        EXPECT_EQ(got.back().Exe, program) << c.What;
    }
}

TEST_F(Names, TheListFileStaysInTheCodePageWithShortNamesForTheRest) {
    std::vector<std::string> paths;
    for (const NameCase& c : kNames) {
        paths.push_back(folder.File("f\\" + std::string(c.Name) + ".txt", "x"));
        Register(paths.back());
    }
    CloseForm();
    const std::string bytes = ReadFileBytes(folder / "default.dvn");
    TStringList lines;
    lines.SetText(bytes);
    ASSERT_EQ(lines.Count(), static_cast<int>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& line = lines[static_cast<int>(i)];
        if (const std::optional<std::string> exact = ToAnsi(paths[i])) {
            EXPECT_EQ(line, *exact) << kNames[i].What << ": byte for byte as before";
        } else {
            EXPECT_NE(line.find('~'), std::string::npos) << kNames[i].What << ": a short name";
            // The short name reaches the same file through the code page.
            const std::wstring asRead = [&] {
                const int n = MultiByteToWideChar(932, 0, line.data(),
                                                  static_cast<int>(line.size()), nullptr, 0);
                std::wstring w(static_cast<size_t>(n), L'\0');
                MultiByteToWideChar(932, 0, line.data(), static_cast<int>(line.size()), w.data(),
                                    n);
                return w;
            }();
            EXPECT_NE(GetFileAttributesW(asRead.c_str()), INVALID_FILE_ATTRIBUTES)
                << kNames[i].What;
        }
    }
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // The next start shows and launches the long names again, and writes
    // the same file.
    CreateForm();
    EXPECT_EQ(form->RegistList().ToVector(), paths);
    for (const std::string& path : paths)
        EXPECT_NE(ItemFor(path), nullptr) << Printable(path);
    CloseForm();
    EXPECT_EQ(ReadFileBytes(folder / "default.dvn"), bytes);
}

DWORD WINAPI NoShortNames(LPCWSTR, LPWSTR, DWORD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

TEST_F(Names, APathWithoutAnyStorableFormIsRefusedAndNothingChanges) {
    const std::string kept = folder.File("kept.txt", "x");
    Register(kept);
    const std::string hangul = folder.File("한국어.txt", "x");
    const std::string fits = folder.File("表ソ能.txt", "x");
    const ScopedImportPatch patch("GetShortPathNameW", reinterpret_cast<void*>(NoShortNames));
    ASSERT_TRUE(patch.Ok());
    MessageBoxRecorder boxes;
    // Dropped on the window, as a user offers it.
    SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({hangul}, {5, 5})),
                 0);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find(hangul), std::string::npos) << "the box names the path";
    EXPECT_NE(boxes.Texts()[0].find("登録できません"), std::string::npos);
    EXPECT_EQ(form->Candidate(), kept) << "the candidate shown before stays";
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{kept});
    // A name the code page holds needs no short name.
    Register(fits);
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{kept, fits}));
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

TEST(NameTexts, TheTitleKeepsTheWholeFirstCharacter) {
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\x\\😀Dorvane.EXE"), "😀dorvane");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\도구\\Ärger.exe"), "Ärger");
    EXPECT_EQ(TApplication::TitleFromExecutable("C:\\x\\DORVANE.exe"), "Dorvane");
}

TEST(NameTexts, TheLabelWrapsAtTheCodePagesWidthWithoutSplittingACharacter) {
    struct Case {
        std::string text;
        int width;
        std::string wrapped;
    };
    const Case cases[] = {
        {"ABCDEFGHIJ", 4, "ABCD\r\nEFGH\r\nIJ"},
        {"あいう", 3, "あい\r\nう"},
        // A character the code page lacks counts as wide as a full-width one.
        {"한한한", 3, "한한\r\n한"},
        {"a😀b😀c", 3, "a😀\r\nb😀\r\nc"},
        {"éa", 1, "é\r\na"},
        {"表ソ\\能", 4, "表ソ\r\n\\能"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapText(c.text, c.width), c.wrapped) << c.text;
}

} // namespace
