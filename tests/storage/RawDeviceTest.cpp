/*
 * Tests the sector-level device readers against small image files. CStoReader's 64-bit seek rounds
 * an unaligned offset down to a 512-byte boundary and refuses positions outside the device, and
 * both readers write a trace line when an open, a write or a read fails. Each test captures the
 * trace output and matches exact strings, so a change to a trace message's wording breaks these
 * tests.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "storage/CStoReader.h"
#include "storage/QDiskFileIO.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

namespace zr {
namespace {

std::string MakeFile(const test::TempDir& dir, size_t size) {
    const std::string path = dir.File("dev.img");
    std::vector<char> bytes(size);
    // Every byte holds its sector number, so the byte read at sector k is k (truncated to a char),
    // which lets a test tell where a read landed.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i / 512);
    std::ofstream(path, std::ios::binary).write(bytes.data(), size);
    return path;
}

TEST(CStoReader, RoundsUnalignedOffsetsDownAndTracesTheRepair) {
    test::TempDir dir;
    CStoReader reader;
    ASSERT_TRUE(reader.OpenFile(MakeFile(dir, 4096), DiskAccess::Read));
    test::TraceCapture trace;
    int64_t pos = -1;
    ASSERT_TRUE(reader.SetDevicePointer64(1000, 0, &pos));
    // 1000 lies inside the second sector (512 to 1023), so it is rounded down to 512; the trace's
    // "200" is 512 written in hexadecimal.
    EXPECT_EQ(pos, 512);
    EXPECT_TRUE(trace.Contains("repair address = 200\n"));
    uint8_t b = 0;
    ASSERT_TRUE(reader.ReadDevice(&b, 1));
    EXPECT_EQ(b, 1);  // the second sector
}

TEST(CStoReader, RefusesOffsetsBeyondTheDevice) {
    test::TempDir dir;
    CStoReader reader;
    ASSERT_TRUE(reader.OpenFile(MakeFile(dir, 4096), DiskAccess::Read));
    EXPECT_TRUE(reader.SetDevicePointer64(4096, 0));  // the end itself is allowed
    EXPECT_FALSE(reader.SetDevicePointer64(4097, 0));
    EXPECT_FALSE(reader.SetDevicePointer64(-512, 0));
    // 1 << 20 lies far past the 4096-byte file, yet the seek is reported as a success.
    EXPECT_TRUE(reader.SetDevicePointer(1 << 20));  // the plain form checks nothing
}

TEST(CStoReader, WriteOnAClosedHandleIsTraced) {
    CStoReader reader;
    test::TraceCapture trace;
    EXPECT_FALSE(reader.WriteDevice("x", 1));
    EXPECT_TRUE(trace.Contains("m_hDevice == INVALID_HANDLE_VALUE\n"));
}

TEST(QDiskFileIO, FailedOpensAndShortReadsLeaveTheirTraces) {
    test::TempDir dir;
    QDiskFileIO window;
    test::TraceCapture trace;
    EXPECT_FALSE(window.OpenFile(dir.File("missing"), DiskAccess::Read));
    EXPECT_TRUE(trace.Contains("QDiskFileIO::OpenFile - CreateFile GetLastError= 2\n"));
    ASSERT_TRUE(window.OpenFile(MakeFile(dir, 1024), DiskAccess::Read));
    window.SetWindow(512, 1024);
    uint8_t buf[16];
    EXPECT_EQ(window.Read(buf, 16), 16);
    window.Seek(1000, 0);
    // A 16-byte read at 1000 would run past the 1024-byte file; it returns 0 rather than a short
    // count, and it leaves a ReadFile trace.
    EXPECT_EQ(window.Read(buf, 16), 0);  // past the end of the device
    EXPECT_TRUE(trace.Contains("QDiskFileIO::ReadDevice - ReadFile GetLastError="));
}

}  // namespace
}  // namespace zr
