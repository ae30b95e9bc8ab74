// The map's track: outlier filter, array layout, track positions, GCJ-02.
#include <gtest/gtest.h>

#include "engine/GcjConverter.h"
#include "engine/MapTrack.h"

namespace zr {
namespace {

// Builds a point for FilterOutliers, with its frame counted on the whole track; the fix flag is
// true unless the case says otherwise.
MapTrackPoint Pt(double lat, double lng, uint32_t frame, bool valid = true) {
    MapTrackPoint p;
    p.Latitude = lat;
    p.Longitude = lng;
    p.Frame = frame;
    p.Valid = valid;
    return p;
}

// Builds a point as a recording stores it: the frame is counted within that recording, and Valid
// is a byte flag that defaults to 1.
GPSPoint Gps(int32_t frame, double lat, double lng, uint8_t valid = 1) {
    GPSPoint p;
    p.FrameNumber = frame;
    p.Latitude = lat;
    p.Longitude = lng;
    p.Valid = valid;
    return p;
}

// Reduces a track to its frame numbers, so that the points kept can be compared as one vector.
std::vector<uint32_t> Frames(const std::vector<MapTrackPoint>& points) {
    std::vector<uint32_t> out;
    for (const auto& p : points) out.push_back(p.Frame);
    return out;
}

// From the cases: a point goes when it differs by 0.03 degrees in either coordinate from both
// neighbours and each neighbour is under 300 frames away. A point without a fix goes too. The
// first point always stays, and the last point lacks a next neighbour.
TEST(MapTrack, OutlierFilterTable) {
    const struct {
        const char* name;
        std::vector<MapTrackPoint> in;
        std::vector<uint32_t> kept;
    } cases[] = {
        {"0.03 deg off, neighbours 10 frames away: dropped",
         {Pt(25.0, 121.0, 0), Pt(25.03, 121.0, 10), Pt(25.0, 121.0, 20)},
         {0, 20}},
        {"same point, neighbours 400 frames away: kept",
         {Pt(25.0, 121.0, 0), Pt(25.03, 121.0, 400), Pt(25.0, 121.0, 800)},
         {0, 400, 800}},
        {"off in longitude only: dropped",
         {Pt(25.0, 121.0, 0), Pt(25.0, 121.03, 10), Pt(25.0, 121.0, 20)},
         {0, 20}},
        {"only one neighbour close: kept",
         {Pt(25.0, 121.0, 0), Pt(25.03, 121.0, 10), Pt(25.0, 121.0, 310)},
         {0, 10, 310}},
        {"299 frames is close, 300 is not",
         {Pt(25.0, 121.0, 0), Pt(25.03, 121.0, 299), Pt(25.0, 121.0, 598), Pt(25.03, 121.0, 898),
          Pt(25.0, 121.0, 1198)},
         {0, 598, 898, 1198}},
        {"0.02 deg exactly is not away",
         {Pt(25.0, 121.0, 0), Pt(25.015, 121.0, 10), Pt(25.0, 121.0, 20)},
         {0, 10, 20}},
        {"the first point is never dropped",
         {Pt(26.0, 121.0, 0), Pt(25.0, 121.0, 10), Pt(25.0, 121.0, 20)},
         {0, 10, 20}},
        {"the first point stays even without a fix",
         {Pt(0, 0, 0, false), Pt(25.0, 121.0, 10)},
         {0, 10}},
        {"a point without a fix is dropped",
         {Pt(25.0, 121.0, 0), Pt(25.0, 121.0, 10, false), Pt(25.0, 121.0, 20)},
         {0, 20}},
        {"the last point has no next neighbour: kept",
         {Pt(25.0, 121.0, 0), Pt(25.03, 121.0, 10)},
         {0, 10}},
        // After dropping 10 the point 20 takes its place and is examined
        // against 0 and 30: off from both, it goes too. 30 has no next one.
        {"re-examined after a drop",
         {Pt(25.0, 121.0, 0), Pt(25.05, 121.0, 10), Pt(25.1, 121.0, 20), Pt(25.15, 121.0, 30)},
         {0, 30}},
        // 10 stays (its next neighbour agrees); a drop of 20 lets 30 meet 10.
        {"a drop moves the next point next to the kept one",
         {Pt(25.0, 121.0, 0), Pt(25.0, 121.0, 10), Pt(25.1, 121.0, 20), Pt(25.0, 121.0, 30)},
         {0, 10, 30}},
    };
    // FilterOutliers edits the vector it is given, so each case filters a copy and leaves c.in for
    // the next loop.
    for (const auto& c : cases) {
        auto points = c.in;
        MapTrack::FilterOutliers(points);
        EXPECT_EQ(Frames(points), c.kept) << c.name;
    }
}

// Flat lays the track out as latitude, longitude and frame triples. The frames run on across
// recordings by adding the Frames of each earlier recording. Only when recMidindx is 1 or more
// does one more value follow: the count of points before that 1-based recording.
TEST(MapTrack, ArrayLayoutRenumbersAcrossRecordingsAndEndsWithTheCountBefore) {
    std::vector<MapTrackRecording> recs(3);
    recs[0].Frames = 900;
    recs[0].Points = {Gps(0, 25.0, 121.0), Gps(30, 25.0001, 121.0001)};
    recs[1].Frames = 600;  // first point off the earth: not used
    recs[1].Points = {Gps(0, 95.0, 121.0), Gps(30, 25.0, 121.0)};
    recs[2].Frames = 900;
    recs[2].Points = {Gps(0, 25.0002, 121.0002), Gps(60, 25.0003, 121.0003)};

    const struct {
        int recMidindx;
        bool trailing;
        double count;
    } cases[] = {{1, true, 0}, {2, true, 2}, {3, true, 2}, {0, false, 0}, {-1, false, 0}};
    for (const auto& c : cases) {
        // Recording 1 contributes no point, but its 600 frames still push recording 2 on: 900 +
        // 600 + 0 = 1500.
        const MapTrack t = MapTrack::Build(recs, c.recMidindx);
        const std::vector<double> flat = t.Flat();
        // The last frame is 900 + 600 + 60 = 1560. Recording 1's valid second point (frame 930) is
        // absent because its whole recording was left out.
        const std::vector<double> points = {25.0,    121.0,    0,    25.0001, 121.0001, 30,
                                            25.0002, 121.0002, 1500, 25.0003, 121.0003, 1560};
        // With recMidindx 2 or 3 the trailing count is 2, the two points of recording 0, since
        // recording 1 adds none. With recMidindx 1 it is 0, and with 0 or -1 there is no trailing
        // value.
        ASSERT_EQ(flat.size(), points.size() + (c.trailing ? 1 : 0)) << c.recMidindx;
        for (size_t i = 0; i < points.size(); ++i) EXPECT_DOUBLE_EQ(flat[i], points[i]) << i;
        if (c.trailing) {
            EXPECT_EQ(flat.back(), c.count) << c.recMidindx;
        }
        // The third kept point keeps the 0-based index of the recording it came from.
        EXPECT_EQ(t.Points()[2].Recording, 2);
    }
}

TEST(MapTrack, FilterWorksAcrossRecordingBoundaries) {
    std::vector<MapTrackRecording> recs(2);
    recs[0].Frames = 100;
    recs[0].Points = {Gps(0, 25.0, 121.0), Gps(90, 25.0, 121.0)};
    recs[1].Frames = 100;
    // Frame 100 over the track, 10 frames from both neighbours, 0.05 off.
    recs[1].Points = {Gps(0, 25.05, 121.0), Gps(10, 25.0, 121.0)};
    const MapTrack t = MapTrack::Build(recs, 2);
    // The second recording's frames become 100 and 110. The point at 100 is dropped against 90 and
    // 110, both 10 frames away.
    EXPECT_EQ(Frames(t.Points()), (std::vector<uint32_t>{0, 90, 110}));
    // PointsBefore counts the kept points of the recordings before recMidindx 2, which here is
    // just recording 0.
    EXPECT_EQ(t.PointsBefore(), 2u);
}

TEST(MapTrack, EmptyOrSinglePointTracks) {
    EXPECT_TRUE(MapTrack::Build({}, 1).Points().empty());
    // An empty track still writes the trailing count when recMidindx is 1, and nothing at all when
    // it is 0.
    EXPECT_EQ(MapTrack::Build({}, 1).Flat(), (std::vector<double>{0}));
    EXPECT_TRUE(MapTrack::Build({}, 0).Flat().empty());
    EXPECT_FALSE(MapTrack::Usable({}));
    // The latitude and longitude bounds count as on the earth; one step past longitude -180 does
    // not.
    EXPECT_TRUE(MapTrack::Usable({Gps(0, -90, 180)}));
    EXPECT_FALSE(MapTrack::Usable({Gps(0, 0, -180.5)}));
}

// Span finds the run of equal clip numbers around the current entry. RecMidIndex is the entry's
// 1-based place in that run: for entry 4, 5 − 2 = 3.
TEST(MapTrack, SpanRecMidIndexAndJpgNumAcrossRecordings) {
    // Clips of eight catalogue entries: 0 0 1 1 1 2 2 3.
    const std::vector<int32_t> clips = {0, 0, 1, 1, 1, 2, 2, 3};
    const std::vector<uint32_t> counts = {1800, 1790, 1805};  // clip 1's frame counts
    const struct {
        int current;  // 0-based catalogue index
        int first, count, recMidindx;
        int32_t frame;
        uint32_t jpgNum;
    } cases[] = {
        {2, 2, 3, 1, 15, 15},
        {3, 2, 3, 2, 15, 1815},
        {4, 2, 3, 3, 0, 3590},
        {4, 2, 3, 3, 0x10000 + 7, 3597},  // only the low 16 bits of the frame number
        {0, 0, 2, 1, 100, 100},
        {7, 7, 1, 1, 5, 5},
    };
    for (const auto& c : cases) {
        const MapTrackSpan span = MapTrack::Span(clips, c.current);
        EXPECT_EQ(span.First, c.first) << c.current;
        EXPECT_EQ(span.Count, c.count) << c.current;
        const int mid = MapTrack::RecMidIndex(c.current + 1, span.First);
        EXPECT_EQ(mid, c.recMidindx) << c.current;
        // The counts belong to clip 1 only, so JpgNum is checked only for the entries at 2..4.
        if (c.first == 2) {
            // JpgNum adds the frame counts of the recordings before mid to the frame. For mid 3
            // and frame 0 that is 1800 + 1790 = 3590. Frame 0x10007 keeps only 7, giving 3597.
            EXPECT_EQ(MapTrack::JpgNum(counts, mid, c.frame), c.jpgNum) << c.current;
        }
    }
    // Indexes outside the catalogue give First -1 and Count 0.
    EXPECT_EQ(MapTrack::Span(clips, 8).First, -1);
    EXPECT_EQ(MapTrack::Span(clips, -1).Count, 0);
}

TEST(MapTrack, LocateAndNearestFindTheFrameOfAClick) {
    const std::vector<uint32_t> counts = {100, 200, 50};
    const struct {
        uint32_t trackFrame;
        int32_t recording, frame;
    } cases[] = {{0, 0, 0},   {99, 0, 99},  {100, 1, 0},  {299, 1, 199},
                 {300, 2, 0}, {349, 2, 49}, {5000, 2, 49}};
    for (const auto& c : cases) {
        // Locate subtracts each recording's count in turn: 299 − 100 = 199 in recording 1. A frame
        // past the total, such as 5000, clamps to the last frame of the last recording, 49 in
        // recording 2.
        const MapTrackPosition p = MapTrack::Locate(counts, c.trackFrame);
        EXPECT_EQ(p.Recording, c.recording) << c.trackFrame;
        EXPECT_EQ(p.Frame, c.frame) << c.trackFrame;
    }
    EXPECT_EQ(MapTrack::Locate({}, 10).Recording, -1);

    std::vector<MapTrackRecording> recs(2);
    recs[0].Frames = 100;
    recs[0].Points = {Gps(0, 25.0, 121.0), Gps(50, 25.001, 121.0)};
    recs[1].Frames = 100;
    recs[1].Points = {Gps(0, 25.002, 121.0), Gps(50, 25.003, 121.0)};
    const MapTrack t = MapTrack::Build(recs, 1);
    // Nearest returns an index into Points(). A click far south or north of the track gets the
    // first or the last point, and a track with no points gives -1.
    EXPECT_EQ(t.Nearest(25.0021, 121.0001), 2);
    EXPECT_EQ(t.Nearest(24.0, 121.0), 0);
    EXPECT_EQ(t.Nearest(26.0, 121.0), 3);
    EXPECT_EQ(MapTrack().Nearest(25, 121), -1);
}

TEST(MapTrack, PointsAtFramesForTheMarks) {
    std::vector<MapTrackRecording> recs(1);
    recs[0].Frames = 2000;
    // The point at latitude 0 has no close neighbour: the filter keeps it,
    // the page does not draw it.
    recs[0].Points = {Gps(0, 25.0, 121.0), Gps(400, 0, 121.0), Gps(800, 25.0001, 121.0001),
                      Gps(900, 25.0002, 121.0002)};
    const MapTrack t = MapTrack::Build(recs, 1);
    // The point at latitude 0 survives the filter because its neighbours lie 400 frames away.
    ASSERT_EQ(t.Points().size(), 4u);
    const struct {
        std::vector<uint32_t> frames;
        std::vector<int> points;
    } cases[] = {
        {{0}, {0}},          {{399}, {0}},      {{400, 799}, {0}},  // not the undrawn point
        {{800}, {2}},        {{850, 801}, {2}},                     // each point once
        {{950, 10}, {3, 0}}, {{}, {}},
    };
    // Each frame maps to the last drawn point at or before it, skipping the undrawn one. Results
    // follow the order of the frames asked for, and a point that several frames share appears
    // once.
    for (const auto& c : cases) EXPECT_EQ(t.PointsAtFrames(c.frames), c.points);
    EXPECT_TRUE(MapTrack().PointsAtFrames({5}).empty());
}

// Reference values from an independent implementation of the published
// conversion (the npm package coordtransform, wgs84togcj02).
TEST(GcjConverter, MatchesPublishedReferencePoints) {
    const struct {
        double lat, lng, gcjLat, gcjLng;
    } cases[] = {
        {39.9087, 116.3975, 39.9101034993, 116.4037435727},  // Beijing
        {31.2304, 121.4737, 31.2284577376, 121.4782230593},  // Shanghai
        {22.5413, 113.9338, 22.5382693120, 113.9386668965},  // Shenzhen
        {30.5723, 104.0665, 30.5698455407, 104.0690049057},  // Chengdu
        {45.7568, 126.6424, 45.7587510746, 126.6483698323},  // Harbin
    };
    for (const auto& c : cases) {
        const LatLng r = GcjConverter::FromWgs84(c.lat, c.lng);
        // The tolerance of 1e-9 degrees asks for agreement well below a millimetre.
        EXPECT_NEAR(r.Latitude, c.gcjLat, 1e-9) << c.lat << "," << c.lng;
        EXPECT_NEAR(r.Longitude, c.gcjLng, 1e-9) << c.lat << "," << c.lng;
    }
}

TEST(GcjConverter, PositionsOutsideChinaStay) {
    const LatLng cases[] = {
        {48.8584, 2.2945}, {25.0478, 71.9}, {-33.8568, 151.2153}, {56.0, 120.0}};
    for (const auto& c : cases) {
        // Exact equality: outside China the conversion hands back the input as it was, with no
        // arithmetic applied.
        EXPECT_TRUE(GcjConverter::OutsideChina(c.Latitude, c.Longitude));
        const LatLng r = GcjConverter::FromWgs84(c.Latitude, c.Longitude);
        EXPECT_EQ(r.Latitude, c.Latitude);
        EXPECT_EQ(r.Longitude, c.Longitude);
    }
}

}  // namespace
}  // namespace zr
