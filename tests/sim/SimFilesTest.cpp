// PC-form recordings: read back by the player's reader and checked by ffprobe.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "container/ZRAVICodec.h"
#include "present/ImaAdpcm.h"
#include "sim/DemoMaker.h"
#include "sim/MjpegTestDecoder.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr::sim {
namespace {

// Writes two PC-form recordings into a temporary folder once for the suite. The first is a 2 s HD
// recording with default settings. The second is a 3 s half-height PAL recording with 8080 Hz
// audio, group 7 and lock flags 0x08. Every test reads these same files.
class SimFilesTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = new zr::test::TempDir;
        RecordingPlan hd = RecordingPlan::ForKind(PictureKind::Hd720);
        hd.seconds = 2;
        RecordingPlan pal = RecordingPlan::ForKind(PictureKind::HalfHeightPal);
        pal.seconds = 3;
        pal.audioRate = 8080;
        pal.groupKey = 7;
        pal.lockFlags = 0x08;
        s_plans = new std::vector<RecordingPlan>{hd, pal};
        s_report = new DemoReport;
        s_made = DemoMaker::MakeFiles(s_dir->File("files"), *s_plans, *s_report);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        delete s_plans;
        delete s_report;
    }
    // A failed MakeFiles stops each test here with the maker's error, instead of a later failure
    // on a missing file.
    void SetUp() override { ASSERT_TRUE(s_made) << s_report->error; }
    // Files are found under the files subfolder by the names that the report records.
    static std::string PathOf(size_t i) {
        return s_dir->File("files/" + s_report->recordings[i].name);
    }

    static zr::test::TempDir* s_dir;
    static std::vector<RecordingPlan>* s_plans;
    static DemoReport* s_report;
    static bool s_made;
};

zr::test::TempDir* SimFilesTest::s_dir = nullptr;
std::vector<RecordingPlan>* SimFilesTest::s_plans = nullptr;
DemoReport* SimFilesTest::s_report = nullptr;
bool SimFilesTest::s_made = false;

TEST_F(SimFilesTest, ThePlayersReaderFindsFramesSoundAndVendorChunks) {
    test::MjpegTestDecoder decoder;
    for (size_t i = 0; i < s_plans->size(); ++i) {
        const RecordingPlan& p = (*s_plans)[i];
        SCOPED_TRACE(i);
        ZRAVICodec codec;
        ASSERT_EQ(codec.Open(PathOf(i), true), 0);
        EXPECT_TRUE(codec.IndexMode());
        EXPECT_EQ(codec.GetTotalFrames(), static_cast<int32_t>(p.seconds * p.fps));
        EXPECT_EQ(codec.GetFrameRate(), static_cast<int32_t>(p.fps));
        uint32_t size = 0;
        ZRAVIHeader* h = codec.ReadHeader(&size);
        ASSERT_NE(h, nullptr);
        // The header comes back at the fixed ZRAVI header size, so its fields are read at their
        // fixed places.
        EXPECT_EQ(size, kZRAVIHeaderSize);
        EXPECT_EQ(std::memcmp(h->Tag, "0400", 4), 0);
        EXPECT_EQ(h->GroupKey, p.groupKey);
        EXPECT_EQ(h->LockFlags, p.lockFlags);
        EXPECT_EQ(h->TotalFrames, p.seconds * p.fps);
        EXPECT_EQ(std::memcmp(h->StartTime, p.startTime.data(), 6), 0);
        codec.FreeData(h);
        uint8_t* gps = codec.ReadGPSData(&size);
        // GPS is 32 bytes per second, the same record size as on the card.
        EXPECT_EQ(size, p.seconds * 32);
        codec.FreeData(gps);
        GSensorHead gsHead{};
        uint8_t* gs = codec.ReadGSensorData(&size, &gsHead);
        EXPECT_EQ(uint32_t{gsHead.DataLength}, size);  // packed: compare a copy
        // The G-sensor head's first axis byte must be 2.
        EXPECT_EQ(gsHead.Axis[0], 2);
        codec.FreeData(gs);
        IqHead iqHead{};
        uint8_t* iq = codec.ReadIQData(&size, &iqHead);
        EXPECT_EQ(std::memcmp(iqHead.Bytes, "ZRIQ", 4), 0);
        codec.FreeData(iq);

        AVIVideoFrame* frame = nullptr;
        uint32_t frames = 0;
        // The loop ends when ReadVideo returns null. The frame pointer from the last successful
        // read is then given to FreeVideo.
        while (codec.ReadVideo(&frame, 0)) {
            test::DecodedPicture picture;
            ASSERT_TRUE(decoder.Decode(frame->Data, frame->Size, picture)) << frames;
            // A frame is bright exactly when it opens a second: at 30 fps that is frames 0 and 30
            // of a 2 s recording.
            EXPECT_EQ(picture.meanLuma > 200, frames % p.fps == 0) << frames;
            ++frames;
        }
        codec.FreeVideo(frame);
        EXPECT_EQ(frames, p.seconds * p.fps);
        AVIAudioChunk* audio = nullptr;
        uint32_t chunks = 0;
        while (codec.ReadAudio(&audio)) {
            // Each audio chunk decodes to one second of sound, audioRate samples.
            EXPECT_EQ(ImaAdpcm::SampleCount(audio->Size), p.audioRate);
            ++chunks;
        }
        codec.FreeAudio(audio);
        EXPECT_EQ(chunks, p.seconds);
    }
}

// Runs ffprobe on one stream with frame counting and parses its key=value lines into a map.
// Anything written to stderr is kept under "error". A missing key therefore reads back as an empty
// string through operator[], and a clean run leaves "error" empty.
std::map<std::string, std::string> ProbeStream(const std::string& path, const char* stream) {
    const auto r = zr::test::RunProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
         "stream=codec_name,width,height,nb_read_frames,sample_rate,channels,r_frame_rate", "-of",
         "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> fields;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    if (!r.err.empty()) fields["error"] = r.err;
    return fields;
}

TEST_F(SimFilesTest, FfprobeAcceptsTheFiles) {
    if (!zr::test::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    for (size_t i = 0; i < s_plans->size(); ++i) {
        const RecordingPlan& p = (*s_plans)[i];
        SCOPED_TRACE(i);
        auto video = ProbeStream(PathOf(i), "v:0");
        EXPECT_EQ(video["error"], "");
        EXPECT_EQ(video["codec_name"], "mjpeg");
        EXPECT_EQ(video["width"], std::to_string(p.width));
        EXPECT_EQ(video["height"], std::to_string(p.height));
        // ffprobe prints the frame rate as a fraction, so 30 fps reads "30/1".
        EXPECT_EQ(video["r_frame_rate"], std::to_string(p.fps) + "/1");
        EXPECT_EQ(video["nb_read_frames"], std::to_string(p.seconds * p.fps));
        auto audio = ProbeStream(PathOf(i), "a:0");
        // The sound must come out as mono IMA ADPCM in its WAV form, at the plan's sample rate.
        EXPECT_EQ(audio["codec_name"], "adpcm_ima_wav");
        EXPECT_EQ(audio["sample_rate"], std::to_string(p.audioRate));
        EXPECT_EQ(audio["channels"], "1");
        // ffprobe counts 256-byte blocks as audio frames.
        EXPECT_EQ(audio["nb_read_frames"], std::to_string(p.seconds * p.AudioChunkBytes() / 256));
    }
}

TEST_F(SimFilesTest, FfmpegDecodesEveryFrameAndTheWholeSound) {
    if (!zr::test::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    for (size_t i = 0; i < s_plans->size(); ++i) {
        const RecordingPlan& p = (*s_plans)[i];
        // -xerror makes ffmpeg exit nonzero on the first decode error. Writing to the null muxer
        // decodes every frame without producing output.
        const auto r = zr::test::RunProcess(
            {"ffmpeg", "-v", "error", "-xerror", "-i", PathOf(i), "-f", "null", "-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // -y lets the second recording's sound overwrite the first one's file of the same name.
        const std::string pcm = s_dir->File("sound.raw");
        // The sound is decoded to raw mono 16-bit PCM, 2 bytes a sample. Its size must be seconds
        // times rate times 2: 3 s at 8080 Hz gives 48480 bytes.
        const auto a = zr::test::RunProcess(
            {"ffmpeg", "-v", "error", "-y", "-i", PathOf(i), "-f", "s16le", "-ac", "1", pcm});
        ASSERT_EQ(a.exitCode, 0) << a.err;
        EXPECT_EQ(std::filesystem::file_size(pcm), p.seconds * p.audioRate * 2) << i;
    }
}

}  // namespace
}  // namespace zr::sim
