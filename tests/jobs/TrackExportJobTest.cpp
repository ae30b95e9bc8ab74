/*
 * Tests the KML and GPX export jobs and the TrackPoint conversion they use. FakeLookup stands in
 * for the catalogue: each index maps to a raw block of packed GpsRecord structs built by Nmea,
 * Decimal and Block, and a missing index can't be opened. Jobs run through CSourceBoxCtx with
 * entries that name a range of catalogue entries and an output base path. The tests compare the
 * exact file text, the host's messages and the files reported as written or skipped. When xmllint
 * or gpsbabel is installed, they also check that these tools parse the output.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "JobTestSupport.h"
#include "jobs/GpxExportJob.h"
#include "jobs/KmlExportJob.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::Entry;
using test::ReadText;

// Builds a record in ddmm form with four fraction digits: 2502.3456 is 25 degrees 2.3456 minutes.
// Speed is 10 with one fraction digit 5, which is 10.5, and course is 90. The date bytes come back
// as 2024-03-15 08:30:05 in the GPX test.
GpsRecord Nmea(char status, uint16_t latI, uint16_t latF, char ns, uint16_t lonI, uint16_t lonF,
               char ew) {
    GpsRecord r{};
    r.Status = status;
    r.LatInteger = latI;
    r.LatFraction = latF;
    r.LatDigits = 4;
    r.LatHemisphere = ns;
    r.LonInteger = lonI;
    r.LonFraction = lonF;
    r.LonDigits = 4;
    r.LonHemisphere = ew;
    r.SpeedInteger = 10;
    r.SpeedFraction = 5;
    r.SpeedDigits = 1;
    r.Direction = 90;
    const uint8_t when[6] = {24, 3, 15, 8, 30, 5};
    std::memcpy(r.DateTime, when, 6);
    return r;
}

// Status B with explicit digit counts: 25 with fraction 5 of one digit reads as 25.5 decimal
// degrees, as the output -25.500000 shows.
GpsRecord Decimal(uint16_t latI, uint16_t latF, uint8_t latDigits, char ns, uint16_t lonI,
                  uint16_t lonF, uint8_t lonDigits, char ew) {
    GpsRecord r = Nmea('B', latI, latF, ns, lonI, lonF, ew);
    r.LatDigits = latDigits;
    r.LonDigits = lonDigits;
    return r;
}

// Copies the packed records byte for byte, the form ReadGpsBlock hands to the jobs.
std::vector<uint8_t> Block(const std::vector<GpsRecord>& records) {
    std::vector<uint8_t> out(records.size() * sizeof(GpsRecord));
    if (!records.empty()) std::memcpy(out.data(), records.data(), out.size());
    return out;
}

// Catalogue entries by index; a missing index can't be opened.
class FakeLookup : public GpsBlockLookup {
  public:
    bool ReadGpsBlock(int index, std::vector<uint8_t>& block) override {
        const auto it = blocks.find(index);
        if (it == blocks.end()) return false;
        block = it->second;
        return true;
    }
    // Counted so a test can check the job releases the lookup once per run.
    void Release() override { ++released; }

    std::map<int, std::vector<uint8_t>> blocks;
    int released = 0;
};

class TrackExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Entry 0: a valid NMEA fix, no fix, a decimal fix in the south-west,
        // an unknown status; entry 1 can't be opened; entry 2 has no GPS data.
        lookup.blocks[0] =
            Block({Nmea('A', 2502, 3456, 'N', 12130, 5000, 'E'), Nmea('V', 0, 0, 0, 0, 0, 0),
                   Decimal(25, 5, 1, 'S', 121, 5, 1, 'W'), Nmea('X', 2502, 0, 'N', 12130, 0, 'E')});
        // An empty block for entry 2; entry 1 is absent, so reading it fails.
        lookup.blocks[2] = {};
    }

    FakeLookup lookup;
    test::TestJobHost host;
    test::TempDir dir;
};

constexpr const char* kKmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<kml xmlns='http://www.opengis.net/kml/2.2'>\r\n"
    "<Document>\r\n<Folder>\r\n<Placemark>\r\n<visibility>1</visibility>\r\n";
constexpr const char* kKmlStyle =
    "<Style>\r\n<IconStyle>\r\n<Icon>\r\n<href>https://example.org/car.png?a=1&amp;b=2</href>\r\n"
    "<w>48</w>\r\n<h>48</h>\r\n</Icon>\r\n</IconStyle>\r\n<geomScale>10</geomScale>\r\n"
    "<geomColor>ff0045ff</geomColor>\r\n</Style>\r\n<LineString>\r\n<coordinates>\r\n";
constexpr const char* kKmlTail =
    "</coordinates>\r\n</LineString>\r\n</Placemark>\r\n</Folder>\r\n</Document>\r\n</kml>\r\n";

TEST_F(TrackExportTest, KmlHasTheExactTextWithValidFixesOnlyAndParses) {
    auto job = std::make_unique<KmlExportJob>(&lookup);
    job->SetIconHref("https://example.org/car.png?a=1&b=2");
    CSourceBoxCtx runner(host);
    runner.RegisterJob(std::move(job));
    const std::string base = dir.File("drive <1> & 'more'");
    const std::string empty = dir.File("empty");
    ASSERT_TRUE(test::RunToEnd(runner, {Entry(0, 0, 3, base), Entry(0, 2, 1, empty)},
                               AVI_EVENT_KML_BY_GROUP));

    // The characters less than, greater than, ampersand and apostrophe become entities in both
    // name and description.
    const std::string name = dir.File("drive &lt;1&gt; &amp; &apos;more&apos;");
    const std::string expected = std::string(kKmlHead) + "<name>" + name + "</name>\r\n" +
                                 "<description>" + name + "</description>\r\n" + kKmlStyle +
                                 "121.508333,25.039093,30\r\n-121.500000,-25.500000,30\r\n" +
                                 kKmlTail;
    EXPECT_EQ(ReadText(base + ".kml"), expected);
    // A group without fixes is a document with an empty coordinates element.
    EXPECT_EQ(ReadText(empty + ".kml"), std::string(kKmlHead) + "<name>" + empty +
                                            "</name>\r\n<description>" + empty +
                                            "</description>\r\n" + kKmlStyle + kKmlTail);
    EXPECT_EQ(runner.Outcome(), JobOutcome::Succeeded);
    EXPECT_EQ(runner.OutputFiles(), (std::vector<std::string>{base + ".kml", empty + ".kml"}));
    // At the start and after each group.
    EXPECT_EQ(host.Values(msg::kJobProgress), (std::vector<intptr_t>{0, 50, 100}));
    EXPECT_EQ(host.Count(8025), 1);
    EXPECT_EQ(host.Count(8032), 0);
    // Entry 1 fails to open and entry 2 has no fixes, yet the lookup is released exactly once.
    EXPECT_EQ(lookup.released, 1);

    // The xmllint checks run only after every check above, so a missing tool skips just the
    // parsing.
    if (!test::HaveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    for (const auto& file : runner.OutputFiles()) {
        const auto parsed = test::RunProcess({"xmllint", "--noout", file});
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
    }
    // The escaped name reads back as the path it came from.
    const auto parsedName =
        test::RunProcess({"xmllint", "--xpath", "string(//*[local-name()='name'])", base + ".kml"});
    // The name element decodes its entities back to the raw path.
    EXPECT_NE(parsedName.out.find(base), std::string::npos) << parsedName.out;
}

TEST_F(TrackExportTest, AGroupWhoseFileCannotBeCreatedIsSkippedAndTheOthersWritten) {
    CSourceBoxCtx runner(host);
    runner.RegisterJob(std::make_unique<KmlExportJob>(&lookup));
    auto* job = static_cast<KmlExportJob*>(runner.FindJob(AVI_EVENT_KML_BY_GROUP));
    // The parent folder does not exist, so the file can't be created; the job skips this group and
    // still writes the next one.
    const std::string missing = dir.File("no-such-folder/track");
    const std::string good = dir.File("track");
    ASSERT_TRUE(test::RunToEnd(runner, {Entry(0, 0, 1, missing), Entry(0, 0, 1, good)},
                               AVI_EVENT_KML_BY_GROUP));
    EXPECT_EQ(runner.Outcome(), JobOutcome::Succeeded);
    EXPECT_EQ(job->SkippedFiles(), std::vector<std::string>{missing + ".kml"});
    EXPECT_EQ(runner.OutputFiles(), std::vector<std::string>{good + ".kml"});
    struct stat st {};
    // The skipped group leaves no file behind.
    EXPECT_NE(::stat((missing + ".kml").c_str(), &st), 0);
    EXPECT_NE(ReadText(good + ".kml").find("121.508333,25.039093,30\r\n"), std::string::npos);
}

TEST_F(TrackExportTest, WithoutALookupTheJobFails) {
    CSourceBoxCtx runner(host);
    runner.RegisterJob(std::make_unique<KmlExportJob>());
    ASSERT_TRUE(test::RunToEnd(runner, {Entry(0, 0, 1, dir.File("t"))}, AVI_EVENT_KML_BY_GROUP));
    EXPECT_EQ(runner.Outcome(), JobOutcome::Failed);
    // Without a lookup the only message is 8032 with value -9: no progress and no other message.
    EXPECT_EQ(host.Messages(), (std::vector<std::pair<int, intptr_t>>{{8032, -9}}));
}

TEST_F(TrackExportTest, GpxHasOneSegmentPerRecordingWithTimeSpeedAndCourse) {
    // Entry 1 now opens, with a single C record.
    lookup.blocks[1] = Block({Nmea('C', 2503, 0, 'N', 12131, 0, 'E')});
    CSourceBoxCtx runner(host);
    runner.RegisterJob(std::make_unique<GpxExportJob>(&lookup));
    const std::string base = dir.File("trip & back");
    ASSERT_TRUE(test::RunToEnd(runner, {Entry(0, 0, 3, base)}, AVI_EVENT_GPX_BY_GROUP));
    const std::string gpx = ReadText(base + ".gpx");
    EXPECT_NE(gpx.find("<name>" + dir.File("trip &amp; back") + "</name>"), std::string::npos);
    // 'A': 10.5 knots = 19.446 km/h = 5.401667 m/s.
    EXPECT_NE(gpx.find("<trkpt lat=\"25.039093\" lon=\"121.508333\"><time>2024-03-15T08:30:05Z"
                       "</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>5.401667"
                       "</gpxtpx:speed><gpxtpx:course>90.000000</gpxtpx:course>"),
              std::string::npos)
        << gpx;
    EXPECT_NE(gpx.find("<trkpt lat=\"-25.500000\" lon=\"-121.500000\">"), std::string::npos);
    size_t segments = 0;
    for (size_t at = gpx.find("<trkseg>"); at != std::string::npos;
         at = gpx.find("<trkseg>", at + 1))
        ++segments;
    EXPECT_EQ(segments, 3u);  // entry 1 now opens; entry 2 has no fixes
    // Searches past the second closing trkseg; no point after it means the third segment, for
    // entry 2, is empty.
    EXPECT_EQ(gpx.find("<trkpt", gpx.find("</trkseg>", gpx.find("</trkseg>") + 1)),
              std::string::npos);  // the third segment is empty

    if (!test::HaveTool("xmllint") || !test::HaveTool("gpsbabel"))
        GTEST_SKIP() << "xmllint or gpsbabel is not installed";
    EXPECT_EQ(test::RunProcess({"xmllint", "--noout", base + ".gpx"}).exitCode, 0);
    // gpsbabel reads the track points with their times.
    const auto babel = test::RunProcess(
        {"gpsbabel", "-t", "-i", "gpx", "-f", base + ".gpx", "-o", "unicsv", "-F", "-"});
    ASSERT_EQ(babel.exitCode, 0) << babel.err;
    EXPECT_NE(babel.out.find("25.039093"), std::string::npos) << babel.out;
    EXPECT_NE(babel.out.find("25.039093,121.508333,2024/03/15,08:30:05"), std::string::npos)
        << babel.out;
    EXPECT_NE(babel.out.find("-25.500000,-121.500000"), std::string::npos) << babel.out;
}

TEST(TrackPoint, ConvertsByStatusAndChecksTheFixTime) {
    TrackPoint p;
    // A V record gives no point.
    EXPECT_FALSE(TrackPoint::FromRecord(Nmea('V', 2502, 0, 'N', 12130, 0, 'E'), p));
    // S and W make both coordinates negative.
    ASSERT_TRUE(TrackPoint::FromRecord(Nmea('A', 2502, 3456, 'S', 12130, 5000, 'W'), p));
    EXPECT_NEAR(p.Latitude, -25.0390933, 1e-6);
    EXPECT_NEAR(p.Longitude, -121.5083333, 1e-6);
    // 10.5 knots times 1.852 is 19.446 km/h.
    EXPECT_NEAR(p.SpeedKmh, 19.446, 1e-9);
    ASSERT_TRUE(TrackPoint::FromRecord(Decimal(25, 5, 1, 'N', 121, 5, 1, 'E'), p));
    // For a B record the speed 10.5 is taken as km/h without conversion.
    EXPECT_DOUBLE_EQ(p.SpeedKmh, 10.5);
    EXPECT_TRUE(p.HasTime());
    p.DateTime[1] = 13;
    // Month 13 makes the fix time invalid.
    EXPECT_FALSE(p.HasTime());
    // Each value gets six decimals, with 30 appended.
    EXPECT_EQ(KmlExportJob::CoordinateLine(-0.5, 1.25), "-0.500000,1.250000,30");
}

struct OffEarthCase {
    GpsRecord record;
    bool kept;
};

// Garbage GPS blocks decoded to latitudes such as -21953: a point off the
// earth is left out of the track, the edges of the earth are kept.
TEST(TrackPoint, PositionsOffTheEarthGiveNoPoint) {
    // 9000 in ddmm form is exactly 90 degrees and is kept; 9001 is 90 + 1/60 and is left out. The
    // largest 16-bit values give positions hundreds of degrees away.
    const OffEarthCase cases[] = {
        {Nmea('A', 9000, 0, 'N', 18000, 0, 'E'), true},       // 90 N, 180 E
        {Nmea('A', 9000, 0, 'S', 18000, 0, 'W'), true},       // 90 S, 180 W
        {Nmea('A', 9001, 0, 'N', 12130, 0, 'E'), false},      // 90.0167 N
        {Nmea('A', 2502, 0, 'N', 18001, 0, 'E'), false},      // 180.0167 E
        {Nmea('A', 65535, 9999, 'S', 12130, 0, 'E'), false},  // -655 degrees
        {Nmea('C', 2502, 0, 'N', 65535, 65535, 'W'), false},
        {Decimal(21953, 0, 1, 'S', 121, 5, 1, 'E'), false},  // the -21953 of the report
        {Decimal(25, 5, 1, 'N', 181, 0, 1, 'W'), false},
        {Decimal(90, 0, 1, 'N', 180, 0, 1, 'E'), true},
    };
    for (const OffEarthCase& c : cases) {
        // Copies: the record's fields are packed.
        SCOPED_TRACE(::testing::Message() << +c.record.Status << " " << +c.record.LatInteger << " "
                                          << +c.record.LonInteger);
        TrackPoint p;
        EXPECT_EQ(TrackPoint::FromRecord(c.record, p), c.kept);
    }
    std::vector<GpsRecord> records;
    for (const OffEarthCase& c : cases) records.push_back(c.record);
    const auto block = Block(records);
    // Over the whole packed block, FromBlock keeps only the three cases marked kept.
    EXPECT_EQ(TrackPoint::FromBlock(block.data(), block.size()).size(), 3u);
}

}  // namespace
}  // namespace zr
