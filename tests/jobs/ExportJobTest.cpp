/*
 * Tests of the export job. Each fixture test builds a simulated drive of back-to-back recordings
 * as files and loads them into a catalogue. It then runs an ExportJob on a CSourceBoxCtx runner to
 * its end and checks the results from outside: the MP4 with ffprobe and ffmpeg, the GPX with
 * xmllint and text searches, and the SRT by its cues. Load must come before Export, because the
 * job reads the fixture's catalogue. The ExportJobRules tests call the job's static helpers
 * (FixAt, OutputSize, SrtTime, SidePath) directly, without a runner.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/RecordingCatalogue.h"
#include "engine/RecordingTime.h"
#include "jobs/ExportJob.h"
#include "jobs/JobTestSupport.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

// Recordings of one drive as PC files: `count` recordings of `seconds` each,
// back to back, of one picture kind.
std::vector<std::string> MakeDrive(const std::string& folder, sim::PictureKind kind, int count,
                                   uint32_t seconds) {
    std::vector<sim::RecordingPlan> plans;
    for (int i = 0; i < count; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(kind);
        p.seconds = seconds;
        // Each recording starts i * seconds after the same base time, so with seconds = 3 the
        // second recording starts three seconds after the first and the drive has no gaps.
        p.startTime = sim::RecordingPlan::AddSeconds({24, 3, 15, 8, 30, 0}, i * seconds);
        p.driveSecond = i * seconds;
        // Each recording gets its own seed, starting at 1.
        p.seed = static_cast<uint32_t>(i + 1);
        plans.push_back(p);
    }
    sim::DemoReport report;
    // On failure the list is empty, so the size assertion in Load stops the test.
    if (!sim::DemoMaker::MakeFiles(folder, plans, report)) return {};
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(folder)) files.push_back(f.path());
    // Directory iteration order is unspecified, so the paths are sorted to give LoadFileList a
    // fixed order.
    std::sort(files.begin(), files.end());
    return files;
}

// Holds ffprobe's compact output; Field reads one key from the first stream line of a kind, or
// from the format line.
struct Probe {
    std::string text;
    std::string Field(const std::string& stream, const std::string& key) const {
        // Lines of ffprobe's compact output: "stream|codec_type=video|...".
        size_t at = text.find("codec_type=" + stream);
        // An empty stream name selects the format line, which is where duration lives.
        if (stream.empty()) at = text.find("format|");
        // A missing stream returns an empty string, which the audio checks rely on to mean there
        // is no audio track.
        if (at == std::string::npos) return "";
        const size_t line = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at);
        const size_t end = text.find('\n', at);
        // The row runs from the preceding newline (or from the start of the text) to the end of
        // that line, so only keys on the same line can match.
        const std::string row = text.substr(line, end - line);
        const size_t k = row.find("|" + key + "=");
        if (k == std::string::npos) return "";
        // The 2 skips the '|' and '=' around the key, so "|width=1280|" yields "1280"; for the
        // last field, find returns npos and substr takes the rest of the row.
        const size_t v = k + key.size() + 2;
        return row.substr(v, row.find('|', v) - v);
    }
};

Probe FfProbe(const std::string& path) {
    // Only the fields the tests read are requested, and the compact format puts each stream on a
    // single line.
    const auto r = RunProcess({"ffprobe", "-v", "error", "-show_entries",
                               "stream=codec_type,codec_name,profile,pix_fmt,width,height:format="
                               "duration",
                               "-of", "compact", path});
    return {r.out};
}

// Luma plane of output frame n, decoded by ffmpeg.
std::string DecodedLuma(const std::string& path, int n) {
    // The select filter picks frame n by index (the comma is escaped for filter syntax), and gray
    // rawvideo writes only the luma plane, width * height bytes, row by row.
    const auto r = RunProcess({"ffmpeg", "-v", "error", "-i", path, "-vf",
                               "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f",
                               "rawvideo", "-pix_fmt", "gray", "-"});
    return r.out;
}

// How well the stamp `text` as the player renders it matches the picture:
// the share of its letter pixels that are bright and of its outline pixels
// that are dark.
double StampMatch(const std::string& luma, int width, int height, const std::string& text) {
    AVFrame* blank = av_frame_alloc();
    blank->format = AV_PIX_FMT_YUV420P;
    blank->width = width;
    blank->height = height;
    av_frame_get_buffer(blank, 0);
    // All three planes are filled with 128, so any pixel the stamp changes can be told apart from
    // the untouched background.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < (p ? height / 2 : height); ++y)
            std::memset(blank->data[p] + y * blank->linesize[p], 128, p ? width / 2 : width);
    CTextRenderer renderer;
    COverlayController stamp(renderer, width, height);
    YuvPlanes planes = YuvPlanes::Of(blank);
    const auto [x0, y0] = ExportOverlay::StampPosition(width, height);
    stamp.Apply(planes, text, x0, y0);
    int checked = 0, matched = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t want = blank->data[0][y * blank->linesize[0] + x];
            // Pixels the stamp did not draw are skipped; only letter and outline pixels are
            // compared.
            if (want == 128) continue;
            const auto got = static_cast<uint8_t>(luma[static_cast<size_t>(y) * width + x]);
            ++checked;
            // Drawn pixels that are neither 255 nor 0 still count as checked but can never match,
            // which lowers the score.
            if ((want == 255 && got > 170) || (want == 0 && got < 90)) ++matched;
        }
    av_frame_free(&blank);
    // A stamp that draws nothing scores 0 rather than dividing by zero.
    return checked ? static_cast<double>(matched) / checked : 0;
}

// Ties together a temporary folder, the catalogue the job reads, a message-recording host and the
// runner that drives the job.
class ExportJobTest : public ::testing::Test {
  protected:
    void Load(sim::PictureKind kind, int count, uint32_t seconds) {
        files = MakeDrive(dir.File("drive"), kind, count, seconds);
        ASSERT_EQ(static_cast<int>(files.size()), count);
        ASSERT_EQ(catalogue.LoadFileList(files), count);
    }

    // Runs the export to its end; the job's outcome.
    JobOutcome Export(ExportRequest request, ExportJob** jobOut = nullptr) {
        auto job = std::make_unique<ExportJob>(&catalogue);
        job->SetRequest(std::move(request));
        if (jobOut) *jobOut = job.get();
        runner.RegisterJob(std::move(job));
        JobEntry entry = Entry(0, 0, 1, "export");
        // This is an EXPECT rather than an ASSERT, so the outcome is still returned and can be
        // compared by the caller.
        EXPECT_TRUE(RunToEnd(runner, {entry}, AVI_EVENT_EXPORT_MP4));
        return runner.Outcome();
    }

    TempDir dir;
    std::vector<std::string> files;
    RecordingCatalogue catalogue;
    TestJobHost host;
    // The runner is built from host, so host has to be declared above it; members are constructed
    // in declaration order.
    CSourceBoxCtx runner{host};
};

TEST_F(ExportJobTest, ARangeOverTwoRecordingsPlaysEverywhereAndLastsTheRange) {
    Load(sim::PictureKind::Hd720, 2, 3);
    ExportRequest request;
    request.outPath = dir.File("share.mp4");
    // From 2 s into the first recording to 1.5 s into the second: 2.5 s.
    request.pieces = {{0, 60, 90}, {1, 0, 45}};
    request.gpx = true;
    request.srt = true;
    ASSERT_EQ(Export(request), JobOutcome::Succeeded);
    // 75 frames: a percent for each one more in a hundred.
    EXPECT_TRUE(ReportedPercents(host.Messages(), true));
    // At least 50 progress messages are expected for 75 frames.
    EXPECT_GE(host.Count(msg::kJobProgress), 50);

    const Probe probe = FfProbe(request.outPath);
    EXPECT_EQ(probe.Field("video", "codec_name"), "h264") << probe.text;
    const std::string profile = probe.Field("video", "profile");
    EXPECT_TRUE(profile == "High" || profile == "Main") << probe.text;
    EXPECT_EQ(probe.Field("video", "pix_fmt"), "yuv420p");
    EXPECT_EQ(probe.Field("video", "width"), "1280");
    EXPECT_EQ(probe.Field("video", "height"), "720");
    EXPECT_EQ(probe.Field("audio", "codec_name"), "aac") << probe.text;
    // The tolerance is one frame at 30 frames a second.
    EXPECT_NEAR(std::stod(probe.Field("", "duration")), 2.5, 1.0 / 30) << probe.text;

    // The index before the data, so that playback starts before the download ends.
    const std::string bytes = ReadText(request.outPath);
    ASSERT_NE(bytes.find("moov"), std::string::npos);
    ASSERT_NE(bytes.find("mdat"), std::string::npos);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));

    // The track of the range beside it, valid XML, one segment per recording.
    const std::string gpx = dir.File("share.gpx");
    const auto lint = RunProcess({"xmllint", "--noout", gpx});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    const std::string track = ReadText(gpx);
    EXPECT_EQ(std::count(track.begin(), track.end(), '\n') > 0, true);
    size_t segments = 0;
    for (size_t at = track.find("<trkseg>"); at != std::string::npos;
         at = track.find("<trkseg>", at + 1))
        ++segments;
    // Two pieces from two recordings must give exactly two track segments.
    EXPECT_EQ(segments, 2u);
    // One fix a second: second 2 of the first, seconds 0 and 1 of the second.
    for (const char* in : {"02", "03", "04"})
        EXPECT_NE(track.find(std::string("<time>2024-03-15T08:30:") + in + "Z</time>"),
                  std::string::npos)
            << in << track;
    for (const char* out : {"01", "05"})
        EXPECT_EQ(track.find(std::string("<time>2024-03-15T08:30:") + out + "Z</time>"),
                  std::string::npos)
            << out << track;
    const std::string srt = ReadText(dir.File("share.srt"));
    // An rfind at position 0 is a starts-with check, so cue 1 must open the file.
    EXPECT_EQ(srt.rfind("1\n00:00:00,000 --> 00:00:01,000\n2024/03/15  08:30:02\n", 0), 0u) << srt;
    EXPECT_NE(srt.find("2\n00:00:01,000 --> 00:00:02,000\n2024/03/15  08:30:03\n"),
              std::string::npos)
        << srt;
    // The last cue ends with the video.
    EXPECT_NE(srt.find("3\n00:00:02,000 --> 00:00:02,500\n2024/03/15  08:30:04\n"),
              std::string::npos)
        << srt;

    // ffmpeg itself decodes the whole file without a complaint.
    const auto check =
        RunProcess({"ffmpeg", "-v", "error", "-i", request.outPath, "-f", "null", "-"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_TRUE(check.err.empty()) << check.err;
}

TEST_F(ExportJobTest, TheBurnedStampShowsEachFramesRecordingTime) {
    Load(sim::PictureKind::Hd720, 2, 3);
    ExportRequest request;
    request.outPath = dir.File("stamp.mp4");
    request.overlays = kOverlayStamp;
    // Output frame 5 is input frame 50 (1.67 s, second 1); frame 30 is input frame 75 (2.5 s,
    // second 2); frame 60 is frame 15 of the second recording, which starts at 3 s (3.5 s, second
    // 3).
    request.pieces = {{0, 45, 90}, {1, 0, 30}};
    ASSERT_EQ(Export(request), JobOutcome::Succeeded);
    const int64_t start = LocalTimeFromBytes(catalogue.Entries()[0].Header.StartTime);
    // Output frame n: frame 45 + n of the first recording, then the second's.
    struct Case {
        int outputFrame;
        int64_t second;  // after the drive's start
    } cases[] = {{5, 1}, {30, 2}, {60, 3}};
    for (const Case& c : cases) {
        const std::string luma = DecodedLuma(request.outPath, c.outputFrame);
        ASSERT_EQ(luma.size(), 1280u * 720u) << c.outputFrame;
        const double right =
            StampMatch(luma, 1280, 720, ExportOverlay::StampText(start + c.second));
        EXPECT_GT(right, 0.9) << c.outputFrame;
        // The stamps for the neighbouring seconds must score lower than the right one, so a high
        // score cannot come from shared digits alone.
        for (int64_t wrong : {c.second - 1, c.second + 1})
            EXPECT_LT(StampMatch(luma, 1280, 720, ExportOverlay::StampText(start + wrong)), right)
                << c.outputFrame << " " << wrong;
    }
}

TEST_F(ExportJobTest, HalfHeightAndTimelapseShapeThePicture) {
    struct Case {
        const char* name;
        sim::PictureKind kind;
        int32_t channel;
        int32_t speedup;
        const char* width;
        const char* height;
        double seconds;
        bool sound;
    } cases[] = {
        {"half height doubled", sim::PictureKind::HalfHeightPal, 0, 1, "720", "576", 2.0, true},
        {"timelapse of 4", sim::PictureKind::Hd720, 0, 4, "1280", "720", 0.5, false},
    };
    for (const Case& c : cases) {
        // Each case writes its drive and output to its own temporary folder.
        TempDir drive;
        files = MakeDrive(drive.File("d"), c.kind, 1, 3);
        ASSERT_EQ(catalogue.LoadFileList(files), 1) << c.name;
        const int fps = catalogue.Entries()[0].Header.FrameRate;
        ExportRequest request;
        request.outPath = drive.File("out.mp4");
        request.channel = c.channel;
        request.speedup = c.speedup;
        request.overlays =
            kOverlayStamp | kOverlaySpeed | kOverlayGps | kOverlayGSensor | kOverlayMap;
        // The piece runs from half a second in to two seconds after that, so it lasts 2 s at any
        // frame rate; a speedup of 4 turns this into 0.5 s.
        request.pieces = {
            {0, static_cast<uint32_t>(fps / 2), static_cast<uint32_t>(fps / 2 + 2 * fps)}};
        ASSERT_EQ(Export(request), JobOutcome::Succeeded) << c.name;
        const Probe probe = FfProbe(request.outPath);
        EXPECT_EQ(probe.Field("video", "width"), c.width) << c.name;
        EXPECT_EQ(probe.Field("video", "height"), c.height) << c.name;
        EXPECT_NEAR(std::stod(probe.Field("", "duration")), c.seconds, 1.0 / fps) << c.name;
        // A missing audio stream reads as an empty field, so the timelapse case expects no sound
        // track.
        EXPECT_EQ(probe.Field("audio", "codec_name"), c.sound ? "aac" : "") << c.name;
    }
}

TEST_F(ExportJobTest, AStoppedExportLeavesNoFileUnderItsNames) {
    Load(sim::PictureKind::Hd720, 2, 6);
    ExportRequest request;
    request.outPath = dir.File("stopped.mp4");
    // Two 6 s recordings of 180 frames each give far more frames than the 20 the test waits for
    // before stopping.
    request.pieces = {{0, 0, 180}, {1, 0, 180}};
    request.gpx = true;
    auto job = std::make_unique<ExportJob>(&catalogue);
    job->SetRequest(request);
    ExportJob* exportJob = job.get();
    runner.RegisterJob(std::move(job));
    JobEntry entry = Entry(0, 0, 1, "export");
    ASSERT_TRUE(runner.SetJob(&entry, 1, AVI_EVENT_EXPORT_MP4, 0));
    ASSERT_TRUE(runner.Start());
    // The loop also ends if the job stops on its own, so it cannot wait forever.
    while (runner.IsRunning() && exportJob->FramesDone() < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    runner.Stop(CSourceBoxCtx::kCloseWaitMs);
    EXPECT_EQ(runner.Outcome(), JobOutcome::Stopped);
    EXPECT_LT(exportJob->FramesDone(), exportJob->FramesTotal());
    EXPECT_TRUE(ReportedPercents(host.Messages(), false));
    EXPECT_LT(runner.ProgressPercent(), 100);
    // Nothing under the final names, and no temporary file left beside them.
    std::vector<std::string> left;
    for (const auto& f : std::filesystem::directory_iterator(dir.Path()))
        if (f.is_regular_file()) left.push_back(f.path().filename());
    // The message after << is only evaluated when the check fails, so front() is only called on a
    // non-empty list; the drive folder is skipped because it is not a regular file.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(runner.OutputFiles().empty());
}

TEST_F(ExportJobTest, AFolderThatCannotTakeTheFileFailsWithItsReasonAndWritesNothing) {
    Load(sim::PictureKind::Hd720, 1, 2);
    ExportRequest request;
    request.outPath = dir.File("missing/share.mp4");
    request.pieces = {{0, 0, 30}};
    ExportJob* job = nullptr;
    // The job pointer stays valid after the run because the runner still owns the job.
    EXPECT_EQ(Export(request, &job), JobOutcome::Failed);
    EXPECT_NE(job->Error().find("missing/share.mp4"), std::string::npos) << job->Error();
    // The job must not create the missing folder in order to write its file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
    ASSERT_EQ(runner.Problems().size(), 1u);
    // The job ends the usual way, not with the card-locked message.
    EXPECT_EQ(host.Count(msg::kError), 0);
    EXPECT_EQ(host.Count(msg::kJobDone), 1);

    // A recording that does not open fails too, and leaves nothing.
    request.outPath = dir.File("share.mp4");
    // Only one recording is loaded, so piece index 5 names a recording that cannot be opened.
    request.pieces = {{5, 0, 30}};
    EXPECT_EQ(Export(request, &job), JobOutcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(request.outPath));
}

TEST(ExportJobRules, FixOfAFrameAsThePlayerShowsIt) {
    std::vector<GPSPoint> points(3);
    for (int i = 0; i < 3; ++i) {
        points[i].FrameNumber = i * 30;
        points[i].Valid = i != 1;
        points[i].Speed = 10.0 * (i + 1);
    }
    GPSPoint fix;
    // With points at frames 0, 30 and 60 (the one at 30 without a fix), frame 10 uses the point at
    // 0, frame 45 uses the invalid point at 30, and frames 60 through 120 use the point at 60.
    EXPECT_TRUE(ExportJob::FixAt(points, 10, fix));
    EXPECT_EQ(fix.Speed, 10.0);
    EXPECT_FALSE(ExportJob::FixAt(points, 45, fix));  // the point at 30 has no fix
    EXPECT_TRUE(ExportJob::FixAt(points, 60, fix));
    EXPECT_EQ(fix.Speed, 30.0);
    EXPECT_TRUE(ExportJob::FixAt(points, 120, fix));
    EXPECT_FALSE(ExportJob::FixAt(points, 121, fix));  // more than 60 frames past the last
    std::vector<GPSPoint> late(1);
    late[0].FrameNumber = 15;
    late[0].Valid = 1;
    // A frame before the first point has no fix, even when that point is valid.
    EXPECT_FALSE(ExportJob::FixAt(late, 14, fix));
    EXPECT_FALSE(ExportJob::FixAt({}, 0, fix));
}

TEST(ExportJobRules, OutputSizesAndSubtitleTimes) {
    struct Case {
        int w, h, channel, outW, outH, cropLeft, cropWidth;
    } cases[] = {
        {1280, 720, 1, 1280, 720, 0, 1280}, {1280, 480, 0, 1280, 480, 0, 1280},
        {1280, 480, 1, 640, 480, 0, 640},   {1280, 480, 2, 640, 480, 640, 640},
        {720, 240, 0, 720, 480, 0, 720},    {1440, 240, 2, 720, 480, 720, 720},
        {721, 575, 0, 720, 574, 0, 721},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0, left = 0, crop = 0;
        ExportJob::OutputSize(c.w, c.h, c.channel, w, h, left, crop);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " " << c.channel;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " " << c.channel;
        EXPECT_EQ(left, c.cropLeft) << c.w << "x" << c.h << " " << c.channel;
        EXPECT_EQ(crop, c.cropWidth) << c.w << "x" << c.h << " " << c.channel;
    }
    EXPECT_EQ(ExportJob::SrtTime(0), "00:00:00,000");
    // 3723.4567 s is 1 h 2 min 3 s, and 456.7 ms rounds to 457.
    EXPECT_EQ(ExportJob::SrtTime(3723.4567), "01:02:03,457");
    // Only the file name's extension is replaced, so the dot in the folder "b.c" is left alone; a
    // name without an extension gets the new one appended.
    EXPECT_EQ(ExportRequest::SidePath("/a/b.c/share.mp4", ".gpx"), "/a/b.c/share.gpx");
    EXPECT_EQ(ExportRequest::SidePath("/a/b.c/share", ".srt"), "/a/b.c/share.srt");
}

}  // namespace
}  // namespace zr::test
