/*
 * Tests QDiskFileIO as a window onto a range of a device file: offsets inside the window are
 * shifted by its base before they reach the device. The fixture writes 8192 patterned bytes, opens
 * the file read-write and sets a 4096-byte window starting at byte 1024. Every byte read can then
 * be checked against PatternAt of its device offset. DeviceReadCount shows which reads are served
 * from the one-sector cache and which go to the device.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "storage/QDiskFileIO.h"
#include "support/TempDir.h"

namespace zr {
namespace {

uint8_t PatternAt(uint64_t offset) {
    // Device offset 1024 gives (1024*13 + 7) mod 256 = 7; a read from the wrong offset yields
    // different values.
    return static_cast<uint8_t>(offset * 13 + 7);
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_path = m_dir.File("card.img");
        std::vector<char> bytes(8192);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(PatternAt(i));
        std::ofstream(m_path, std::ios::binary).write(bytes.data(), bytes.size());
        ASSERT_TRUE(m_window.OpenFile(m_path, DiskAccess::ReadWrite));
        // With kBase 1024, window offset 0 is device byte 1024.
        m_window.SetWindow(kBase, kSize);
    }

    void ExpectBytesFrom(const uint8_t* got, uint64_t deviceOffset, size_t n) {
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(got[i], PatternAt(deviceOffset + i)) << "byte " << i;
    }

    static constexpr uint64_t kBase = 1024;
    static constexpr uint32_t kSize = 4096;
    test::TempDir m_dir;
    std::string m_path;
    QDiskFileIO m_window;
};

TEST_F(WindowTest, SmallReadsInsideOneSectorComeFromTheCache) {
    uint8_t buf[8];
    ASSERT_EQ(m_window.Read(buf, 8), 8);
    // One device read fetched the first sector; the second 8-byte read at offset 8 needs none.
    EXPECT_EQ(m_window.DeviceReadCount(), 1u);
    ExpectBytesFrom(buf, kBase, 8);
    ASSERT_EQ(m_window.Read(buf, 8), 8);
    EXPECT_EQ(m_window.DeviceReadCount(), 1u);
    ExpectBytesFrom(buf, kBase + 8, 8);
    EXPECT_EQ(m_window.Tell(), 16);
}

TEST_F(WindowTest, WholeSectorReadsTransferOneMoreSectorAndLeaveTheCache) {
    uint8_t small[4];
    ASSERT_EQ(m_window.Read(small, 4), 4);  // caches the first sector
    // Origin 0 counts from the window start.
    m_window.Seek(512, 0);
    std::vector<uint8_t> buf(512);
    ASSERT_EQ(m_window.Read(buf.data(), 512), 512);
    // The whole-sector read goes to the device without replacing the cached sector 0, so the later
    // 4-byte read at 100 leaves the count at 2.
    EXPECT_EQ(m_window.DeviceReadCount(), 2u);
    ExpectBytesFrom(buf.data(), kBase + 512, 512);
    m_window.Seek(100, 0);
    ASSERT_EQ(m_window.Read(small, 4), 4);  // the first sector is still cached
    EXPECT_EQ(m_window.DeviceReadCount(), 2u);
    ExpectBytesFrom(small, kBase + 100, 4);
}

TEST_F(WindowTest, ReadAcrossASectorBoundaryReturnsTheRightBytes) {
    // 508 + 10 crosses the boundary at window offset 512, which is device byte 1536.
    m_window.Seek(508, 0);
    uint8_t buf[10];
    ASSERT_EQ(m_window.Read(buf, 10), 10);
    ExpectBytesFrom(buf, kBase + 508, 10);
    EXPECT_EQ(m_window.Tell(), 518);
}

TEST_F(WindowTest, SeekToTheEndAnswersTheSizeAndKeepsThePosition) {
    m_window.Seek(40, 0);
    // Origin 2 counts from the window end and answers 4096, yet Position and the read after it
    // show that the position stays at 40.
    EXPECT_EQ(m_window.Seek(0, 2), kSize);
    EXPECT_EQ(m_window.Position(2), kSize);
    uint8_t b;
    ASSERT_EQ(m_window.Read(&b, 1), 1);
    EXPECT_EQ(b, PatternAt(kBase + 40));
}

TEST_F(WindowTest, WritesStayInsideTheWindowAndRefreshTheCache) {
    uint8_t b;
    ASSERT_EQ(m_window.Read(&b, 1), 1);  // caches sector 0 of the window
    m_window.Seek(kSize - 4, 0);
    // Writes are all or nothing at the window end: 5 bytes from 4092 would end at 4097, giving -1,
    // while 4 bytes end exactly at 4096.
    EXPECT_EQ(m_window.Write("12345", 5), -1);  // one byte past the window
    EXPECT_EQ(m_window.Write("1234", 4), 4);
    m_window.Seek(0, 0);
    EXPECT_EQ(m_window.Write("Z", 1), 1);
    m_window.Seek(0, 0);
    ASSERT_EQ(m_window.Read(&b, 1), 1);
    EXPECT_EQ(b, 'Z');  // not the stale cached byte

    std::ifstream in(m_path, std::ios::binary);
    std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(&all[kBase + kSize - 4], 4), "1234");
    EXPECT_EQ(static_cast<uint8_t>(all[kBase + kSize]), PatternAt(kBase + kSize));  // untouched
}

TEST_F(WindowTest, ReadsAreNotClippedAtTheWindowEnd) {
    m_window.Seek(kSize - 2, 0);
    uint8_t buf[4];
    // Reads may run past the window end: 2 bytes before 4096 and 2 after, device bytes 5118 to
    // 5121.
    ASSERT_EQ(m_window.Read(buf, 4), 4);
    ExpectBytesFrom(buf, kBase + kSize - 2, 4);
}

}  // namespace
}  // namespace zr
