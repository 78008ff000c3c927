// Registered paths on volumes that are away (a stick in a drawer, a server
// asleep): kept, shown as one marked entry, filled in when the volume
// arrives.
#include <atomic>

#include <gtest/gtest.h>

#include "catalogue/MyFileOperation.h"
#include "platform/Unicode.h"
#include "support/FileTree.h"
#include "support/ImportPatch.h"
#include "support/MenuDriver.h"
#include "support/FormDriving.h"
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

// Calls on paths under one folder take their time, as on a NAS that must
// spin up: each waits gSlowMs. Calls of the user-interface thread on such
// paths are counted: there must be none.
// Written before the patches go in and never freed: a worker may still be
// inside a stand-in when a test ends.
wchar_t gSlowFolder[MAX_PATH] = {};
std::atomic<bool> gSlowOn{false};
DWORD gSlowMs = 0;
DWORD gUiThread = 0;
std::atomic<int> gSlowCallsOnUiThread{0};
std::atomic<int> gSlowCalls{0};
DWORD(WINAPI* gRealAttributes)(LPCWSTR) = nullptr;
HANDLE(WINAPI* gRealFindEx)
(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS, LPVOID, DWORD) = nullptr;

void SlowDown(LPCWSTR path) {
    if (!gSlowOn || std::wstring(path).rfind(gSlowFolder, 0) != 0)
        return;
    ++gSlowCalls;
    if (GetCurrentThreadId() == gUiThread)
        ++gSlowCallsOnUiThread;
    Sleep(gSlowMs);
}

DWORD WINAPI SlowAttributes(LPCWSTR path) {
    SlowDown(path);
    return gRealAttributes(path);
}

HANDLE WINAPI SlowFindEx(LPCWSTR path, FINDEX_INFO_LEVELS level, LPVOID data,
                         FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    SlowDown(path);
    return gRealFindEx(path, level, data, search, filter, flags);
}

class Volumes : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        FolderMode = 0; // folders expand
        form->ComboBox1->SetItemIndex(1);
        form->ComboBox2->SetItemIndex(1);
    }
    void TearDown() override {
        gAwayFolder.clear();
        gSlowOn = false;
    }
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
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{stick, here}));
    EXPECT_EQ(TopCaptions(), (std::vector<std::string>{"stick (未接続)", "here.txt"}));
    EXPECT_EQ(form->TreeView1->Items()->Root(0)->Text(), "stick (未接続)");

    // Other device news changes nothing; an arrival fills the entry in.
    SendMessageW(form->Handle(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(TopCaptions()[0], "stick (未接続)");
    gAwayFolder.clear();
    SendMessageW(form->Handle(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(TopCaptions(), (std::vector<std::string>{"stick", "here.txt"}));
    TMenuItem* head = form->PopupMenu1->Items()->Items(0);
    ASSERT_EQ(head->Count(), 1);
    EXPECT_EQ(head->Items(0)->Caption(), "tool");
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{stick, here}));
}

// A share that becomes reachable sends no device message: it is asked again
// now and then, and fills in by itself. The form asks every 200 ms here,
// so that the test does not wait for the program's interval.
class VolumesAskedOften : public Volumes {
protected:
    std::unique_ptr<TFmMein> ConstructForm() override {
        return std::make_unique<TFmMein>(nullptr, 200);
    }
};

TEST_F(VolumesAskedOften, AShareThatBecomesReachableFillsInWithoutBeingAsked) {
    const std::string share = folder.Folder("share");
    folder.File("share\\tool.exe", "x");
    gAwayFolder = Wide(share);
    const ScopedImportPatch patch("GetFileAttributesW",
                                  reinterpret_cast<void*>(AttributesWhileAway));
    ASSERT_TRUE(patch.Ok());
    gSystemAttributes = patch.Original<DWORD(WINAPI*)(LPCWSTR)>();
    folder.File("list.dvn", *ToAnsi(share + "\r\n"));
    form->LoadRegistList(folder / "list.dvn");
    ASSERT_TRUE(SettleCatalogue(*form));
    ASSERT_EQ(TopCaptions(), std::vector<std::string>{"share (未接続)"});
    PumpFor(1000);
    EXPECT_EQ(TopCaptions(), std::vector<std::string>{"share (未接続)"}) << "still away";

    gAwayFolder.clear();
    PumpFor(5000, [this] { return TopCaptions() == std::vector<std::string>{"share"}; });
    EXPECT_EQ(TopCaptions(), std::vector<std::string>{"share"});
    ASSERT_EQ(form->PopupMenu1->Items()->Items(0)->Count(), 1);
    EXPECT_EQ(form->PopupMenu1->Items()->Items(0)->Items(0)->Caption(), "tool");
}

TEST_F(Volumes, APathItsVolumeSaysIsGoneIsDroppedAtLoad) {
    const std::string here = folder.File("here.txt", "x");
    folder.File("list.dvn",
                *ToAnsi(folder / "gone.txt" + "\r\n" + here + "\r\n" + "Q:\\tools\\app.exe\r\n"));
    form->LoadRegistList(folder / "list.dvn");
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(form->RegistList().ToVector(),
              (std::vector<std::string>{here, "Q:\\tools\\app.exe"}));
}

TEST_F(Volumes, AFolderOnASlowVolumeFreezesNothingAndFillsInWhenRead) {
    const std::string nas = folder.Folder("nas");
    const std::string music = folder.Folder("nas\\music");
    folder.File("nas\\music\\song.mp3", "x");
    folder.File("nas\\music\\live\\encore.mp3", "x");
    const std::string here = folder.File("here.txt", "x");
    wcsncpy(gSlowFolder, Wide(nas).c_str(), MAX_PATH - 1);
    gSlowMs = 400;
    gSlowOn = true;
    gUiThread = GetCurrentThreadId();
    gSlowCalls = 0;
    gSlowCallsOnUiThread = 0;
    const ScopedImportPatch attributes("GetFileAttributesW",
                                       reinterpret_cast<void*>(SlowAttributes));
    const ScopedImportPatch find("FindFirstFileExW", reinterpret_cast<void*>(SlowFindEx));
    ASSERT_TRUE(attributes.Ok());
    ASSERT_TRUE(find.Ok());
    gRealAttributes = attributes.Original<decltype(gRealAttributes)>();
    gRealFindEx = find.Original<decltype(gRealFindEx)>();

    folder.File("list.dvn", *ToAnsi(music + "\r\n" + here + "\r\n"));
    form->LoadRegistList(folder / "list.dvn");
    // Every other root as soon as it is read, the slow one marked meanwhile.
    PumpFor(1000, [this] { return TopCaptions().back() == "here.txt"; });
    EXPECT_EQ(TopCaptions(), (std::vector<std::string>{"music (読み込み中)", "here.txt"}));
    EXPECT_EQ(form->TreeView1->Items()->Root(0)->Text(), "music (読み込み中)");
    EXPECT_EQ(form->RegistList().ToVector(), (std::vector<std::string>{music, here}));

    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(TopCaptions(), (std::vector<std::string>{"music", "here.txt"}));
    TMenuItem* head = form->PopupMenu1->Items()->Items(0);
    ASSERT_EQ(head->Count(), 2);
    EXPECT_EQ(head->Items(0)->Caption(), "live");
    EXPECT_EQ(head->Items(1)->Caption(), "song.mp3");
    EXPECT_EQ(form->LaunchList().Count(), form->ImageList1->Count());

    // Deleting the other root, and "再構築", still ask the slow volume
    // nothing on this thread.
    form->TreeView1->SetSelected(form->TreeView1->Items()->Root(1));
    form->DeleteSelectedRoot();
    Click(form->Button5);
    ASSERT_TRUE(SettleCatalogue(*form));
    EXPECT_EQ(TopCaptions(), (std::vector<std::string>{"music"}));

    EXPECT_GT(gSlowCalls.load(), 0) << "the slow folder was read";
    EXPECT_EQ(gSlowCallsOnUiThread.load(), 0) << "the user-interface thread waited on the volume";
}

} // namespace
