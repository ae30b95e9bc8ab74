/*
 * Checks the snapshot path end to end: the JPEG writer that adds the standard Huffman tables to
 * frames stored without them, saving that leaves nothing behind on injected write errors, the GPS
 * EXIF block, the snapshot object that names, crops, stretches and stamps pictures, and a renderer
 * that takes a requested snapshot and shows a notice. Test frames come from the shared support
 * header and files go into a temporary directory. Saved files are read back with FFCodec and
 * libexif, and with djpeg, ffmpeg and exiftool when they are installed.
 */
#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "PresentTestSupport.h"
#include "platform/FaultInjection.h"
#include "present/CExifGpsBlock.h"
#include "present/CJpegWriter.h"
#include "present/COverlayController.h"
#include "present/CSnapshot.h"
#include "present/CVideoCtx.h"
#include "present/FFCodec.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

// Reads a whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes a JPEG file with our decoder; width, height and the mean colour
// of a column band.
struct Decoded {
    int width = 0;
    int height = 0;
};
// Decodes one frame with FFCodec; both sizes stay 0 when the decoder cannot be set up or the bytes
// do not decode.
Decoded DecodeFile(const std::string& path) {
    auto bytes = ReadAll(path);
    FFCodec codec;
    Decoded d;
    if (!codec.InitDecoder(AV_CODEC_ID_MJPEG) || !codec.OpenDecoder()) return d;
    AVFrame* f = codec.DecodeVideo(bytes.data(), static_cast<int>(bytes.size()));
    if (f) {
        d.width = f->width;
        d.height = f->height;
    }
    return d;
}

// Both peer decoders accept the file without complaint.
void ExpectPeersDecode(const std::string& path) {
    // Each peer check runs only when test::HaveTool finds its tool; the tool must exit with 0 and
    // write nothing to stderr.
    if (test::HaveTool("djpeg")) {
        auto r = test::RunProcess({"djpeg", "-outfile", "/dev/null", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "") << path;
    }
    if (test::HaveTool("ffmpeg")) {
        auto r = test::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "") << path;
    }
}

TEST(JpegWriter, StandardTablesAreInsertedOnlyWhenMissing) {
    // 420 bytes of standard tables, and a 440-byte plain header, 20 bytes longer than the tables.
    EXPECT_EQ(CJpegWriter::StandardDht().size(), 420u);
    EXPECT_EQ(CJpegWriter::PlainHeader().size(), 440u);
    auto bare = test::MakeJpeg(640, 480, test::kRed, test::kBlue, true);
    auto full = test::MakeJpeg(640, 480, test::kRed, test::kBlue, false);
    EXPECT_FALSE(CJpegWriter::HasHuffmanTables(bare.data(), bare.size()));
    EXPECT_TRUE(CJpegWriter::HasHuffmanTables(full.data(), full.size()));
    // The bare frame's payload starts right after the 20-byte SOI and APP0 that MakeJpeg puts in
    // front.
    EXPECT_EQ(CJpegWriter::PayloadOffset(bare.data(), bare.size()), 20u);

    auto plain = CJpegWriter::PlainBytes(bare.data(), bare.size());
    // Adding the tables grows a bare frame by exactly their 420 bytes.
    EXPECT_EQ(plain.size(), bare.size() + 420);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 440, CJpegWriter::PlainHeader().begin()));
    auto kept = CJpegWriter::PlainBytes(full.data(), full.size());
    // A frame that already has tables gets none added: its bytes from the payload offset on are
    // kept behind a 20-byte header.
    EXPECT_EQ(kept.size(), 20 + full.size() - CJpegWriter::PayloadOffset(full.data(), full.size()));

    test::TempDir dir;
    ASSERT_TRUE(CJpegWriter::SaveJPEG(bare.data(), bare.size(), dir.File("plain.jpg")));
    ExpectPeersDecode(dir.File("plain.jpg"));
    // A missing directory makes the save fail.
    EXPECT_FALSE(CJpegWriter::SaveJPEG(bare.data(), bare.size(), dir.File("no/such/dir.jpg")));
}

// A full disk or a destination turned read-only while a snapshot is written
// left a 0-byte or cut JPEG: now the write fails with nothing left behind.
TEST(JpegWriter, AFailedWriteLeavesNoPictureThatLooksFinished) {
    auto bare = test::MakeJpeg(640, 480, test::kRed, test::kBlue, true);
    test::TempDir dir;
    for (const int fault : {ENOSPC, EROFS, EIO}) {
        SCOPED_TRACE(fault);
        const std::string path = dir.File("cut.jpg");
        // The injected error hits only writes to this path and lasts for one pass of the loop.
        ScopedFault full([&](FaultInjection::Op op, const std::string& target, uint64_t) {
            return op == FaultInjection::Op::Write && target == path ? fault : 0;
        });
        EXPECT_FALSE(CJpegWriter::SaveJPEG(bare.data(), bare.size(), path));
        // The EXIF variant must fail in the same way.
        EXPECT_FALSE(CJpegWriter::SaveJPEGExif(bare.data(), bare.size(), ExifGpsValues{}, path));
        EXPECT_FALSE(std::filesystem::exists(path));
        // The directory must be empty, so no temporary file was left either.
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "no temporary file left";
    }
    ASSERT_TRUE(CJpegWriter::SaveJPEG(bare.data(), bare.size(), dir.File("cut.jpg")));
    // Once the fault is gone, the same path saves, again 420 bytes bigger than the bare frame.
    EXPECT_EQ(std::filesystem::file_size(dir.File("cut.jpg")), bare.size() + 420);
}

TEST(ExifGps, DegreesMinutesSecondsAreTruncatedMagnitudes) {
    uint32_t d, m, s;
    // 33.8568 degrees gives 33 degrees; 0.8568 * 60 = 51.408 gives 51 minutes; 0.408 * 60 = 24.48
    // gives 24 seconds. The sign goes into the reference letter instead.
    CExifGpsBlock::ToDms(-33.8568, d, m, s);
    EXPECT_EQ(d, 33u);
    EXPECT_EQ(m, 51u);
    EXPECT_EQ(s, 24u);
}

TEST(ExifGps, GpsBlockReadsBackWithLibexifAndExiftool) {
    auto bare = test::MakeJpeg(640, 480, test::kRed, test::kBlue, true);
    ExifGpsValues gps{-33.8568, 151.2153, 57.89};
    test::TempDir dir;
    const std::string path = dir.File("gps.jpg");
    ASSERT_TRUE(CJpegWriter::SaveJPEGExif(bare.data(), bare.size(), gps, path));
    auto bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "JIJF");
    // The APP1 segment holding the EXIF data directly follows the 20-byte SOI and APP0.
    EXPECT_EQ(bytes[20], 0xFF);
    EXPECT_EQ(bytes[21], 0xE1);

    ExifData* exif = exif_data_new_from_file(path.c_str());
    ASSERT_NE(exif, nullptr);
    // GPS tags 1, 2, 3 and 0xD are latitude reference, latitude, longitude reference and speed.
    ExifEntry* ref = exif_content_get_entry(exif->ifd[EXIF_IFD_GPS], static_cast<ExifTag>(1));
    ExifEntry* lat = exif_content_get_entry(exif->ifd[EXIF_IFD_GPS], static_cast<ExifTag>(2));
    ExifEntry* lonRef = exif_content_get_entry(exif->ifd[EXIF_IFD_GPS], static_cast<ExifTag>(3));
    ExifEntry* speed = exif_content_get_entry(exif->ifd[EXIF_IFD_GPS], static_cast<ExifTag>(0xD));
    ASSERT_TRUE(ref && lat && lonRef && speed);
    EXPECT_EQ(ref->data[0], 'S');
    EXPECT_EQ(lonRef->data[0], 'E');
    const ExifByteOrder order = exif_data_get_byte_order(exif);
    EXPECT_EQ(exif_get_rational(lat->data, order).numerator, 33u);
    EXPECT_EQ(exif_get_rational(lat->data + 8, order).numerator, 51u);
    EXPECT_EQ(exif_get_rational(lat->data + 16, order).numerator, 24u);
    const ExifRational v = exif_get_rational(speed->data, order);
    // Speed is stored in tenths: 57.89 becomes 578/10, truncated.
    EXPECT_EQ(v.numerator, 578u);
    EXPECT_EQ(v.denominator, 10u);
    exif_data_unref(exif);
    ExpectPeersDecode(path);

    // Only the exiftool part is skipped when the tool is missing; all the checks above have
    // already run.
    if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool not installed";
    auto r = test::RunProcess(
        {"exiftool", "-n", "-s3", "-GPSLatitude", "-GPSLongitude", "-GPSLatitudeRef", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With -n, exiftool prints signed decimal degrees, so the south latitude reads back negative.
    EXPECT_NE(r.out.find("-33.856"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("151.215"), std::string::npos) << r.out;
}

class SnapshotTest : public ::testing::Test {
  protected:
    PresentSettings settings;
    // The test that sets channelSelect after construction relies on this object seeing that
    // change.
    CSnapshot snapshot{settings};
    test::TempDir dir;
};

TEST_F(SnapshotTest, RequestsAreRefusedWithoutTargetOrWhileBothPending) {
    // An empty target is refused, and so is a second request while the first is still pending.
    EXPECT_FALSE(snapshot.Request(false, 0, 0, ""));
    EXPECT_TRUE(snapshot.Request(false, 0, 0, dir.File("a")));
    EXPECT_FALSE(snapshot.Request(false, 0, 0, dir.File("b")));
    // .jpg is added to a plain name, left off a name that already has .jpg inside it, and added to
    // a name that is only .jpg.
    EXPECT_EQ(CSnapshot::TargetFileName("/x/shot"), "/x/shot.jpg");
    EXPECT_EQ(CSnapshot::TargetFileName("/x/shot.jpg.old"), "/x/shot.jpg.old");
    EXPECT_EQ(CSnapshot::TargetFileName(".jpg"), ".jpg.jpg");
}

TEST_F(SnapshotTest, SameSecondAutoNamesGetARepeatSuffixAndNoFixHasNoExif) {
    auto jpeg = test::MakeJpeg(1280, 720, test::kRed, test::kBlue);
    // Under GPS state 2 no EXIF block is written, and time 1700000000 supplies the date in the
    // names below.
    _frame_t f = test::VideoFrame(jpeg, 1, 2);  // 1700000000: 2023-11-14 22:13:20 UTC
    const std::string folder = dir.Path().string() + "/";
    std::string first, second;
    // TZ is forced to UTC so the names do not depend on the machine's zone; it is restored
    // afterwards.
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    ASSERT_TRUE(snapshot.Request(true, 0, 0, folder));
    ASSERT_TRUE(snapshot.TakeFor(0, nullptr, f, 1280, 720, first));
    ASSERT_TRUE(snapshot.Request(true, 0, 0, folder));
    ASSERT_TRUE(snapshot.TakeFor(0, nullptr, f, 1280, 720, second));
    if (oldZone)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(first, folder + "20231114-22-13-20.jpg");
    // Two pictures in the same second: the second name gets -1.
    EXPECT_EQ(second, folder + "20231114-22-13-20-1.jpg");
    auto bytes = ReadAll(first);
    // Byte 3 is APP0 with JFIF after it, and the string Exif appears nowhere in the file.
    EXPECT_EQ(bytes[3], 0xE0);
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "JFIF");
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("Exif"), std::end("Exif") - 1),
              bytes.end());
    ExpectPeersDecode(first);
}

// A picture of a recording whose start time is unknown is named as such, not
// after a made-up date of 1970.
TEST_F(SnapshotTest, APictureWithoutATimeIsNamedUnknownTime) {
    auto jpeg = test::MakeJpeg(1280, 720, test::kRed, test::kBlue);
    _frame_t f = test::VideoFrame(jpeg, 1, 0);
    // Time -1 marks an unknown start time.
    f.Time = -1;
    const std::string folder = dir.Path().string() + "/";
    std::string name;
    ASSERT_TRUE(snapshot.Request(true, 0, 0, folder));
    ASSERT_TRUE(snapshot.TakeFor(0, nullptr, f, 1280, 720, name));
    EXPECT_EQ(name, folder + "unknown-time.jpg");
    ExpectPeersDecode(name);
}

TEST_F(SnapshotTest, RightChannelOfSideBySidePictureIsItsOwnPicture) {
    auto jpeg = test::MakeJpeg(1280, 480, test::kRed, test::kBlue);
    // Channel 2 of a 1280x480 side-by-side frame is its right half, saved as a 640x480 picture of
    // its own.
    settings.channelSelect = 2;
    _frame_t f = test::VideoFrame(jpeg, 1, 1);
    f.Latitude = 47.37;
    f.Longitude = 8.54;
    std::string name;
    ASSERT_TRUE(snapshot.Request(false, 0, 0, dir.File("right")));
    ASSERT_TRUE(snapshot.TakeFor(0, nullptr, f, 1280, 480, name));
    EXPECT_EQ(name, dir.File("right.jpg"));
    const Decoded d = DecodeFile(name);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    ExpectPeersDecode(name);
    // Only blue in it: the right half.
    auto bytes = ReadAll(name);
    FFCodec codec;
    ASSERT_TRUE(codec.InitDecoder(AV_CODEC_ID_MJPEG) && codec.OpenDecoder());
    AVFrame* pic = codec.DecodeVideo(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(pic, nullptr);
    // Row 240 of the U plane, at columns 10 and 300 near both ends of the cropped picture, must be
    // high, which only the blue half gives.
    EXPECT_GT(pic->data[1][240 * pic->linesize[1] + 10], 200);  // U high: blue
    EXPECT_GT(pic->data[1][240 * pic->linesize[1] + 300], 200);
}

TEST_F(SnapshotTest, HalfHeightPictureIsStretchedAndStamped) {
    // Uniform grey luma of 128, so any pixel above 230 belongs to the stamp.
    auto jpeg = test::MakeJpeg(720, 240, test::kGrey, test::kGrey);
    _frame_t f = test::VideoFrame(jpeg, 1, 2);
    std::string name;
    ASSERT_TRUE(snapshot.Request(false, 0, 0, dir.File("half.jpg")));
    ASSERT_TRUE(snapshot.TakeFor(0, nullptr, f, 720, 240, name));
    auto bytes = ReadAll(name);
    FFCodec codec;
    ASSERT_TRUE(codec.InitDecoder(AV_CODEC_ID_MJPEG) && codec.OpenDecoder());
    AVFrame* pic = codec.DecodeVideo(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->width, 720);
    // The 240 source rows come out as 480.
    EXPECT_EQ(pic->height, 480);
    int white = 0, whiteElsewhere = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x) {
            const bool bright = pic->data[0][y * pic->linesize[0] + x] > 230;
            // The stamp must fall in the bottom right, from column 420 and row 440; pixels in the
            // strip between those bounds and column 400 or row 430 are not counted either way.
            if (bright && x >= 420 && y >= 440) ++white;
            if (bright && (x < 400 || y < 430)) ++whiteElsewhere;
        }
    EXPECT_GT(white, 100);
    EXPECT_EQ(whiteElsewhere, 0);
    ExpectPeersDecode(name);
}

TEST_F(SnapshotTest, RendererTakesTheRequestedSnapshotAndShowsTheNotice) {
    struct Host : test::FakeHost {
        CSnapshot* snap = nullptr;
        // The renderer reaches the snapshot object through its host, so the fake host hands out
        // this one.
        CSnapshot* Snapshot() override { return snap; }
    } host;
    CSnapshot snap(host.settings);
    host.snap = &snap;
    DisplayFrameBuffer display;
    display.SetDisplaySize(1280, 720);
    CVideoCtx ctx(host);
    ASSERT_TRUE(ctx.SetupDisplay(&display, 0));
    auto jpeg = test::MakeJpeg(1280, 720, test::kGrey, test::kGrey);
    ASSERT_TRUE(snap.Request(true, 0, 0, dir.Path().string() + "/"));
    ASSERT_EQ(ctx.ProcessFrame(test::VideoFrame(jpeg, 3, 1)), 0);
    // After one frame, slot 0 is no longer requested and reads as done while slot 1 still reads as
    // requested, and the file exists.
    EXPECT_FALSE(snap.Requested(0));
    EXPECT_TRUE(snap.Requested(1));
    EXPECT_TRUE(snap.Done(0));
    EXPECT_TRUE(std::filesystem::exists(snap.LastFile()));
    int green = 0;
    // The notice is found as green pixels in the top-left band, columns 20 to 299 and rows 20 to
    // 89.
    for (int y = 20; y < 90; ++y)
        for (int x = 20; x < 300; ++x) {
            const uint32_t p = ctx.Picture().Pixel(x, y);
            if (test::G(p) > 200 && test::R(p) < 60) ++green;
        }
    EXPECT_GT(green, 100);
    // 61 frames later the notice is gone.
    for (int i = 0; i < 61; ++i) ASSERT_EQ(ctx.ProcessFrame(test::VideoFrame(jpeg, 4 + i, 0)), 0);
    // After 61 further frames without a request, the notice has expired and Done(0) reads false.
    EXPECT_FALSE(snap.Done(0));
}

}  // namespace
}  // namespace zr
