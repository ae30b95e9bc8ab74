// The folder and name-list loads of the catalogue: which files are taken,
// their order, their lock flags and how a name list is read as a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "engine/RecordingCatalogue.h"
#include "engine/RecordingTime.h"
#include "support/RecordingFileWriter.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::RecordingFileWriter;
using test::RecordingSpec;

std::string Write(const test::TempDir& dir, const std::string& name, uint8_t minute,
                  uint32_t headerBytes = 36, uint8_t resolution = 2) {
    RecordingSpec spec;
    spec.seconds = 1;
    spec.startTime = {21, 5, 1, 10, minute, 0};
    spec.headerBytes = headerBytes;
    spec.resolutionCode = resolution;
    const std::string path = dir.File(name);
    EXPECT_TRUE(RecordingFileWriter::Write(path, spec));
    return path;
}

std::vector<std::string> Names(const RecordingCatalogue& c) {
    std::vector<std::string> names;
    for (const ZRFileInfo& e : c.Entries())
        names.push_back(e.Path.substr(e.Path.find_last_of('/') + 1));
    return names;
}

TEST(CatalogueLoads, FolderInTimeOrderWithoutRefusedFiles) {
    test::TempDir dir;
    Write(dir, "c.avi", 2);
    Write(dir, "a.avi", 0);
    Write(dir, "b.avi", 1);
    Write(dir, "old.avi", 3, 32);       // the old 32-byte header
    Write(dir, "none.avi", 4, 0);       // no header chunk
    Write(dir, "twoch.avi", 5, 36, 5);  // two channels side by side: listed too
    std::ofstream(dir.File("text.avi")) << "not a RIFF file";
    Write(dir, "other.mov", 6);  // not "*.avi"
    RecordingCatalogue catalogue;
    catalogue.SetKind(RecordingCatalogue::kPcFiles);
    ASSERT_EQ(catalogue.LoadFileList(dir.Path().string()), 4);
    EXPECT_EQ(Names(catalogue), (std::vector<std::string>{"a.avi", "b.avi", "c.avi", "twoch.avi"}));
    // The single file alike.
    RecordingCatalogue single;
    single.SetKind(RecordingCatalogue::kPcFiles);
    EXPECT_EQ(single.LoadFile(dir.File("twoch.avi")), 1);
    for (const ZRFileInfo& e : catalogue.Entries()) {
        EXPECT_EQ(e.Header.LockFlags, 0) << e.Path;
        EXPECT_EQ(e.Header.GroupKey, 0) << e.Path;
    }
    // The playlist follows the catalogue.
    const auto list = catalogue.Playlist();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Path, catalogue.Entries()[0].Path);
}

TEST(CatalogueLoads, NameListTakesLockFlagsFromTheFilesProtection) {
    test::TempDir dir;
    const struct {
        const char* name;
        mode_t mode;
        uint8_t flags;
    } cases[] = {
        {"plain.avi", 0644, 0x00},
        {"readonly.avi", 0444, 0x02},
        {"system.avi", 01644, 0x08},
        {"both.avi", 01444, 0x0A},
    };
    std::vector<std::string> paths;
    uint8_t minute = 0;
    for (const auto& c : cases) {
        paths.push_back(Write(dir, c.name, minute++));
        ASSERT_EQ(::chmod(paths.back().c_str(), c.mode), 0);
    }
    paths.push_back(dir.File("missing.avi"));
    RecordingCatalogue catalogue;
    catalogue.SetKind(RecordingCatalogue::kPcFiles);
    ASSERT_EQ(catalogue.LoadFileList(paths), 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(catalogue.Entries()[i].Header.LockFlags, cases[i].flags) << cases[i].name;
}

TEST(CatalogueLoads, ANameListOfOneFolderLoadsTheFolder) {
    test::TempDir dir;
    Write(dir, "b.avi", 1);
    Write(dir, "a.avi", 0);
    const std::string folder = dir.Path().string();
    const struct {
        std::vector<std::string> paths;
        int count;
    } cases[] = {
        {{folder + "/"}, 2},       // a trailing slash names a folder
        {{folder}, 2},             // no extension, and a folder on disk
        {{folder + "/a.avi"}, 1},  // a file with an extension
        {{folder + "/./a.avi"}, 1},
    };
    for (const auto& c : cases) {
        RecordingCatalogue catalogue;
        catalogue.SetKind(RecordingCatalogue::kPcFiles);
        EXPECT_EQ(catalogue.LoadFileList(c.paths), c.count) << c.paths[0];
    }
    // The card kind takes no name list.
    RecordingCatalogue card;
    card.SetKind(RecordingCatalogue::kCard);
    EXPECT_EQ(card.LoadFileList(std::vector<std::string>{folder + "/a.avi"}), 0);
    EXPECT_EQ(card.Count(), 0);
}

TEST(CatalogueLoads, FirstAndNextWalkTheCatalogue) {
    test::TempDir dir;
    Write(dir, "a.avi", 0);
    Write(dir, "b.avi", 1);
    RecordingCatalogue catalogue;
    catalogue.SetKind(RecordingCatalogue::kPcFiles);
    int status = -1;
    EXPECT_EQ(catalogue.First(&status), nullptr);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(catalogue.LoadFileList(dir.Path().string()), 2);
    ZRFileInfo* first = catalogue.First(&status);
    ASSERT_NE(first, nullptr);
    ZRFileInfo* second = catalogue.Next(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(catalogue.Next(second), nullptr);
    EXPECT_EQ(catalogue.Next(first), second);  // looked up again from the start
}

}  // namespace
}  // namespace zr

namespace zr {
namespace {

// Header values a recording cannot hold are not listed as facts: a frame
// count beyond what the file holds is bounded by the frames its index lists,
// and a start time no recorder clock can hold is not rolled over into another
// date; both mark the recording damaged. A recording without an index cannot
// be sought: damaged, with no length. A sound header stays as it is.
TEST(CatalogueLoads, HeaderValuesTheRecordingCannotHoldMarkItDamaged) {
    struct Case {
        const char* name;
        uint32_t headerFrames;
        std::array<uint8_t, 6> start;
        bool damaged;
        uint32_t frames;
        bool knownStart;
        bool withIndex = true;
    } cases[] = {
        {"sound", 0, {21, 5, 1, 10, 0, 0}, false, 40, true},
        {"frame count 0xFFFFFFFF", 0xFFFFFFFF, {21, 5, 1, 10, 0, 0}, true, 40, true},
        {"year 2123", 0, {123, 5, 1, 10, 0, 0}, true, 40, false},
        {"month 255", 0, {21, 255, 1, 10, 0, 0}, true, 40, false},
        {"30 February", 0, {21, 2, 30, 10, 0, 0}, true, 40, false},
        {"hour 24", 0, {21, 5, 1, 24, 0, 0}, true, 40, false},
        {"29 February of a leap year", 0, {24, 2, 29, 23, 59, 59}, false, 40, true},
        {"no index", 0, {21, 5, 1, 10, 0, 0}, true, 0, true, false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        RecordingSpec spec;
        spec.seconds = 4;
        spec.startTime = c.start;
        spec.headerFrames = c.headerFrames;
        spec.withIndex = c.withIndex;
        const std::string path = dir.File("r.avi");
        ASSERT_TRUE(RecordingFileWriter::Write(path, spec)) << c.name;
        for (int single = 0; single < 2; ++single) {
            RecordingCatalogue catalogue;
            catalogue.SetKind(RecordingCatalogue::kPcFiles);
            ASSERT_EQ(
                single ? catalogue.LoadFile(path) : catalogue.LoadFileList(dir.Path().string()), 1)
                << c.name;
            const ZRAVIHeader& h = catalogue.Entries()[0].Header;
            EXPECT_EQ(h.Damaged != 0, c.damaged) << c.name;
            EXPECT_EQ(h.TotalFrames, c.frames) << c.name;
            EXPECT_EQ(LocalTimeFromBytes(h.StartTime) >= 0, c.knownStart) << c.name;
        }
    }
}

}  // namespace
}  // namespace zr
