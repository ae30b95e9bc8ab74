/*
 * Tests DiskHandle against small image files made in a temporary folder, opened by path, by
 * registered letter and by disk number. The tests check 64-bit seeks, whole-buffer reads and
 * writes, and size queries. Failures are read back through LastSystemError, so each check of an
 * error code must follow straight after the failing call. The image test registers its file in the
 * process-wide DiskTable::Instance, which the other tests never touch. The last test runs against
 * the machine's real /dev and skips itself when no fixed disk is found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/DiskHandle.h"
#include "platform/DiskTable.h"
#include "platform/SysBlock.h"
#include "platform/SystemError.h"
#include "support/TempDir.h"

namespace zr {
namespace {

// Each byte is i × 7 cut to a char, so the contents form a pattern rather than zeros. The file is
// always named disk.img inside dir.
std::string MakeImage(const test::TempDir& dir, size_t size) {
    const std::string path = dir.File("disk.img");
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream(path, std::ios::binary).write(bytes.data(), size);
    return path;
}

TEST(DiskHandle, ReadsAndWritesWholeBuffersAt64BitPositions) {
    test::TempDir dir;
    const std::string path = MakeImage(dir, 4096);
    DiskHandle h;
    ASSERT_TRUE(h.OpenPath(path, DiskAccess::ReadWrite));
    // 5000000000 is larger than 2^32, so the offset would not fit in 32 bits.
    const int64_t far = 5'000'000'000LL;  // past 4 GiB: the file grows sparse
    int64_t pos = 0;
    // With origin 0 the new position is reported back, and it equals the offset given.
    ASSERT_TRUE(h.Seek(far, 0, &pos));
    EXPECT_EQ(pos, far);
    const char text[] = "far away";
    ASSERT_TRUE(h.Write(text, sizeof text));
    ASSERT_TRUE(h.Seek(far, 0));
    char back[sizeof text] = {};
    ASSERT_TRUE(h.Read(back, sizeof back));
    EXPECT_STREQ(back, text);
    uint64_t size = 0;
    ASSERT_TRUE(h.QuerySizeBytes(size));
    // The file ends after the 9 bytes written at far: the 8 letters plus the NUL.
    EXPECT_EQ(size, static_cast<uint64_t>(far) + sizeof text);
}

// Past position 512 only 488 of the 1000 bytes remain. A 512-byte read fails as a whole instead of
// returning part of the buffer, and it sets ENODATA.
TEST(DiskHandle, ShortReadAtTheEndFails) {
    test::TempDir dir;
    const std::string path = MakeImage(dir, 1000);
    DiskHandle h;
    ASSERT_TRUE(h.OpenPath(path, DiskAccess::Read));
    ASSERT_TRUE(h.Seek(512, 0));
    std::vector<char> buf(512);
    EXPECT_FALSE(h.Read(buf.data(), buf.size()));
    EXPECT_EQ(LastSystemError(), ENODATA);
}

// Both a directory and a missing path fail to open, the missing one with ENOENT. Neither failure
// leaves the handle open.
TEST(DiskHandle, FoldersAndMissingFilesDoNotOpen) {
    test::TempDir dir;
    DiskHandle h;
    EXPECT_FALSE(h.OpenPath(dir.Path().string(), DiskAccess::Read));
    EXPECT_FALSE(h.OpenPath(dir.File("missing"), DiskAccess::Read));
    EXPECT_EQ(LastSystemError(), ENOENT);
    EXPECT_FALSE(h.IsOpen());
}

TEST(DiskHandle, UnreadableFileIsAccessDenied) {
    // Root is not stopped by permission bits, so mode 0 would not block the open.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    test::TempDir dir;
    const std::string path = MakeImage(dir, 512);
    ::chmod(path.c_str(), 0);
    DiskHandle h;
    EXPECT_FALSE(h.OpenPath(path, DiskAccess::Read));
    EXPECT_TRUE(IsAccessDenied(LastSystemError()));
}

// The image has no partitions, so the volume opened by its letter reports partition 0 and the
// entry's disk number. Dismount and Eject still succeed.
TEST(DiskHandle, DiskAndVolumeOfAnImageAnswerTheDeviceNumber) {
    test::TempDir dir;
    const std::string path = MakeImage(dir, 2048);
    const char letter = DiskTable::Instance().RegisterSource(path);
    ASSERT_NE(letter, 0);
    const auto entry = DiskTable::Instance().FindByLetter(letter);
    DiskHandle volume;
    ASSERT_TRUE(volume.OpenVolume(letter, DiskAccess::Read));
    DeviceNumber number;
    ASSERT_TRUE(volume.QueryDeviceNumber(number));
    EXPECT_EQ(number.deviceType, DiskHandle::kDeviceTypeDisk);
    EXPECT_EQ(static_cast<int>(number.deviceNumber), entry->diskNumber);
    EXPECT_EQ(number.partitionNumber, 0u);
    DiskHandle disk;
    ASSERT_TRUE(disk.OpenDisk(entry->diskNumber, DiskAccess::ReadWrite));
    uint64_t size = 0;
    ASSERT_TRUE(disk.QuerySizeBytes(size));
    EXPECT_EQ(size, 2048u);
    EXPECT_TRUE(disk.Dismount());  // nothing mounted from the image: nothing to do
    EXPECT_TRUE(disk.Eject());     // an image has no medium to release
    DiskHandle plain;
    ASSERT_TRUE(plain.OpenPath(path, DiskAccess::Read));
    // A handle opened by path was not opened as a disk, so it cannot report a device number.
    EXPECT_FALSE(plain.QueryDeviceNumber(number));  // not opened as a disk
}

// Neither disk number 9999 nor letter Q is in the table.
TEST(DiskHandle, UnknownDiskNumberAndLetterFail) {
    DiskHandle h;
    EXPECT_FALSE(h.OpenDisk(9999, DiskAccess::Read));
    EXPECT_FALSE(h.OpenVolume('Q', DiskAccess::Read));
}

// The one block device class we must never write to: a fixed disk. The check
// is made before anything is opened.
TEST(DiskHandle, RefusesToOpenAFixedBlockDeviceForWriting) {
    // The test takes the first non-removable, non-virtual, non-optical disk that has a node under
    // /dev.
    SysBlock sys;
    std::string fixed;
    for (const auto& disk : sys.ListDisks()) {
        if (SysBlock::IsVirtualOrOptical(disk) || sys.IsRemovable(disk)) continue;
        if (std::filesystem::exists("/dev/" + disk)) {
            fixed = "/dev/" + disk;
            break;
        }
    }
    if (fixed.empty()) GTEST_SKIP() << "no fixed block device on this machine";
    DiskHandle h;
    // Opening it read-write must fail with an access-denied error and leave the handle closed.
    EXPECT_FALSE(h.OpenPath(fixed, DiskAccess::ReadWrite));
    EXPECT_TRUE(IsAccessDenied(LastSystemError()));
    EXPECT_FALSE(h.IsOpen());
}

}  // namespace
}  // namespace zr
