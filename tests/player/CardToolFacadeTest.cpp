// Format, remove format and the speed test through the facade: they start
// at once, run on the controller's job runner, post their progress in order
// and end with their results; StopJob without a job returns at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "jobs/FormatCardJob.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "storage/CDiskSystem.h"
#include "storage/CHeaderTemplate.h"
#include "support/ProcessImages.h"

namespace zr::test {
namespace {

class CardToolFacade : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty sparse 7.4 GiB card.
        const std::string path = ProcessImagePath(3);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(15523840ull * 512)), 0);
        ::close(fd);
        const char letter = RegisterProcessImage(3);
        ASSERT_NE(letter, 0);
        drive = CDiskSystem::DriveRoot(letter);
        controller = facade::CreateController();
        facade::SetNotifyWindow(controller, &notifier, nullptr);
        ASSERT_NE(facade::CreatePlayer(controller), nullptr);
        // The test program is far larger than the card's PC volume.
        dynamic_cast<FormatCardJob&>(*controller->JobRunner().FindJob(CARD_EVENT_FORMAT))
            .SetProgramPath("");
    }
    void TearDown() override { facade::DestroyController(controller); }

    // Messages up to the end message `endId`: the percentages on the way.
    UiMessage WaitForEnd(int endId, std::vector<int>& progress) {
        UiMessage m;
        while (notifier.Take(m, 120000)) {
            EXPECT_EQ(m.Sender, controller);
            if (m.Id == msg::kToolProgress) progress.push_back(static_cast<int>(m.Value));
            if (m.Id == endId) return m;
        }
        ADD_FAILURE() << "no end message " << endId;
        return m;
    }

    std::string drive;
    QueueNotifier notifier;
    ZRCtrl* controller = nullptr;
};

void ExpectRisingTo100(const std::vector<int>& progress) {
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()))
        << ::testing::PrintToString(progress);
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end());
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(CardToolFacade, FormatSpeedTestAndRemoveFormatPostProgressAndEndWithResults) {
    const auto header = CHeaderTemplate::Build();
    ASSERT_TRUE(facade::Format(drive, header.data(), static_cast<uint32_t>(header.size())));
    // One card operation at a time: a second request is refused while it runs.
    EXPECT_FALSE(facade::SpeedTest(drive));
    std::vector<int> progress;
    UiMessage end = WaitForEnd(msg::kToolDone, progress);
    const auto* formatted = end.PayloadAs<msg::ToolResult>();
    ASSERT_NE(formatted, nullptr);
    EXPECT_TRUE(formatted->Succeeded);
    EXPECT_EQ(formatted->Code, 0);
    ExpectRisingTo100(progress);
    EXPECT_EQ(progress.front(), 5);  // the format's first step
    EXPECT_EQ(controller->m_jobRunning.load(), 0);

    progress.clear();
    ASSERT_TRUE(facade::SpeedTest(drive));
    end = WaitForEnd(msg::kSpeedTestDone, progress);
    const auto* speed = end.PayloadAs<msg::SpeedTestResult>();
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->Result, 0);
    EXPECT_GT(speed->ReadKBps, 0);
    EXPECT_GT(speed->WriteKBps, 0u);
    ExpectRisingTo100(progress);

    progress.clear();
    ASSERT_TRUE(facade::RemoveFormat(drive));
    end = WaitForEnd(msg::kToolDone, progress);
    const auto* removed = end.PayloadAs<msg::ToolResult>();
    ASSERT_NE(removed, nullptr);
    EXPECT_TRUE(removed->Succeeded);
    ExpectRisingTo100(progress);
}

TEST_F(CardToolFacade, AFailedOperationEndsWithItsResultAndAnEmptyDriveIsRefused) {
    EXPECT_FALSE(facade::SpeedTest(""));
    ASSERT_TRUE(facade::SpeedTest("Y:\\"));  // no such card: the test's own failure
    std::vector<int> progress;
    const UiMessage end = WaitForEnd(msg::kSpeedTestDone, progress);
    const auto* speed = end.PayloadAs<msg::SpeedTestResult>();
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->Result, -1);
    EXPECT_EQ(controller->m_jobRunning.load(), 0);
}

TEST_F(CardToolFacade, StopJobWithoutAJobReturnsAtOnce) {
    // The quickest of a few tries, so that a busy machine's scheduling does
    // not count; a sleep or a wait in StopJob would show in every try.
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(facade::StopJob(), 0);
        fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(fastest).count(), 50);
}

}  // namespace
}  // namespace zr::test
