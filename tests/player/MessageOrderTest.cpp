// The messages a played card sends through the notifier, in the order the
// playback controller gives them: open, next recording, seek, stop, card
// removed. Every payload is owned by its message and goes with the last copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/DiskTable.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "present/CVideoCtx.h"
#include "sim/DemoMaker.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

class MessageOrder : public ::testing::Test {
  protected:
    void SetUp() override {
        ZRCtrl::ContextFactory factory;
        // Real renderers without a display: they post 8037 and the GPS state per frame.
        factory.video = [](ZRCtrl& ctrl, int channel, DisplayFrameBuffer*) {
            auto video = std::make_unique<CVideoCtx>(ctrl);
            if (!video->Init(nullptr, 0, channel)) return std::unique_ptr<VideoContextInstance>();
            return std::unique_ptr<VideoContextInstance>(std::move(video));
        };
        ZRCtrl::SetContextFactory(factory);
    }
    void TearDown() override {
        if (controller) facade::DestroyController(controller);
        facade::CloseCard();
        ZRCtrl::SetContextFactory({});
    }

    // Takes messages until `id` (with `value` unless any) arrives; false after 20 s.
    bool TakeUntil(int id, intptr_t value = kAny) {
        UiMessage m;
        while (notifier.Take(m, 20000)) {
            Record(m);
            if (m.Id == id && (value == kAny || m.Value == value)) return true;
        }
        return false;
    }
    void TakeAll() {
        UiMessage m;
        while (notifier.Take(m, 0)) Record(m);
    }
    void Record(const UiMessage& m) {
        seen.push_back(m.Id);
        values.push_back(m.Value);
        if (m.Payload) payloads.push_back(m.Payload);
        EXPECT_EQ(m.Sender, controller);
    }
    // Position of the first `id` from `from` on (seen.size() when none).
    size_t Find(int id, size_t from = 0, intptr_t value = kAny) const {
        for (size_t i = from; i < seen.size(); ++i)
            if (seen[i] == id && (value == kAny || values[i] == value)) return i;
        return seen.size();
    }
    size_t Count(int id, size_t from, size_t to) const {
        return static_cast<size_t>(
            std::count(seen.begin() + static_cast<ptrdiff_t>(from),
                       seen.begin() + static_cast<ptrdiff_t>(std::min(to, seen.size())), id));
    }

    static constexpr intptr_t kAny = INTPTR_MIN;
    TempDir dir;
    QueueNotifier notifier;
    ZRCtrl* controller = nullptr;
    std::vector<int> seen;
    std::vector<intptr_t> values;
    std::vector<std::shared_ptr<const MessagePayload>> payloads;
};

TEST_F(MessageOrder, OpenNextSeekStopAndCardRemovedReachTheNotifierInOrder) {
    const std::string image = dir.File("card.img");
    std::vector<sim::RecordingPlan> plans;
    auto clock = sim::RecordingPlan::ForKind(sim::PictureKind::Hd720).startTime;
    for (int i = 0; i < 2; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
        p.seconds = 2;
        p.startTime = clock;
        p.driveSecond = 2 * i;
        clock = sim::RecordingPlan::AddSeconds(clock, p.seconds);
        plans.push_back(p);
    }
    sim::DemoReport report;
    ASSERT_TRUE(sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report)) << report.error;
    const char letter = DiskTable::Instance().RegisterSource(image);
    ASSERT_NE(letter, 0);

    controller = facade::CreateController();
    facade::SetNotifyWindow(controller, &notifier, nullptr);
    ASSERT_NE(facade::CreatePlayer(controller), nullptr);
    ASSERT_EQ(facade::OpenCard(std::string(1, letter) + ":", ""), 0);
    facade::SetSourceKind(2);
    ASSERT_EQ(facade::LoadFileList(std::string()), 2);

    // Open: G-sensor head and samples, total frames, apply, position 0, then
    // the first frame's position and GPS state from the renderer.
    ASSERT_EQ(facade::PlayIndex(0), 0);
    ASSERT_TRUE(TakeUntil(msg::kGpsInfo));
    const size_t length = Find(msg::kTrackLength, 0, 60);
    ASSERT_LT(length, seen.size());
    EXPECT_LT(Find(msg::kGSensorInfo), length);
    EXPECT_EQ(seen[length + 1], msg::kTrackApply);
    EXPECT_EQ(seen[length + 2], msg::kFramePos);
    EXPECT_EQ(values[length + 2], 0);
    EXPECT_EQ(seen[length + 3], msg::kFramePos);  // the first frame, drawn
    const auto* info = [&]() -> const msg::GSensorInfo* {
        for (const auto& p : payloads)
            if (auto* i = dynamic_cast<const msg::GSensorInfo*>(p.get())) return i;
        return nullptr;
    }();
    ASSERT_NE(info, nullptr);
    EXPECT_GT(info->ByteCount, 0u);
    const size_t samplesAt = Find(msg::kGSensorData);
    ASSERT_LT(samplesAt, seen.size());

    // Next recording: its length, then the new index; every frame drawn
    // posted one position.
    ASSERT_EQ(facade::Play(), 0);
    const size_t playFrom = seen.size();
    ASSERT_TRUE(TakeUntil(msg::kPlayNext, 1));
    const size_t next = seen.size() - 1;
    EXPECT_LT(Find(msg::kTrackLength, playFrom, 60), next);
    EXPECT_GE(Count(msg::kFramePos, playFrom, next), 10u);
    EXPECT_EQ(Count(msg::kPlayNext, 0, next), 0u);

    // Seek while paused: the position, then the frame drawn there. A seek
    // lands on the whole second at or before the wanted frame, where sound
    // and picture pair up again.
    ASSERT_EQ(facade::Pause(), 0);
    TakeAll();
    const size_t seekFrom = seen.size();
    const int second = static_cast<int>(plans[1].fps);
    EXPECT_EQ(facade::SeekTo(second + 5), second);
    ASSERT_TRUE(TakeUntil(msg::kFramePos, second));
    ASSERT_TRUE(TakeUntil(msg::kFramePos, second));  // the renderer's, for the frame itself
    EXPECT_EQ(Find(msg::kPlayIdle, seekFrom), seen.size());

    // Stop: back to frame 0, drawn.
    ASSERT_EQ(facade::Stop(), 0);
    ASSERT_TRUE(TakeUntil(msg::kFramePos, 0));

    // The card goes away: the monitor tells the window to reset.
    ASSERT_EQ(::truncate(image.c_str(), 0), 0);
    ASSERT_TRUE(TakeUntil(msg::kSourceReset));

    // Payloads are typed and owned by their messages: dropping the last copy
    // frees each of them (ASan reports a double free or a leak).
    for (const auto& p : payloads) {
        const bool known = dynamic_cast<const msg::GpsNotice*>(p.get()) ||
                           dynamic_cast<const msg::GSensorInfo*>(p.get()) ||
                           dynamic_cast<const msg::GSensorSamples*>(p.get()) ||
                           dynamic_cast<const msg::UserDataRecord*>(p.get());
        EXPECT_TRUE(known);
    }
    std::vector<std::weak_ptr<const MessagePayload>> watch(payloads.begin(), payloads.end());
    facade::DestroyController(controller);
    controller = nullptr;
    TakeAll();
    payloads.clear();
    for (const auto& w : watch) EXPECT_TRUE(w.expired());
}

}  // namespace
}  // namespace zr::test
