// The card operations the window hands to the job runner (card open with its
// catalogue, password change and check, firmware upload): each starts at
// once, the caller goes on while the card works, and each ends with its own
// message and result; one card operation runs at a time.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/DiskTable.h"
#include "platform/FaultInjection.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "sim/DemoMaker.h"
#include "storage/CFirmwareImage.h"
#include "storage/FirmwarePreparation.h"
#include "storage/PasswordResult.h"
#include "storage/ZrfsLayout.h"
#include "support/ReadGate.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

class CardCallFacade : public ::testing::Test {
  protected:
    void SetUp() override {
        image = dir.File("card.img");
        const auto plans = sim::RecordingPlan::Series(sim::PictureKind::HalfHeightNtsc, 3, 1, 4);
        sim::DemoReport report;
        ASSERT_TRUE(sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report)) << report.error;
        const char letter = DiskTable::Instance().RegisterSource(image);
        ASSERT_NE(letter, 0);
        drive = std::string(1, letter) + ":";
        controller = facade::CreateController();
        facade::SetNotifyWindow(controller, &notifier, nullptr);
        ASSERT_NE(facade::CreatePlayer(controller), nullptr);
        facade::SetSourceKind(2);
    }
    void TearDown() override {
        facade::CloseCard();
        facade::DestroyController(controller);
    }

    UiMessage WaitForEnd(int endId) {
        UiMessage m;
        while (notifier.Take(m, 120000))
            if (m.Id == endId) return m;
        ADD_FAILURE() << "no end message " << endId;
        return m;
    }
    int32_t PasswordCode(const std::string& oldPassword, const std::string& newPassword) {
        EXPECT_TRUE(facade::StartPasswordChange(drive, oldPassword, newPassword));
        const UiMessage rEnd = WaitForEnd(msg::kPasswordDone);
        const auto* r = rEnd.PayloadAs<msg::ToolResult>();
        return r ? r->Code : 1;
    }
    std::vector<std::string> OpenWithoutPassword() {
        EXPECT_TRUE(facade::StartPasswordScan({drive, "Y:"}));
        const UiMessage scanEnd = WaitForEnd(msg::kPasswordScanDone);
        const auto* scan = scanEnd.PayloadAs<msg::PasswordScan>();
        return scan ? scan->OpenDrives : std::vector<std::string>{"no payload"};
    }

    TempDir dir;
    std::string image;
    std::string drive;
    QueueNotifier notifier;
    ZRCtrl* controller = nullptr;
};

TEST_F(CardCallFacade, TheCardOpensOnTheRunnerWhileTheCallerGoesOn) {
    {
        ReadGate gate(image);
        ASSERT_TRUE(facade::StartCardOpen(drive, ""));
        // The reader is held: the open is under way, and the caller is here.
        ASSERT_TRUE(gate.WaitForAReader());
        EXPECT_EQ(notifier.Pending(), 0u);
        EXPECT_NE(controller->m_jobRunning.load(), 0);
        // One card operation at a time.
        EXPECT_FALSE(facade::StartPasswordScan({drive}));
        EXPECT_FALSE(facade::StartCardOpen(drive, ""));
        gate.Open();
        const UiMessage end = WaitForEnd(msg::kCardOpened);
        const auto* report = end.PayloadAs<msg::CardOpenReport>();
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->Outcome.result, CardOpenResult::Opened);
        EXPECT_EQ(report->FileCount, 3);
        EXPECT_EQ(end.Value, 3);
        EXPECT_TRUE(report->TimeZonePassed);
    }
    EXPECT_EQ(controller->m_jobRunning.load(), 0);
    // The catalogue is the player's and the jobs': the window reads it next.
    int status = 0;
    EXPECT_NE(facade::First(&status), nullptr);
    EXPECT_EQ(controller->PlayList().size(), 3u);
    EXPECT_TRUE(facade::IsMounted());
}

// After a job changed the card, its table and catalogue are read again on
// the runner: the caller goes on meanwhile and the end carries the entries.
TEST_F(CardCallFacade, TheSourceIsReadAgainOnTheRunner) {
    ASSERT_TRUE(facade::StartCardOpen(drive, ""));
    ASSERT_EQ(WaitForEnd(msg::kCardOpened).Value, 3);
    {
        ReadGate gate(image);
        ASSERT_TRUE(facade::StartSourceReload({}));
        ASSERT_TRUE(gate.WaitForAReader());
        EXPECT_EQ(notifier.Pending(), 0u);
        EXPECT_NE(controller->m_jobRunning.load(), 0);
        EXPECT_FALSE(facade::StartSourceReload({}));
        EXPECT_FALSE(facade::StartPasswordScan({drive}));
        // The catalogue being read again is not copied for a lookup.
        EXPECT_FALSE(facade::StartTrackRead(0, 1, 0.5));
        EXPECT_FALSE(facade::StartEventSearch(ClipList{}, 0.5));
        gate.Open();
        EXPECT_EQ(WaitForEnd(msg::kSourceReloaded).Value, 3);
    }
    EXPECT_EQ(controller->m_jobRunning.load(), 0);
    EXPECT_EQ(controller->PlayList().size(), 3u);
    // A card no longer mounted: its table cannot be read.
    facade::CloseCard();
    ASSERT_TRUE(facade::StartSourceReload({}));
    EXPECT_LE(WaitForEnd(msg::kSourceReloaded).Value, 0);
}

TEST_F(CardCallFacade, PasswordChangeScanAndAProtectedOpen) {
    EXPECT_EQ(OpenWithoutPassword(), std::vector<std::string>{drive});
    EXPECT_EQ(PasswordCode("", "secret"), 0);
    EXPECT_EQ(OpenWithoutPassword(), std::vector<std::string>{});
    EXPECT_EQ(PasswordResults::FromSet(PasswordCode("wrong", "")),
              PasswordResult::OldPasswordWrong);

    ASSERT_TRUE(facade::StartCardOpen(drive, ""));
    const UiMessage refusedEnd = WaitForEnd(msg::kCardOpened);
    const auto* refused = refusedEnd.PayloadAs<msg::CardOpenReport>();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->Outcome.result, CardOpenResult::WrongPassword);
    EXPECT_TRUE(refused->Outcome.passwordStage);
    EXPECT_EQ(refused->FileCount, 0);
    EXPECT_FALSE(refused->TimeZonePassed);
    EXPECT_FALSE(facade::IsMounted());

    ASSERT_TRUE(facade::StartCardOpen(drive, "secret"));
    const UiMessage openedEnd = WaitForEnd(msg::kCardOpened);
    const auto* opened = openedEnd.PayloadAs<msg::CardOpenReport>();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Outcome.result, CardOpenResult::Opened);
    EXPECT_EQ(opened->FileCount, 3);
    facade::CloseCard();

    EXPECT_EQ(PasswordCode("secret", ""), 0);
    EXPECT_EQ(OpenWithoutPassword(), std::vector<std::string>{drive});
}

// The start-up search checks the drives in order on the runner and names the
// first that opens with the password given; a drive that does not open (a
// missing one, a wrong password) is passed over.
TEST_F(CardCallFacade, TheStartUpSearchNamesTheFirstDriveThatOpens) {
    const auto search = [this](std::vector<std::string> drives, const std::string& password) {
        EXPECT_TRUE(facade::StartCardSearch(std::move(drives), password));
        const UiMessage end = WaitForEnd(msg::kCardSearchDone);
        const auto* found = end.PayloadAs<msg::PasswordScan>();
        EXPECT_EQ(end.Value, found ? static_cast<intptr_t>(found->OpenDrives.size()) : -1);
        return found ? found->OpenDrives : std::vector<std::string>{"no payload"};
    };
    EXPECT_FALSE(facade::StartCardSearch({}, ""));
    EXPECT_EQ(search({"Y:", drive, drive}, ""), std::vector<std::string>{drive});
    EXPECT_EQ(search({"Y:"}, ""), std::vector<std::string>{});
    // The source dialog's check: every drive that opens without a password.
    ASSERT_TRUE(facade::StartSourceCheck({"Y:", drive, drive}));
    const UiMessage checked = WaitForEnd(msg::kSourceCheckDone);
    ASSERT_NE(checked.PayloadAs<msg::PasswordScan>(), nullptr);
    EXPECT_EQ(checked.PayloadAs<msg::PasswordScan>()->OpenDrives,
              (std::vector<std::string>{drive, drive}));
    EXPECT_EQ(PasswordCode("", "secret"), 0);
    EXPECT_EQ(search({drive}, ""), std::vector<std::string>{});
    EXPECT_EQ(search({"Y:", drive}, "secret"), std::vector<std::string>{drive});
    {
        ReadGate gate(image);
        ASSERT_TRUE(facade::StartCardSearch({drive}, "secret"));
        ASSERT_TRUE(gate.WaitForAReader());
        EXPECT_EQ(notifier.Pending(), 0u);
        EXPECT_FALSE(facade::StartTimeZoneRead(drive)) << "one card operation at a time";
        gate.Open();
        WaitForEnd(msg::kCardSearchDone);
    }
    EXPECT_EQ(controller->m_jobRunning.load(), 0);
}

// The card's stored time zone is read on the runner; a card without one, or a
// drive that cannot be read, reports none.
TEST_F(CardCallFacade, TheCardsTimeZoneIsReadOnTheRunner) {
    const auto read = [this](const std::string& which) {
        EXPECT_TRUE(facade::StartTimeZoneRead(which));
        const UiMessage end = WaitForEnd(msg::kTimeZoneRead);
        const auto* report = end.PayloadAs<msg::CardTimeZoneReport>();
        return report ? *report : msg::CardTimeZoneReport{};
    };
    ASSERT_GE(facade::SetTimeZone(drive, -5), 0);
    msg::CardTimeZoneReport west = read(drive);
    EXPECT_EQ(west.Drive, drive);
    EXPECT_TRUE(west.Stored);
    EXPECT_EQ(west.Hours, -5);
    ASSERT_GE(facade::SetTimeZone(drive, 9), 0);
    EXPECT_EQ(read(drive).Hours, 9);
    const msg::CardTimeZoneReport missing = read("Y:");
    EXPECT_EQ(missing.Drive, "Y:");
    EXPECT_FALSE(missing.Stored);
    EXPECT_FALSE(facade::StartTimeZoneRead(""));
}

TEST_F(CardCallFacade, FirmwareUploadRunsOnTheRunnerAndOnlyAPreparedImageStarts) {
    std::vector<uint8_t> bytes(700000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    std::memset(&bytes[688632], 0, 4);
    zrfs::PutLe32(&bytes[4092], CFirmwareImage::BodySum(bytes));
    PreparedFirmware firmware = FirmwarePreparation::Prepare(bytes);
    ASSERT_TRUE(firmware.Ready());

    EXPECT_FALSE(facade::StartFirmwareUpload(drive, PreparedFirmware{}));
    ASSERT_TRUE(facade::StartFirmwareUpload(drive, firmware));
    const UiMessage rEnd = WaitForEnd(msg::kFirmwareDone);
    const auto* r = rEnd.PayloadAs<msg::ToolResult>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(FirmwarePreparation::FromUpload(r->Code), FirmwareResult::Uploaded);
    EXPECT_TRUE(r->Succeeded);

    ASSERT_TRUE(facade::StartFirmwareUpload("Y:", firmware));
    const UiMessage missingEnd = WaitForEnd(msg::kFirmwareDone);
    const auto* missing = missingEnd.PayloadAs<msg::ToolResult>();
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(FirmwarePreparation::FromUpload(missing->Code), FirmwareResult::CardProblem);
}

}  // namespace
}  // namespace zr::test
