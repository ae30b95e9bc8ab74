// Backup by group end to end: simulated card -> job runner -> AVI files ->
// our reader, catalogue and FFmpeg; the 14-recording split, the conversions
// and a failing disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "container/CardAviLayout.h"
#include "container/ZRAVICodec.h"
#include "engine/RecordingCatalogue.h"
#include "jobs/CJobCard.h"
#include "jobs/CSourceBoxCtx.h"
#include "jobs/FATSaveByGroup.h"
#include "jobs/JobTestSupport.h"
#include "platform/DiskTable.h"
#include "platform/FaultInjection.h"
#include "present/FFCodec.h"
#include "sim/DemoMaker.h"
#include "storage/DiskFileIO.h"
#include "storage/QDiskSystem.h"
#include "support/CardImageBuilder.h"
#include "support/FillingFile.h"
#include "support/ImageDiff.h"
#include "support/ProcessImages.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

// The JobHost handed to CSourceBoxCtx. It records every posted message, and a mutex guards the
// lists because the job posts while the test thread reads them.
class TestHost : public JobHost {
  public:
    // disk: Stays -1 until SimCard stores the mounted card's physical disk number.
    int disk = -1;
    std::string device;
    // list: Returned by PlayList. JobEntry::First and Count select recordings by their position in
    // this list.
    std::vector<ZRFileInfo> list;

    // PostToUI: Always returns true. Every message is kept as a (message, value) pair, and a
    // JobNotice's text id is also kept in Shown, but only when it comes with kJobMessage.
    bool PostToUI(int message, intptr_t value,
                  std::shared_ptr<const MessagePayload> payload = nullptr) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.emplace_back(message, value);
        // The message boxes a job shows, as the window would show them.
        if (const auto* notice = dynamic_cast<const msg::JobNotice*>(payload.get());
            notice && message == msg::kJobMessage)
            m_shown.push_back(notice->TextId);
        return true;
    }
    int CardDiskNumber() const override { return disk; }
    std::string DevicePath() const override { return device; }
    std::vector<ZRFileInfo> PlayList() const override { return list; }

    // Returns a copy taken under the lock, so callers can iterate while the job keeps posting.
    std::vector<std::pair<int, intptr_t>> Messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::vector<int> Shown() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }
    // Counts over a snapshot from Messages(), so messages posted after the call are not included.
    int Count(int message) {
        const auto m = Messages();
        return static_cast<int>(
            std::count_if(m.begin(), m.end(), [&](const auto& p) { return p.first == message; }));
    }

  private:
    std::mutex m_mutex;
    std::vector<std::pair<int, intptr_t>> m_messages;
    std::vector<int> m_shown;
};

// A card recorded by the simulator, mounted once to take its catalogue.
struct SimCard {
    test::TempDir dir;
    TestHost host;

    explicit SimCard(const std::vector<sim::RecordingPlan>& plans) {
        // One image path for all: the process's disk table holds ten disks.
        const std::string image = test::ProcessImagePath(2);
        std::filesystem::remove(image);
        sim::DemoReport report;
        // A 4 GiB image. A failure shows the DemoReport's error text.
        EXPECT_TRUE(sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report)) << report.error;
        // RegisterSource returns 0 on failure. The test goes on after that, but Init and the
        // catalogue checks below then fail.
        const char letter = DiskTable::Instance().RegisterSource(image);
        EXPECT_NE(letter, 0);
        QDiskSystem card;
        EXPECT_EQ(card.Init(letter), 0);
        RecordingCatalogue catalogue(&card);
        catalogue.SetKind(RecordingCatalogue::kCard);
        catalogue.LoadFileList(std::string());
        // The host takes the catalogue entries, the disk number and the image path. Jobs later
        // reopen the card through these.
        host.list = catalogue.Entries();
        host.disk = card.PhysicalDiskNumber();
        host.device = image;
        // The card is closed once its catalogue has been taken.
        card.CloseAll();
    }
};

// Builds count back-to-back recordings: with count 3 and seconds 2, driveSecond runs 0, 2, 4 and
// seed 7, 8, 9. Each start clock is the previous one advanced by seconds through AddSeconds.
std::vector<sim::RecordingPlan> Plans(sim::PictureKind kind, int count, uint32_t seconds) {
    std::vector<sim::RecordingPlan> plans;
    std::array<uint8_t, 6> clock{24, 3, 15, 8, 30, 0};
    for (int i = 0; i < count; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(kind);
        p.seconds = seconds;
        p.startTime = clock;
        p.driveSecond = i * seconds;
        p.seed = 7 + i;
        plans.push_back(p);
        clock = sim::RecordingPlan::AddSeconds(clock, seconds);
    }
    return plans;
}

// SetPath refuses overlong paths (400 characters in JobEntryTest). Such a refusal is flagged here,
// and the entry is still returned.
JobEntry Entry(uint32_t first, uint32_t count, const std::string& base) {
    JobEntry e;
    e.First = first;
    e.Count = count;
    EXPECT_TRUE(e.SetPath(base));
    return e;
}

// Runs one job to its end: SetJob, Start, wait up to 120000, Stop, then Outcome. value is the
// job's parameter: the channel test passes 0 to keep the whole picture and 2 to keep the right
// half.
JobOutcome RunJob(CSourceBoxCtx& runner, std::vector<JobEntry> jobs, int32_t value) {
    EXPECT_TRUE(runner.SetJob(jobs.data(), static_cast<uint32_t>(jobs.size()),
                              AVI_EVENT_RECORD_BY_GROUP, value));
    EXPECT_TRUE(runner.Start());
    runner.WaitWhileRunning(120000);
    runner.Stop(CSourceBoxCtx::kCloseWaitMs);
    return runner.Outcome();
}

// The first video frame of a file decoded to a gray picture (luma rows).
std::vector<uint8_t> FirstLuma(const std::string& path, int& width, int& height) {
    ZRAVICodec codec;
    if (codec.Open(path, true) != 0) return {};
    AVIVideoFrame* f = nullptr;
    std::vector<uint8_t> luma;
    if (codec.ReadVideo(&f, 0)) {
        FFCodec ff;
        if (ff.InitDecoder(AV_CODEC_ID_MJPEG) && ff.OpenDecoder()) {
            if (AVFrame* p = ff.DecodeVideo(f->Data, f->Size)) {
                width = p->width;
                height = p->height;
                for (int y = 0; y < height; ++y)
                    luma.insert(luma.end(), p->data[0] + y * p->linesize[0],
                                p->data[0] + y * p->linesize[0] + width);
            }
        }
    }
    // Called whether or not ReadVideo produced a frame.
    codec.FreeVideo(f);
    return luma;
}

// Temporary files a backup left beside its outputs.
size_t PartFilesIn(const std::filesystem::path& folder) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) ++n;
    }
    return n;
}

// The cases show the rule. Count 0 takes one recording ({4,0,5} gives {4}), a count past the end
// is cut at the list size ({3,5,5} gives {3,4}), and a First past the end selects nothing
// ({7,1,5}).
TEST(SelectionRuleTest, TakesCountRecordingsFromFirstAndAtLeastOne) {
    struct Case {
        uint32_t first, count;
        size_t listSize;
        std::vector<size_t> expected;
    } cases[] = {{0, 0, 5, {0}},    {2, 3, 10, {2, 3, 4}}, {0, 2, 5, {0, 1}},
                 {3, 5, 5, {3, 4}}, {7, 1, 5, {}},         {4, 0, 5, {4}}};
    for (const Case& c : cases) {
        JobEntry e;
        e.First = c.first;
        e.Count = c.count;
        EXPECT_EQ(CSourceBoxCtx::SelectRecordings(e, c.listSize), c.expected)
            << c.first << "/" << c.count;
    }
}

TEST(JobEntryTest, PathRoundTripsThroughUtf16AndRefusesOverlongOnes) {
    JobEntry e;
    // The path mixes two- and four-byte UTF-8 sequences and must come back byte for byte.
    ASSERT_TRUE(e.SetPath("/tmp/Fahrt \xC3\xBC\xF0\x9F\x9A\x97/F2024"));
    EXPECT_EQ(e.PathUtf8(), "/tmp/Fahrt \xC3\xBC\xF0\x9F\x9A\x97/F2024");
    // A 400-character path is refused and leaves the stored path empty.
    EXPECT_FALSE(e.SetPath(std::string(400, 'a')));
    EXPECT_TRUE(e.PathEmpty());
}

TEST(BackupJobTest, RoundTripKeepsFramesSideDataAndHeader) {
    // Three recordings of 2 s at 30 frames per second: one file of 3 × 2 × 30 = 180 frames, with
    // one audio chunk per second, so 6 chunks.
    SimCard card(Plans(sim::PictureKind::Hd720, 3, 2));
    ASSERT_EQ(card.host.list.size(), 3u);
    CSourceBoxCtx runner(card.host);
    const std::string base = card.dir.File("trip");
    ASSERT_EQ(RunJob(runner, {Entry(0, 3, base)}, 0), JobOutcome::Succeeded);
    // Outputs are named base + "-N.avi", counting from 0.
    const std::string path = base + "-0.avi";
    EXPECT_EQ(runner.OutputFiles(), std::vector<std::string>{path});

    const auto messages = card.host.Messages();
    ASSERT_FALSE(messages.empty());
    // The job's first and last messages are checked by number. 8032, which the unwritable-folder
    // test sees as its final message with value -9, must not appear in a successful run.
    EXPECT_EQ(messages.front().first, 8044);
    EXPECT_EQ(messages.back().first, 8025);
    // Percents as the copy goes on, up to the whole.
    EXPECT_TRUE(test::ReportedPercents(messages, true));
    EXPECT_GE(card.host.Count(msg::kJobProgress), 4);
    EXPECT_EQ(card.host.Count(8032), 0);

    ZRAVICodec codec;
    ASSERT_EQ(codec.Open(path, true), 0);
    EXPECT_EQ(codec.GetTotalFrames(), 180);
    EXPECT_EQ(codec.GetVideoFormat()->Width, 1280);
    EXPECT_EQ(codec.GetAudioFormat()->FormatId, kAudio16Mono);
    uint32_t size = 0;
    ZRAVIHeader* h = codec.ReadHeader(&size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(h->Tag, 4), "0400");
    EXPECT_EQ(h->TotalFrames, 180u);
    EXPECT_EQ(std::memcmp(h->StartTime, card.host.list[0].Header.StartTime, 6), 0);
    codec.FreeData(h);

    // GPS fixes and G-sensor samples of all three recordings, numbered on.
    uint8_t* gps = codec.ReadGPSData(&size);
    ASSERT_NE(gps, nullptr);
    // GPS records are 32 bytes each, and the first two bytes hold a little-endian frame number.
    ASSERT_EQ(size % 32, 0u);
    std::vector<uint16_t> frames;
    for (uint32_t at = 0; at < size; at += 32) frames.push_back(gps[at] | gps[at + 1] << 8);
    codec.FreeData(gps);
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    // Each recording has 60 frames. A first fix below 60 and a last one at 120 or more show fixes
    // from the first and third recordings, with frame numbers carried on across recordings.
    EXPECT_LT(frames.front(), 60);
    EXPECT_GE(frames.back(), 120);
    GSensorHead head{};
    uint8_t* gs = codec.ReadGSensorData(&size, &head);
    ASSERT_NE(gs, nullptr);
    // DataLength in the returned head must equal the returned size. The last 8-byte sample starts
    // with a frame number from the third recording.
    EXPECT_EQ(head.DataLength, size);
    EXPECT_GE(gs[size - 8] | gs[size - 7] << 8, 120);
    codec.FreeData(gs);

    AVIAudioChunk* audio = nullptr;
    int chunks = 0;
    while (codec.ReadAudio(&audio)) {
        EXPECT_EQ(audio->Size, 32320);
        ++chunks;
    }
    codec.FreeAudio(audio);
    EXPECT_EQ(chunks, 6);

    RecordingCatalogue folder;
    // Loading the backup folder as a catalogue must find exactly one file.
    EXPECT_EQ(folder.LoadFileList(card.dir.Path().string()), 1);

    // The external checks run only when ffprobe is installed.
    if (test::HaveTool("ffprobe")) {
        const auto probe =
            test::RunProcess({"ffprobe", "-v", "error", "-show_entries",
                              "stream=width,height,nb_frames", "-of", "compact", path});
        EXPECT_NE(probe.out.find("width=1280|height=720|nb_frames=180"), std::string::npos)
            << probe.out;
        const auto decode =
            test::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
        EXPECT_EQ(decode.exitCode, 0);
        EXPECT_EQ(decode.err, "");
    }
}

TEST(BackupJobTest, FifteenRecordingsGiveFilesOfFourteenAndOne) {
    // Fifteen 1 s recordings are split at fourteen per file: 14 × 30 = 420 frames in -0.avi and 30
    // in -1.avi.
    SimCard card(Plans(sim::PictureKind::HalfHeightNtsc, 15, 1));
    ASSERT_EQ(card.host.list.size(), 15u);
    CSourceBoxCtx runner(card.host);
    const std::string base = card.dir.File("split");
    ASSERT_EQ(RunJob(runner, {Entry(0, 15, base)}, 0), JobOutcome::Succeeded);
    ASSERT_EQ(runner.OutputFiles().size(), 2u);
    ZRAVICodec first, second;
    ASSERT_EQ(first.Open(base + "-0.avi", true), 0);
    ASSERT_EQ(second.Open(base + "-1.avi", true), 0);
    EXPECT_EQ(first.GetTotalFrames(), 14 * 30);
    EXPECT_EQ(second.GetTotalFrames(), 30);
    // Half-height pictures come out full height.
    EXPECT_EQ(first.GetVideoFormat()->Height, 480);
}

TEST(BackupJobTest, HalfHeightPictureGetsTheDateStamp) {
    SimCard card(Plans(sim::PictureKind::HalfHeightNtsc, 1, 1));
    CSourceBoxCtx runner(card.host);
    const std::string base = card.dir.File("half");
    ASSERT_EQ(RunJob(runner, {Entry(0, 1, base)}, 0), JobOutcome::Succeeded);
    int w = 0, h = 0;
    const std::vector<uint8_t> luma = FirstLuma(base + "-0.avi", w, h);
    ASSERT_EQ(w, 720);
    ASSERT_EQ(h, 480);
    // White text with a black outline in the stamp's box at the lower right.
    int white = 0, black = 0;
    // The scanned box is x 420–719 and y 446–479, that is 2 × (240 − 17) to the bottom. This is
    // the lowest 17 rows of the 240-row picture, doubled to full height.
    for (int y = 2 * (240 - 17); y < 480; ++y)
        for (int x = 420; x < 720; ++x) {
            const uint8_t v = luma[static_cast<size_t>(y) * w + x];
            // Luma of 235 or more counts as white and 20 or less as black. Each needs over 100
            // pixels.
            white += v >= 235;
            black += v <= 20;
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(black, 100);
}

TEST(BackupJobTest, ChannelCutKeepsTheChosenHalfWithAJfifFirstFrame) {
    SimCard card(Plans(sim::PictureKind::TwoChannel, 1, 1));
    CSourceBoxCtx runner(card.host);
    const std::string both = card.dir.File("both");
    const std::string right = card.dir.File("right");
    // The same recording is backed up twice: value 0 keeps the whole picture and value 2 keeps one
    // half.
    ASSERT_EQ(RunJob(runner, {Entry(0, 1, both)}, 0), JobOutcome::Succeeded);
    ASSERT_EQ(RunJob(runner, {Entry(0, 1, right)}, 2), JobOutcome::Succeeded);

    ZRAVICodec codec;
    ASSERT_EQ(codec.Open(right + "-0.avi", true), 0);
    AVIVideoFrame* frame = nullptr;
    ASSERT_NE(codec.ReadVideo(&frame, 0), nullptr);
    ASSERT_GT(frame->Size, 20);
    // The cut's first frame must begin with these exact ten bytes.
    EXPECT_EQ(std::memcmp(frame->Data, "\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), 0);
    codec.FreeVideo(frame);
    uint32_t size = 0;
    ZRAVIHeader* h = codec.ReadHeader(&size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->ResolutionCode, 2);  // a single 640x480 picture now
    codec.FreeData(h);

    // The two-channel file the backup wrote lists and reads again as a PC file.
    RecordingCatalogue folder;
    folder.SetKind(RecordingCatalogue::kPcFiles);
    ASSERT_EQ(folder.LoadFileList(std::vector<std::string>{both + "-0.avi"}), 1);
    // The two-channel backup is read back as a PC file and must still report resolution code 5.
    EXPECT_EQ(folder.Entries()[0].Header.ResolutionCode, 5);
    ZRAVICodec again;
    ASSERT_EQ(again.Open(both + "-0.avi", true), 0);
    AVIVideoFrame* first = nullptr;
    EXPECT_NE(again.ReadVideo(&first, 0), nullptr);
    again.FreeVideo(first);
    again.Close();

    int bw = 0, bh = 0, rw = 0, rh = 0;
    const auto whole = FirstLuma(both + "-0.avi", bw, bh);
    const auto half = FirstLuma(right + "-0.avi", rw, rh);
    ASSERT_EQ(bw, 1280);
    ASSERT_EQ(rw, 640);
    ASSERT_EQ(rh, 480);
    // Mean absolute luma difference per pixel between the cut and each half of the whole picture.
    // The cut must be close to the right half and more than 2.5 times further from the left.
    double diffRight = 0, diffLeft = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int v = half[static_cast<size_t>(y) * 640 + x];
            diffRight += std::abs(v - whole[static_cast<size_t>(y) * 1280 + 640 + x]);
            diffLeft += std::abs(v - whole[static_cast<size_t>(y) * 1280 + x]);
        }
    diffRight /= 640 * 480;
    diffLeft /= 640 * 480;
    // The simulator's cameras see similar scenes: the cut must match the
    // right half clearly better than the left one.
    EXPECT_LT(diffRight, 2.5);
    EXPECT_GT(diffLeft, 2.5 * diffRight);
}

TEST(BackupJobTest, FullDiskEndsWithTheMessageAndLeavesNoFile) {
    SimCard card(Plans(sim::PictureKind::Hd720, 2, 1));
    CSourceBoxCtx runner(card.host);
    auto* job = dynamic_cast<FATSaveByGroup*>(runner.FindJob(AVI_EVENT_RECORD_BY_GROUP));
    ASSERT_NE(job, nullptr);
    // Every output file the job opens comes from this factory. The DiskFull outcome is expected to
    // come from the files it makes.
    job->SetFileFactory([] { return std::make_unique<test::FillingFile>(400000); });
    const std::string base = card.dir.File("full");
    // An older backup of the same name survives a failed one.
    {
        std::ofstream older(base + "-0.avi", std::ios::binary);
        older << "older backup";
    }
    // The run must end in DiskFull while the older file of the same name is on disk.
    EXPECT_EQ(RunJob(runner, {Entry(0, 2, base)}, 0), JobOutcome::DiskFull);
    {
        std::ifstream older(base + "-0.avi", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(older)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "older backup");
    }
    // No ".part" file may be left beside the outputs.
    EXPECT_EQ(PartFilesIn(card.dir.Path()), 0u);
    // The older file is removed here, so the check below shows the failed job did not put a file
    // of its own in its place.
    std::filesystem::remove(base + "-0.avi");
    // Exactly one message box, text id 353, and no other.
    EXPECT_EQ(card.host.Shown(), std::vector<int>{353});
    // The box comes right before the end, so the window shows it first.
    const auto messages = card.host.Messages();
    ASSERT_GE(messages.size(), 2u);
    // The last two messages must be the box (kJobMessage, 353) and then 8025.
    EXPECT_EQ(messages[messages.size() - 2],
              std::make_pair(msg::kJobMessage, static_cast<intptr_t>(353)));
    EXPECT_EQ(messages.back().first, 8025);
    EXPECT_EQ(card.host.Count(8032), 0);
    EXPECT_FALSE(std::filesystem::exists(base + "-0.avi"));
    EXPECT_TRUE(runner.OutputFiles().empty());
    EXPECT_FALSE(runner.IsRunning());
}

TEST(BackupJobTest, UnwritableFolderFailsTheJob) {
    SimCard card(Plans(sim::PictureKind::Hd720, 1, 1));
    CSourceBoxCtx runner(card.host);
    // The parent folders do not exist, so the output cannot be created.
    const std::string base = card.dir.File("missing/folder/x");
    EXPECT_EQ(RunJob(runner, {Entry(0, 1, base)}, 0), JobOutcome::Failed);
    const auto messages = card.host.Messages();
    ASSERT_FALSE(messages.empty());
    // The final message must be 8032 with value -9.
    EXPECT_EQ(messages.back(), std::make_pair(8032, static_cast<intptr_t>(-9)));
    EXPECT_FALSE(std::filesystem::exists(base + "-0.avi"));
}

// Device offset of the first recording of a simulated card.
uint64_t FirstSlotBase(const std::string& image) {
    CJobCard card;
    std::vector<JobRecording> table;
    if (card.OpenPath(image) != CJobCard::kOk || !card.ReadTable(table) || table.empty()) return 0;
    return table[0].SlotBase;
}

struct DamageCase {
    const char* what;
    // offset: Counted from the slot base. The value is written as its 4 bytes in host order.
    uint32_t offset;  // in the slot
    uint32_t value;
    const char* reason;
};

// A damaged recording was skipped in silence ("backup --clips 5" exited 0
// with nothing written): each one is now named with what is wrong, and no
// file is left behind for it.
TEST(BackupJobTest, DamagedRecordingsAreReportedWithTheirReason) {
    const DamageCase cases[] = {
        {"width 0xFFFFFFFF", cardavi::kWidthOffset, 0xFFFFFFFF, "picture size"},
        {"height 0x80000000", cardavi::kHeightOffset, 0x80000000, "picture size"},
        {"no RIFF", 0, 0x46464952 ^ 1, "left out"},
        {"movi size past the slot", cardavi::kMoviSizeOffset, 0xFFFFFFFF, "movie list size"},
    };
    // One card for all cases (a test process registers at most ten): each
    // damage is undone before the next.
    SimCard card(Plans(sim::PictureKind::Hd720, 1, 1));
    const std::string image = card.host.device;
    const uint64_t base = FirstSlotBase(image);
    ASSERT_NE(base, 0u);
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The 4 original bytes are saved first. Poking them back at the end restores the card, so
        // each case starts from an undamaged recording.
        uint32_t original = 0;
        {
            std::ifstream in(image, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(base + c.offset));
            in.read(reinterpret_cast<char*>(&original), 4);
        }
        ASSERT_TRUE(test::CardImageBuilder::Poke(image, base + c.offset, &c.value, 4));
        CSourceBoxCtx runner(card.host);
        const std::string out = card.dir.File("damaged");
        // The outcome is not checked: only the problem text and the absence of an output file
        // matter.
        RunJob(runner, {Entry(0, 1, out)}, 0);
        const auto problems = runner.Problems();
        // Exactly one problem per run. It must contain the case's reason and the recording's
        // "PICT" name.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.reason), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("PICT"), std::string::npos) << problems[0];
        EXPECT_TRUE(runner.OutputFiles().empty());
        EXPECT_FALSE(std::filesystem::exists(out + "-0.avi"));
        ASSERT_TRUE(test::CardImageBuilder::Poke(image, base + c.offset, &original, 4));
    }
}

// An index whose entries the copy cannot use: what is left out is named per
// recording (so the backup does not exit as if it were whole).
TEST(BackupJobTest, IndexEntriesTheCopyLeavesOutAreReported) {
    SimCard card(Plans(sim::PictureKind::Hd720, 1, 1));
    const std::string image = card.host.device;
    const uint64_t base = FirstSlotBase(image);
    ASSERT_NE(base, 0u);
    uint32_t moviSize = 0;
    {
        std::ifstream in(image, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(base + cardavi::kMoviSizeOffset));
        in.read(reinterpret_cast<char*>(&moviSize), 4);
    }
    const uint64_t indexAt = base + cardavi::IndexSectorOffset(moviSize);
    // 64 KiB read from the start of the index sector. The byte count sits at offset 12, and entry
    // i (counting from 1) starts at 16 × i.
    const auto pristine = test::ReadBytes(image, indexAt, 64 * 1024);
    ASSERT_EQ(pristine.size(), 64u * 1024);
    const uint32_t indexBytes = zrfs::Le32(pristine.data() + 12);
    const uint32_t entries = indexBytes / 16;
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
        bool written;
    } cases[] = {
        {"every entry audio",
         [&](std::vector<uint8_t>& b) {
             // Overwrites the first 4 bytes of every entry with avi::kAudio, so the index lists no
             // video at all.
             for (uint32_t i = 1; i <= entries; ++i) zrfs::PutLe32(&b[16 * i], avi::kAudio);
         },
         "no video frame", false},
        {"an entry of an unknown stream",
         [](std::vector<uint8_t>& b) { std::memcpy(&b[16], "99zz", 4); }, "unknown streams", true},
        {"an odd index size",
         [&](std::vector<uint8_t>& b) { zrfs::PutLe32(&b[12], indexBytes + 8); },
         "not a whole number", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy of the pristine bytes, and the card is restored after the
        // case.
        std::vector<uint8_t> damaged = pristine;
        c.damage(damaged);
        ASSERT_TRUE(test::CardImageBuilder::Poke(image, indexAt, damaged.data(), damaged.size()));
        CSourceBoxCtx runner(card.host);
        const std::string out = card.dir.File("index");
        RunJob(runner, {Entry(0, 1, out)}, 0);
        const auto problems = runner.Problems();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.reason), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("PICT"), std::string::npos) << problems[0];
        EXPECT_EQ(std::filesystem::exists(out + "-0.avi"), c.written);
        // The output is removed so the next case's existence check starts clean.
        std::filesystem::remove(out + "-0.avi");
        ASSERT_TRUE(test::CardImageBuilder::Poke(image, indexAt, pristine.data(), pristine.size()));
    }
}

// A destination that fills up or turns read-only during the backup: the
// file and the system's reason are named, and the cut file is removed.
TEST(BackupJobTest, FailingDestinationNamesTheFileAndTheReason) {
    SimCard card(Plans(sim::PictureKind::Hd720, 2, 1));
    for (const int fault : {ENOSPC, EROFS}) {
        SCOPED_TRACE(fault);
        CSourceBoxCtx runner(card.host);
        const std::string base = card.dir.File("full");
        {
            // The callback returns the errno to inject, or 0 for none. Only writes past byte
            // 200000 of a path containing "full-0.avi" fail, and the hook is in place only inside
            // these braces.
            ScopedFault full([&](FaultInjection::Op op, const std::string& path, uint64_t at) {
                // The file is written under a temporary name beside its final one.
                const bool output = path.find("full-0.avi") != std::string::npos;
                return op == FaultInjection::Op::Write && output && at > 200000 ? fault : 0;
            });
            EXPECT_EQ(RunJob(runner, {Entry(0, 2, base)}, 0), JobOutcome::DiskFull);
        }
        const auto problems = runner.Problems();
        ASSERT_EQ(problems.size(), 1u);
        // The problem must name the final output path, not a temporary one, together with the
        // system's text for the errno.
        EXPECT_NE(problems[0].find(base + "-0.avi"), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(std::strerror(fault)), std::string::npos) << problems[0];
        EXPECT_FALSE(std::filesystem::exists(base + "-0.avi"));
        EXPECT_EQ(PartFilesIn(card.dir.Path()), 0u);
        EXPECT_TRUE(runner.OutputFiles().empty());
    }
}

// The card disappearing in the middle of a backup: the job fails, says the
// card could not be read, and leaves no file that looks finished.
TEST(BackupJobTest, CardGoneMidBackupIsReportedAndLeavesNoFile) {
    SimCard card(Plans(sim::PictureKind::Hd720, 2, 2));
    CSourceBoxCtx runner(card.host);
    const std::string base = card.dir.File("gone");
    // How many card reads a whole backup takes; the card goes away half way.
    std::atomic<int> reads{0};
    std::atomic<int> limit{1 << 30};
    const std::string device = card.host.device;
    ScopedFault gone([&](FaultInjection::Op op, const std::string& path, uint64_t) {
        // Only reads of the card image count. Writes to the output and reads of other files pass
        // through.
        if (path != device) return 0;
        return op == FaultInjection::Op::Read && ++reads > limit.load() ? ENODEV : 0;
    });
    // A full backup that counts how many device reads a complete copy needs.
    ASSERT_EQ(RunJob(runner, {Entry(0, 2, card.dir.File("whole"))}, 0), JobOutcome::Succeeded);
    ASSERT_GT(reads.load(), 4);
    // For example, 100 reads give a limit of 75. The table reads early in the run fall under it.
    limit = reads.load() * 3 / 4;  // late in the copy, after the table was read
    // The count is reset so the second run hits ENODEV after limit reads of its own.
    reads = 0;
    EXPECT_EQ(RunJob(runner, {Entry(0, 2, base)}, 0), JobOutcome::Failed);
    const auto problems = runner.Problems();
    ASSERT_FALSE(problems.empty());
    // The last problem must say the card could not be read and include the system's text for
    // ENODEV.
    EXPECT_NE(problems.back().find("reading the card"), std::string::npos) << problems.back();
    EXPECT_NE(problems.back().find(std::strerror(ENODEV)), std::string::npos) << problems.back();
    EXPECT_FALSE(std::filesystem::exists(base + "-0.avi"));
    EXPECT_TRUE(runner.OutputFiles().empty());
}

// The index of a recording on the card: the sector at S + H + 500 carries
// "idx1" and the index size at bytes 8 and 12; 16-byte entries {id, flags,
// offset, size} follow from byte 16.
struct CardIndex {
    std::string image;
    uint64_t at = 0;  // device offset of the first entry
    std::vector<std::array<uint32_t, 4>> entries;

    // The movie size is read from byte 504 of the slot's first sector. The idx1 sector lies
    // movieSize + 500 bytes into the slot, and its entries start 16 bytes further on.
    CardIndex(const std::string& path, uint64_t slotBase) : image(path) {
        std::ifstream in(image, std::ios::binary);
        uint8_t head[512];
        in.seekg(static_cast<std::streamoff>(slotBase));
        in.read(reinterpret_cast<char*>(head), sizeof head);
        uint32_t movieSize = 0;
        std::memcpy(&movieSize, head + 504, 4);
        uint8_t sector[16];
        in.seekg(static_cast<std::streamoff>(slotBase + movieSize + 500));
        in.read(reinterpret_cast<char*>(sector), sizeof sector);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(sector + 8), 4), "idx1");
        uint32_t bytes = 0;
        std::memcpy(&bytes, sector + 12, 4);
        at = slotBase + movieSize + 516;
        // bytes / 16 whole entries are kept. The read takes bytes, so a count that is not a
        // multiple of 16 reads past the vector's end.
        entries.resize(bytes / 16);
        in.read(reinterpret_cast<char*>(entries.data()), static_cast<std::streamsize>(bytes));
    }
    // Index positions of the entries with this chunk id ("00dc", "01wb").
    std::vector<size_t> Of(const char* id) const {
        // The 4 id bytes are compared with each entry's first word exactly as they lie in memory.
        uint32_t tag = 0;
        std::memcpy(&tag, id, 4);
        std::vector<size_t> found;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i][0] == tag) found.push_back(i);
        return found;
    }
    // Writes the entries back in place starting at at. The count is unchanged, so the index keeps
    // its size.
    void Save() const {
        std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(at));
        out.write(reinterpret_cast<const char*>(entries.data()),
                  static_cast<std::streamsize>(entries.size() * 16));
    }
};

uint64_t SlotBaseOf(const SimCard& card, size_t recording) {
    CJobCard job;
    EXPECT_EQ(job.OpenPath(card.host.device), CJobCard::kOk);
    std::vector<JobRecording> table;
    EXPECT_TRUE(job.ReadTable(table));
    // Returns 0 for a recording past the end of the table.
    return recording < table.size() ? table[recording].SlotBase : 0;
}

// An index that lists the same video chunk twice gives a repeated frame, not
// a second copy of its data; an audio chunk that does not decode to 32320
// bytes becomes 32320 bytes of silence.
TEST(BackupJobTest, RepeatedIndexFrameAndUndecodableAudio) {
    // One 2 s recording, which has exactly two audio entries, one per second.
    SimCard card(Plans(sim::PictureKind::Hd720, 1, 2));
    ASSERT_EQ(card.host.list.size(), 1u);
    CardIndex index(card.host.device, SlotBaseOf(card, 0));
    const auto video = index.Of("00dc");
    const auto audio = index.Of("01wb");
    ASSERT_GE(video.size(), 3u);
    ASSERT_EQ(audio.size(), 2u);
    index.entries[video[2]] = index.entries[video[1]];  // frame 2 lists frame 1's chunk
    // The audio entry's size word is set to 1000, so that chunk cannot decode to 32320 bytes.
    index.entries[audio[0]][3] = 1000;                  // a short first audio chunk
    index.Save();

    CSourceBoxCtx runner(card.host);
    const std::string base = card.dir.File("repeat");
    ASSERT_EQ(RunJob(runner, {Entry(0, 1, base)}, 0), JobOutcome::Succeeded);
    ZRAVICodec codec;
    ASSERT_EQ(codec.Open(base + "-0.avi", true), 0);
    // The repeated entry still counts as a frame: the total equals the number of video entries.
    EXPECT_EQ(codec.GetTotalFrames(), static_cast<int32_t>(video.size()));
    std::vector<std::vector<uint8_t>> frames;
    AVIVideoFrame* f = nullptr;
    while (frames.size() < 4 && codec.ReadVideo(&f, 0))
        frames.emplace_back(f->Data, f->Data + f->Size);
    codec.FreeVideo(f);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[2], frames[1]) << "the repeat shows the previous picture";
    EXPECT_NE(frames[3], frames[2]);
    AVIAudioChunk* chunk = nullptr;
    std::vector<std::vector<uint8_t>> chunks;
    while (codec.ReadAudio(&chunk)) chunks.emplace_back(chunk->Data, chunk->Data + chunk->Size);
    codec.FreeAudio(chunk);
    ASSERT_EQ(chunks.size(), 2u);
    // The short chunk becomes 32320 bytes of zeros, while the second keeps its full-size sound.
    EXPECT_EQ(chunks[0], std::vector<uint8_t>(32320, 0)) << "silence";
    EXPECT_EQ(chunks[1].size(), 32320u);
    EXPECT_NE(chunks[1], std::vector<uint8_t>(32320, 0)) << "the good chunk keeps its sound";
}

// A file whose writes wait at a gate once a number of bytes went through,
// so that a job can be stopped in the middle of a recording.
class GatedFile : public DiskFileIO {
  public:
    // Each file the factory makes shares the same counter and gate flag, so the byte count runs
    // across every file the job opens.
    GatedFile(std::atomic<int64_t>* written, std::atomic<bool>* open, int64_t gateAt)
        : m_written(written), m_open(open), m_gateAt(gateAt) {}
    int32_t Write(const void* buffer, uint32_t count) override {
        Gate(count);
        return DiskFileIO::Write(buffer, count);
    }
    int64_t WriteGather(const Slice* slices, int count) override {
        int64_t bytes = 0;
        for (int i = 0; i < count; ++i) bytes += slices[i].size;
        Gate(bytes);
        return DiskFileIO::WriteGather(slices, count);
    }

  private:
    void Gate(int64_t bytes) {
        // fetch_add returns the earlier total, so adding bytes gives the total including this
        // write. With the gate at 256 KiB, writes of 200 KiB and then 100 KiB block on the second.
        // Once the count has reached the gate, every later write waits too.
        if (m_written->fetch_add(bytes) + bytes < m_gateAt) return;
        while (!m_open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<int64_t>* m_written;
    std::atomic<bool>* m_open;
    int64_t m_gateAt;
};

TEST(BackupJobTest, AJobStoppedMidwayLeavesAFinishedFile) {
    SimCard card(Plans(sim::PictureKind::Hd720, 2, 2));
    ASSERT_EQ(card.host.list.size(), 2u);
    CSourceBoxCtx runner(card.host);
    auto* job = dynamic_cast<FATSaveByGroup*>(runner.FindJob(AVI_EVENT_RECORD_BY_GROUP));
    ASSERT_NE(job, nullptr);
    std::atomic<int64_t> written{0};
    std::atomic<bool> open{false};
    constexpr int64_t kGate = 256 * 1024;  // well inside the first recording
    job->SetFileFactory([&] { return std::make_unique<GatedFile>(&written, &open, kGate); });
    const std::string base = card.dir.File("stopped");
    const std::vector<JobEntry> jobs = {Entry(0, 2, base)};
    ASSERT_TRUE(runner.SetJob(jobs.data(), 1, AVI_EVENT_RECORD_BY_GROUP, 0));
    ASSERT_TRUE(runner.Start());
    // Waits until a write reaches the gate, or until the job ends without getting there.
    while (written.load() < kGate && runner.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (written.load() < kGate) {
        // The gate is opened before Stop, so a writer still inside a write is not left waiting for
        // ever.
        open.store(true);
        runner.Stop(CSourceBoxCtx::kCloseWaitMs);
        FAIL() << "the job ended after " << written.load() << " bytes, before the gate";
    }
    // Stop while the job waits inside its first recording, then let it go on.
    std::thread release([&] {
        // Opens the gate 50 ms after Stop is requested, so the stop request is already pending
        // when the blocked write goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        open.store(true);
    });
    runner.Stop(CSourceBoxCtx::kCloseWaitMs);
    release.join();
    // The file must exist with no ".part" left, and one note must name its path and say "stopped
    // early".
    EXPECT_EQ(runner.Outcome(), JobOutcome::Stopped);
    const std::string path = base + "-0.avi";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(PartFilesIn(card.dir.Path()), 0u);
    // The user hears that the file ends early.
    const auto notes = runner.Notes();
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const std::string& n) {
        return n.find(path) != std::string::npos && n.find("stopped early") != std::string::npos;
    }));
    EXPECT_FALSE(std::filesystem::exists(base + "-1.avi"));
    ZRAVICodec codec;
    ASSERT_EQ(codec.Open(path, true), 0);
    const int32_t frames = codec.GetTotalFrames();
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 240) << "stopped before the end";
    uint32_t size = 0;
    ZRAVIHeader* h = codec.ReadHeader(&size);
    ASSERT_NE(h, nullptr) << "the header record is written";
    // The header's TotalFrames must match the frames the reader counts.
    EXPECT_EQ(h->TotalFrames, static_cast<uint32_t>(frames));
    codec.FreeData(h);
    int read = 0;
    AVIVideoFrame* f = nullptr;
    while (codec.ReadVideo(&f, 0)) ++read;
    codec.FreeVideo(f);
    // Every frame the header lists must actually read back.
    EXPECT_EQ(read, frames);
    if (test::HaveTool("ffmpeg")) {
        const auto decode =
            test::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
        EXPECT_EQ(decode.exitCode, 0);
        EXPECT_EQ(decode.err, "");
    }
}

}  // namespace
}  // namespace zr
