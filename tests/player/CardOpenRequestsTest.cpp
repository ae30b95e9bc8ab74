// How many requests reach the card to mount it and catalogue its recordings,
// and how many are in the reader's queue at once: on a slow reader each one
// costs a round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/DiskTable.h"
#include "platform/FaultInjection.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "sim/DemoMaker.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

struct Requests {
    int opens = 0;
    int reads = 0;
};

using Hook = FaultInjection::Hook;

// Mounts a card of `recordings` recordings and catalogues it; `hook` sees
// every request of the catalogue that reaches the card image.
Requests OpenAndCatalogue(int recordings, const Hook& hook = {}) {
    TempDir dir;
    const std::string image = dir.File("card.img");
    const auto plans =
        sim::RecordingPlan::Series(sim::PictureKind::HalfHeightNtsc, recordings, 1, 4);
    sim::DemoReport report;
    EXPECT_TRUE(sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report)) << report.error;
    const char letter = DiskTable::Instance().RegisterSource(image);
    ZRCtrl* c = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    EXPECT_NE(facade::CreatePlayer(c), nullptr);
    // Every request with its thread: the card's presence monitor (another
    // thread that only ever reads sector 0) may probe at any time and is
    // not part of the open.
    struct Request {
        std::thread::id thread;
        bool read;
        uint64_t offset;
    };
    std::mutex mutex;
    std::vector<Request> seen;
    std::atomic<bool> cataloguing{false};
    {
        ScopedFault count([&](FaultInjection::Op op, const std::string& path, uint64_t offset) {
            if (path != image) return 0;
            const bool read = op == FaultInjection::Op::Read;
            if (read || op == FaultInjection::Op::OpenRead || op == FaultInjection::Op::OpenWrite) {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back({std::this_thread::get_id(), read, offset});
            }
            return hook && cataloguing.load() ? hook(op, path, offset) : 0;
        });
        EXPECT_EQ(facade::OpenCard(std::string(1, letter) + ":", ""), 0);
        facade::SetSourceKind(2);
        cataloguing.store(true);
        EXPECT_EQ(facade::LoadFileList(std::string()), recordings);
        cataloguing.store(false);
    }
    std::set<std::thread::id> beyondSectorZero{std::this_thread::get_id()};
    for (const Request& r : seen)
        if (r.read && r.offset != 0) beyondSectorZero.insert(r.thread);
    Requests counted;
    for (const Request& r : seen) {
        if (!beyondSectorZero.count(r.thread)) continue;  // the presence monitor
        ++(r.read ? counted.reads : counted.opens);
    }
    facade::CloseCard();
    facade::DestroyController(c);
    return counted;
}

// Mounting takes a handful of reads; each slot of the table one more (its
// first sector tells whether it holds a recording and carries the header),
// and each recording one more (its index's first sector, with the rest of a
// short index: the last entry gives its size). The device is opened only
// to check the password and to mount: the catalogue's readers start from a
// duplicate of the card's handle and keep it from slot to slot.
TEST(CardOpenRequests, MountTakesAFewReadsAndEachRecordingTwoAtMost) {
    const Requests four = OpenAndCatalogue(4);
    const Requests twelve = OpenAndCatalogue(12);
    // Two opens to check the password (the volume, then the disk that holds
    // the settings sector and gives the size), two to mount; one per reader
    // or per slot would add up to RecordingCatalogue::kCardSlotReaders more.
    EXPECT_LE(four.opens, 4);
    EXPECT_EQ(twelve.opens, four.opens);
    // The same card size, so the same table: eight recordings more cost one
    // read each beyond their slot's first sector.
    EXPECT_EQ(twelve.reads - four.reads, 8 * 1);
    // A 4 GiB card has 30 slots: eight reads to check the password and
    // mount at most, one per slot, one per recording.
    EXPECT_LE(four.reads, 8 + 30 + 4);
}

// Slots lie 128 MiB apart, so their reads cannot be merged: the catalogue
// keeps several in the reader's queue at once. Each read of a slot waits
// until another one has arrived (or a generous time has passed, so that a
// catalogue reading one slot at a time fails instead of hanging).
TEST(CardOpenRequests, TheCatalogueKeepsSeveralSlotReadsInFlight) {
    std::mutex mutex;
    std::condition_variable arrived;
    int inFlight = 0;
    int mostInFlight = 0;
    bool gaveUp = false;  // all three under the mutex
    // Slot reads only: the presence monitor reads sector 0.
    const Hook gate = [&](FaultInjection::Op op, const std::string&, uint64_t offset) {
        if (op != FaultInjection::Op::Read || offset == 0) return 0;
        std::unique_lock<std::mutex> lock(mutex);
        mostInFlight = std::max(mostInFlight, ++inFlight);
        arrived.notify_all();
        if (!gaveUp &&
            !arrived.wait_for(lock, std::chrono::seconds(5), [&] { return mostInFlight >= 2; }))
            gaveUp = true;
        --inFlight;
        return 0;
    };
    OpenAndCatalogue(4, gate);
    EXPECT_GE(mostInFlight, 2);
}

}  // namespace
}  // namespace zr::test
