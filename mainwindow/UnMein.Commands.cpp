// The handlers of the tabs "動作設定" and "ファイル設定".
#include "mainwindow/UnMein.h"

#include "catalogue/CatalogueSource.h"
#include "mainwindow/BusyCursor.h"
#include "mainwindow/UnGlobal.h"
#include "persistence/StartupFile.h"

// The rules of "動作設定" take effect at once and are written at exit.

void TFmMein::ComboBox3Change(TObject*) {
    FolderMode = ComboBox3->ItemIndex();
}

void TFmMein::CheckBox3Click(TObject*) {
    NoDuplicate = CheckBox3->Checked();
}

void TFmMein::Button5Click(TObject*) {
    TBusyCursor busy;
    // The user asks for everything to be read anew; the catalogue shows
    // what it has until the new listings arrive.
    FSource->RereadAll();
    ClearCatalogue();
    BuildCatalogue();
}

void TFmMein::Button4Click(TObject*) {
    ClearAll();
}

void TFmMein::SpeedButton2Click(TObject*) {
    // Nothing is loaded or saved now: the list goes to the new file at close.
    if (!OpenDialog2->Execute())
        return;
    FStartupFile = OpenDialog2->FileName;
    Label6->SetCaption(FStartupFile);
}

void TFmMein::SpeedButton1Click(TObject*) {
    FStartupFile = FAppDir + kDefaultListFile;
    Label6->SetCaption(FStartupFile);
}

void TFmMein::Button3Click(TObject*) {
    OpenRegistList(true);
}

void TFmMein::Button2Click(TObject*) {
    SaveRegistList(true);
}
