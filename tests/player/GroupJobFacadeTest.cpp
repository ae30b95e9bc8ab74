// Group jobs started through the facade run on the controller's job runner
// and report back through the controller's notifier.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/UiMessages.h"
#include "jobs/FATSaveByGroup.h"
#include "platform/DiskTable.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "sim/DemoMaker.h"
#include "storage/DiskFileIO.h"
#include "support/FillingFile.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

// A group backup is refused in three ways: with no controller, with a controller that has no
// player, and with an entry whose path is empty.
TEST(GroupJobFacade, RefusesAnEntryWithoutAPathAndWorksWithoutAController) {
    JobEntry entry;
    EXPECT_FALSE(facade::BackupByGroup(&entry, 1, 0));  // no controller yet
    ZRCtrl* c = facade::CreateController();
    EXPECT_FALSE(facade::BackupByGroup(&entry, 1, 0));  // not current: no player made
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    ASSERT_NE(facade::CreatePlayer(c), nullptr);
    EXPECT_FALSE(facade::BackupByGroup(&entry, 1, 0));  // empty path
    // None of these refusals sets the running flag.
    EXPECT_EQ(c->m_jobRunning.load(), 0);
    facade::DestroyController(c);
}

TEST(GroupJobFacade, BackupOfACardClipEndsWithItsFilesAndTheEndMessage) {
    TempDir dir;
    const std::string image = dir.File("card.img");
    std::vector<sim::RecordingPlan> plans;
    auto clock = sim::RecordingPlan::ForKind(sim::PictureKind::Hd720).startTime;
    for (int i = 0; i < 2; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(sim::PictureKind::Hd720);
        p.seconds = 2;
        p.startTime = clock;
        clock = sim::RecordingPlan::AddSeconds(clock, p.seconds);
        plans.push_back(p);
    }
    sim::DemoReport report;
    // The card image is 4 GiB (4 << 30 bytes) and holds two 2 s HD recordings, the second starting
    // where the first ends.
    ASSERT_TRUE(sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report)) << report.error;
    const char letter = DiskTable::Instance().RegisterSource(image);
    ASSERT_NE(letter, 0);
    const int disk = DiskTable::Instance().FindByLetter(letter)->diskNumber;

    ZRCtrl* c = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    ASSERT_NE(facade::CreatePlayer(c), nullptr);
    EXPECT_EQ(facade::SetSource(c, "car2://" + std::to_string(disk)), 1);
    EXPECT_EQ(c->CardDiskNumber(), disk);
    ASSERT_EQ(facade::OpenCard(std::string(1, letter) + ":", ""), 0);
    facade::SetDevicePath(image);  // the volume the runner dismounts before it reads
    facade::SetSourceKind(2);
    // An empty path loads the card's list, and the load hands its two recordings to the
    // controller's play list.
    ASSERT_EQ(facade::LoadFileList(std::string()), 2);
    ASSERT_EQ(c->PlayList().size(), 2u);  // handed over by the load

    JobEntry entry;
    entry.First = 0;
    entry.Count = 2;
    ASSERT_TRUE(entry.SetPath(dir.File("clip")));
    // The entry covers recordings 0 and 1 and writes under dir/clip.
    ASSERT_TRUE(facade::BackupByGroup(&entry, 1, 0));
    UiMessage m;
    std::vector<int> ids;
    // Messages are read until the end or an error, so the last id read tells how the job ended.
    while (notifier.Take(m, 60000)) {
        ids.push_back(m.Id);
        if (m.Id == msg::kJobDone || m.Id == msg::kError) break;
    }
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), msg::kJobDone) << ::testing::PrintToString(ids);
    // The message's sender is the controller, and the running flag drops back to 0.
    EXPECT_EQ(m.Sender, c);
    EXPECT_EQ(c->m_jobRunning.load(), 0);
    EXPECT_EQ(c->JobRunner().Outcome(), JobOutcome::Succeeded);
    const auto files = c->JobRunner().OutputFiles();
    // Both recordings end up in one output file.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::filesystem::file_size(files[0]) > 0);

    // The KML job reads the GPS blocks through the player's catalogue.
    JobEntry kml;
    kml.Count = 2;
    ASSERT_TRUE(kml.SetPath(dir.File("track")));
    ASSERT_TRUE(facade::KmlByGroup(&kml, 1, 0));
    ids.clear();
    while (notifier.Take(m, 60000)) {
        ids.push_back(m.Id);
        if (m.Id == msg::kJobDone || m.Id == msg::kError) break;
    }
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), msg::kJobDone) << ::testing::PrintToString(ids);
    // The KML output is named from the entry's path with a .kml extension, and it must exceed 200
    // bytes.
    ASSERT_TRUE(std::filesystem::exists(dir.File("track.kml")));
    EXPECT_GT(std::filesystem::file_size(dir.File("track.kml")), 200u);

    // A full disk (every write past the first 400000 bytes fails): the job's
    // message box reaches the notifier, typed, right before the end message.
    auto* backup = dynamic_cast<FATSaveByGroup*>(c->JobRunner().FindJob(AVI_EVENT_RECORD_BY_GROUP));
    ASSERT_NE(backup, nullptr);
    backup->SetFileFactory([] { return std::make_unique<FillingFile>(400000); });
    JobEntry full;
    full.Count = 2;
    ASSERT_TRUE(full.SetPath(dir.File("full")));
    ASSERT_TRUE(facade::BackupByGroup(&full, 1, 0));
    std::vector<UiMessage> seen;
    while (notifier.Take(m, 60000)) {
        seen.push_back(m);
        if (m.Id == msg::kJobDone || m.Id == msg::kError) break;
    }
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back().Id, msg::kJobDone);
    // The job's message box must be the message just before kJobDone.
    const UiMessage& box = seen[seen.size() - 2];
    ASSERT_EQ(box.Id, msg::kJobMessage);
    const auto* notice = box.PayloadAs<msg::JobNotice>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->TextId, 353);
    EXPECT_EQ(notice->Icon, msg::NoticeIcon::Information);
    // A full disk still ends in kJobDone. Only the runner's outcome tells it apart.
    EXPECT_EQ(c->JobRunner().Outcome(), JobOutcome::DiskFull);

    // The card is closed before the controller is destroyed.
    facade::CloseCard();
    facade::DestroyController(c);
}

// A job that runs until it is released (or stopped), and counts its runs.
class HeldJob : public GroupJob {
  public:
    // Runs under any event code it is given, and needs no card.
    explicit HeldJob(int32_t event) : m_event(event) {}
    int32_t EventCode() const override { return m_event; }
    const char* EventName() const override { return "held"; }
    bool NeedsCard() const override { return false; }
    bool Run(CSourceBoxCtx& runner) override {
        runs.fetch_add(1);
        // Polls every 2 ms. If the runner stops first, the loop ends with release still false and
        // the outcome is Stopped.
        while (!release.load() && runner.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        runner.SetOutcome(release.load() ? JobOutcome::Succeeded : JobOutcome::Stopped);
        runner.FinishJob();
        return true;
    }
    // Both fields are atomic because the test thread sets release and reads runs while the
    // runner's thread loops.
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};

  private:
    int32_t m_event;
};

// A second request while a job runs is refused, of whichever kind, and the
// running job goes on to its own end.
TEST(GroupJobFacade, ASecondRequestIsRefusedAndTheRunningJobGoesOn) {
    ZRCtrl* c = facade::CreateController();
    QueueNotifier notifier;
    facade::SetNotifyWindow(c, &notifier, nullptr);
    ASSERT_NE(facade::CreatePlayer(c), nullptr);
    auto held = std::make_unique<HeldJob>(AVI_EVENT_RECORD_BY_GROUP);
    HeldJob* running = held.get();
    // Registered under the backup code, it is what BackupByGroup starts, as runs reaching 1 shows.
    c->JobRunner().RegisterJob(std::move(held));
    // Delete and unlock are held too, so any request accepted by mistake would also just block and
    // not touch files.
    for (int32_t event : {AVI_EVENT_DELETE_BY_GROUP, AVI_EVENT_UNLOCK_BY_GROUP})
        c->JobRunner().RegisterJob(std::make_unique<HeldJob>(event));

    TempDir dir;
    JobEntry entry;
    entry.Count = 1;
    ASSERT_TRUE(entry.SetPath(dir.File("clip")));
    ASSERT_TRUE(facade::BackupByGroup(&entry, 1, 0));
    while (running->runs.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    using Request = bool (*)(const JobEntry*, uint32_t, int32_t);
    const Request requests[] = {facade::BackupByGroup, facade::DeleteByGroup,
                                facade::UnlockByGroup};
    for (Request request : requests) {
        // Each kind is refused while the runner keeps running and the flag stays 1.
        EXPECT_FALSE(request(&entry, 1, 0));
        EXPECT_TRUE(c->JobRunner().IsRunning());
        EXPECT_EQ(c->m_jobRunning.load(), 1);
    }
    // A single run shows that no refused request started the job again.
    EXPECT_EQ(running->runs.load(), 1);
    running->release.store(true);
    UiMessage m;
    std::vector<int> ids;
    while (notifier.Take(m, 10000)) {
        ids.push_back(m.Id);
        if (m.Id == msg::kJobDone || m.Id == msg::kError) break;
    }
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), msg::kJobDone);
    // A released job ends Succeeded, which shows the refused requests did not stop it.
    EXPECT_EQ(c->JobRunner().Outcome(), JobOutcome::Succeeded);  // not stopped
    facade::DestroyController(c);
}

}  // namespace
}  // namespace zr::test
