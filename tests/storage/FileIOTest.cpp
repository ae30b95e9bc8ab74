/*
 * Checks two FileIOInstance implementations through the same calls. VirtualDiskFileIO is a file
 * whose capacity is fixed by its constructor. DiskFileIO is backed by a real file. Each test opens
 * a file, drives Write, Read, Seek, Position and Tell, and checks the byte counts and offsets they
 * answer, so the numbers show how each class clips at its capacity or end, when Seek answers -1,
 * and what Close leaves behind. DiskFileIO tests make their files inside a TempDir, so each starts
 * from an empty directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/DiskFileIO.h"
#include "storage/VirtualDiskFileIO.h"
#include "support/TempDir.h"

namespace zr {
namespace {

TEST(VirtualDiskFileIO, WriteStopsAtCapacityAndEofReportsThePosition) {
    VirtualDiskFileIO file(100);
    ASSERT_TRUE(file.Open("memory.avi", "wb"));
    std::vector<uint8_t> data(150, 0x5A);
    // With a capacity of 100, a 150-byte write returns only the 100 bytes that fit, and the size
    // becomes 100.
    EXPECT_EQ(file.Write(data.data(), 150), 100);
    EXPECT_EQ(file.Position(FileIOInstance::kEnd), 100);
    // At the end, Eof answers the position itself (100) rather than a flag, and away from the end
    // it answers 0, so callers must treat any nonzero value as end of file.
    EXPECT_EQ(file.Eof(), 100);
    EXPECT_EQ(file.Write(data.data(), 10), 0);  // full
    EXPECT_EQ(file.Seek(40, FileIOInstance::kBegin), 40);
    EXPECT_EQ(file.Eof(), 0);
    uint8_t back[100];
    EXPECT_EQ(file.Read(back, 100), 60);  // only what lies before the size
    // kEnd counts from the size 100, so -10 gives 90; kCurrent then counts from 90, so -5 gives
    // 85.
    EXPECT_EQ(file.Seek(-10, FileIOInstance::kEnd), 90);
    EXPECT_EQ(file.Seek(-5, FileIOInstance::kCurrent), 85);
}

TEST(VirtualDiskFileIO, PositionsBeforeTheStartAreRefused) {
    VirtualDiskFileIO file(16);
    ASSERT_TRUE(file.Open("x", "wb"));
    // A seek before the start answers -1 and leaves the position at 0.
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
    // Close returns 0 and empties the content and the name, yet IsOpen stays true because the
    // buffer survives.
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_EQ(file.Name(), "");
    EXPECT_TRUE(file.IsOpen());
    // Open still succeeds with an over-long name; only the name is dropped.
    EXPECT_TRUE(file.Open(std::string(1024, 'n'), "rb"));
    EXPECT_EQ(file.Name(), "");  // names of 1024 characters or more are not kept
}

TEST(DiskFileIO, ReadsWholeBlocksOnly) {
    test::TempDir dir;
    const std::string path = dir.File("f.bin");
    std::ofstream(path, std::ios::binary) << "0123456789";
    DiskFileIO file;
    ASSERT_TRUE(file.Open(path, "rb"));
    // Position(kEnd) answers the size, 10, without moving the read position, which stays at 0.
    EXPECT_EQ(file.Position(FileIOInstance::kEnd), 10);
    EXPECT_EQ(file.Position(FileIOInstance::kCurrent), 0);
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // Read is all or nothing: with six bytes left, asking for eight returns 0 rather than 6 and
    // reaches end of file.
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
    // 3'000'000'000 is beyond 2^31, so Seek, Position and Tell must carry 64-bit offsets.
    EXPECT_EQ(file.Seek(far, FileIOInstance::kBegin), far);
    EXPECT_EQ(file.Write("tail", 4), 4);
    // Writing four bytes after seeking past the end makes the file far + 4 bytes long.
    EXPECT_EQ(file.Position(FileIOInstance::kEnd), far + 4);
    EXPECT_EQ(file.Tell(), far + 4);
}

TEST(DiskFileIO, RefusesModesThatAreNotStdioModes) {
    test::TempDir dir;
    DiskFileIO file;
    // Only stdio-style modes are accepted: a mode with extra text is refused, and "rb" on a
    // missing file fails.
    EXPECT_FALSE(file.Open(dir.File("x"), "q"));
    EXPECT_FALSE(file.Open(dir.File("x"), "w; rm"));
    EXPECT_FALSE(file.Open(dir.File("missing"), "rb"));
}

// A gathered write lands where single writes would, and the stream's
// position follows it, so that seeks and writes after it stay in place.
TEST(DiskFileIO, GatheredWriteKeepsThePositionOfSingleWrites) {
    test::TempDir dir;
    const std::string path = dir.File("g.bin");
    DiskFileIO file;
    ASSERT_TRUE(file.Open(path, "w+b"));
    ASSERT_EQ(file.Write("head", 4), 4);
    std::vector<char> big(70000, 'b');
    // The empty slice must be passed over without ending the write, so the total is 2 + 0 + 70000
    // + 2 = 70004.
    const FileIOInstance::Slice slices[] = {{"12", 2}, {"", 0}, {big.data(), 70000}, {"34", 2}};
    EXPECT_EQ(file.WriteGather(slices, 4), 70004);
    // 4 bytes of "head" plus the 70004 gathered bytes leave the position at 70008.
    EXPECT_EQ(file.Tell(), 4 + 70004);
    EXPECT_EQ(file.Seek(0, FileIOInstance::kBegin), 0);
    ASSERT_EQ(file.Write("HEAD", 4), 4);
    EXPECT_EQ(file.Seek(0, FileIOInstance::kEnd), 4 + 70004);
    ASSERT_EQ(file.Write("end", 3), 3);
    EXPECT_EQ(file.Close(), 0);
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(all.size(), 4u + 70004 + 3);
    // "HEAD" overwrote "head" in place, so the first gathered bytes, "12", still follow at offset
    // 4.
    EXPECT_EQ(all.substr(0, 6), "HEAD12");
    EXPECT_EQ(all.substr(6, 3), "bbb");
    // The last slice, "34", is directly followed by "end", which was written after seeking to the
    // end.
    EXPECT_EQ(all.substr(all.size() - 5), "34end");
}

}  // namespace
}  // namespace zr
