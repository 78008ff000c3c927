// The list-file operations of the main window.
#include "mainwindow/BusyCursor.h"
#include "platform/FileErrors.h"
#include "persistence/ListFile.h"
#include "persistence/StartupFile.h"
#include "mainwindow/UnMein.h"

void TFmMein::SaveRegistList(bool toChosenFile) {
    if (!toChosenFile) {
        FStoredPaths.StoredList(*FRegistList).SaveToFile(FStartupFile);
        return;
    }
    if (SaveDialog1->Execute())
        FStoredPaths.StoredList(*FRegistList).SaveToFile(SaveDialog1->FileName);
}

void TFmMein::OpenRegistList(bool fromChosenFile) {
    if (!fromChosenFile) {
        LoadRegistList(FStartupFile);
        return;
    }
    if (OpenDialog2->Execute())
        LoadRegistList(OpenDialog2->FileName);
}

void TFmMein::LoadRegistList(const std::string& path) {
    // Busy from the read to the end of the build, an error included.
    TBusyCursor busy;
    // Read into a list of its own: a file that cannot be read leaves the
    // registration list as it was, so that it keeps agreeing with the
    // catalogue and the close-time save cannot write an empty list.
    TStringList loaded;
    {
        // Empty lines name nothing, on any volume.
        const TStringList read = ReadListFile(path);
        for (int i = 0; i < read.Count(); ++i)
            if (!read[i].empty())
                loaded.AddShared(read.SharedStrings(i));
    }
    FStoredPaths.ExpandList(loaded);
    FRegistList->Assign(loaded);
    // Only what its volume says is gone is dropped, once it has said so (the
    // volumes are asked off this thread): an entry on a stick not plugged in
    // or a server out of reach stays, and fills in when the volume comes.
    FPruneWhenRead.clear();
    FFoundGone.clear();
    std::vector<std::string> unshown;
    for (int i = 0; i < loaded.Count(); ++i) {
        FPruneWhenRead.insert(loaded[i]);
        // Roots past those shown get no listing: their volumes are asked
        // only whether they are there, in batches.
        if (i >= RootLimit())
            unshown.push_back(loaded[i]);
    }
    FPresence->Ask(unshown);
    ClearCatalogue();
    BuildCatalogue();
}

void TFmMein::ApplyStartupFile() {
    FStartupFile = ResolveStartupFile(FStartupFile, FAppDir);
    Label6->SetCaption(FStartupFile);
    // A device is no list: nothing is loaded, as for a file not there yet.
    if (NamesADevice(FStartupFile) || !FileExists(FStartupFile))
        return;
    try {
        OpenRegistList(false);
    } catch (const EStreamError&) {
        // Only a file that could not be read is kept for the close-time
        // save to merge with; after a read, the list holds its entries.
        FUnreadStartupFile = FStartupFile;
        throw;
    }
}
