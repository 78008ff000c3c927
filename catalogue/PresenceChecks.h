// Whether registered paths are there, asked off the user-interface thread
// in batches: one worker per volume whatever the number of paths, and one
// answer handed back per batch. For list entries that need judging but no
// listing (those past what the catalogue shows): a list of 100,000 lines
// costs no thread, handle or message per line.
//
// Made, asked and destroyed on the user-interface thread, where the answers
// arrive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/MyFileOperation.h"
#include "catalogue/WorkQueues.h"

class TPresenceChecks {
public:
    using TAnswers = std::vector<std::pair<std::string, TPathPresence>>;
    using TAnswered = std::function<void(const TAnswers& answers)>;

    explicit TPresenceChecks(TAnswered answered);
    // Returns at once; a batch under way ends on its own, unheard.
    ~TPresenceChecks();
    TPresenceChecks(const TPresenceChecks&) = delete;
    TPresenceChecks& operator=(const TPresenceChecks&) = delete;

    // Each path is probed as the catalogue probes a root (ProbePath); the
    // answers come in the order asked within each volume. The workers start
    // once the message at hand is done: a start loads its list and shows
    // its window before they compete with it.
    void Ask(std::vector<std::string> paths);
    // Whether answers are still on their way.
    bool Asking() const { return FBatches > 0 || !FAsked.empty(); }

private:
    void HandOver();
    void Answer(const TAnswers& answers);

    TAnswered FAnswered;
    int FBatches = 0;
    // Paths asked and not yet handed to the workers.
    std::vector<std::string> FAsked;
    // Answers to checks that are gone are dropped.
    std::shared_ptr<TPresenceChecks*> FSelf;
    TWorkQueues FQueues;
};
