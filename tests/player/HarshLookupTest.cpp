// The player answers "where did this recording brake hard" for any entry of
// the list, not only the one playing, so the map can mark a whole clip.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/DiskTable.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "sim/DemoMaker.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

TEST(HarshLookup, MarksTheBrakingSecondOfEachRecordingThatBrakes) {
    TempDir dir;
    std::vector<sim::RecordingPlan> plans;
    auto clock = sim::RecordingPlan::ForKind(sim::PictureKind::Hd720).startTime;
    for (int i = 0; i < 3; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(sim::PictureKind::Hd720);
        p.seconds = 4;
        p.startTime = clock;
        p.hardBraking = i != 1;  // the first and last brake, the middle one does not
        clock = sim::RecordingPlan::AddSeconds(clock, p.seconds);
        plans.push_back(p);
    }
    const std::string files = dir.File("files");
    sim::DemoReport report;
    ASSERT_TRUE(sim::DemoMaker::MakeFiles(files, plans, report)) << report.error;

    ZRCtrl* c = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    ASSERT_NE(facade::CreatePlayer(c), nullptr);
    facade::SetSourceKind(1);
    ASSERT_EQ(facade::LoadFileList(files), 3);

    const int fps = static_cast<int>(plans[0].fps);
    const int brakingFrom = static_cast<int>(plans[0].seconds / 2) * fps;  // half-way through
    for (int index : {0, 2}) {
        const std::vector<int> frames = facade::GetHarshFrames(index, 0.5);
        ASSERT_FALSE(frames.empty()) << index;
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
        EXPECT_GE(frames.front(), brakingFrom) << index;
        EXPECT_LT(frames.back(), brakingFrom + 2 * fps) << index;
    }
    EXPECT_TRUE(facade::GetHarshFrames(1, 0.5).empty());
    // Past 2.5 g nothing is harsh enough; a list entry that is not there has no marks.
    EXPECT_TRUE(facade::GetHarshFrames(0, 3.0).empty());
    EXPECT_TRUE(facade::GetHarshFrames(3, 0.5).empty());
    EXPECT_TRUE(facade::GetHarshFrames(-1, 0.5).empty());

    facade::DestroyPlayer();
    facade::DestroyController(c);
}

}  // namespace
}  // namespace zr::test
