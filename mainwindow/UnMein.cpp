#include "UnMein.h"

#include "UnGlobal.h"

namespace {

std::string ExecutableFolder() {
    char exe[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    return AddSlash(ExtractFileDir(std::string(exe, n)));
}

const char kListFileFilter[] = "ランチャーファイル(*.dvn)|*.dvn";

} // namespace

TFmMein::TFmMein(TComponent* owner)
    : TForm(owner), FLaunchList(std::make_unique<TStringList>()),
      FRegistList(std::make_unique<TStringList>()) {
    SetName("FmMein");
    SetBounds(192, 107, 459, 425);
    FAppDir = ExecutableFolder();
    CreateComponents();
}

void TFmMein::SetAppDir(const std::string& folder) {
    FAppDir = AddSlash(folder);
}

void TFmMein::ComboBox3Change(TObject*) {
    FolderMode = ComboBox3->ItemIndex();
}

void TFmMein::CheckBox3Click(TObject*) {
    NoDuplicate = CheckBox3->Checked();
}

TFmMein::~TFmMein() = default;

void TFmMein::CreateComponents() {
    ImageList1 = new TImageList(this);
    ImageList1->SetName("ImageList1");

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    PopupMenu1->Images = ImageList1;

    TreeView1 = new TTreeView(this);
    TreeView1->SetName("TreeView1");
    TreeView1->SetBounds(8, 176, 433, 209);
    TreeView1->Indent = 19;
    TreeView1->ReadOnly = true;
    TreeView1->SetImages(ImageList1);
    TreeView1->SetParent(this);

    ComboBox1 = new TComboBox(this);
    ComboBox1->SetName("ComboBox1");
    ComboBox1->SetBounds(72, 64, 145, 20);
    for (const char* text : {"フルパス表示", "ファイル名のみ", "ファイル名＋直上フォルダ名"})
        ComboBox1->AddItem(text);
    ComboBox1->SetCaption("ファイル名のみ表示");
    ComboBox1->SetParent(this);

    ComboBox2 = new TComboBox(this);
    ComboBox2->SetName("ComboBox2");
    ComboBox2->SetBounds(264, 64, 145, 20);
    for (const char* text : {"フルパス表示", "ファイル名のみ表示", "ファイル名＋直上フォルダ名"})
        ComboBox2->AddItem(text);
    ComboBox2->SetCaption("フルパス表示");
    ComboBox2->SetParent(this);

    // The settings and file controls stay on the form itself until the tab
    // sheets exist.
    ComboBox3 = new TComboBox(this);
    ComboBox3->SetName("ComboBox3");
    ComboBox3->SetBounds(16, 8, 169, 20);
    for (const char* text : {"フォルダ内容を展開する", "フォルダをそのまま登録"})
        ComboBox3->AddItem(text);
    ComboBox3->OnChange = [this](TObject* sender) { ComboBox3Change(sender); };
    ComboBox3->SetParent(this);

    CheckBox1 = new TCheckBox(this);
    CheckBox1->SetName("CheckBox1");
    CheckBox1->SetBounds(32, 40, 377, 17);
    CheckBox1->SetCaption("ファイル・フォルダの指定（ドラッグアンドドロップも含む）と同時に登録");
    CheckBox1->SetParent(this);

    CheckBox3 = new TCheckBox(this);
    CheckBox3->SetName("CheckBox3");
    CheckBox3->SetBounds(200, 8, 209, 17);
    CheckBox3->SetCaption("同一ファイルの複数登録を行わない");
    CheckBox3->SetChecked(true); // before OnClick: the design state is no change
    CheckBox3->OnClick = [this](TObject* sender) { CheckBox3Click(sender); };
    CheckBox3->SetParent(this);

    Label6 = new TLabel(this);
    Label6->SetName("Label6");
    Label6->SetBounds(24, 40, 0, 0);
    Label6->SetParent(this);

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
}

void TFmMein::PlaceBox(TMessageBoxRequest& request, int dx, int dy) {
    RECT r{};
    GetWindowRect(Handle(), &r);
    request.Owner = Handle();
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
