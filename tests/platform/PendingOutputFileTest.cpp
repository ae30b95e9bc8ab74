/*
 * Tests PendingOutputFile, which stages an output in a temporary file beside its final path and
 * puts it in place only on Commit. The tests write into TempPath() directly and then inspect the
 * folder. A successful commit must leave exactly the final file. Destruction, Discard or a failed
 * rename must leave no temporary file behind. Further cases cover permissions that follow the
 * umask, unique temporary names, handing over the file by move, and the errno reported for folders
 * that cannot take files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PendingOutputFile.h"
#include "support/TempDir.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t EntriesIn(const fs::path& folder) {
    // Counts every entry in the folder, so a left-over temporary file shows up as one more than
    // expected.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(PendingOutputFile, WritesBesideTheFinalPathAndRenamesOnCommit) {
    test::TempDir dir;
    const std::string final = dir.File("clip.avi");
    PendingOutputFile out(final);
    ASSERT_TRUE(out.Ok());
    EXPECT_EQ(fs::path(out.TempPath()).parent_path(), dir.Path());
    EXPECT_NE(out.TempPath(), final);
    WriteText(out.TempPath(), "complete");
    // Until Commit, nothing exists at the final path.
    EXPECT_FALSE(fs::exists(final));
    ASSERT_TRUE(out.Commit());
    EXPECT_TRUE(out.Committed());
    EXPECT_EQ(ReadText(final), "complete");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// The finished file has the permissions any program of the user's would give
// a new file, not the temporary file's private ones.
TEST(PendingOutputFile, TheFinishedFileFollowsTheUsersUmask) {
    // Each mask is set process-wide before the file is created and restored after Commit, so later
    // iterations and tests get the original mask back.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        const mode_t before = ::umask(mask);
        test::TempDir dir;
        const std::string final = dir.File("clip.mp4");
        PendingOutputFile out(final);
        ASSERT_TRUE(out.Ok());
        WriteText(out.TempPath(), "complete");
        ASSERT_TRUE(out.Commit());
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(::stat(final.c_str(), &st), 0);
        // Worked example: mask 077 expects 0666 & ~077 = 0600, mask 022 expects 0644 and mask 002
        // expects 0664.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST(PendingOutputFile, AnUncommittedFileIsRemovedAndAnOlderFileKept) {
    test::TempDir dir;
    const std::string final = dir.File("track.kml");
    WriteText(final, "older");
    {
        PendingOutputFile out(final);
        ASSERT_TRUE(out.Ok());
        WriteText(out.TempPath(), "half");
    }
    EXPECT_EQ(ReadText(final), "older");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(PendingOutputFile, CommitReplacesAnOlderFile) {
    test::TempDir dir;
    const std::string final = dir.File("shot.jpg");
    WriteText(final, "older");
    PendingOutputFile out(final);
    WriteText(out.TempPath(), "newer");
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadText(final), "newer");
}

TEST(PendingOutputFile, TwoPendingFilesForOnePathDoNotShareATemporaryName) {
    test::TempDir dir;
    PendingOutputFile a(dir.File("x.gpx"));
    PendingOutputFile b(dir.File("x.gpx"));
    ASSERT_TRUE(a.Ok() && b.Ok());
    EXPECT_NE(a.TempPath(), b.TempPath());
}

TEST(PendingOutputFile, AMovedFileIsRemovedOnceByItsNewOwner) {
    test::TempDir dir;
    PendingOutputFile a(dir.File("m.avi"));
    const std::string temp = a.TempPath();
    PendingOutputFile b(std::move(a));
    // The moved-from object reports not Ok, and its Discard must not delete the file it handed
    // over.
    EXPECT_FALSE(a.Ok());
    EXPECT_EQ(b.TempPath(), temp);
    a.Discard();
    EXPECT_TRUE(fs::exists(temp));
    b.Discard();
    EXPECT_FALSE(fs::exists(temp));
}

TEST(PendingOutputFile, AFolderThatCannotTakeFilesIsReportedWithTheSystemReason) {
    test::TempDir dir;
    PendingOutputFile missing(dir.File("no/such/folder/a.avi"));
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Error(), ENOENT);
    EXPECT_FALSE(missing.Commit());
    // Root ignores directory permissions, so the EACCES case only runs for other users.
    if (::geteuid() != 0) {
        const std::string locked = dir.File("locked");
        fs::create_directory(locked);
        ::chmod(locked.c_str(), 0500);
        PendingOutputFile refused(locked + "/a.avi");
        EXPECT_FALSE(refused.Ok());
        EXPECT_EQ(refused.Error(), EACCES);
        ::chmod(locked.c_str(), 0700);
    }
}

TEST(PendingOutputFile, ACommitThatCannotRenameLeavesNoTemporaryFile) {
    test::TempDir dir;
    // The final path is a non-empty folder: rename(2) refuses to replace it.
    const std::string final = dir.File("taken");
    fs::create_directories(final + "/inside");
    PendingOutputFile out(final);
    ASSERT_TRUE(out.Ok());
    WriteText(out.TempPath(), "data");
    EXPECT_FALSE(out.Commit());
    EXPECT_NE(out.Error(), 0);
    EXPECT_FALSE(out.Committed());
    // Only the taken folder remains, so the temporary file was removed even though Commit failed.
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

}  // namespace
}  // namespace zr
