// The card catalogue through the facade: slot order, lock flags and slot
// indexes from the card's table, grouping by key after the time order.
#include <gtest/gtest.h>

#include "platform/DiskTable.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "sim/DemoMaker.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

TEST(CardCatalogue, GroupsComeInTheOrderOfTheirFirstRecordingWithTheirLockFlags) {
    TempDir dir;
    const std::string image = dir.File("card.img");
    // Time order: keys 2, 1, 2, 1; the recordings of key 1 are locked.
    std::vector<sim::RecordingPlan> plans;
    // Each plan starts 60 seconds after the previous one, so the time order matches the slot order
    // 0 to 3.
    auto clock = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc).startTime;
    const uint8_t keys[] = {2, 1, 2, 1};
    for (uint8_t key : keys) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
        p.seconds = 1;
        p.startTime = clock;
        p.groupKey = key;
        // Only key 1 gets lock flag 0x08; the loop below checks it both through Locked() and as
        // the raw LockFlags value.
        p.lockFlags = key == 1 ? 0x08 : 0;
        clock = sim::RecordingPlan::AddSeconds(clock, 60);
        plans.push_back(p);
    }
    sim::DemoReport report;
    // The card is 4 GiB (4ull << 30 bytes).
    ASSERT_TRUE(sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report)) << report.error;
    // A returned 0 means registration failed; otherwise the letter becomes the drive name, for
    // example "E:".
    const char letter = DiskTable::Instance().RegisterSource(image);
    ASSERT_NE(letter, 0);

    ZRCtrl* c = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    ASSERT_NE(facade::CreatePlayer(c), nullptr);
    // The empty string is the password; 0 means the card opened.
    ASSERT_EQ(facade::OpenCard(std::string(1, letter) + ":", ""), 0);
    facade::SetSourceKind(2);
    ASSERT_EQ(facade::LoadFileList(std::string()), 4);

    struct Expected {
        const char* name;
        int slot;
        int key;
        bool locked;
    };
    // Rows are in catalogue order. Key 2's group comes first because its first recording is
    // earlier, but each entry keeps the slot it has in the table.
    const Expected expected[] = {
        {"PICT0001", 0, 2, false},
        {"PICT0003", 2, 2, false},
        {"PICT0002", 1, 1, true},
        {"PICT0004", 3, 1, true},
    };
    int status = -1;
    ZRFileInfo* e = facade::First(&status);
    EXPECT_EQ(status, 0);
    for (const auto& x : expected) {
        SCOPED_TRACE(x.name);
        ASSERT_NE(e, nullptr);
        // Only the first eight characters of the path are compared.
        EXPECT_EQ(e->Path.substr(0, 8), x.name);
        EXPECT_EQ(e->Header.SlotIndex, x.slot);
        EXPECT_EQ(e->Header.GroupKey, x.key);
        EXPECT_EQ(e->Locked(), x.locked);
        EXPECT_EQ(e->Header.LockFlags, x.locked ? 0x08 : 0);
        e = facade::Next(e);
    }
    // After the fourth entry Next must return null, so the catalogue holds no extra entries.
    EXPECT_EQ(e, nullptr);

    facade::CloseCard();
    facade::DestroyController(c);
}

}  // namespace
}  // namespace zr::test
