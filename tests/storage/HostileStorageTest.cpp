// Hostile sources and faults under the storage layer: a FIFO in place of a
// recording or card, a write-protected card, slot sizes larger than a slot,
// failing reads counted on the card.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "platform/DiskHandle.h"
#include "platform/FaultInjection.h"
#include "platform/SystemError.h"
#include "storage/DiskFileIO.h"
#include "storage/QDiskFileIO.h"
#include "storage/QDiskSystem.h"
#include "support/CardImageBuilder.h"
#include "support/ProcessImages.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::CardImageBuilder;

// Runs `open` on another thread; a FIFO that blocks it is released by
// opening its other end, so a failing test ends instead of hanging.
template <class Open>
bool FinishesOnFifo(const std::string& fifo, Open open, bool& opened) {
    auto done = std::async(std::launch::async, [&] { return open(); });
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        opened = done.get();
        return true;
    }
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    done.wait();
    if (fd >= 0) ::close(fd);
    opened = true;
    return false;
}

TEST(HostileSource, FifoNamedLikeARecordingIsRefusedWithoutWaiting) {
    test::TempDir dir;
    const std::string fifo = dir.File("x.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::function<bool()> open;
    };
    DiskFileIO file;
    DiskHandle handle;
    const Case cases[] = {
        {"DiskFileIO rb", [&] { return file.Open(fifo, "rb"); }},
        {"DiskFileIO w+b", [&] { return file.Open(fifo, "w+b"); }},
        {"DiskHandle read", [&] { return handle.OpenPath(fifo, DiskAccess::Read); }},
        {"DiskHandle read-write", [&] { return handle.OpenPath(fifo, DiskAccess::ReadWrite); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool opened = true;
        EXPECT_TRUE(FinishesOnFifo(fifo, c.open, opened)) << "the open waited on the FIFO";
        EXPECT_FALSE(opened);
    }
    EXPECT_EQ(LastSystemError(), EINVAL);
}

class HostileCard : public ::testing::Test {
  protected:
    int Mount(const CardImageBuilder& builder) {
        m_path = test::ProcessImagePath(1);
        EXPECT_TRUE(builder.Write(m_path));
        const char letter = test::RegisterProcessImage(1);
        EXPECT_NE(letter, 0);
        return m_card.Init(letter);
    }
    void TearDown() override { m_card.CloseAll(); }
    QDiskSystem m_card;
    std::string m_path;
};

// A card behind a read-only mount (EROFS), like one without the right to
// write (EACCES, EPERM), still mounts and its recordings open for reading.
TEST_F(HostileCard, WriteRefusalsFallBackToReadingForEveryCause) {
    for (const int refusal : {EROFS, EACCES, EPERM}) {
        SCOPED_TRACE(refusal);
        ScopedFault fault([&](FaultInjection::Op op, const std::string& path, uint64_t) {
            return op == FaultInjection::Op::OpenWrite && path == m_path ? refusal : 0;
        });
        CardImageBuilder builder;
        builder.StandardSlots(3);
        ASSERT_EQ(Mount(builder), 0);
        QDiskFileIO window(&m_card);
        ASSERT_TRUE(window.Open("PICT0002", "rb"));
        uint8_t sector[512];
        EXPECT_EQ(window.Read(sector, sizeof sector), 512);
        EXPECT_EQ(window.Write(sector, sizeof sector), -1);  // nothing reaches the card
        window.Close();
        m_card.CloseAll();
    }
}

// A table entry claiming 4 GiB gets a window of one slot at most.
TEST_F(HostileCard, SlotSizeFieldIsCutToOneSlot) {
    CardImageBuilder builder;
    builder.AddEntry(CardImageBuilder::Entry{"PICT0001", "AVI", 0x20, 3, 0xFFFFFFFF});
    ASSERT_EQ(Mount(builder), 0);
    QDiskFileIO window(&m_card);
    ASSERT_TRUE(window.Open("PICT0001", "rb"));
    EXPECT_EQ(window.Seek(0, FileIOInstance::kEnd), 0x8000000);
}

// Reads that fail under a window are counted on the card, with their error:
// players tell a failing card from recordings that end.
TEST_F(HostileCard, FailedWindowReadsAreCountedWithTheirError) {
    CardImageBuilder builder;
    builder.StandardSlots(2);
    ASSERT_EQ(Mount(builder), 0);
    QDiskFileIO window(&m_card);
    ASSERT_TRUE(window.Open("PICT0001", "rb"));
    uint8_t sector[512];
    ASSERT_EQ(window.Read(sector, sizeof sector), 512);
    EXPECT_EQ(m_card.ReadFailures(), 0u);
    {
        ScopedFault fault([](FaultInjection::Op op, const std::string&, uint64_t) {
            return op == FaultInjection::Op::Read ? EIO : 0;
        });
        window.Seek(4096, FileIOInstance::kBegin);
        EXPECT_EQ(window.Read(sector, sizeof sector), 0);
    }
    EXPECT_EQ(m_card.ReadFailures(), 1u);
    EXPECT_EQ(m_card.LastReadError(), EIO);
}

}  // namespace
}  // namespace zr
