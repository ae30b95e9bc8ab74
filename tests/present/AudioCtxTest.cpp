/*
 * Tests the audio context, which writes one-second frames into a ring of sixty blocks on an audio
 * device, and tests the SDL device that can sit behind it. Most tests use a fake device whose play
 * cursor the test sets by hand. That lets the queue arithmetic, the restarts on overrun or on
 * being overtaken, the wrap and the format checks be traced block by block. The SDL tests run the
 * real device under SDL's disk and dummy drivers. They check that the sound reaches the output and
 * is taken at its rate, and that the cursor moves between callback pieces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/FrameDesc.h"
#include "present/CAudioCtx.h"
#include "present/ImaAdpcm.h"
#include "present/SdlAudioDevice.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

namespace zr {
namespace {

// A device whose play cursor the test moves by hand.
class FakeDevice : public AudioDevice {
  public:
    bool Open() override { return open = true; }
    bool IsOpen() const override { return open; }
    bool CreateBuffer(const AudioBufferFormat&, uint32_t bytes,
                      const std::vector<uint32_t>& positions) override {
        // Filling the buffer with 0xEE marks every byte the context never wrote, so a test can see
        // that a skipped frame left the ring untouched.
        buffer.assign(bytes, 0xEE);
        notify = positions;
        return true;
    }
    bool HasBuffer() const override { return !buffer.empty(); }
    void ReleaseBuffer() override { buffer.clear(); }
    void Close() override { open = false; }
    bool GetPlayCursor(uint32_t& p) override {
        p = cursor;
        return true;
    }
    bool SetPosition(uint32_t p) override {
        cursor = p;
        return true;
    }
    // Hands back a single region, never a wrapped second one, and counts each successful lock so
    // tests can tell whether a frame was written.
    LockResult Lock(uint32_t offset, uint32_t bytes, AudioLockRegions& out) override {
        if (offset + bytes > buffer.size()) return LockResult::kFailed;
        out.first = buffer.data() + offset;
        out.firstBytes = bytes;
        ++locks;
        return LockResult::kOk;
    }
    void Unlock() override {}
    bool Restore() override { return true; }
    bool Play() override { return playing = true; }
    void Stop() override { playing = false; }
    void SetVolume(int32_t v) override { volume = v; }
    uint64_t NotificationCount() const override { return 0; }

    bool open = false;
    bool playing = false;
    int32_t volume = 0;
    uint32_t cursor = 0;
    int locks = 0;
    std::vector<uint8_t> buffer;
    std::vector<uint32_t> notify;
};

class AudioCtxTest : public ::testing::Test {
  protected:
    AudioCtxTest() {
        auto d = std::make_unique<FakeDevice>();
        dev = d.get();
        ctx = std::make_unique<CAudioCtx>(std::move(d));
        EXPECT_TRUE(ctx->Init());
    }
    // The frame points into `data` without copying, so the vector must outlive the Process call.
    _frame_t Frame(std::vector<uint8_t>& data, int type = ft_imaadpcm) {
        _frame_t f = EmptyFrame();
        f.Data = data.data();
        f.fsize = static_cast<int32_t>(data.size());
        f.ftype = type;
        return f;
    }
    FakeDevice* dev = nullptr;
    std::unique_ptr<CAudioCtx> ctx;
    // This is exactly one block: 8080 samples of two bytes each.
    std::vector<uint8_t> pcm = std::vector<uint8_t>(16160, 0x11);
};

// Each block holds 8080 × 2 = 16160 bytes, and 60 blocks make 969600. Notifications sit half a
// block into each block, so block 59's is at 59 × 16160 + 8080.
TEST_F(AudioCtxTest, DefaultBufferIsSixtyOneSecondBlocksNotifiedMidBlock) {
    EXPECT_EQ(ctx->BlockSize(), 16160u);
    EXPECT_EQ(dev->buffer.size(), 969600u);
    ASSERT_EQ(dev->notify.size(), 60u);
    EXPECT_EQ(dev->notify[0], 8080u);
    EXPECT_EQ(dev->notify[59], 59u * 16160 + 8080);
}

TEST_F(AudioCtxTest, FirstFrameStartsAtZeroAndPcmIsCopied) {
    int64_t ms = -1;
    ctx->SetVolume(-500);
    ASSERT_EQ(ctx->Process(Frame(pcm), &ms), 0);
    EXPECT_EQ(ms, 0);
    EXPECT_TRUE(dev->playing);
    EXPECT_EQ(dev->cursor, 0u);
    EXPECT_EQ(dev->volume, -500);
    EXPECT_EQ(ctx->WriteOffset(), 16160u);
    EXPECT_EQ(std::memcmp(dev->buffer.data(), pcm.data(), pcm.size()), 0);

    dev->cursor = 4040;  // a quarter second played
    ASSERT_EQ(ctx->Process(Frame(pcm), &ms), 0);
    // The delay is measured before this frame is written: 16160 bytes written minus 4040 played
    // leaves 12120 queued, and 12120 × 1000 / 16160 = 750 ms.
    EXPECT_EQ(ms, (16160 - 4040) * 1000 / 16160);
}

TEST_F(AudioCtxTest, AdpcmSecondOf4096BytesDecodesToOneBlock) {
    std::vector<int16_t> tone(8080);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(3000 * std::sin(i * 2 * M_PI * 200 / 8080));
    int step = 0;
    // One second of 8080 samples encodes to 4096 bytes. The ring must then hold exactly what
    // Decode makes of those bytes, which is 16160 bytes, one full block.
    std::vector<uint8_t> adpcm = ImaAdpcm::Encode(tone.data(), tone.size(), step);
    ASSERT_EQ(adpcm.size(), 4096u);
    ASSERT_EQ(ctx->Process(Frame(adpcm), nullptr), 0);
    std::vector<uint8_t> expected(16160);
    ASSERT_EQ(ImaAdpcm::Decode(adpcm.data(), adpcm.size(), expected.data(), expected.size()),
              16160u);
    EXPECT_EQ(std::memcmp(dev->buffer.data(), expected.data(), expected.size()), 0);
    // The decoded sound follows the input within the codec's error.
    double sum = 0;
    for (size_t i = 0; i < tone.size(); ++i) {
        const auto s = static_cast<int16_t>(expected[2 * i] | (expected[2 * i + 1] << 8));
        sum += (s - tone[i]) * (s - tone[i]);
    }
    // The RMS error must stay under 200 against a tone of amplitude 3000.
    EXPECT_LT(std::sqrt(sum / tone.size()), 200.0);
}

TEST_F(AudioCtxTest, WrongTypeSkipsOneBlockWithoutWriting) {
    test::TraceCapture trace;
    // Type 8 is not ft_imaadpcm. The context logs it and moves its write offset on by one block,
    // but it never locks the buffer or starts play.
    ASSERT_EQ(ctx->Process(Frame(pcm, 8), nullptr), 0);
    EXPECT_EQ(ctx->WriteOffset(), 16160u);
    EXPECT_EQ(dev->locks, 0);
    EXPECT_FALSE(dev->playing);
    EXPECT_EQ(dev->buffer[0], 0xEE);
    EXPECT_TRUE(trace.Contains("afrm.ftype 8 != ft_imaadpcm"));
}

TEST_F(AudioCtxTest, WriterTooFarAheadStopsAndTheNextFrameRestarts) {
    // The cursor stays at 0, so after 31 frames the writer is 31 blocks ahead, past the 30 blocks
    // that half of the 60-block ring holds.
    for (int i = 0; i < 31; ++i) ASSERT_EQ(ctx->Process(Frame(pcm), nullptr), 0);
    EXPECT_EQ(ctx->WriteOffset(), 31u * 16160);
    test::TraceCapture trace;
    int64_t ms = -1;
    ASSERT_EQ(ctx->Process(Frame(pcm), &ms), 0);  // cursor still at 0: 31 blocks > half
    EXPECT_TRUE(trace.Contains("too much"));
    // The overrun drops what was queued. The delay reads 0, the cursor goes back to 0, and this
    // frame is written again as block 0, leaving the offset at one block.
    EXPECT_EQ(ms, 0);
    // The frame became the first block of a new start.
    EXPECT_TRUE(ctx->Playing());
    EXPECT_EQ(ctx->WriteOffset(), 16160u);
    EXPECT_EQ(dev->cursor, 0u);
}

TEST_F(AudioCtxTest, SixtiethBlockWrapsAndTheReaderOvertakingStops) {
    for (int i = 0; i < 59; ++i) {
        // This keeps the reader two or three blocks behind the writer, well under half the ring,
        // so no restart fires while the ring fills.
        dev->cursor = static_cast<uint32_t>(i > 2 ? (i - 2) * 16160 : 0);
        ASSERT_EQ(ctx->Process(Frame(pcm), nullptr), 0);
    }
    EXPECT_EQ(ctx->WriteOffset(), 59u * 16160);
    dev->cursor = 57 * 16160;
    // Writing block 59 fills the ring's last slot, so the offset wraps to 0 and WrapMark records
    // the end at 969600.
    ASSERT_EQ(ctx->Process(Frame(pcm), nullptr), 0);
    EXPECT_EQ(ctx->WriteOffset(), 0u);
    EXPECT_EQ(ctx->WrapMark(), 969600u);
    // Writer wrapped, reader not yet: queued counts through the wrap.
    int64_t ms = 0;
    dev->cursor = 58 * 16160;
    ASSERT_EQ(ctx->Process(Frame(pcm), &ms), 0);
    // With the writer at 0 and the reader at 58 blocks, the queue is (969600 − 58 × 16160) + 0 =
    // 32320 bytes, which is two blocks, or 2000 ms.
    EXPECT_EQ(ms, 2000);
    // The reader passes the writer: stop, and the frame starts play again.
    test::TraceCapture trace;
    // The cursor moves into the new lap ahead of the write offset. By the last call (cursor at
    // three blocks, writer at two) the context logs the play position and restarts, leaving the
    // offset one block in.
    dev->cursor = 16160 + 100;
    ctx->Process(Frame(pcm), &ms);
    dev->cursor = 3 * 16160;
    ASSERT_EQ(ctx->Process(Frame(pcm), &ms), 0);
    EXPECT_TRUE(trace.Contains("play pos"));
    EXPECT_EQ(ctx->WriteOffset(), 16160u);
}

TEST_F(AudioCtxTest, SetFormatWithSameTagChannelsAndRateChangesNothing) {
    ASSERT_EQ(ctx->Process(Frame(pcm), nullptr), 0);
    // Only the bits argument differs from the current format, so no ring is rebuilt and play goes
    // on.
    EXPECT_TRUE(ctx->SetFormat(17, 1, 8080, 8));
    EXPECT_TRUE(ctx->Playing());
    EXPECT_EQ(ctx->BlockSize(), 16160u);
    // A new rate stops play and rebuilds the ring: 16000 × 2 = 32000 bytes a block, and 60 such
    // blocks.
    EXPECT_TRUE(ctx->SetFormat(17, 1, 16000, 4));
    EXPECT_FALSE(ctx->Playing());
    EXPECT_EQ(ctx->BlockSize(), 32000u);
    EXPECT_EQ(dev->buffer.size(), 32000u * 60);
}

struct HostileFormat {
    int tag, channels, rate, bits;
};

// A damaged audio header (0xFFFF channels, 0xFFFFFFFF samples per second)
// overflowed the block size and sized the ring in gigabytes. Such a format is
// refused: no ring is made, frames are not written, and a good format after
// it plays again.
TEST_F(AudioCtxTest, HostileFormatsAreRefusedWithoutABuffer) {
    const HostileFormat formats[] = {{17, 65535, 8080, 4},
                                     {17, 0xFFFF, -1, 0xFFFF},
                                     {1, 3, 8000, 16},
                                     {1, 2, 0x7FFFFFFF, 16},
                                     {17, 1, 999, 4},
                                     {1, 1, 192001, 16},
                                     {0xFFFF, 0xFFFF, 0x7FFFFFFF, 0xFFFF}};
    // The first refusal also drops the ring made from the earlier good format, so Process returns
    // -1 and never locks. The bound is 192000 Hz × 2 channels × 2 bytes × the block count.
    for (const HostileFormat& f : formats) {
        SCOPED_TRACE(::testing::Message() << f.tag << " " << f.channels << " " << f.rate);
        EXPECT_FALSE(ctx->SetFormat(f.tag, f.channels, f.rate, f.bits));
        EXPECT_TRUE(dev->buffer.empty());
        EXPECT_LE(ctx->BufferSize(), 192000u * 2 * 2 * CAudioCtx::kBlockCount);
        EXPECT_EQ(ctx->Process(Frame(pcm), nullptr), -1);
        EXPECT_EQ(dev->locks, 0);
    }
    EXPECT_TRUE(ctx->SetFormat(17, 1, 8080, 4));
    EXPECT_EQ(dev->buffer.size(), 16160u * 60);
    EXPECT_EQ(ctx->Process(Frame(pcm), nullptr), 0);
}

TEST_F(AudioCtxTest, ResetSilencesAndRewindsKeepingTheVolume) {
    ctx->SetVolume(-300);
    ASSERT_EQ(ctx->Process(Frame(pcm), nullptr), 0);
    // Reset stops play and mutes the device but keeps the chosen volume, which reaches the device
    // again when the next frame restarts play.
    ctx->Reset();
    EXPECT_FALSE(ctx->Playing());
    EXPECT_EQ(dev->volume, CAudioCtx::kSilence);
    EXPECT_EQ(ctx->Volume(), -300);
    ASSERT_EQ(ctx->Process(Frame(pcm), nullptr), 0);
    EXPECT_EQ(dev->volume, -300);
}

TEST(AudioCtxNoDevice, ProcessWithoutBufferFails) {
    test::TraceCapture trace;
    // Without Init no ring exists, so Process fails with -1 and logs the missing device.
    CAudioCtx ctx(std::make_unique<FakeDevice>());
    std::vector<uint8_t> data(16160);
    _frame_t f = EmptyFrame();
    f.Data = data.data();
    f.fsize = 16160;
    f.ftype = ft_imaadpcm;
    EXPECT_EQ(ctx.Process(f, nullptr), -1);
    EXPECT_TRUE(trace.Contains("no device"));
}

// SDL's disk driver writes what it plays: the click of a played second is in it.
TEST(SdlAudio, PlayedClickReachesTheDiskDriverOutput) {
    test::TempDir dir;
    const std::string out = dir.File("played.raw");
    // The disk driver writes the played sound to SDL_DISKAUDIOFILE, with a 1 ms wait between
    // writes.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    {
        auto device = std::make_unique<SdlAudioDevice>();
        SdlAudioDevice* sdl = device.get();
        CAudioCtx ctx(std::move(device));
        if (!ctx.Init()) GTEST_SKIP() << "SDL audio disk driver not available";
        std::vector<uint8_t> second(16160, 0);
        // 16 samples at 8080 Hz last about 2 ms; the value 30000 is stored low byte first.
        for (int i = 0; i < 16; ++i) {  // a 2 ms click of 30000 at the start
            second[2 * i] = 30000 & 0xFF;
            second[2 * i + 1] = 30000 >> 8;
        }
        _frame_t f = EmptyFrame();
        f.Data = second.data();
        f.fsize = 16160;
        f.ftype = ft_imaadpcm;
        ASSERT_EQ(ctx.Process(f, nullptr), 0);
        // Half a block played: the first notification.
        EXPECT_TRUE(sdl->WaitNotification(5000));
        ctx.Release();
    }
    unsetenv("SDL_AUDIODRIVER");
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    ASSERT_GT(raw.size(), 1000u);
    int loud = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        if (static_cast<int16_t>(raw[i] | (raw[i + 1] << 8)) > 20000) ++loud;
    EXPECT_GT(loud, 0);
}

// A rate whose 512-frame pieces last 31.9 ms: SDL's dummy driver sleeps 31
// whole milliseconds per piece and would take the sound 3% too fast.
constexpr int kOddRate = 16050;

constexpr uint32_t kPieceBytes = 512 * 2;

struct HandedPiece {
    double atMs;
    uint32_t bytes;
};

class DummyDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!device.Open()) GTEST_SKIP() << "SDL dummy audio driver not available";
        // The observer runs on SDL's audio thread, so each piece's time and size are recorded
        // under the mutex that Pieces also takes.
        device.SetPlayObserver(
            [this](const uint8_t*, uint32_t n, const AudioBufferFormat&, double at) {
                std::lock_guard lock(mutex);
                pieces.push_back({at, n});
            });
        AudioBufferFormat format;
        format.sampleRate = kOddRate;
        // kOddRate × 2 × 4 bytes is four seconds of sound; no notification positions are
        // requested.
        ASSERT_TRUE(device.CreateBuffer(format, kOddRate * 2 * 4, {}));
    }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    std::vector<HandedPiece> Pieces() {
        std::lock_guard lock(mutex);
        return pieces;
    }

    SdlAudioDevice device;
    std::mutex mutex;
    std::vector<HandedPiece> pieces;
};

TEST(SdlAudioCallback, PiecesArePowersOfTwoOfAtMost32Ms) {
    for (auto [rate, frames] : {std::pair{8080, 256},
                                {16160, 512},
                                {kOddRate, 512},
                                {44100, 1024},
                                {48000, 1024},
                                {1000, 64}})
        EXPECT_EQ(SdlAudioDevice::CallbackFrames(rate), frames) << rate;
}

// The sound is never taken faster than its rate: piece k is handed no
// earlier than k pieces' worth of time after the first.
TEST_F(DummyDeviceTest, VirtualDriverTakesSoundNoFasterThanItsRate) {
    ASSERT_TRUE(device.Play());
    // 1.5 s of play gives about 47 pieces of 31.9 ms each, well above the 20 the test asserts.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    device.Stop();
    const auto handed = Pieces();
    ASSERT_GT(handed.size(), 20u);
    double bytesBefore = 0;
    for (const auto& p : handed) {
        // The due time is the bytes handed before this piece divided by 32.1 bytes per ms. After
        // ten 1024-byte pieces that is 10240 / 32.1 ≈ 319 ms, allowed 0.5 ms of slack.
        const double dueMs = bytesBefore / (kOddRate * 2 / 1000.0);
        EXPECT_GE(p.atMs - handed.front().atMs, dueMs - 0.5);
        bytesBefore += p.bytes;
    }
}

// Between two pieces the play cursor moves on with the clock, never backwards
// and never past what SDL has taken.
TEST_F(DummyDeviceTest, PlayCursorMovesBetweenPiecesAndStaysBehindTheHandedSound) {
    ASSERT_TRUE(device.Play());
    uint32_t previous = 0;
    int inside = 0;
    for (int i = 0; i < 60; ++i) {
        uint32_t position = 0;
        ASSERT_TRUE(device.GetPlayCursor(position));
        uint64_t handed = 0;
        for (const auto& p : Pieces()) handed += p.bytes;
        EXPECT_GE(position, previous);
        // The piece being handed over right now may not be counted yet.
        EXPECT_LE(position, handed + kPieceBytes);
        EXPECT_EQ(position % 2, 0u);  // whole samples
        // A reading between piece boundaries shows the cursor advancing with the clock instead of
        // jumping a piece at a time. At least one of the 60 readings, taken 5 ms apart, must land
        // there.
        if (position % kPieceBytes != 0) ++inside;
        previous = position;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    device.Stop();
    EXPECT_GT(inside, 0);
}

}  // namespace
}  // namespace zr
