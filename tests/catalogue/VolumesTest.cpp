// Registered paths on volumes that are away (a stick in a drawer, a server
// asleep): kept, shown as one marked entry, filled in when the volume
// arrives.
#include <gtest/gtest.h>

#include "catalogue/MyFileOperation.h"
#include "platform/Unicode.h"
#include "support/FileTree.h"
#include "support/ImportPatch.h"
#include "support/MainFormFixture.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

#include <dbt.h>

namespace {

// Calls on paths under one folder end as on a drive without its medium.
std::wstring gAwayFolder;
DWORD(WINAPI* gSystemAttributes)(LPCWSTR) = nullptr;
DWORD WINAPI AttributesWhileAway(LPCWSTR path) {
    if (!gAwayFolder.empty() && std::wstring(path).rfind(gAwayFolder, 0) == 0) {
        SetLastError(ERROR_NOT_READY);
        return INVALID_FILE_ATTRIBUTES;
    }
    return gSystemAttributes(path);
}

class Volumes : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        FolderMode = 0; // folders expand
        form->ComboBox1->SetItemIndex(1);
        form->ComboBox2->SetItemIndex(1);
    }
    void TearDown() override { gAwayFolder.clear(); }
    std::vector<std::string> TopCaptions() {
        std::vector<std::string> captions;
        TMenuItem* items = form->PopupMenu1->Items();
        for (int i = 0; i < items->Count(); ++i)
            captions.push_back(items->Items(i)->Caption());
        return captions;
    }
};

TEST_F(Volumes, AnEntryAwayIsKeptMarkedAndFillsInWhenItsVolumeArrives) {
    const std::string stick = folder.Folder("stick");
    folder.File("stick\\tool.exe", "x");
    const std::string here = folder.File("here.txt", "x");
    gAwayFolder = Wide(stick);
    const ScopedImportPatch patch("GetFileAttributesW",
                                  reinterpret_cast<void*>(AttributesWhileAway));
    ASSERT_TRUE(patch.Ok());
    gSystemAttributes = patch.Original<DWORD(WINAPI*)(LPCWSTR)>();

    // The list file names both; the stick's entry is not dropped.
    folder.File("list.dvn", *ToAnsi(stick + "\r\n" + here + "\r\n"));
    form->LoadRegistList(folder / "list.dvn");
    EXPECT_EQ(form->FRegistList->ToVector(), (std::vector<std::string>{stick, here}));
    EXPECT_EQ(TopCaptions(), (std::vector<std::string>{"stick (未接続)", "here.txt"}));
    EXPECT_EQ(form->TreeView1->Items()->Root(0)->Text(), "stick (未接続)");

    // Other device news changes nothing; an arrival fills the entry in.
    SendMessageW(form->Handle(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    EXPECT_EQ(TopCaptions()[0], "stick (未接続)");
    gAwayFolder.clear();
    SendMessageW(form->Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(TopCaptions(), (std::vector<std::string>{"stick", "here.txt"}));
    TMenuItem* head = form->PopupMenu1->Items()->Items(0);
    ASSERT_EQ(head->Count(), 1);
    EXPECT_EQ(head->Items(0)->Caption(), "tool");
    EXPECT_EQ(form->FRegistList->ToVector(), (std::vector<std::string>{stick, here}));
}

TEST_F(Volumes, APathItsVolumeSaysIsGoneIsDroppedAtLoad) {
    const std::string here = folder.File("here.txt", "x");
    folder.File("list.dvn",
                *ToAnsi(folder / "gone.txt" + "\r\n" + here + "\r\n" + "Q:\\tools\\app.exe\r\n"));
    form->LoadRegistList(folder / "list.dvn");
    EXPECT_EQ(form->FRegistList->ToVector(),
              (std::vector<std::string>{here, "Q:\\tools\\app.exe"}));
}

} // namespace
