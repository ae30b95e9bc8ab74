// The group jobs open their card and read its slot table on the job's own
// thread: Start returns while the card has not answered, and a card that
// cannot be opened or whose table cannot be read ends the job with 8032, the
// reason among the problems, and nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "JobTestSupport.h"
#include "jobs/CardCallJob.h"
#include "jobs/DeleteGroupJob.h"
#include "jobs/RepairJob.h"
#include "jobs/UnlockGroupJob.h"
#include "platform/FaultInjection.h"
#include "storage/ZrfsLayout.h"
#include "support/CardImageBuilder.h"
#include "support/ProcessImages.h"
#include "support/ReadGate.h"
#include "support/TempDir.h"

namespace zr {
namespace {

using test::Entry;
using test::ReadBytes;
using Step = CSourceBoxCtx::CardFailure::Step;

std::string Stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// Three one-second recordings, the last two locked (flags 0x08), on a card
// registered as a disk.
class JobCardStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::DemoOptions options;
        options.recordings = 3;
        options.seconds = 1;
        // The process's disk table holds ten disks: one image path for all.
        const std::string image = test::ProcessImagePath(0);
        std::filesystem::remove(image);
        auto plans = sim::DemoPlanner::Plan(options);
        for (size_t i = 1; i < plans.size(); ++i) plans[i].lockFlags = 0x08;
        ASSERT_TRUE(card.Make(image, plans)) << card.report.error;
        ASSERT_TRUE(test::ReadSlotBases(card.image, bases, tableAt));
        ASSERT_EQ(bases.size(), 3u);
        host.disk = card.drive->diskNumber;
        host.device = card.drive->volumePath;
        out = dir.File("out");
        std::filesystem::create_directories(out);
    }

    // The boot sector, the table with its lock map and the first sectors of
    // every slot, and the image's modification time.
    std::vector<std::vector<uint8_t>> Snapshot() const {
        std::vector<std::vector<uint8_t>> s;
        s.push_back(ReadBytes(card.image, 0, 1024));
        s.push_back(ReadBytes(card.image, tableAt, 8192 + 512));
        for (uint64_t base : bases) s.push_back(ReadBytes(card.image, base, 1024));
        const std::string stamp = Stamp(card.image);
        s.emplace_back(stamp.begin(), stamp.end());
        return s;
    }

    static void RegisterAll(CSourceBoxCtx& runner) {
        runner.RegisterJob(std::make_unique<DeleteGroupJob>());
        runner.RegisterJob(std::make_unique<UnlockGroupJob>());
        runner.RegisterJob(std::make_unique<RepairJob>());
    }

    std::vector<std::string> Written() const {
        std::vector<std::string> files;
        for (const auto& f : std::filesystem::directory_iterator(out))
            files.push_back(f.path().string());
        return files;
    }

    test::TempDir dir;
    test::SimCard card;
    test::TestJobHost host;
    std::vector<uint64_t> bases;
    uint64_t tableAt = 0;
    std::string out;
};

TEST_F(JobCardStartTest, ACardThatCannotBeOpenedOrReadEndsEveryCardJobWithItsReason) {
    const std::string image = card.image;
    const uint64_t table = tableAt;
    const struct {
        const char* name;
        FaultInjection::Hook fault;
        bool breakLayout;  // the boot signature is wiped before the job
        Step step;
        std::string problem;
    } cases[] = {
        {"open refused",
         [image](FaultInjection::Op op, const std::string& path, uint64_t) {
             const bool open =
                 op == FaultInjection::Op::OpenRead || op == FaultInjection::Op::OpenWrite;
             return open && path == image ? EACCES : 0;
         },
         false, Step::Open, "cannot open the card: Permission denied"},
        {"not the recorder's layout", nullptr, true, Step::Open,
         "cannot open the card: not in the recorder's format"},
        {"table unreadable",
         [image, table](FaultInjection::Op op, const std::string& path, uint64_t offset) {
             return op == FaultInjection::Op::Read && path == image && offset == table ? EIO : 0;
         },
         false, Step::Table, "cannot read the card's table of recordings: Input/output error"},
    };
    const struct {
        int32_t event;
        JobEntry entry;
    } jobs[] = {
        {AVI_EVENT_RECORD_BY_GROUP, Entry(0, 0, 3, out + "/F")},
        {AVI_EVENT_DELETE_BY_GROUP, Entry(1, 1, 2)},
        {AVI_EVENT_UNLOCK_BY_GROUP, Entry(1, 1, 2)},
        {AVI_EVENT_REPAIR_BY_GROUP, Entry(0, 0, 1)},
    };
    for (const auto& c : cases) {
        if (c.breakLayout) {
            const uint8_t blank[2] = {0, 0};
            ASSERT_TRUE(test::CardImageBuilder::Poke(image, 510, blank, sizeof blank));
        }
        const auto before = Snapshot();
        for (const auto& j : jobs) {
            SCOPED_TRACE(std::string(c.name) + ", event " + std::to_string(j.event));
            host.ClearMessages();
            CSourceBoxCtx runner(host);
            RegisterAll(runner);
            {
                ScopedFault fault(c.fault);
                // The job starts; the card fails on the job's thread.
                ASSERT_TRUE(test::RunToEnd(runner, {j.entry}, j.event));
            }
            EXPECT_EQ(host.Values(msg::kError),
                      std::vector<intptr_t>{CSourceBoxCtx::kFailureValue});
            EXPECT_EQ(host.Count(msg::kJobDone), 0);
            EXPECT_EQ(host.Count(msg::kJobProgress), 0);
            EXPECT_EQ(runner.Outcome(), JobOutcome::Failed);
            EXPECT_EQ(runner.LastCardFailure().step, c.step);
            EXPECT_EQ(runner.Problems(), std::vector<std::string>{c.problem});
            EXPECT_TRUE(runner.OutputFiles().empty());
            EXPECT_TRUE(Written().empty());
            EXPECT_EQ(Snapshot(), before);
        }
        if (c.breakLayout) {
            const uint8_t signature[2] = {0x55, 0xAA};
            ASSERT_TRUE(test::CardImageBuilder::Poke(image, 510, signature, sizeof signature));
        }
    }

    // The runner that failed takes the next job on the card as it is now.
    host.ClearMessages();
    CSourceBoxCtx runner(host);
    RegisterAll(runner);
    {
        ScopedFault fault(cases[0].fault);
        ASSERT_TRUE(test::RunToEnd(runner, {jobs[0].entry}, jobs[0].event));
    }
    EXPECT_EQ(runner.LastCardFailure().step, Step::Open);
    ASSERT_TRUE(test::RunToEnd(runner, {jobs[0].entry}, jobs[0].event));
    EXPECT_EQ(runner.Outcome(), JobOutcome::Succeeded);
    EXPECT_EQ(runner.LastCardFailure().step, Step::None);
    EXPECT_TRUE(runner.Problems().empty());
    EXPECT_EQ(runner.OutputFiles().size(), 1u);
    EXPECT_EQ(Written().size(), 1u);
}

// Start does not wait for the card: the read of its boot sector is held and
// Start has returned, the job's thread is the one waiting, and nothing has
// been posted; once the card answers the backup runs to its end.
TEST_F(JobCardStartTest, StartReturnsWhileTheCardOpenIsHeld) {
    CSourceBoxCtx runner(host);
    const JobEntry entry = Entry(0, 0, 1, out + "/F");
    ASSERT_TRUE(runner.SetJob(&entry, 1, AVI_EVENT_RECORD_BY_GROUP, 0));
    {
        test::ReadGate gate(card.image);
        ASSERT_TRUE(runner.Start());
        ASSERT_TRUE(gate.WaitForAReader());
        EXPECT_FALSE(gate.HeldOn(std::this_thread::get_id()));
        EXPECT_TRUE(runner.IsRunning());
        EXPECT_TRUE(host.Messages().empty());
        EXPECT_TRUE(runner.PlayList().empty());
        gate.Open();
        while (runner.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner.Stop(CSourceBoxCtx::kCloseWaitMs);
    EXPECT_EQ(runner.Outcome(), JobOutcome::Succeeded);
    EXPECT_EQ(host.Count(msg::kJobDone), 1);
    EXPECT_EQ(host.Count(msg::kError), 0);
    EXPECT_TRUE(test::ReportedPercents(host.Messages(), true));
    EXPECT_EQ(Written().size(), 1u);
}

// A card operation opens its drive itself: the runner neither opens the
// source's card nor reads its table for it, so a card that fails there does
// not fail the operation.
TEST_F(JobCardStartTest, AJobWithoutTheCardNeitherOpensNorReadsIt) {
    const std::string image = card.image;
    std::atomic<int> touched{0};
    ScopedFault fault([image, &touched](FaultInjection::Op, const std::string& path, uint64_t) {
        if (path != image) return 0;
        touched.fetch_add(1);
        return EACCES;
    });
    CSourceBoxCtx runner(host);
    auto call = std::make_unique<CardCallJob>();
    bool ran = false;
    call->SetBody([&ran](CSourceBoxCtx& r) {
        ran = true;
        r.FinishToolJob(msg::kJobDone, 0, nullptr);
    });
    runner.RegisterJob(std::move(call));
    ASSERT_TRUE(test::RunToEnd(runner, {Entry(0, 0, 0, "/dev/null")}, CARD_EVENT_CALL));
    EXPECT_TRUE(ran);
    EXPECT_EQ(touched.load(), 0);
    EXPECT_EQ(runner.Outcome(), JobOutcome::Succeeded);
    EXPECT_EQ(runner.LastCardFailure().step, Step::None);
    EXPECT_EQ(host.Count(msg::kError), 0);
}

}  // namespace
}  // namespace zr
