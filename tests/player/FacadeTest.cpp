// The facade's own rules and the media controller's messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/SpeedTable.h"
#include "player/ClipBuilder.h"
#include "player/MediaPlayCtrl.h"
#include "player/QueueNotifier.h"
#include "player/UiMessages.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "support/RecordingFileWriter.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

TEST(Facade, VolumeLevels) {
    EXPECT_EQ(facade::VolumeForLevel(0), -10000);
    EXPECT_EQ(facade::VolumeForLevel(1), -1800);
    EXPECT_EQ(facade::VolumeForLevel(9), -200);
    EXPECT_EQ(facade::VolumeForLevel(12), 0);
}

TEST(Facade, SetSourceParsesCardAndFileSources) {
    ZRCtrl c;
    EXPECT_EQ(c.SetSource("  car2://1 "), 1);
    EXPECT_EQ(c.SourceText(), "1");
    EXPECT_EQ(c.SetSource("CAR2://1"), 0);
    EXPECT_EQ(c.SetSource("/media/clips/a.avi"), 0);
    EXPECT_EQ(c.SourceText(), "edia/clips/a.avi");
}

TEST(Facade, CreatePlayerTwiceAndSpeedDisplayIndex) {
    ZRCtrl* c = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    MediaPlayCtrl* p = facade::CreatePlayer(c);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(facade::CreatePlayer(c), p);
    // The labels' display speed indexes: X1/5 .. X1/2, X1, X2 .. X5.
    const int32_t display[speed::kCount] = {9, 8, 7, 6, 1, 2, 3, 4, 5};
    for (int s = 0; s < speed::kCount; ++s) {
        facade::SetSpeed(s);
        EXPECT_EQ(c->Settings().displaySpeedIndex.load(), display[s]) << "speed " << s;
    }
    EXPECT_EQ(c->Settings().displaySpeedIndex.load(), 5);
    facade::SetSpeed(0);
    EXPECT_EQ(c->Settings().displaySpeedIndex.load(), 9);
    facade::SetVolumeLevel(1);
    EXPECT_EQ(c->Volume(0), -1800);
    EXPECT_EQ(c->Volume(1), -1800);
    facade::DestroyController(c);
    EXPECT_EQ(facade::Player(), nullptr);
}

// A renderer that only counts the repaints asked of it.
struct CountingVideo : VideoContextInstance {
    int* refreshes;
    explicit CountingVideo(int* counter) : refreshes(counter) {}
    int ProcessFrame(const _frame_t&) override { return 0; }
    void Reset() override {}
    void Refresh() override { ++*refreshes; }
};

// A snapshot request goes to both channels and repaints them; it is refused
// without a target and while both channels still wait for the last one.
TEST(Facade, SnapshotRequestRepaintsBothChannelsOnce) {
    int refreshes[2] = {0, 0};
    ZRCtrl::ContextFactory factory;
    factory.video = [&refreshes](ZRCtrl&, int channel, DisplayFrameBuffer*) {
        return std::unique_ptr<VideoContextInstance>(
            std::make_unique<CountingVideo>(&refreshes[channel]));
    };
    ZRCtrl::SetContextFactory(factory);
    ZRCtrl* c = facade::CreateController();
    ASSERT_NE(facade::CreatePlayer(c), nullptr);  // makes the renderers
    EXPECT_EQ(facade::RequestSnapshot(false, 0, 0, ""), 0);
    EXPECT_EQ(refreshes[0] + refreshes[1], 0);
    EXPECT_EQ(facade::RequestSnapshot(false, 0, 0, "/tmp/shot"), 1);
    EXPECT_EQ(refreshes[0], 1);
    EXPECT_EQ(refreshes[1], 1);
    EXPECT_TRUE(c->Snapshot()->Requested(0));
    EXPECT_TRUE(c->Snapshot()->Requested(1));
    EXPECT_EQ(facade::RequestSnapshot(true, 0, 0, "/tmp/"), 0);  // both still pending
    EXPECT_EQ(refreshes[0], 1);
    facade::DestroyPlayer();
    facade::DestroyController(c);
    ZRCtrl::SetContextFactory({});
    EXPECT_EQ(facade::RequestSnapshot(false, 0, 0, "/tmp/shot"), 0);  // no controller
}

// Open, play two recordings to the end: the messages come in the order the
// controller tells them, on the thread that pumps the notifier.
TEST(Facade, PlaysAPlaylistToTheEndWithItsMessages) {
    TempDir dir;
    for (int i = 0; i < 2; ++i) {
        RecordingSpec spec;
        spec.seconds = 1;
        spec.startTime[4] = static_cast<uint8_t>(i);  // 10:00, 10:01
        spec.userDataSeconds = {0};
        ASSERT_TRUE(RecordingFileWriter::Write(dir.File("r" + std::to_string(i) + ".avi"), spec));
    }
    ZRCtrl* c = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    ASSERT_NE(facade::CreatePlayer(c), nullptr);
    ASSERT_EQ(facade::SetSourceKind(1), 0);
    ASSERT_EQ(facade::LoadFileList(dir.Path().string()), 2);
    ASSERT_EQ(facade::PlayIndex(0), 0);
    ASSERT_EQ(facade::Play(), 0);
    std::vector<std::pair<int, intptr_t>> seen;
    UiMessage m;
    bool idle = false;
    while (!idle && notifier.Take(m, 20000)) {
        seen.emplace_back(m.Id, msg::OwnsPayload(m.Id) ? 0 : m.Value);
        FreeMessagePayload(m);
        idle = m.Id == msg::kPlayIdle;
    }
    ASSERT_TRUE(idle);
    facade::DestroyController(c);

    auto at = [&](int id, intptr_t value, size_t from) {
        for (size_t i = from; i < seen.size(); ++i)
            if (seen[i].first == id && seen[i].second == value) return i;
        return seen.size();
    };
    // Open: total frames, apply, position 0.
    const size_t open = at(msg::kTrackLength, 10, 0);
    ASSERT_LT(open, seen.size());
    EXPECT_EQ(seen[open + 1].first, msg::kTrackApply);
    EXPECT_EQ(seen[open + 2], (std::pair<int, intptr_t>{msg::kFramePos, 0}));
    // Next recording: its length, then the new index; the end comes last.
    const size_t next = at(msg::kPlayNext, 1, open);
    ASSERT_LT(next, seen.size());
    EXPECT_LT(at(msg::kTrackLength, 10, open + 1), next);
    EXPECT_EQ(seen.back().first, msg::kPlayIdle);
    EXPECT_LT(at(msg::kUserData, 0, 0), seen.size());
}

TEST(ClipBuilding, GapsLocksAndDamageSplitClips) {
    auto entry = [](uint8_t minute, uint8_t second, uint32_t frames, uint8_t lock = 0,
                    uint8_t damaged = 0) {
        ZRFileInfo e;
        const uint8_t t[6] = {21, 5, 1, 10, minute, second};
        std::memcpy(e.Header.StartTime, t, 6);
        e.Header.FrameRate = 30;
        e.Header.TotalFrames = frames;
        e.Header.LockFlags = lock;
        e.Header.Damaged = damaged;
        e.Header.SizeMB = 10;
        return e;
    };
    // 0:00-1:00, then 2 s gap (same clip), then 3 s gap (new clip), a locked
    // one, an unlocked one, a damaged one.
    const std::vector<ZRFileInfo> list = {entry(0, 0, 1800), entry(1, 2, 1800),
                                          entry(2, 5, 1800), entry(3, 5, 1800, 0x02),
                                          entry(4, 5, 1800), entry(5, 5, 0, 0, 1)};
    const ClipList clips = BuildClips(list);
    const std::vector<int32_t> expected = {0, 0, 1, 2, 3, 4};
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(clips.records[i].clip, expected[i]) << i;
    EXPECT_EQ(clips.records[1].positionInClip, 2);
    EXPECT_EQ(clips.records[1].chainStart, clips.records[0].chainEnd);
    EXPECT_EQ(clips.rows[0].length, 122);
    EXPECT_EQ(clips.rows[0].sizeMB, 20);
    EXPECT_EQ(clips.rows[4].length, 0);
    EXPECT_TRUE(clips.rows[4].damaged);
    EXPECT_EQ(clips.records[2].clipFirstIndex, 2);
}

}  // namespace
}  // namespace zr::test
