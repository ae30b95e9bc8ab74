/*
 * Checks the GPS and G-sensor conversions and the PC reader's vendor chunks. Packed GPS records
 * become GPSPoints with signed degrees and km/h, and G-sensor samples are scaled per axis and
 * clamped. GpsFrameLookup turns a frame number into a fix, no-fix or unchanged state as playback
 * advances or seeks. The PC reader returns the header, G-sensor, IQ and GPS chunks of a built AVI
 * with their sizes. Record and Block build the raw input by copying records byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ContainerTestUtil.h"
#include "container/GSensorConversion.h"
#include "container/GpsConversion.h"
#include "container/GpsFrameLookup.h"

namespace zr::test {
namespace {

GpsRecord Record(char status, uint16_t frame = 0) {
    // Zero-initialized, so every field a test leaves alone is zero; hemispheres default to north
    // and east.
    GpsRecord r{};
    r.Status = status;
    r.FrameNumber = frame;
    r.LatHemisphere = 'N';
    r.LonHemisphere = 'E';
    return r;
}

std::vector<uint8_t> Block(const std::vector<GpsRecord>& records) {
    // The tests pass 32 bytes per record to ConvertGpsBlock: 64 for two, 96 for three.
    std::vector<uint8_t> bytes(records.size() * sizeof(GpsRecord));
    std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

TEST(GpsConversion, NmeaLatitudeAndHemispheres) {
    struct Case {
        char hemisphere;
        double sign;
    } cases[] = {{'N', 1}, {'S', -1}, {0, -1}};
    for (const auto& c : cases) {
        GpsRecord r = Record('A');
        // Status A reads the latitude as NMEA degrees and minutes: 2502 with fraction 3456 of 4
        // digits is 25° 2.3456', about 25.039093°. 'S' and a zero byte both give a negative
        // latitude.
        r.LatInteger = 2502;
        r.LatFraction = 3456;
        r.LatDigits = 4;
        r.LatHemisphere = c.hemisphere;
        GPSPoint p;
        ConvertGpsRecord(r, p);
        EXPECT_NEAR(p.Latitude, c.sign * (25 + 2.3456 / 60), 1e-12) << int(c.hemisphere);
        EXPECT_EQ(p.Valid, 1);
    }
}

TEST(GpsConversion, SpeedInKnotsOrKmh) {
    struct Case {
        char status;
        double kmh;
    } cases[] = {{'A', 10.5 * 1.852}, {'B', 10.5}, {'C', 10.5}};
    // The speed is 10 + 5/10 = 10.5. Status A takes it as knots (× 1.852 = 19.446 km/h), while B
    // and C take it as km/h.
    for (const auto& c : cases) {
        GpsRecord r = Record(c.status, 12);
        r.SpeedInteger = 10;
        r.SpeedFraction = 5;
        r.SpeedDigits = 1;
        r.Direction = 271;
        GPSPoint p;
        ConvertGpsRecord(r, p);
        EXPECT_NEAR(p.Speed, c.kmh, 1e-9) << c.status;
        EXPECT_EQ(p.Direction, 271) << c.status;
        EXPECT_EQ(p.FrameNumber, 12) << c.status;
    }
}

TEST(GpsConversion, DecimalAndMixedPositions) {
    // Status B holds decimal degrees: longitude 121 + 0.5 West is -121.5, and latitude 25 + 0.125
    // South is -25.125.
    GpsRecord b = Record('B');
    b.LonInteger = 121;
    b.LonFraction = 5;
    b.LonDigits = 1;
    b.LonHemisphere = 'W';
    b.LatInteger = 25;
    b.LatFraction = 125;
    b.LatDigits = 3;
    b.LatHemisphere = 'S';
    // Status C reads positions as degrees and minutes, as A does: 4807.38 is 48° 7.38', and 1131
    // West is -(11° 31').
    GpsRecord c = Record('C');
    c.LatInteger = 4807;
    c.LatFraction = 38;
    c.LatDigits = 2;
    c.LonInteger = 1131;
    c.LonFraction = 0;
    c.LonDigits = 0;
    c.LonHemisphere = 'W';
    const auto points = ConvertGpsBlock(Block({b, c}).data(), 64);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].Longitude, -121.5);
    EXPECT_DOUBLE_EQ(points[0].Latitude, -25.125);
    EXPECT_NEAR(points[1].Latitude, 48 + 7.38 / 60, 1e-12);
    EXPECT_NEAR(points[1].Longitude, -(11 + 31.0 / 60), 1e-12);
}

TEST(GpsConversion, NoFixAndUnknownStatusReuseThePoint) {
    GpsRecord a = Record('A', 10);
    a.LatInteger = 2500;
    a.LonInteger = 12100;
    GpsRecord v = Record('V', 40);
    GpsRecord x = Record('X', 70);
    // The V record becomes an invalid point with its own frame and the previous coordinates. The
    // unknown status X repeats the previous point whole, frame 40 included.
    const auto points = ConvertGpsBlock(Block({a, v, x}).data(), 96);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].Valid, 0);
    EXPECT_EQ(points[1].FrameNumber, 40);
    EXPECT_DOUBLE_EQ(points[1].Latitude, 25);  // kept from the previous record
    EXPECT_EQ(points[2].FrameNumber, 40);      // an unknown status repeats the previous point
    EXPECT_EQ(points[2].Valid, 0);
}

TEST(GpsConversion, WholeRecordsOnly) {
    const std::vector<uint8_t> bytes(70, 0);
    // 70 bytes hold two whole records and 6 spare bytes; 31 bytes hold none; a null block gives no
    // points.
    EXPECT_EQ(ConvertGpsBlock(bytes.data(), 70).size(), 2u);
    EXPECT_EQ(ConvertGpsBlock(bytes.data(), 31).size(), 0u);
    EXPECT_EQ(ConvertGpsBlock(nullptr, 64).size(), 0u);
}

TEST(GSensorConversion, ScalesAndClamps) {
    struct Case {
        int16_t v;
        uint8_t s;
        int16_t expected;
    } cases[] = {{600, 20, 1024},   {-1200, 0, -1024}, {-1023, 0, -1023},
                 {-1024, 0, -1024}, {1023, 0, 1023},   {1024, 0, 1024},
                 {100, 10, 150},    {-7, 1, -7},       {333, 3, 382}};
    // Each axis is scaled by its setting and clamped to ±1024. The cases fit v × (1 + s/20) cut
    // toward zero: 100 at 10 gives 150, 333 at 3 gives 382 (from 382.95), and 600 at 20 gives
    // 1200, clamped to 1024.
    for (const auto& c : cases)
        EXPECT_EQ(ConvertGSensorAxis(c.v, c.s), c.expected) << c.v << " s=" << int(c.s);

    const GSensorSample samples[2] = {{7, 600, -100, 50}, {8, 0, 0, -2000}};
    // Two 8-byte samples in 20 bytes; the trailing 4 bytes make no third sample.
    std::vector<uint8_t> bytes(20);
    std::memcpy(bytes.data(), samples, 16);
    // Per-axis settings for X, Y, Z: X 600 × 2 clamps to 1024, Y stays -100, and Z 50 × 1.5 is 75,
    // while the second sample's -2000 clamps to -1024.
    const uint8_t axis[3] = {20, 0, 10};
    const auto values = ConvertGSensorSamples(bytes.data(), 20, axis);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].Index, 7);
    EXPECT_EQ(values[0].X, 1024);
    EXPECT_EQ(values[0].Y, -100);
    EXPECT_EQ(values[0].Z, 75);
    EXPECT_EQ(values[1].Z, -1024);
}

class GpsLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Points at frames 0, 30 and 60, with latitudes 25, 26, 27 and speeds 0, 10, 20.
        std::vector<GPSPoint> points(3);
        for (int i = 0; i < 3; ++i) {
            points[i].FrameNumber = 30 * i;
            points[i].Valid = 1;
            points[i].Latitude = 25 + i;
            points[i].Longitude = 121 + i;
            points[i].Speed = 10 * i;
            points[i].Direction = 90;
        }
        m_lookup.Reset(points);
    }
    GpsFrameLookup m_lookup;
};

TEST_F(GpsLookupTest, FramesTakeTheLastPointAtOrBeforeThem) {
    struct Step {
        int32_t frame;
        int32_t state;
        double latitude;
    } steps[] = {{0, 1, 25},  {10, 0, 0},   {30, 1, 26},  {45, 0, 0},
                 {60, 1, 27}, {120, 1, 27}, {121, 2, 27}, {125, 2, 27}};
    // States are 1 kFix, 0 kUnchanged and 2 kNoFix. A point's frame gives that point and frames
    // between give unchanged. Frame 120 still gives the last point, and from 121 on there is no
    // fix.
    for (const auto& s : steps) {
        const GpsFrameState state = m_lookup.ForFrame(s.frame);
        EXPECT_EQ(state.State, s.state) << s.frame;
        if (s.state == 1) {
            EXPECT_DOUBLE_EQ(state.Latitude, s.latitude) << s.frame;
        }
    }
}

TEST_F(GpsLookupTest, JumpingAheadTakesTheLatestPoint) {
    ASSERT_EQ(m_lookup.ForFrame(0).State, GpsFrameState::kFix);
    // Skipping from 0 to 45 passes the point at 30, which ForFrame reports as a fix with its
    // latitude and speed.
    const GpsFrameState state = m_lookup.ForFrame(45);
    EXPECT_EQ(state.State, GpsFrameState::kFix);
    EXPECT_DOUBLE_EQ(state.Latitude, 26);
    EXPECT_DOUBLE_EQ(state.Speed, 10);
    EXPECT_EQ(m_lookup.ForFrame(125).State, GpsFrameState::kNoFix);
}

TEST_F(GpsLookupTest, SeekPutsTheCursorOnTheNextPoint) {
    GpsFrameState state;
    // AfterSeek to 20 reports the next point, the one at 30, and a following ForFrame(10) is
    // unchanged.
    ASSERT_TRUE(m_lookup.AfterSeek(20, state));
    EXPECT_EQ(state.State, GpsFrameState::kFix);
    EXPECT_DOUBLE_EQ(state.Latitude, 26);  // the point at 30
    EXPECT_EQ(m_lookup.ForFrame(10).State, GpsFrameState::kUnchanged);
    EXPECT_FALSE(m_lookup.AfterSeek(10, state));  // the frame presented last

    ASSERT_TRUE(m_lookup.AfterSeek(200, state));
    EXPECT_EQ(state.State, GpsFrameState::kNoFix);  // far past the last point
    // Seeking back from 200 to 90 gives the fix at 60 again.
    ASSERT_TRUE(m_lookup.AfterSeek(90, state));
    EXPECT_EQ(state.State, GpsFrameState::kFix);
    EXPECT_DOUBLE_EQ(state.Latitude, 27);
}

TEST(GpsLookup, NoPointsMeansNoFix) {
    GpsFrameLookup lookup;
    // With no points, both frames and seeks give kNoFix; after Reset, a point marked invalid also
    // counts as no fix.
    EXPECT_EQ(lookup.ForFrame(0).State, GpsFrameState::kNoFix);
    GpsFrameState state;
    EXPECT_TRUE(lookup.AfterSeek(30, state));
    EXPECT_EQ(state.State, GpsFrameState::kNoFix);

    std::vector<GPSPoint> points(2);
    points[0].FrameNumber = 0;
    points[0].Valid = 0;
    points[1].FrameNumber = 30;
    points[1].Valid = 1;
    lookup.Reset(points);
    EXPECT_EQ(lookup.ForFrame(0).State, GpsFrameState::kNoFix);
    EXPECT_EQ(lookup.ForFrame(30).State, GpsFrameState::kFix);
}

// PC form: vendor chunks after the RIFF chunk.
TEST(PcVendorChunks, HeaderGpsGSensorAndIq) {
    std::vector<uint8_t> header(36, 0);
    // A four-character tag, then ResolutionCode at byte 15 and TotalFrames at byte 32, read back
    // below.
    std::memcpy(header.data(), "0400", 4);
    header[15] = 1;
    header[32] = 90;
    // The head's first four bytes give DataLength 16, followed by the axis bytes 3, 4, 5.
    const std::vector<uint8_t> gsrh = {0x10, 0, 0, 0, 3, 4, 5};
    const std::vector<uint8_t> iqdh = {'Z', 'R', 'I', 'Q', 1, 2, 3, 4, 5, 6, 7, 8};
    AviFileBuilder b;
    // Chunks are written in a different order from the one they are read in; each is found by its
    // id.
    b.Seconds(1, 30)
        .VendorChunk(vendor::kGSensorChunk, std::vector<uint8_t>(16, 9))
        .VendorChunk(vendor::kHeaderChunk, header)
        .VendorChunk(vendor::kGSensorHeadChunk, gsrh)
        .VendorChunk(vendor::kIqHeadChunk, iqdh)
        .VendorChunk(vendor::kIqChunk, std::vector<uint8_t>(48, 2))
        .VendorChunk(vendor::kGpsChunk, std::vector<uint8_t>(96, 1));
    auto r = OpenPc(b);
    ASSERT_EQ(r.result, 0);
    uint32_t size = 0;
    ZRAVIHeader* h = r->ReadHeader(&size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(h->ResolutionCode, 1);
    EXPECT_EQ(h->TotalFrames, 90u);
    r->FreeData(h);

    GSensorHead head;
    uint8_t* data = r->ReadGSensorData(&size, &head);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(head.DataLength, 16u);
    EXPECT_EQ(head.Axis[1], 4);
    r->FreeData(data);
    IqHead iq;
    data = r->ReadIQData(&size, &iq);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 48u);
    // The IQ head keeps all 12 head bytes.
    EXPECT_EQ(std::memcmp(iq.Bytes, iqdh.data(), 12), 0);
    r->FreeData(data);
    data = r->ReadGPSData(&size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 96u);
    r->FreeData(data);
    // FreeData accepts null.
    r->FreeData(nullptr);
}

TEST(PcVendorChunks, OldShortHeaderAndMissingChunks) {
    // 32 bytes, shorter than the 36-byte header above.
    std::vector<uint8_t> old(32, 0x11);
    auto r = OpenPc(AviFileBuilder().Seconds(1, 30).VendorChunk(vendor::kHeaderChunk, old));
    ASSERT_EQ(r.result, 0);
    uint32_t size = 0;
    ZRAVIHeader* h = r->ReadHeader(&size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(h->TotalFrames, 0u);  // beyond the stored bytes
    r->FreeData(h);

    auto none = OpenPc(AviFileBuilder().Seconds(1, 30));
    ASSERT_EQ(none.result, 0);
    size = 7;
    // Without a header chunk, ReadHeader returns null and sets the size from 7 to 0.
    EXPECT_EQ(none->ReadHeader(&size), nullptr);
    EXPECT_EQ(size, 0u);
    GSensorHead head;
    // Filled with 0xFF so that the zeroing below can be seen.
    std::memset(&head, 0xFF, sizeof head);
    EXPECT_EQ(none->ReadGSensorData(&size, &head), nullptr);
    EXPECT_EQ(head.DataLength, 0u);  // zeroed even without data
    EXPECT_EQ(none->ReadGPSData(&size), nullptr);
}

TEST(PcVendorChunks, ChunkRunningPastTheFileEndIsNotRead) {
    auto bytes = AviFileBuilder()
                     .Seconds(1, 30)
                     .VendorChunk(vendor::kGpsChunk, std::vector<uint8_t>(64))
                     .BuildPc();
    const uint32_t huge = 0x7FFFFFF0;
    // Overwrites the GPS chunk's size word, the 4 bytes just before its 64 data bytes at the file
    // end, with a size far past the end.
    std::memcpy(&bytes[bytes.size() - 64 - 4], &huge, 4);
    auto r = OpenBytes(bytes);
    ASSERT_EQ(r.result, 0);
    uint32_t size = 0;
    EXPECT_EQ(r->ReadGPSData(&size), nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace zr::test
