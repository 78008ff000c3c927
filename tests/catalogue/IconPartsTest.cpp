// The parts of the icon fetcher that run without a thread: the cache of
// what paths and types showed, the store that keeps each picture once, and
// the filling of the image list, on real icons drawn and compared pixel by
// pixel.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "catalogue/IconCache.h"
#include "catalogue/IconImages.h"
#include "catalogue/IconPictures.h"
#include "platform/ImgList.h"
#include "platform/Unicode.h"
#include "support/FileTree.h"
#include "support/IconFixtures.h"

namespace {

constexpr int kSize = 16;

// ---------------------------------------------------------------- the cache

FILETIME Time(DWORD low) {
    return FILETIME{low, 0x01D00000};
}

std::shared_ptr<const std::string> Shared(const std::string& text) {
    return std::make_shared<const std::string>(text);
}

TEST(IconCache, APathsPictureHoldsWhileItsFileIsUnchangedAndStandsInMeanwhile) {
    TIconCache cache;
    const std::string program = "C:\\tools\\run.exe";
    const std::string missing = "C:\\docs\\gone.txt";
    cache.Remember(Shared(program), Time(1), 4, 1);
    cache.Remember(Shared(missing), FILETIME{0, 0}, 2, 1);
    cache.RememberType(".txt", 7);
    cache.RememberType(".exe", 9);

    EXPECT_EQ(cache.Known(program, Time(1)), 4);
    EXPECT_EQ(cache.Known(program, Time(2)), std::nullopt) << "written since";
    EXPECT_EQ(cache.Known("C:\\tools\\other.exe", Time(1)), std::nullopt);

    // What shows until the shell has been asked.
    const struct {
        std::string Path;
        int Picture;
    } guesses[] = {
        {program, 4},                 // its own last picture, even if changed since
        {missing, 2},                 // the path's own entry before its type's
        {"C:\\docs\\new.TXT", 7},     // a document of a known type
        {"C:\\docs\\new.ini", -1},    // of a type not yet met
        {"C:\\tools\\fresh.exe", -1}, // a program never takes its type's picture
        {"C:\\tools\\link.lnk", -1},  // nor does a shortcut
    };
    for (const auto& guess : guesses)
        EXPECT_EQ(cache.Guess(guess.Path, 1), guess.Picture) << guess.Path;

    cache.Forget(missing);
    EXPECT_EQ(cache.Guess(missing, 1), 7) << "now its type's";
    EXPECT_EQ(cache.TypePicture(".txt"), 7);
    EXPECT_EQ(cache.TypePicture(".doc"), std::nullopt);
}

TEST(IconCache, PathsThatLeftTheCatalogueAreForgottenAndReleased) {
    TIconCache cache;
    const auto stays = Shared("C:\\a\\stays.exe");
    const auto leaves = Shared("C:\\a\\leaves.exe");
    const auto missing = Shared("C:\\a\\missing.txt");
    cache.Remember(stays, Time(1), 1, 1);
    cache.Remember(leaves, Time(1), 2, 1);
    cache.Remember(missing, FILETIME{0, 0}, 3, 1);
    cache.RememberType(".txt", 5);
    ASSERT_EQ(cache.PathCount(), 3u);

    // Catalogue 2 holds `stays` (seen when its image is made) and a new
    // path the worker answered for.
    EXPECT_EQ(cache.Guess(*stays, 2), 1);
    const auto added = Shared("C:\\a\\added.exe");
    cache.Remember(added, Time(3), 4, 2);
    cache.KeepOnly(2);

    EXPECT_EQ(cache.PathCount(), 2u);
    EXPECT_EQ(cache.Known(*stays, Time(1)), 1);
    EXPECT_EQ(cache.Known(*added, Time(3)), 4);
    EXPECT_EQ(cache.Known(*leaves, Time(1)), std::nullopt);
    EXPECT_EQ(cache.Guess(*leaves, 2), -1);
    EXPECT_EQ(cache.Guess(*missing, 2), 5) << "only its type is left";
    // The forgotten paths' texts are no longer held.
    EXPECT_EQ(leaves.use_count(), 1);
    EXPECT_EQ(missing.use_count(), 1);
    EXPECT_EQ(stays.use_count(), 2);
    EXPECT_EQ(cache.TypePicture(".txt"), 5) << "types are kept";
}

// ------------------------------------------------------- real pictures

// An icon loaded from a file at the size asked for.
IconHandle LoadIconFile(const std::string& path, int size) {
    IconHandle icon(static_cast<HICON>(
        LoadImageW(nullptr, Wide(path).c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE)));
    if (!icon)
        ADD_FAILURE() << "cannot load " << path;
    return icon;
}

// An icon without alpha channel, as older programs have them: a filled
// square, transparent where the mask's pattern says.
IconHandle PlainIcon(COLORREF color, int seed) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSize, kSize);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, kSize, kSize};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    std::vector<BYTE> maskBits(static_cast<size_t>(2 * kSize), 0);
    for (size_t row = 0; row < static_cast<size_t>(kSize); ++row)
        maskBits[row * 2] = static_cast<BYTE>(0xF0 >> ((row + static_cast<size_t>(seed)) % 4));
    HBITMAP mask = CreateBitmap(kSize, kSize, 1, 1, maskBits.data());
    ICONINFO info{TRUE, 0, 0, mask, bitmap};
    IconHandle icon(CreateIconIndirect(&info));
    DeleteObject(bitmap);
    DeleteObject(mask);
    return icon;
}

IconHandle ShellIcon(const std::string& path) {
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON))
        return IconHandle();
    return IconHandle(info.hIcon);
}

// A picture as an image list shows it when the icon is added the plain
// way: drawn normally and as its mask.
struct Look {
    std::vector<std::uint32_t> Normal, Mask;
};
Look LookOf(HICON icon) {
    TImageList reference(nullptr, kSize, kSize);
    if (icon)
        ImageList_AddIcon(reference.Handle(), icon);
    else
        reference.AddBlank();
    return {RenderImage(reference.Handle(), 0, kSize),
            RenderImage(reference.Handle(), 0, kSize, ILD_MASK)};
}

// Real icons of every kind: programs' and documents' pictures with alpha,
// plain ones, one of another size, and the shell's own.
class IconPictures : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string red = folder / "red.ico", red2 = folder / "again\\red.ico",
                          blue = folder / "blue.ico";
        MakeIconFile(red, RGB(220, 20, 20));
        CreateFolders(folder / "again");
        MakeIconFile(red2, RGB(220, 20, 20));
        MakeIconFile(blue, RGB(20, 20, 220));
        Add("red", LoadIconFile(red, kSize));
        Add("red again", LoadIconFile(red2, kSize));
        Add("blue", LoadIconFile(blue, kSize));
        Add("big red", LoadIconFile(red, 32));
        Add("green", PlainIcon(RGB(20, 200, 20), 0));
        Add("green again", PlainIcon(RGB(20, 200, 20), 0));
        Add("yellow", PlainIcon(RGB(230, 230, 0), 1));
        Add("shell folder", ShellIcon(folder.Folder("sub")));
        Add("shell document", ShellIcon(folder.File("sub\\a.txt", "x")));
    }
    void Add(const std::string& name, IconHandle icon) {
        ASSERT_TRUE(icon) << name;
        Icons[name] = std::move(icon);
    }
    // A copy: the store takes its icons.
    IconHandle Copy(const std::string& name) { return IconHandle(CopyIcon(Icons.at(name).get())); }

    TempFolder folder;
    std::map<std::string, IconHandle> Icons;
};

TEST_F(IconPictures, IdenticalPicturesAreStoredOnceAndEachKeepsHowItIsDrawn) {
    TIconPictures store(kSize, kSize);
    std::map<std::string, int> stored;
    for (const auto& icon : Icons)
        stored[icon.first] = store.Store(Copy(icon.first));
    for (const auto& picture : stored)
        EXPECT_GE(picture.second, 0) << picture.first;

    // Same pixels and mask, from different icons: one picture.
    EXPECT_EQ(stored["red again"], stored["red"]);
    EXPECT_EQ(stored["green again"], stored["green"]);
    EXPECT_EQ(store.Store(Copy("shell folder")), stored["shell folder"]);
    // Everything else differs.
    const std::vector<std::string> distinct = {"red",    "blue",         "big red",       "green",
                                               "yellow", "shell folder", "shell document"};
    for (size_t a = 0; a < distinct.size(); ++a)
        for (size_t b = a + 1; b < distinct.size(); ++b)
            EXPECT_NE(stored[distinct[a]], stored[distinct[b]])
                << distinct[a] << " and " << distinct[b];
    EXPECT_EQ(store.Count(), static_cast<int>(distinct.size()));

    EXPECT_EQ(store.KindOf(stored["red"]), TIconPictures::Kind::Alpha);
    EXPECT_EQ(store.KindOf(stored["green"]), TIconPictures::Kind::Plain);
    EXPECT_EQ(store.KindOf(stored["big red"]), TIconPictures::Kind::Icon) << "another size";
    ASSERT_NE(store.IconOf(stored["big red"]), nullptr);
    EXPECT_EQ(Differences(RenderIcon(store.IconOf(stored["big red"]), 32),
                          RenderIcon(Icons["big red"].get(), 32)),
              0);
    EXPECT_EQ(store.Store(IconHandle()), -1) << "no icon, no picture";
    EXPECT_EQ(store.Count(), static_cast<int>(distinct.size()));
}

// Images staged for items join the list in one go: runs of pictures with
// alpha in strips (more than one strip's worth), a long run of the others
// by growing the list once and copying repeated pictures, and a short run
// one by one. Each image must show its own picture, mask included.
TEST_F(IconPictures, StagedImagesJoinTheListEachShowingItsPicture) {
    auto store = std::make_shared<TIconPictures>(kSize, kSize);
    const std::vector<std::string> alpha = {"red", "blue"};
    const std::vector<std::string> others = {"green", "yellow", "big red", ""}; // "": blank
    std::map<std::string, int> number;
    std::map<int, Look> looks;
    for (const auto& icon : Icons) {
        number[icon.first] = store->Store(Copy(icon.first));
        looks[number[icon.first]] = LookOf(icon.second.get());
    }
    number[""] = -1;
    looks[-1] = LookOf(nullptr);

    TImageList list(nullptr, kSize, kSize);
    TIconImages images(&list, store);
    std::vector<int> expected;
    const auto stage = [&](const std::string& name) {
        EXPECT_EQ(images.NextIndex(), static_cast<int>(expected.size()));
        images.Stage(number.at(name));
        expected.push_back(number.at(name));
    };
    for (int i = 0; i < 300; ++i)
        stage(alpha[static_cast<size_t>(i % 3 == 0)]);
    for (int i = 0; i < 70; ++i)
        stage(others[static_cast<size_t>(i) % others.size()]);
    for (const char* name : {"red", "shell document", "", "shell folder", "big red", "green"})
        stage(name);
    EXPECT_EQ(list.Count(), 0) << "nothing before the commit";
    images.Commit();
    ASSERT_FALSE(images.HasStaged());
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
    // A registration later: a few more, one by one.
    for (const char* name : {"yellow", "blue", ""})
        stage(name);
    images.Commit();
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));

    for (size_t i = 0; i < expected.size(); ++i) {
        const Look& look = looks.at(expected[i]);
        const int index = static_cast<int>(i);
        ASSERT_EQ(Differences(RenderImage(list.Handle(), index, kSize), look.Normal), 0)
            << "image " << i << " shows picture " << expected[i];
        ASSERT_EQ(Differences(RenderImage(list.Handle(), index, kSize, ILD_MASK), look.Mask), 0)
            << "mask of image " << i << " (picture " << expected[i] << ")";
    }
}

// A picture that arrives replaces one image's picture and nothing else.
TEST_F(IconPictures, APictureAppliedChangesItsImageAlone) {
    auto store = std::make_shared<TIconPictures>(kSize, kSize);
    const int red = store->Store(Copy("red"));
    const int green = store->Store(Copy("green"));
    const int big = store->Store(Copy("big red"));
    TImageList list(nullptr, kSize, kSize);
    TIconImages images(&list, store);
    for (int picture : {-1, -1, green, red, -1})
        images.Stage(picture);
    images.Commit();
    std::vector<int> shown = {-1, -1, green, red, -1};
    const auto expectShown = [&](const char* when) {
        for (size_t i = 0; i < shown.size(); ++i) {
            const HICON icon = shown[i] == red     ? Icons["red"].get()
                               : shown[i] == green ? Icons["green"].get()
                               : shown[i] == big   ? Icons["big red"].get()
                                                   : nullptr;
            const Look look = LookOf(icon);
            EXPECT_EQ(
                Differences(RenderImage(list.Handle(), static_cast<int>(i), kSize), look.Normal), 0)
                << when << ": image " << i;
            EXPECT_EQ(Differences(RenderImage(list.Handle(), static_cast<int>(i), kSize, ILD_MASK),
                                  look.Mask),
                      0)
                << when << ": mask of image " << i;
        }
    };
    const struct {
        int Index, Picture;
        bool Changes;
    } steps[] = {
        {3, green, true}, {0, green, true}, // copied from the image that shows it
        {1, red, true},   {4, big, true},   {3, -1, true},
        {1, -1, true},    {2, red, true},   {2, red, false}, // already shown
        {5, red, false},                                     // no such image
        {-1, red, false},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(images.Apply(step.Index, step.Picture), step.Changes)
            << "image " << step.Index << ", picture " << step.Picture;
        if (step.Changes)
            shown[static_cast<size_t>(step.Index)] = step.Picture;
        expectShown(("after image " + std::to_string(step.Index)).c_str());
    }
    EXPECT_EQ(list.Count(), 5);

    // The list emptied: the next image is image 0 again.
    list.Clear();
    images.Reset();
    EXPECT_EQ(images.NextIndex(), 0);
    EXPECT_FALSE(images.Apply(0, red)) << "nothing shown any more";
    images.Stage(green);
    images.Commit();
    shown = {green};
    expectShown("after the list was emptied");
}

} // namespace

// A remake over kept images: images with masks that move are redrawn in
// place (copied); when the moved ones have alpha among them, the list is
// cut at the first change and the rest goes in anew. Either way each image
// shows its own picture, and pictures that arrive later still land on
// their image alone.
TEST_F(IconPictures, ARemakeOverKeptImagesShowsEachImagesPicture) {
    auto store = std::make_shared<TIconPictures>(kSize, kSize);
    const int red = store->Store(Copy("red"));
    const int green = store->Store(Copy("green"));
    const int yellow = store->Store(Copy("yellow"));
    const int big = store->Store(Copy("big red"));
    const std::map<int, Look> looks = {{red, LookOf(Icons["red"].get())},
                                       {green, LookOf(Icons["green"].get())},
                                       {yellow, LookOf(Icons["yellow"].get())},
                                       {big, LookOf(Icons["big red"].get())},
                                       {-1, LookOf(nullptr)}};
    // Documents with masks, programs with alpha among them or not, and one
    // picture of another size.
    const auto pattern = [&](int count, bool alpha) {
        const std::vector<int> cycle =
            alpha ? std::vector<int>{red, green, yellow} : std::vector<int>{green, yellow, green};
        std::vector<int> pictures;
        for (int i = 0; i < count; ++i)
            pictures.push_back(i == 7 ? big : cycle[static_cast<size_t>(i) % 3]);
        return pictures;
    };
    const auto expectShown = [&](TImageList& list, const std::vector<int>& shown,
                                 const std::string& when) {
        ASSERT_EQ(list.Count(), static_cast<int>(shown.size())) << when;
        for (size_t i = 0; i < shown.size(); ++i) {
            const Look& look = looks.at(shown[i]);
            const int index = static_cast<int>(i);
            ASSERT_EQ(Differences(RenderImage(list.Handle(), index, kSize), look.Normal), 0)
                << when << ": image " << i << " shows picture " << shown[i];
            ASSERT_EQ(Differences(RenderImage(list.Handle(), index, kSize, ILD_MASK), look.Mask), 0)
                << when << ": mask of image " << i;
        }
    };
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "masks only");
        const int moved = 600;
        TImageList list(nullptr, kSize, kSize);
        TIconImages images(&list, store);
        std::vector<int> shown = pattern(moved + 10, alpha);
        for (int picture : shown)
            images.Stage(picture);
        images.Commit();
        ASSERT_NO_FATAL_FAILURE(expectShown(list, shown, "first"));

        // Ten stay, two new blank ones come, the rest moves by two (every
        // moved image shows another picture) and the last five go.
        images.Recycle();
        std::vector<int> remade(shown.begin(), shown.begin() + 10);
        remade.insert(remade.end(), {-1, -1});
        remade.insert(remade.end(), shown.begin() + 10, shown.end() - 5);
        for (int picture : remade)
            images.Stage(picture);
        images.Commit();
        ASSERT_NO_FATAL_FAILURE(expectShown(list, remade, "remade"));

        // Their pictures arrive: each lands on its own image, copied or drawn.
        const int arrivals[] = {green, red};
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(images.Apply(10 + i, arrivals[i]));
            remade[static_cast<size_t>(10 + i)] = arrivals[i];
        }
        ASSERT_NO_FATAL_FAILURE(expectShown(list, remade, "arrived"));
    }
}
