// The built-in demo card, as `make demo` and the CI build it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "container/ZRCardAVICodec.h"
#include "sim/DemoMaker.h"
#include "storage/QDiskSystem.h"
#include "support/ProcessImages.h"

namespace zr::sim {
namespace {

// Builds the default demo card into a file, then mounts it and opens every planned recording to
// compare its header and frame count with its plan.
TEST(DemoCardTest, BuiltInDemoCardMountsAndEverySlotReads) {
    const std::string image = zr::test::ProcessImagePath(1);
    const auto plans = DemoPlanner::Plan({});
    DemoReport report;
    ASSERT_TRUE(DemoMaker::MakeCard(image, DemoMaker::kDefaultCardBytes, plans, report))
        << report.error;
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), DemoMaker::kDefaultCardBytes);
    // st_blocks counts 512-byte units, so the space actually allocated must stay under 200 MiB
    // while the file's length is the full card size.
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, 200ull << 20);  // sparse

    QDiskSystem card;
    ASSERT_EQ(card.Init(zr::test::RegisterProcessImage(1)), 0);
    const auto entries = card.GetEntryList();
    ASSERT_GE(entries.size(), plans.size());
    int damaged = 0, locked = 0;
    // Entries are matched to plans by index; the card may list more entries than there are plans.
    for (size_t i = 0; i < plans.size(); ++i) {
        SCOPED_TRACE(i);
        ZRCardAVICodec codec(&card);
        ASSERT_EQ(codec.Open(entries[i].Name(), true), 0);
        uint32_t size = 0;
        ZRAVIHeader* h = codec.ReadHeader(&size);
        ASSERT_NE(h, nullptr);
        damaged += h->Damaged;
        locked += entries[i].IsLocked();
        // The damaged recording has no reliable frame count, so only intact ones are read through.
        if (!h->Damaged) {
            EXPECT_EQ(h->TotalFrames, plans[i].seconds * plans[i].fps);
            AVIVideoFrame* frame = nullptr;
            uint32_t frames = 0;
            while (codec.ReadVideo(&frame, 0)) ++frames;
            codec.FreeVideo(frame);
            EXPECT_EQ(frames, h->TotalFrames);
        }
        codec.FreeData(h);
    }
    card.CloseAll();
    // One power-loss recording and three locked entries are expected from the default plans.
    EXPECT_EQ(damaged, 1);
    EXPECT_EQ(locked, 3);
}

}  // namespace
}  // namespace zr::sim
