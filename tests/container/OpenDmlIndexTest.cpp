// A file written past its first RIFF: its OpenDML index (super index in each
// stream list, one standard index per RIFF) points at every chunk, FFmpeg
// counts and seeks by it into later RIFFs, and our reader still reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "container/AviLayout.h"
#include "container/ZRAVICodec.h"
#include "container/ZRVendorChunkWriter.h"
#include "storage/DiskFileIO.h"
#include "support/FileBytes.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

constexpr CodecDescription kMjpg{{'M', 'J', 'P', 'G'}, {'M', 'J', 'P', 'G'}, 3};
constexpr int kFrames = 300;  // 10 s at 30 frames per second
constexpr uint32_t kRiffLimit = 1u << 20;

using test::ReadFileBytes;
using test::Tag;
using test::U32;
using test::U64;

// One chunk as a standard index names it.
struct IndexedChunk {
    uint64_t data;  // file offset of its data
    uint32_t size;
};

// Reads a stream's super index ("indx" with chunk id `id`) from the header
// and every standard index it points at; fails the test on any mismatch.
std::vector<IndexedChunk> ReadOpenDmlIndex(const std::vector<uint8_t>& b, const char* id,
                                           std::vector<uint64_t>* riffs) {
    std::vector<IndexedChunk> chunks;
    const uint32_t hdrlEnd = 20 + U32(b, 16);
    uint64_t super = 0;
    for (uint64_t at = 12; at + 8 < hdrlEnd;) {
        const std::string tag = Tag(b, at);
        if (tag == "LIST") {
            at += 12;  // enter the list
            continue;
        }
        if (tag == "indx" && Tag(b, at + 16) == id) super = at;
        at += 8 + ((U32(b, at + 4) + 1) & ~1u);
    }
    EXPECT_NE(super, 0u) << "no super index for " << id;
    if (!super) return chunks;
    EXPECT_EQ(b[super + 8], 4);   // longs per entry
    EXPECT_EQ(b[super + 11], 0);  // an index of indexes
    const uint32_t used = U32(b, super + 12);
    for (uint32_t i = 0; i < used; ++i) {
        const uint64_t entry = super + 32 + 16 * uint64_t{i};
        const uint64_t ix = U64(b, entry);
        EXPECT_EQ(Tag(b, ix).substr(0, 2), "ix") << i;
        EXPECT_EQ(U32(b, entry + 8), 8 + U32(b, ix + 4)) << i;
        EXPECT_EQ(b[ix + 11], 1) << "an index of chunks";
        EXPECT_EQ(Tag(b, ix + 16), id);
        const uint32_t n = U32(b, ix + 12);
        const uint64_t base = U64(b, ix + 20);
        EXPECT_EQ(Tag(b, base), "movi") << "the base is the RIFF's movie list";
        if (riffs) riffs->push_back(base);
        uint32_t units = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint64_t data = base + U32(b, ix + 32 + 8 * uint64_t{k});
            const uint32_t size = U32(b, ix + 36 + 8 * uint64_t{k});
            chunks.push_back({data, size});
            units += std::string(id) == "00db" ? 1 : size / 2;
        }
        EXPECT_EQ(U32(b, entry + 12), units) << "duration of RIFF " << i;
    }
    return chunks;
}

std::string FrameMd5(const std::vector<std::string>& argv) {
    const auto r = test::RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // framemd5 lines: stream, dts, pts, duration, size, md5.
    const size_t line = r.out.find("\n0,");
    if (line == std::string::npos) return "none: " + r.out;
    const size_t end = r.out.find('\n', line + 1);
    const std::string row = r.out.substr(line + 1, end - line - 1);
    return row.substr(row.rfind(',') + 1);
}

class OpenDmlIndex : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::HaveTool("ffprobe") || !test::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffprobe/ffmpeg not installed";
        // Distinct pictures per frame, about 4 MiB in all.
        const auto make = test::RunProcess(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30",
             "-frames:v", std::to_string(kFrames), "-c:v", "mjpeg", "-q:v", "2", m_source});
        ASSERT_EQ(make.exitCode, 0) << make.err;
        ZRAVICodec reader;
        ASSERT_EQ(reader.Open(m_source, true), 0);
        AVIVideoFrame* f = nullptr;
        while (reader.ReadVideo(&f, 0)) m_pictures.emplace_back(f->Data, f->Data + f->Size);
        reader.FreeVideo(f);
        ASSERT_EQ(m_pictures.size(), static_cast<size_t>(kFrames));
        WriteBackup();
    }

    // As the backup writes: a second of frames, then the second's sound with
    // its user data; RIFFs of 1 MiB instead of 2 GB.
    void WriteBackup() {
        DiskFileIO file;
        ZRVendorChunkWriter w(&file);
        w.SetExtensionLimit(kRiffLimit);
        const VideoFormat v{kVideoMjpeg, 320, 240, 0};
        const AudioFormat a{kAudio16Mono, 16160};
        ASSERT_EQ(w.Open(m_path, 0, &v, &kMjpg, 30, &a, 0), 0);
        std::vector<uint8_t> pcm(32320, 0), user{'U', 'S', 'R', '1', 2, 0, 7, 8};
        for (int i = 0; i < kFrames; ++i) {
            AVIVideoFrame f;
            f.FormatId = kVideoMjpeg;
            f.Data = m_pictures[i].data();
            f.Size = static_cast<int32_t>(m_pictures[i].size());
            ASSERT_EQ(w.WriteVideo(&f), 0);
            if (i % 30 == 29) {
                AVIAudioChunk c{};
                c.FormatId = kAudio16Mono;
                c.Rate = 16160;
                c.Data = pcm.data();
                c.Size = static_cast<int32_t>(pcm.size());
                c.UserData = user.data();
                c.UserDataSize = static_cast<int32_t>(user.size());
                ASSERT_EQ(w.WriteAudio(&c), 0);
            }
        }
        ASSERT_EQ(w.FinishStreams(), 0);
        ZRAVIHeader h{};
        ASSERT_EQ(w.WriteHeader(h), 0);
        m_extensions = w.ExtensionCount();
        ASSERT_TRUE(w.Flush());
        w.Close();
    }

    test::TempDir m_dir;
    std::string m_source = m_dir.File("source.avi");
    std::string m_path = m_dir.File("backup.avi");
    std::vector<std::vector<uint8_t>> m_pictures;
    uint32_t m_extensions = 0;
};

TEST_F(OpenDmlIndex, StandardIndexesPointAtEveryChunkOfEveryRiff) {
    ASSERT_GE(m_extensions, 2u) << "the file must reach several extension RIFFs";
    const auto b = ReadFileBytes(m_path);
    std::vector<uint64_t> riffs;
    const auto video = ReadOpenDmlIndex(b, "00db", &riffs);
    ASSERT_EQ(video.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(riffs.size(), m_extensions + 1);
    for (size_t i = 0; i < video.size(); ++i) {
        const IndexedChunk& c = video[i];
        ASSERT_EQ(Tag(b, c.data - 8), "00db") << i;
        EXPECT_EQ(U32(b, c.data - 4), c.size) << i;
        EXPECT_EQ(c.size, (m_pictures[i].size() + 3) & ~size_t{3}) << i;
        EXPECT_EQ(std::memcmp(b.data() + c.data, m_pictures[i].data(), m_pictures[i].size()), 0)
            << "frame " << i;
    }
    const auto audio = ReadOpenDmlIndex(b, "01wb", nullptr);
    ASSERT_EQ(audio.size(), static_cast<size_t>(kFrames / 30));
    for (const IndexedChunk& c : audio) {
        EXPECT_EQ(Tag(b, c.data - 8), "01wb");
        EXPECT_EQ(c.size, 32320u);
        EXPECT_EQ(Tag(b, c.data + c.size), "USR1");
    }
    // The legacy index of the first RIFF stays behind its movie list.
    const uint32_t firstMovieSize = U32(b, riffs[0] - 4);
    EXPECT_EQ(Tag(b, riffs[0] + firstMovieSize), "idx1");
    EXPECT_EQ(U32(b, 44), 0x10u) << "main header flag: has idx1";
}

TEST_F(OpenDmlIndex, FfmpegCountsEveryFrameAndSeeksIntoALaterRiff) {
    const auto probe = test::RunProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
         "stream=nb_frames,nb_read_frames", "-of", "csv=p=0", m_path});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_EQ(probe.out, std::to_string(kFrames) + "," + std::to_string(kFrames) + "\n");
    const auto duration = test::RunProcess(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", m_path});
    EXPECT_EQ(duration.out.substr(0, 4), "9.99") << duration.out;

    // A quarter frame into frame k (each in a later RIFF): frame k is shown first.
    for (int k : {149, 239, 290}) {
        char at[32];
        std::snprintf(at, sizeof at, "%.6f", (k + 0.25) * 33333 / 1e6);
        const std::string seeked = FrameMd5({"ffmpeg", "-v", "error", "-ss", at, "-i", m_path,
                                             "-frames:v", "1", "-an", "-f", "framemd5", "-"});
        const std::string wanted = FrameMd5({"ffmpeg", "-v", "error", "-i", m_source, "-vf",
                                             "select=eq(n\\," + std::to_string(k) + ")",
                                             "-frames:v", "1", "-an", "-f", "framemd5", "-"});
        EXPECT_EQ(seeked, wanted) << "seek to " << at << " shows frame " << k;
    }
    const auto decode =
        test::RunProcess({"ffmpeg", "-v", "error", "-i", m_path, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.err, "");
}

// Our reader goes on past the first RIFF: through the standard indexes the
// super indexes point at, or, in a file whose super indexes are gone (here
// turned into JUNK), through the chunk headers of each extension RIFF. Every
// picture comes byte for byte, every second's sound with its user data, and
// a seek into a later RIFF lands on its second.
TEST_F(OpenDmlIndex, OurReaderReadsEveryRiff) {
    for (const bool superIndex : {true, false}) {
        SCOPED_TRACE(superIndex ? "through the standard indexes" : "through the chunk headers");
        if (!superIndex) {
            auto b = ReadFileBytes(m_path);
            int turned = 0;
            for (size_t at = 0; at + 4 < 16384; ++at)
                if (Tag(b, at) == "indx") std::memcpy(b.data() + at, "JUNK", 4), ++turned;
            ASSERT_EQ(turned, 2);
            std::ofstream(m_path, std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()),
                       static_cast<std::streamsize>(b.size()));
        }
        ZRAVICodec codec;
        ASSERT_EQ(codec.Open(m_path, true), 0);
        EXPECT_EQ(codec.GetTotalFrames(), kFrames);
        int32_t read = 0;
        AVIVideoFrame* f = nullptr;
        while (codec.ReadVideo(&f, 0)) {
            ASSERT_LT(read, kFrames);
            ASSERT_GE(static_cast<size_t>(f->Size), m_pictures[read].size()) << read;
            EXPECT_EQ(std::memcmp(f->Data, m_pictures[read].data(), m_pictures[read].size()), 0)
                << read;
            ++read;
        }
        codec.FreeVideo(f);
        f = nullptr;
        EXPECT_EQ(read, kFrames);
        int seconds = 0;
        AVIAudioChunk* chunk = nullptr;
        while (codec.ReadAudio(&chunk)) {
            EXPECT_EQ(chunk->UserDataLength(), 2u) << seconds;
            ++seconds;
        }
        EXPECT_EQ(seconds, kFrames / 30);

        ASSERT_EQ(codec.SeekVideo(275), 270);
        ASSERT_NE(codec.ReadVideo(&f, 0), nullptr);
        EXPECT_EQ(std::memcmp(f->Data, m_pictures[270].data(), m_pictures[270].size()), 0);
        codec.FreeVideo(f);
        ASSERT_NE(codec.ReadAudio(&chunk), nullptr);
        EXPECT_EQ(chunk->UserDataLength(), 2u);
        codec.FreeAudio(chunk);
        codec.Close();
    }
}

}  // namespace
}  // namespace zr
