// The main window: owner of the registration list, the catalogue built
// from it, and the controls that edit both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Buttons.h"
#include "platform/ComCtrls.h"
#include "platform/Dialogs.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/GlobalHotkeys.h"
#include "platform/ImgList.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "platform/UiThread.h"
#include "catalogue/CatalogueModel.h"
#include "catalogue/FolderWatcher.h"
#include "catalogue/MyFileOperation.h"
#include "catalogue/PresenceChecks.h"
#include "catalogue/RootListing.h"
#include "catalogue/SearchMatch.h"
#include "catalogue/WorkQueues.h"
#include "components/CSelFDlg.h"
#include "components/DROPDST.h"
#include "components/TrayIcon.h"
#include "launch/OpenPath.h"
#include "mainwindow/SearchWindow.h"
#include "persistence/HotkeyText.h"
#include "persistence/RawIniValues.h"
#include "persistence/StoredPaths.h"

class TCatalogueSource;
class TIconFetcher;
class TIniFile;

class TFmMein : public TForm {
public:
    // How often roots whose volume is away are asked again, by default.
    static constexpr UINT kRetryUnavailableMs = 15000;
    // `retryUnavailableMs`: a test of a share that comes back waits for
    // the retry, and asks more often than a user would want.
    explicit TFmMein(TComponent* owner, UINT retryUnavailableMs = kRetryUnavailableMs);
    ~TFmMein() override;

    // ---- components
    TPopupMenu* PopupMenu1; // the launcher menu
    TPopupMenu* PopupMenu2; // the tray's window menu
    TMenuItem* N1;          // "フォーム表示"
    TMenuItem* N2;          // "プログラム終了"
    TPopupMenu* PopupMenu3; // the tree's menu
    TMenuItem* N3;          // "このアイテムを削除"
    TImageList* ImageList1; // one small icon per item
    TTrayIcon* TrayIcon1;
    TPageControl* PageControl1;
    TTreeView* TreeView1; // the catalogue tree
    // "登録実施"
    TTabSheet* TabSheet1;
    TButton* btnSelectFolder;
    TButton* btnSelectFile;
    TCheckBox* CheckBox1; // register at once
    TBevel* Bevel1;
    TLabel* Label1; // the candidate's path
    TImage* Image1; // the candidate's icon
    TButton* btnRegist;
    TButton* Button1; // "最小化"
    TBitBtn* BitBtn1; // "プログラム終了"
    // "動作設定"
    TTabSheet* TabSheet2;
    TComboBox* ComboBox3; // folder rule
    TCheckBox* CheckBox3; // duplicate rule
    TBevel* Bevel2;
    TLabel* Label2;
    TLabel* Label3;
    TComboBox* ComboBox1; // display mode of menu texts
    TLabel* Label4;
    TComboBox* ComboBox2; // display mode of tree texts
    TButton* Button5;     // "再構築"
    TButton* Button4;     // "全消去"
    // "ファイル設定"
    TTabSheet* TabSheet3;
    TLabel* Label5;
    TLabel* Label6;             // the startup file
    TSpeedButton* SpeedButton2; // "起動ファイル変更"
    TSpeedButton* SpeedButton1; // "デフォルトに戻す"
    TBevel* Bevel3;
    TButton* Button3; // "任意ファイルの読み込み"
    TButton* Button2; // "任意ファイル名で保存"
    // "キー設定": the global hotkeys
    TTabSheet* TabSheet4;
    TLabel* MenuKeyLabel;
    THotKey* MenuKeyEdit;
    TButton* MenuKeyNone; // sets "no key"
    TLabel* MenuKeyState; // in effect or why not
    TLabel* SearchKeyLabel;
    THotKey* SearchKeyEdit;
    TButton* SearchKeyNone;
    TLabel* SearchKeyState;
    TLabel* KeyNote;
    TSaveDialog* SaveDialog1;
    TOpenDialog* OpenDialog2;
    TOpenDialog* OpenDialog1; // the candidate file
    TDropDst* DropDst1;       // files dropped on the window
    TSelectFolderDialog* SelectFolderDialog1;

    // ---- registration (mainwindow/UnMein.Registration.cpp)
    void btnSelectFolderClick(TObject* sender);
    void btnSelectFileClick(TObject* sender);
    void DropDst1FileDrop(TObject* sender, TStringList* files, int x, int y);
    // True when the path became the pending candidate.
    bool SelectCandidate(const std::string& path);
    void ShowCandidateIcon(const std::string& path);
    // The common end of the ways of choosing a path.
    void OfferCandidate(const std::string& path);
    void RegisterCandidate();
    void btnRegistClick(TObject* sender);
    // The path chosen last; kept after it was registered or left.
    const std::string& Candidate() const { return FCandidate; }
    // False while a chosen path waits for 登録 (true too when none was
    // chosen).
    bool CandidateRegistered() const { return FRegistered; }

    // ---- the settings and file tabs (mainwindow/UnMein.Commands.cpp)
    void ComboBox3Change(TObject* sender);
    void CheckBox3Click(TObject* sender);
    void Button5Click(TObject* sender);      // "再構築"
    void Button4Click(TObject* sender);      // "全消去"
    void SpeedButton2Click(TObject* sender); // "起動ファイル変更"
    void SpeedButton1Click(TObject* sender); // "デフォルトに戻す"
    void Button3Click(TObject* sender);      // "任意ファイルの読み込み"
    void Button2Click(TObject* sender);      // "任意ファイル名で保存"

    // ---- editing the roots in the tree (mainwindow/UnMein.TreeEditing.cpp)
    void DeleteSelectedRoot();
    void TreeView1KeyDown(TObject* sender, WORD& key, TShiftState shift);
    void N3Click(TObject* sender);
    void TreeView1DragOver(TObject* sender, TObject* source, int x, int y, TDragState state,
                           bool& accept);
    void TreeView1DragDrop(TObject* sender, TObject* source, int x, int y);

    // ---- catalogue (mainwindow/UnMein.Catalogue.cpp)
    // Makes the catalogue from the registration list, reading again what
    // is not followed; roots not yet read show as being read and fill in
    // when their listings arrive.
    void BuildCatalogue();
    void ClearCatalogue();
    void ClearAll();
    void AppendRoot(const std::string& path);
    bool KeepFoldersWhole() const;
    // True when no listing is on its way and the catalogue shows the last
    // ones that arrived (a change of the file system may wait for the
    // window to be hidden).
    bool CatalogueSettled();
    // What the catalogue may hold; kept listings stay as they were read.
    void SetCatalogueLimits(const TListingLimits& limits);
    // What menu, tree, images and launch table show, as data.
    const TCatalogueModel& Catalogue() const { return FCatalogue; }
    // True once every item's image is the shell's icon for its path; until
    // then the icons arrive in the background.
    bool IconsComplete() const;

    // ---- list files (mainwindow/UnMein.RegistList.cpp); errors propagate as
    // exceptions for the calling event handler to show
    // Writes FRegistList to FStartupFile, or to a file chosen in SaveDialog1.
    void SaveRegistList(bool toChosenFile);
    // Loads FStartupFile, or a file chosen in OpenDialog2.
    void OpenRegistList(bool fromChosenFile);
    // Replaces FRegistList by the file's existing entries and rebuilds the
    // catalogue; a file that cannot be read changes nothing.
    void LoadRegistList(const std::string& path);
    // The same with the lines of a list file already read.
    void UseRegistList(const TStringList& read);
    // The registered roots, in the order menu and tree show them.
    const TStringList& RegistList() const { return *FRegistList; }
    // Turns the Load setting held in FStartupFile into the startup file,
    // shows it in Label6 and loads it when it exists. False when its volume
    // has not answered in time: the list then fills in when it does.
    bool ApplyStartupFile();
    struct TStartupRead;
    void UseStartupRead(const TStartupRead& read);

    // ---- settings file (mainwindow/UnMein.Settings.cpp)
    // Reads qelmor.ini in FAppDir into the globals, the controls and
    // FStartupFile (still unresolved: ApplyStartupFile comes next).
    void ReadSettings();
    // Writes the six settings to qelmor.ini in FAppDir.
    void WriteSettings();
    // What the Load setting stores for FStartupFile, or nothing.
    std::optional<std::string> StoredStartupFile();
    // The list file the registration list is written to at the end: the
    // Load setting as read, resolved once ApplyStartupFile has run, or the
    // file the user chose since.
    const std::string& StartupFile() const { return FStartupFile; }

    // The program folder; the executable's folder unless set otherwise.
    const std::string& AppDir() const { return FAppDir; }
    // Sets the program folder (a trailing backslash is added when missing).
    void SetAppDir(const std::string& folder);

    // ---- global hotkeys (mainwindow/UnMein.Hotkeys.cpp)
    // The two keys of the [Hotkey] settings: the launcher menu's and the
    // search window's.
    enum class THotkeyUse { Menu = 0, Search = 1 };
    enum class THotkeyState {
        None,          // the setting names no key
        InEffect,      // registered: it reaches the program from any window
        HeldElsewhere, // another program holds it (error 1409)
        Unreadable,    // the setting is no key the program knows; kept as it is
        Refused,       // the system refused it for another reason
    };
    THotkeyState HotkeyState(THotkeyUse use) const;
    // The key the setting names, when it names one.
    std::optional<THotkey> Hotkey(THotkeyUse use) const;
    // The menu key: pops up PopupMenu1 at the mouse pointer, ready for the
    // keyboard; pressed while a menu of the program shows, closes it.
    void MenuKeyPressed();
    // The search key opens ShowSearchWindow (the search window, below).
    // The user pressed a combination in the field of `use`, or chose no key.
    void HotkeyEdited(THotkeyUse use);
    void HotkeyCleared(THotkeyUse use);

    // ---- launching (mainwindow/UnMein.Launch.cpp)
    // Opens the item's path off this thread; a failure is told afterwards.
    void LaunchItemClick(TObject* sender);
    // Opens item `index` as choosing its launcher-menu entry does.
    void LaunchItem(int index);
    // The launch table: entry i is the path item i opens.
    const TStringList& LaunchList() const { return *FLaunchList; }
    void ReportLaunchFailure(const std::string& path, TOpenOutcome outcome);

    // ---- the search window (mainwindow/UnMein.Search.cpp)
    // Opens the search window near the pointer, or hides it when it shows
    // (the hotkey pressed again).
    void ShowSearchWindow();
    // Null until the search window first opens.
    TSearchWindow* SearchWindow() const { return FSearchWindow.get(); }
    // The catalogue's entries as the search finds them; made on the first
    // call (see FSearchIndexInUse).
    const TSearchIndex& SearchIndex();

    // ---- the shell's menu on launcher-menu entries (mainwindow/UnMein.ShellMenu.cpp)
    // The right button released on an entry at (x, y): its volume is asked
    // off this thread, then the shell's menu shows over the launcher menu.
    // False for an item that stands for no path.
    bool EntryRightClick(TMenuItem* item, int x, int y);
    // The same shell verbs on a row of the search window (its keys and its
    // right button), once the entry's volume has answered.
    void SearchEntryAction(int item, TSearchWindow::TEntryAction action, POINT at);

    // ---- window life
    void FormCreate(TObject* sender);
    void FormActivate(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormResize(TObject* sender);
    void FormDestroy(TObject* sender);
    // Writes the registration list to the startup file, then the settings.
    void ShutdownSave();
    void HandleQueryEndSession(TMessage& message);
    void ShowForm();
    void HideForm();
    void ClearCandidateView();
    void Button1Click(TObject* sender);
    void BitBtn1Click(TObject* sender);
    void N1Click(TObject* sender);

    // ---- talking to the user: answers are IDYES (6), IDNO (7), IDCANCEL (2)
    int AskYesNoCancel(const std::string& text);
    int AskYesNo(const std::string& text);
    void Inform(const std::string& text);

protected:
    void WndProc(TMessage& message) override;

private:
    // The registered roots, as the list file holds them.
    std::unique_ptr<TStringList> FRegistList;
    // The path of each item, by its index.
    std::unique_ptr<TStringList> FLaunchList;
    // How often roots whose volume is away are asked again.
    const UINT FRetryUnavailableMs;

    // ---- registration (mainwindow/UnMein.Registration.cpp)
    std::string FCandidate;
    bool FRegistered = true;

    // ---- the catalogue's making (mainwindow/UnMein.Catalogue.cpp)
    // Makes the catalogue from the listings as they stand.
    void MakeCatalogue();
    void ClearCatalogueForRemake();
    void ClearMenuTreeAndTable();
    using TRootShape = TCatalogueModel::TRootShape;
    TRootShape CurrentShape() const;
    void AddRootItems(const std::string& path, const TRootShape& shape);
    // Puts rows the catalogue model made into menu, tree, images and launch
    // table.
    void ApplyCatalogueRows(std::vector<TCatalogueRow> rows);
    TMenuItem* MakeCatalogueItem(const TCatalogueRow& row);
    void DropRootsFoundGone();
    // Answers for list entries past the roots shown: those found gone go.
    void PresenceArrived(const TPresenceChecks::TAnswers& answers);
    void DropFoundGone();
    // Takes every entry whose path is in `paths` out of the registration
    // list in one pass; the lowest position taken, or -1.
    int RemoveRegistEntries(const std::unordered_set<std::string>& paths);
    // WM_DEVICECHANGE: a volume that arrives fills in the roots it holds.
    void RebuildWhenVolumesArrive(TMessage& message);
    void RetryUnavailableRootsLater();
    void RereadUnavailableRoots(bool forBuild);
    void AddItemIcon(std::shared_ptr<const std::string> path,
                     DWORD attributes = INVALID_FILE_ATTRIBUTES);
    // Whether the listings of a registered folder stay right by
    // themselves: only while its changes are reported.
    bool KeepsListingsOf(const std::string& root) const;
    // Tells the user, once for each, of registered folders that the last
    // build cut.
    void TellOfCutFolders();
    // The box comes from the message loop, once the work at hand is done.
    void InformLater(const std::string& text);
    // ---- following the file system (mainwindow/UnMein.Follow.cpp)
    void WatchRegisteredFolders();
    void RegisteredFolderChanged(const std::string& root);
    void ListingArrived(bool forBuild);
    void ScheduleRemake();
    void RemakeWhenAllowed();
    void LookAgainForRemake();

    // ---- the catalogue's state
    TCatalogueModel FCatalogue;
    std::unique_ptr<TFolderWatcher> FWatcher;
    // The listings the catalogue is made from, read off this thread.
    std::unique_ptr<TCatalogueSource> FSource;
    // A remake waits: for a build that showed roots as being read, for a
    // change of the file system; and whether one is posted.
    bool FRemakeForBuild = false;
    bool FFollowPending = false;
    bool FRemakePosted = false;
    DWORD FRemakeSince = 0; // when the first listing of a waiting remake came
    // List-file entries not yet answered for: dropped when their volume
    // says they are gone.
    std::unordered_set<std::string> FPruneWhenRead;
    // One per entry of FRegistList once a build has run.
    std::vector<TRootShape> FRootShapes;
    // Registered folders that a build cut and the user has been told of
    // (kept in the settings, so the notice is not repeated at every start).
    std::set<std::string> FToldCutRoots;
    // The user has been told that the list holds more roots than menu and
    // tree show (kept in the settings too).
    bool FToldRootsCut = false;
    // Judges the list entries that no listing is asked for.
    std::unique_ptr<TPresenceChecks> FPresence;
    // Paths the checks found gone, dropped together a moment later.
    std::unordered_set<std::string> FFoundGone;
    static constexpr UINT kDropGatherMs = 200;
    // ---- the hotkeys' settings and registrations
    struct THotkeySetting {
        THotkeySetting(const char* key, const char* defaultText, const char* purpose)
            : Key(key), DefaultText(defaultText), Purpose(purpose) {}
        const char* Key;         // in the [Hotkey] section
        const char* DefaultText; // when the file has no such key
        const char* Purpose;     // what it opens, for the user
        // The value as the file held it at the start; none when absent.
        std::optional<TRawIniValue> Stored;
        std::string Text;             // what the setting says (the default when absent)
        std::optional<THotkey> Named; // the key it names
        bool Unreadable = false;
        bool Changed = false; // set in the window: written as the program writes keys
        DWORD Error = 0;      // of the last registration
        // The text the user was told another program holds (kept in the
        // settings, so that a start does not tell it again).
        std::string ToldHeld;
    };
    THotkeySetting FHotkeys[2] = {
        THotkeySetting("Menu", "", "ランチャーメニューを開くキー"),
        THotkeySetting("Search", "Ctrl+Alt+Space", "検索画面を開くキー"),
    };
    std::unique_ptr<THotkeyWindow> FHotkeyWindow;
    // The last press handled in a field: the field reports one press more
    // than once, and it is refused or taken once.
    struct TFieldPress {
        THotkeyUse Use;
        THotkey Pressed;
        bool Toggle; // the key state's low bit, which turns at each press
        bool operator==(const TFieldPress& o) const {
            return Use == o.Use && Pressed == o.Pressed && Toggle == o.Toggle;
        }
    };
    std::optional<TFieldPress> FLastPress;
    bool FFirstStart = false; // no settings file at the start
    THotkeySetting& Setting(THotkeyUse use) { return FHotkeys[static_cast<int>(use)]; }
    const THotkeySetting& Setting(THotkeyUse use) const { return FHotkeys[static_cast<int>(use)]; }
    // The six settings of old and the notices told, before the hotkeys.
    void WriteKnownSettings(TIniFile& ini);
    void ReadHotkeySettings(const TIniFile& ini);
    void WriteHotkeySettings(TIniFile& ini);
    // After the profile functions wrote the file: the values the program
    // only keeps are put back byte for byte.
    void RestoreHotkeyBytes(const std::string& settingsFile);
    // Registers both keys and tells the user, in the tray icon's balloon,
    // of a first start and of keys another program holds.
    void StartHotkeys();
    void RegisterHotkey(THotkeyUse use);
    void ShowHotkey(THotkeyUse use);
    std::string HeldNotice(THotkeyUse use) const;
    // Short forms that stand in the files for paths the code page lacks.
    TStoredPaths FStoredPaths;

    void CreateComponents();
    void ConnectEvents();
    void CreateRegistrationPage();
    void CreateSettingsPage();
    void CreateFilePage();
    void CreateKeyPage();
    void CreateDialogs();
    // What the form stores for its components, applied as it is read.
    void AssignStoredProperties();
    std::string FStartupFile; // see StartupFile()
    // The startup file when it existed but could not be read at start.
    std::string FUnreadStartupFile;
    // Set once the start-up has read the settings and the startup list.
    // The end of the logon can be asked while the catalogue is being built
    // (inside a shell call); saving then would write a list not yet loaded.
    bool FStartupLoaded = false;
    std::string FAppDir; // with its trailing backslash
    // Places a box relative to this window's top-left corner on screen; the
    // offsets are given at 96 DPI.
    void PlaceBox(TMessageBoxRequest& request, int dx, int dy);
    // Fills ImageList1 with the shell's icons in the background.
    std::unique_ptr<TIconFetcher> FIcons;
    // Opening chosen entries, one queue per volume.
    TWorkQueues FLaunches;
    static constexpr unsigned kLaunchWaitAtEndMs = 500;
    // The catalogue's captions folded for the search window; and the
    // window, once it was opened. The index costs about 100 bytes an entry:
    // it is made from the menu the first time it is asked for, and kept up
    // with the rows from then on, so that a user who never searches does
    // not pay for it, nor does the start-up.
    TSearchIndex FSearchIndex;
    bool FSearchIndexInUse = false;
    std::unique_ptr<TSearchWindow> FSearchWindow;
    void FillSearchIndex(const TMenuItem& folder, int folderItem);
    void SearchIndexChanged();

    // Whether an entry's path is there, asked before its shell menu shows:
    // one queue per volume, and an answer later than this counts as none.
    TWorkQueues FShellMenuProbes;
    static constexpr unsigned kShellMenuProbeMs = 400;
    // The latest right click on an entry: an answer for an earlier one is
    // dropped.
    unsigned FShellMenuAsked = 0;
    void ShellMenuAnswered(unsigned asked, const std::string& path, TPathPresence presence,
                           POINT at);
    void SearchEntryAnswered(unsigned asked, const std::string& path,
                             TSearchWindow::TEntryAction action, TPathPresence presence, POINT at);
    void ProbeEntry(const std::string& path, std::function<void(TFmMein&, TPathPresence)> answered);
    // What work handed back to this thread finds of the form: null once it
    // is gone.
    std::shared_ptr<TFmMein*> FSelf = std::make_shared<TFmMein*>(this);
    // The logon is ending: the close query saves.
    bool FSessionEnding = false;
    // The catalogue's waits on this thread: the next look of a waiting
    // remake, the drop of paths found gone, the next ask for roots whose
    // volume is away. Last, so that they are taken back before anything
    // they use goes.
    TPendingUiWork FFollowTick;
    TPendingUiWork FDropWait;
    TPendingUiWork FUnavailableRetry;
};
