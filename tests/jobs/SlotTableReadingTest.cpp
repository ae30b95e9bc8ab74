/*
 * Checks that the mounted card view (QDiskSystem and RecordingCatalogue) and the jobs' own table
 * reader (CJobCard) agree. They must list the same recordings at the same lock-map slot and first
 * cluster, and report the same header values. MountList and JobList reduce each view to name, slot
 * and cluster so the two can be compared directly. Images are built either with CardImageBuilder,
 * using entries that are not ordinary recordings, or by the simulator and then poked. A repair run
 * shows that the job rewrites the recording the list shows at a slot, not a neighbour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "JobTestSupport.h"
#include "container/AviLayout.h"
#include "container/CardAviLayout.h"
#include "engine/RecordingCatalogue.h"
#include "jobs/RepairJob.h"
#include "storage/QDiskSystem.h"
#include "storage/ZrfsLayout.h"
#include "support/CardImageBuilder.h"
#include "support/ProcessImages.h"

namespace zr {
namespace {

using test::CardImageBuilder;
using test::Entry;
using test::ReadBytes;

// One recording as both views see it; equality on all three fields lets vector comparison check
// the order too.
struct Listed {
    std::string name;
    uint32_t slot;
    uint32_t cluster;
    bool operator==(const Listed& o) const {
        return name == o.name && slot == o.slot && cluster == o.cluster;
    }
};

// Names from the mount carry the extension without a dot, as in PICT0001AVI.
std::vector<Listed> MountList(char letter) {
    QDiskSystem mount;
    EXPECT_EQ(mount.Init(letter), 0);
    std::vector<Listed> out;
    for (const DirFileEntry& e : mount.GetEntryList())
        out.push_back({e.Name(), e.ListIndex(), e.FirstCluster()});
    mount.CloseAll();
    return out;
}

// Uses the jobs' own table reader, so any difference from MountList shows the two readings
// disagree.
std::vector<Listed> JobList(const std::string& image) {
    CJobCard card;
    EXPECT_EQ(card.OpenPath(image), CJobCard::kOk);
    std::vector<JobRecording> table;
    EXPECT_TRUE(card.ReadTable(table));
    std::vector<Listed> out;
    for (const JobRecording& r : table) out.push_back({r.Name, r.SlotIndex, r.FirstCluster});
    return out;
}

// Entries that are no ordinary recording sit between real ones: the mounted
// card and the jobs must see the same recordings at the same lock-map slots.
TEST(SlotTableReading, TheMountAndTheJobsListTheSameRecordingsAtTheSameSlots) {
    CardImageBuilder builder;
    const auto entry = [](const std::string& name, uint32_t cluster, uint8_t attributes = 0x20) {
        CardImageBuilder::Entry e;
        e.name = name;
        e.cluster = cluster;
        e.attributes = attributes;
        return e;
    };
    const uint32_t far = 0x7FFFFFF0;  // beyond the card's end
    // Of the eleven entries, only the 1st, 6th and 11th are expected to be listed, at slots 0, 4
    // and 9.
    builder.AddEntry(entry("PICT0001", 3))
        .AddEntry(entry("DICT0002", 3 + 4096))                // marked D
        .AddEntry(entry("\xE5ICT0003", 3 + 2 * 4096))         // deleted
        .AddEntry(entry(std::string(8, '\0'), 3 + 3 * 4096))  // no name, archive bit
        .AddEntry(entry("PICT0004", 3 + 3 * 4096, 0x30))      // a directory
        .AddEntry(entry("PICT0005", 3 + 4 * 4096))
        .AddEntry(entry("PICT0006", 3))             // the slot of PICT0001
        .AddEntry(entry("PICT0001", 3 + 6 * 4096))  // the name of PICT0001
        .AddEntry(entry("PICT0009", 1))             // below cluster 2
        .AddEntry(entry("PICT0010", far))
        .AddEntry(entry("PICT0011", 3 + 10 * 4096))
        .Lock(4, 0x08)
        .Lock(9, 0x02);
    const std::string image = test::ProcessImagePath(3);
    ASSERT_TRUE(builder.Write(image));
    const char riff[] = "RIFF";
    // Writes RIFF at the start of each of the eleven slots, 4096 clusters apart. The tag is the
    // same everywhere, so only the entries themselves decide what is listed.
    for (uint32_t slot = 0; slot <= 10; ++slot)
        ASSERT_TRUE(CardImageBuilder::Poke(
            image, builder.TableOffset() + (1 + uint64_t{slot} * 4096) * zrfs::kClusterSize, riff,
            4));
    const char letter = test::RegisterProcessImage(3);
    ASSERT_NE(letter, 0);

    const std::vector<Listed> expected = {
        {"PICT0001AVI", 0, 3}, {"PICT0005AVI", 4, 3 + 4 * 4096}, {"PICT0011AVI", 9, 3 + 10 * 4096}};
    // Both views must give the same three recordings, in the same order, at the same slots.
    EXPECT_EQ(MountList(letter), expected);
    EXPECT_EQ(JobList(image), expected);

    QDiskSystem mount;
    ASSERT_EQ(mount.Init(letter), 0);
    const auto entries = mount.GetEntryList();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[1].IsLocked());  // lock-map position 4
    EXPECT_TRUE(entries[2].IsLocked());  // lock-map position 9
    // Every left-out entry is reported with its reason.
    EXPECT_EQ(mount.SkippedEntries().size(), 7u);
    mount.CloseAll();
}

// A "D" entry before a damaged recording: repair must rebuild the recording
// the list shows at that slot, and leave the good one after it untouched.
TEST(SlotTableReading, RepairActsOnTheRecordingTheListShowsAtTheSlot) {
    test::SimCard card;
    sim::RecordingPlan plan = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
    plan.seconds = 2;
    // Four 2-second recordings 100 seconds apart; the third is cut by a power loss.
    std::vector<sim::RecordingPlan> plans(4, plan);
    for (size_t i = 1; i < plans.size(); ++i)
        plans[i].startTime = sim::RecordingPlan::AddSeconds(plans[i - 1].startTime, 100);
    plans[2].powerLoss = true;
    const std::string image = test::ProcessImagePath(3);
    std::filesystem::remove(image);
    ASSERT_TRUE(card.Make(image, plans)) << card.report.error;

    CJobCard job;
    ASSERT_EQ(job.OpenPath(image), CJobCard::kOk);
    const uint64_t table = job.RecordingArea();
    std::vector<JobRecording> before;
    ASSERT_TRUE(job.ReadTable(before));
    job.Close();
    ASSERT_EQ(before.size(), 4u);
    const uint8_t marked = 'D';
    // Marking the second recording with D leaves three listed, so the damaged PICT0003 moves to
    // list position 1 while its slot stays the same.
    ASSERT_TRUE(CardImageBuilder::Poke(image, table + 32, &marked, 1));  // PICT0002

    QDiskSystem mount;
    ASSERT_EQ(mount.Init(card.letter), 0);
    RecordingCatalogue catalogue(&mount);
    catalogue.SetKind(RecordingCatalogue::kCard);
    ASSERT_EQ(catalogue.LoadFileList(std::string()), 3);
    const std::vector<ZRFileInfo> list = catalogue.Entries();
    mount.CloseAll();
    ASSERT_EQ(list[1].Path.substr(0, 8), "PICT0003");
    ASSERT_EQ(list[1].Header.Damaged, 1);
    // The slot is taken from the list header, not from table order, and it is what the job is
    // given.
    const uint32_t slot = list[1].Header.SlotIndex;

    const uint64_t damagedBase = before[2].SlotBase;
    const uint64_t goodBase = before[3].SlotBase;
    const auto goodHead = ReadBytes(image, goodBase, 1 << 20);
    // Snapshots of the good recording after it, its head and the side block from the IQ offset, to
    // show the repair leaves them alone.
    const auto goodSide = ReadBytes(image, goodBase + cardavi::kIqBlockOffset, 0x18000);

    test::TestJobHost host;
    host.disk = card.drive->diskNumber;
    host.device = card.drive->volumePath;
    host.list = list;
    CSourceBoxCtx runner(host);
    runner.RegisterJob(std::make_unique<RepairJob>());
    auto* repair = static_cast<RepairJob*>(runner.FindJob(AVI_EVENT_REPAIR_BY_GROUP));
    // The host is given the catalogue's list, so the job can resolve the entry against what the
    // list shows.
    ASSERT_TRUE(test::RunToEnd(runner, {Entry(slot, 1, 1)}, AVI_EVENT_REPAIR_BY_GROUP));
    ASSERT_EQ(repair->Results().size(), 1u);
    EXPECT_EQ(repair->Results()[0].Name.substr(0, 8), "PICT0003");
    // A nonzero frame count shows the damaged recording itself was rebuilt.
    EXPECT_GT(zrfs::Le32(ReadBytes(image, damagedBase, 512).data() + cardavi::kTotalFramesOffset),
              0u);
    EXPECT_EQ(ReadBytes(image, goodBase, 1 << 20), goodHead);
    EXPECT_EQ(ReadBytes(image, goodBase + cardavi::kIqBlockOffset, 0x18000), goodSide);
}

// Header values a recording cannot hold (a frame count of 0xFFFFFFFF, month
// 255) were taken raw by the jobs' own reading of the table while the list
// bounded them: the jobs now see what the list shows, frame count, size and
// damage alike.
TEST(SlotTableReading, TheJobsSeeTheHeaderValuesTheListShows) {
    test::SimCard card;
    sim::RecordingPlan plan = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
    plan.seconds = 2;
    std::vector<sim::RecordingPlan> plans(3, plan);
    for (size_t i = 1; i < plans.size(); ++i)
        plans[i].startTime = sim::RecordingPlan::AddSeconds(plans[i - 1].startTime, 100);
    const std::string image = test::ProcessImagePath(3);
    std::filesystem::remove(image);
    ASSERT_TRUE(card.Make(image, plans)) << card.report.error;
    std::vector<JobRecording> before;
    {
        CJobCard job;
        ASSERT_EQ(job.OpenPath(image), CJobCard::kOk);
        ASSERT_TRUE(job.ReadTable(before));
    }
    ASSERT_EQ(before.size(), 3u);
    const uint32_t frames = 0xFFFFFFFF;
    ASSERT_TRUE(CardImageBuilder::Poke(image, before[0].SlotBase + cardavi::kTotalFramesOffset,
                                       &frames, 4));
    const uint8_t month = 255;
    ASSERT_TRUE(CardImageBuilder::Poke(image, before[1].SlotBase + cardavi::kStartTimeOffset + 1,
                                       &month, 1));

    QDiskSystem mount;
    ASSERT_EQ(mount.Init(card.letter), 0);
    RecordingCatalogue catalogue(&mount);
    catalogue.SetKind(RecordingCatalogue::kCard);
    ASSERT_EQ(catalogue.LoadFileList(std::string()), 3);
    std::vector<ZRFileInfo> listed = catalogue.Entries();
    mount.CloseAll();
    // Sorted by slot so that listed[i] pairs with table[i], which follows table order.
    std::sort(listed.begin(), listed.end(), [](const ZRFileInfo& a, const ZRFileInfo& b) {
        return a.Header.SlotIndex < b.Header.SlotIndex;
    });
    CJobCard job;
    ASSERT_EQ(job.OpenPath(image), CJobCard::kOk);
    std::vector<JobRecording> table;
    ASSERT_TRUE(job.ReadTable(table));
    ASSERT_EQ(table.size(), 3u);
    // The header is packed: its fields are compared as copies (unary +).
    EXPECT_EQ(+table[0].Header.TotalFrames, 60u);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        const ZRAVIHeader& j = table[i].Header;
        const ZRAVIHeader& c = listed[i].Header;
        EXPECT_EQ(+j.SlotIndex, +c.SlotIndex);
        EXPECT_EQ(+j.TotalFrames, +c.TotalFrames);
        EXPECT_EQ(+j.Damaged, +c.Damaged);
        EXPECT_EQ(+j.SizeMB, +c.SizeMB);
        EXPECT_EQ(std::memcmp(j.StartTime, c.StartTime, 6), 0);
        // Both poked recordings are marked damaged; the third stays undamaged.
        EXPECT_EQ(j.Damaged != 0, i < 2);
    }
}

}  // namespace
}  // namespace zr
