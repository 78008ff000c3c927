// The settings file qelmor.ini of the main window.
#include "platform/IniFiles.h"
#include "platform/Unicode.h"
#include "persistence/StartupFile.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"

namespace {

const char kSettingsFile[] = "qelmor.ini";
// The registered folders the user was told were cut, as keys 1, 2, ...,
// and whether the user was told that the list has more roots than shown.
const char kCutSection[] = "Cut";
const char kRootsCutKey[] = "Roots";

} // namespace

void TFmMein::ReadSettings() {
    FFirstStart =
        GetFileAttributesW(Wide(FAppDir + kSettingsFile).c_str()) == INVALID_FILE_ATTRIBUTES;
    {
        const TIniFile ini(FAppDir + kSettingsFile);
        FolderMode = ini.ReadInteger("Folder", "Expand", 0);
        NoDuplicate = ini.ReadBool("Regist", "Multi", true);
        CheckBox1->SetChecked(ini.ReadBool("Regist", "DDReg", false));
        ComboBox1->SetItemIndex(ini.ReadInteger("Text", "print1", 1));
        ComboBox2->SetItemIndex(ini.ReadInteger("Text", "print2", 0));
        FStartupFile = FStoredPaths.Expand(ini.ReadString("File", "Load", kDefaultListFile));
        // Only roots shown can have been cut: more keys than that are left
        // over from lists since gone, and are not even looked at.
        for (const auto& [key, told] : ini.ReadSection(kCutSection)) {
            if (key == kRootsCutKey) {
                FToldRootsCut = IniTextToInt(told, 0) != 0;
                continue;
            }
            if (!told.empty() && FToldCutRoots.size() < static_cast<size_t>(FCatalogue.RootLimit()))
                FToldCutRoots.insert(FStoredPaths.Expand(told));
        }
        ReadHotkeySettings(ini);
    }
    // The controls only show the globals: a folder mode without an entry
    // selects none and stays in FolderMode.
    ComboBox3->SetItemIndex(FolderMode);
    CheckBox3->SetChecked(NoDuplicate);
}

void TFmMein::WriteSettings() {
    {
        TIniFile ini(FAppDir + kSettingsFile);
        WriteKnownSettings(ini);
        WriteHotkeySettings(ini);
    }
    RestoreHotkeyBytes(FAppDir + kSettingsFile);
}

void TFmMein::WriteKnownSettings(TIniFile& ini) {
    ini.WriteInteger("Folder", "Expand", FolderMode);
    ini.WriteBool("Regist", "Multi", NoDuplicate);
    ini.WriteBool("Regist", "DDReg", CheckBox1->Checked());
    ini.WriteInteger("Text", "print1", ComboBox1->ItemIndex());
    ini.WriteInteger("Text", "print2", ComboBox2->ItemIndex());
    if (const std::optional<std::string> load = StoredStartupFile())
        ini.WriteString("File", "Load", *load);
    // Only while a registered folder or the list is cut: otherwise the file
    // holds the six settings alone. Written in one go, as many as there are.
    TIniFile::TKeyValues told;
    std::set<std::string> left = FToldCutRoots;
    for (int i = 0; i < FRegistList->Count() && i < FCatalogue.RootLimit(); ++i) {
        const std::string& root = FRegistList->Strings(i);
        if (!left.erase(root))
            continue;
        if (const std::optional<std::string> stored = FStoredPaths.StoredForm(root))
            told.emplace_back(IntToStr(static_cast<int>(told.size()) + 1), *stored);
    }
    if (FToldRootsCut)
        told.emplace_back(kRootsCutKey, "1");
    ini.WriteSection(kCutSection, told);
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
