// The search window's place in the form: opened by the hotkey, fed by the
// catalogue's rows, starting entries as the launcher menu does.
#include "mainwindow/UnMein.h"

#include "mainwindow/SearchWindow.h"

void TFmMein::ShowSearchWindow() {
    if (FSearchWindow && FSearchWindow->Showing()) {
        FSearchWindow->Hide(true);
        return;
    }
    if (!FSearchWindow)
        FSearchWindow = std::make_unique<TSearchWindow>(
            FSearchIndex, [this] { return ImageList1->Handle(); },
            [this](int item) { LaunchItem(item); });
    FSearchWindow->SetOnAction([this](int item, TSearchWindow::TEntryAction action, POINT at) {
        SearchEntryAction(item, action, at);
    });
    FSearchWindow->Show();
}

void TFmMein::SearchIndexChanged() {
    if (FSearchWindow)
        FSearchWindow->CatalogueChanged();
}
