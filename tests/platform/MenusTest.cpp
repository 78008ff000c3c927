/*
 * Opens real popup menus and inspects them while they are on screen. AddItem builds the item tree,
 * and a MenuScript set up before Popup receives the menu's window, reads the native menus and
 * posts keys to it. The scripts store what they saw in locals, which are compared after Popup has
 * returned. The tests cover escaping of captions, images, clicks, filling submenus on opening,
 * reuse of the top menu and a limit of one native menu per depth.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FormDriving.h"
#include "platform/ImgList.h"
#include "platform/Menus.h"
#include "support/MenuDriver.h"
#include "support/TestSupport.h"
#include "support/TopWindows.h"

namespace {

// Appends an item to parent and returns it, so calls can be nested to build a tree. With clicks
// given, a click records the unescaped caption there; the vector is held by pointer and must still
// exist when an item is clicked. An imageIndex of -1 means no image.
TMenuItem* AddItem(TMenuItem* parent, const std::string& caption, std::vector<std::string>* clicks,
                   int imageIndex = -1) {
    auto* item = new TMenuItem(parent->Owner());
    item->SetCaption(caption);
    item->ImageIndex = imageIndex;
    if (clicks)
        item->OnClick = [clicks, caption](TObject*) { clicks->push_back(caption); };
    parent->Add(item);
    return item;
}

TEST(PopupMenu, ShowsCaptionsAsTheyStandImagesAndOpensSubmenusLazily) {
    TPopupMenu menu(nullptr);
    TImageList images(nullptr);
    TIcon icon;
    icon.SetHandle(SystemIcon());
    images.AddIcon(&icon);
    images.AddIcon(&icon);
    menu.Images = &images;
    std::vector<std::string> clicks;
    AddItem(menu.Items(), "a&b.txt", &clicks, 0);
    TMenuItem* folder = AddItem(menu.Items(), "フォルダ", &clicks, 1);
    AddItem(folder, "x&y", &clicks);
    AddItem(folder, "z", &clicks);
    AddItem(menu.Items(), "last", &clicks);

    std::vector<std::string> topTexts, subTexts;
    // GetMenuItemCount returns -1 on failure, so a 0 at the end can come only from a submenu that
    // exists and is empty.
    int submenuItemsBeforeOpening = -1;
    UINT bitmapCount = 0;
    std::string foregroundClass;
    {
        // The script has to be in place before Popup, which does not return until the menu has
        // closed.
        MenuScript script([&](HWND window) {
            const HMENU top = MenuOfWindow(window);
            topTexts = MenuTexts(top);
            // Position 1 is the folder. This must be read before the keys below open it, since
            // opening fills it.
            submenuItemsBeforeOpening = GetMenuItemCount(GetSubMenu(top, 1));
            for (UINT i = 0; i < 3; ++i) {
                MENUITEMINFOW info{};
                // GetMenuItemInfoW fails unless the structure's size is set first.
                info.cbSize = sizeof info;
                info.fMask = MIIM_BITMAP;
                GetMenuItemInfoW(top, i, TRUE, &info);
                bitmapCount += info.hbmpItem == HBMMENU_CALLBACK ? 1 : 0;
            }
            // A popup menu whose owner is not in the foreground does not close when the user
            // clicks elsewhere, so the owner window has to be the foreground one.
            foregroundClass = ClassNameOf(GetForegroundWindow());
            // The first Down selects "a&b.txt" and the second the folder; Right opens the submenu
            // with its first item selected. Return then picks "x&y".
            PostMenuKey(window, VK_DOWN);
            PostMenuKey(window, VK_DOWN);
            PostMenuKey(window, VK_RIGHT);
            // The top menu is passed as already known, so the wait ends with the submenu's window,
            // or with null after three seconds.
            if (HWND sub = WaitForMenuWindow({top}, 3000)) {
                subTexts = MenuTexts(MenuOfWindow(sub));
                PostMenuKey(sub, VK_RETURN);
            }
        });
        menu.Popup(40, 40);
        EXPECT_TRUE(script.Ran());
    }
    // "&&" is how a menu shows one "&" rather than a mnemonic.
    EXPECT_EQ(topTexts, (std::vector<std::string>{"a&&b.txt", "フォルダ", "last"}));
    EXPECT_EQ(submenuItemsBeforeOpening, 0) << "the submenu is filled when it opens";
    EXPECT_EQ(bitmapCount, 2u) << "the two items with an image draw it";
    EXPECT_EQ(foregroundClass, "TDorvanePopupOwner");
    EXPECT_EQ(subTexts, (std::vector<std::string>{"x&&y", "z"}));
    EXPECT_EQ(clicks, (std::vector<std::string>{"x&y"}));
}

TEST(PopupMenu, KeepsTheTopMenuWhileUnchangedAndRebuildsAfterAChange) {
    TPopupMenu menu(nullptr);
    std::vector<std::string> clicks;
    AddItem(menu.Items(), "one", &clicks);
    // Shows the menu once, stores its texts and returns the native handle, so that two showings
    // can be compared. The script posts no key, so nothing gets picked.
    auto showAndRead = [&](std::vector<std::string>& texts) {
        HMENU shown = nullptr;
        MenuScript script([&](HWND window) {
            shown = MenuOfWindow(window);
            texts = MenuTexts(shown);
        });
        menu.Popup(40, 40);
        return shown;
    };
    std::vector<std::string> first, second, third;
    const HMENU a = showAndRead(first);
    const HMENU b = showAndRead(second);
    AddItem(menu.Items(), "two", &clicks);
    showAndRead(third);
    // Equal handles show that the second Popup reused the native menu. The third showing is judged
    // by its texts, since a new menu may be given a freed handle's value.
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, (std::vector<std::string>{"one"}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(clicks.empty()) << "closed without a pick";
}

// One native menu per folder would take 27,000 menus here, well past the
// window system's per-process quota (10,000 objects by default).
TEST(PopupMenu, TensOfThousandsOfFoldersBrowseWithOneNativeMenuPerDepth) {
    // The root holds 30 "a" folders, each of those 30 "b" folders, and each of those 30 "c"
    // folders with one file inside.
    constexpr int kFanOut = 30;
    TPopupMenu menu(nullptr);
    std::vector<std::string> clicks;
    TMenuItem* root = AddItem(menu.Items(), "root", nullptr);
    int folders = 0;
    for (int a = 0; a < kFanOut; ++a) {
        TMenuItem* da = AddItem(root, "a" + std::to_string(a), nullptr);
        for (int b = 0; b < kFanOut; ++b) {
            TMenuItem* db = AddItem(da, "b" + std::to_string(b), nullptr);
            for (int c = 0; c < kFanOut; ++c) {
                const std::string name =
                    std::to_string(a) + "-" + std::to_string(b) + "-" + std::to_string(c);
                // The inner call adds the "c" folder and returns it as the parent of the file.
                AddItem(AddItem(db, "c" + name, nullptr), "f" + name, &clicks);
                folders += 3;
            }
        }
    }
    ASSERT_GT(folders, 20000);

    // Each level: its item count and the distinct submenus its items name.
    std::vector<int> counts;
    std::vector<size_t> distinctSubmenus;
    std::set<HMENU> seen;
    std::vector<std::string> deepest;
    {
        MenuScript script([&](HWND window) {
            // Holds the menus met so far; the wait below uses it to recognize the next level as a
            // new one.
            std::vector<HMENU> open{MenuOfWindow(window)};
            seen.insert(open.back());
            PostMenuKey(window, VK_DOWN); // "root"
            for (int level = 0; level < 4; ++level) {
                // Opening a submenu by key selects its first item, so Right alone goes down the
                // path root, a0, b0, c0-0-0.
                PostMenuKey(window, VK_RIGHT);
                window = WaitForMenuWindow(open, 5000);
                // Leaving early makes counts too short, so a level that does not open fails the
                // test instead of hanging it.
                if (!window)
                    return;
                open.push_back(MenuOfWindow(window));
                seen.insert(open.back());
                const int count = GetMenuItemCount(open.back());
                counts.push_back(count);
                // A set merges equal handles: 30 folders that share one submenu count as 1, and
                // files, which have none, add nothing.
                std::set<HMENU> submenus;
                for (int i = 0; i < count; ++i)
                    if (HMENU sub = GetSubMenu(open.back(), i))
                        submenus.insert(sub);
                distinctSubmenus.push_back(submenus.size());
            }
            deepest = MenuTexts(open.back());
            PostMenuKey(window, VK_RETURN);
        });
        menu.Popup(40, 40);
    }
    EXPECT_EQ(counts, (std::vector<int>{kFanOut, kFanOut, kFanOut, 1}));
    // The first three levels name one shared submenu for their 30 folders, which is filled anew
    // for whichever folder opens. The last level holds a file and names none.
    EXPECT_EQ(distinctSubmenus, (std::vector<size_t>{1, 1, 1, 0}));
    EXPECT_EQ(seen.size(), 5u) << "the top menu and one per depth";
    EXPECT_EQ(deepest, (std::vector<std::string>{"f0-0-0"}));
    // The shared menus must still lead the click to the right item, here the file under a0, b0 and
    // c0-0-0.
    EXPECT_EQ(clicks, (std::vector<std::string>{"f0-0-0"}));
}

} // namespace
