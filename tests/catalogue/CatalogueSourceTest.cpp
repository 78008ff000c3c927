// The catalogue's listings apart from the form: read off this thread, one
// root never waiting for another, the old listing shown while a new one is
// read, and answers to a source that is gone dropped.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "catalogue/CatalogueSource.h"
#include "platform/Handles.h"
#include "support/MenuDriver.h"

namespace {

// A reader whose answers the test releases one root at a time; each
// answer says how many times the root has been read with its folder rule.
class HeldReader {
public:
    // The reader keeps the object alive: a reading may end after the test.
    static TCatalogueSource::TReader Of(const std::shared_ptr<HeldReader>& held) {
        return [held](const std::string& root, bool expand, const TListingLimits&) {
            return held->Read(root, expand);
        };
    }
    // Answers when the root's gate opens, or after ten seconds at the latest, so an unreleased
    // root cannot hang the run for good. The read count travels in Attributes, where ReadCount
    // picks it up.
    TRootListing Read(const std::string& root, bool expand) {
        HANDLE gate = nullptr;
        {
            // The lock covers the lookup of the gate but not the wait below. Held through the
            // wait, it would block Release, which needs the same lock to open the gate, and the
            // readings of other roots.
            const std::lock_guard<std::mutex> lock(FLock);
            gate = Gate(root);
        }
        WaitForSingleObject(gate, 10000);
        TRootListing listing;
        listing.Presence = TPathPresence::Present;
        const std::lock_guard<std::mutex> lock(FLock);
        // Counted after the wait and under the lock, separately for each pair of root and folder
        // rule: the first answer for a root with expand true says 1, and so does the first with
        // expand false.
        listing.Attributes = static_cast<DWORD>(++FReads[{root, expand}]);
        return listing;
    }
    void Release(const std::string& root) {
        const std::lock_guard<std::mutex> lock(FLock);
        SetEvent(Gate(root));
    }

private:
    // Call with FLock held, since this may add to the map. Whichever of Read and Release comes
    // first makes the event, so a release before the reading is not lost. The event is
    // manual-reset and nothing resets it: once released, a root answers its later readings at
    // once.
    HANDLE Gate(const std::string& root) {
        auto& gate = FGates[root];
        if (!gate)
            gate = KernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        return gate.get();
    }
    std::mutex FLock;
    std::map<std::string, KernelHandle> FGates;
    std::map<std::pair<std::string, bool>, int> FReads;
};

// Gives 0 for a listing that has not arrived, which no answer of HeldReader can give, as its
// counts start at 1.
DWORD ReadCount(const TCatalogueSource::TListing& listing) {
    return listing ? listing->Attributes : 0;
}

TEST(CatalogueSource, ARootThatHangsHoldsUpNoOther) {
    auto reader = std::make_shared<HeldReader>();
    int arrivals = 0;
    bool lastForBuild = false;
    TCatalogueSource source(
        [&](bool forBuild) {
            ++arrivals;
            lastForBuild = forBuild;
        },
        HeldReader::Of(reader));
    // Asking is what starts a reading. The null result means "not yet", and the callback tells
    // when to ask again.
    EXPECT_EQ(source.Listing("slow", true), nullptr) << "nothing is read on this thread";
    EXPECT_EQ(source.Listing("quick", true), nullptr);
    EXPECT_TRUE(source.Reading());
    reader->Release("quick");
    PumpFor(5000, [&] { return arrivals == 1; });
    EXPECT_EQ(arrivals, 1);
    EXPECT_TRUE(lastForBuild) << "a build showed it as being read";
    EXPECT_EQ(ReadCount(source.Listing("quick", true)), 1u);
    // Asking again for a root still being read must not spoil the reading under way: after the
    // release below its count is 1, not 2.
    EXPECT_EQ(source.Listing("slow", true), nullptr) << "still on its way";
    EXPECT_TRUE(source.Reading());
    reader->Release("slow");
    PumpFor(5000, [&] { return arrivals == 2; });
    EXPECT_EQ(ReadCount(source.Listing("slow", true)), 1u);
    EXPECT_FALSE(source.Reading());
}

TEST(CatalogueSource, AChangeKeepsTheOldListingShownUntilTheNewOneArrives) {
    auto reader = std::make_shared<HeldReader>();
    reader->Release("root");
    int arrivals = 0;
    bool lastForBuild = true;
    TCatalogueSource source(
        [&](bool forBuild) {
            ++arrivals;
            lastForBuild = forBuild;
        },
        HeldReader::Of(reader));
    source.Listing("root", true);
    PumpFor(5000, [&] { return arrivals == 1; });
    ASSERT_EQ(ReadCount(source.Listing("root", true)), 1u);

    // The gate of "root" is still open, so this second reading ends without another Release. Its
    // answer does not replace the old listing before the messages are pumped, which is why the
    // next line still sees count 1.
    source.Reread("root");
    EXPECT_EQ(ReadCount(source.Listing("root", true)), 1u) << "the old one, meanwhile";
    PumpFor(5000, [&] { return arrivals == 2; });
    EXPECT_EQ(ReadCount(source.Listing("root", true)), 2u);
    EXPECT_FALSE(lastForBuild) << "only a change asked for it";

    // Folders kept whole are another listing of the same root.
    EXPECT_EQ(source.Listing("root", false), nullptr);
    // The third arrival is the first reading with expand false. RereadAll then reads both listings
    // of the root, so arrivals go from 3 to 5, and the counts from 2 to 3 with expand true and
    // from 1 to 2 with expand false.
    PumpFor(5000, [&] { return arrivals == 3; });
    source.RereadAll();
    PumpFor(5000, [&] { return arrivals == 5; });
    EXPECT_EQ(ReadCount(source.Listing("root", true)), 3u);
    EXPECT_EQ(ReadCount(source.Listing("root", false)), 2u);
    EXPECT_TRUE(lastForBuild) << "the user asked for everything anew";
}

TEST(CatalogueSource, ListingsNotAskedForAreForgottenAndAnswersToAGoneSourceDropped) {
    auto reader = std::make_shared<HeldReader>();
    reader->Release("kept");
    reader->Release("left");
    int arrivals = 0;
    TCatalogueSource source([&](bool) { ++arrivals; }, HeldReader::Of(reader));
    source.Listing("kept", true);
    source.Listing("left", true);
    PumpFor(5000, [&] { return arrivals == 2; });
    // Both roots were asked for before this call, but just "kept" is asked for between it and the
    // next one. That request is what carries "kept" through the second call.
    source.ForgetUnused();
    source.Listing("kept", true);
    source.ForgetUnused();
    EXPECT_NE(source.Listing("kept", true), nullptr);
    EXPECT_EQ(source.Listing("left", true), nullptr) << "read again when next asked";

    int lateArrivals = 0;
    {
        // This source is destroyed at the end of the block while its reading still waits at the
        // closed gate. The counter lives outside the block, so a late callback would still have a
        // valid place to count.
        TCatalogueSource gone([&](bool) { ++lateArrivals; }, HeldReader::Of(reader));
        gone.Listing("held", true);
    }
    reader->Release("held");
    // Leaves 300 ms for the released reading to end and for a wrongly delivered answer to show up.
    PumpFor(300);
    EXPECT_EQ(lateArrivals, 0);
}

TEST(CatalogueSource, AReadingThatFindsWhatIsShownAnnouncesNothing) {
    // The same entries every time, as after a change report that changed
    // nothing: a file written over, a watch that started late.
    std::atomic<int> reads{0};
    // Each call makes new objects with equal contents, so the source can find them the same by
    // comparing what they hold, not by their addresses. The reader runs off this thread, hence the
    // atomic counter.
    const auto same = [&reads](const std::string& root, bool, const TListingLimits&) {
        ++reads;
        TRootListing listing;
        listing.Presence = TPathPresence::Present;
        listing.Attributes = FILE_ATTRIBUTE_DIRECTORY;
        auto folder = std::make_shared<TListedFolder>();
        folder->Entries.push_back({std::make_shared<const std::string>(root + "\\a.txt"), 0});
        listing.Contents = folder;
        return listing;
    };
    int arrivals = 0;
    TCatalogueSource source([&](bool) { ++arrivals; }, same);
    source.Listing("root", true);
    PumpFor(5000, [&] { return arrivals == 1; });
    const TCatalogueSource::TListing first = source.Listing("root", true);
    source.Reread("root");
    // No arrival is expected here, so the wait is for the end of the reading. The extra 100 ms
    // below would let a mistaken announcement come in.
    PumpFor(5000, [&] { return !source.Reading(); });
    PumpFor(100);
    EXPECT_EQ(reads.load(), 2) << "it was read again";
    EXPECT_EQ(arrivals, 1) << "but nothing is made anew for it";
    // The listing handed out before the second reading is still the one in use.
    EXPECT_EQ(source.Listing("root", true), first);
}

} // namespace
