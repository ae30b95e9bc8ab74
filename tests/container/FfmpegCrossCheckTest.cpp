// Interoperability: AVI files made by the ffmpeg tool read with the frame
// counts and sizes that ffprobe reports, and the recordings our test builder
// makes (both forms) are AVI files that ffprobe reads the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ContainerTestUtil.h"
#include "storage/DiskFileIO.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

// Asks the shell whether the tool is on the path; any nonzero exit status, including a failed
// shell, counts as missing.
bool HaveTool(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Collects the command's whole standard output; if the pipe cannot be opened the result is empty,
// which then compares as no packets.
std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Packet sizes of one stream ("v" or "a") as ffprobe demuxes them.
std::vector<int> ProbePacketSizes(const std::string& path, const char* stream) {
    // With csv=p=0 ffprobe prints one packet size per line; empty lines are skipped, and the path
    // is single-quoted for the shell.
    const std::string out = Run(std::string("ffprobe -v error -select_streams ") + stream +
                                " -show_entries packet=size -of csv=p=0 '" + path + "'");
    std::vector<int> sizes;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) sizes.push_back(std::atoi(out.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return sizes;
}

// jpegFrames starts true and ReadAll clears it on the first frame that does not begin FF D8 and
// end FF D9.
struct ReadSizes {
    std::vector<int> video;
    std::vector<int> audio;
    bool jpegFrames = true;
};

template <class Codec>
ReadSizes ReadAll(Codec& codec) {
    ReadSizes sizes;
    AVIVideoFrame* frame = nullptr;
    while (codec.ReadVideo(&frame, 0)) {
        sizes.video.push_back(frame->Size);
        const uint8_t* d = frame->Data;
        const int n = frame->Size;
        // Frames under 4 bytes cannot hold both markers and count as non-JPEG.
        if (n < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[n - 2] != 0xFF || d[n - 1] != 0xD9)
            sizes.jpegFrames = false;
    }
    codec.FreeVideo(frame);
    // ReadAudio relies on the recorder's one chunk per second; ffmpeg cuts
    // sound into smaller chunks, so the audio chunks are taken in file order.
    codec.SeekVideo(0);
    AVIChunk* chunk = nullptr;
    while (codec.ReadNextChunk(&chunk))
        if (chunk->Id == avi::kAudio) sizes.audio.push_back(chunk->Size);
    codec.FreeChunk(chunk);
    return sizes;
}

class FfmpegCrossCheck : public ::testing::TestWithParam<const char*> {
  protected:
    // Skipping in SetUp covers every parameter and the derived BuilderOutputCrossCheck.
    void SetUp() override {
        if (!HaveTool("ffmpeg") || !HaveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg/ffprobe not installed: cross-check skipped";
    }
    TempDir m_dir;
};

TEST_P(FfmpegCrossCheck, FrameAndAudioSizesMatchFfprobe) {
    const std::string path = m_dir.File("ffmpeg.avi");
    // Two seconds of a 320x240 test picture at 30 fps with a mono 8 kHz sine; the parameter picks
    // the sound codec.
    const std::string make =
        std::string(
            "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30 "
            "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -c:v mjpeg -q:v 5 ") +
        GetParam() + " -ac 1 '" + path + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    ZRAVICodec codec;
    ASSERT_EQ(codec.Open(path, true), 0);
    EXPECT_EQ(codec.GetVideoFormat()->FormatId, kVideoMjpeg);
    EXPECT_EQ(codec.GetVideoFormat()->Width, 320);
    EXPECT_EQ(codec.GetFrameRate(), 30);
    ASSERT_NE(codec.GetAudioFormat(), nullptr);
    EXPECT_EQ(codec.GetAudioFormat()->Rate, 8000);
    const ReadSizes ours = ReadAll(codec);
    const std::vector<int> video = ProbePacketSizes(path, "v");
    // 2 s x 30 fps = 60 packets.
    ASSERT_EQ(video.size(), 60u);
    EXPECT_EQ(ours.video, video);
    EXPECT_TRUE(ours.jpegFrames) << "every frame is a whole JPEG picture";
    EXPECT_EQ(ours.audio, ProbePacketSizes(path, "a"));
}

INSTANTIATE_TEST_SUITE_P(AudioCodecs, FfmpegCrossCheck,
                         ::testing::Values("-c:a pcm_s16le", "-c:a adpcm_ima_wav"));

class BuilderOutputCrossCheck : public FfmpegCrossCheck {};

TEST_F(BuilderOutputCrossCheck, BothFormsReadAsFfprobeSeesThem) {
    AviFileBuilder b;
    for (int s = 0; s < 3; ++s) {
        for (int f = 0; f < 30; ++f) b.Video(400 + 13 * f + s * 2);
        b.Audio(4096);
    }
    // The same chunk list is written in both forms, and each must show ffprobe the builder's video
    // sizes and three 4096-byte sound packets.
    for (bool card : {false, true}) {
        const std::string path = m_dir.File(card ? "card.avi" : "pc.avi");
        ASSERT_TRUE(AviFileBuilder::WriteAt(path, 0, card ? b.BuildCard() : b.BuildPc()));
        std::vector<int> ours;
        for (const auto& c : b.Chunks())
            if (c.id == avi::kVideoCompressed) ours.push_back(static_cast<int>(c.size));
        EXPECT_EQ(ProbePacketSizes(path, "v"), ours) << (card ? "card" : "pc");
        EXPECT_EQ(ProbePacketSizes(path, "a"), std::vector<int>(3, 4096)) << (card ? "card" : "pc");
    }
}

}  // namespace
}  // namespace zr::test
