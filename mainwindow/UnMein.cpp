#include "mainwindow/UnMein.h"

#include <algorithm>

#include "platform/Guarded.h"
#include "catalogue/CatalogueSource.h"
#include "catalogue/IconFetcher.h"
#include "mainwindow/SearchWindow.h"
#include "mainwindow/Unopen.h"
#include "persistence/ListFile.h"

namespace {

// How long the end waits to read a list it could not read at the start.
constexpr unsigned long kEndReadMs = 3000;

std::string ExecutableFolder() {
    return AddSlash(ExtractFileDir(ModuleFileName(nullptr)));
}

const char kListFileFilter[] = "ランチャーファイル(*.dvn)|*.dvn";

} // namespace

TFmMein::TFmMein(TComponent* owner, UINT retryUnavailableMs)
    : TForm(owner), FRegistList(std::make_unique<TStringList>()),
      FLaunchList(std::make_unique<TStringList>()), FRetryUnavailableMs(retryUnavailableMs) {
    SetName("FmMein");
    SetDesignBounds(192, 107, 459, 425);
    FAppDir = ExecutableFolder();
    CreateComponents();
    ConnectEvents();
    // The tray icon adds itself to the notification area while the form
    // is being read.
    LoadFromStoredProperties([this] { AssignStoredProperties(); });
}

void TFmMein::AssignStoredProperties() {
    // Only the tray icon has an icon stored with the window; the window
    // itself shows the application's.
    // The notification area shows small icons: the picture made for that
    // size, not the big one shrunk.
    TIcon icon;
    icon.LoadFromResourceName(GetModuleHandleW(nullptr), "MAINICON", SmallIconSize());
    TrayIcon1->SetIcon(&icon);
    TrayIcon1->SetTipHelp("Dorvane");
    TrayIcon1->SetLBPopupMenu(PopupMenu2);
    TrayIcon1->SetRBPopupMenu(PopupMenu1);
    PopupMenu1->OnItemRightClick = [this](TMenuItem* item, int x, int y) {
        return EntryRightClick(item, x, y);
    };
    TrayIcon1->SetVisible(true);
    // Reading the target hooks the whole window at once; Loaded then makes
    // it accept dropped files.
    DropDst1->SetTarget(htForm);
}

void TFmMein::SetAppDir(const std::string& folder) {
    FAppDir = AddSlash(folder);
}

TFmMein::~TFmMein() {
    // Work still on its way back to this thread finds nobody, and no key
    // reaches a form on its way out.
    *FSelf = nullptr;
    FHotkeyWindow.reset();
    // The handler needs every control, so it runs before any of them goes;
    // its error is shown, and the destruction goes on.
    Guarded(this, [this] { FormDestroy(this); });
}

void TFmMein::ConnectEvents() {
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnActivate = [this](TObject* sender) { FormActivate(sender); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnResize = [this](TObject* sender) { FormResize(sender); };
    Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
    BitBtn1->OnClick = [this](TObject* sender) { BitBtn1Click(sender); };
    N1->OnClick = [this](TObject* sender) { N1Click(sender); };
    N2->OnClick = [this](TObject* sender) { BitBtn1Click(sender); };
    ComboBox3->OnChange = [this](TObject* sender) { ComboBox3Change(sender); };
    CheckBox3->OnClick = [this](TObject* sender) { CheckBox3Click(sender); };
    btnSelectFile->OnClick = [this](TObject* sender) { btnSelectFileClick(sender); };
    btnSelectFolder->OnClick = [this](TObject* sender) { btnSelectFolderClick(sender); };
    DropDst1->OnFileDrop = [this](TObject* sender, TStringList* files, int x, int y) {
        DropDst1FileDrop(sender, files, x, y);
    };
    btnRegist->OnClick = [this](TObject* sender) { btnRegistClick(sender); };
    Button5->OnClick = [this](TObject* sender) { Button5Click(sender); };
    Button4->OnClick = [this](TObject* sender) { Button4Click(sender); };
    SpeedButton2->OnClick = [this](TObject* sender) { SpeedButton2Click(sender); };
    SpeedButton1->OnClick = [this](TObject* sender) { SpeedButton1Click(sender); };
    Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };
    Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
    N3->OnClick = [this](TObject* sender) { N3Click(sender); };
    MenuKeyEdit->OnChange = [this](TObject*) { HotkeyEdited(THotkeyUse::Menu); };
    SearchKeyEdit->OnChange = [this](TObject*) { HotkeyEdited(THotkeyUse::Search); };
    MenuKeyNone->OnClick = [this](TObject*) { HotkeyCleared(THotkeyUse::Menu); };
    SearchKeyNone->OnClick = [this](TObject*) { HotkeyCleared(THotkeyUse::Search); };
    // No icon in the notification area: the window is the only way left in.
    TrayIcon1->OnAddRefused = [this](TObject*) { ShowForm(); };
    TreeView1->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
        TreeView1KeyDown(sender, key, shift);
    };
    TreeView1->DragMode = dmAutomatic;
    TreeView1->OnDragOver = [this](TObject* sender, TObject* source, int x, int y, TDragState state,
                                   bool& accept) {
        TreeView1DragOver(sender, source, x, y, state, accept);
    };
    TreeView1->OnDragDrop = [this](TObject* sender, TObject* source, int x, int y) {
        TreeView1DragDrop(sender, source, x, y);
    };
}

// ------------------------------------------------------------ window life

void TFmMein::WndProc(TMessage& message) {
    if (message.Msg == WM_QUERYENDSESSION) {
        HandleQueryEndSession(message);
        return;
    }
    if (message.Msg == WM_DEVICECHANGE) {
        RebuildWhenVolumesArrive(message);
        return;
    }
    TForm::WndProc(message);
}

void TFmMein::HandleQueryEndSession(TMessage& message) {
    FSessionEnding = true;
    // The form's usual answer: the logon may end when the close query
    // allows it. A failed save raises here, and the answer stays "no".
    message.Result = FALSE;
    message.Result = CloseQuery() ? TRUE : FALSE;
}

void TFmMein::FormCloseQuery(TObject*, bool& canClose) {
    if (FSessionEnding)
        ShutdownSave();
    canClose = true;
}

void TFmMein::FormCreate(TObject*) {
    // The program folder was taken from the executable at construction.
    SetCaption("Dorvane v1.00");
    Application->ShowHint = true;
    Label1->SetCaption("");
    FRegistered = true;
    // A startup file that exists but cannot be read is reported, and the
    // program goes on with an empty catalogue; the splash goes either way.
    // A list on a share that does not answer is still being read: the files
    // are this run's state only once it has come.
    bool loaded = true;
    Guarded(this, [this, &loaded] {
        ReadSettings();
        loaded = ApplyStartupFile();
    });
    FStartupLoaded = FStartupLoaded || loaded;
    Guarded(this, [this] { StartHotkeys(); });
    if (FmOpen) {
        FmOpen->Release();
        FmOpen = nullptr;
    }
}

void TFmMein::FormActivate(TObject*) {
    PageControl1->SetActivePage(TabSheet1);
}

void TFmMein::FormResize(TObject*) {
    if (!HandleAllocated())
        return;
    RECT r{};
    GetWindowRect(Handle(), &r);
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    const int minWidth = Scaled(459), minHeight = Scaled(425);
    if (width < minWidth || height < minHeight) {
        width = std::max(width, minWidth);
        height = std::max(height, minHeight);
        SetWindowPos(Handle(), nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    TreeView1->SetBounds(Scaled(8), Scaled(176), width - Scaled(26), height - Scaled(216));
}

void TFmMein::FormDestroy(TObject*) {
    ShutdownSave();
    // A program chosen just before the end still starts, unless its volume
    // keeps it: the end never waits long, and the icon goes first.
    if (!FLaunches.WaitIdle(0)) {
        TrayIcon1->SetVisible(false);
        FLaunches.WaitIdle(kLaunchWaitAtEndMs);
    }
}

void TFmMein::ShowForm() {
    if (!IsWindowVisible(Handle()))
        Show();
}

void TFmMein::HideForm() {
    if (!FRegistered) {
        if (AskYesNo(
                "現在表示中のファイルはまだ未登録です。\r\nフォームを最小化してかまいませんか。") !=
            IDYES)
            return;
        FRegistered = true;
        btnRegist->SetEnabled(false);
        ClearCandidateView();
    }
    Hide();
}

void TFmMein::ClearCandidateView() {
    Label1->SetCaption("");
    Image1->SetIcon(nullptr);
}

void TFmMein::Button1Click(TObject*) {
    HideForm();
}

void TFmMein::N1Click(TObject*) {
    ShowForm();
}

void TFmMein::BitBtn1Click(TObject*) {
    if (FRegistered ||
        AskYesNo(
            "現在表示中のファイルはまだ未登録です。\r\nプログラムを終了してかまいませんか？") ==
            IDYES)
        Close();
}

namespace {

// Creates a control owned by the form, named, placed on its parent.
template <typename T>
T* Place(TFmMein* form, TWinControl* parent, const char* name, int left, int top, int width,
         int height, const char* caption = nullptr) {
    auto* control = new T(form);
    control->SetName(name);
    control->SetDesignBounds(left, top, width, height);
    if (caption)
        control->SetCaption(caption);
    control->SetParent(parent);
    return control;
}

TMenuItem* MenuItem(TFmMein* form, TPopupMenu* menu, const char* name, const char* caption) {
    auto* item = new TMenuItem(form);
    item->SetName(name);
    item->SetCaption(caption);
    menu->Items()->Add(item);
    return item;
}

} // namespace

void TFmMein::CreateComponents() {
    // The shell's small icons come at the system's small-icon size.
    ImageList1 = new TImageList(this, SmallIconSize(), SmallIconSize());
    ImageList1->SetName("ImageList1");

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    PopupMenu1->Images = ImageList1;
    PopupMenu = PopupMenu1;

    PopupMenu2 = new TPopupMenu(this);
    PopupMenu2->SetName("PopupMenu2");
    N1 = MenuItem(this, PopupMenu2, "N1", "フォーム表示");
    N2 = MenuItem(this, PopupMenu2, "N2", "プログラム終了");

    TrayIcon1 = new TTrayIcon(this);
    TrayIcon1->SetName("TrayIcon1");

    DropDst1 = new TDropDst(this);
    DropDst1->SetName("DropDst1");

    PopupMenu3 = new TPopupMenu(this);
    PopupMenu3->SetName("PopupMenu3");
    N3 = MenuItem(this, PopupMenu3, "N3", "このアイテムを削除");

    PageControl1 = Place<TPageControl>(this, this, "PageControl1", 8, 0, 433, 169);
    CreateRegistrationPage();
    CreateSettingsPage();
    CreateFilePage();
    CreateKeyPage();
    PageControl1->SetActivePage(TabSheet1);
    CreateDialogs();

    TreeView1 = new TTreeView(this);
    TreeView1->SetName("TreeView1");
    TreeView1->SetDesignBounds(8, 176, 433, 209);
    TreeView1->Indent = 19;
    TreeView1->ReadOnly = true;
    TreeView1->SetImages(ImageList1);
    TreeView1->PopupMenu = PopupMenu3;
    TreeView1->SetParent(this);

    FIcons = std::make_unique<TIconFetcher>(ImageList1);
    // Icons that arrive are drawn at once; an open menu draws them as its
    // items are painted.
    FIcons->OnApplied = [this] {
        if (TreeView1->HandleAllocated())
            InvalidateRect(TreeView1->Handle(), nullptr, FALSE);
    };
    FSource =
        std::make_unique<TCatalogueSource>([this](bool forBuild) { ListingArrived(forBuild); });
    FSource->SetLimits(FCatalogue.Limits());
    FPresence = std::make_unique<TPresenceChecks>(
        [this](const TPresenceChecks::TAnswers& answers) { PresenceArrived(answers); });
}

void TFmMein::CreateRegistrationPage() {
    TabSheet1 = new TTabSheet(this);
    TabSheet1->SetName("TabSheet1");
    TabSheet1->SetCaption("登録実施");
    TabSheet1->SetPageControl(PageControl1);

    btnSelectFolder =
        Place<TButton>(this, TabSheet1, "btnSelectFolder", 8, 8, 89, 25, "フォルダ指定");
    btnSelectFile =
        Place<TButton>(this, TabSheet1, "btnSelectFile", 104, 8, 89, 25, "ファイル指定");
    CheckBox1 =
        Place<TCheckBox>(this, TabSheet1, "CheckBox1", 32, 40, 377, 17,
                         "ファイル・フォルダの指定（ドラッグアンドドロップも含む）と同時に登録");
    Bevel1 = new TBevel(this);
    Bevel1->SetName("Bevel1");
    Bevel1->Shape = bsTopLine;
    Bevel1->SetDesignBounds(8, 64, 377, 6);
    Bevel1->SetParent(TabSheet1);
    Label1 = Place<TLabel>(this, TabSheet1, "Label1", 80, 96, 0, 0);
    Image1 = Place<TImage>(this, TabSheet1, "Image1", 32, 102, 32, 32);
    btnRegist = Place<TButton>(this, TabSheet1, "btnRegist", 328, 109, 89, 25, "登録");
    btnRegist->SetEnabled(false);
    Button1 = Place<TButton>(this, TabSheet1, "Button1", 246, 8, 75, 25, "最小化");
    BitBtn1 = Place<TBitBtn>(this, TabSheet1, "BitBtn1", 326, 8, 91, 25, "プログラム終了");
    BitBtn1->ParentFont = false;
    BitBtn1->Font()->Color = RGB(255, 0, 0);
}

void TFmMein::CreateSettingsPage() {
    TabSheet2 = new TTabSheet(this);
    TabSheet2->SetName("TabSheet2");
    TabSheet2->SetCaption("動作設定");
    TabSheet2->SetPageControl(PageControl1);

    ComboBox3 = Place<TComboBox>(this, TabSheet2, "ComboBox3", 16, 8, 169, 20);
    for (const char* text : {"フォルダ内容を展開する", "フォルダをそのまま登録"})
        ComboBox3->AddItem(text);
    CheckBox3 = Place<TCheckBox>(this, TabSheet2, "CheckBox3", 200, 8, 209, 17,
                                 "同一ファイルの複数登録を行わない");
    CheckBox3->SetChecked(true); // before OnClick: the design state is no change
    Bevel2 = new TBevel(this);
    Bevel2->SetName("Bevel2");
    Bevel2->Shape = bsBox;
    Bevel2->Style = bvLowered;
    Bevel2->SetDesignBounds(8, 40, 409, 49);
    Bevel2->SetParent(TabSheet2);
    Label2 = Place<TLabel>(this, TabSheet2, "Label2", 24, 48, 0, 0, "登録アイテム名の表示方法");
    Label3 = Place<TLabel>(this, TabSheet2, "Label3", 24, 67, 0, 0, "メニュー");
    ComboBox1 = Place<TComboBox>(this, TabSheet2, "ComboBox1", 72, 64, 145, 20);
    for (const char* text : {"フルパス表示", "ファイル名のみ", "ファイル名＋直上フォルダ名"})
        ComboBox1->AddItem(text);
    ComboBox1->SetCaption("ファイル名のみ表示");
    Label4 = Place<TLabel>(this, TabSheet2, "Label4", 224, 67, 0, 0, "ツリー");
    ComboBox2 = Place<TComboBox>(this, TabSheet2, "ComboBox2", 264, 64, 145, 20);
    for (const char* text : {"フルパス表示", "ファイル名のみ表示", "ファイル名＋直上フォルダ名"})
        ComboBox2->AddItem(text);
    ComboBox2->SetCaption("フルパス表示");
    for (TComboBox* box : {ComboBox3, ComboBox1, ComboBox2})
        box->SetItemHeight(12);
    Button5 = Place<TButton>(this, TabSheet2, "Button5", 248, 104, 75, 25, "再構築");
    Button4 = Place<TButton>(this, TabSheet2, "Button4", 336, 104, 75, 24, "全消去");
}

void TFmMein::CreateFilePage() {
    TabSheet3 = new TTabSheet(this);
    TabSheet3->SetName("TabSheet3");
    TabSheet3->SetCaption("ファイル設定");
    TabSheet3->SetPageControl(PageControl1);

    Label5 = Place<TLabel>(this, TabSheet3, "Label5", 24, 16, 0, 0, "起動時に使うファイル名");
    Label6 = Place<TLabel>(this, TabSheet3, "Label6", 24, 40, 0, 0);
    SpeedButton2 =
        Place<TSpeedButton>(this, TabSheet3, "SpeedButton2", 96, 64, 145, 25, "起動ファイル変更");
    SpeedButton1 =
        Place<TSpeedButton>(this, TabSheet3, "SpeedButton1", 264, 64, 145, 25, "デフォルトに戻す");
    Bevel3 = new TBevel(this);
    Bevel3->SetName("Bevel3");
    Bevel3->Shape = bsTopLine;
    Bevel3->SetDesignBounds(8, 96, 409, 9);
    Bevel3->SetParent(TabSheet3);
    Button3 =
        Place<TButton>(this, TabSheet3, "Button3", 96, 109, 145, 25, "任意ファイルの読み込み");
    Button2 = Place<TButton>(this, TabSheet3, "Button2", 264, 109, 145, 25, "任意ファイル名で保存");
}

void TFmMein::CreateKeyPage() {
    TabSheet4 = new TTabSheet(this);
    TabSheet4->SetName("TabSheet4");
    TabSheet4->SetCaption("キー設定");
    TabSheet4->SetPageControl(PageControl1);

    MenuKeyLabel =
        Place<TLabel>(this, TabSheet4, "MenuKeyLabel", 16, 8, 0, 0, "ランチャーメニューを開くキー");
    MenuKeyEdit = Place<THotKey>(this, TabSheet4, "MenuKeyEdit", 16, 24, 161, 20);
    MenuKeyNone = Place<TButton>(this, TabSheet4, "MenuKeyNone", 184, 23, 57, 22, "なし");
    MenuKeyState = Place<TLabel>(this, TabSheet4, "MenuKeyState", 248, 27, 0, 0, "キーなし");
    SearchKeyLabel =
        Place<TLabel>(this, TabSheet4, "SearchKeyLabel", 16, 56, 0, 0, "検索画面を開くキー");
    SearchKeyEdit = Place<THotKey>(this, TabSheet4, "SearchKeyEdit", 16, 72, 161, 20);
    SearchKeyNone = Place<TButton>(this, TabSheet4, "SearchKeyNone", 184, 71, 57, 22, "なし");
    SearchKeyState = Place<TLabel>(this, TabSheet4, "SearchKeyState", 248, 75, 0, 0, "キーなし");
    KeyNote = Place<TLabel>(this, TabSheet4, "KeyNote", 16, 104, 0, 0,
                            "欄を選んで、Ctrl か Alt を含む組み合わせを押します。\r\n"
                            "Win を含むキーは qelmor.ini に書いて設定できます。");
}

void TFmMein::CreateDialogs() {
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetName("SaveDialog1");
    SaveDialog1->Filter = kListFileFilter;
    SaveDialog1->DefaultExt = "dvn";
    SaveDialog1->Options = ofOverwritePrompt | ofHideReadOnly | ofEnableSizing;

    OpenDialog2 = new TOpenDialog(this);
    OpenDialog2->SetName("OpenDialog2");
    OpenDialog2->Filter = kListFileFilter;
    OpenDialog2->DefaultExt = "dvn";
    OpenDialog2->Options = ofHideReadOnly | ofEnableSizing;

    // Browsing starts at "My Computer", where every drive is.
    SelectFolderDialog1 = new TSelectFolderDialog(this);
    SelectFolderDialog1->SetName("SelectFolderDialog1");
    SelectFolderDialog1->SetRootFolder(sfDrives);

    // The candidate may be any file: no filter, no default extension.
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->SetName("OpenDialog1");
    OpenDialog1->Options = ofHideReadOnly | ofEnableSizing;
}

void TFmMein::PlaceBox(TMessageBoxRequest& request, int dx, int dy) {
    RECT r{};
    GetWindowRect(Handle(), &r);
    request.Owner = Handle();
    dx = Scaled(dx);
    dy = Scaled(dy);
    request.X = r.left + dx >= 0 ? r.left + dx : -1;
    request.Y = r.top + dy >= 0 ? r.top + dy : -1;
}

int TFmMein::AskYesNoCancel(const std::string& text) {
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = "確認";
    request.Type = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1;
    request.ButtonTexts = {"はい(&Y)", "いいえ(&N)", "キャンセル"};
    PlaceBox(request, 100, 170);
    return ShowMessageBox(request);
}

int TFmMein::AskYesNo(const std::string& text) {
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = "確認";
    request.Type = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1;
    request.ButtonTexts = {"はい(&Y)", "いいえ(&N)"};
    request.EscapeAnswer = IDNO;
    PlaceBox(request, 100, 170);
    return ShowMessageBox(request);
}

void TFmMein::Inform(const std::string& text) {
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = Application->Title();
    request.Type = MB_OK;
    request.ButtonTexts = {"OK"};
    PlaceBox(request, 80, 170);
    ShowMessageBox(request);
}

void TFmMein::ShutdownSave() {
    // Until the start-up has loaded them, the files on disk are this run's
    // state; they are left exactly as they are.
    if (!FStartupLoaded)
        return;
    // A startup file that could not be read at start still holds the
    // user's list: it is never replaced by this run's list alone. If it
    // can be read now, this run's entries are added after its own; if it
    // still cannot, the read error ends the save like a failed write, so
    // the user learns that this run's list was not kept.
    if (!FUnreadStartupFile.empty() && FUnreadStartupFile == FStartupFile) {
        TStringList stored = ReadListFileWithin(FStartupFile, kEndReadMs);
        FStoredPaths.ExpandList(stored);
        for (int i = 0; i < FRegistList->Count(); ++i)
            stored.Add(FRegistList->Strings(i));
        FRegistList->Assign(stored);
        FUnreadStartupFile.clear();
    }
    // What the checks found gone a moment ago is not kept for the next run.
    RemoveRegistEntries(FFoundGone);
    FFoundGone.clear();
    // A failed list write raises here, and the settings keep their old
    // content.
    SaveRegistList(false);
    WriteSettings();
}
