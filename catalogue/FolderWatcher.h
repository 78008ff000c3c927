// Watches registered folders, each with everything below it, and tells the
// user-interface thread which one changed.
//
// A change is reported a moment after it is first seen (a tenth of a second;
// up to half a second while changes keep coming), together with every change
// behind it, and a root never has more than one report on its way: a storm
// of thousands of files gives a handful of reports, the last one after the
// storm. Any change after a report was delivered is reported again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TFolderWatchState;

class TFolderWatcher {
public:
    using TChanged = std::function<void(const std::string& root)>;
    // Made (and destroyed) on the user-interface thread, where `onChange`
    // runs. `root` is spelt as in the last Watch call that named it.
    explicit TFolderWatcher(TChanged onChange);
    // Returns within 100 ms whatever the system is doing; a report still on
    // its way is dropped.
    ~TFolderWatcher();
    TFolderWatcher(const TFolderWatcher&) = delete;
    TFolderWatcher& operator=(const TFolderWatcher&) = delete;

    // The folders to watch from now on (UTF-8 paths, compared ignoring case
    // and a trailing backslash); folders already watched stay watched
    // without a gap, others stop. A folder that cannot be watched (missing,
    // a volume without notifications) is simply not watched; a later call
    // naming it tries again (a volume that arrived).
    // Opening a folder is a call on its volume, made on a worker (one per
    // volume): this waits for them at most 50 ms. A folder whose watch
    // starts later is reported once when it starts, since it may have
    // changed unnoticed before.
    void Watch(const std::vector<std::string>& roots);
    // Whether changes below `root` are being reported (false for a folder
    // that could not be watched, or not yet): the caller may keep what it
    // read below a watched folder, and must read an unwatched one anew each
    // time. A folder whose watch ends (its volume went away) is reported once
    // more and is no longer watched, until a Watch call names it again.
    bool Watching(const std::string& root) const;

private:
    std::shared_ptr<TFolderWatchState> FState;
};
