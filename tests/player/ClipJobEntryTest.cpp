// Which recordings of a clip a group job's entry covers, and its output path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/ClipJobEntry.h"

namespace zr::test {
namespace {

// One recording file to be made into a ZRFileInfo. Only its minute and second vary, and they set
// its start within the same hour.
struct Recording {
    uint8_t minute = 0;
    uint8_t second = 0;
    // 1800 frames at 30 fps make the recording end exactly one minute after it starts.
    uint32_t frames = 1800;  // one minute at 30 frames a second
    uint8_t slot = 0;
    uint8_t lock = 0;
    uint8_t damaged = 0;
};

struct Expected {
    uint32_t slot, first, count;
};

struct Case {
    const char* name;
    std::vector<Recording> recordings;
    std::vector<Expected> entries;  // one per clip row
};

// The six start bytes are read as year, month, day, hour, minute and second, which is how the
// frame-time test's stamps read the same bytes.
ZRFileInfo Entry(const Recording& r) {
    ZRFileInfo e;
    const uint8_t t[6] = {21, 5, 1, 10, r.minute, r.second};
    std::memcpy(e.Header.StartTime, t, 6);
    e.Header.FrameRate = 30;
    e.Header.TotalFrames = r.frames;
    e.Header.SlotIndex = r.slot;
    e.Header.LockFlags = r.lock;
    e.Header.Damaged = r.damaged;
    e.Header.SizeMB = 10;
    return e;
}

// In the gap case, recording 1 ends at 2:02, so 2:05 leaves 3 s and starts a new row. The 2 s gap
// before 1:02 does not. A damaged recording with no frames becomes a row of its own. A row's slot
// is its first recording's slot, whatever the order of slots.
const Case kCases[] = {
    {"oneClipOfThree", {{0, 0, 1800, 7}, {1, 0, 1800, 8}, {2, 0, 1800, 9}}, {{7, 0, 3}}},
    {"gapOfMoreThanTwoSecondsSplits",
     {{0, 0, 1800, 4}, {1, 2, 1800, 5}, {2, 5, 1800, 6}},
     {{4, 0, 2}, {6, 2, 1}}},
    {"lockChangeSplits",
     {{0, 0, 1800, 1}, {1, 0, 1800, 2, 0x02}, {2, 0, 1800, 3, 0x02}, {3, 0, 1800, 0}},
     {{1, 0, 1}, {2, 1, 2}, {0, 3, 1}}},
    {"damagedRecordingIsAClipOfItsOwn",
     {{0, 0, 1800, 10}, {1, 0, 1800, 11}, {2, 0, 0, 12, 0, 1}},
     {{10, 0, 2}, {12, 2, 1}}},
    {"slotsOutOfOrderFollowTheFirstRecording",
     {{0, 0, 1800, 30}, {1, 0, 1800, 2}, {5, 0, 1800, 17}},
     {{30, 0, 2}, {17, 2, 1}}},
};

class ClipJobEntryCases : public ::testing::TestWithParam<Case> {};

TEST_P(ClipJobEntryCases, EachRowCoversItsClipsRecordings) {
    const Case& c = GetParam();
    std::vector<ZRFileInfo> list;
    for (const Recording& r : c.recordings) list.push_back(Entry(r));
    const ClipList clips = BuildClips(list);
    ASSERT_EQ(clips.rows.size(), c.entries.size());
    for (size_t i = 0; i < clips.rows.size(); ++i) {
        JobEntry e;
        // The preset 99 shows that ClipJobEntry overwrites the slot and does not keep it.
        e.Slot = 99;  // whatever it held before is replaced
        // An empty output path is accepted and leaves the entry's path empty.
        ASSERT_TRUE(ClipJobEntry(clips, clips.rows[i], "", e));
        EXPECT_EQ(e.Slot, c.entries[i].slot) << i;
        EXPECT_EQ(e.First, c.entries[i].first) << i;
        EXPECT_EQ(e.Count, c.entries[i].count) << i;
        EXPECT_TRUE(e.PathEmpty()) << i;
        // The entry's recordings are exactly the clip's.
        for (uint32_t r = 0; r < e.Count; ++r)
            EXPECT_EQ(clips.records[e.First + r].clip, clips.rows[i].clip) << i << ' ' << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipJobEntryCases, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ClipJobEntry, TakesTheOutputPathOrSaysItDoesNotFit) {
    const ClipList clips = BuildClips({Entry({0, 0, 1800, 3}), Entry({1, 0, 1800, 4})});
    ASSERT_EQ(clips.rows.size(), 1u);
    JobEntry e;
    ASSERT_TRUE(ClipJobEntry(clips, clips.rows[0], "/media/out/F2021-05-01-10-00-00", e));
    EXPECT_EQ(e.PathUtf8(), "/media/out/F2021-05-01-10-00-00");
    EXPECT_EQ(e.Count, 2u);
    // A path exactly kPathUnits characters long is refused.
    const std::string tooLong(JobEntry::kPathUnits, 'a');
    EXPECT_FALSE(ClipJobEntry(clips, clips.rows[0], tooLong, e));
    // A refused path leaves the entry with no path, while Slot and Count are still filled from the
    // row.
    EXPECT_TRUE(e.PathEmpty());
    EXPECT_EQ(e.Slot, 3u);  // the recordings are still named
    EXPECT_EQ(e.Count, 2u);
}

}  // namespace
}  // namespace zr::test
