// The icon fetcher against a shell and a file system that misbehave: a
// document that vanishes before its icon is looked up, and a shell whose
// icon lookup hangs while the program closes. Calls are watched and slowed
// through the test executable's import table.
#include <gtest/gtest.h>

#include <atomic>
#include <cwctype>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "catalogue/IconFetcher.h"
#include "platform/Handles.h"
#include "platform/ImgList.h"
#include "platform/Unicode.h"
#include "support/FileTree.h"
#include "support/FormDriving.h"
#include "support/IconFixtures.h"
#include "support/ImportPatch.h"
#include "support/MainFormFixture.h"
#include "mainwindow/UnMein.h"

namespace {

constexpr int kSize = 16;

std::shared_ptr<const std::string> Shared(const std::string& text) {
    return std::make_shared<const std::string>(text);
}

// Handles this thread's messages until `done`, for at most `limitMs`.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start > limitMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The shell's small icon for the path, drawn (blank when it gives none).
std::vector<std::uint32_t> ShellPicture(const std::string& path) {
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON) ||
        !info.hIcon)
        return RenderIcon(nullptr, kSize);
    const IconHandle icon(info.hIcon);
    return RenderIcon(icon.get(), kSize);
}

std::vector<std::uint32_t> Image(const TImageList& list, int index) {
    return RenderImage(list.Handle(), index, kSize);
}

// ------------------------------------------- every name the program uses

struct Call {
    std::string Function;
    std::wstring Name;
    DWORD Attributes = 0;
    UINT Flags = 0;
};
std::mutex gCallsLock;
std::vector<Call> gCalls;
void Record(const char* function, LPCWSTR name, DWORD attributes = 0, UINT flags = 0) {
    const std::lock_guard<std::mutex> lock(gCallsLock);
    gCalls.push_back({function, name ? name : L"", attributes, flags});
}

decltype(&GetFileAttributesExW) gAttributesEx = nullptr;
BOOL WINAPI RecordAttributesEx(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    Record("GetFileAttributesExW", name);
    return gAttributesEx(name, level, data);
}
decltype(&GetFileAttributesW) gAttributes = nullptr;
DWORD WINAPI RecordAttributes(LPCWSTR name) {
    Record("GetFileAttributesW", name);
    return gAttributes(name);
}
decltype(&CreateFileW) gCreateFile = nullptr;
HANDLE WINAPI RecordCreateFile(LPCWSTR name, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                               HANDLE model) {
    Record("CreateFileW", name);
    return gCreateFile(name, access, share, security, disposition, flags, model);
}
decltype(&FindFirstFileW) gFindFirst = nullptr;
HANDLE WINAPI RecordFindFirst(LPCWSTR name, LPWIN32_FIND_DATAW data) {
    Record("FindFirstFileW", name);
    return gFindFirst(name, data);
}
decltype(&FindFirstFileExW) gFindFirstEx = nullptr;
HANDLE WINAPI RecordFindFirstEx(LPCWSTR name, FINDEX_INFO_LEVELS level, LPVOID data,
                                FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    Record("FindFirstFileExW", name);
    return gFindFirstEx(name, level, data, search, filter, flags);
}
decltype(&SHGetFileInfoW) gFileInfo = nullptr;
DWORD_PTR WINAPI RecordFileInfo(LPCWSTR name, DWORD attributes, SHFILEINFOW* info, UINT size,
                                UINT flags) {
    Record("SHGetFileInfoW", name, attributes, flags);
    return gFileInfo(name, attributes, info, size, flags);
}

// Records every name given to the calls that reach a file, for as long as
// it lives.
class CallRecorder {
public:
    CallRecorder() {
        gCalls.clear();
        Patch("GetFileAttributesExW", RecordAttributesEx, gAttributesEx, true);
        Patch("SHGetFileInfoW", RecordFileInfo, gFileInfo, true);
        Patch("GetFileAttributesW", RecordAttributes, gAttributes, false);
        Patch("CreateFileW", RecordCreateFile, gCreateFile, false);
        Patch("FindFirstFileW", RecordFindFirst, gFindFirst, false);
        Patch("FindFirstFileExW", RecordFindFirstEx, gFindFirstEx, false);
    }
    std::vector<Call> Calls() const {
        const std::lock_guard<std::mutex> lock(gCallsLock);
        return gCalls;
    }

private:
    template <class F> void Patch(const char* name, F standIn, F& original, bool needed) {
        auto patch = std::make_unique<ScopedImportPatch>(name, reinterpret_cast<void*>(standIn));
        if (!patch->Ok()) {
            EXPECT_FALSE(needed) << "the program calls " << name;
            return;
        }
        original = patch->Original<F>();
        FPatches.push_back(std::move(patch));
    }
    std::vector<std::unique_ptr<ScopedImportPatch>> FPatches;
};

bool SameName(const std::wstring& a, const std::string& b) {
    const std::wstring wide = Wide(b);
    if (a.size() != wide.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::towlower(a[k]) != std::towlower(wide[k]))
            return false;
    return true;
}

bool EndsWith(const std::wstring& name, const std::wstring& end) {
    if (name.size() < end.size())
        return false;
    for (size_t k = 0; k < end.size(); ++k)
        if (std::towlower(name[name.size() - end.size() + k]) != std::towlower(end[k]))
            return false;
    return true;
}

// Documents come from a folder's listing, which tells they are files: their
// pictures are their types', asked for without the documents. The first of
// its type is deleted before the worker comes to it: neither it nor the
// rest of its type may lose the type's picture.
TEST(IconFetcherDocuments, ADocumentGoneBeforeItsLookupStillShowsItsTypeAndNoneIsTouched) {
    TempFolder folder;
    const std::string gone = folder.File("docs\\gone.qqa", "x");
    const std::string kept = folder.File("docs\\kept.qqa", "x");
    const std::string other = folder.File("docs\\notes.QQB", "x");
    // A file whose picture may be its own: the shell reads the file.
    const std::string own = folder / "docs\\red.ico";
    MakeIconFile(own, RGB(220, 20, 20));
    TImageList list(nullptr, kSize, kSize);
    std::vector<Call> calls;
    {
        TIconFetcher fetcher(&list);
        CallRecorder recorder;
        for (const std::string& path : {gone, kept, other, own})
            fetcher.Add(Shared(path), FILE_ATTRIBUTE_ARCHIVE);
        fetcher.Commit();
        ASSERT_TRUE(DeleteFileW(Wide(gone).c_str()));
        ASSERT_TRUE(PumpUntil([&] { return fetcher.Idle(); }, 30000))
            << "the icons never all arrived";
        calls = recorder.Calls();
    }

    const auto document = ShellPicture(kept);
    ASSERT_GT(Differences(document, RenderIcon(nullptr, kSize)), 20) << "a type has a picture";
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(Differences(Image(list, 0), document), 0) << "the vanished document";
    EXPECT_EQ(Differences(Image(list, 1), document), 0) << "the other one of its type";
    EXPECT_EQ(Differences(Image(list, 2), ShellPicture(other)), 0);
    EXPECT_EQ(Differences(Image(list, 3), ShellPicture(own)), 0);

    // No call ever named a document; the picture file is looked at, so the
    // recorder sees the worker's calls.
    int ownCalls = 0;
    for (const Call& call : calls) {
        for (const std::string& path : {gone, kept, other})
            EXPECT_FALSE(SameName(call.Name, path)) << call.Function << " on " << path;
        ownCalls += SameName(call.Name, own) ? 1 : 0;
    }
    EXPECT_GT(ownCalls, 0);
    // Each type is asked for once, as an ordinary file of that type.
    for (const wchar_t* type : {L".qqa", L".qqb"}) {
        int lookups = 0;
        for (const Call& call : calls)
            if (call.Function == "SHGetFileInfoW" && EndsWith(call.Name, type)) {
                ++lookups;
                EXPECT_NE(call.Flags & SHGFI_USEFILEATTRIBUTES, 0u);
                EXPECT_EQ(call.Attributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
            }
        EXPECT_EQ(lookups, 1) << Utf8(type);
    }
}

// ---------------------------------------------------- a shell that hangs

// The shell's icon lookup takes 3 s on every thread but the test's own, as
// on a volume that does not answer.
constexpr DWORD kHangMilliseconds = 3000;
DWORD gTestThread = 0;
std::atomic<DWORD> gHangingThread{0};
std::atomic<int> gHangsBegun{0};
std::atomic<int> gHangsEnded{0};
decltype(&SHGetFileInfoW) gSystemFileInfo = nullptr;
DWORD_PTR WINAPI HangingFileInfo(LPCWSTR name, DWORD attributes, SHFILEINFOW* info, UINT size,
                                 UINT flags) {
    const bool hangs = GetCurrentThreadId() != gTestThread;
    if (hangs) {
        gHangingThread = GetCurrentThreadId();
        ++gHangsBegun;
        Sleep(kHangMilliseconds);
    }
    const DWORD_PTR result = gSystemFileInfo(name, attributes, info, size, flags);
    if (hangs)
        ++gHangsEnded;
    return result;
}

class HangingShell {
public:
    HangingShell() : FPatch("SHGetFileInfoW", reinterpret_cast<void*>(HangingFileInfo)) {
        gTestThread = GetCurrentThreadId();
        gHangsBegun = 0;
        gHangsEnded = 0;
        gSystemFileInfo = FPatch.Original<decltype(&SHGetFileInfoW)>();
    }
    // Whatever the test found, no call is left hanging in the stand-in.
    ~HangingShell() {
        const DWORD start = GetTickCount();
        while (gHangsEnded < gHangsBegun && GetTickCount() - start < 4 * kHangMilliseconds)
            Sleep(20);
    }
    bool Ok() const { return FPatch.Ok(); }
    // Handles messages until a worker is inside the lookup; that worker.
    KernelHandle WaitForHang() {
        if (!PumpUntil([] { return gHangsBegun > 0; }, 10000))
            return KernelHandle();
        return KernelHandle(OpenThread(SYNCHRONIZE, FALSE, gHangingThread));
    }

private:
    ScopedImportPatch FPatch;
};

// Destroyed while its worker waits on the shell, the fetcher returns at
// once; the worker ends once the shell answers, and its answer changes
// nothing: the image list (which outlives the fetcher here) keeps its
// blank image.
TEST(IconFetcherExit, DestroyedWhileTheShellHangsItReturnsAtOnceAndTheLateAnswerGoesNowhere) {
    TempFolder folder;
    const std::string icon = folder / "red.ico";
    MakeIconFile(icon, RGB(220, 20, 20));
    TImageList list(nullptr, kSize, kSize);
    const auto blank = RenderIcon(nullptr, kSize);
    {
        HangingShell shell;
        ASSERT_TRUE(shell.Ok());
        auto fetcher = std::make_unique<TIconFetcher>(&list);
        int applied = 0;
        fetcher->OnApplied = [&applied] { ++applied; };
        fetcher->Add(Shared(icon));
        fetcher->Commit();
        ASSERT_EQ(list.Count(), 1);
        const KernelHandle worker = shell.WaitForHang();
        ASSERT_TRUE(worker) << "the worker never asked the shell";

        const DWORD start = GetTickCount();
        fetcher.reset();
        const DWORD took = GetTickCount() - start;
        EXPECT_LT(took, 1000u) << "the close waited on the shell";
        EXPECT_EQ(gHangsEnded, 0) << "the lookup was still under way";

        ASSERT_EQ(WaitForSingleObject(worker.get(), 4 * kHangMilliseconds), WAIT_OBJECT_0)
            << "the worker never ended";
        EXPECT_EQ(gHangsEnded, 1) << "it finished its call";
        PumpUntil([] { return false; }, 300);
        EXPECT_EQ(applied, 0);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(Differences(Image(list, 0), blank), 0) << "the late answer was put in place";
    }
    // The same icon, asked for by a fetcher that lives: the image would
    // have changed.
    TImageList control(nullptr, kSize, kSize);
    TIconFetcher fetcher(&control);
    fetcher.Add(Shared(icon));
    fetcher.Commit();
    ASSERT_TRUE(PumpUntil([&] { return fetcher.Idle(); }, 10000));
    EXPECT_EQ(Differences(Image(control, 0), ShellPicture(icon)), 0);
    EXPECT_GT(Differences(Image(control, 0), blank), 20);
}

// The user closes the program while an icon lookup hangs: the close does
// not wait for it.
class IconsAtClose : public MainFormTest {};

TEST_F(IconsAtClose, ClosingWhileTheShellHangsOnAnIconTakesLessThanASecond) {
    const std::string icon = folder / "red.ico";
    MakeIconFile(icon, RGB(220, 20, 20));
    HangingShell shell;
    ASSERT_TRUE(shell.Ok());
    SetCatalogue(*form, {icon});
    const KernelHandle worker = shell.WaitForHang();
    ASSERT_TRUE(worker) << "the worker never asked the shell";
    const DWORD start = GetTickCount();
    CloseForm();
    const DWORD took = GetTickCount() - start;
    EXPECT_LT(took, 1000u) << "the close waited on the shell";
    EXPECT_EQ(WaitForSingleObject(worker.get(), 4 * kHangMilliseconds), WAIT_OBJECT_0)
        << "the worker never ended";
}

} // namespace
