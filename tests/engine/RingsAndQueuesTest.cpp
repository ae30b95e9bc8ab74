// The frame rings of the playback engine and the channel queues of the
// presentation: limits, the fill flag, drops, and the slow-motion audio
// repetition, with the figures written out.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/CABuffer2.h"
#include "engine/CVBuffer2.h"
#include "engine/FrameDesc.h"
#include "engine/PlaybackRings.h"

namespace zr {
namespace {

AVIVideoFrame Frame(int32_t number) {
    AVIVideoFrame f;
    f.FrameNumber = number;
    f.Size = 100;
    return f;
}

AVIAudioChunk Chunk() {
    AVIAudioChunk c{};
    c.Size = 10;
    return c;
}

// How many frames (or chunks) each ring takes at a speed index before it
// reports itself full.
TEST(PlaybackRings, LimitsGrowWithFastSpeeds) {
    const struct {
        int s;
        int video;
        int audio;
    } cases[] = {
        {0, 300, 10}, {3, 300, 10}, {4, 300, 10}, {5, 600, 20}, {7, 1200, 40}, {8, 1500, 50},
    };
    for (const auto& c : cases) {
        PlaybackRings rings;
        ASSERT_TRUE(rings.Allocated());
        int video = 0;
        while (rings.PushVideo(Frame(video + 1), nullptr, c.s) == 0) ++video;
        int audio = 0;
        while (rings.PushAudio(Chunk(), c.s) == 0) ++audio;
        EXPECT_EQ(video, c.video) << "speed " << c.s;
        EXPECT_EQ(audio, c.audio) << "speed " << c.s;
    }
}

TEST(PlaybackRings, TheThreeHundredAndFirstFrameIsRefusedAndTheFillFlagComesBackBelow150) {
    PlaybackRings rings;
    EXPECT_TRUE(rings.FillFlag());  // set at the start
    for (int i = 1; i <= 300; ++i) ASSERT_EQ(rings.PushVideo(Frame(i), nullptr, 4), 0) << i;
    EXPECT_EQ(rings.PushVideo(Frame(301), nullptr, 4), 1);
    EXPECT_FALSE(rings.FillFlag());  // cleared by the refusal
    AVIVideoFrame out;
    for (int i = 0; i < 150; ++i) ASSERT_NE(rings.PopVideo(&out, 0), nullptr);
    EXPECT_EQ(rings.VideoCount(), 150);
    EXPECT_EQ(rings.PushVideo(Frame(301), nullptr, 4), 0);
    EXPECT_FALSE(rings.FillFlag()) << "150 left: not below 150";
    ASSERT_NE(rings.PopVideo(&out, 0), nullptr);
    ASSERT_NE(rings.PopVideo(&out, 0), nullptr);
    EXPECT_EQ(rings.VideoCount(), 149);
    EXPECT_EQ(rings.PushVideo(Frame(302), nullptr, 4), 0);
    EXPECT_TRUE(rings.FillFlag());
}

// A writer that waits for room watches this count: every take and every
// reset moves it, a refused push or an empty pop does not.
TEST(PlaybackRings, TakenMovesWithEveryTakeAndReset) {
    PlaybackRings rings;
    const uint64_t start = rings.Taken();
    AVIVideoFrame frame;
    AVIAudioChunk chunk;
    EXPECT_EQ(rings.PopVideo(&frame, 0), nullptr);
    EXPECT_EQ(rings.PopAudio(&chunk), nullptr);
    EXPECT_EQ(rings.Taken(), start);
    ASSERT_EQ(rings.PushVideo(Frame(1), nullptr, 4), 0);
    ASSERT_EQ(rings.PushAudio(Chunk(), 4), 0);
    EXPECT_EQ(rings.Taken(), start);
    ASSERT_NE(rings.PopVideo(&frame, 0), nullptr);
    EXPECT_EQ(rings.Taken(), start + 1);
    ASSERT_NE(rings.PopAudio(&chunk), nullptr);
    EXPECT_EQ(rings.Taken(), start + 2);
    rings.ResetRings();
    EXPECT_EQ(rings.Taken(), start + 3);
}

// PopVideo(n) takes up to n + 1 frames but stops at a recording's frame 0;
// the drops asked for reach the reader on its next push, whatever was taken.
TEST(PlaybackRings, PopVideoStopsAtFrameZeroAndCountsTheDropsAskedFor) {
    const struct {
        std::vector<int32_t> queued;
        int n;
        int32_t returned;
        int left;
    } cases[] = {
        {{5, 0, 1, 2}, 3, 0, 2},  // the second is a recording's first frame
        {{5, 6, 7, 8, 9}, 3, 8, 1},
        {{5, 6}, 3, 6, 0},  // runs empty
        {{0, 1, 2}, 2, 0, 2},
    };
    for (const auto& c : cases) {
        PlaybackRings rings;
        for (int32_t number : c.queued) ASSERT_EQ(rings.PushVideo(Frame(number), nullptr, 4), 0);
        AVIVideoFrame out;
        ASSERT_EQ(rings.PopVideo(&out, c.n), &out);
        EXPECT_EQ(out.FrameNumber, c.returned);
        EXPECT_EQ(rings.VideoCount(), c.left);
        EXPECT_EQ(rings.PendingDrops(), c.n);
        int drop = -1;
        ASSERT_EQ(rings.PushVideo(Frame(100), &drop, 4), 0);
        EXPECT_EQ(drop, c.n);
        EXPECT_EQ(rings.PendingDrops(), 0);
    }
    PlaybackRings empty;
    AVIVideoFrame out;
    EXPECT_EQ(empty.PopVideo(&out, 2), nullptr);
    EXPECT_EQ(empty.PendingDrops(), 0);
}

// The reader goes round only as much of the video pool as the frames it keeps
// ahead need: a recording of 150 kB frames at normal speed stays within
// 15 MiB of the 100 MiB pool, at five times speed within 45 MiB.
TEST(PlaybackRings, TheVideoPoolSpanFollowsTheFramesAndTheSpeed) {
    const struct {
        uint32_t frameBytes;
        int fps;
        int s;
        size_t span;
    } cases[] = {
        // (fps / f + fps / 2) x 1.5 x frame + two reserves of 0x240000
        {150000, 30, 4, 45 * 225000 + 2 * 0x240000},
        {150000, 30, 8, 165 * 225000 + 2 * 0x240000},
        {150000, 30, 0, 45 * 225000 + 2 * 0x240000},  // slow speeds read like normal
        {1000, 30, 4, PlaybackRings::kMinVideoSpan},
        {0, 0, 4, PlaybackRings::kMinVideoSpan},
        {2000000, 30, 8, PlaybackRings::kVideoPoolBytes},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaybackRings::VideoSpanFor(c.frameBytes, c.fps, c.s), c.span)
            << c.frameBytes << " bytes, " << c.fps << " fps, speed " << c.s;
}

TEST(PlaybackRings, TheWriterWrapsAtTheSpanNotAtThePoolsEnd) {
    PlaybackRings rings;
    rings.SetVideoSpan(PlaybackRings::kMinVideoSpan);
    ASSERT_EQ(rings.VideoSpan(), PlaybackRings::kMinVideoSpan);
    rings.ResetRings();
    uint8_t* const start = rings.VideoWritePointer();
    const uint32_t frame = 1u << 20;
    int written = 0;
    while (!rings.AdvanceVideo(frame)) ++written;
    // 8 MiB less the 2.25 MiB reserve: five whole frames, the sixth wraps.
    EXPECT_EQ(written, 5);
    EXPECT_LE(rings.VideoWritePointer() + PlaybackRings::kVideoReserve,
              start + PlaybackRings::kMinVideoSpan + frame);
    // The writer waits for the playback to take the first frames before it wraps.
    EXPECT_FALSE(rings.CanWrapVideo());
    AVIVideoFrame taken = Frame(1);
    taken.Data = start + 3 * frame;
    taken.Size = static_cast<int32_t>(frame);
    ASSERT_EQ(rings.PushVideo(taken, nullptr, 4), 0);
    AVIVideoFrame out;
    ASSERT_NE(rings.PopVideo(&out, 0), nullptr);
    EXPECT_TRUE(rings.CanWrapVideo());
    rings.WrapVideo();
    EXPECT_EQ(rings.VideoWritePointer(), start);
    // Spans are kept between the smallest and the pool.
    rings.SetVideoSpan(1);
    EXPECT_EQ(rings.VideoSpan(), PlaybackRings::kMinVideoSpan);
    rings.SetVideoSpan(size_t{1} << 40);
    EXPECT_EQ(rings.VideoSpan(), PlaybackRings::kVideoPoolBytes);
}

TEST(ChannelQueues, VideoQueueStoresOnlyJobFramesAndEmptiesPastItsMaximum) {
    CVBuffer2 queue(4);
    ASSERT_TRUE(queue.Init(1024, 0, false));
    _frame_t descriptor{};
    ASSERT_TRUE(queue.Open(&descriptor));
    const struct {
        int32_t ftype;
        bool stored;
    } cases[] = {{ft_mjpeg, false},
                 {ft_h264, false},
                 {ft_imaadpcm, false},
                 {ft_job_video, true},
                 {ft_job_video2, true}};
    int expected = 0;
    for (const auto& c : cases) {
        _frame_t f{};
        f.ftype = c.ftype;
        f.Data = descriptor.Data;
        f.fsize = 1;
        EXPECT_TRUE(queue.Push(f)) << c.ftype;
        expected += c.stored ? 1 : 0;
        EXPECT_EQ(queue.GetCount(), expected) << c.ftype;
    }
    for (int i = 0; i < 2; ++i) {
        _frame_t f{};
        f.ftype = ft_job_video;
        f.Data = descriptor.Data;
        ASSERT_TRUE(queue.Push(f));
    }
    EXPECT_EQ(queue.GetCount(), 4);  // at the maximum
    _frame_t f{};
    f.ftype = ft_job_video;
    f.Data = descriptor.Data;
    ASSERT_TRUE(queue.Push(f));
    EXPECT_EQ(queue.GetCount(), 0) << "past the maximum the queue is emptied";
    queue.Close();
    EXPECT_FALSE(queue.Push(f)) << "a closed queue refuses";
}

// At display speeds 6..9 each chunk is handed out SpeedIndex - 4 times.
TEST(ChannelQueues, SlowSpeedsHandEachAudioChunkOutSeveralTimes) {
    const struct {
        int32_t displaySpeed;
        int times;
    } cases[] = {{1, 1}, {5, 1}, {6, 2}, {7, 3}, {8, 4}, {9, 5}};
    for (const auto& c : cases) {
        CABuffer2::ResetShared();
        CABuffer2 queue;
        ASSERT_TRUE(queue.Init(4096, 0, false));
        _frame_t descriptor{};
        ASSERT_TRUE(queue.Open(&descriptor));
        for (int chunk = 1; chunk <= 2; ++chunk) {
            _frame_t f{};
            f.ftype = ft_imaadpcm;
            f.Data = descriptor.Data;
            f.fsize = 10;
            f.FrameNumber = chunk;
            ASSERT_TRUE(queue.Push(f));
        }
        std::vector<int32_t> handed;
        for (int i = 0; i < 2 * c.times + 1; ++i) {
            _frame_t out{};
            out.SpeedIndex = c.displaySpeed;
            if (!queue.Pop(&out)) break;
            handed.push_back(+out.FrameNumber);  // a copy: the field is packed
        }
        std::vector<int32_t> expected(static_cast<size_t>(c.times), 1);
        expected.insert(expected.end(), static_cast<size_t>(c.times), 2);
        EXPECT_EQ(handed, expected) << "display speed " << c.displaySpeed;
    }
    CABuffer2::ResetShared();
}

}  // namespace
}  // namespace zr
