/*
 * Prepares each test program and gives tests their file, message box, menu and drop helpers. The
 * environment registered here runs before the first test. Message box recorders replace the
 * current handler and put it back when they go, so they nest and must be destroyed in reverse
 * order. Texts are UTF-8 throughout; Cp932 and Printable convert to and from code page 932 where
 * file contents need it.
 */
#include "support/TestSupport.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstring>
#include <stdexcept>

#include "platform/Forms.h"
#include "platform/Handles.h"
#include "platform/Unicode.h"
#include "launch/ShellLink.h"

namespace {

bool IsFolderPath(const std::string& path) {
    const DWORD attr = GetFileAttributesW(Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Every test program starts with common controls, code page 932 and, as
// the program does, the main thread in a COM apartment.
struct TestEnvironment : ::testing::Environment {
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&controls);
        StartComApartment();
        // A fatal failure here keeps the tests from running at all.
        ASSERT_EQ(GetACP(), 932u) << "tests must run with LC_ALL=ja_JP.UTF-8";
    }
    void TearDown() override { StopComApartment(); }
};
// Registered while globals are initialized, before the tests are run. The framework owns the
// object and deletes it.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TestEnvironment);

} // namespace

std::string Cp932(const std::string& text) {
    const std::optional<std::string> bytes = ToAnsi(text);
    if (!bytes)
        throw std::runtime_error("not in code page 932: " + text);
    return *bytes;
}

std::string ReadFileBytes(const std::string& path) {
    // Sharing for writing lets a file be read while another program still has it open for writing,
    // provided that program shares it for reading.
    FileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : FDefault(answer) {
    // The handler holds `this`, so the recorder must stay where it is until its destructor takes
    // the handler out again.
    FPrevious = SetMessageBoxHandler([this](const TMessageBoxRequest& request) {
        FBoxes.push_back(request);
        // After Answer({IDYES, IDNO}) the first two boxes get these answers and the third gets
        // FDefault.
        if (!FAnswers.empty()) {
            const int answer = FAnswers.front();
            FAnswers.erase(FAnswers.begin());
            return answer;
        }
        return FDefault;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHandler(std::move(FPrevious));
}

std::vector<std::string> MessageBoxRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : FBoxes)
        texts.push_back(box.Text);
    return texts;
}

// Runs before the base class's destructor, so the recorded boxes are still there to report.
StrayBoxes::~StrayBoxes() {
    std::string texts;
    for (const std::string& text : Texts())
        texts += "\n" + Printable(text);
    EXPECT_TRUE(Texts().empty()) << "unexpected message boxes:" << texts;
}

void PumpMessages() {
    Application->ProcessMessages();
}

std::string Printable(const std::string& bytes) {
    const int size = static_cast<int>(bytes.size());
    // Empty text is returned first, because the conversion also gives 0 for it, as it does for
    // invalid UTF-8. Plain ASCII is valid in both encodings and comes back unmarked.
    if (bytes.empty() ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0) > 0)
        return bytes;
    const int n = MultiByteToWideChar(932, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(932, 0, bytes.data(), size, wide.data(), n);
    return "[cp932]" + Utf8(wide);
}

namespace {

std::string UnixPathOf(const std::string& path) {
    // Its answer is in the Unix file system's encoding, UTF-8 here.
    using GetUnixName = char*(__cdecl*)(const wchar_t*);
    auto getUnixName = reinterpret_cast<GetUnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // Only Wine exports this function. Elsewhere the empty result makes MakeFolderLink return
    // false.
    if (!getUnixName)
        return std::string();
    char* unixName = getUnixName(Wide(path).c_str());
    if (!unixName)
        return std::string();
    std::string result = unixName;
    HeapFree(GetProcessHeap(), 0, unixName);
    return result;
}

} // namespace

bool MakeFolderLink(const std::string& link, const std::string& target) {
    // Wine runs Linux programs named by their Unix path.
    const std::string unixTarget = UnixPathOf(target);
    if (unixTarget.empty())
        return false;
    // The link does not exist yet, so its folder is translated and the name appended.
    std::string command = "/bin/ln -s '" + unixTarget + "' '" + UnixPathOf(ExtractFileDir(link)) +
                          "/" + ExtractFileName(link) + "'";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it needs a buffer of its own.
    std::wstring commandLine = Wide("/bin/sh -c \"" + command + "\"");
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A Linux program's handle does not tell when it ends: watch for the link.
    for (int i = 0; i < 500 && !IsFolderPath(link); ++i)
        Sleep(10);
    return IsFolderPath(link);
}

std::vector<TMenuItem*> AllItems(TMenuItem* root) {
    std::vector<TMenuItem*> items;
    std::function<void(TMenuItem*)> walk = [&](TMenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            items.push_back(parent->Items(i));
            walk(parent->Items(i));
        }
    };
    walk(root);
    return items;
}

HGLOBAL MakeDrop(const std::vector<std::string>& names, POINT point) {
    std::vector<std::wstring> wide;
    // Starts at 1 for the NUL that ends the list: "a" and "bc" need 1 + 2 + 3 = 6 characters.
    size_t chars = 1;
    for (const auto& name : names) {
        wide.push_back(Wide(name));
        chars += wide.back().size() + 1;
    }
    // GHND zeroes the block, so that last NUL is there without being written.
    HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(drop));
    // The offset from the start of the block to the first name.
    header->pFiles = sizeof(DROPFILES);
    header->pt = point;
    header->fNC = FALSE;
    header->fWide = TRUE;
    auto* p = reinterpret_cast<wchar_t*>(header + 1);
    for (const auto& name : wide) {
        std::memcpy(p, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
        p += name.size() + 1;
    }
    GlobalUnlock(drop);
    return drop;
}
