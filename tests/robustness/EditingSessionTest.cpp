// A long editing session through the main window's real controls: dropped
// files, the file dialogs, the Delete key, mouse drags in the tree, button
// and check-box clicks, the combo boxes and the tray menus, chosen by a
// seeded random generator and checked against a plain model. At the end
// the window is closed from its tray menu and destroyed as main.cpp does;
// then the startup file, the settings file, the saved lists, the folders,
// the windows and the started processes must all match the model.
//
// The session runs in the test's own process: drops cannot cross
// processes, and a window left behind is only visible while the process
// that made it still runs (a child's windows all go when it exits). So the
// test notes this process's top-level windows before the session and
// compares after the main window is gone.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "support/DialogDriver.h"
#include "support/Launching.h"
#include "support/MainFormFixture.h"
#include "support/MenuDriver.h"
#include "platform/SysUtils.h"
#include "platform/Unicode.h"
#include "support/TestSupport.h"
#include "support/TopWindows.h"
#include "components/TrayIcon.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

constexpr unsigned kDefaultSeed = 20240611;
constexpr int kSteps = 500;
// Moves need every root on view; deletions are preferred above this.
constexpr size_t kRootsWanted = 14;

const char kPendingQuestion[] =
    "現在表示中のファイルはまだ未登録です。\r\n新しいファイルを読み込んでもかまいませんか？";
const char kHideQuestion[] =
    "現在表示中のファイルはまだ未登録です。\r\nフォームを最小化してかまいませんか。";
const char kExitQuestion[] =
    "現在表示中のファイルはまだ未登録です。\r\nプログラムを終了してかまいませんか？";
const char kDuplicate[] = "既に登録済みのファイルです。";
const char kAlreadyRegistered[] = "既に登録されています。";
const char kNotARoot[] =
    "ルート項目以外の削除はできません。\r\n\r\nフォルダ内のファイルを削除（移動）"
    "し、再構築してください。";

using Texts = std::vector<std::string>;

std::string Joined(const Texts& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// A list file's bytes: code page 932, as the program writes and reads them.
// Every name of the fixture has its place in that code page.
std::string Ansi(const std::string& text) {
    const std::optional<std::string> bytes = ToAnsi(text);
    EXPECT_TRUE(bytes.has_value()) << "not in code page 932: " << text;
    return bytes.value_or(std::string());
}

// The files under `folder` whose names end in ".tmp", at any depth.
void TemporaryFiles(const std::string& folder, Texts& into) {
    for (const auto& path : FilesBelow(folder))
        if (path.size() > 4 && AnsiLowerCase(path.substr(path.size() - 4)) == ".tmp")
            into.push_back(path);
}

// A click as the user's: the button's own press and release.
void Click(TWinControl* control) {
    SendMessageW(control->Handle(), BM_CLICK, 0, 0);
    PumpMessages();
}

// A pick in the combo's list: the selection, then the control's report.
void Pick(TComboBox* combo, int index) {
    SendMessageW(combo->Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(GetParent(combo->Handle()), WM_COMMAND,
                 MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo->Handle()));
    PumpMessages();
}

POINT Center(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

LPARAM At(POINT p) {
    return MAKELPARAM(p.x, p.y);
}

struct TopWindow {
    HWND Handle;
    std::string ClassName;
    bool Visible;
};

std::vector<TopWindow> TopWindowsOfThisProcess() {
    std::vector<TopWindow> windows;
    for (HWND hwnd : TopLevelWindows(GetCurrentProcessId()))
        windows.push_back({hwnd, ClassNameOf(hwnd), IsWindowVisible(hwnd) != FALSE});
    return windows;
}

// The running processes whose executable has one of these file names.
std::vector<DWORD> ProcessesNamed(const std::set<std::string>& names) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (names.count(AnsiLowerCase(ExtractFileName(Utf8(entry.szExeFile)))))
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

// The keys of each section of a settings file, as "key=value" lines in
// UTF-8 (the system reads the file's code page 932 bytes).
std::map<std::string, Texts> SettingsOf(const std::string& file) {
    std::map<std::string, Texts> sections;
    const std::wstring path = Wide(file);
    wchar_t names[4096] = {};
    const DWORD n = GetPrivateProfileSectionNamesW(names, 4096, path.c_str());
    for (const wchar_t* name = names; name < names + n && *name; name += lstrlenW(name) + 1) {
        wchar_t keys[8192] = {};
        const DWORD m = GetPrivateProfileSectionW(name, keys, 8192, path.c_str());
        Texts lines;
        for (const wchar_t* key = keys; key < keys + m && *key; key += lstrlenW(key) + 1)
            lines.push_back(Utf8(key));
        sections[Utf8(name)] = lines;
    }
    return sections;
}

// One registered root as the catalogue built it: what it holds against
// duplicates and the text of its tree node depend on the settings of the
// moment it was built.
struct Root {
    std::string Path;
    Texts Held;
    std::string TreeText;
};

// What the program should hold, kept alongside every operation.
struct Model {
    std::vector<Root> Roots;
    bool Pending = false;         // a candidate not yet registered
    bool RegisterEnabled = false; // "登録" can be clicked
    std::string Candidate;
    bool DropRegisters = true; // CheckBox1
    bool NoDuplicate = true;   // CheckBox3
    int FolderMode = 0;        // ComboBox3
    int MenuMode = 2;          // ComboBox1
    int TreeMode = 0;          // ComboBox2
    std::string StartupFile;

    Texts Paths() const {
        Texts paths;
        for (const auto& r : Roots)
            paths.push_back(r.Path);
        return paths;
    }
    bool Holds(const std::string& path) const {
        for (const auto& r : Roots)
            if (std::find(r.Held.begin(), r.Held.end(), path) != r.Held.end())
                return true;
        return false;
    }
};

// A fixture entry and its names, for the texts the tree shows.
struct Item {
    std::string Path;
    std::string Parent; // the holding folder's name
    std::string Name;
    bool Folder;
    bool Marker; // a copy of the marker program
};

// The form is made by StartProgram, as the program makes it.
class EditingSession : public MainFormTest {
protected:
    EditingSession() : MainFormTest(Start::Later) {}
    std::string ProgramFolder() override { return appDir; }
    void SetUp() override {
        MainFormTest::SetUp();
        const char* seedText = std::getenv("DORVANE_SESSION_SEED");
        seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                     : kDefaultSeed;
        rng.seed(seed);
        std::printf("session seed %u (DORVANE_SESSION_SEED=%u repeats it)\n", seed, seed);
        MakeFixture();
    }

    // ---------------------------------------------------------- fixture

    void AddItem(const std::string& relative, bool isFolder, bool marker = false) {
        const std::string path = folder / relative;
        if (marker)
            ASSERT_TRUE(CopyFileW(Wide(WindowsPathOf(DORVANE_MARKER_EXE)).c_str(),
                                  Wide(path).c_str(), FALSE))
                << Printable(path);
        else if (isFolder)
            folder.Folder(relative);
        else
            folder.File(relative, relative);
        const std::string dir = ExtractFileDir(path);
        items.push_back({path, ExtractFileName(dir), ExtractFileName(path), isFolder, marker});
        if (marker)
            markerNames.insert(AnsiLowerCase(ExtractFileName(path)));
    }

    void MakeFixture() {
        // Names with 0x5C trail bytes (表, ソ) and blanks, files and folders,
        // folders inside folders; no folder is empty, so that each one has
        // its menu item and takes its index.
        folder.Folder("items 表\\notes\\sub 表");
        folder.Folder("items 表\\表計算");
        folder.Folder("items 表\\space dir");
        folder.Folder("other");
        folder.File("items 表\\notes\\sub 表\\deep.txt", "d");
        folder.File("items 表\\表計算\\book.xls", "b");
        folder.File("items 表\\space dir\\three.txt", "3");
        AddItem("items 表\\memo a.txt", false);
        AddItem("items 表\\ソフト一覧.txt", false);
        AddItem("items 表\\plain.txt", false);
        AddItem("items 表\\run 表.exe", false, true);
        AddItem("items 表\\tool ソ.exe", false, true);
        AddItem("items 表\\notes\\x.txt", false);
        AddItem("items 表\\notes", true);
        AddItem("items 表\\notes\\sub 表", true);
        AddItem("items 表\\表計算\\ソース.txt", false);
        AddItem("items 表\\表計算", true);
        AddItem("items 表\\space dir\\one two.txt", false);
        AddItem("items 表\\space dir", true);
        AddItem("other\\readme.txt", false);
        AddItem("other\\data 表.dat", false);
        AddItem("other", true);
        AddItem("items 表", true);
        AddItem("other\\go ソ.exe", false, true);

        appDir = folder.Folder("prog ソ dir");
        defaultList = appDir + "\\default.dvn";
        settingsFile = appDir + "\\qelmor.ini";
        saveTargets = {folder.Folder("lists ソ") + "\\first.dvn",
                       folder / "lists ソ\\second list.dvn",
                       folder.Folder("save 表 dir") + "\\third.dvn", appDir + "\\copy.dvn"};
        startupTargets = {appDir + "\\start 表.dvn", folder / "save 表 dir\\start two.dvn",
                          saveTargets[0]};
        // A list written by hand: an entry that no longer exists and an
        // empty line are dropped when it is read.
        handList =
            folder.File("lists ソ\\by hand.dvn",
                        Ansi(PathOf("plain.txt") + "\r\n" + folder / "gone 表.txt" + "\r\n\r\n" +
                             PathOf("run 表.exe") + "\r\n" + PathOf("other") + "\r\n"));
        handListEntries = {PathOf("plain.txt"), PathOf("run 表.exe"), PathOf("other")};
    }

    std::string PathOf(const std::string& name) const {
        for (const auto& item : items)
            if (item.Name == name)
                return item.Path;
        ADD_FAILURE() << "no fixture item " << Printable(name);
        return std::string();
    }
    const Item* Find(const std::string& path) const {
        for (const auto& item : items)
            if (item.Path == path)
                return &item;
        return nullptr;
    }

    // ---------------------------------------------------------- model

    std::string TreeText(const std::string& path, int mode) const {
        const Item* item = Find(path);
        if (!item) {
            ADD_FAILURE() << "not a fixture item: " << Printable(path);
            return std::string();
        }
        std::string bare = item->Name;
        if (item->Marker)
            bare.resize(bare.size() - 4); // ".exe"
        switch (mode) {
        case 0:
            return path;
        case 1:
            return bare;
        default:
            return item->Folder ? item->Name : item->Parent + "\\" + bare;
        }
    }

    Root Built(const std::string& path) const {
        Root root{path, {}, TreeText(path, model.TreeMode)};
        if (DirectoryExists(path) && model.FolderMode == 0) {
            root.Held.push_back(path);
            const Texts below = FilesBelow(path);
            root.Held.insert(root.Held.end(), below.begin(), below.end());
        } else {
            root.Held.push_back(path);
        }
        return root;
    }

    // Every rebuild takes the settings of its moment.
    void Rebuilt() {
        for (auto& root : model.Roots)
            root = Built(root.Path);
    }

    // ---------------------------------------------------------- the form

    void StartProgram() {
        // The list and settings of an earlier run: one entry has gone since.
        folder.File("prog ソ dir\\default.dvn",
                    Ansi(PathOf("plain.txt") + "\r\n" + folder / "vanished.txt" + "\r\n" +
                         PathOf("notes") + "\r\n" + PathOf("tool ソ.exe") + "\r\n"));
        initialDefaultList = ReadFileBytes(defaultList);
        folder.File("prog ソ dir\\qelmor.ini", "[Folder]\r\nExpand=0\r\n[Regist]\r\nMulti=1\r\n"
                                               "DDReg=1\r\n[Text]\r\nprint1=2\r\nprint2=0\r\n"
                                               "[File]\r\nLoad=default.dvn\r\n");
        model.StartupFile = defaultList;
        for (const char* name : {"plain.txt", "notes", "tool ソ.exe"})
            model.Roots.push_back(Built(PathOf(name)));

        // The application window exists before the main form, as in main.cpp.
        Application->Handle();
        windowsBefore = TopWindowsOfThisProcess();

        NewForm();
        Application->SetMainForm(form.get());
        form->DoCreate();
        form->ShowForm();
        // Tall enough for every root to be on view for a drag.
        SetWindowPos(form->Handle(), nullptr, 0, 0, 459, 900, SWP_NOMOVE | SWP_NOZORDER);
        PumpMessages();
    }

    TTreeView* Tree() { return form->TreeView1; }
    TTreeNode* RootNode(int i) { return Tree()->Items()->Root(i); }

    // The program against the model; false (with the failures added) on a
    // difference.
    bool Agrees() {
        // Folders are read in the background: compared once they are in.
        PumpFor(60000, [this] { return form->CatalogueSettled(); });
        EXPECT_TRUE(form->CatalogueSettled());
        const Texts expected = model.Paths();
        EXPECT_EQ(form->RegistList().ToVector(), expected);
        Texts treeTexts, expectedTexts;
        for (int i = 0; i < Tree()->Items()->RootCount(); ++i)
            treeTexts.push_back(RootNode(i)->Text());
        for (const auto& root : model.Roots)
            expectedTexts.push_back(root.TreeText);
        EXPECT_EQ(treeTexts, expectedTexts);
        EXPECT_EQ(form->CandidateRegistered(), !model.Pending);
        EXPECT_EQ(form->btnRegist->Enabled(), model.RegisterEnabled);
        if (model.Pending || model.RegisterEnabled) {
            EXPECT_EQ(form->Candidate(), model.Candidate);
        }
        EXPECT_EQ(form->CheckBox1->Checked(), model.DropRegisters);
        EXPECT_EQ(NoDuplicate, model.NoDuplicate);
        EXPECT_EQ(FolderMode, model.FolderMode);
        EXPECT_EQ(form->StartupFile(), model.StartupFile);
        EXPECT_EQ(form->Label6->Caption(), model.StartupFile);
        return !HasFailure();
    }

    // Expects exactly these boxes from what `action` does, answering them
    // in turn with `answers`.
    void ExpectBoxes(const Texts& expected, std::vector<int> answers,
                     const std::function<void()>& action) {
        const size_t mark = boxes.Boxes().size();
        boxes.Answer(std::move(answers));
        action();
        boxes.Answer({});
        const Texts all = boxes.Texts();
        const Texts shown(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
        EXPECT_EQ(shown, expected) << (shown.empty() ? "" : Printable(shown.front()));
    }

    // ------------------------------------------------------ registration

    // What choosing `path` does, in the model: the question while a
    // candidate is pending, the duplicate rule, registration at once.
    void ChooseInModel(const std::string& path, Texts& expectedBoxes, std::vector<int>& answers) {
        if (model.Pending) {
            expectedBoxes.push_back(kPendingQuestion);
            const int answer = Chance(70) ? IDYES : (Chance(50) ? IDNO : IDCANCEL);
            answers.push_back(answer);
            if (answer != IDYES)
                return;
        }
        if (model.NoDuplicate && model.Holds(path)) {
            expectedBoxes.push_back(kDuplicate);
            return;
        }
        model.Candidate = path;
        model.Pending = true;
        model.RegisterEnabled = true;
        if (model.DropRegisters) {
            model.Roots.push_back(Built(path));
            model.Pending = false;
        }
    }

    std::string AnyCandidate() {
        return items[static_cast<size_t>(Below(static_cast<int>(items.size())))].Path;
    }

    void Drop(bool several) {
        std::vector<std::string> names{AnyCandidate()};
        if (several)
            names.push_back(AnyCandidate());
        Log("drop " + Printable(names[0]) + (several ? " and one more" : ""));
        Texts expected;
        std::vector<int> answers;
        ChooseInModel(names[0], expected, answers);
        ExpectBoxes(expected, answers, [&] {
            HGLOBAL drop = MakeDrop(names, {30, 30});
            ASSERT_TRUE(
                PostMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0));
            PumpMessages();
        });
    }

    void ChooseFileInDialog() {
        const std::string path = AnyCandidate();
        if (DirectoryExists(path))
            return Drop(false); // the file dialog offers files only
        const bool real = Chance(20);
        Log(std::string("file dialog (") + (real ? "real" : "seam") + ") " + Printable(path));
        Texts expected;
        std::vector<int> answers;
        ChooseInModel(path, expected, answers);
        form->PageControl1->SetActivePage(form->TabSheet1);
        ExpectBoxes(expected, answers,
                    [&] { ClickWithFileDialog(form->btnSelectFile, path, real); });
    }

    void ClickRegister() {
        if (!model.RegisterEnabled)
            return Drop(false);
        Log("click 登録 for " + Printable(model.Candidate));
        Texts expected;
        if (model.NoDuplicate && !model.Pending) {
            expected.push_back(kAlreadyRegistered);
        } else {
            model.Roots.push_back(Built(model.Candidate));
        }
        model.Pending = false;
        model.RegisterEnabled = false;
        form->PageControl1->SetActivePage(form->TabSheet1);
        ExpectBoxes(expected, {}, [&] { Click(form->btnRegist); });
    }

    // ------------------------------------------------------ tree editing

    void DeleteRoot() {
        if (model.Roots.empty())
            return Drop(false);
        const int i = Below(static_cast<int>(model.Roots.size()));
        Log("Delete key on root " + std::to_string(i));
        Tree()->SetSelected(RootNode(i));
        model.Roots.erase(model.Roots.begin() + i);
        Rebuilt();
        ExpectBoxes({}, {}, [&] {
            PostMessageW(Tree()->Handle(), WM_KEYDOWN, VK_DELETE, 1);
            PumpMessages();
        });
    }

    void DeleteInsideAFolder() {
        for (int i = 0; i < static_cast<int>(model.Roots.size()); ++i) {
            TTreeNode* root = RootNode(i);
            if (root->Count() == 0)
                continue;
            Log("Delete key inside root " + std::to_string(i));
            root->SetExpanded(true);
            Tree()->SetSelected(root->Item(root->Count() - 1));
            ExpectBoxes({kNotARoot}, {}, [&] {
                PostMessageW(Tree()->Handle(), WM_KEYDOWN, VK_DELETE, 1);
                PumpMessages();
            });
            EXPECT_TRUE(RootNode(i)->Expanded()) << "nothing was rebuilt";
            return;
        }
        DeleteRoot();
    }

    bool OnView(const RECT& r) {
        RECT client{};
        GetClientRect(Tree()->Handle(), &client);
        return r.bottom > r.top && r.top >= client.top && r.bottom <= client.bottom;
    }

    void MoveRoot() {
        const int n = static_cast<int>(model.Roots.size());
        if (n < 2)
            return Drop(false);
        const int from = Below(n);
        const bool below = Chance(20);
        const int to = below ? n - 1 : Below(n);
        const RECT fromRect = RootNode(from)->DisplayRect(true);
        RECT client{};
        GetClientRect(Tree()->Handle(), &client);
        POINT target{};
        if (below) {
            target = {20, client.bottom - 3};
            if (Tree()->GetNodeAt(target.x, target.y) != nullptr)
                return DeleteRoot(); // no empty room below the items: make some
        } else {
            const RECT toRect = RootNode(to)->DisplayRect(true);
            if (!OnView(toRect))
                return DeleteRoot();
            target = Center(toRect);
        }
        if (!OnView(fromRect))
            return DeleteRoot();
        Log("drag root " + std::to_string(from) + (below ? " below the items" : " onto root ") +
            (below ? "" : std::to_string(to)));
        // As TreeEditingTest's mouse drags: press, move past the drag
        // distance, then the moves and the release to the capture.
        const POINT start = Center(fromRect);
        const int step = GetSystemMetrics(SM_CYDRAG) + 3;
        PostMessageW(Tree()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(start));
        PostMessageW(Tree()->Handle(), WM_MOUSEMOVE, MK_LBUTTON, At({start.x + step, start.y + 1}));
        PumpMessages();
        ASSERT_TRUE(Tree()->Dragging()) << "the drag did not start";
        ASSERT_NE(GetCapture(), nullptr);
        SendMessageW(GetCapture(), WM_MOUSEMOVE, MK_LBUTTON, At(target));
        ExpectBoxes({}, {}, [&] {
            SendMessageW(GetCapture(), WM_LBUTTONUP, 0, At(target));
            PumpMessages();
        });
        EXPECT_FALSE(Tree()->Dragging());
        Root moved = model.Roots[static_cast<size_t>(from)];
        model.Roots.erase(model.Roots.begin() + from);
        model.Roots.insert(model.Roots.begin() + to, moved);
        Rebuilt();
    }

    // ------------------------------------------------------ settings tab

    void Rebuild() {
        if (Chance(40)) {
            // Something new on disk that only a rebuild takes in.
            const std::string relative =
                "items 表\\notes\\new ソ " + std::to_string(++newFiles) + ".txt";
            AddItem(relative, false);
            Log("new file " + Printable(relative) + ", then 再構築");
        } else {
            Log("再構築");
        }
        form->PageControl1->SetActivePage(form->TabSheet2);
        Rebuilt();
        ExpectBoxes({}, {}, [&] { Click(form->Button5); });
    }

    void ClearAll() {
        Log("全消去");
        form->PageControl1->SetActivePage(form->TabSheet2);
        model.Roots.clear();
        ExpectBoxes({}, {}, [&] { Click(form->Button4); });
    }

    // Clicks a check box on its page; the model's setting flips with it.
    void Toggle(const std::string& rule, TTabSheet* page, TCheckBox* box, bool& setting) {
        Log("click the box for " + rule);
        form->PageControl1->SetActivePage(page);
        Click(box);
        setting = !setting;
    }

    // Picks entry `index` of a combo box on the settings page, and the
    // model's setting with it.
    void Choose(const std::string& rule, TComboBox* combo, int& setting, int index) {
        setting = index;
        Log(rule + " " + std::to_string(index));
        form->PageControl1->SetActivePage(form->TabSheet2);
        Pick(combo, index);
    }

    void ChangeSetting() {
        switch (Below(5)) {
        case 0:
            return Toggle("registration at once", form->TabSheet1, form->CheckBox1,
                          model.DropRegisters);
        case 1:
            return Toggle("the duplicate rule", form->TabSheet2, form->CheckBox3,
                          model.NoDuplicate);
        case 2:
            return Choose("folder rule", form->ComboBox3, model.FolderMode, 1 - model.FolderMode);
        case 3:
            return Choose("menu texts", form->ComboBox1, model.MenuMode, Below(3));
        default:
            return Choose("tree texts", form->ComboBox2, model.TreeMode, Below(3));
        }
    }

    // ------------------------------------------------------ file tab

    // Clicks the control while its file dialog is answered with `name`:
    // through the test seam, or the real dialog typed into from a helper
    // thread (with Yes to the overwrite question).
    void ClickWithFileDialog(TWinControl* control, const std::string& name, bool real) {
        if (!real) {
            std::vector<TFileDialogRequest> requests;
            SetFileDialogHandler([&](const TFileDialogRequest& r, std::string& chosen) {
                requests.push_back(r);
                chosen = name;
                return true;
            });
            Click(control);
            SetFileDialogHandler(nullptr);
            EXPECT_EQ(requests.size(), 1u) << "one dialog per click";
            return;
        }
        bool typed = false;
        RunAnswered(
            [&] {
                Click(control);
                return true;
            },
            [&](const std::atomic<bool>& stop) {
                HWND dialog = WaitForDialog(true, stop);
                if (!dialog)
                    return;
                typed = true;
                TypeNameAndConfirm(dialog, name);
                if (HWND question = WaitForDialog(false, stop))
                    AnswerYes(question);
            });
        EXPECT_TRUE(typed) << "the real file dialog never showed";
    }

    void SaveList() {
        const std::string target =
            saveTargets[static_cast<size_t>(Below(static_cast<int>(saveTargets.size())))];
        const bool real = Chance(25);
        Log(std::string("save as (") + (real ? "real" : "seam") + ") " + Printable(target));
        form->PageControl1->SetActivePage(form->TabSheet3);
        // Typed without its extension, the dialog adds it.
        const std::string typed = real && Chance(50) ? target.substr(0, target.size() - 4) : target;
        ExpectBoxes({}, {}, [&] { ClickWithFileDialog(form->Button2, typed, real); });
        saved[target] = model.Paths();
        EXPECT_EQ(ReadFileBytes(target), Ansi(Joined(model.Paths()))) << Printable(target);
    }

    void LoadList() {
        std::vector<std::string> files{handList};
        for (const auto& entry : saved)
            files.push_back(entry.first);
        const std::string file = files[static_cast<size_t>(Below(static_cast<int>(files.size())))];
        const bool real = Chance(25);
        Log(std::string("load (") + (real ? "real" : "seam") + ") " + Printable(file));
        form->PageControl1->SetActivePage(form->TabSheet3);
        const Texts entries = file == handList ? handListEntries : saved.at(file);
        model.Roots.clear();
        for (const auto& path : entries)
            model.Roots.push_back(Built(path));
        ExpectBoxes({}, {}, [&] { ClickWithFileDialog(form->Button3, file, real); });
    }

    void LoadMissingList() {
        const std::string file = folder / "lists ソ\\never saved 表.dvn";
        Log("load a file that does not exist");
        form->PageControl1->SetActivePage(form->TabSheet3);
        ExpectBoxes({"ファイル " + file + " は開けません."}, {},
                    [&] { ClickWithFileDialog(form->Button3, file, false); });
    }

    void ChangeStartupFile() {
        form->PageControl1->SetActivePage(form->TabSheet3);
        if (Chance(30)) {
            Log("デフォルトに戻す");
            model.StartupFile = defaultList;
            ExpectBoxes({}, {}, [&] { Click(form->SpeedButton1); });
            return;
        }
        const std::string file =
            startupTargets[static_cast<size_t>(Below(static_cast<int>(startupTargets.size())))];
        Log("起動ファイル変更 " + Printable(file));
        model.StartupFile = file;
        ExpectBoxes({}, {}, [&] { ClickWithFileDialog(form->SpeedButton2, file, false); });
    }

    // ------------------------------------------------------ tray menus

    // Pops a tray menu up with the mouse button and lets `script` work on it.
    void TrayMenu(LPARAM button, const std::function<void(HWND)>& script) {
        MenuScript driver(script, 5000);
        ASSERT_TRUE(PostMessageW(CallbackWindow()->Handle(), WM_TRAYNOTIFY,
                                 static_cast<WPARAM>(form->TrayIcon1->IconID()), button));
        PumpMessages();
        driver.Finish();
        PumpMessages();
        EXPECT_TRUE(driver.Ran()) << "no menu showed";
    }

    void LauncherMenu() {
        std::vector<int> markers;
        for (int i = 0; i < static_cast<int>(model.Roots.size()); ++i)
            if (const Item* item = Find(model.Roots[static_cast<size_t>(i)].Path))
                if (item->Marker)
                    markers.push_back(i);
        const int launch =
            markers.empty() || Chance(30)
                ? -1
                : markers[static_cast<size_t>(Below(static_cast<int>(markers.size())))];
        if (model.Roots.empty())
            return Drop(false); // an empty menu does not show
        Log("launcher menu" + (launch < 0 ? std::string() : ", item " + std::to_string(launch)));
        int shown = -1;
        ExpectBoxes({}, {}, [&] {
            TrayMenu(WM_RBUTTONDOWN, [&](HWND window) {
                shown = GetMenuItemCount(MenuOfWindow(window));
                if (launch < 0)
                    return; // closed unused
                for (int i = 0; i <= launch; ++i)
                    PostMenuKey(window, VK_DOWN);
                PostMenuKey(window, VK_RETURN);
            });
        });
        EXPECT_EQ(shown, static_cast<int>(model.Roots.size())) << "one item per root";
        if (launch < 0)
            return;
        launched.push_back(model.Roots[static_cast<size_t>(launch)].Path);
        const auto records = WaitForMarkerRecords(markerOut, launched.size());
        ASSERT_EQ(records.size(), launched.size()) << "the program was not started";
        EXPECT_EQ(Printable(records.back().Exe), Printable(launched.back()));
    }

    void HideAndShow() {
        Log("最小化, then フォーム表示 from the tray");
        form->PageControl1->SetActivePage(form->TabSheet1);
        Texts expected;
        std::vector<int> answers;
        bool hides = true;
        if (model.Pending) {
            expected.push_back(kHideQuestion);
            hides = Chance(60);
            answers.push_back(hides ? IDYES : IDNO);
            if (hides) {
                model.Pending = false;
                model.RegisterEnabled = false;
            }
        }
        ExpectBoxes(expected, answers, [&] { Click(form->Button1); });
        EXPECT_EQ(IsWindowVisible(form->Handle()) != FALSE, !hides);
        if (!hides)
            return;
        TrayMenu(WM_LBUTTONDOWN, [](HWND window) {
            PostMenuKey(window, VK_DOWN);
            PostMenuKey(window, VK_RETURN);
        });
        EXPECT_TRUE(IsWindowVisible(form->Handle())) << "フォーム表示 showed nothing";
    }

    // ------------------------------------------------------ the session

    bool Chance(int percent) { return Below(100) < percent; }
    int Below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    void Log(const std::string& text) { history.push_back(std::to_string(step) + ": " + text); }
    std::string RecentHistory() const {
        std::string text;
        const size_t from = history.size() > 12 ? history.size() - 12 : 0;
        for (size_t i = from; i < history.size(); ++i)
            text += "  " + history[i] + "\n";
        return text;
    }

    void Step() {
        struct Choice {
            int weight;
            const char* name;
            std::function<void()> run;
        };
        const size_t roots = model.Roots.size();
        const int deleteWeight = roots > kRootsWanted ? 40 : roots < 6 ? 3 : 9;
        // Never emptied near the end, so that the files checked there hold
        // something.
        const std::vector<Choice> choices = {
            {22, "drop", [&] { Drop(false); }},
            {4, "drop several", [&] { Drop(true); }},
            {6, "file dialog", [&] { ChooseFileInDialog(); }},
            {9, "click 登録", [&] { ClickRegister(); }},
            {deleteWeight, "delete", [&] { DeleteRoot(); }},
            {2, "delete inside", [&] { DeleteInsideAFolder(); }},
            {12, "move", [&] { MoveRoot(); }},
            {6, "rebuild", [&] { Rebuild(); }},
            {step <= kSteps - 100 ? 1 : 0, "clear", [&] { ClearAll(); }},
            {12, "setting", [&] { ChangeSetting(); }},
            {5, "save", [&] { SaveList(); }},
            {saved.empty() ? 1 : 5, "load", [&] { LoadList(); }},
            {1, "load missing", [&] { LoadMissingList(); }},
            {3, "startup file", [&] { ChangeStartupFile(); }},
            {4, "launcher menu", [&] { LauncherMenu(); }},
            {2, "hide and show", [&] { HideAndShow(); }},
        };
        int total = 0;
        for (const auto& c : choices)
            total += c.weight;
        int pick = Below(total);
        for (const auto& c : choices) {
            if (pick < c.weight) {
                ++operations[c.name];
                Log(c.name);
                c.run();
                return;
            }
            pick -= c.weight;
        }
    }

    // Every box the session shows, answered and kept for ExpectBoxes.
    MessageBoxRecorder boxes;
    unsigned seed = kDefaultSeed;
    std::mt19937 rng;
    std::vector<Item> items;
    std::set<std::string> markerNames;
    std::string appDir, defaultList, settingsFile, handList, initialDefaultList;
    Texts handListEntries;
    std::vector<std::string> saveTargets, startupTargets;
    std::map<std::string, Texts> saved; // list file -> what was saved there last
    const std::string markerOut = folder / "records.txt";
    ScopedEnvironment markerEnvironment{"DORVANE_MARKER_OUT", markerOut};
    Texts launched;
    int newFiles = 0;
    int step = 0;
    Texts history;
    std::map<std::string, int> operations; // how often each kind was chosen
    std::vector<TopWindow> windowsBefore;
    Model model;
};

TEST_F(EditingSession, HundredsOfEditsEndInFilesThatMatchTheLastState) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (DORVANE_SESSION_SEED repeats it)");
    const DWORD started = GetTickCount();
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(Agrees()) << "after the start: the list read, the vanished entry dropped";
    EXPECT_EQ(form->ComboBox1->ItemIndex(), model.MenuMode);
    EXPECT_EQ(form->ComboBox2->ItemIndex(), model.TreeMode);

    for (step = 1; step <= kSteps; ++step) {
        Step();
        if (HasFailure() || !Agrees()) {
            FAIL() << "at step " << step << " of seed " << seed << "; the last steps:\n"
                   << RecentHistory();
        }
    }
    std::printf("%d steps in %lu ms; %lu roots at the end, %lu programs started\n", kSteps,
                static_cast<unsigned long>(GetTickCount() - started),
                static_cast<unsigned long>(model.Roots.size()),
                static_cast<unsigned long>(launched.size()));
    for (const auto& [name, count] : operations)
        std::printf("  %s: %d\n", Printable(name).c_str(), count);

    // The user leaves through the tray's window menu: "プログラム終了".
    Log("プログラム終了 from the tray");
    Texts expected;
    if (model.Pending)
        expected.push_back(kExitQuestion);
    ExpectBoxes(expected, {IDYES}, [&] {
        TrayMenu(WM_LBUTTONDOWN, [](HWND window) {
            PostMenuKey(window, VK_DOWN);
            PostMenuKey(window, VK_DOWN);
            PostMenuKey(window, VK_RETURN);
        });
    });
    EXPECT_TRUE(Application->Terminated()) << "the message loop would go on";
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    // Then, as main.cpp does after the loop: the main window goes and saves.
    ExpectBoxes({}, {}, [&] {
        form.reset();
        PumpMessages();
    });

    // The startup file holds the last list, byte for byte.
    EXPECT_EQ(Printable(ReadFileBytes(model.StartupFile)), Printable(Ansi(Joined(model.Paths()))))
        << Printable(model.StartupFile);
    // Lists saved under a name keep what was saved last, unless the startup
    // file took their place; the default list is untouched unless it is
    // the startup file.
    for (const auto& [file, entries] : saved) {
        if (file != model.StartupFile) {
            EXPECT_EQ(Printable(ReadFileBytes(file)), Printable(Ansi(Joined(entries))))
                << Printable(file);
        }
    }
    if (model.StartupFile != defaultList) {
        EXPECT_EQ(ReadFileBytes(defaultList), initialDefaultList);
    }

    // The settings file holds exactly the six settings of the end and the
    // two hotkeys, at their defaults (the session never sets them).
    const std::map<std::string, Texts> settings = {
        {"Hotkey", {"Menu=", "Search=Ctrl+Alt+Space"}},
        {"Folder", {"Expand=" + std::to_string(model.FolderMode)}},
        {"Regist",
         {std::string("Multi=") + (model.NoDuplicate ? "1" : "0"),
          std::string("DDReg=") + (model.DropRegisters ? "1" : "0")}},
        {"Text",
         {"print1=" + std::to_string(model.MenuMode), "print2=" + std::to_string(model.TreeMode)}},
        {"File", {"Load=" + model.StartupFile}},
    };
    EXPECT_EQ(SettingsOf(settingsFile), settings) << Printable(ReadFileBytes(settingsFile));
    // The file itself stays in code page 932.
    EXPECT_NE(ReadFileBytes(settingsFile).find(Ansi("Load=" + model.StartupFile + "\r\n")),
              std::string::npos)
        << Printable(ReadFileBytes(settingsFile));

    // No temporary file anywhere: program folder, list folders, fixture.
    Texts temporary;
    TemporaryFiles(folder.Path(), temporary);
    EXPECT_TRUE(temporary.empty()) << Printable(temporary.front());
    // The program folder holds the two files and the lists put there.
    for (const auto& path : FilesBelow(appDir)) {
        const bool expectedFile = path == defaultList || path == settingsFile ||
                                  path == model.StartupFile || saved.count(path) > 0;
        EXPECT_TRUE(expectedFile) << "left in the program folder: " << Printable(path);
    }

    // No window of the program is left but those that were there before
    // and the hidden owner of every popup menu, which the class library
    // makes once per process and keeps until it exits, as it keeps the
    // application window. Hidden windows the system makes for a process
    // (COM's, the input method's) are not the program's.
    const std::set<std::string> processWide = {"TDorvanePopupOwner"};
    std::map<std::string, int> kept;
    for (const TopWindow& w : TopWindowsOfThisProcess()) {
        const bool before = std::any_of(windowsBefore.begin(), windowsBefore.end(),
                                        [&](const TopWindow& b) { return b.Handle == w.Handle; });
        if (before)
            continue;
        const bool program = w.ClassName.rfind("TDorvane", 0) == 0 || w.ClassName == "#32770" ||
                             w.ClassName == "#32768";
        EXPECT_FALSE(w.Visible) << "a visible window is left: " << w.ClassName;
        EXPECT_TRUE(!program || processWide.count(w.ClassName))
            << "a window of the program is left: " << w.ClassName;
        EXPECT_LE(++kept[w.ClassName], 1) << "more than one " << w.ClassName;
        std::printf("hidden window made during the session: %s\n", w.ClassName.c_str());
    }
    EXPECT_EQ(CallbackWindow(), nullptr) << "the tray's callback window";
    EXPECT_EQ(TrayIconList().Count(), 0) << "a tray icon is still registered";

    // Every program started from the menu ran once and has ended.
    EXPECT_EQ(WaitForMarkerRecords(markerOut, launched.size()).size(), launched.size());
    const DWORD waitStart = GetTickCount();
    while (!ProcessesNamed(markerNames).empty() && GetTickCount() - waitStart < 10000)
        Sleep(50);
    EXPECT_TRUE(ProcessesNamed(markerNames).empty()) << "a started program still runs";
    std::printf("the whole session took %lu ms\n",
                static_cast<unsigned long>(GetTickCount() - started));
}

} // namespace
