#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "storage/DiskFileIO.h"
#include "storage/VirtualDiskFileIO.h"
#include "support/TempDir.h"

namespace zr {
namespace {

TEST(VirtualDiskFileIO, WriteStopsAtCapacityAndEofReportsThePosition) {
    VirtualDiskFileIO file(100);
    ASSERT_TRUE(file.Open("memory.avi", "wb"));
    std::vector<uint8_t> data(150, 0x5A);
    EXPECT_EQ(file.Write(data.data(), 150), 100);
    EXPECT_EQ(file.Position(FileIOInstance::kEnd), 100);
    EXPECT_EQ(file.Eof(), 100);
    EXPECT_EQ(file.Write(data.data(), 10), 0);  // full
    EXPECT_EQ(file.Seek(40, FileIOInstance::kBegin), 40);
    EXPECT_EQ(file.Eof(), 0);
    uint8_t back[100];
    EXPECT_EQ(file.Read(back, 100), 60);  // only what lies before the size
    EXPECT_EQ(file.Seek(-10, FileIOInstance::kEnd), 90);
    EXPECT_EQ(file.Seek(-5, FileIOInstance::kCurrent), 85);
}

TEST(VirtualDiskFileIO, PositionsBeforeTheStartAreRefused) {
    VirtualDiskFileIO file(16);
    ASSERT_TRUE(file.Open("x", "wb"));
    EXPECT_EQ(file.Seek(-1, FileIOInstance::kBegin), -1);
    EXPECT_EQ(file.Tell(), 0);
    uint8_t b;
    EXPECT_EQ(file.Read(&b, 1), 0);
}

TEST(VirtualDiskFileIO, CloseForgetsTheContentAndNameButKeepsTheBuffer) {
    VirtualDiskFileIO file(8);
    ASSERT_TRUE(file.Open("name", "wb"));
    EXPECT_EQ(file.Name(), "name");
    file.Write("abcd", 4);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_EQ(file.Name(), "");
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Open(std::string(1024, 'n'), "rb"));
    EXPECT_EQ(file.Name(), "");  // names of 1024 characters or more are not kept
}

TEST(DiskFileIO, ReadsWholeBlocksOnly) {
    test::TempDir dir;
    const std::string path = dir.File("f.bin");
    std::ofstream(path, std::ios::binary) << "0123456789";
    DiskFileIO file;
    ASSERT_TRUE(file.Open(path, "rb"));
    EXPECT_EQ(file.Position(FileIOInstance::kEnd), 10);
    EXPECT_EQ(file.Position(FileIOInstance::kCurrent), 0);
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(file.Read(buf, 8), 0);  // only six bytes left
    EXPECT_NE(file.Eof(), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(buf, 1), 0);
}

TEST(DiskFileIO, WritesAndSeeksPast2GiB) {
    test::TempDir dir;
    const std::string path = dir.File("big.avi");
    DiskFileIO file;
    ASSERT_TRUE(file.Open(path, "wb+"));
    const int64_t far = 3'000'000'000LL;
    EXPECT_EQ(file.Seek(far, FileIOInstance::kBegin), far);
    EXPECT_EQ(file.Write("tail", 4), 4);
    EXPECT_EQ(file.Position(FileIOInstance::kEnd), far + 4);
    EXPECT_EQ(file.Tell(), far + 4);
}

TEST(DiskFileIO, RefusesModesThatAreNotStdioModes) {
    test::TempDir dir;
    DiskFileIO file;
    EXPECT_FALSE(file.Open(dir.File("x"), "q"));
    EXPECT_FALSE(file.Open(dir.File("x"), "w; rm"));
    EXPECT_FALSE(file.Open(dir.File("missing"), "rb"));
}

}  // namespace
}  // namespace zr
