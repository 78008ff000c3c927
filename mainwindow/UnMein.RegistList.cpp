// The list-file operations of the main window.
#include "mainwindow/BusyCursor.h"
#include <atomic>
#include <exception>
#include <memory>

#include "platform/BoundedWait.h"
#include "platform/FileErrors.h"
#include "platform/UiThread.h"
#include "persistence/ListFile.h"
#include "persistence/StartupFile.h"
#include "mainwindow/UnMein.h"

namespace {

// How long the start waits for its list, with the splash up, before the
// window goes on without it; and how long a write of a list may take
// before it is reported as failed. A share whose server sleeps holds up
// neither the start nor the end for longer.
constexpr DWORD kStartupReadMs = 3000;
constexpr DWORD kListWriteMs = 3000;

// The list as the file holds it, written off this thread.
void WriteListWithin(const TStringList& stored, const std::string& fileName) {
    if (!RunWithin(kListWriteMs, [stored, fileName] { stored.SaveToFile(fileName); }))
        throw EFCreateError(fileName);
}

} // namespace

// The startup file's reading, shared by this thread and the one that reads.
struct TFmMein::TStartupRead {
    std::string Setting, AppDir; // what to resolve
    std::string File;            // the startup file
    bool Exists = false;
    TStringList Lines;
    std::exception_ptr Error;
    // Set by whichever of the two is done first: the reader, or this thread
    // that stopped waiting for it (the reader then hands its result over).
    std::atomic<bool> Handed{false};
};

void TFmMein::SaveRegistList(bool toChosenFile) {
    if (!toChosenFile) {
        WriteListWithin(FStoredPaths.StoredList(*FRegistList), FStartupFile);
        return;
    }
    if (SaveDialog1->Execute())
        WriteListWithin(FStoredPaths.StoredList(*FRegistList), SaveDialog1->FileName);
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
    UseRegistList(ReadListFileWithin(path));
}

void TFmMein::UseRegistList(const TStringList& read) {
    // Read into a list of its own: a file that cannot be read leaves the
    // registration list as it was, so that it keeps agreeing with the
    // catalogue and the close-time save cannot write an empty list.
    TStringList loaded;
    // Empty lines name nothing, on any volume.
    for (int i = 0; i < read.Count(); ++i)
        if (!read[i].empty())
            loaded.AddShared(read.SharedStrings(i));
    FStoredPaths.ExpandList(loaded);
    FRegistList->Assign(loaded);
    // Only what its volume says is gone is dropped, once it has said so (the
    // volumes are asked off this thread): an entry on a stick not plugged in
    // or a server out of reach stays, and fills in when the volume comes.
    FPruneWhenRead.clear();
    FFoundGone.clear();
    FPruneWhenRead.reserve(static_cast<size_t>(loaded.Count()));
    std::vector<std::string> unshown;
    for (int i = 0; i < loaded.Count(); ++i) {
        FPruneWhenRead.insert(loaded[i]);
        // Roots past those shown get no listing: their volumes are asked
        // only whether they are there, in batches.
        if (i >= FCatalogue.RootLimit())
            unshown.push_back(loaded[i]);
    }
    FPresence->Ask(std::move(unshown));
    ClearCatalogue();
    BuildCatalogue();
}

// Resolving the setting asks whether files exist, and the file may be on a
// share: all of it runs off this thread, which waits for it a moment only.
bool TFmMein::ApplyStartupFile() {
    auto read = std::make_shared<TStartupRead>();
    read->Setting = FStartupFile;
    read->AppDir = FAppDir;
    const std::weak_ptr<TFmMein*> self = FSelf;
    RunWithin(kStartupReadMs, [read, self] {
        try {
            read->File = ResolveStartupFile(read->Setting, read->AppDir);
            // A device is no list: nothing is loaded, as for a file not
            // there yet.
            read->Exists = !NamesADevice(read->File) && FileExists(read->File);
            if (read->Exists)
                read->Lines = ReadListFile(read->File);
        } catch (...) {
            read->Error = std::current_exception();
        }
        if (read->Handed.exchange(true))
            PostToUiThread([read, self] {
                if (const auto alive = self.lock())
                    if (*alive)
                        (*alive)->UseStartupRead(*read);
            });
    });
    // Still reading: the window goes on, and the list fills in when it
    // comes; until then the end leaves both files as they are.
    if (!read->Handed.exchange(true))
        return false;
    UseStartupRead(*read);
    return true;
}

void TFmMein::UseStartupRead(const TStartupRead& read) {
    FStartupFile = read.File;
    Label6->SetCaption(FStartupFile);
    FStartupLoaded = true;
    if (read.Error) {
        // Only a file that could not be read is kept for the close-time
        // save to merge with; after a read, the list holds its entries.
        FUnreadStartupFile = FStartupFile;
        std::rethrow_exception(read.Error);
    }
    if (!read.Exists)
        return;
    TBusyCursor busy;
    UseRegistList(read.Lines);
}
