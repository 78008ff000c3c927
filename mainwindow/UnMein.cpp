#include "UnMein.h"

TFmMein::TFmMein(TComponent* owner)
    : TForm(owner), FLaunchList(std::make_unique<TStringList>()),
      FRegistList(std::make_unique<TStringList>()) {
    SetName("FmMein");
    SetBounds(192, 107, 459, 425);
    CreateComponents();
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
