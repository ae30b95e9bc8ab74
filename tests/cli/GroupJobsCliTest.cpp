#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/MaintenanceFixture.h"
#include "support/ImageDiff.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RunProcess;

std::string FileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A test folder with the command line's demo card in it.
class GroupJobsCli : public ::testing::Test {
  protected:
    // Sanitizer builds: fontconfig keeps its configuration cache until exit,
    // which the date stamps of the backup load.
    void SuppressFontconfigLeaks() {
        const std::string suppressions = dir.File("lsan.supp");
        std::ofstream(suppressions) << "leak:libfontconfig.so\n";
        ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    }
    // `make-demo-card` of `recordings` recordings of 2 s each on 4 GiB.
    ::testing::AssertionResult MakeDemoCard(const std::string& recordings) {
        const auto made = RunProcess({ZR_CLI_PATH, "make-demo-card", image, "--size", "4G",
                                      "--recordings", recordings, "--seconds", "2"});
        if (made.exitCode == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "make-demo-card exited " << made.exitCode << ": " << made.err;
    }
    // The byte where the header sector of the card's first recording starts.
    int64_t FirstRecordingHeader() const {
        return test::FirstSectorStartingWith(image, 0x8000000 + 512, "RIFF");
    }

    test::TempDir dir;
    const std::string image = dir.File("card.img");
};

// The demo card's story from the command line: the power-loss recording is
// repaired, then backed up; the tracks of every clip are exported; the
// locked clip is unlocked and deleted.
TEST_F(GroupJobsCli, RepairBackupExportUnlockAndDeleteTheDemoCard) {
    SuppressFontconfigLeaks();
    // Clips: 1 = recordings 1-3, 2 = 4-6 (locked), 3 = 7 (power loss).
    ASSERT_TRUE(MakeDemoCard("7"));

    const std::string untouched = FileStamp(image);
    const auto dry = RunProcess({ZR_CLI_PATH, "repair", image, "--damaged"});
    EXPECT_EQ(dry.exitCode, 3);
    EXPECT_TRUE(Has(dry.out, "would rebuild the index")) << dry.out;
    EXPECT_TRUE(Has(dry.out, "PICT0007.AVI (clip 3, slot 6, damaged)")) << dry.out;
    EXPECT_EQ(FileStamp(image), untouched);

    const auto repaired = RunProcess({ZR_CLI_PATH, "repair", image, "--damaged", "--yes"});
    ASSERT_EQ(repaired.exitCode, 0) << repaired.err;
    EXPECT_TRUE(Has(repaired.out, "PICT0007.AVI: 45 frames")) << repaired.out;
    EXPECT_TRUE(Has(repaired.out, "Repair complete!!"));
    EXPECT_TRUE(Has(repaired.out, "7 recordings in 3 clips, 0 damaged")) << repaired.out;
    EXPECT_TRUE(Has(repaired.err, "repair [")) << "no progress bar: " << repaired.err;
    const auto listed = RunProcess({ZR_CLI_PATH, "list", image, "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_FALSE(Has(listed.out, "\"damaged\":true")) << listed.out;

    const auto backup =
        RunProcess({ZR_CLI_PATH, "backup", image, "--out", dir.File("backup"), "--clips", "3"});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    if (test::HaveTool("ffprobe")) {
        const std::string file = backup.out.substr(0, backup.out.find('\n'));
        const auto probe =
            RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                        "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
        EXPECT_EQ(probe.out, "45\n") << probe.err;
    }

    for (const std::string kind : {"kml", "gpx"}) {
        const std::string out = dir.File(kind);
        const auto exported = RunProcess({ZR_CLI_PATH, kind, image, "--out", out, "--all"});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        EXPECT_TRUE(Has(exported.err, "3 of 3 documents written")) << exported.err;
        if (!test::HaveTool("xmllint") || !test::HaveTool("gpsbabel")) continue;
        for (const auto& file : std::filesystem::directory_iterator(out)) {
            const std::string path = file.path().string();
            EXPECT_EQ(RunProcess({"xmllint", "--noout", path}).exitCode, 0) << path;
            const auto babel =
                RunProcess({"gpsbabel", "-i", kind, "-f", path, "-o", "gpx", "-F", "/dev/null"});
            EXPECT_EQ(babel.exitCode, 0) << path << ": " << babel.err;
        }
    }

    const auto wouldUnlock = RunProcess({ZR_CLI_PATH, "unlock", image, "--clips", "1-2"});
    EXPECT_EQ(wouldUnlock.exitCode, 3);
    EXPECT_TRUE(Has(wouldUnlock.out, "clip 1 (3 recordings) is not locked: nothing to change"))
        << wouldUnlock.out;
    EXPECT_TRUE(
        Has(wouldUnlock.out,
            "clip 2 (3 recordings) is locked: clear the lock-map status bytes of slots 3, 4, 5"))
        << wouldUnlock.out;
    const auto unlocked = RunProcess({ZR_CLI_PATH, "unlock", image, "--clips", "2", "--yes"});
    ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
    EXPECT_TRUE(Has(unlocked.out, "3 clips, 0 of them locked")) << unlocked.out;

    const auto wouldDelete = RunProcess({ZR_CLI_PATH, "delete", image, "--clips", "2"});
    EXPECT_EQ(wouldDelete.exitCode, 3);
    EXPECT_TRUE(Has(wouldDelete.out,
                    "destroy the header sector of PICT0004.AVI PICT0005.AVI "
                    "PICT0006.AVI"))
        << wouldDelete.out;
    const auto deleted = RunProcess({ZR_CLI_PATH, "delete", image, "--clips", "2", "--yes"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_TRUE(Has(deleted.out, "deleted PICT0006.AVI"));
    EXPECT_TRUE(Has(deleted.out, "now lists 4 recordings in 2 clips")) << deleted.out;
}

// A folder's recordings are listed unlocked (the folder load sets no lock
// flags) but may be write-protected: the run without --yes names exactly the
// files that --yes changes.
TEST_F(GroupJobsCli, UnlockingAFolderClipDescribesExactlyWhatItChanges) {
    const std::string folder = dir.File("clips");
    const auto made =
        RunProcess({ZR_CLI_PATH, "make-demo-files", folder, "--recordings", "3", "--seconds", "1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(folder))
        if (f.path().extension() == ".avi" || f.path().extension() == ".AVI")
            files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 3u);
    // The demo's first clip holds its first three recordings; two are read-only.
    ASSERT_EQ(::chmod(files[0].c_str(), 0444), 0);
    ASSERT_EQ(::chmod(files[2].c_str(), 01644), 0);  // "system"
    const auto dry = RunProcess({ZR_CLI_PATH, "unlock", folder, "--clips", "1"});
    EXPECT_EQ(dry.exitCode, 3) << dry.err;
    EXPECT_TRUE(Has(dry.out, "is locked: clear the read-only and system attributes of " + files[0] +
                                 " " + files[2]))
        << dry.out;
    EXPECT_FALSE(Has(dry.out, files[1])) << dry.out;

    const auto done = RunProcess({ZR_CLI_PATH, "unlock", folder, "--clips", "1", "--yes"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(done.out.substr(0, done.out.find("unlock:")),
              "unlocked " + files[0] + "\nunlocked " + files[2] + "\n")
        << done.out;
    const auto again = RunProcess({ZR_CLI_PATH, "unlock", folder, "--clips", "1"});
    EXPECT_TRUE(Has(again.out, "is not locked: nothing to change")) << again.out;
}

TEST_F(GroupJobsCli, WritingCommandsRefuseFolderSourcesAndBadClipLists) {
    const auto repair = RunProcess({ZR_CLI_PATH, "repair", dir.Path().string(), "--damaged"});
    EXPECT_EQ(repair.exitCode, 1);
    EXPECT_TRUE(Has(repair.err, "works on cards only")) << repair.err;
    const auto usage = RunProcess({ZR_CLI_PATH, "delete", dir.Path().string()});
    EXPECT_EQ(usage.exitCode, 1);
}

// A backup onto a full disk: the job's message box (text 353) is printed and
// the command fails. The command runs with a file-size limit, so its writes
// past the limit fail as on a full disk.
TEST_F(GroupJobsCli, BackupOntoAFullDiskPrintsTheJobsMessageAndFails) {
    SuppressFontconfigLeaks();
    ASSERT_TRUE(MakeDemoCard("1"));
    const auto first =
        RunProcess({ZR_CLI_PATH, "backup", image, "--out", dir.File("first"), "--clips", "1"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    test::ProcessResult full;
    {
        test::WriteLimit limit(400000);  // inherited by the command
        full =
            RunProcess({ZR_CLI_PATH, "backup", image, "--out", dir.File("full"), "--clips", "1"});
    }
    EXPECT_NE(full.exitCode, 0);
    EXPECT_TRUE(Has(full.err, "backup: Make sure the disk capacity is adequate !!")) << full.err;
    EXPECT_TRUE(full.out.empty()) << full.out;  // no finished file to list
}

// A recording whose start time no recorder clock holds (month 255) has its
// backup named after its clip and slot, never after a made-up 1970 date; the
// good recording beside it keeps its name from its start time. (The third,
// cut by a power loss, has nothing to copy.)
TEST_F(GroupJobsCli, ABackupOfAnUnknownStartTimeIsNamedByClipAndSlot) {
    ASSERT_TRUE(MakeDemoCard("3"));
    const int64_t first = FirstRecordingHeader();
    ASSERT_GT(first, 0);
    {
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(first + 310 + 1);  // the start time's month
        f.put(static_cast<char>(255));
    }
    auto r = RunProcess({ZR_CLI_PATH, "list", image});
    ASSERT_TRUE(Has(r.out, "unknown")) << r.out;
    const std::string out = dir.File("backup");
    r = RunProcess({ZR_CLI_PATH, "backup", image, "--out", out, "--clips", "1,2"});
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(out))
        names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"F2024-03-15-08-30-02-0.avi",
                                               "Funknown-time-clip1-slot0-0.avi"};
    EXPECT_EQ(names, expected) << r.out << r.err;
}

// An image cut short inside a recording: the backup said "unknown error".
// It now names the recording, what it was reading and where the image ends.
TEST_F(GroupJobsCli, ABackupOfACutRecordingNamesItAndWhereTheImageEnds) {
    ASSERT_TRUE(MakeDemoCard("3"));
    const int64_t first = FirstRecordingHeader();
    ASSERT_GT(first, 0);
    const int64_t second = test::FirstSectorStartingWith(image, first + 512, "RIFF");
    ASSERT_GT(second, first);
    const int64_t cut = second + 1500000;
    ASSERT_EQ(::truncate(image.c_str(), cut), 0);
    const auto r = RunProcess({ZR_CLI_PATH, "backup", image, "--out", dir.File("backup"), "--all"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "PICT0002AVI, its index: the card ends at byte " + std::to_string(cut) +
                               ", inside this recording"))
        << r.err;
    EXPECT_FALSE(Has(r.err, "unknown error")) << r.err;
}

}  // namespace
}  // namespace zr
