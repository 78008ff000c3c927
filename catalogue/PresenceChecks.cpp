/*
 * Collects paths on the user-interface thread, sorts them by volume and has workers probe them in
 * batches. Ask stores paths and posts HandOver, HandOver queues the batches, and each batch posts
 * its answers back to Answer. FAsked and FBatches are touched on the user-interface thread alone
 * and need no lock; a worker holds only its own batch and a weak reference to FSelf.
 */
#include "catalogue/PresenceChecks.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>

#include "platform/UiThread.h"

namespace {

// Paths a batch probes before its answers go back: small enough that the
// first answers come soon, large enough that 100,000 paths make only a
// hundred messages.
constexpr size_t kBatchPaths = 1000;

} // namespace

TPresenceChecks::TPresenceChecks(TAnswered answered)
    : FAnswered(std::move(answered)), FSelf(std::make_shared<TPresenceChecks*>(this)) {
    StartUiThreadQueue();
}

TPresenceChecks::~TPresenceChecks() {
    *FSelf = nullptr;
}

void TPresenceChecks::Ask(std::vector<std::string> paths) {
    if (paths.empty())
        return;
    const bool first = FAsked.empty();
    if (first)
        FAsked = std::move(paths);
    else
        FAsked.insert(FAsked.end(), std::make_move_iterator(paths.begin()),
                      std::make_move_iterator(paths.end()));
    // While FAsked holds paths a HandOver is already posted, and it takes these along.
    if (!first)
        return;
    const std::weak_ptr<TPresenceChecks*> self = FSelf;
    PostToUiThread([self] {
        if (const auto alive = self.lock())
            if (*alive)
                (*alive)->HandOver();
    });
}

void TPresenceChecks::HandOver() {
    // A relative path is on the current folder's volume: its key is empty.
    std::map<std::string, std::vector<std::string>> byVolume;
    for (std::string& path : FAsked) {
        // The root is worked out before the next line moves the path away.
        std::string volume = VolumeRoot(path);
        byVolume[std::move(volume)].push_back(std::move(path));
    }
    FAsked.clear();
    const std::weak_ptr<TPresenceChecks*> self = FSelf;
    std::vector<std::pair<std::string, std::function<void()>>> works;
    for (auto& [volume, onVolume] : byVolume)
        for (size_t from = 0; from < onVolume.size(); from += kBatchPaths) {
            // 2,500 paths on one volume make batches of 1000, 1000 and 500.
            const size_t to = std::min(onVolume.size(), from + kBatchPaths);
            std::vector<std::string> batch(
                std::make_move_iterator(onVolume.begin() + static_cast<std::ptrdiff_t>(from)),
                std::make_move_iterator(onVolume.begin() + static_cast<std::ptrdiff_t>(to)));
            works.emplace_back(volume, [self, batch = std::move(batch)] {
                TAnswers answers;
                answers.reserve(batch.size());
                // Kept per batch, so no other worker shares it.
                TVolumesAsked volumes;
                for (const std::string& path : batch)
                    answers.emplace_back(path, ProbePath(path, nullptr, &volumes));
                PostToUiThread([self, answers = std::move(answers)] {
                    if (const auto alive = self.lock())
                        if (*alive)
                            (*alive)->Answer(answers);
                });
            });
        }
    // Counting after queuing is early enough: Answer runs on this same thread, so not before
    // HandOver returns.
    for (const bool queued : FQueues.RunAll(std::move(works)))
        if (queued)
            ++FBatches;
}

void TPresenceChecks::Answer(const TAnswers& answers) {
    // Lowered before the callback, which then sees Asking() false at the last batch unless more
    // paths were asked.
    --FBatches;
    if (FAnswered)
        FAnswered(answers);
}
