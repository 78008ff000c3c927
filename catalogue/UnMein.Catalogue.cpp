// The catalogue: the launch table, the launcher menu, the view tree and the
// icon list, all derived from the registration list. Item index i is at
// once FLaunchList[i], image i, the menu item tagged i and (while every
// expanded folder lists something) the tree node at depth-first position i.
#include "mainwindow/UnMein.h"

#include "catalogue/IconFetcher.h"
#include "catalogue/MyFileOperation.h"
#include "mainwindow/UnGlobal.h"

namespace {

const char* const kShortcutSuffix = "へのショートカット";

// Marks one folder as open for the duration of its expansion.
class OpenFolder {
public:
    OpenFolder(std::vector<FolderIdentity>& chain, const std::string& path) : FChain(chain) {
        FolderIdentity id;
        if (GetFolderIdentity(path, id)) {
            FChain.push_back(id);
            FPushed = true;
        }
    }
    ~OpenFolder() {
        if (FPushed)
            FChain.pop_back();
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

private:
    std::vector<FolderIdentity>& FChain;
    bool FPushed = false;
};

} // namespace

// ------------------------------------------------------------ display names

std::string TFmMein::DisplayName(const std::string& path, int mode) const {
    switch (mode) {
    case 0:
        return path;
    case 1:
        return BareFileName(path);
    case 2: {
        const std::string folder = LastFolderName(path);
        if (IsFolder(path))
            return folder;
        return folder + "\\" + BareFileName(path);
    }
    default:
        return std::string();
    }
}

std::string TFmMein::BareFileName(const std::string& path) const {
    std::string name = ExtractFileName(path);
    const std::string ext = Trim(AnsiLowerCase(ExtractFileExt(name)));
    if (ext == ".exe" || ext == ".lnk" || ext == ".url") {
        name = StripExt(name);
        const int at = AnsiPos(kShortcutSuffix, name);
        if (at > 0)
            name.resize(static_cast<size_t>(at - 1));
    }
    return name;
}

// ------------------------------------------------------------------ rebuild

void TFmMein::BuildCatalogue() {
    FLaunchList->Clear();
    FRootCount = 0;
    FNextIndex = 0;
    TreeView1->Items()->BeginUpdate();
    try {
        for (int i = 0; i < FRegistList->Count(); ++i)
            AppendRoot(FRegistList->Strings(i));
    } catch (...) {
        TreeView1->Items()->EndUpdate();
        FIcons->Flush();
        throw;
    }
    TreeView1->Items()->EndUpdate();
    FIcons->Flush();
}

void TFmMein::ClearCatalogue() {
    PopupMenu1->Items()->Clear();
    TreeView1->Items()->Clear();
    ImageList1->Clear();
    FIcons->Reset();
    FNextIndex = 0;
    FRootCount = 0;
    FLaunchList->Clear();
}

void TFmMein::ClearAll() {
    ClearCatalogue();
    FRegistList->Clear();
}

bool TFmMein::KeepFoldersWhole() const {
    return FolderMode != 0;
}

void TFmMein::AppendRoot(const std::string& path) {
    if (IsFolder(path) && !KeepFoldersWhole()) {
        const std::int32_t start = FNextIndex;
        AddFolderMenu(path);
        FNextIndex = start;
        AddFolderRoot(path);
        FRootCount += 1;
        FNextIndex = FLaunchList->Count();
        return;
    }
    AddItemIcon(path);
    FLaunchList->Add(path);
    AddRootMenuItem(path);
    if (FRootCount == 0)
        AddFirstRootNode(path);
    else
        AddRootNode(path);
    FRootCount += 1;
    FNextIndex += 1;
}

// The image comes at once (the picture already known for the path, or a
// blank one); the shell is asked in the background.
void TFmMein::AddItemIcon(const std::string& path) {
    FIcons->Add(path);
}

bool TFmMein::IconsComplete() const {
    return FIcons->Idle();
}

// Every menu item of the catalogue: item index FNextIndex, named after it,
// the path as its hint; an item that launches calls LaunchItemClick.
TMenuItem* TFmMein::MakeCatalogueItem(const std::string& path, const std::string& caption,
                                      const char* namePrefix, bool launches) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    item->Hint = path;
    item->ImageIndex = FNextIndex;
    if (launches)
        item->OnClick = [this](TObject* sender) { LaunchItemClick(sender); };
    item->SetName(namePrefix + IntToStr(FNextIndex));
    item->Tag = FNextIndex;
    return item;
}

// Every node of the catalogue's tree: the path's text in the tree's display
// mode and image FNextIndex. Without a parent it is a new last root.
TTreeNode* TFmMein::MakeCatalogueNode(TTreeNode* parent, const std::string& path) {
    TTreeNodes* nodes = TreeView1->Items();
    const std::string text = DisplayName(path, ComboBox2->ItemIndex());
    TTreeNode* node;
    if (parent)
        node = nodes->AddChild(parent, text);
    else
        node = nodes->Add(nodes->RootCount() > 0 ? nodes->Root(nodes->RootCount() - 1) : nullptr,
                          text);
    node->SetImageIndex(FNextIndex);
    node->SetSelectedIndex(FNextIndex);
    return node;
}

void TFmMein::AddRootMenuItem(const std::string& path) {
    PopupMenu1->Items()->Add(MakeCatalogueItem(
        path, ExtractFileName(DisplayName(path, ComboBox1->ItemIndex())), "mn", true));
}

TTreeNode* TFmMein::AddFirstRootNode(const std::string& path) {
    return MakeCatalogueNode(nullptr, path);
}

TTreeNode* TFmMein::AddRootNode(const std::string& path) {
    return MakeCatalogueNode(nullptr, path);
}

// ------------------------------------------------------- folder expansion

bool TFmMein::ExpandsFolder(const std::string& entry) {
    if (!IsFolder(entry) || KeepFoldersWhole())
        return false;
    // A link back to a folder that is being expanded stays a single entry,
    // in the menu pass and the tree pass alike.
    FolderIdentity id;
    if (GetFolderIdentity(entry, id))
        for (const FolderIdentity& open : FExpanding)
            if (open == id)
                return false;
    return true;
}

void TFmMein::AddFolderMenu(const std::string& path) {
    ExpandFolderMenu(path, PopupMenu1->Items());
}

void TFmMein::ExpandFolderMenu(const std::string& path, TMenuItem* parent) {
    const std::unique_ptr<TStringList> list = ListFolderSorted(path);
    if (list->Count() == 0)
        return;
    OpenFolder open(FExpanding, path);
    TMenuItem* head = AddFolderMenuItem(path, parent);
    AddMenuChildren(*list, head);
}

TMenuItem* TFmMein::AddFolderMenuItem(const std::string& path, TMenuItem* parent) {
    AddItemIcon(path);
    FLaunchList->Add(path);
    // A folder's head opens its submenu; it launches nothing.
    TMenuItem* item =
        MakeCatalogueItem(path, DisplayName(path, ComboBox1->ItemIndex()), "mn", false);
    parent->Add(item);
    FNextIndex += 1;
    return item;
}

void TFmMein::AddMenuChildren(const TStringList& list, TMenuItem* head) {
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& entry = list.Strings(i);
        if (ExpandsFolder(entry)) {
            ExpandFolderMenu(entry, head);
            continue;
        }
        AddItemIcon(entry);
        FLaunchList->Add(entry);
        head->Add(
            MakeCatalogueItem(entry, DisplayName(entry, ComboBox1->ItemIndex()), "smn", true));
        FNextIndex += 1;
    }
}

// The tree pass mirrors the menu pass: a folder whose listing is empty has
// no menu item and takes no index, so it takes none here either. A root
// folder still needs its root node (root positions are list positions);
// it shows no icon. A nested one gets no node at all.
void TFmMein::AddFolderRoot(const std::string& path) {
    const std::unique_ptr<TStringList> list = ListFolderSorted(path);
    TTreeNode* node = FRootCount == 0 ? AddFirstRootNode(path) : AddRootNode(path);
    if (list->Count() == 0) {
        node->SetImageIndex(-1);
        node->SetSelectedIndex(-1);
        return;
    }
    FNextIndex += 1;
    OpenFolder open(FExpanding, path);
    AddNodeChildren(*list, node);
}

void TFmMein::AddNodeChildren(const TStringList& list, TTreeNode* node) {
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& entry = list.Strings(i);
        if (ExpandsFolder(entry)) {
            const std::unique_ptr<TStringList> sublist = ListFolderSorted(entry);
            if (sublist->Count() == 0)
                continue;
            TTreeNode* child = MakeCatalogueNode(node, entry);
            FNextIndex += 1;
            OpenFolder open(FExpanding, entry);
            AddNodeChildren(*sublist, child);
            continue;
        }
        MakeCatalogueNode(node, entry);
        FNextIndex += 1;
    }
}
