/*
 * Tests RepairJob, which rebuilds the index and header of a recording on a card image.
 * SpreadOverSecond and ChunkStep are checked first as plain functions. The fixture then makes a
 * simulator card, damages or rewrites one slot, and runs the repair through CSourceBoxCtx with
 * RunRepair. Each test checks the rebuilt index, the header fields, the side blocks and the host's
 * messages, and that bytes outside the repaired slot stay unchanged. SlotOf and IndexOf read a
 * slot's base and index straight from the image. When damage leaves no frame to index, the image
 * must stay byte for byte as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "JobTestSupport.h"
#include "container/CardAviLayout.h"
#include "container/ZRCardAVICodec.h"
#include "engine/RecordingCatalogue.h"
#include "jobs/RepairJob.h"
#include "storage/QDiskSystem.h"
#include "storage/ZrfsLayout.h"
#include "support/CardImageBuilder.h"
#include "support/ImageDiff.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::Entry;
using test::ReadBytes;

TEST(RepairSpread, FewerFramesThanTheRateAreSpreadOverTheSecond) {
    struct Case {
        uint32_t pending, rate;
        std::vector<uint32_t> slots;
    };
    // For 25 of 30, frames 4, 9, 14, 19 and 24 are listed twice to fill 30 entries; for 28 of 30
    // only 13 and 27 repeat. One frame fills every entry, an equal count maps one to one, and no
    // frames give an empty list.
    const std::vector<Case> cases = {
        {25, 30, {0,  1,  2,  3,  4,  4,  5,  6,  7,  8,  9,  9,  10, 11, 12,
                  13, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 23, 24, 24}},
        {28, 30, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 13,
                  14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 27}},
        {1, 25, std::vector<uint32_t>(25, 0)},
        {3, 3, {0, 1, 2}},
        {0, 30, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepairJob::SpreadOverSecond(c.pending, c.rate), c.slots)
            << c.pending << " of " << c.rate;
    // Every count: all frames in order, each once or twice, rate entries in all.
    for (uint32_t pending = 1; pending < 30; ++pending) {
        // Each count below the rate must give exactly rate entries, start at frame 0, end at the
        // last frame and never skip a frame.
        const auto slots = RepairJob::SpreadOverSecond(pending, 30);
        ASSERT_EQ(slots.size(), 30u);
        EXPECT_EQ(slots.front(), 0u);
        EXPECT_EQ(slots.back(), pending - 1);
        // The difference is unsigned, so a backward step would wrap to a huge value and fail this
        // check too.
        for (size_t i = 1; i < slots.size(); ++i) EXPECT_LE(slots[i] - slots[i - 1], 1u);
    }
    // The values fit an 8-byte chunk header plus data, rounded up to 512-byte sectors: 504+8 is
    // 512, 505+8 rounds to 1024, and 0xFFFFFFFF+8 rounds to 0x100000200, which needs the 64-bit
    // result.
    EXPECT_EQ(RepairJob::ChunkStep(504), 512u);
    EXPECT_EQ(RepairJob::ChunkStep(505), 1024u);
    EXPECT_EQ(RepairJob::ChunkStep(0xFFFFFFFF), 0x100000200ull);
}

// Where a recording's slot starts on the card, and the movie-list size from its first sector that
// IndexOf needs to find the index.
struct Slot {
    uint64_t base;
    uint32_t moviSize;
};

// Reopens the card with the jobs' own table reader on every call. table.at throws when i is beyond
// the table, and the movi size is read little-endian from the slot's first 512 bytes.
Slot SlotOf(const test::SimCard& card, size_t i) {
    CJobCard job;
    EXPECT_EQ(job.OpenPath(card.image), CJobCard::kOk);
    std::vector<JobRecording> table;
    EXPECT_TRUE(job.ReadTable(table));
    const uint64_t base = table.at(i).SlotBase;
    const auto first = ReadBytes(card.image, base, 512);
    return {base, zrfs::Le32(first.data() + cardavi::kMoviSizeOffset)};
}

// The index of a slot: entries after the pseudo-entry.
std::vector<avi::IndexEntry> IndexOf(const std::string& image, const Slot& slot) {
    // The first 16 bytes of the index chunk: offset 0 must hold the video chunk id, offset 8 the
    // idx1 id and offset 12 the byte count of the entries that follow.
    const auto head = ReadBytes(image, slot.base + cardavi::IndexSectorOffset(slot.moviSize), 512);
    const uint32_t bytes = zrfs::Le32(head.data() + 12);
    EXPECT_EQ(zrfs::Le32(head.data() + 8), avi::kIdx1);
    EXPECT_EQ(zrfs::Le32(head.data()), avi::kVideoCompressed);
    const auto all =
        ReadBytes(image, slot.base + cardavi::IndexSectorOffset(slot.moviSize), 16 + bytes);
    // The entries are 16 bytes each; with a count of zero the vector stays empty and the copy is
    // skipped.
    std::vector<avi::IndexEntry> entries(bytes / 16);
    if (bytes) std::memcpy(entries.data(), all.data() + 16, bytes);
    return entries;
}

class RepairJobTest : public ::testing::Test {
  protected:
    // Points the host at the card's registered drive and runs one entry for the given slot. The
    // job pointer comes from FindJob because the runner owns the job, so outcome and results are
    // copied before the runner goes out of scope at the end of this method.
    void RunRepair(uint32_t slot) {
        host.disk = card.drive->diskNumber;
        host.device = card.drive->volumePath;
        CSourceBoxCtx runner(host);
        runner.RegisterJob(std::make_unique<RepairJob>());
        repair = static_cast<RepairJob*>(runner.FindJob(AVI_EVENT_REPAIR_BY_GROUP));
        ASSERT_TRUE(test::RunToEnd(runner, {Entry(slot, 0, 1)}, AVI_EVENT_REPAIR_BY_GROUP));
        outcome = runner.Outcome();
        results = repair->Results();
    }

    test::TempDir dir;
    test::SimCard card;
    test::TestJobHost host;
    RepairJob* repair = nullptr;
    JobOutcome outcome = JobOutcome::None;
    std::vector<RepairJob::Repaired> results;
};

TEST_F(RepairJobTest, ThePowerLossRecordingComesBackWithAnIndexThatMatchesItsMovieData) {
    sim::RecordingPlan normal = sim::RecordingPlan::ForKind(sim::PictureKind::Hd720);
    normal.seconds = 2;
    sim::RecordingPlan cut = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
    cut.seconds = 3;
    cut.powerLoss = true;
    cut.startTime = sim::RecordingPlan::AddSeconds(normal.startTime, 200);
    ASSERT_TRUE(card.Make(dir.File("card.img"), {normal, cut})) << card.report.error;
    const uint32_t frames = card.report.recordings[1].result.frames;  // complete frames
    // The power-cut third second keeps only 15 complete frames, so 75 in all.
    ASSERT_EQ(frames, 2 * 30 + 15u);
    const Slot slot = SlotOf(card, 1);
    // The first recording's first MiB, to show the repair leaves the neighbouring slot alone.
    const auto normalBefore = ReadBytes(card.image, SlotOf(card, 0).base, 1 << 20);
    // Something stale in the G-sensor block, as a slot's earlier recording leaves it.
    const char stale[] = "ZRGS\x08\0\0\0staledata";
    ASSERT_TRUE(test::CardImageBuilder::Poke(card.image, slot.base + cardavi::kGSensorBlockOffset,
                                             stale, sizeof stale));

    // The GPS track the recorder wrote while recording.
    const char track[] =
        "ZRGI\x20\0\0\0"
        "A2502.3456N12130.5000E0420090000";
    ASSERT_TRUE(test::CardImageBuilder::Poke(card.image, slot.base + cardavi::kGpsBlockOffset,
                                             track, sizeof track - 1));
    const auto gpsBefore =
        ReadBytes(card.image, slot.base + cardavi::kGpsBlockOffset, cardavi::kGpsBlockRoom);

    RunRepair(1);
    EXPECT_EQ(outcome, JobOutcome::Succeeded);
    EXPECT_EQ(host.Count(msg::kRepairDone), 1);
    EXPECT_EQ(host.Count(msg::kJobDone), 1);
    EXPECT_EQ(host.Count(msg::kError), 0);
    // A single entry gives only the opening 0 and the closing 100.
    EXPECT_EQ(host.Values(msg::kJobProgress), (std::vector<intptr_t>{0, 100}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].VideoFrames, frames);
    EXPECT_EQ(results[0].AudioChunks, 2u);
    // 75 video frames plus both audio chunks make 77 index entries.
    EXPECT_EQ(results[0].IndexEntries, frames + 2);

    // The index names every chunk of the movie data in order, the cut frame excepted.
    const auto index = IndexOf(card.image, slot);
    ASSERT_EQ(index.size(), frames + 2);
    // Offsets count from 508 bytes into the slot, so the first offset, 4, lands on byte 512, the
    // sector after the header. Each later chunk sits ChunkStep(size) after the one before it.
    uint32_t expectedOffset = 4, video = 0;
    for (const avi::IndexEntry& e : index) {
        EXPECT_EQ(e.offset, expectedOffset);
        // 16 is the AVI index keyframe flag, expected on every entry.
        EXPECT_EQ(e.flags, 16u);
        const auto head = ReadBytes(card.image, slot.base + e.offset + 508, 8);
        EXPECT_EQ(zrfs::Le32(head.data()), e.id);
        EXPECT_EQ(zrfs::Le32(head.data() + 4), e.size);
        expectedOffset += static_cast<uint32_t>(RepairJob::ChunkStep(e.size));
        video += e.id == avi::kVideoCompressed ? 1 : 0;
    }
    EXPECT_EQ(video, frames);
    const auto header = ReadBytes(card.image, slot.base, 512);
    EXPECT_EQ(zrfs::Le32(header.data() + cardavi::kTotalFramesOffset), frames);
    EXPECT_EQ(zrfs::Le32(header.data() + cardavi::kVideoLengthOffset), frames);
    // The RIFF chunk now ends with the index, so that readers find it.
    EXPECT_EQ(zrfs::Le32(header.data() + cardavi::kRiffSizeOffset),
              cardavi::IndexChunkOffset(slot.moviSize) + 16 * (frames + 2));
    // 75 * 32 / 30 is 80 by integer division; the 32-bit word after it must stay zero.
    EXPECT_EQ(zrfs::Le32(header.data() + cardavi::kAudioLengthOffset), frames * 32 / 30);
    EXPECT_EQ(zrfs::Le32(header.data() + cardavi::kAudioLengthOffset + 4), 0u);
    // The stale G-sensor block is gone; the GPS track is kept as it was.
    EXPECT_EQ(
        ReadBytes(card.image, slot.base + cardavi::kGSensorBlockOffset, cardavi::kGSensorBlockRoom),
        std::vector<uint8_t>(cardavi::kGSensorBlockRoom, 0));
    EXPECT_EQ(ReadBytes(card.image, slot.base + cardavi::kGpsBlockOffset, cardavi::kGpsBlockRoom),
              gpsBefore);
    // The repair must not write into the neighbouring slot.
    EXPECT_EQ(ReadBytes(card.image, SlotOf(card, 0).base, 1 << 20), normalBefore);

    // The card's catalogue lists it undamaged, and every frame reads.
    QDiskSystem mount;
    ASSERT_EQ(mount.Init(card.letter), 0);
    // The mounted card's catalogue reads the repaired header the same way the user's list would.
    RecordingCatalogue catalogue(&mount);
    catalogue.SetKind(RecordingCatalogue::kCard);
    ASSERT_EQ(catalogue.LoadFileList(std::string()), 2);
    const ZRFileInfo& repaired = catalogue.Entries()[1];
    EXPECT_EQ(repaired.Header.Damaged, 0);
    EXPECT_EQ(repaired.Header.TotalFrames, frames);
    ZRCardAVICodec reader(&mount);
    ASSERT_EQ(reader.Open(repaired.Path, true), 0);
    EXPECT_EQ(reader.GetTotalFrames(), static_cast<int32_t>(frames));
    AVIVideoFrame* frame = nullptr;
    for (uint32_t n = 0; n < frames; ++n) {
        ASSERT_NE(reader.ReadVideo(&frame, 0), nullptr) << n;
        EXPECT_EQ(frame->FrameNumber, static_cast<int32_t>(n));
        // An audio chunk follows every 30 frames, so frame n is entry n + n/30: frame 30 is entry
        // 31 and frame 60 is entry 62.
        EXPECT_EQ(static_cast<uint32_t>(frame->Size), index[n + n / 30].size) << n;
    }
    // After the last frame, ReadVideo returns null.
    EXPECT_EQ(reader.ReadVideo(&frame, 0), nullptr);
    reader.FreeVideo(frame);
    reader.Close();
    mount.CloseAll();
}

TEST_F(RepairJobTest, ASecondWithFewerFramesIsPaddedToTheRateOnlyFrom21Fps) {
    sim::RecordingPlan plan = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
    plan.seconds = 2;
    ASSERT_TRUE(card.Make(dir.File("card.img"), {plan})) << card.report.error;
    const Slot slot = SlotOf(card, 0);
    // Rewrite the movie data: 25 one-sector frames and a sound chunk, then
    // an end marker, with the frame rate byte of each case.
    for (const uint8_t rate : {uint8_t{30}, uint8_t{20}}) {
        SCOPED_TRACE(static_cast<int>(rate));
        // Builds 27 sectors: 25 video chunks with sizes 100 to 124, an audio chunk in sector 25
        // and JUNK in sector 26.
        std::vector<uint8_t> movie(27 * 512, 0);
        for (uint32_t i = 0; i < 26; ++i) {
            const uint32_t id = i < 25 ? avi::kVideoCompressed : avi::kAudio;
            zrfs::PutLe32(movie.data() + i * 512, id);
            zrfs::PutLe32(movie.data() + i * 512 + 4, 100 + i);
        }
        std::memcpy(movie.data() + 26 * 512, "JUNK", 4);
        ASSERT_TRUE(
            test::CardImageBuilder::Poke(card.image, slot.base + 512, movie.data(), movie.size()));
        ASSERT_TRUE(test::CardImageBuilder::Poke(card.image, slot.base + cardavi::kFrameRateOffset,
                                                 &rate, 1));
        RunRepair(0);
        ASSERT_EQ(outcome, JobOutcome::Succeeded);
        const auto index = IndexOf(card.image, slot);
        // At 30 fps the 25 frames are spread to 30 entries, five of them listed twice. At 20 fps,
        // below 21, the 25 frames are indexed as they are, since SpreadOverSecond(25, 25) maps
        // each one to itself.
        const size_t frames = rate >= 21 ? rate : 25;
        ASSERT_EQ(index.size(), frames + 1);
        const auto spread = rate >= 21 ? RepairJob::SpreadOverSecond(25, rate)
                                       : RepairJob::SpreadOverSecond(25, 25);
        for (size_t i = 0; i < frames; ++i) {
            EXPECT_EQ(index[i].id, avi::kVideoCompressed);
            // 4 + 512*k points at sector k of the rewritten movie data, the frame that entry i is
            // spread to; its size 100+k names that same frame.
            EXPECT_EQ(index[i].offset, 4 + 512 * spread[i]) << i;
            EXPECT_EQ(index[i].size, 100 + spread[i]) << i;
        }
        EXPECT_EQ(index.back().id, avi::kAudio);
        // The audio chunk stays at sector 25, after all the video, whatever the padding.
        EXPECT_EQ(index.back().offset, 4 + 512 * 25u);
        EXPECT_EQ(results.at(0).VideoFrames, frames);
        // The host keeps messages across runs, so they are cleared before the next rate.
        host.ClearMessages();
    }
}

TEST_F(RepairJobTest, ACardThatDisappearsMidwayFailsWith8032) {
    sim::RecordingPlan plan = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
    plan.seconds = 2;
    plan.powerLoss = true;
    ASSERT_TRUE(card.Make(dir.File("card.img"), {plan})) << card.report.error;
    const Slot slot = SlotOf(card, 0);
    // The first MiB before the run; nothing in it may change when the job fails.
    const auto before = ReadBytes(card.image, 0, 1 << 20);
    // The card goes away right after the job has started.
    host.onPost = [&](int message) {
        if (message == 8026) {
            // When message 8026 is posted, the image is cut one sector before the slot, so the
            // job's later access to the slot fails; this runs on the job thread.
            ASSERT_EQ(::truncate(card.image.c_str(), slot.base - 512), 0);
        }
    };
    RunRepair(0);
    EXPECT_EQ(outcome, JobOutcome::Failed);
    EXPECT_EQ(host.Count(8032), 1);
    EXPECT_EQ(host.Count(8033), 0);
    EXPECT_EQ(ReadBytes(card.image, 0, 1 << 20), before);
}

// Recordings that yield no frame to index: repair says so, writes nothing
// (the whole image stays as it was) and does not call the job complete.
TEST_F(RepairJobTest, ARecordingWithoutFramesIsReportedNotRepairedAndLeftUntouched) {
    sim::RecordingPlan plan = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
    plan.seconds = 2;
    plan.powerLoss = true;
    ASSERT_TRUE(card.Make(dir.File("card.img"), {plan})) << card.report.error;
    const Slot slot = SlotOf(card, 0);
    const std::string pristine = dir.File("pristine.img");
    // A pristine copy lets each case start from the same image.
    ASSERT_TRUE(test::CopySparse(card.image, pristine));
    struct Case {
        const char* name;
        uint64_t offset;  // in the slot
        std::vector<uint8_t> bytes;
    };
    const auto le32 = [](uint32_t v) {
        std::vector<uint8_t> b(4);
        zrfs::PutLe32(b.data(), v);
        return b;
    };
    // Chunk sizes too large to fit, a zeroed first chunk header and a movi size near 2^32. Offset
    // 516 is the size field of the first chunk header at byte 512.
    const std::vector<Case> cases = {
        {"first chunk size 0x7FFFFFFF", 516, le32(0x7FFFFFFF)},
        {"first chunk size 0xFFFFFFF8", 516, le32(0xFFFFFFF8)},
        {"zeroed first chunk header", 512, std::vector<uint8_t>(8, 0)},
        {"movie list size 0xFFFFFFF0", cardavi::kMoviSizeOffset, le32(0xFFFFFFF0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::CopySparse(pristine, card.image));
        ASSERT_TRUE(test::CardImageBuilder::Poke(card.image, slot.base + c.offset, c.bytes.data(),
                                                 c.bytes.size()));
        const std::string damaged = dir.File("damaged.img");
        // The damaged image is saved before the run, so an empty ChangedRanges shows the repair
        // wrote nothing at all.
        ASSERT_TRUE(test::CopySparse(card.image, damaged));
        host.ClearMessages();
        RunRepair(0);
        EXPECT_EQ(outcome, JobOutcome::Incomplete);
        EXPECT_EQ(host.Count(8033), 0);
        EXPECT_EQ(host.Count(8025), 1);
        EXPECT_TRUE(results.empty());
        EXPECT_TRUE(test::ChangedRanges(damaged, card.image).empty());
    }
}

}  // namespace
}  // namespace zr
