// A KML job reads the GPS blocks with codecs of its own while the UI thread
// asks the player for the GPS data of other recordings (run under TSan).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/DiskTable.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "sim/DemoMaker.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

// Four back-to-back 2-second recordings have drive seconds 0, 2, 4 and 6, so the recording clock
// and the drive time advance together.
TEST(KmlLookup, JobAndUiThreadReadGpsDataAtOnce) {
    TempDir dir;
    const std::string image = dir.File("card.img");
    std::vector<sim::RecordingPlan> plans;
    auto clock = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc).startTime;
    for (int i = 0; i < 4; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
        p.seconds = 2;
        p.startTime = clock;
        p.driveSecond = 2 * static_cast<uint32_t>(i);
        clock = sim::RecordingPlan::AddSeconds(clock, p.seconds);
        plans.push_back(p);
    }
    sim::DemoReport report;
    ASSERT_TRUE(sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report)) << report.error;
    // Registering the image gives it a drive letter, and 0 means the image could not be
    // registered.
    const char letter = DiskTable::Instance().RegisterSource(image);
    ASSERT_NE(letter, 0);

    ZRCtrl* c = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    ASSERT_NE(facade::CreatePlayer(c), nullptr);
    ASSERT_EQ(facade::OpenCard(std::string(1, letter) + ":", ""), 0);
    facade::SetSourceKind(2);
    ASSERT_EQ(facade::LoadFileList(std::string()), 4);

    // Reading recording 3 before any job runs gives the point count that every later, concurrent
    // read must match.
    std::vector<GPSPoint> alone;
    ASSERT_TRUE(facade::GetGPSData(alone, 3, 1));

    JobEntry entry;
    // The job covers recordings 0 to 2 only, so the UI thread's reads of recording 3 never touch a
    // recording the job is reading.
    entry.First = 0;
    entry.Count = 3;
    ASSERT_TRUE(entry.SetPath(dir.File("track")));
    ASSERT_TRUE(facade::KmlByGroup(&entry, 1, 0));
    // The UI thread keeps asking for recording 3 until the job has ended.
    int asked = 0;
    UiMessage m;
    bool ended = false;
    // Each pass reads recording 3 once, then drains the notifier without waiting; kError also ends
    // the loop, but it fails the test.
    while (!ended) {
        std::vector<GPSPoint> points;
        ASSERT_TRUE(facade::GetGPSData(points, 3, 1));
        EXPECT_EQ(points.size(), alone.size());
        ++asked;
        while (notifier.Take(m, 0))
            if (m.Id == msg::kJobDone || m.Id == msg::kError) {
                EXPECT_EQ(m.Id, msg::kJobDone);
                ended = true;
            }
    }
    EXPECT_GT(asked, 0);
    EXPECT_EQ(c->JobRunner().Outcome(), JobOutcome::Succeeded);
    // The job writes to the path it was given with .kml appended.
    ASSERT_TRUE(std::filesystem::exists(dir.File("track.kml")));
    EXPECT_GT(std::filesystem::file_size(dir.File("track.kml")), 200u);
    facade::CloseCard();
    facade::DestroyController(c);
}

}  // namespace
}  // namespace zr::test
