// The second a presented frame belongs to: after a seek to a whole second the
// frame's time (from which the snapshot's name and the burnt-in stamp are
// made) is that second, at 30 fps (33333 us per frame) as at 25 fps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/RecordingTime.h"
#include "player/MediaPlayCtrl.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "present/COverlayController.h"
#include "sim/PcRecordingWriter.h"
#include "sim/RecordingPlan.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

// A renderer that keeps the time and number of each frame handed to it.
struct TimeRecorder : VideoContextInstance {
    std::vector<std::pair<int32_t, int64_t>>* frames;
    explicit TimeRecorder(std::vector<std::pair<int32_t, int64_t>>* out) : frames(out) {}
    int ProcessFrame(const _frame_t& f) override {
        frames->emplace_back(+f.FrameNumber, +f.Time);  // copies: the fields are packed
        return 0;
    }
    void Reset() override {}
    void Refresh() override {}
};

// Plays recordings through the facade with a renderer that keeps the frames
// of the first channel; the factory is reset when it goes.
struct FrameTimePlayer {
    std::vector<std::pair<int32_t, int64_t>> frames, unused;
    FrameTimePlayer() {
        ZRCtrl::ContextFactory factory;
        factory.video = [this](ZRCtrl&, int channel, void*) {
            return std::unique_ptr<VideoContextInstance>(
                std::make_unique<TimeRecorder>(channel == 0 ? &frames : &unused));
        };
        ZRCtrl::SetContextFactory(factory);
    }
    ~FrameTimePlayer() { ZRCtrl::SetContextFactory({}); }
    FrameTimePlayer(const FrameTimePlayer&) = delete;
    FrameTimePlayer& operator=(const FrameTimePlayer&) = delete;
    // Loads `path` as a PC file; the controller to destroy, or null.
    static ZRCtrl* Load(const std::string& path, QueueNotifier& notifier) {
        ZRCtrl* controller = facade::CreateController();
        facade::SetNotifyWindow(controller, &notifier, nullptr);
        if (!facade::CreatePlayer(controller) || facade::SetSourceKind(1) != 0 ||
            facade::LoadFile(path) != 1) {
            facade::DestroyController(controller);
            return nullptr;
        }
        return controller;
    }
};

TEST(FrameTime, WholeSecondOfAPtsAtTheRecordingsFrameRate) {
    const struct {
        int64_t pts;
        int32_t rate;
        int64_t second;
    } cases[] = {
        {999990000, 30, 1},      // frame 30 at 33333 us per frame
        {2999970000, 30, 3},     // frame 90
        {99999000000, 30, 100},  // frame 3000: 1 ms short of 100 s
        {966657000, 30, 0},      // frame 29
        {1033323000, 30, 1},     // frame 31
        {1000000000, 25, 1},     // frame 25 at 40000 us
        {960000000, 25, 0},      // frame 24
        {1999999999, 0, 1},      // no rate: whole seconds of the Pts
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameSecond(c.pts, c.rate), c.second) << c.pts << " at " << c.rate;
}

TEST(FrameTime, SeeksToWholeSecondsGiveThatSecondsNameAndStamp) {
    FrameTimePlayer player;
    auto& frames = player.frames;
    const struct {
        uint32_t fps;
        int seconds[3];
        const char* names[3];   // snapshot name stamp
        const char* stamps[3];  // burnt-in date stamp
    } cases[] = {
        {30,
         {1, 2, 5},
         {"20210501-10-00-01", "20210501-10-00-02", "20210501-10-00-05"},
         {"2021/05/01 10:00:01", "2021/05/01 10:00:02", "2021/05/01 10:00:05"}},
        {25,
         {1, 3, 5},
         {"20210501-10-00-01", "20210501-10-00-03", "20210501-10-00-05"},
         {"2021/05/01 10:00:01", "2021/05/01 10:00:03", "2021/05/01 10:00:05"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Recorded as the recorder lays out a second: its frames, then its sound.
        sim::RecordingPlan plan = sim::RecordingPlan::ForKind(
            c.fps == 25 ? sim::PictureKind::HalfHeightPal : sim::PictureKind::Hd720);
        ASSERT_EQ(plan.fps, c.fps);
        plan.seconds = 6;
        plan.startTime = {21, 5, 1, 10, 0, 0};
        const std::string path = dir.File("clip.avi");
        sim::PcRecordingWriter writer;
        ASSERT_TRUE(writer.Write(path, plan).ok);
        QueueNotifier notifier;
        ZRCtrl* controller = FrameTimePlayer::Load(path, notifier);
        ASSERT_NE(controller, nullptr);
        for (int i = 0; i < 3; ++i) {
            frames.clear();
            const int target = c.seconds[i] * static_cast<int>(c.fps);
            ASSERT_EQ(facade::SeekTo(target), target);
            ASSERT_FALSE(frames.empty()) << c.fps;
            EXPECT_EQ(frames.back().first, target);
            const int64_t time = frames.back().second;
            EXPECT_EQ(COverlayController::FormatTime(time, "%Y%m%d-%H-%M-%S"), c.names[i])
                << c.fps << " fps, frame " << target;
            EXPECT_EQ(COverlayController::FormatTime(time, "%Y/%m/%d %H:%M:%S"), c.stamps[i])
                << c.fps << " fps, frame " << target;
        }
        facade::DestroyController(controller);
    }
}

// A recording whose start the recorder never wrote (an impossible date):
// its frames carry no time, so neither the burnt-in stamp nor any output
// shows a made-up date of 1970.
TEST(FrameTime, AnUnknownStartGivesFramesWithoutATime) {
    EXPECT_EQ(TimeInRecording(-1, 0), -1);
    EXPECT_EQ(TimeInRecording(-1, 5), -1);
    EXPECT_EQ(TimeInRecording(1000, 5), 1005);
    EXPECT_EQ(COverlayController::DisplayStamp(-1), "----/--/--  --:--:--");
    EXPECT_NE(COverlayController::DisplayStamp(0), COverlayController::DisplayStamp(-1));

    FrameTimePlayer player;
    auto& frames = player.frames;
    TempDir dir;
    sim::RecordingPlan plan = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
    plan.seconds = 3;
    plan.startTime = {24, 255, 1, 10, 0, 0};  // month 255
    const std::string path = dir.File("clip.avi");
    sim::PcRecordingWriter writer;
    ASSERT_TRUE(writer.Write(path, plan).ok);
    QueueNotifier notifier;
    ZRCtrl* controller = FrameTimePlayer::Load(path, notifier);
    ASSERT_NE(controller, nullptr);
    const int target = 2 * static_cast<int>(plan.fps);
    ASSERT_EQ(facade::SeekTo(target), target);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().first, target);
    EXPECT_EQ(frames.back().second, -1);
    facade::DestroyController(controller);
}

}  // namespace
}  // namespace zr::test
