// Which icon each item ends up with: the picture the shell gives for its
// path, compared pixel by pixel, whatever the order in which the icons
// arrive, across rebuilds and with a catalogue cleared while icons are
// still on their way.
#include <algorithm>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "platform/Unicode.h"
#include "support/FormDriving.h"
#include "support/IconFixtures.h"
#include "support/MainFormFixture.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

constexpr int kSize = 16;

// The catalogue is built by hand here: the form is not created.
class CatalogueIcons : public MainFormTest {
protected:
    CatalogueIcons() : MainFormTest(Start::Uncreated) {}
    void SetUp() override {
        MainFormTest::SetUp();
        ASSERT_EQ(form->ImageList1->Width(), kSize);
        form->ComboBox1->SetItemIndex(1);
        form->ComboBox2->SetItemIndex(0);
        // Programs with pictures of their own, at two depths, shortcuts to
        // them, and documents of several types, two of each type.
        Docs = folder.Folder("docs");
        for (int i = 0; i < 3; ++i) {
            const std::string sub = i == 2 ? "docs\\tools\\" : "docs\\";
            Programs.push_back(folder / (sub + "prog" + std::to_string(i) + ".exe"));
            CreateFolders(folder / sub);
            MakeProgramWithIcon(DORVANE_TINY_PROGRAM_EXE, Programs.back(), ProgramColor(i * 97));
        }
        MakeLink(folder / "docs\\link to prog0.lnk", Programs[0]);
        Icons = {folder / "docs\\red.ico", folder / "docs\\tools\\blue.ico"};
        MakeIconFile(Icons[0], RGB(220, 20, 20));
        MakeIconFile(Icons[1], RGB(20, 20, 220));
        MakeLink(folder / "docs\\tools\\link to prog1.lnk", Programs[1]);
        for (const char* name : {"a.txt", "b.txt", "c.bmp", "d.bmp", "e.ini", "f.html", "g.zip",
                                 "h.dat", "noext", "tools\\i.txt", "tools\\deeper\\j.ini"})
            folder.File(std::string("docs\\") + name, "x");
        Single = Programs[1];
        Missing = folder / "gone\\missing.txt";
    }

    // Handles messages until every icon is in place, for at most a minute.
    bool SettleIcons() { return ::SettleIcons(*form); }

    // The shell's small icon for the path, drawn; a failed call gives no
    // icon, and the item shows the blank image.
    static std::vector<std::uint32_t> ShellPicture(const std::string& path) {
        SHFILEINFOW info{};
        if (!SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info,
                            SHGFI_ICON | SHGFI_SMALLICON) ||
            !info.hIcon)
            return RenderIcon(nullptr, kSize);
        std::vector<std::uint32_t> picture = RenderIcon(info.hIcon, kSize);
        DestroyIcon(info.hIcon);
        return picture;
    }

    // The mask of the shell's small icon for the path, as an image list
    // like the catalogue's holds it when the icon is added to it (a blank
    // image when the shell gives none).
    static std::vector<std::uint32_t> ShellMask(const std::string& path) {
        HIMAGELIST list = ImageList_Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, 1, 1);
        if (!list)
            throw std::runtime_error("cannot make an image list");
        SHFILEINFOW info{};
        if (SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info,
                           SHGFI_ICON | SHGFI_SMALLICON) &&
            info.hIcon) {
            ImageList_AddIcon(list, info.hIcon);
            DestroyIcon(info.hIcon);
        } else {
            // Transparent all over: black, the mask all set.
            const std::vector<BYTE> set(2 * kSize * ((kSize + 15) / 16), 0xFF);
            HBITMAP mask = CreateBitmap(kSize, kSize, 1, 1, set.data());
            HDC screen = GetDC(nullptr);
            HBITMAP color = CreateCompatibleBitmap(screen, kSize, kSize);
            ReleaseDC(nullptr, screen);
            ImageList_Add(list, color, mask);
            DeleteObject(color);
            DeleteObject(mask);
        }
        std::vector<std::uint32_t> mask = RenderImage(list, 0, kSize, ILD_MASK);
        ImageList_Destroy(list);
        return mask;
    }

    // Item by item: image i shows the shell's icon for launch entry i
    // (except for `unknown`, a path whose icon may still be on its way).
    void ExpectShellIcons(const std::vector<std::string>& unknown = {}) {
        const int n = form->LaunchList().Count();
        ASSERT_EQ(form->ImageList1->Count(), n);
        for (int i = 0; i < n; ++i) {
            const std::string path = form->LaunchList().Strings(i);
            if (std::find(unknown.begin(), unknown.end(), path) != unknown.end())
                continue;
            EXPECT_EQ(
                Differences(RenderImage(form->ImageList1->Handle(), i, kSize), ShellPicture(path)),
                0)
                << "item " << i << ": " << Printable(path);
            // Drawn through their alpha channel, pictures hide their masks;
            // the mask still shows where the picture is transparent, as the
            // list holds it for the shell's icon added the plain way.
            EXPECT_EQ(Differences(RenderImage(form->ImageList1->Handle(), i, kSize, ILD_MASK),
                                  ShellMask(path)),
                      0)
                << "mask of item " << i << ": " << Printable(path);
        }
    }

    std::string Docs, Single, Missing;
    std::vector<std::string> Programs, Icons;
};

// Otherwise one picture for everything would pass the tests below.
TEST_F(CatalogueIcons, TheFixtureHoldsPicturesOfTheirOwn) {
    std::vector<std::vector<std::uint32_t>> own;
    for (const std::string& program : Programs) {
        HICON small = nullptr;
        ASSERT_EQ(ExtractIconExW(Wide(program).c_str(), 0, nullptr, &small, 1), 1u)
            << "the program holds an icon: " << program;
        own.push_back(RenderIcon(small, kSize));
        DestroyIcon(small);
    }
    EXPECT_GT(Differences(own[0], own[1]), 20);
    EXPECT_GT(Differences(own[1], own[2]), 20);
    // What the shell shows differs at least between folders and files
    // (Wine's shell gives one picture to every file of a bare prefix).
    const auto file = ShellPicture(Docs + "\\a.txt");
    EXPECT_GT(Differences(ShellPicture(Docs), file), 20);
    EXPECT_GT(Differences(file, RenderIcon(nullptr, kSize)), 20);
    EXPECT_EQ(Differences(ShellPicture(Missing), RenderIcon(nullptr, kSize)), 0)
        << "and nothing for a missing path";
}

TEST_F(CatalogueIcons, EveryItemEndsWithTheShellsIconForItsPath) {
    // Registered one by one: a list file's load would drop the missing path.
    NoDuplicate = false; // Docs twice
    RegisterPaths(*form, {Docs, Missing, Single, Docs});
    ASSERT_GT(form->LaunchList().Count(), 30);
    ASSERT_TRUE(SettleIcons()) << "the icons never all arrived";
    ExpectShellIcons();
}

TEST_F(CatalogueIcons, ARebuildShowsKnownIconsAtOnceAndNoticesChangedFiles) {
    RegisterPaths(*form, {Single, Docs, Missing}); // the missing path stays
    ASSERT_TRUE(SettleIcons());
    // The user deletes the first root: the rest shows its icons as soon as
    // the rebuild returns, before any message is handled.
    form->TreeView1->SetSelected(form->TreeView1->Items()->Root(0));
    form->DeleteSelectedRoot();
    ASSERT_EQ(form->RegistList().Count(), 2);
    ExpectShellIcons();

    // A path changes what it is: the folder "swap.exe" becomes a program of
    // that name, with another last-write time, and the missing file
    // appears. The next rebuild shows their new pictures.
    const std::string swap = folder.Folder("docs\\swap.exe");
    folder.File("docs\\swap.exe\\inside.txt", "x");
    Click(form->Button5); // "再構築"
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
    const auto before = ShellPicture(swap);
    RemoveTree(swap);
    Sleep(20);
    MakeProgramWithIcon(DORVANE_TINY_PROGRAM_EXE, swap, ProgramColor(7));
    folder.File("gone\\missing.txt", "now here");
    ASSERT_GT(Differences(ShellPicture(swap), before), 20);
    Click(form->Button5);
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
}

// A folder that changes is made anew over the images the list holds: every
// image that moved shows its new item's icon, and the images left over go.
TEST_F(CatalogueIcons, ARemakeAfterAFolderChangedShowsEachItemsIconOverTheKeptImages) {
    SetCatalogue(*form, {Single, Docs});
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
    const auto follows = [&](const std::string& path, bool present) {
        PumpFor(10000, [&] { return (form->LaunchList().IndexOf(path) >= 0) == present; });
        return (form->LaunchList().IndexOf(path) >= 0) == present;
    };
    // A subfolder comes first in the folder: every image after its two
    // items moves two places on, folders' pictures onto files' places.
    const std::string sub = folder.Folder("docs\\0 new");
    const std::string inside = folder.File("docs\\0 new\\inside.txt", "x");
    ASSERT_TRUE(follows(inside, true)) << "the change was not followed";
    // At once, before the shell is asked again: the pictures known for the
    // paths, each in its item's image (the new ones' are on their way).
    ExpectShellIcons({sub, inside});
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
    // And they go again, with a file: the list ends shorter.
    RemoveTree(sub);
    ASSERT_TRUE(DeleteFileW(Wide(Docs + "\\a.txt").c_str()));
    ASSERT_TRUE(follows(inside, false)) << "the change was not followed";
    ExpectShellIcons();
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
}

// When most images would change place, the list is cut where the first one
// does and the rest added anew: every item still ends with its own icon.
TEST_F(CatalogueIcons, ARemakeThatMovesManyImagesShowsEachItemsIcon) {
    // Folders and files alternate: moved by three places, every image
    // after the change shows another picture.
    const std::string many = folder.Folder("many");
    for (int i = 0; i < 40; ++i)
        folder.File("many\\s" + std::to_string(10 + i) + "\\f.txt", "x");
    SetCatalogue(*form, {Single, many});
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
    const std::string sub = folder.Folder("many\\s00");
    const std::string one = folder.File("many\\s00\\one.txt", "x");
    const std::string two = folder.File("many\\s00\\two.txt", "x");
    PumpFor(10000, [&] { return form->LaunchList().IndexOf(two) >= 0; });
    ASSERT_GE(form->LaunchList().IndexOf(two), 0) << "the change was not followed";
    ExpectShellIcons({sub, one, two});
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
}

// A path that left the catalogue is not kept: when it comes back it starts
// blank, like any path never seen, while a path that stayed shows its
// picture at once.
TEST_F(CatalogueIcons, APathThatLeftTheCatalogueIsNotKept) {
    const std::string leaves = Programs[0];
    SetCatalogue(*form, {leaves, Single});
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
    const auto blank = RenderIcon(nullptr, kSize);
    ASSERT_GT(Differences(RenderImage(form->ImageList1->Handle(), 0, kSize), blank), 20);

    // The user deletes it; the catalogue is rebuilt without it.
    form->TreeView1->SetSelected(form->TreeView1->Items()->Root(0));
    form->DeleteSelectedRoot();
    ASSERT_EQ(form->RegistList().ToVector(), std::vector<std::string>{Single});
    ASSERT_TRUE(SettleIcons());

    SetCatalogue(*form, {Single, leaves});
    EXPECT_EQ(Differences(RenderImage(form->ImageList1->Handle(), 0, kSize), ShellPicture(Single)),
              0)
        << "the path that stayed is known";
    EXPECT_EQ(Differences(RenderImage(form->ImageList1->Handle(), 1, kSize), blank), 0)
        << "the path that left was kept";
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
}

TEST_F(CatalogueIcons, ACatalogueRebuiltWhileIconsAreOnTheirWayEndsWithItsOwnIcons) {
    // Everything new to the fetcher, so most icons are still on their way
    // when the catalogue is cleared and built again in another order.
    std::vector<std::string> roots;
    CreateFolders(folder / "more");
    for (int i = 0; i < 12; ++i) {
        roots.push_back(folder / ("more\\p" + std::to_string(i) + ".ico"));
        MakeIconFile(roots.back(), ProgramColor(500 + 31 * i));
    }
    SetCatalogue(*form, roots);
    ASSERT_FALSE(form->IconsComplete());
    std::vector<std::string> reversed(roots.rbegin(), roots.rend());
    reversed.push_back(Docs);
    SetCatalogue(*form, reversed);
    ASSERT_TRUE(SettleIcons());
    ExpectShellIcons();
}

} // namespace
