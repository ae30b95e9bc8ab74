// The job runner's card holds its disk number on its own image while open:
// other images opened meanwhile never take the number, so a job never reads
// or writes another file through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "jobs/CJobCard.h"
#include "platform/DiskTable.h"
#include "support/CardImageBuilder.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::CardImageBuilder;

TEST(JobCardLetter, AnOpenJobCardKeepsItsDiskNumberOnItsImage) {
    test::TempDir dir;
    auto writeCard = [&](const std::string& name, const std::string& mark) {
        CardImageBuilder builder;
        builder.StandardSlots(2);
        const std::string path = dir.File(name);
        EXPECT_TRUE(builder.Write(path));
        EXPECT_TRUE(
            CardImageBuilder::Poke(path, builder.TableOffset() + 32768, mark.data(), mark.size()));
        return path;
    };
    const std::string mine = writeCard("job.img", "job-card");
    const char letter = DiskTable::Instance().RegisterSource(mine);
    ASSERT_NE(letter, 0);
    const int disk = DiskTable::Instance().FindByLetter(letter)->diskNumber;
    CJobCard card;
    ASSERT_EQ(card.Open(disk), CJobCard::kOk);
    const uint64_t firstSlot = card.SlotBase(3);

    for (int i = 0; i < 2 * DiskTable::kMaxDisks; ++i) {
        const char other = DiskTable::Instance().RegisterSource(
            writeCard("other" + std::to_string(i) + ".img", "other-" + std::to_string(10 + i)));
        ASSERT_NE(other, 0);
        EXPECT_NE(other, letter);
    }
    EXPECT_EQ(DiskTable::Instance().FindByDisk(disk)->diskPath,
              std::filesystem::canonical(mine).string());
    // Opened again by number (as the runner does for the next job), it is
    // still this image.
    ASSERT_EQ(card.Open(disk), CJobCard::kOk);
    alignas(512) uint8_t sector[512];
    ASSERT_TRUE(card.ReadAt(firstSlot, sector, sizeof sector));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector), 8), "job-card");

    card.Close();
    EXPECT_EQ(DiskTable::Instance().FindByDisk(disk)->holders, 0);
    // A number the table never gives opens nothing.
    EXPECT_EQ(card.Open(DiskTable::kMaxDisks), CJobCard::kDeviceFailed);
    EXPECT_FALSE(card.IsOpen());
}

}  // namespace
}  // namespace zr
