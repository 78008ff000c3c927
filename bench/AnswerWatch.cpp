/*
 * Probes a changing set of windows from a background thread and turns answers, and the lack of
 * them, into timed stretches. Run holds unanswered windows in a local map and passes each to
 * Record once it answers, vanishes or the watch ends. FMutex guards the stored stretches, so
 * Longest may be called while probing goes on; stretches still open reach it only after Stop.
 */
#include "bench/AnswerWatch.h"

#include <algorithm>
#include <map>

#include "bench/BenchSupport.h"
#include "support/TopWindows.h"

namespace {

constexpr DWORD kProbeEveryMs = 10;
// A window that takes longer is asked again until it answers.
constexpr DWORD kAnswerWaitMs = 1000;

} // namespace

AnswerWatch::AnswerWatch(std::function<std::vector<HWND>()> windows, double createdAt)
    : FWindows(std::move(windows)), FCreatedAt(createdAt), FThread([this] { Run(); }) {}

// FStop is read only between rounds, so the join can last as long as a round with unanswering
// windows. A second call, as from the destructor, finds nothing to join.
void AnswerWatch::Stop() {
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

Unanswered AnswerWatch::Longest(double from, double to) const {
    const std::lock_guard<std::mutex> lock(FMutex);
    const Stretch* longest = nullptr;
    double longestStart = 0, longestLength = 0;
    for (const Stretch& s : FStretches) {
        const double start = std::max(s.Start, from);
        // A stretch from 2.0 to 3.5 asked about from 3 to 10 counts as 0.5 s. Without overlap this
        // is zero or negative and never chosen.
        const double length = std::min(s.Start + s.Length, to) - start;
        if (length > longestLength) {
            longest = &s;
            longestStart = start;
            longestLength = length;
        }
    }
    Unanswered found;
    if (!longest)
        return found;
    found.Start = longestStart;
    found.Length = longestLength;
    found.Class = longest->Class;
    // Zero means no main thread was set or the window's thread was not found; two zeros must not
    // match.
    found.MainThread = longest->Thread != 0 && longest->Thread == FMainThread;
    found.Open = longest->Open;
    return found;
}

void AnswerWatch::Record(HWND window, double sent, double back, bool open) {
    // Asked once a window: every question costs the child some of Wine's
    // server time.
    auto known = FKnown.find(window);
    if (known == FKnown.end())
        known = FKnown
                    .emplace(window, std::make_pair(ClassNameOf(window),
                                                    GetWindowThreadProcessId(window, nullptr)))
                    .first;
    const std::lock_guard<std::mutex> lock(FMutex);
    FStretches.push_back(
        {sent - FCreatedAt, back - sent, known->second.first, known->second.second, open});
}

void AnswerWatch::Run() {
    // The first probe a window left unanswered, by window.
    std::map<HWND, double> waiting;
    while (!FStop) {
        const double round = Now();
        for (HWND window : FWindows()) {
            DWORD_PTR result = 0;
            const double sent = Now();
            const LRESULT answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                                         kAnswerWaitMs, &result);
            const double back = Now();
            ++FProbes;
            const auto open = waiting.find(window);
            if (answered || !IsWindow(window)) {
                // A window that went while it did not answer ends its
                // stretch there.
                if (open != waiting.end()) {
                    Record(window, open->second, back);
                    waiting.erase(open);
                } else if (answered) {
                    Record(window, sent, back);
                }
            } else if (open == waiting.end()) {
                // Later timeouts keep this first time: sent at 5.0 and answered at 7.2 gives one
                // stretch of 2.2 s.
                waiting[window] = sent;
            }
        }
        const double spent = (Now() - round) * 1000;
        if (spent < kProbeEveryMs)
            Sleep(static_cast<DWORD>(kProbeEveryMs - spent));
    }
    const double end = Now();
    for (const auto& [window, sent] : waiting)
        Record(window, sent, end, true);
}
