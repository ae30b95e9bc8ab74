// The playback engine with real recordings on disk, a virtual clock and a
// recording stand-in for presentation.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/EngineTestSupport.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

class PlayCtrlTest : public ::testing::Test {
  protected:
    // n recordings of `seconds` at 10 fps; entry `bad` (if any) is not MJPEG.
    std::vector<ListFileInfo> MakePlaylist(int n, uint32_t seconds = 3, int bad = -1) {
        std::vector<ListFileInfo> list;
        for (int i = 0; i < n; ++i) {
            RecordingSpec spec;
            spec.seconds = seconds;
            if (i == bad) spec.handler = FourCC("XVID");
            const std::string path = dir.File("rec" + std::to_string(i) + ".avi");
            EXPECT_TRUE(RecordingFileWriter::Write(path, spec));
            list.push_back({path, 0});
        }
        return list;
    }

    // A 30 fps recording of `seconds`; frameBytes pads each frame to that size.
    std::string WriteThirtyFps(const std::string& name, uint32_t seconds, uint32_t frameBytes = 0) {
        RecordingSpec spec;
        spec.fps = 30;
        spec.seconds = seconds;
        spec.frameBytes = frameBytes;
        const std::string path = dir.File(name);
        EXPECT_TRUE(RecordingFileWriter::Write(path, spec));
        return path;
    }

    static std::vector<int> EventTypes(RecordingPlayer& p) {
        std::vector<int> types;
        for (const auto& e : p.Events()) types.push_back(e.first);
        return types;
    }

    TempDir dir;
    VirtualClock clock;
};

// Frames leave at their scaled due times: between two presented frames the
// clock moved by f x (difference of their presentation times).
TEST_F(PlayCtrlTest, FramesLeaveAtTheirDueTimesAtEverySpeed) {
    for (int s = 0; s < speed::kCount; ++s) {
        SCOPED_TRACE("speed index " + std::to_string(s));
        RecordingPlayer p(clock);
        p.SetPlaylist(MakePlaylist(1));
        ASSERT_EQ(p.PlayIndex(0), 0);
        p.SetSpeed(s);
        p.ClearRecords();
        ASSERT_EQ(p.Play(), 0);
        ASSERT_TRUE(p.WaitEndHandled());

        std::vector<Presented> frames = p.Frames();
        // The last picture is the end handling's return to frame 0.
        ASSERT_GE(frames.size(), 3u);
        ASSERT_EQ(frames.back().frame, 0);
        frames.pop_back();
        const double f = speed::Factor(s);
        // At normal speed the first second's sound starts with the first
        // frame after the open, which moves the clock once: timing is
        // checked from there on.
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GT(frames[i].frame, frames[i - 1].frame);
            if (i == 1 && s == speed::kNormal) continue;
            const double due = f * (frames[i].pts - frames[i - 1].pts) / 1e6;
            EXPECT_NEAR(static_cast<double>(frames[i].at - frames[i - 1].at), due, 3.0)
                << "frame " << frames[i].frame;
        }
        // Frame 0 showed when the recording opened. Up to normal speed every
        // other frame is shown; faster ones skip but reach the end.
        EXPECT_EQ(frames.front().frame, 1);
        if (s <= speed::kNormal) {
            EXPECT_EQ(frames.size(), 29u);
        }
        EXPECT_GE(frames.back().frame, 25);
        EXPECT_EQ(p.State(), PlayCtrl::kPaused);
    }
}

// At 30 fps a frame is due at a fraction of a millisecond: the last part of
// the wait must still be a sleep, not a run of zero-length sleeps.
TEST_F(PlayCtrlTest, TheWaitForAFrameDueWithinTwoMillisecondsSleeps) {
    const std::string path = WriteThirtyFps("thirty.avi", 2);
    RecordingPlayer p(clock);
    p.SetPlaylist({{path, 0}});
    ASSERT_EQ(p.PlayIndex(0), 0);
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitEndHandled());
    EXPECT_GE(p.Frames().size(), 50u);
    EXPECT_EQ(clock.ZeroSleeps(), 0);
}

// Waiting for a frame takes a sleep or two, not a run of ever shorter ones:
// every sleep is a wake-up of the playback thread, paid in CPU 30 times a
// second. The clock waits for the reader, so no frame is missing when due.
TEST_F(PlayCtrlTest, EachFrameIsWaitedForWithAtMostTwoSleeps) {
    const std::string path = WriteThirtyFps("thirty.avi", 3);
    RecordingPlayer p(clock);
    p.SetPlaylist({{path, 0}});
    ASSERT_EQ(p.PlayIndex(0), 0);
    p.SetSpeed(3);  // half speed: no sound moves the clock
    clock.SetGate(
        [&p] { return p.Rings().VideoCount() >= 4 || p.ReaderReadToEnd() || !p.IsPlaying(); });
    p.ClearRecords();
    const int before = clock.Sleeps();
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitEndHandled());
    clock.SetGate({});
    const int sleeps = clock.Sleeps() - before;
    const size_t frames = p.Frames().size();
    EXPECT_GE(frames, 80u);
    EXPECT_LE(static_cast<size_t>(sleeps), 2 * frames) << sleeps << " sleeps for " << frames;
}

// A presentation that takes real time for each frame (2 ms), as decoding
// does: a reader that waits for it by looking every millisecond shows up in
// the count of polls.
class SlowlyPresentingPlayer : public RecordingPlayer {
  public:
    using RecordingPlayer::RecordingPlayer;

  protected:
    int OnVideoFrame(AVIVideoFrame* f) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return RecordingPlayer::OnVideoFrame(f);
    }
};

// Frames large enough for the reader to go round its pool several times:
// waiting for the playback to free the pool's start, the reader sleeps until
// a frame is taken instead of looking again every millisecond, and so it
// does for the rings to run empty at the end. (Each frame read ahead of the
// first second may still cost one poll, the prefetch's delay costs 50.)
TEST_F(PlayCtrlTest, TheReaderWaitsForThePoolToWrapWithoutPolling) {
    const uint32_t frameBytes = 256 * 1024;  // 240 frames: 60 MiB through a pool of about 22
    const std::string path = WriteThirtyFps("large.avi", 8, frameBytes);
    SlowlyPresentingPlayer p(clock);
    p.SetPlaylist({{path, 0}});
    ASSERT_EQ(p.PlayIndex(0), 0);
    p.SetSpeed(3);
    clock.SetGate(
        [&p] { return p.Rings().VideoCount() >= 4 || p.ReaderReadToEnd() || !p.IsPlaying(); });
    p.ClearRecords();
    ASSERT_EQ(p.Play(), 0);
    // Counted from the second picture on: starting a run waits in polls.
    ASSERT_TRUE(p.WaitFrames(2));
    const int before = clock.Polls();
    ASSERT_TRUE(p.WaitEndHandled());
    clock.SetGate({});
    const int polls = clock.Polls() - before;
    const size_t frames = p.Frames().size();
    EXPECT_LT(p.Rings().VideoSpan(), 240u * frameBytes / 2);
    EXPECT_GE(frames, 230u);
    EXPECT_LE(static_cast<size_t>(polls), frames) << polls << " polls for " << frames;
}

TEST_F(PlayCtrlTest, PauseAndPlayResumeAtTheStartOfTheSecond) {
    RecordingPlayer p(clock);
    p.SetPlaylist(MakePlaylist(1, 4));
    ASSERT_EQ(p.PlayIndex(0), 0);
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitFrames(17));
    ASSERT_EQ(p.Pause(), 0);
    EXPECT_EQ(p.State(), PlayCtrl::kPaused);
    const int last = p.Frames().back().frame;
    ASSERT_GE(last, 10);
    p.ClearRecords();
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitFrames(1));
    p.Stop();
    EXPECT_EQ(p.Frames().front().frame, last / 10 * 10);
    const auto types = EventTypes(p);
    EXPECT_NE(std::find(types.begin(), types.end(), PlayCtrl::kEventStopped), types.end());
}

TEST_F(PlayCtrlTest, SeekLandsOnWholeSeconds) {
    RecordingPlayer p(clock);
    p.SetPlaylist(MakePlaylist(1, 4));
    ASSERT_EQ(p.PlayIndex(0), 0);
    // Paused: the frame at the new position shows and the state is paused.
    p.ClearRecords();
    EXPECT_EQ(p.SeekTo(25), 20);
    EXPECT_EQ(p.State(), PlayCtrl::kPaused);
    ASSERT_EQ(p.Frames().size(), 1u);
    EXPECT_EQ(p.Frames()[0].frame, 20);
    // Playing: the request comes back and the loop seeks.
    p.ClearRecords();
    ASSERT_EQ(p.SeekTo(0), 0);
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitFrames(3));
    EXPECT_EQ(p.SeekTo(37), 37);
    ASSERT_TRUE(p.WaitEvent(PlayCtrl::kEventSeek));
    ASSERT_TRUE(p.WaitEndHandled());
    bool seekSeen = false;
    for (const auto& e : p.Events())
        if (e.first == PlayCtrl::kEventSeek && e.second == 30) seekSeen = true;
    EXPECT_TRUE(seekSeen);
    const auto frames = p.Frames();
    bool after = false;
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i].frame == 30 && frames[i - 1].frame < 30) after = true;
    EXPECT_TRUE(after);
}

// The second recording follows without a gap; the index event carries it;
// the end comes after the last one.
TEST_F(PlayCtrlTest, ContinuesSeamlesslyIntoTheNextRecording) {
    RecordingPlayer p(clock);
    p.SetPlaylist(MakePlaylist(3, 2));
    ASSERT_EQ(p.PlayIndex(0), 0);
    // Half speed: sound is silenced, so only the video clock paces.
    p.SetSpeed(3);
    // Virtual time waits while the next recording is opened and read (on a
    // busy machine that can take longer than the frames left to play).
    clock.SetGate([&p] {
        return p.Rings().VideoCount() > 0 || !p.IsPlaying() ||
               (p.ReaderReadToEnd() && p.CurrentIndex() == 2);
    });
    p.ClearRecords();
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitEndHandled());
    clock.SetGate({});
    auto frames = p.Frames();
    frames.pop_back();  // frame 0 after the end
    // Frame 0 of the first recording showed when it opened.
    ASSERT_EQ(frames.size(), 59u);
    for (size_t i = 1; i < frames.size(); ++i) {
        // Recording k's first frame is due one frame after the last of k - 1.
        EXPECT_NEAR(static_cast<double>(frames[i].at - frames[i - 1].at), 200.0, 3.0) << i;
    }
    EXPECT_EQ(frames[19].index, 1);
    EXPECT_EQ(frames[19].frame, 0);
    EXPECT_EQ(frames[39].index, 2);
    std::vector<intptr_t> indexes;
    for (const auto& e : p.Events())
        if (e.first == PlayCtrl::kEventIndex) indexes.push_back(e.second);
    EXPECT_EQ(indexes, (std::vector<intptr_t>{1, 2}));
    const auto types = EventTypes(p);
    const auto end = std::find(types.begin(), types.end(), PlayCtrl::kEventEnd);
    ASSERT_NE(end, types.end());
    // Nothing of a next recording after the end.
    EXPECT_EQ(std::find(end, types.end(), PlayCtrl::kEventIndex), types.end());
    EXPECT_EQ(p.CurrentIndex(), 2);
}

TEST_F(PlayCtrlTest, SkipsARecordingThatIsNotMjpeg) {
    RecordingPlayer p(clock);
    p.SetPlaylist(MakePlaylist(3, 1, 1));
    ASSERT_EQ(p.PlayIndex(0), 0);
    p.SetSpeed(3);  // no sound resynchronisation in the way
    // Virtual time waits while the reader moves past the refused recording.
    clock.SetGate([&p] {
        return p.Rings().VideoCount() > 0 || !p.IsPlaying() ||
               (p.ReaderReadToEnd() && p.CurrentIndex() == 2);
    });
    p.ClearRecords();
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitEndHandled());
    clock.SetGate({});
    std::vector<std::pair<int, intptr_t>> seen;
    for (const auto& e : p.Events())
        if (e.first == PlayCtrl::kEventIndex || e.first == PlayCtrl::kEventTotalFrames)
            seen.push_back(e);
    // Past the second (total 0, index 1), then into the third (10 frames, index 2).
    const std::vector<std::pair<int, intptr_t>> expected = {{PlayCtrl::kEventTotalFrames, 0},
                                                            {PlayCtrl::kEventIndex, 1},
                                                            {PlayCtrl::kEventTotalFrames, 10},
                                                            {PlayCtrl::kEventIndex, 2}};
    EXPECT_EQ(seen, expected);
    auto frames = p.Frames();
    frames.pop_back();
    // The reader waits for the rings to drain before it moves past the
    // refused recording; the third still plays to its end.
    EXPECT_GE(frames.size(), 15u);
    EXPECT_EQ(frames.back().index, 2);
    EXPECT_EQ(frames.back().frame, 9);
}

TEST_F(PlayCtrlTest, RepeatRangeLoopsBackToItsFirstRecording) {
    RecordingPlayer p(clock);
    p.SetPlaylist(MakePlaylist(3, 1));
    ASSERT_EQ(p.SetRepeatRange(1, 2), 1);
    ASSERT_EQ(p.PlayIndex(1), 0);
    ASSERT_TRUE(p.RepeatOn());
    ASSERT_EQ(p.Play(), 0);
    // 1, 2, 1, 2, ...: wait for the fourth recording change.
    for (int i = 0; i < 60; ++i) {
        int changes = 0;
        for (const auto& e : p.Events())
            if (e.first == PlayCtrl::kEventIndex) ++changes;
        if (changes >= 3) break;
        p.WaitFrames(p.Frames().size() + 5, 2);
    }
    p.Stop();
    std::vector<intptr_t> indexes;
    for (const auto& e : p.Events())
        if (e.first == PlayCtrl::kEventIndex) indexes.push_back(e.second);
    ASSERT_GE(indexes.size(), 3u);
    EXPECT_EQ(indexes[0], 2);
    EXPECT_EQ(indexes[1], 1);
    EXPECT_EQ(indexes[2], 2);
    // Out-of-range values turn it off.
    EXPECT_EQ(p.SetRepeatRange(-1, 2), 0);
    EXPECT_FALSE(p.RepeatOn());
    EXPECT_EQ(p.SetRepeatRange(0, 3), 0);
}

TEST_F(PlayCtrlTest, RefusalsAndResultsWithoutARecording) {
    RecordingPlayer p(clock);
    EXPECT_EQ(p.Play(), 1);
    EXPECT_EQ(p.Pause(), 1);
    EXPECT_EQ(p.Stop(), 1);
    EXPECT_EQ(p.PlayIndex(0), -1);
    p.SetPlaylist(MakePlaylist(2, 1, 1));
    EXPECT_EQ(p.PlayIndex(2), -1);
    EXPECT_EQ(p.PlayIndex(1), -2);  // not MJPEG
    EXPECT_EQ(p.State(), PlayCtrl::kNone);
    EXPECT_EQ(p.OpenSingle(dir.File("missing.avi")), 1);
    EXPECT_EQ(p.PlayIndex(0), 0);
    EXPECT_EQ(p.State(), PlayCtrl::kStopped);
    p.SetSpeed(9);
    EXPECT_EQ(p.SpeedIndex(), 4);
}

// Stopping, closing and destroying while all three threads run.
// Holds the playback thread in its end announcement for a while, as a busy
// front end may, so that whatever the test does on the announcement happens
// while the thread still has its return to the first picture ahead of it.
class EndHoldingPlayer : public RecordingPlayer {
  public:
    using RecordingPlayer::RecordingPlayer;
    bool WaitEndAnnounced() {
        for (int i = 0; i < 20000 && !m_endAnnounced.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_endAnnounced.load();
    }

  protected:
    int OnEvent(int type, intptr_t arg) override {
        const int r = RecordingPlayer::OnEvent(type, arg);
        if (type == kEventEnd) {
            m_endAnnounced.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return r;
    }

  private:
    std::atomic<bool> m_endAnnounced{false};
};

// Opening another recording or seeking on the end announcement waits for the
// playback thread's return to the first picture: the decoder is not closed
// under it, and the seek is the last word.
TEST_F(PlayCtrlTest, ActingOnTheEndWaitsForTheEndingPlaybackThread) {
    const auto list = MakePlaylist(2, 2);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open another recording" : "seek");
        EndHoldingPlayer p(clock);
        p.SetPlaylist(list);
        ASSERT_EQ(p.PlayIndex(1), 0);
        ASSERT_EQ(p.Play(), 0);
        ASSERT_TRUE(p.WaitEndAnnounced());
        if (open)
            ASSERT_EQ(p.PlayIndex(0), 0);
        else
            EXPECT_EQ(p.SeekTo(10), 10);
        const auto types = EventTypes(p);
        const auto end = std::find(types.begin(), types.end(), PlayCtrl::kEventEnd);
        ASSERT_NE(end, types.end());
        // The ending thread's return to frame 0 comes first, then what the test did.
        const auto endSeek = std::find(end, types.end(), PlayCtrl::kEventSeek);
        ASSERT_NE(endSeek, types.end());
        const int next = open ? PlayCtrl::kEventClosed : PlayCtrl::kEventSeek;
        EXPECT_NE(std::find(endSeek + 1, types.end(), next), types.end());
        EXPECT_EQ(std::find(end, endSeek, PlayCtrl::kEventClosed), endSeek);
        if (!open) {
            EXPECT_EQ(p.Events().back(), (std::pair<int, intptr_t>{PlayCtrl::kEventSeek, 10}));
            EXPECT_EQ(p.Frames().back().frame, 10);
        }
    }
}

TEST_F(PlayCtrlTest, StopCloseAndDestroyWhilePlayingNeverHang) {
    const auto list = MakePlaylist(3, 2);
    for (int round = 0; round < 3; ++round) {
        auto p = std::make_unique<RecordingPlayer>(clock);
        p->SetPlaylist(list);
        ASSERT_EQ(p->PlayIndex(0), 0);
        ASSERT_EQ(p->Play(), 0);
        ASSERT_TRUE(p->WaitFrames(static_cast<size_t>(5 + round * 9)));
        if (round == 0) {
            EXPECT_EQ(p->Stop(), 0);
            EXPECT_EQ(p->State(), PlayCtrl::kPaused);
            EXPECT_FALSE(p->IsPlaying());
        } else if (round == 1) {
            p->SetSpeed(8);
            EXPECT_EQ(p->CloseFile(), 0);
            EXPECT_FALSE(p->IsOpen());
        }
        p.reset();  // round 2: destroyed while playing
    }
}

TEST_F(PlayCtrlTest, BackToNormalSpeedRestartsAtTheShownFrame) {
    RecordingPlayer p(clock);
    p.SetPlaylist(MakePlaylist(1, 4));
    ASSERT_EQ(p.PlayIndex(0), 0);
    p.SetSpeed(6);
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitFrames(8));
    p.SetSpeed(4);
    ASSERT_TRUE(p.WaitEvent(PlayCtrl::kEventSpeed));
    ASSERT_TRUE(p.WaitEndHandled());
    std::vector<intptr_t> speeds;
    for (const auto& e : p.Events())
        if (e.first == PlayCtrl::kEventSpeed) speeds.push_back(e.second);
    EXPECT_EQ(speeds.back(), 4);
    // Every frame is presented after the return to normal speed.
    auto frames = p.Frames();
    EXPECT_EQ(frames[frames.size() - 2].frame, 39);
}

// A machine too busy to decode every picture in time: each takes 40 ms of a
// 33 ms frame period, every seventh 60 ms. Pictures that would come late are
// skipped rather than shown behind the sound, so every picture shown stays
// within 40 ms of the sound, the picture never stands still for long, and
// the recording ends on time. The virtual clock waits for the reader, so the
// result is the same on any machine.
TEST_F(PlayCtrlTest, OnABusyMachineLatePicturesAreSkippedAndStayWithin40MsOfTheSound) {
    RecordingSpec spec;
    spec.fps = 30;
    spec.seconds = 10;
    const std::string path = dir.File("busy.avi");
    ASSERT_TRUE(RecordingFileWriter::Write(path, spec));
    RecordingPlayer p(clock);
    p.SetPlaylist({{path, 0}});
    ASSERT_EQ(p.PlayIndex(0), 0);
    p.SetRenderCost([](int frame) { return frame % 7 == 3 ? 60u : 40u; });
    clock.SetGate(
        [&p] { return p.Rings().VideoCount() >= 4 || p.ReaderReadToEnd() || !p.IsPlaying(); });
    p.ClearRecords();
    const int64_t start = clock.NowMs();
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitEndHandled(60));
    clock.SetGate({});

    std::vector<Presented> frames = p.Frames();
    ASSERT_GE(frames.size(), 3u);
    frames.pop_back();  // the end handling's return to frame 0
    int compared = 0;
    int64_t worst = 0;
    int64_t longestStill = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        longestStill = std::max(longestStill, frames[i].at - frames[i - 1].at);
        const int64_t sound = p.SoundPtsAt(frames[i].at);
        if (sound < 0) continue;
        const int64_t offset = frames[i].pts / 1000000 - sound;
        if (std::llabs(offset) > std::llabs(worst)) worst = offset;
        ++compared;
    }
    EXPECT_LE(std::llabs(worst), 40) << "worst offset of a picture from the sound, ms";
    EXPECT_GT(compared, 150);
    // Some were skipped, most were shown, and the last one came at the end.
    EXPECT_LT(frames.size(), 290u);
    EXPECT_GT(frames.size(), 200u);
    EXPECT_LE(longestStill, 140);
    EXPECT_GE(frames.back().frame, 290);
    EXPECT_NEAR(static_cast<double>(frames.back().at - start), 10000.0, 150.0);
}

// While playing, a seek shows the picture at the new position as soon as the
// reader has it: the run waits for its first frame, not for a fixed fill.
// Nor does it sleep on until the frame in hand is due, nor wait for the
// reader (to stop, to start, for its first frame)
// in polls longer than a millisecond: a 10 ms poll added its length to
// every seek. One recording opened alone (nothing to prefetch), long enough
// that the reader never nears its end (where it waits for the playback in
// longer polls).
TEST_F(PlayCtrlTest, ASeekWhilePlayingShowsTheNewPositionWithoutAFixedFill) {
    RecordingPlayer p(clock);
    ASSERT_EQ(p.OpenSingle(MakePlaylist(1, 600)[0].Path), 0);
    ASSERT_EQ(p.Play(), 0);
    ASSERT_TRUE(p.WaitFrames(3));
    // Several seeks: the reader may have its first frame before it is
    // looked for at all.
    for (const int second : {10, 20, 30, 40}) {
        p.ClearRecords();
        clock.ResetLongestPoll();
        const int wakes = clock.Wakes();
        EXPECT_EQ(p.SeekTo(second * 10 + 1), second * 10 + 1);  // while playing
        // The playback is not left to sleep until the next frame is due.
        EXPECT_GT(clock.Wakes(), wakes);
        ASSERT_TRUE(p.WaitEvent(PlayCtrl::kEventSeek));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < until) {
            for (const auto& f : p.Frames()) shown = shown || f.frame == second * 10;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(shown) << second;
        EXPECT_LE(clock.LongestPoll(), 1u) << second;
    }
    p.Stop();
}

}  // namespace
}  // namespace zr::test
