/*
 * Tests ClipEvents::Find, which turns each recording's G-sensor samples and GPS fixes into
 * harsh-braking, impact, drive-off and locked-clip events placed on their clip's time line, and
 * Next/Previous, which step through a list of such events. TwoClips, Quiet and Speeds build the
 * inputs: a two-row ClipList and one RecordingSignals per record, where signals[i] belongs to
 * records[i]. Find also takes the g threshold that decides what counts as braking. A signals
 * vector whose size differs from the record count gives no events at all.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/ClipEvents.h"

namespace zr::test {
namespace {

// Two clips: clip 0 has recordings 0 and 1 (60 s each, 30 fps, gap-free),
// clip 1 (locked) has recording 2.
ClipList TwoClips() {
    ClipList clips;
    for (int i = 0; i < 3; ++i) {
        FileRecord r;
        r.frameRate = 30;
        r.frames = 1800;
        // Recordings 0 and 1 start at 1000000 and 1000060. Recording 2 starts at 1000720, which is
        // 600 s after recording 1 ends at 1000120, so it falls in a clip of its own.
        r.startTime = 1000000 + 60 * i + (i == 2 ? 600 : 0);
        r.endTime = r.startTime + 60;
        r.chainStart = r.startTime;
        r.clip = i == 2 ? 1 : 0;
        // Only recording 2 carries a lock flag, which matches row b being the locked row.
        r.lockFlags = i == 2 ? 0x02 : 0;
        clips.records.push_back(r);
    }
    ClipRow a;
    a.clip = 0;
    a.firstRecord = 0;
    a.recordCount = 2;
    a.chainStart = 1000000;
    ClipRow b;
    b.clip = 1;
    b.firstRecord = 2;
    b.recordCount = 1;
    // Row b's chain starts at its own recording, so clip 1's time line begins at 0 there.
    b.chainStart = clips.records[2].startTime;
    b.locked = true;
    clips.rows = {a, b};
    return clips;
}

std::vector<GSensorValue> Quiet(int seconds) {
    std::vector<GSensorValue> samples;
    // Z stays at 512, and the tests treat that as 1 g: 400 counts are expected to read as 400/512,
    // about 0.78 g. X and Y only wobble a little, so nothing here crosses a 0.5 g threshold.
    for (int i = 0; i < seconds * 10; ++i)  // ten samples a second
        samples.push_back({static_cast<int16_t>(i * 3), static_cast<int16_t>(i % 3), 0, 512});
    return samples;
}

GPSPoint Fix(int frame, double kmh) {
    GPSPoint p;
    p.FrameNumber = frame;
    p.Valid = 1;
    p.Latitude = 25;
    p.Longitude = 121;
    p.Speed = kmh;
    return p;
}

// One fix a second with the given speeds.
std::vector<GPSPoint> Speeds(const std::vector<double>& kmh) {
    std::vector<GPSPoint> points;
    // A fix for second s sits at frame s*30, which is that second's first frame at 30 fps.
    for (size_t s = 0; s < kmh.size(); ++s) points.push_back(Fix(static_cast<int>(s * 30), kmh[s]));
    return points;
}

TEST(ClipEvents, BrakingImpactLockAndDriveOffAreFoundAndPlacedOnTheClipTimeLine) {
    const ClipList clips = TwoClips();
    std::vector<RecordingSignals> signals(3);
    signals[0].samples = Quiet(60);
    // Samples 200..214 lie 14 intervals of 0.1 s apart, so the expected duration is 1.4 s. The
    // event starts at frame 600, which is 20 s times 30 fps.
    for (int i = 200; i < 215; ++i) signals[0].samples[i].X = -400;  // 0.78 g for 1.5 s at 20 s
    signals[1].samples = Quiet(60);
    // Sample 100 is second 10 of recording 1. That gives frame 300 and clip time 60 + 10 = 70 s.
    signals[1].samples[100].Z = 512 + 1200;  // a 2.3 g knock at 10 s
    signals[2].samples = Quiet(60);
    // Recording 0 ends standing for 4 s, recording 1 goes on standing 2 s and
    // drives off at its second 2: the stand spans both recordings.
    std::vector<double> a(60, 40.0), b(60, 40.0);
    // At most 0.5 km/h is read as standing. Four seconds here plus two in recording 1 make a
    // six-second stand, and the drive-off at 6 km/h lands on recording 1 frame 60, which is clip
    // time 62 s.
    for (int s = 56; s < 60; ++s) a[s] = 0.5;
    b[0] = b[1] = 1.0;
    b[2] = 6.0;
    b[3] = 12.0;
    signals[0].points = Speeds(a);
    signals[1].points = Speeds(b);

    const auto events = ClipEvents::Find(clips, signals, 0.5);
    // The events come sorted by clip time: braking at 20 s, drive-off at 62 s, impact at 70 s. The
    // locked clip 1 comes after them.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, EventKind::HarshBraking);
    EXPECT_EQ(events[0].recording, 0);
    EXPECT_EQ(events[0].frame, 600);
    EXPECT_DOUBLE_EQ(events[0].clipSeconds, 20.0);
    EXPECT_NEAR(events[0].seconds, 1.4, 1e-9);
    EXPECT_NEAR(events[0].peakG, 400.0 / 512, 0.01);

    EXPECT_EQ(events[1].kind, EventKind::DriveOff);
    EXPECT_EQ(events[1].recording, 1);
    EXPECT_EQ(events[1].frame, 60);
    EXPECT_DOUBLE_EQ(events[1].clipSeconds, 62.0);
    // The event's wall time is recording 1's start plus 2 s, which is 1000062.
    EXPECT_EQ(events[1].time, clips.records[1].startTime + 2);

    EXPECT_EQ(events[2].kind, EventKind::Impact);
    EXPECT_EQ(events[2].recording, 1);
    EXPECT_EQ(events[2].frame, 300);
    EXPECT_DOUBLE_EQ(events[2].clipSeconds, 70.0);

    EXPECT_EQ(events[3].kind, EventKind::LockedClip);
    EXPECT_EQ(events[3].clip, 1);
    EXPECT_EQ(events[3].recording, 2);
    // A locked clip is marked at the first frame of its first recording.
    EXPECT_EQ(events[3].frame, 0);
}

// In the passing cases the drive-off frame is the first second that leaves the stand: index 6
// gives 180 and index 5 gives 150. With two stands only the first start's frame is checked.
TEST(ClipEvents, DriveOffNeedsALongEnoughStandAndARealStart) {
    struct Case {
        const char* name;
        std::vector<double> kmh;
        int expectedEvents;
        int frame;
    } cases[] = {
        {"stand of 5 s then off", {30, 0, 0, 0, 0, 0, 5, 15, 30}, 1, 6 * 30},
        {"stand of 4 s is a traffic pause", {30, 0, 0, 0, 0, 5, 15, 30}, 0, 0},
        {"creeping after the stand is no start", {0, 0, 0, 0, 0, 0, 5, 8, 1, 1}, 0, 0},
        {"standing from the clip's start counts", {0, 0, 0, 0, 0, 12}, 1, 5 * 30},
        {"moving all along", {30, 40, 50, 40, 30}, 0, 0},
        {"two stands, two starts", {0, 0, 0, 0, 0, 20, 20, 0, 0, 0, 0, 0, 0, 11}, 2, 5 * 30},
    };
    for (const Case& c : cases) {
        ClipList clips = TwoClips();
        std::vector<RecordingSignals> signals(3);
        signals[0].points = Speeds(c.kmh);
        const auto events = ClipEvents::Find(clips, signals, 0.5);
        std::vector<ClipEvent> offs;
        for (const ClipEvent& e : events)
            if (e.kind == EventKind::DriveOff) offs.push_back(e);
        // The locked clip's event is always present too, so only drive-offs are counted.
        ASSERT_EQ(static_cast<int>(offs.size()), c.expectedEvents) << c.name;
        if (c.expectedEvents > 0) {
            EXPECT_EQ(offs[0].frame, c.frame) << c.name;
        }
    }
}

// Seconds 3 and 4 have no fix. Second 4's speed of 99 would otherwise break the stand, yet the
// only expected drive-off is at second 7.
TEST(ClipEvents, LostFixesWhileStandingNeitherEndNorMakeTheStand) {
    ClipList clips = TwoClips();
    std::vector<RecordingSignals> signals(3);
    signals[0].points = Speeds({0, 0, 0, 0, 0, 0, 0, 15});
    signals[0].points[3].Valid = 0;
    signals[0].points[3].Speed = 0;
    signals[0].points[4].Valid = 0;
    signals[0].points[4].Speed = 99;  // no fix: its speed means nothing
    const auto events = ClipEvents::Find(clips, signals, 0.5);
    // The lost fixes add no event of their own.
    ASSERT_EQ(events.size(), 2u);  // the drive-off and the locked clip
    EXPECT_EQ(events[0].kind, EventKind::DriveOff);
    EXPECT_EQ(events[0].frame, 7 * 30);
}

TEST(ClipEvents, NextAndPreviousStepThroughTheEvents) {
    std::vector<ClipEvent> events(3);
    events[0].recording = 0;
    events[0].frame = 100;
    events[1].recording = 1;
    events[1].frame = 50;
    events[2].recording = 2;
    events[2].frame = 0;
    // As these cases show, Next returns the first event strictly after (recording, frame), or -1
    // if there is none.
    EXPECT_EQ(ClipEvents::Next(events, 0, 0), 0);
    EXPECT_EQ(ClipEvents::Next(events, 0, 100), 1);  // standing on one: the next
    EXPECT_EQ(ClipEvents::Next(events, 1, 49), 1);
    EXPECT_EQ(ClipEvents::Next(events, 2, 0), -1);
    // Previous steps back past an event the position sits on or just after. Frame 60 is 10 frames
    // after event 1 at frame 50, which is within 30, so it gives event 0. Frame 90 is 40 frames
    // after, so it gives event 1 itself.
    EXPECT_EQ(ClipEvents::Previous(events, 2, 0, 30), 1);
    EXPECT_EQ(ClipEvents::Previous(events, 1, 60, 30), 0);  // just after one: the one before
    EXPECT_EQ(ClipEvents::Previous(events, 1, 90, 30), 1);
    EXPECT_EQ(ClipEvents::Previous(events, 0, 100, 30), -1);
}

TEST(ClipEvents, ThresholdOfTheGraphDecidesWhatIsMarked) {
    ClipList clips = TwoClips();
    std::vector<RecordingSignals> signals(3);
    signals[0].samples = Quiet(10);
    for (int i = 50; i < 60; ++i) signals[0].samples[i].X = -400;  // 0.78 g
    // Find runs again at each threshold. A one-second dip at 0.78 g is marked at 0.5 g but not at
    // 1.0 g.
    auto count = [&](double g) {
        int n = 0;
        for (const ClipEvent& e : ClipEvents::Find(clips, signals, g))
            if (e.kind == EventKind::HarshBraking) ++n;
        return n;
    };
    EXPECT_EQ(count(0.5), 1);
    EXPECT_EQ(count(1.0), 0);
}

TEST(ClipEvents, SignalsThatDoNotMatchTheClipsGiveNoEvents) {
    // Two signal entries for three records do not match, so nothing is found.
    EXPECT_TRUE(ClipEvents::Find(TwoClips(), std::vector<RecordingSignals>(2), 0.5).empty());
}

}  // namespace
}  // namespace zr::test
