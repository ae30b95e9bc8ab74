// The folder and name-list loads of the catalogue: which files are taken,
// their order, their lock flags and how a name list is read as a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/RecordingCatalogue.h"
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
