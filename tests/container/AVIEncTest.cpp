// The AVI writer: layout offsets and sizes, index, header rewrite, extension
// RIFFs, vendor chunks, and what the reader and FFmpeg make of the result.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "container/AviLayout.h"
#include "container/ZRAVICodec.h"
#include "container/ZRVendorChunkWriter.h"
#include "storage/DiskFileIO.h"
#include "storage/VirtualDiskFileIO.h"
#include "support/FileBytes.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

constexpr CodecDescription kMjpg{{'M', 'J', 'P', 'G'}, {'M', 'J', 'P', 'G'}, 3};
// Each stream list of a file with video ends with the space kept for its
// super index (JUNK until the file has extension RIFFs).
constexpr uint32_t kReserve = 8 + 24 + 16 * AVIEnc::kSuperIndexEntries;
constexpr uint32_t kHBoth = 320 + 2 * kReserve;  // header length, both streams
constexpr uint32_t kHVideo = 228 + kReserve;     // video only
constexpr uint32_t kAudioList = 204 + kReserve;  // audio stream list, both streams
constexpr uint32_t kOdmlBoth = kAudioList + 92 + kReserve;
constexpr uint32_t kOdmlVideo = 204 + kReserve;

using test::ReadFileBytes;
using test::Tag;
using test::U16;
using test::U32;
using test::U64;

// A small real JPEG made by FFmpeg, so that FFmpeg can decode the frames.
std::vector<uint8_t> FfmpegJpeg(const test::TempDir& dir) {
    const std::string path = dir.File("gray.jpg");
    test::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=16x16",
                      "-frames:v", "1", path});
    return ReadFileBytes(path);
}

struct Writer {
    DiskFileIO file;
    ZRVendorChunkWriter w{&file};
};

int32_t Video(ZRVendorChunkWriter& w, std::vector<uint8_t>& data, int32_t size = -1) {
    AVIVideoFrame f;
    f.FormatId = kVideoMjpeg;
    f.Data = data.data();
    f.Size = size < 0 ? static_cast<int32_t>(data.size()) : size;
    return w.WriteVideo(&f);
}

int32_t Audio(ZRVendorChunkWriter& w, std::vector<uint8_t>& pcm, std::vector<uint8_t>* user) {
    AVIAudioChunk a{};
    a.FormatId = kAudio16Mono;
    a.Rate = 16160;
    a.Data = pcm.data();
    a.Size = static_cast<int32_t>(pcm.size());
    if (user) {
        a.UserData = user->data();
        a.UserDataSize = static_cast<int32_t>(user->size());
    }
    return w.WriteAudio(&a);
}

TEST(AVIEncTest, HeaderLengthFollowsTheStreams) {
    test::TempDir dir;
    const VideoFormat v{kVideoMjpeg, 640, 480, 0};
    const AudioFormat a{kAudio16Mono, 16160};
    struct Case {
        const VideoFormat* video;
        const AudioFormat* audio;
        uint32_t h;
    } cases[] = {{&v, &a, kHBoth}, {&v, nullptr, kHVideo}, {nullptr, &a, 180}};
    for (const Case& c : cases) {
        Writer wr;
        const std::string path = dir.File("h.avi");
        ASSERT_EQ(wr.w.Open(path, 0, c.video, &kMjpg, 30, c.audio, 0), 0);
        EXPECT_EQ(wr.w.HeaderLength(), c.h);
        wr.w.Close();
        const auto b = ReadFileBytes(path);
        ASSERT_EQ(b.size(), c.h + 12);
        EXPECT_EQ(Tag(b, c.h), "LIST");
        EXPECT_EQ(U32(b, c.h + 4), 4u);
        EXPECT_EQ(Tag(b, c.h + 8), "movi");
        EXPECT_EQ(U32(b, 4), c.h + 4);                        // RIFF size = H + M, M = 4
        EXPECT_EQ(U32(b, 16), c.h - 20);                      // hdrl list size
        EXPECT_EQ(U32(b, 56), c.video && c.audio ? 2u : 1u);  // Streams
    }
}

TEST(AVIEncTest, StreamHeadersAndIndexOfBothStreams) {
    test::TempDir dir;
    const std::string path = dir.File("both.avi");
    Writer wr;
    const VideoFormat v{kVideoMjpeg, 640, 480, 0};
    const AudioFormat a{kAudio16Mono, 16160};
    ASSERT_EQ(wr.w.Open(path, 0, &v, &kMjpg, 30, &a, 0), 0);
    std::vector<uint8_t> frame(1001, 0xAB), pcm(32320, 1), user(26, 'u');
    ASSERT_EQ(Video(wr.w, frame), 0);
    ASSERT_EQ(Audio(wr.w, pcm, &user), 0);
    ASSERT_EQ(Video(wr.w, frame), 0);
    EXPECT_EQ(wr.w.FinishStreams(), 0);
    wr.w.Close();
    const auto b = ReadFileBytes(path);

    EXPECT_EQ(U32(b, 32), 33333u);  // MicroSecPerFrame
    EXPECT_EQ(U32(b, 36), 32320u);  // MaxBytesPerSec: the video term truncates to 0
    EXPECT_EQ(U32(b, 44), 0x10u);   // Flags: has idx1
    EXPECT_EQ(U32(b, 48), 2u);      // TotalFrames
    EXPECT_EQ(U32(b, 64), 640u);
    EXPECT_EQ(U32(b, 68), 480u);
    // Video stream list at 88.
    EXPECT_EQ(Tag(b, 88), "LIST");
    EXPECT_EQ(U32(b, 92), 108u + kReserve);
    EXPECT_EQ(Tag(b, 108), "vids");
    EXPECT_EQ(Tag(b, 112), "MJPG");
    EXPECT_EQ(U32(b, 128), 33333u);    // Scale
    EXPECT_EQ(U32(b, 132), 1000000u);  // Rate
    EXPECT_EQ(U32(b, 140), 2u);        // Length
    EXPECT_EQ(Tag(b, 156), "strf");
    EXPECT_EQ(U16(b, 178), 24u);  // biBitCount
    EXPECT_EQ(Tag(b, 180), "MJPG");
    EXPECT_EQ(U32(b, 184), 3u * 640 * 480);
    // The super index space: JUNK in a file of one RIFF.
    EXPECT_EQ(Tag(b, 204), "JUNK");
    EXPECT_EQ(U32(b, 208), kReserve - 8);
    // Audio stream list, its own reserved space behind it.
    const uint32_t al = kAudioList;
    EXPECT_EQ(U32(b, al + 4), 84u + kReserve);
    EXPECT_EQ(Tag(b, al + 20), "auds");
    EXPECT_EQ(U32(b, al + 40), 2u);      // Scale = block align
    EXPECT_EQ(U32(b, al + 44), 32320u);  // Rate = bytes per second
    EXPECT_EQ(U32(b, al + 52), 16160u);  // Length = audio bytes / block align
    EXPECT_EQ(U16(b, al + 76), 1u);      // PCM
    EXPECT_EQ(U32(b, al + 80), 16160u);
    EXPECT_EQ(U32(b, al + 84), 32320u);
    EXPECT_EQ(U16(b, al + 88), 2u);
    EXPECT_EQ(U16(b, al + 90), 16u);
    EXPECT_EQ(Tag(b, al + 92), "JUNK");
    // OpenDML list.
    EXPECT_EQ(Tag(b, kOdmlBoth + 8), "odml");
    EXPECT_EQ(U32(b, kOdmlBoth + 20), 2u);
    // Chunks from H + 12.
    EXPECT_EQ(Tag(b, kHBoth + 12), "00db");
    EXPECT_EQ(U32(b, kHBoth + 16), 1004u);
    const uint32_t audioAt = kHBoth + 12 + 8 + 1004;
    EXPECT_EQ(Tag(b, audioAt), "01wb");
    EXPECT_EQ(U32(b, audioAt + 4), 32320u);
    EXPECT_EQ(std::memcmp(b.data() + audioAt + 8 + 32320, user.data(), user.size()), 0);
    const uint32_t m = 4 + (8 + 1004) * 2 + 8 + 32320 + 26;
    EXPECT_EQ(U32(b, kHBoth + 4), m);
    const uint32_t idx = kHBoth + 8 + m;
    EXPECT_EQ(Tag(b, idx), "idx1");
    EXPECT_EQ(U32(b, idx + 4), 48u);
    struct E {
        const char* id;
        uint32_t flags, offset, size;
    } expected[] = {{"00db", 0x12, 4, 1004},
                    {"01wb", 0, 4 + 1012, 32320},
                    {"00db", 0x12, 4 + 1012 + 32320 + 26 + 8, 1004}};
    for (int i = 0; i < 3; ++i) {
        const size_t at = idx + 8 + 16 * i;
        EXPECT_EQ(Tag(b, at), expected[i].id) << i;
        EXPECT_EQ(U32(b, at + 4), expected[i].flags) << i;
        EXPECT_EQ(U32(b, at + 8), expected[i].offset) << i;
        EXPECT_EQ(U32(b, at + 12), expected[i].size) << i;
    }
    EXPECT_EQ(U32(b, 4), kHBoth + m + 56);  // H + M + I
    EXPECT_EQ(b.size(), 8u + U32(b, 4));
}

TEST(AVIEncTest, FileNeverClosedStartsWithAConsistentHeader) {
    test::TempDir dir;
    const std::string path = dir.File("open.avi");
    Writer wr;
    const VideoFormat v{kVideoMjpeg, 64, 48, 0};
    ASSERT_EQ(wr.w.Open(path, 0, &v, &kMjpg, 25, nullptr, 0), 0);
    // Open's header is on disk at once and describes an empty movie.
    auto b = ReadFileBytes(path);
    EXPECT_EQ(b.size(), kHVideo + 12);
    EXPECT_EQ(U32(b, 4), kHVideo + 4);
    EXPECT_EQ(U32(b, 48), 0u);
    EXPECT_EQ(U32(b, kHVideo + 4), 4u);  // movi size of Open's rewrite
    std::vector<uint8_t> frame(100, 7);
    ASSERT_EQ(Video(wr.w, frame), 0);
    EXPECT_EQ(ReadFileBytes(path).size(), kHVideo + 12);  // the chunk is still gathered
    ASSERT_TRUE(wr.w.Flush());
    b = ReadFileBytes(path);
    EXPECT_EQ(b.size(), kHVideo + 12 + 8 + 100);
    EXPECT_EQ(U32(b, 4), kHVideo + 4);  // the header still tells the empty movie
    EXPECT_EQ(U32(b, kHVideo + 4), 4u);
    wr.w.Close();
    const auto c = ReadFileBytes(path);  // Close without FinishStreams: RIFF = H + M, no idx1
    EXPECT_EQ(U32(c, 4), kHVideo + 4 + 108);
    EXPECT_EQ(U32(c, 44), 0u);
    EXPECT_EQ(U32(c, 48), 1u);
    EXPECT_EQ(c.size(), 8u + U32(c, 4));
}

// Chunks are gathered before they are written: a failure shows when they
// are written (at a Flush, or in the call whose chunk no longer fits), and
// a chunk too big to gather is written, and fails, at once.
TEST(AVIEncTest, AFailedWriteOfGatheredChunksShowsAtFlush) {
    VirtualDiskFileIO file(kHVideo + 1024);  // room for the header and a few frames
    ZRVendorChunkWriter w(&file);
    const VideoFormat v{kVideoMjpeg, 64, 48, 0};
    ASSERT_EQ(w.Open("mem.avi", 0, &v, &kMjpg, 25, nullptr, 0), 0);
    std::vector<uint8_t> frame(100, 7);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(Video(w, frame), 0);  // 6480 bytes gathered
    EXPECT_FALSE(w.WriteFailed());
    EXPECT_FALSE(w.Flush());
    EXPECT_TRUE(w.WriteFailed());
    w.Close();

    VirtualDiskFileIO small(kHVideo + 1024);
    ZRVendorChunkWriter big(&small);
    ASSERT_EQ(big.Open("big.avi", 0, &v, &kMjpg, 25, nullptr, 0), 0);
    std::vector<uint8_t> huge(AVIEnc::kWriteBehindBytes, 1);
    EXPECT_EQ(Video(big, huge), -1);
    EXPECT_TRUE(big.WriteFailed());
    big.Close();
}

// Shared frames are written from the caller's bytes: the file is byte for
// byte the one that copied frames give, across an extension RIFF too.
TEST(AVIEncTest, SharedFramesWriteTheSameFileAsCopiedOnes) {
    test::TempDir dir;
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 40; ++i) frames.emplace_back(3000 + 37 * i, static_cast<uint8_t>(i));
    std::vector<uint8_t> pcm(1600, 9);
    std::vector<uint8_t> files[2];
    for (int shared = 0; shared < 2; ++shared) {
        const std::string path = dir.File("s" + std::to_string(shared) + ".avi");
        Writer wr;
        wr.w.SetExtensionLimit(60000);
        const VideoFormat v{kVideoMjpeg, 64, 48, 0};
        const AudioFormat a{kAudio16Mono, 16160};
        ASSERT_EQ(wr.w.Open(path, 0, &v, &kMjpg, 30, &a, 0), 0);
        for (size_t i = 0; i < frames.size(); ++i) {
            AVIVideoFrame f;
            f.FormatId = kVideoMjpeg;
            f.Data = frames[i].data();
            f.Size = static_cast<int32_t>(frames[i].size());
            ASSERT_EQ(shared ? wr.w.WriteVideoShared(&f) : wr.w.WriteVideo(&f), 0);
            if (i % 10 == 9) {
                ASSERT_EQ(Audio(wr.w, pcm, nullptr), 0);
            }
        }
        EXPECT_GT(wr.w.ExtensionCount(), 0u);
        wr.w.FinishStreams();
        EXPECT_TRUE(wr.w.Flush());
        wr.w.Close();
        files[shared] = ReadFileBytes(path);
    }
    ASSERT_GT(files[0].size(), 100000u);
    EXPECT_TRUE(files[0] == files[1]);
}

TEST(AVIEncTest, RepeatNeedsAFrameAndAddsANullFrameWithADuplicateIndexEntry) {
    test::TempDir dir;
    const std::string path = dir.File("rep.avi");
    Writer wr;
    const VideoFormat v{kVideoMjpeg, 64, 48, 0};
    ASSERT_EQ(wr.w.Open(path, 0, &v, &kMjpg, 30, nullptr, 0), 0);
    EXPECT_EQ(wr.w.RepeatLastVideo(), -1);
    EXPECT_EQ(wr.w.TotalFrames(), 0u);
    std::vector<uint8_t> frame(40, 1);
    ASSERT_EQ(Video(wr.w, frame), 0);
    ASSERT_EQ(wr.w.RepeatLastVideo(), 0);
    EXPECT_EQ(wr.w.TotalFrames(), 2u);
    wr.w.FinishStreams();
    wr.w.Close();
    const auto b = ReadFileBytes(path);
    EXPECT_EQ(Tag(b, kHVideo + 12 + 48), "00db");  // the null frame after the first chunk
    EXPECT_EQ(U32(b, kHVideo + 12 + 52), 0u);
    const uint32_t idx = kHVideo + 8 + U32(b, kHVideo + 4);
    ASSERT_EQ(Tag(b, idx), "idx1");
    EXPECT_EQ(U32(b, idx + 8 + 8), U32(b, idx + 8 + 16 + 8));  // same offset twice
    EXPECT_EQ(U32(b, 48), 2u);
}

TEST(AVIEncTest, ExtensionRiffsAfterTheLimit) {
    test::TempDir dir;
    const std::string path = dir.File("ext.avi");
    Writer wr;
    wr.w.SetExtensionLimit(3000);
    const VideoFormat v{kVideoMjpeg, 64, 48, 0};
    ASSERT_EQ(wr.w.Open(path, 0, &v, &kMjpg, 30, nullptr, 0), 0);
    std::vector<uint8_t> frame(992, 3);  // 1000 bytes per chunk
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Video(wr.w, frame), 0);
    // M passes 3000 with frame 3, the first extension's E with its 4th frame.
    EXPECT_EQ(wr.w.ExtensionCount(), 2u);
    wr.w.FinishStreams();
    wr.w.Close();
    const auto b = ReadFileBytes(path);
    EXPECT_EQ(U32(b, 48), 3u);               // TotalFrames: first RIFF
    EXPECT_EQ(U32(b, kOdmlVideo + 20), 8u);  // OpenDML: all frames
    EXPECT_EQ(U32(b, 140), 8u);              // stream length: the whole file
    EXPECT_EQ(U32(b, 44), 0x10u);            // the first RIFF keeps its idx1 for old readers
    // First RIFF: 3 chunks, then its "ix00" (32 + 3 x 8) inside the movie list,
    // then the idx1 of 3 entries behind the list.
    const uint32_t m = U32(b, kHVideo + 4);
    EXPECT_EQ(m, 4u + 3000 + 56);
    EXPECT_EQ(Tag(b, kHVideo + 8 + 3004), "ix00");
    EXPECT_EQ(Tag(b, kHVideo + 8 + m), "idx1");
    EXPECT_EQ(U32(b, kHVideo + 8 + m + 4), 48u);
    EXPECT_EQ(U32(b, 4), kHVideo + m + 56);
    const uint32_t ext1 = 8 + U32(b, 4);
    ASSERT_EQ(Tag(b, ext1), "RIFF");
    EXPECT_EQ(Tag(b, ext1 + 8), "AVIX");
    EXPECT_EQ(U32(b, ext1 + 4), 4000u + 64 + 16);  // 4 chunks and their ix00
    EXPECT_EQ(U32(b, ext1 + 16), 4000u + 64 + 4);
    EXPECT_EQ(Tag(b, ext1 + 20), "movi");
    const uint32_t ext2 = ext1 + 8 + U32(b, ext1 + 4);
    ASSERT_EQ(Tag(b, ext2), "RIFF");
    EXPECT_EQ(U32(b, ext2 + 4), 1000u + 40 + 16);
    EXPECT_EQ(b.size(), ext2 + 8 + 1056u);
    // The super index replaced the JUNK: one entry per RIFF, 3 + 4 + 1 frames.
    EXPECT_EQ(Tag(b, 204), "indx");
    EXPECT_EQ(U32(b, 204 + 12), 3u);  // entries in use
    EXPECT_EQ(Tag(b, 204 + 16), "00db");
    const uint32_t durations[] = {3, 4, 1};
    const uint64_t ixAt[] = {kHVideo + 8 + 3004, ext1 + 24 + 4000, ext2 + 24 + 1000};
    for (int i = 0; i < 3; ++i) {
        const uint64_t at = U64(b, 204 + 32 + 16 * i);
        EXPECT_EQ(at, ixAt[i]) << i;
        EXPECT_EQ(Tag(b, at), "ix00") << i;
        EXPECT_EQ(U32(b, 204 + 32 + 16 * i + 8), 8 + U32(b, at + 4)) << i;
        EXPECT_EQ(U32(b, 204 + 32 + 16 * i + 12), durations[i]) << i;
    }
}

TEST(AVIEncTest, VendorChunksFollowTheRiffAndReadBack) {
    test::TempDir dir;
    const std::string path = dir.File("vendor.avi");
    {
        Writer wr;
        const VideoFormat v{kVideoMjpeg, 64, 48, 0};
        ASSERT_EQ(wr.w.Open(path, 0, &v, &kMjpg, 30, nullptr, 0), 0);
        std::vector<uint8_t> frame(64, 9);
        ASSERT_EQ(Video(wr.w, frame), 0);
        wr.w.FinishStreams();
        std::vector<uint8_t> gps(64, 0x11), gs(16, 0x22), iq(24, 0x33);
        const GSensorHead head{16, {1, 2, 3}};
        IqHead iqHead{};
        iqHead.Bytes[0] = 'Z';
        ZRAVIHeader h{};
        std::memcpy(h.Tag, "0400", 4);
        h.FrameRate = 30;
        h.TotalFrames = 1;
        EXPECT_EQ(wr.w.WriteGPSBlock(gps.data(), 64), 0);
        EXPECT_EQ(wr.w.WriteGSensorBlock(gs.data(), 16, &head), 0);
        EXPECT_EQ(wr.w.WriteIQBlock(iq.data(), 24, &iqHead), 0);
        EXPECT_EQ(wr.w.WriteHeader(h), 0);
        wr.w.Close();
    }
    const auto b = ReadFileBytes(path);
    EXPECT_EQ(Tag(b, 8 + U32(b, 4)), "gps1");
    ZRAVICodec codec;
    ASSERT_EQ(codec.Open(path, true), 0);
    uint32_t size = 0;
    uint8_t* gps = codec.ReadGPSData(&size);
    EXPECT_EQ(size, 64u);
    codec.FreeData(gps);
    GSensorHead head{};
    uint8_t* gs = codec.ReadGSensorData(&size, &head);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(head.Axis[2], 3);
    codec.FreeData(gs);
    ZRAVIHeader* h = codec.ReadHeader(&size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(h->FrameRate, 30);
    codec.FreeData(h);
    EXPECT_EQ(codec.GetTotalFrames(), 1);
}

TEST(AVIEncTest, FailedWritesReportMinusOne) {
    test::TempDir dir;
    Writer wr;
    const VideoFormat v{kVideoMjpeg, 64, 48, 0};
    EXPECT_EQ(wr.w.Open(dir.File("no/such/folder.avi"), 0, &v, &kMjpg, 30, nullptr, 0), 1);
    EXPECT_EQ(wr.w.IsOpen(), 0);
    EXPECT_EQ(wr.w.Open("", 0, &v, &kMjpg, 30, nullptr, 0), 1);
    if (std::ifstream("/dev/full").good()) {
        ASSERT_EQ(wr.w.Open("/dev/full", 0, &v, &kMjpg, 30, nullptr, 0), 1);
    }
}

// Files as the backup writes them (with repeats, user data and vendor chunks;
// one of them past the first RIFF) must satisfy FFmpeg and our reader alike.
TEST(AVIEncTest, FfmpegAndOurReaderAcceptTheFiles) {
    if (!test::HaveTool("ffprobe") || !test::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffprobe/ffmpeg not installed";
    test::TempDir dir;
    ASSERT_FALSE(FfmpegJpeg(dir).empty());
    for (uint32_t limit : {AVIEnc::kExtensionLimit, 20000u}) {
        const std::string path = dir.File("ff" + std::to_string(limit) + ".avi");
        Writer wr;
        wr.w.SetExtensionLimit(limit);
        const VideoFormat v{kVideoMjpeg, 16, 16, 0};
        const AudioFormat a{kAudio16Mono, 16160};
        ASSERT_EQ(wr.w.Open(path, 0, &v, &kMjpg, 30, &a, 0), 0);
        std::vector<uint8_t> jpeg = FfmpegJpeg(dir), pcm(32320, 0),
                             user{'U', 'S', 'R', '1', 2, 0, 7, 8};
        for (int s = 0; s < 4; ++s) {
            for (int f = 0; f < 30; ++f)
                ASSERT_EQ(f % 10 == 5 ? wr.w.RepeatLastVideo() : Video(wr.w, jpeg), 0);
            ASSERT_EQ(Audio(wr.w, pcm, &user), 0);
        }
        wr.w.FinishStreams();
        ZRAVIHeader h{};
        wr.w.WriteHeader(h);
        EXPECT_EQ(wr.w.ExtensionCount() > 0, limit != AVIEnc::kExtensionLimit);
        wr.w.Close();

        const auto probe = test::RunProcess(
            {"ffprobe", "-v", "error", "-show_entries",
             "stream=codec_name,width,height,r_frame_rate,nb_frames,sample_rate,channels", "-of",
             "compact", path});
        EXPECT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_NE(probe.out.find("codec_name=mjpeg|width=16|height=16|r_frame_rate=1000000/33333|"
                                 "nb_frames=120"),
                  std::string::npos)
            << probe.out;
        EXPECT_NE(probe.out.find("codec_name=pcm_s16le|sample_rate=16160|channels=1"),
                  std::string::npos)
            << probe.out;
        const auto decode =
            test::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
        EXPECT_EQ(decode.exitCode, 0);
        EXPECT_EQ(decode.err, "") << path;
        const auto timed = test::RunProcess({"ffmpeg", "-i", path, "-f", "null", "-"});
        EXPECT_NE(timed.err.find("time=00:00:04.00"), std::string::npos) << timed.err;

        if (limit == AVIEnc::kExtensionLimit) {
            ZRAVICodec codec;
            ASSERT_EQ(codec.Open(path, true), 0);
            EXPECT_EQ(codec.GetTotalFrames(), 120);
            int frames = 0;
            AVIVideoFrame* f = nullptr;
            while (codec.ReadVideo(&f, 0)) {
                EXPECT_EQ(f->Size, static_cast<int32_t>((jpeg.size() + 3) & ~3u));
                ++frames;
            }
            codec.FreeVideo(f);
            EXPECT_EQ(frames, 120);
            AVIAudioChunk* chunk = nullptr;
            ASSERT_NE(codec.ReadAudio(&chunk), nullptr);
            EXPECT_EQ(chunk->UserDataLength(), 2u);
            codec.FreeAudio(chunk);
        }
    }
}

}  // namespace
}  // namespace zr
