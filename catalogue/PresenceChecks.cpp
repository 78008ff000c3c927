#include "catalogue/PresenceChecks.h"

#include <algorithm>
#include <cstddef>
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

void TPresenceChecks::Ask(const std::vector<std::string>& paths) {
    // A relative path is on the current folder's volume: its key is empty.
    std::map<std::string, std::vector<std::string>> byVolume;
    for (const std::string& path : paths)
        byVolume[VolumeRoot(path)].push_back(path);
    const std::weak_ptr<TPresenceChecks*> self = FSelf;
    for (auto& [volume, onVolume] : byVolume)
        for (size_t from = 0; from < onVolume.size(); from += kBatchPaths) {
            const size_t to = std::min(onVolume.size(), from + kBatchPaths);
            std::vector<std::string> batch(onVolume.begin() + static_cast<std::ptrdiff_t>(from),
                                           onVolume.begin() + static_cast<std::ptrdiff_t>(to));
            const bool queued = FQueues.Run(volume, [self, batch = std::move(batch)] {
                TAnswers answers;
                answers.reserve(batch.size());
                TVolumesAsked volumes;
                for (const std::string& path : batch)
                    answers.emplace_back(path, ProbePath(path, nullptr, &volumes));
                PostToUiThread([self, answers = std::move(answers)] {
                    if (const auto alive = self.lock())
                        if (*alive)
                            (*alive)->Answer(answers);
                });
            });
            if (queued)
                ++FBatches;
        }
}

void TPresenceChecks::Answer(const TAnswers& answers) {
    --FBatches;
    if (FAnswered)
        FAnswered(answers);
}
