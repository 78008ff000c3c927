// The settings file qelmor.ini of the main window.
#include "platform/IniFiles.h"
#include "platform/Unicode.h"
#include "persistence/StartupFile.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

const char kSettingsFile[] = "qelmor.ini";
// The registered folders the user was told were cut, as keys 1, 2, ...
const char kCutSection[] = "Cut";

} // namespace

void TFmMein::ReadSettings() {
    {
        const TIniFile ini(FAppDir + kSettingsFile);
        FolderMode = ini.ReadInteger("Folder", "Expand", 0);
        NoDuplicate = ini.ReadBool("Regist", "Multi", true);
        CheckBox1->SetChecked(ini.ReadBool("Regist", "DDReg", false));
        ComboBox1->SetItemIndex(ini.ReadInteger("Text", "print1", 1));
        ComboBox2->SetItemIndex(ini.ReadInteger("Text", "print2", 0));
        FStartupFile = FStoredPaths.Expand(ini.ReadString("File", "Load", kDefaultListFile));
        for (int key = 1;; ++key) {
            const std::string told = ini.ReadString(kCutSection, IntToStr(key), "");
            if (told.empty())
                break;
            FToldCutRoots.insert(FStoredPaths.Expand(told));
        }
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
    if (const std::optional<std::string> load = StoredStartupFile())
        ini.WriteString("File", "Load", *load);
    // Only while a registered folder is cut: otherwise the file holds the
    // six settings alone.
    ini.EraseSection(kCutSection);
    int key = 0;
    std::set<std::string> left = FToldCutRoots;
    for (int i = 0; i < FRegistList->Count(); ++i) {
        const std::string& root = FRegistList->Strings(i);
        if (!left.erase(root))
            continue;
        if (const std::optional<std::string> stored = FStoredPaths.StoredForm(root))
            ini.WriteString(kCutSection, IntToStr(++key), *stored);
    }
}

std::optional<std::string> TFmMein::StoredStartupFile() {
    // The default list in a program folder whose name the file cannot hold
    // is found again by its plain name, which always goes to the program
    // folder; any other path the code page lacks is stored as its short
    // form. Without one the setting keeps what it had.
    if (!FitsAnsi(FStartupFile) && FStartupFile == FAppDir + kDefaultListFile)
        return std::string(kDefaultListFile);
    return FStoredPaths.StoredForm(FStartupFile);
}
