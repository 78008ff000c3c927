// The settings file qelmor.ini of the main window.
#include "platform/IniFiles.h"
#include "persistence/StartupFile.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

const char kSettingsFile[] = "qelmor.ini";

} // namespace

void TFmMein::ReadSettings() {
    {
        const TIniFile ini(FAppDir + kSettingsFile);
        FolderMode = ini.ReadInteger("Folder", "Expand", 0);
        NoDuplicate = ini.ReadBool("Regist", "Multi", true);
        CheckBox1->SetChecked(ini.ReadBool("Regist", "DDReg", false));
        ComboBox1->SetItemIndex(ini.ReadInteger("Text", "print1", 1));
        ComboBox2->SetItemIndex(ini.ReadInteger("Text", "print2", 0));
        FStartupFile = ini.ReadString("File", "Load", kDefaultListFile);
    }
    // The controls only show the globals: a folder mode without an entry
    // selects none and stays in FolderMode.
    ComboBox3->SetItemIndex(FolderMode);
    CheckBox3->SetChecked(NoDuplicate);
}

void TFmMein::WriteSettings() {
    TIniFile ini(FAppDir + kSettingsFile);
    ini.WriteInteger("Folder", "Expand", FolderMode);
    ini.WriteBool("Regist", "Multi", NoDuplicate);
    ini.WriteBool("Regist", "DDReg", CheckBox1->Checked());
    ini.WriteInteger("Text", "print1", ComboBox1->ItemIndex());
    ini.WriteInteger("Text", "print2", ComboBox2->ItemIndex());
    ini.WriteString("File", "Load", FStartupFile);
}
