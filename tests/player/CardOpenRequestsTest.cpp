// How many requests reach the card to mount it and catalogue its recordings:
// on a slow reader each one costs a round trip.
#include <gtest/gtest.h>

#include <atomic>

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

Requests OpenAndCatalogue(int recordings) {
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
    std::atomic<int> opens{0}, reads{0};
    {
        ScopedFault count([&](FaultInjection::Op op, const std::string& path, uint64_t) {
            if (path == image && op == FaultInjection::Op::Read) ++reads;
            if (path == image && op == FaultInjection::Op::OpenRead) ++opens;
            return 0;
        });
        EXPECT_EQ(facade::OpenCard(std::string(1, letter) + ":", ""), 0);
        facade::SetSourceKind(2);
        EXPECT_EQ(facade::LoadFileList(std::string()), recordings);
    }
    facade::CloseCard();
    facade::DestroyController(c);
    return {opens.load(), reads.load()};
}

// Mounting takes a handful of reads; each slot of the table one more (its
// first sector tells whether it holds a recording and carries the header),
// and each recording two more (its index's last entry gives its size). On a
// reader with 1 ms per request a card of 256 recordings therefore takes about
// 0.8 s to open (bench/card_open_bench).
TEST(CardOpenRequests, MountTakesAFewReadsAndEachRecordingThreeAtMost) {
    const Requests four = OpenAndCatalogue(4);
    const Requests twelve = OpenAndCatalogue(12);
    EXPECT_LE(four.opens, 3);
    EXPECT_EQ(twelve.opens, four.opens);  // one handle for the whole card
    // The same card size, so the same table: eight recordings more cost
    // two reads each beyond their slot's first sector.
    EXPECT_EQ(twelve.reads - four.reads, 8 * 2);
    // A 4 GiB card has 30 slots: a dozen reads to mount at most, one per
    // slot, two per recording.
    EXPECT_LE(four.reads, 12 + 30 + 4 * 2);
}

}  // namespace
}  // namespace zr::test
