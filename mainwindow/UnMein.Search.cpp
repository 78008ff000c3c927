// The search window's place in the form: opened by the hotkey, fed by the
// catalogue's entries, starting entries as the launcher menu does.
#include "mainwindow/UnMein.h"

#include "mainwindow/SearchWindow.h"

void TFmMein::ShowSearchWindow() {
    if (FSearchWindow && FSearchWindow->Showing()) {
        FSearchWindow->Hide(true);
        return;
    }
    if (!FSearchWindow)
        FSearchWindow = std::make_unique<TSearchWindow>(
            SearchIndex(), [this] { return ImageList1->Handle(); },
            [this](int item) { LaunchItem(item); });
    FSearchWindow->SetOnAction([this](int item, TSearchWindow::TEntryAction action, POINT at) {
        SearchEntryAction(item, action, at);
    });
    FSearchWindow->Show();
}

const TSearchIndex& TFmMein::SearchIndex() {
    if (!FSearchIndexInUse) {
        FSearchIndexInUse = true;
        FSearchIndex.Clear();
        FillSearchIndex(*PopupMenu1->Items(), -1);
    }
    return FSearchIndex;
}

// The launcher menu holds the catalogue's entries in the order the rows
// made them, each tagged with its item index (an entry that stands for no
// path, -1): the same entries, in the same order, as the rows would give.
void TFmMein::FillSearchIndex(const TMenuItem& folder, int folderItem) {
    for (int i = 0; i < folder.Count(); ++i) {
        const TMenuItem& entry = *folder.Items(i);
        const int item = static_cast<int>(entry.Tag);
        if (item < 0)
            continue;
        FSearchIndex.Add(item, folderItem, entry.Count() > 0, FLaunchList->SharedStrings(item),
                         entry.Caption());
        FillSearchIndex(entry, item);
    }
}

void TFmMein::SearchIndexChanged() {
    if (FSearchWindow)
        FSearchWindow->CatalogueChanged();
}
