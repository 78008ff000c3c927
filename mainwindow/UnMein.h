// The main window: owner of the registration list, the catalogue built
// from it, and the controls that edit both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ComCtrls.h"
#include "Dialogs.h"
#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "MyFileOperation.h"

class TFmMein : public TForm {
public:
    explicit TFmMein(TComponent* owner);
    ~TFmMein() override;

    // ---- components
    TPopupMenu* PopupMenu1; // the launcher menu
    TTreeView* TreeView1;   // the catalogue tree
    TImageList* ImageList1; // one small icon per item
    TComboBox* ComboBox1;   // display mode of menu texts
    TComboBox* ComboBox2;   // display mode of tree texts
    TComboBox* ComboBox3;   // folder rule, mirrors FolderMode
    TCheckBox* CheckBox1;   // register a chosen path at once
    TCheckBox* CheckBox3;   // duplicate rule, mirrors NoDuplicate
    TLabel* Label6;         // shows FStartupFile
    TSaveDialog* SaveDialog1;
    TOpenDialog* OpenDialog2;

    // ---- event handlers of the settings controls
    void ComboBox3Change(TObject* sender);
    void CheckBox3Click(TObject* sender);

    // ---- catalogue (catalogue/Catalogue.cpp)
    void BuildCatalogue();
    void ClearCatalogue();
    void ClearAll();
    void AppendRoot(const std::string& path);
    bool KeepFoldersWhole() const;
    void AddItemIcon(const std::string& path);
    void AddRootMenuItem(const std::string& path);
    TTreeNode* AddFirstRootNode(const std::string& path);
    TTreeNode* AddRootNode(const std::string& path);
    void AddFolderMenu(const std::string& path);
    void ExpandFolderMenu(const std::string& path, TMenuItem* parent);
    TMenuItem* AddFolderMenuItem(const std::string& path, TMenuItem* parent);
    void AddMenuChildren(const TStringList& list, TMenuItem* head);
    void AddFolderRoot(const std::string& path);
    void AddNodeChildren(const TStringList& list, TTreeNode* node);
    std::string DisplayName(const std::string& path, int mode) const;
    std::string BareFileName(const std::string& path) const;

    // ---- list files (persistence/RegistList.cpp); errors propagate as
    // exceptions for the calling event handler to show
    // Writes FRegistList to FStartupFile, or to a file chosen in SaveDialog1.
    void SaveRegistList(bool toChosenFile);
    // Loads FStartupFile, or a file chosen in OpenDialog2.
    void OpenRegistList(bool fromChosenFile);
    // Replaces FRegistList by the file's existing entries and rebuilds the
    // catalogue; a file that cannot be read changes nothing.
    void LoadRegistList(const std::string& path);
    // Turns the Load setting held in FStartupFile into the startup file,
    // shows it in Label6 and loads it when it exists.
    void ApplyStartupFile();

    // ---- settings file (persistence/Settings.cpp)
    // Reads qelmor.ini in FAppDir into the globals, the controls and
    // FStartupFile (still unresolved: ApplyStartupFile comes next).
    void ReadSettings();
    // Writes the six settings to qelmor.ini in FAppDir.
    void WriteSettings();

    // The program folder; the executable's folder unless set otherwise.
    const std::string& AppDir() const { return FAppDir; }
    // Sets the program folder (a trailing backslash is added when missing).
    void SetAppDir(const std::string& folder);

    // ---- launching (launch/ItemLaunch.cpp)
    void LaunchItemClick(TObject* sender);
    // Replaces a shortcut's path by its target; true when that exists.
    bool ResolveLaunchTarget(std::string& path);

    // ---- talking to the user: answers are IDYES (6), IDNO (7), IDCANCEL (2)
    int AskYesNoCancel(const std::string& text);
    int AskYesNo(const std::string& text);
    void Inform(const std::string& text);

    // ---- state (read by tests and the other units of the window)
    std::int32_t FRootCount = 0;
    std::int32_t FNextIndex = 0;
    std::unique_ptr<TStringList> FLaunchList;
    std::unique_ptr<TStringList> FRegistList;
    std::string FStartupFile;

private:
    void CreateComponents();
    std::string FAppDir; // with its trailing backslash
    // Places a box relative to this window's top-left corner on screen.
    void PlaceBox(TMessageBoxRequest& request, int dx, int dy);
    // Folders open in the current expansion, so that a link back to one of
    // them is kept as a single entry in both passes.
    std::vector<FolderIdentity> FExpanding;
    bool ExpandsFolder(const std::string& entry);
};
