/*
 * Drives zurizo-cli's card-writing commands against sparse image files in a temporary folder and
 * checks their text, exit codes and the bytes they leave. Without --yes every writing command only
 * says what it would do and exits 3, and the file's size, modification time and block count show
 * it untouched. The tests cover formats on several sizes, restore to a PC volume, formats and
 * restores cut short by an inherited file-size limit, passwords read from standard input, time
 * zone and device settings, firmware upload and the speed test. The last test shows that failing
 * writes name the step and the system's reason and leave the image byte for byte as it was.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <vector>

#include "storage/MaintenanceFixture.h"
#include "support/HeaderVolumeCopy.h"
#include "support/ImageDiff.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

// One GiB in bytes; image sizes below are multiples of it.
constexpr uint64_t kGiB = uint64_t{1} << 30;
// Byte offset at which the tests read the password digest and the time-zone and settings bytes on
// an 8 GiB card; other sizes would place them elsewhere.
constexpr uint64_t kSettingsOf8GiB = 0x8000000 + (31 + 2017) * 512ull + 9216;

// Creating an empty file and truncating it up gives a sparse image: the full size, but no blocks
// until something writes.
std::string SparseImage(const test::TempDir& dir, const std::string& name, uint64_t bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path).close();
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
    return path;
}

// Size, modification time to the nanosecond and allocated blocks. Any write changes at least the
// time or the block count, so equal stamps mean nothing was written. A missing file gives "".
std::string FileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    // st_blocks also catches a write that leaves the size alone.
    return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_blocks);
}

// Opening at the end makes tellg the file's size. A file that cannot be opened gives an empty
// vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> data(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return data;
}

// The vector starts zeroed, so a read past the end of the file leaves zeros in the missing bytes.
std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t size) {
    std::vector<uint8_t> data(size);
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
    return data;
}

// Runs the program with `args` and sends `input` to its standard input.
test::ProcessResult Cli(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv = {ZR_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, input);
}

// Runs an mtools command through env with MTOOLS_SKIP_CHECK=1 set for that run only.
test::ProcessResult Mtools(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/env", "MTOOLS_SKIP_CHECK=1"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search restarts one byte after each hit, so overlapping matches are all counted.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(MaintenanceCli, WritingCommandsChangeNothingWithoutYes) {
    test::TempDir dir;
    const std::string image = SparseImage(dir, "card.img", 8 * kGiB);
    const std::string blank = FileStamp(image);
    const auto format = Cli({"format", image});
    // Exit code 3 marks a dry run: the command told what it would do but wrote nothing.
    EXPECT_EQ(format.exitCode, 3);
    EXPECT_NE(format.out.find("8.00 GiB"), std::string::npos) << format.out;
    EXPECT_NE(format.err.find("add --yes"), std::string::npos);
    EXPECT_EQ(Cli({"restore", image}).exitCode, 3);
    EXPECT_EQ(Cli({"speedtest", image}).exitCode, 3);
    EXPECT_EQ(FileStamp(image), blank);

    // Only the real format may change the image; its stamp becomes the new reference for the dry
    // runs below.
    ASSERT_EQ(Cli({"format", image, "--yes"}).exitCode, 0);
    const std::string formatted = FileStamp(image);
    const std::vector<std::vector<std::string>> refused = {
        {"password", image, "--set", "1234"},
        {"password", image, "--clear", "--old", "1234"},
        {"timezone", image, "--set", "3"},
        {"settings", image, "--gsensor", "1,2,3"},
        {"restore", image},
        {"format", image},
        {"speedtest", image},
    };
    for (const auto& args : refused) {
        const auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 3) << args[0] << ": " << r.out << r.err;
        // Each dry run says "NAME: would ...", with the command's own name.
        EXPECT_NE(r.out.find(args[0] + ": would "), std::string::npos) << r.out;
    }
    EXPECT_EQ(FileStamp(image), formatted);
    // A freshly formatted card has no password, so any password is accepted.
    EXPECT_EQ(Cli({"password", image, "--check", "anything"}).exitCode, 0);
}

TEST(MaintenanceCli, FormatsCardsOfFourEightAndSixtyFourGiB) {
    const struct {
        uint64_t gib;
        size_t slots;
    } cases[] = {{4, 30}, {8, 62}, {64, 256}};
    test::TempDir dir;
    // The format copies the program onto the card, so its bytes are the reference for both the
    // size bound and the copy read back.
    const std::vector<uint8_t> program = ReadAll(ZR_CLI_PATH);
    for (const auto& c : cases) {
        const std::string image = SparseImage(dir, std::to_string(c.gib) + ".img", c.gib * kGiB);
        const auto format = Cli({"format", image, "--yes"});
        ASSERT_EQ(format.exitCode, 0) << format.out << format.err;
        EXPECT_EQ(format.out, "Format finished.\n");
        EXPECT_NE(format.err.find("100%"), std::string::npos) << format.err;
        struct stat st {};
        ASSERT_EQ(::stat(image.c_str(), &st), 0);
        // Allocated blocks times 512 must stay under the program's size plus 16 MiB, so even a 64
        // GiB format allocates only a few MiB.
        EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, program.size() + (16 << 20))
            << "a format writes a few MiB besides the program";

        const auto info = Cli({"card-info", image, "--json"});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        // Every slot is listed under a PICT name, so the count of those names equals the slot
        // count.
        EXPECT_EQ(Count(info.out, "\"name\":\"PICT"), c.slots) << c.gib;

        if (!test::HaveTool("mcopy")) continue;
        // TotSec32 counts the whole card; mtools reads a copy capped the kernel's way.
        const uint32_t sectors = static_cast<uint32_t>(c.gib * kGiB / 512);
        // Bytes 32 to 35 hold the sector count little-endian. 4 GiB is 8388608 sectors, or
        // 0x800000, stored as 00 00 80 00; 64 GiB is 0x8000000, stored as 00 00 00 08.
        EXPECT_EQ(ReadAt(image, 32, 4),
                  (std::vector<uint8_t>{
                      static_cast<uint8_t>(sectors), static_cast<uint8_t>(sectors >> 8),
                      static_cast<uint8_t>(sectors >> 16), static_cast<uint8_t>(sectors >> 24)}))
            << c.gib;
        const std::string volume = dir.File("volume.img");
        // mtools reads a copy of the volume cut down the way the kernel sees it, not the whole
        // image.
        ASSERT_TRUE(test::CopyHeaderVolumeAsKernelSeesIt(image, volume));
        const auto listing = Mtools({"mdir", "-b", "-i", volume, "::"});
        EXPECT_EQ(listing.out, "::/zurizo-cli\n") << listing.err;
        const std::string back = dir.File("back.bin");
        ASSERT_EQ(Mtools({"mcopy", "-n", "-i", volume, "::zurizo-cli", back}).exitCode, 0);
        const std::vector<uint8_t> copy = ReadAll(back);
        // Reading the copied program back from the volume and comparing it with the program on
        // disk proves the file data and its FAT chain.
        EXPECT_TRUE(copy == program) << "the program copy differs, " << copy.size() << " bytes";
    }
}

// A card above the layout's limit is refused before anything is written,
// with the reason.
TEST(MaintenanceCli, CardsTooLargeForTheLayoutAreLeftAsTheyWere) {
    test::TempDir dir;
    // 250069680 sectors of 512 bytes is 128035676160 bytes.
    const std::string image = SparseImage(dir, "128g.img", 250069680ull * 512);
    const std::string untouched = FileStamp(image);
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"format", image}, "too large for the recorder's layout"},
        {{"format", image, "--yes"}, "too large for the recorder's layout"},
        {{"restore", image, "--yes"}, "nothing was changed"},
    };
    // The refusal must come both in the dry run and with --yes: exit 1, the reason on standard
    // error, nothing on standard output and an untouched stamp.
    for (const auto& c : cases) {
        const auto r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.out, "") << "a refusal is an error, on standard error";
        EXPECT_EQ(FileStamp(image), untouched) << c.args[0];
    }
}

TEST(MaintenanceCli, RestoreGivesAVolumeThatPcToolsAccept) {
    test::TempDir dir;
    const std::string image = SparseImage(dir, "card.img", 4 * kGiB);
    ASSERT_EQ(Cli({"format", image, "--yes"}).exitCode, 0);
    const auto restore = Cli({"restore", image, "--yes"});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.out,
              "Remove format finished.\n\n"
              "Please remove the SD card, and then re-plug in.\n");
    EXPECT_NE(restore.err.find("100%"), std::string::npos);
    const auto info = Cli({"card-info", image});
    // After a restore the card has no recorder layout, so card-info fails.
    EXPECT_EQ(info.exitCode, 1);
    if (test::HaveTool("fsck.fat")) {
        // With -n, fsck.fat only checks and repairs nothing; exit 0 means the volume passes.
        const auto fsck = RunProcess({"fsck.fat", "-n", image});
        EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
    }
    const auto settings = Cli({"timezone", image, "--set", "2", "--yes"});
    EXPECT_EQ(settings.exitCode, 1) << "a PC card has no settings sector";
    // The message names the image, never a drive letter, and goes to standard error.
    EXPECT_EQ(settings.out, "");
    EXPECT_NE(settings.err.find("Please make sure your disk is " + image + " ."), std::string::npos)
        << settings.err;
    // No Windows-style drive path such as "X:\" may appear in the message.
    EXPECT_EQ(settings.err.find(":\\"), std::string::npos) << settings.err;
}

// A restore whose writes fail part-way (here the file-size limit stands in
// for a failing device: writes past 1 MiB fail with EFBIG) says so with the
// system's error and what the card holds now, before the recorder's text:
// the card is half-written, its PC boot sector (written last) is missing,
// so no PC tool takes it for a volume.
TEST(MaintenanceCli, ARestoreThatFailsHalfWaySaysTheCardIsHalfWritten) {
    test::TempDir dir;
    const std::string image = SparseImage(dir, "card.img", 4 * kGiB);
    ASSERT_EQ(Cli({"format", image, "--yes"}).exitCode, 0);
    test::ProcessResult restore;
    {
        // The limit holds only while `limit` lives; the command inherits it, and it is lifted when
        // the block ends.
        test::WriteLimit limit(1 << 20);  // inherited by the command
        restore = Cli({"restore", image, "--yes"});
    }
    EXPECT_EQ(restore.exitCode, 1);
    EXPECT_EQ(restore.out, "");
    const size_t why = restore.err.find(
        "restore: " + image +
        ": writing failed (File too large): the card is half-written and holds neither the "
        "recorder's layout nor a PC volume now");
    const size_t verdict = restore.err.find("Remove format failed.");
    EXPECT_NE(why, std::string::npos) << restore.err;
    EXPECT_NE(verdict, std::string::npos) << restore.err;
    // The system's reason must come before the recorder's verdict.
    EXPECT_LT(why, verdict) << restore.err;
    // The text must not claim the card was left unchanged, since part of it was written.
    EXPECT_EQ(restore.err.find("nothing was changed"), std::string::npos) << restore.err;
    // Bytes 510 and 511 are still zero, so the sparse image has no boot-sector signature.
    EXPECT_EQ(ReadAt(image, 510, 2), (std::vector<uint8_t>{0, 0}));  // no boot signature
    if (test::HaveTool("fsck.fat")) {
        EXPECT_NE(RunProcess({"fsck.fat", "-n", image}).exitCode, 0);
    }
}

// A format whose writes fail after its first one (the file-size limit stands
// in for a failing device) says which step failed with the system's error,
// and that the card is marked unfinished, before the recorder's text; the
// card then opens as "the format did not finish".
TEST(MaintenanceCli, AFormatThatFailsHalfWaySaysWhyAndLeavesTheCardMarked) {
    test::TempDir dir;
    const std::string image = SparseImage(dir, "card.img", 4 * kGiB);
    test::ProcessResult format;
    {
        test::WriteLimit limit(1 << 20);  // inherited by the command
        format = Cli({"format", image, "--yes"});
    }
    EXPECT_EQ(format.exitCode, 1);
    // The message names the failing step, says the card is marked unfinished and ends with the
    // system's error for EFBIG.
    const size_t why = format.err.find("format: " + image +
                                       ": writing the card's layout (the card is marked "
                                       "unfinished: format it again): File too large");
    const size_t verdict = format.err.find("Please make sure your SD Card is UNLocked !!");
    EXPECT_NE(why, std::string::npos) << format.err;
    EXPECT_NE(verdict, std::string::npos) << format.err;
    EXPECT_LT(why, verdict) << format.err;
    const auto listed = Cli({"list", image});
    // A card whose format stopped part-way is reported as unfinished when listed.
    EXPECT_NE(listed.err.find("the format did not finish"), std::string::npos) << listed.err;
}

TEST(MaintenanceCli, PasswordsFromStandardInputAreNeverPrinted) {
    test::TempDir dir;
    const std::string image = SparseImage(dir, "card.img", 8 * kGiB);
    ASSERT_EQ(Cli({"format", image, "--yes"}).exitCode, 0);
    const std::string secret = "73915";
    const auto set =
        Cli({"password", image, "--set", "-", "--password-stdin", "--yes"}, secret + "\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "Password setting finished !!\n");
    // The secret must not appear in either stream.
    EXPECT_EQ((set.out + set.err).find(secret), std::string::npos);
    // The one-byte MD5 form of the password is stored.
    const auto digest = ReadAt(image, kSettingsOf8GiB, 32);
    // The stored form is 32 characters of text read straight from the settings area.
    EXPECT_EQ(std::string(digest.begin(), digest.end()), "072bc6ceffca628418c7bd0c64ccfb19");

    const auto good = Cli({"password", image, "--check", "-", "--password-stdin"}, secret + "\n");
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.out, "password accepted\n");
    // A password one digit off is refused with exit 1.
    EXPECT_EQ(Cli({"password", image, "--check", "73916"}).exitCode, 1);

    const auto wrongOld =
        Cli({"password", image, "--set", "-", "--old", "-", "--password-stdin", "--yes"},
            "11111\n22222\n");
    EXPECT_EQ(wrongOld.exitCode, 1);
    EXPECT_EQ(wrongOld.out, "");
    EXPECT_EQ(wrongOld.err, "The old password is not correct !!\n");
    // Once a password exists, setting a new one without --old is refused with the recorder's
    // prompt.
    const auto noOld = Cli({"password", image, "--set", "2", "--yes"});
    EXPECT_EQ(noOld.out, "");
    EXPECT_EQ(noOld.err, "Please enter the old password!!\n");

    const auto cleared = Cli(
        {"password", image, "--clear", "--old", "-", "--password-stdin", "--yes"}, secret + "\n");
    EXPECT_EQ(cleared.exitCode, 0) << cleared.out;
    // Clearing zeroes the 32 digest bytes, and from then on any password is accepted.
    EXPECT_EQ(ReadAt(image, kSettingsOf8GiB, 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(Cli({"password", image, "--check", "whatever"}).exitCode, 0);
    // Empty standard input gives no password to read, which is a usage error, exit 2.
    EXPECT_EQ(Cli({"password", image, "--check", "-", "--password-stdin"}, "").exitCode, 2);
}

TEST(MaintenanceCli, TimeZoneAndSettings) {
    test::TempDir dir;
    const std::string image = SparseImage(dir, "card.img", 8 * kGiB);
    ASSERT_EQ(
        RunProcess({"/usr/bin/env", "TZ=XST-9", ZR_CLI_PATH, "format", image, "--yes"}).exitCode,
        0);
    EXPECT_EQ(Cli({"timezone", image}).out, "time zone: UTC+9\n");
    const auto set = Cli({"timezone", image, "--set", "-5", "--yes"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "Device setting finished !!\ntime zone: UTC-5\n");
    // The time zone sits in the two bytes at offset 40 of the settings area.
    EXPECT_EQ(ReadAt(image, kSettingsOf8GiB + 40, 2), (std::vector<uint8_t>{0x55, 0xFB}));
    // The field holds -12..+12: everything else is refused with the usage
    // text, and the card keeps its zone.
    for (const char* hours : {"13", "14", "15", "-13", "+13", "1.5", "x", ""}) {
        const auto refused = Cli({"timezone", image, "--set", hours, "--yes"});
        EXPECT_EQ(refused.exitCode, 2) << hours;
        EXPECT_NE(refused.err.find("usage: zurizo-cli timezone SOURCE"), std::string::npos)
            << hours << ": " << refused.err;
    }
    for (const char* hours : {"12", "-12", "+12"})
        EXPECT_EQ(Cli({"timezone", image, "--set", hours, "--yes"}).exitCode, 0) << hours;
    // Setting -5 again after the ±12 runs must write the same two bytes as the first time.
    ASSERT_EQ(Cli({"timezone", image, "--set", "-5", "--yes"}).exitCode, 0);
    EXPECT_EQ(ReadAt(image, kSettingsOf8GiB + 40, 2), (std::vector<uint8_t>{0x55, 0xFB}));

    // The first settings write on a card must include the g-sensor values, so --tv alone is a
    // usage error.
    EXPECT_EQ(Cli({"settings", image, "--tv", "pal", "--yes"}).exitCode, 2)
        << "a card without settings needs the g-sensor values";
    const auto change = Cli({"settings", image, "--resolution", "vga", "--fps", "30", "--tv", "pal",
                             "--mic", "off", "--gsensor", "4,5,20", "--yes"});
    ASSERT_EQ(change.exitCode, 0) << change.err;
    // The ten bytes start one before the time zone, and the time-zone bytes inside them keep their
    // value.
    EXPECT_EQ(ReadAt(image, kSettingsOf8GiB + 39, 10),
              (std::vector<uint8_t>{1, 0x55, 0xFB, 0, 1, 1, 4, 5, 20, 0x55}));
    // Changing only the microphone keeps the other settings, as the full listing below shows.
    ASSERT_EQ(Cli({"settings", image, "--mic", "on", "--yes"}).exitCode, 0);
    const auto show = Cli({"settings", image});
    EXPECT_EQ(show.out,
              "password: none\ntime zone: UTC-5\ndevice settings: set\nresolution: vga\n"
              "frame rate: 30\ntv out: pal\nmicrophone: on\ng-sensor: 4,5,20\n");
    // A g-sensor triple with a 0 and a frame rate of 25 are both usage errors.
    EXPECT_EQ(Cli({"settings", image, "--gsensor", "0,5,5", "--yes"}).exitCode, 2);
    EXPECT_EQ(Cli({"settings", image, "--fps", "25", "--yes"}).exitCode, 2);
}

// Writes `value` little-endian, lowest byte first, at `at`; `data` must hold at least four bytes
// there.
void PutLe32(std::vector<uint8_t>& data, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A firmware image the checks accept, written to `file`.
std::vector<uint8_t> WriteFirmwareFile(const std::string& file) {
    // The image is 700416 bytes of a repeating byte pattern, not zeros.
    std::vector<uint8_t> fw(700416);
    for (size_t i = 0; i < fw.size(); ++i) fw[i] = static_cast<uint8_t>(i * 13 + 5);
    // The word 1 goes at 688632, outside the summed range below, so the order of these writes does
    // not matter.
    PutLe32(fw, 688632, 1);
    uint32_t body = 0;
    // Sums little-endian 16-bit words over bytes 4096 to 655360 in a uint32 that wraps on
    // overflow, and stores the sum just before that range, at 4092.
    for (size_t i = 4096; i < 4096 + 651264; i += 2) body += fw[i] | (fw[i + 1] << 8);
    PutLe32(fw, 4092, body);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(fw.data()), static_cast<std::streamsize>(fw.size()));
    return fw;
}

TEST(MaintenanceCli, FirmwareIsCheckedThenWrittenToItsArea) {
    test::TempDir dir;
    const std::string image = SparseImage(dir, "card.img", 4 * kGiB);
    ASSERT_EQ(Cli({"format", image, "--yes"}).exitCode, 0);
    const std::string file = dir.File("fw.bin");
    const std::vector<uint8_t> fw = WriteFirmwareFile(file);

    const auto dry = Cli({"firmware", image, file});
    EXPECT_EQ(dry.exitCode, 3);
    // 0x7800000 is the area's start; the upload writes 512 bytes past it, as read back below.
    EXPECT_NE(dry.out.find("area A at byte 0x7800000"), std::string::npos) << dry.out;
    // The upload also rewrites the card's time zone: the dry run says so.
    EXPECT_NE(dry.out.find("reset the card's stored time zone"), std::string::npos) << dry.out;
    const auto upload = Cli({"firmware", image, file, "--yes"});
    ASSERT_EQ(upload.exitCode, 0) << upload.err;
    EXPECT_EQ(upload.out,
              "Firmware upload finished !!\nwritten to area A at byte 0x7800000 (120 MiB)\n");
    EXPECT_EQ(ReadAt(image, 0x7800000 + 512, fw.size()), fw);

    // 655359 bytes is one short of the end of the summed range at 655360.
    ASSERT_EQ(::truncate(file.c_str(), 655359), 0);
    const auto shortFile = Cli({"firmware", image, file, "--yes"});
    EXPECT_EQ(shortFile.exitCode, 1);
    EXPECT_EQ(shortFile.out, "");
    // A refused file gives only the recorder's text on standard error.
    EXPECT_EQ(shortFile.err, "This is not a valid file !!\n");
}

TEST(MaintenanceCli, SpeedTestReportsBothSpeeds) {
    test::TempDir dir;
    const std::string image = SparseImage(dir, "card.img", 4 * kGiB);
    ASSERT_EQ(Cli({"format", image, "--yes"}).exitCode, 0);
    const auto r = Cli({"speedtest", image, "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole output must be that one line, with both speeds as whole numbers of kB/sec.
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex("Read speed :[0-9]+ kB/sec  Write speed :[0-9]+ kB/sec\n")))
        << r.out;
    EXPECT_NE(r.err.find("100%"), std::string::npos);
    const auto info = Cli({"card-info", image});
    // The speed test leaves the formatted layout readable.
    EXPECT_EQ(info.exitCode, 0) << "the card is intact";
    const auto small = SparseImage(dir, "small.img", 2 * kGiB);
    // A 2 GiB image is refused with exit 1.
    EXPECT_EQ(Cli({"speedtest", small, "--yes"}).exitCode, 1);
}

// The settings writes on a card the user may only read, and on an image too
// short for the layout, said only "Please make sure your disk is X .": the
// step that failed and the system's reason now come on the line before (kept
// where it failed, not the last error of a later step), and the card stays
// byte for byte as it was. Under root the commands run as uid 65534.
TEST(MaintenanceCli, SettingsWritesThatFailSayWhyAndChangeNothing) {
    test::TempDir dir;
    // Other users must reach the folder's files for the uid 65534 runs.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string image = SparseImage(dir, "card.img", 4 * kGiB);
    ASSERT_EQ(Cli({"format", image, "--yes"}).exitCode, 0);
    const std::string shortImage = dir.File("short.img");
    ASSERT_TRUE(test::CopySparse(image, shortImage));
    // 1 MiB is 2048 sectors of 512 bytes, the count the short-image message quotes.
    ASSERT_EQ(::truncate(shortImage.c_str(), 1 << 20), 0);
    const std::string firmware = dir.File("fw.bin");
    WriteFirmwareFile(firmware);
    // The image becomes read-only for everyone but root; the firmware file stays readable so only
    // the card's write fails.
    ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(firmware.c_str(), 0644), 0);
    const std::string before = dir.File("before.img");
    // Copies taken after all setup are the byte references for the final checks.
    ASSERT_TRUE(test::CopySparse(image, before));
    const std::string shortBefore = dir.File("short-before.img");
    ASSERT_TRUE(test::CopySparse(shortImage, shortBefore));
    std::vector<std::string> asUser = {ZR_CLI_PATH};
    if (::geteuid() == 0) {
        // Root ignores the 0444 mode, so without setpriv the denied cases could not fail as
        // planned and the test is skipped.
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv not installed";
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  ZR_CLI_PATH};
    }
    const std::string denied = "Permission denied";
    const std::string tooShort = "it holds 2048 sectors; the recorder's layout needs more than";
    const std::string disk = "Please make sure your disk is ";
    const struct {
        std::vector<std::string> args;
        std::string reason;
        std::string recorderText;
    } cases[] = {
        {{"timezone", image, "--set", "2", "--yes"},
         "writing the settings sector: " + denied,
         disk},
        {{"settings", image, "--resolution", "vga", "--gsensor", "1,1,1", "--yes"},
         "writing the settings sector: " + denied,
         disk},
        {{"password", image, "--set", "1234", "--yes"},
         "writing the settings sector: " + denied,
         "Please make sure your SD Card is UNLocked !!"},
        {{"firmware", image, firmware, "--yes"}, "opening the card for writing: " + denied, disk},
        {{"format", image, "--yes"},
         "opening the card for writing: " + denied,
         "Please make sure your SD Card is UNLocked !!"},
        {{"timezone", shortImage, "--set", "2", "--yes"}, tooShort, disk},
        {{"settings", shortImage, "--resolution", "vga", "--gsensor", "1,1,1", "--yes"},
         tooShort,
         disk},
        {{"password", shortImage, "--set", "1234", "--yes"}, tooShort, disk},
        {{"firmware", shortImage, firmware, "--yes"}, tooShort, disk},
        {{"format", shortImage, "--yes"}, tooShort, "The card capacity can't be less than 2G !!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> argv = asUser;
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // The reason follows the image path and ": ", whatever prefix stands before it.
        const size_t reason = r.err.find(c.args[1] + ": " + c.reason);  // after "format: " too
        const size_t verdict = r.err.find(c.recorderText);
        EXPECT_NE(reason, std::string::npos) << r.err;
        EXPECT_NE(verdict, std::string::npos) << r.err;
        // The step's reason must come before the recorder's closing text.
        EXPECT_LT(reason, verdict) << r.err;
        // An error left by a later step, such as a bad descriptor, must not replace the first
        // failure's reason.
        EXPECT_EQ(r.err.find("Bad file descriptor"), std::string::npos) << r.err;
    }
    // Neither image may differ from its copy in any byte range, so no failed command wrote
    // anything.
    EXPECT_TRUE(test::ChangedRanges(before, image).empty());
    EXPECT_TRUE(test::ChangedRanges(shortBefore, shortImage).empty());
}

}  // namespace
}  // namespace zr
