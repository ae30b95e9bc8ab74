// The backup's read-ahead: one read serves the chunks after it, the end of
// the card still reads, and what lies past it does not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "JobTestSupport.h"
#include "jobs/CJobCard.h"
#include "jobs/CardReadAhead.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

constexpr uint32_t kWindow = 64 * 1024;

class CardReadAheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::DemoOptions options;
        options.recordings = 1;
        options.seconds = 1;
        sim::DemoReport report;
        image = dir.File("card.img");
        ASSERT_TRUE(
            sim::DemoMaker::MakeCard(image, 4ull << 30, sim::DemoPlanner::Plan(options), report))
            << report.error;
        ASSERT_EQ(card.OpenPath(image), CJobCard::kOk);
        struct stat st {};
        ASSERT_EQ(::stat(image.c_str(), &st), 0);
        size = static_cast<uint64_t>(st.st_size);
    }

    void Poke(uint64_t offset, uint8_t value) {
        FILE* f = std::fopen(image.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseeko(f, static_cast<off_t>(offset), SEEK_SET), 0);
        ASSERT_EQ(std::fputc(value, f), value);
        std::fclose(f);
    }

    TempDir dir;
    std::string image;
    CJobCard card;
    uint64_t size = 0;
};

TEST_F(CardReadAheadTest, OneReadServesTheChunksAfterItUntilForgotten) {
    CardReadAhead ahead(kWindow);
    const uint64_t base = card.RecordingArea();
    ASSERT_NE(ahead.Read(card, base, 512), nullptr);
    Poke(base + 8192, 0x5A);  // changed behind the read-ahead's back
    const uint8_t* later = ahead.Read(card, base + 8192, 512);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(ReadBytes(image, base + 8192, 1)[0], 0x5A);
    EXPECT_NE(later[0], 0x5A);  // still the bytes of the first read
    ahead.Forget();
    const uint8_t* fresh = ahead.Read(card, base + 8192, 512);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[0], 0x5A);
}

TEST_F(CardReadAheadTest, TheLastSectorsReadAndNothingPastTheEnd) {
    CardReadAhead ahead(kWindow);
    Poke(size - 1, 0xA5);
    const uint8_t* last = ahead.Read(card, size - 1024, 1024);  // less than a window is left
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[1023], 0xA5);
    EXPECT_EQ(ahead.Read(card, size, 512), nullptr);
    EXPECT_EQ(ahead.Read(card, size - 512, 1024), nullptr);
    // More than a window is read on its own.
    Poke(kWindow + 100, 0x3C);
    const uint8_t* big = ahead.Read(card, 0, kWindow + 512);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big[kWindow + 100], 0x3C);
    EXPECT_EQ(ahead.Read(card, 0, CardReadAhead::kMaxBytes + 512), nullptr);
}

}  // namespace
}  // namespace zr::test
