// The toolbox and the source dialog on simulated card images: control states
// on open, format and remove format as jobs of the controller with their
// progress in order, password set and clear with their messages, firmware
// accepted and refused, the speed test, No writes nothing (byte for byte),
// the message of every job result, the language switch and the time-zone
// text.
// First: a member of it is named like a Qt keyword macro.
#include "sim/DemoMaker.h"

#include <fcntl.h>
#include <unistd.h>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "app/AppTestSupport.h"
#include "app/CAppSettings.h"
#include "app/CFileChooser.h"
#include "app/CFormatDlg.h"
#include "app/CMessageBox.h"
#include "app/CQtNotifier.h"
#include "app/CSkinButton.h"
#include "app/CSourcegetDlg.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "platform/CardDrives.h"
#include "platform/DiskTable.h"
#include "platform/FaultInjection.h"
#include "player/ZR.h"
#include "storage/CDiskSystem.h"
#include "support/ReadGate.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;
using zr::app::uitest::BoxRecorder;
using zr::app::uitest::WaitUntil;

namespace {

std::filesystem::file_time_type Stamp(const std::string& path) {
    return std::filesystem::last_write_time(path);
}

// The ranges of a sparse image that hold data.
std::vector<std::pair<off_t, off_t>> Extents(int fd) {
    std::vector<std::pair<off_t, off_t>> out;
    for (off_t at = 0;;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        out.emplace_back(data, hole);
        at = hole;
    }
    return out;
}

// Byte-for-byte equality of two sparse images of one size, reading only
// where either holds data (holes read as zeros).
bool SameImage(const std::string& a, const std::string& b) {
    if (std::filesystem::file_size(a) != std::filesystem::file_size(b)) return false;
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    std::vector<std::pair<off_t, off_t>> ranges;
    if (same) {
        ranges = Extents(fa);
        const auto more = Extents(fb);
        ranges.insert(ranges.end(), more.begin(), more.end());
    }
    std::string x(1 << 20, '\0');
    std::string y(1 << 20, '\0');
    for (const auto& [begin, end] : ranges) {
        for (off_t at = begin; same && at < end;) {
            const size_t n = static_cast<size_t>(std::min<off_t>(end - at, 1 << 20));
            same = ::pread(fa, x.data(), n, at) == static_cast<ssize_t>(n) &&
                   ::pread(fb, y.data(), n, at) == static_cast<ssize_t>(n) &&
                   std::memcmp(x.data(), y.data(), n) == 0;
            at += static_cast<off_t>(n);
        }
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

// A copy that keeps the holes (a 3 GiB card holds a few MiB of data).
bool CopySparse(const std::string& from, const std::string& to) {
    return QProcess::execute(QStringLiteral("cp"),
                             {QStringLiteral("--sparse=always"), QString::fromStdString(from),
                              QString::fromStdString(to)}) == 0;
}

struct ExpectedBox {
    int text = 0;  // a table number; 314 stands for the drive hint
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<ExpectedBox>)

class ToolboxTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<CAppSettings> m_settings;
    ZRCtrl* m_ctrl = nullptr;
    std::string m_card;  // a 3 GiB sparse card, formatted, no password
    char m_letter = 0;
    // The controller's messages reach the open toolbox as the window hands
    // them on; the rest are counted as declined.
    std::unique_ptr<CQtNotifier> m_notifier;
    CFormatDlg* m_open = nullptr;
    CSourcegetDlg* m_openSource = nullptr;  // the source dialog, likewise
    int m_declined = 0;
    // Declined end messages only: a job's late progress is declined too, but
    // the job is over only once its end has come.
    int m_endsDeclined = 0;
    std::vector<int> m_progressSeen;

    std::string Drive() const { return std::string(1, m_letter) + ":"; }

    void Follow(CFormatDlg* dlg) {
        m_open = dlg;
        m_progressSeen.clear();
        m_declined = 0;
        m_endsDeclined = 0;
    }

    // The card named by its image, never by the drive letter.
    QString DiskHint(char letter) const {
        const auto entry = DiskTable::Instance().FindByLetter(letter);
        return entry ? QStringLiteral("Please make sure your disk is %1 .")
                           .arg(QString::fromStdString(entry->volumePath))
                     : QString();
    }

    // The toolbox of the test card, followed, once its check of which drives
    // open without a password (a job) has ended.
    std::unique_ptr<CFormatDlg> Toolbox() {
        CFormatDlg::Input input;
        input.recentSource = std::string(1, m_letter) + ":";
        auto dlg = std::make_unique<CFormatDlg>(input, *m_settings);
        Follow(dlg.get());
        if (!WaitUntil([&] { return !dlg->JobRunning(); })) return nullptr;
        return dlg;
    }
    // Follows the source dialog's check of the cards' passwords to its end.
    bool Checked(CSourcegetDlg& dlg) {
        m_openSource = &dlg;
        return WaitUntil([&] { return !dlg.CheckingPasswords(); });
    }
    // Runs a toolbox action to the end of the card job it started.
    static bool RunToEnd(CFormatDlg* dlg, void (CFormatDlg::*action)()) {
        (dlg->*action)();
        return WaitUntil([dlg] { return !dlg->JobRunning(); });
    }

  private slots:
    void initTestCase() {
        m_dir = std::make_unique<test::TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir->File("config")));
        m_settings = std::make_unique<CAppSettings>();
        QVERIFY(m_settings->WriteShowInfo(false));
        m_ctrl = facade::CreateController();
        QVERIFY(m_ctrl);
        m_notifier = std::make_unique<CQtNotifier>();
        // The toolbox's own receivers, counting what the open dialog declined.
        connect(m_notifier.get(), &CQtNotifier::toolProgress, this, [this](int percent) {
            m_progressSeen.push_back(percent);
            if (!m_open || !m_open->OnToolProgress(percent)) ++m_declined;
        });
        connect(m_notifier.get(), &CQtNotifier::toolEnded, this,
                [this](const msg::ToolResult& result) {
                    if (m_open && m_open->OnToolEnded(result)) return;
                    ++m_declined;
                    ++m_endsDeclined;
                });
        connect(m_notifier.get(), &CQtNotifier::speedTestEnded, this,
                [this](const msg::SpeedTestResult& result) {
                    if (m_open && m_open->OnSpeedTestEnded(result)) return;
                    ++m_declined;
                    ++m_endsDeclined;
                });
        connect(m_notifier.get(), &CQtNotifier::firmwareEnded, this,
                [this](const msg::ToolResult& result) {
                    if (!m_open || !m_open->OnFirmwareEnded(result)) ++m_declined;
                });
        connect(m_notifier.get(), &CQtNotifier::passwordChanged, this,
                [this](const msg::ToolResult& result) {
                    if (!m_open || !m_open->OnPasswordChanged(result)) ++m_declined;
                });
        connect(m_notifier.get(), &CQtNotifier::passwordScanEnded, this,
                [this](const msg::PasswordScan& scan) {
                    if (!m_open || !m_open->OnPasswordScanEnded(scan)) ++m_declined;
                });
        connect(m_notifier.get(), &CQtNotifier::sourceCheckEnded, this,
                [this](const msg::PasswordScan& scan) {
                    if (!m_openSource || !m_openSource->OnSourceCheckEnded(scan)) ++m_declined;
                });
        connect(m_notifier.get(), &CQtNotifier::timeZoneRead, this,
                [this](const msg::CardTimeZoneReport& report) {
                    if (!m_open || !m_open->OnTimeZoneRead(report)) ++m_declined;
                });
        facade::SetNotifyWindow(m_ctrl, m_notifier.get(), nullptr);
        // The card operations go through the current controller.
        QVERIFY(facade::CreatePlayer(m_ctrl));
    }
    void cleanupTestCase() {
        facade::DestroyPlayer();
        facade::DestroyController(m_ctrl);
        m_notifier.reset();
    }
    void cleanup() {
        CMessageBox::SetHook({});
        CFileChooser::SetHook({});
        m_open = nullptr;
        m_openSource = nullptr;
    }

    // Runs first: no card reader and no image in the disk table.
    void withoutDrivesTheMaintenanceButtonsDoNothing() {
        bool anyRemovable = false;
        for (const DiskEntry& e : CardDrives::Discover()) anyRemovable |= e.present;
        if (anyRemovable) QSKIP("this machine has a removable drive");
        BoxRecorder boxes(QMessageBox::Yes);
        CFormatDlg dlg(CFormatDlg::Input{}, *m_settings);
        QCOMPARE(dlg.DriveList()->count(), 0);
        QVERIFY(dlg.OldPassword()->isEnabled());
        dlg.FormatCard();
        dlg.RemoveFormat();
        dlg.UploadFirmware();
        dlg.SpeedTest();
        QVERIFY(boxes.shown.empty());
        QVERIFY(!dlg.JobRunning());
        // The source dialog: an empty DISK list and Open says "select the disk".
        CSourcegetDlg source(CSourcegetDlg::Input{}, *m_settings);
        QVERIFY(Checked(source));
        QCOMPARE(source.DriveList()->count(), 0);
        QVERIFY(!source.PasswordBox()->isEnabled());
        source.Apply();
        QVERIFY(boxes.Showed(304));
        QCOMPARE(source.result(), int(QDialog::Rejected));
    }

    void sourceDialogAddsACardImageAndHandsBackItsRecord() {
        m_card = m_dir->File("card.img");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeCard(m_card, 3ull << 30, {}, report), report.error.c_str());
        CFileChooser::SetHook(
            [&](const FileChooserRequest&) { return QString::fromStdString(m_card); });
        CSourcegetDlg dlg(CSourcegetDlg::Input{true, ""}, *m_settings);
        QVERIFY(Checked(dlg));
        // With no card listed the window's scan decides; a listed card by
        // its own password.
        const QString listed = dlg.DriveList()->currentData().toString();
        QCOMPARE(dlg.PasswordBox()->isEnabled(),
                 listed.isEmpty() || facade::CheckPassword(listed.toStdString(), "") != 0);
        dlg.OpenCardImage();
        QVERIFY(Checked(dlg));
        QCOMPARE(dlg.DriveList()->count(), 1);
        QVERIFY(dlg.DriveList()->currentText().contains(QStringLiteral("card.img")));
        QVERIFY(dlg.DriveList()->currentText().contains(QStringLiteral("3.0 GiB")));
        dlg.PasswordBox()->setText(QStringLiteral("1234"));
        dlg.Apply();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const SourceRecord& r = dlg.Record();
        QCOMPARE(r.mode, 'C');
        m_letter = dlg.DriveList()->currentData().toString()[0].toLatin1();
        const auto entry = DiskTable::Instance().FindByLetter(m_letter);
        QVERIFY(entry.has_value());
        QCOMPARE(r.cardUrl, "car2://" + std::to_string(entry->diskNumber));
        QCOMPARE(r.devicePath, entry->volumePath);
        QCOMPARE(r.password, std::string("1234"));
        QCOMPARE(r.recentSources, std::vector<std::string>{std::string(1, m_letter) + ":"});
        // Next time the recent source is preselected.
        CSourcegetDlg again(CSourcegetDlg::Input{false, r.recentSources[0]}, *m_settings);
        QVERIFY(Checked(again));
        QCOMPARE(again.DriveList()->currentData().toString().toStdString(), r.recentSources[0]);
    }

    // An image added in the dialog, or another card chosen, decides the
    // password box by its own password.
    void sourceDialogPasswordBoxFollowsTheChosenCard() {
        const std::string locked = m_dir->File("locked.img");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeCard(locked, 3ull << 30, {}, report), report.error.c_str());
        const char letter = DiskTable::Instance().RegisterSource(locked);
        QVERIFY(letter != 0);
        const std::string drive = std::string(1, letter) + ":";
        QCOMPARE(facade::SetPassword(drive, "", "4321"), 0);
        QVERIFY(facade::CheckPassword(drive, "") != 0);
        // The window's scan found no password card.
        CSourcegetDlg dlg(CSourcegetDlg::Input{false, Drive()}, *m_settings);
        QVERIFY(Checked(dlg));
        QVERIFY(!dlg.PasswordBox()->isEnabled());
        CFileChooser::SetHook(
            [&](const FileChooserRequest&) { return QString::fromStdString(locked); });
        dlg.OpenCardImage();
        QVERIFY(Checked(dlg));
        QCOMPARE(dlg.DriveList()->currentData().toString().toStdString(), drive);
        QVERIFY(dlg.PasswordBox()->isEnabled());
        // Back to the card without a password, and again to the locked one.
        dlg.DriveList()->setCurrentIndex(
            dlg.DriveList()->findData(QString::fromStdString(Drive())));
        QVERIFY(!dlg.PasswordBox()->isEnabled());
        dlg.DriveList()->setCurrentIndex(dlg.DriveList()->findData(QString::fromStdString(drive)));
        QVERIFY(dlg.PasswordBox()->isEnabled());
        dlg.PasswordBox()->setText(QStringLiteral("4321"));
        dlg.Apply();
        QCOMPARE(dlg.Record().password, std::string("4321"));
        QCOMPARE(facade::CheckPassword(drive, "4321"), 0);
    }

    // The source dialog asks the cards for their passwords on the job
    // runner: while a reader has not answered, the dialog handles events and
    // its password box stays usable; the answer then decides the box, and
    // the window's "password needed" with it.
    void sourceDialogStaysResponsiveWhileTheCardsAreAsked() {
        const std::string locked = m_dir->File("asked.img");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeCard(locked, 3ull << 30, {}, report), report.error.c_str());
        const char letter = DiskTable::Instance().RegisterSource(locked);
        QVERIFY(letter != 0);
        const std::string drive = std::string(1, letter) + ":";
        QCOMPARE(facade::SetPassword(drive, "", "77"), 0);
        m_declined = 0;
        std::unique_ptr<CSourcegetDlg> dlg;
        {
            test::ReadGate gate(locked);
            dlg = std::make_unique<CSourcegetDlg>(CSourcegetDlg::Input{false, drive}, *m_settings);
            m_openSource = dlg.get();
            QVERIFY(dlg->CheckingPasswords());
            QVERIFY(gate.WaitForAReader());
            bool timerRan = false;
            QTimer::singleShot(0, this, [&] { timerRan = true; });
            QVERIFY(WaitUntil([&] { return timerRan; }));
            QVERIFY(dlg->CheckingPasswords());
            QCOMPARE(dlg->DriveList()->currentData().toString().toStdString(), drive);
            QVERIFY(dlg->PasswordBox()->isEnabled());
            gate.Open();
            QVERIFY(Checked(*dlg));
        }
        // The test card opens without a password: the locked one keeps its
        // box, the other has none, and no card needs one everywhere.
        QVERIFY(dlg->PasswordBox()->isEnabled());
        QVERIFY(!dlg->PasswordNeeded());
        dlg->DriveList()->setCurrentIndex(
            dlg->DriveList()->findData(QString::fromStdString(Drive())));
        QVERIFY(!dlg->PasswordBox()->isEnabled());
        QCOMPARE(facade::SetPassword(drive, "77", ""), 0);
        QCOMPARE(m_declined, 0);
    }

    void sourceDialogFileChoiceBecomesAListAndAnEmptyBoxStaysOpen() {
        CSourcegetDlg dlg(CSourcegetDlg::Input{}, *m_settings);
        QVERIFY(Checked(dlg));  // its check holds the runner until it ends
        dlg.FileRadio()->click();
        dlg.Apply();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(dlg.Mode(), 'F');
        const QString avi = QString::fromStdString(m_dir->File("x.AVI"));
        std::ofstream(avi.toStdString()) << "x";
        CFileChooser::SetHook([&](const FileChooserRequest& r) {
            // The filter takes .avi in any case.
            return r.filter.contains(QStringLiteral("[aA][vV][iI]")) ? avi : QString();
        });
        dlg.ChooseFile();
        dlg.Apply();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.Record().mode, 'L');
        QCOMPARE(dlg.Record().playListAddition, avi.toStdString());
    }

    void timeZoneText_data() {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("east") << 8 << QStringLiteral(" GMT +8");
        QTest::newRow("west stored as byte") << 251 << QStringLiteral(" GMT -5");
        QTest::newRow("none") << 0 << QString();
    }
    void timeZoneText() {
        QFETCH(int, zone);
        QFETCH(QString, suffix);
        const QString text = CFormatDlg::TimeZoneText(zone);
        if (suffix.isEmpty())
            QVERIFY(text.isEmpty());
        else
            QCOMPARE(text, LoadText(134) + suffix);
    }

    void theCardsTimeZoneIsShown_data() {
        QTest::addColumn<int>("zone");
        QTest::newRow("east") << 8;
        QTest::newRow("west") << -5;
    }
    void theCardsTimeZoneIsShown() {
        QFETCH(int, zone);
        const std::string drive = std::string(1, m_letter) + ":";
        QVERIFY(facade::SetTimeZone(drive, static_cast<int8_t>(zone)) >= 0);
        int8_t stored = 0;
        QVERIFY(facade::CardTimeZone(drive, stored));
        QCOMPARE(int(stored), zone);
        auto dlg = Toolbox();
        QCOMPARE(dlg->SelectedDrive(), QString::fromStdString(drive));
        QVERIFY(!dlg->TimeZoneLabel()->text().isEmpty());
        QCOMPARE(dlg->TimeZoneLabel()->text(), CFormatDlg::TimeZoneText(zone));
    }

    // The card's zone is read on the job runner: while its reader has not
    // answered, the dialog handles events, shows the zone it had and keeps
    // the card's buttons off; the read's end shows the card's zone.
    void theToolboxStaysResponsiveWhileTheCardsTimeZoneIsRead() {
        const std::string drive = Drive();
        QVERIFY(facade::SetTimeZone(drive, 3) >= 0);
        auto dlg = Toolbox();
        QVERIFY(dlg);
        QCOMPARE(dlg->TimeZoneLabel()->text(), CFormatDlg::TimeZoneText(3));
        QVERIFY(facade::SetTimeZone(drive, -7) >= 0);
        {
            test::ReadGate gate(m_card);
            dlg->ReadCardTimeZone();
            QVERIFY(dlg->JobRunning());
            QVERIFY(gate.WaitForAReader());
            bool timerRan = false;
            QTimer::singleShot(0, this, [&] { timerRan = true; });
            QVERIFY(WaitUntil([&] { return timerRan; }));
            QVERIFY(dlg->JobRunning());
            QCOMPARE(dlg->TimeZoneLabel()->text(), CFormatDlg::TimeZoneText(3));
            QVERIFY(!dlg->FormatButton()->isEnabled());
            QVERIFY(!dlg->PasswordButton()->isEnabled());
            // Only a read: the dialog may close meanwhile.
            QVERIFY(!dlg->HoldsTheCard());
            gate.Open();
            QVERIFY(WaitUntil([&] { return !dlg->JobRunning(); }));
        }
        QCOMPARE(dlg->TimeZoneLabel()->text(), CFormatDlg::TimeZoneText(-7));
        QVERIFY(dlg->FormatButton()->isEnabled());
        QCOMPARE(m_declined, 0);
    }

    void noPasswordCardDisablesOldBoxAndPasswordSetAndClearWork() {
        BoxRecorder boxes(QMessageBox::Yes);
        auto dlg = Toolbox();
        QVERIFY2(dlg->NoPasswordCard(),
                 qPrintable(QStringLiteral("%1 drives, selected %2, check %3")
                                .arg(dlg->DriveList()->count())
                                .arg(dlg->SelectedDrive())
                                .arg(facade::CheckPassword(std::string(1, m_letter) + ":", ""))));
        QVERIFY(!dlg->OldPassword()->isEnabled());
        const std::string drive = std::string(1, m_letter) + ":";
        // Mismatch and missing confirmation are refused before any write.
        dlg->NewPassword()->setText(QStringLiteral("1234"));
        QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::SetPassword));
        QVERIFY(boxes.Showed(317));
        dlg->NewPassword()->setText(QStringLiteral("1234"));
        dlg->ConfirmPassword()->setText(QStringLiteral("4321"));
        QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::SetPassword));
        QVERIFY(boxes.Showed(319));
        QCOMPARE(facade::CheckPassword(drive, ""), 0);
        dlg->NewPassword()->setText(QStringLiteral("1234"));
        dlg->ConfirmPassword()->setText(QStringLiteral("1234"));
        QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::SetPassword));
        QVERIFY(boxes.Showed(316));
        // A success is captioned as the information it is, not as a warning.
        for (const MessageBoxRequest& r : boxes.shown)
            if (r.text == LoadText(316)) {
                QCOMPARE(r.icon, QMessageBox::Information);
                QVERIFY(r.caption != LoadText(147));
            }
        QVERIFY(dlg->OldPassword()->isEnabled());
        QVERIFY(dlg->NewPassword()->text().isEmpty());
        QCOMPARE(facade::CheckPassword(drive, "1234"), 0);
        QCOMPARE(facade::CheckPassword(drive, "9999"), -4);
        // Wrong old password, then no old password.
        dlg->OldPassword()->setText(QStringLiteral("0000"));
        QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::SetPassword));
        QVERIFY(boxes.Showed(320));
        dlg->NewPassword()->setText(QStringLiteral("5678"));
        dlg->ConfirmPassword()->setText(QStringLiteral("5678"));
        QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::SetPassword));
        QVERIFY(boxes.Showed(318));
        // Clearing it.
        dlg->OldPassword()->setText(QStringLiteral("1234"));
        QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::SetPassword));
        QCOMPARE(facade::CheckPassword(drive, ""), 0);
        QVERIFY(!dlg->OldPassword()->isEnabled());
    }

    void firmwareRefusedAndAccepted() {
        BoxRecorder boxes(QMessageBox::Yes);
        const std::string small = m_dir->File("small.bin");
        std::ofstream(small, std::ios::binary) << std::string(655359, 'x');
        const std::string good = m_dir->File("good.bin");
        {
            std::string image(700000, '\0');
            std::mt19937 rng(7);
            for (char& c : image) c = static_cast<char>(rng());
            image.replace(0, 6, "ZRBOOT");
            std::ofstream(good, std::ios::binary) << image;
        }
        std::string chosen = small;
        CFileChooser::SetHook(
            [&](const FileChooserRequest&) { return QString::fromStdString(chosen); });
        auto dlg = Toolbox();
        const auto before = Stamp(m_card);
        QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::UploadFirmware));
        QVERIFY(boxes.Showed(311));
        QVERIFY(boxes.Showed(313));
        QVERIFY(Stamp(m_card) == before);
        chosen = good;
        dlg = Toolbox();
        QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::UploadFirmware));
        QVERIFY(boxes.Showed(312));
    }

    // The upload runs on the job runner: while the card has not answered the
    // toolbox keeps handling events, its card buttons wait and the bar runs;
    // the result comes with the upload's end.
    void firmwareUploadLeavesTheToolboxResponsive() {
        BoxRecorder boxes(QMessageBox::Yes);
        const std::string good = m_dir->File("held.bin");
        {
            std::string image(700000, '\0');
            std::mt19937 rng(9);
            for (char& c : image) c = static_cast<char>(rng());
            image.replace(0, 6, "ZRBOOT");
            std::ofstream(good, std::ios::binary) << image;
        }
        CFileChooser::SetHook(
            [&](const FileChooserRequest&) { return QString::fromStdString(good); });
        auto dlg = Toolbox();
        QVERIFY(dlg);
        {
            test::ReadGate gate(m_card);
            dlg->UploadFirmware();
            QVERIFY(dlg->JobRunning());
            QVERIFY(gate.WaitForAReader());
            bool timerRan = false;
            QTimer::singleShot(0, dlg.get(), [&] { timerRan = true; });
            QVERIFY(WaitUntil([&] { return timerRan; }));
            QVERIFY(dlg->JobRunning());
            QVERIFY(!boxes.Showed(312));
            for (QPushButton* b : {dlg->FormatButton(), dlg->RemoveButton(), dlg->FirmwareButton(),
                                   dlg->PasswordButton()})
                QVERIFY(!b->isEnabled());
            QVERIFY(!dlg->Progress()->isHidden());
            // It stays open while the card is written.
            QSignalSpy finished(dlg.get(), &QDialog::finished);
            static_cast<QDialog*>(dlg.get())->reject();
            QCOMPARE(finished.count(), 0);
            QVERIFY(dlg->JobRunning());
            gate.Open();
            QVERIFY(WaitUntil([&] { return !dlg->JobRunning(); }));
        }
        QVERIFY2(boxes.Showed(312), qPrintable(boxes.LastText()));
        QVERIFY(dlg->Progress()->isHidden());
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    }

    // A card whose writes fail: the firmware and password boxes carry the
    // failed step and the system's reason under the recorder's text.
    void failedCardWritesShowTheSystemsReason() {
        BoxRecorder boxes(QMessageBox::Yes);
        const std::string image = m_dir->File("reason.bin");
        {
            std::string bytes(700000, '\0');
            std::mt19937 rng(11);
            for (char& c : bytes) c = static_cast<char>(rng());
            bytes.replace(0, 6, "ZRBOOT");
            std::ofstream(image, std::ios::binary) << bytes;
        }
        CFileChooser::SetHook(
            [&](const FileChooserRequest&) { return QString::fromStdString(image); });
        const std::string drive = std::string(1, m_letter) + ":";
        QCOMPARE(facade::CheckPassword(drive, ""), 0);
        auto dlg = Toolbox();
        QVERIFY(dlg);
        const QString ioError = QString::fromUtf8(std::strerror(EIO));
        {
            ScopedFault io([&](FaultInjection::Op op, const std::string& path, uint64_t) {
                return op == FaultInjection::Op::Write && path == m_card ? EIO : 0;
            });
            QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::UploadFirmware));
            QVERIFY(!boxes.Showed(312));
            QVERIFY2(boxes.LastText().contains(ioError), qPrintable(boxes.LastText()));
            dlg = Toolbox();
            QVERIFY(dlg);
            dlg->NewPassword()->setText(QStringLiteral("2468"));
            dlg->ConfirmPassword()->setText(QStringLiteral("2468"));
            QVERIFY(RunToEnd(dlg.get(), &CFormatDlg::SetPassword));
            QVERIFY(!boxes.Showed(316));
            QVERIFY2(boxes.LastText().contains(ioError), qPrintable(boxes.LastText()));
        }
        QCOMPARE(facade::CheckPassword(drive, ""), 0);
    }

    void answeringNoOrCancelWritesNothing() {
        BoxRecorder boxes(QMessageBox::Yes);
        boxes.answer = QMessageBox::No;
        const std::string before = m_dir->File("before-no.img");
        QVERIFY(CopySparse(m_card, before));
        auto dlg = Toolbox();
        Follow(dlg.get());
        dlg->FormatCard();
        dlg->RemoveFormat();
        dlg->UploadFirmware();
        QVERIFY(boxes.Showed(308));
        QVERIFY(boxes.Showed(325));
        QVERIFY(boxes.Showed(311));
        // Yes to the firmware question, then Cancel in the file chooser.
        boxes.answer = QMessageBox::Yes;
        int chooserShown = 0;
        CFileChooser::SetHook([&](const FileChooserRequest&) {
            ++chooserShown;
            return QString();
        });
        dlg->UploadFirmware();
        QCOMPARE(chooserShown, 1);
        QVERIFY(!dlg->JobRunning());
        QTest::qWait(100);
        QVERIFY(m_progressSeen.empty());
        QVERIFY(SameImage(m_card, before));
    }

    void speedTestShowsReadAndWriteSpeedInMegabytes() {
        BoxRecorder boxes(QMessageBox::Yes);
        const std::string before = m_dir->File("before-speed.img");
        QVERIFY(CopySparse(m_card, before));
        auto dlg = Toolbox();
        Follow(dlg.get());
        dlg->SpeedTest();
        // Started and returned at once: the job runs on the controller's runner.
        QVERIFY(dlg->JobRunning());
        QVERIFY(!dlg->isEnabled());
        QVERIFY(WaitUntil([&] { return !dlg->JobRunning(); }));
        QVERIFY(dlg->isEnabled());
        QVERIFY(dlg->Progress()->isHidden());
        QVERIFY(!m_progressSeen.empty());
        QVERIFY(std::is_sorted(m_progressSeen.begin(), m_progressSeen.end()));
        QCOMPARE(m_progressSeen.back(), 100);
        QVERIFY2(dlg->SpeedResult().contains(QStringLiteral("MB/s")),
                 qPrintable(dlg->SpeedResult()));
        QVERIFY(dlg->SpeedResult().startsWith(LoadText(132)));
        QVERIFY(dlg->SpeedResult().contains(LoadText(133)));
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].text, dlg->SpeedResult());
        QCOMPARE(boxes.shown[0].icon, QMessageBox::Information);
        // The test writes back what it read.
        QVERIFY(SameImage(m_card, before));
    }

    void removeFormatThenFormatAgainAsJobs() {
        BoxRecorder boxes(QMessageBox::Yes);
        auto dlg = Toolbox();
        Follow(dlg.get());
        QSignalSpy starting(dlg.get(), &CFormatDlg::cardRewriteStarting);
        QSignalSpy rewritten(dlg.get(), &CFormatDlg::cardRewritten);
        dlg->RemoveFormat();
        QVERIFY(dlg->JobRunning());
        QCOMPARE(starting.count(), 1);
        QVERIFY(!dlg->FormatButton()->isEnabled());
        QVERIFY(!dlg->RemoveButton()->isEnabled());
        QVERIFY(!dlg->Progress()->isHidden());
        // While the job runs the dialog cannot be closed.
        QVERIFY(!dlg->close());
        QVERIFY(dlg->JobRunning());
        QVERIFY(WaitUntil([&] { return !dlg->JobRunning(); }));
        QVERIFY(boxes.Showed(323));
        QCOMPARE(rewritten.count(), 1);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(std::is_sorted(m_progressSeen.begin(), m_progressSeen.end()));
        QCOMPARE(m_progressSeen.back(), 100);
        QCOMPARE(m_declined, 0);
        QVERIFY(facade::OpenCard(Drive(), "") != 0);
        facade::CloseCard();

        dlg = Toolbox();
        Follow(dlg.get());
        dlg->FormatCard();
        QVERIFY(dlg->JobRunning());
        QVERIFY(WaitUntil([&] { return !dlg->JobRunning(); }));
        QVERIFY(boxes.Showed(306));
        QVERIFY(m_progressSeen.size() > 3);
        QVERIFY(std::is_sorted(m_progressSeen.begin(), m_progressSeen.end()));
        QCOMPARE(m_progressSeen.back(), 100);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        // The card opens again in the recorder's layout.
        QCOMPARE(facade::OpenCard(Drive(), ""), 0);
        facade::CloseCard();
    }

    // Each end message of a job gives its own message box. The dialog follows
    // a real job on a blank 1 GiB image (too small for format and speed test);
    // the end under test is handed to it before the job's own.
    void everyJobResultShowsItsMessage_data() {
        QTest::addColumn<int>("tool");  // 0 format, 1 remove format, 2 speed test
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("halfWritten");
        // The job's own record of what failed: under the last box's text.
        QTest::addColumn<QString>("reason");
        QTest::addColumn<std::vector<ExpectedBox>>("boxes");
        using B = std::vector<ExpectedBox>;
        const auto info = QMessageBox::Information;
        const auto warn = QMessageBox::Warning;
        const auto error = QMessageBox::Critical;
        const QString none;
        const QString why = QStringLiteral("writing the PC volume: Input/output error");
        QTest::newRow("format done") << 0 << true << 0 << 0 << false << none << B{{306, info}};
        QTest::newRow("format small card")
            << 0 << false << -8 << -8 << false << why << B{{332, error}, {328, error}};
        QTest::newRow("format write failed")
            << 0 << false << -1 << 0 << false << why << B{{328, error}};
        QTest::newRow("format card in use")
            << 0 << false << int(CDiskSystem::kCardInUse) << int(CDiskSystem::kCardInUse) << false
            << none << B{{314, warn}};
        QTest::newRow("format card too large")
            << 0 << false << int(CDiskSystem::kCardTooLarge) << int(CDiskSystem::kCardTooLarge)
            << false << none << B{{314, warn}};
        QTest::newRow("remove done") << 1 << true << 0 << 0 << false << none << B{{323, warn}};
        QTest::newRow("remove failed") << 1 << false << -1 << 0 << false << none << B{{324, warn}};
        // The window used to say nothing of a card left half-written.
        QTest::newRow("remove half-written")
            << 1 << false << -1 << 0 << true << why << B{{324, warn}};
        // A card too small for a PC volume is refused before writing, and
        // told as the command line tells it: the drive hint, not a failure.
        QTest::newRow("remove card too small")
            << 1 << false << -1 << int(CDiskSystem::kCardTooSmallToRestore) << false << none
            << B{{314, warn}};
        QTest::newRow("remove card in use")
            << 1 << false << -1 << int(CDiskSystem::kCardInUse) << false << none << B{{314, warn}};
        QTest::newRow("speed failed") << 2 << false << -1 << 0 << false << none << B{{314, warn}};
    }
    void everyJobResultShowsItsMessage() {
        QFETCH(int, tool);
        QFETCH(bool, succeeded);
        QFETCH(int, code);
        QFETCH(int, refusal);
        QFETCH(bool, halfWritten);
        QFETCH(QString, reason);
        QFETCH(std::vector<ExpectedBox>, boxes);
        const std::string small = m_dir->File("small-card.img");
        if (!std::filesystem::exists(small)) {
            std::ofstream(small, std::ios::binary).close();
            std::filesystem::resize_file(small, 1ull << 30);
        }
        const char letter = DiskTable::Instance().RegisterSource(small);
        QVERIFY(letter != 0);
        BoxRecorder recorder(QMessageBox::Yes);
        CFormatDlg::Input input;
        input.recentSource = std::string(1, letter) + ":";
        CFormatDlg dlg(input, *m_settings);
        Follow(&dlg);
        QVERIFY(WaitUntil([&] { return !dlg.JobRunning(); }));
        if (tool == 0) dlg.FormatCard();
        if (tool == 1) dlg.RemoveFormat();
        if (tool == 2) dlg.SpeedTest();
        QVERIFY(dlg.JobRunning());
        recorder.shown.clear();
        if (tool == 2) {
            msg::SpeedTestResult r;
            r.Result = code;
            QVERIFY(dlg.OnSpeedTestEnded(r));
        } else {
            msg::ToolResult r;
            r.Succeeded = succeeded;
            r.Code = code;
            r.Refusal = refusal;
            r.HalfWritten = halfWritten;
            r.Reason = reason.toStdString();
            QVERIFY(dlg.OnToolEnded(r));
        }
        QVERIFY(!dlg.JobRunning());
        QCOMPARE(recorder.shown.size(), boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            QString text = boxes[i].text == 314 ? DiskHint(letter) : LoadText(boxes[i].text);
            if (i + 1 == boxes.size() && !reason.isEmpty()) text += QStringLiteral("\n\n") + reason;
            QCOMPARE(recorder.shown[i].text, text);
            QCOMPARE(recorder.shown[i].icon, boxes[i].icon);
            // Warnings say so; news of a finished job is captioned with our name.
            QCOMPARE(recorder.shown[i].caption, boxes[i].icon == QMessageBox::Information
                                                    ? QStringLiteral("ZURIZO Player")
                                                    : LoadText(147));
        }
        // The job's own end comes later and is no longer the dialog's.
        QVERIFY(WaitUntil([&] { return m_endsDeclined > 0; }));
        QCOMPARE(recorder.shown.size(), boxes.size());
        // Progress is only taken while a job is followed.
        QVERIFY(!dlg.OnToolProgress(50));
    }

    void languageApplyRetranslatesToolboxAndWindow() {
        CZURIZODlg window;
        auto dlg = Toolbox();
        connect(dlg.get(), &CFormatDlg::languageChanged, &window, &CZURIZODlg::Retranslate);
        const int german = dlg->LanguageList()->findData(1031);
        QVERIFY(german >= 0);
        dlg->LanguageList()->setCurrentIndex(german);
        dlg->ApplyLanguage();
        QCOMPARE(CurrentLanguage(), 1031);
        const QString format = LoadText(433);
        QVERIFY(format != QStringLiteral("Format Card"));
        QCOMPARE(dlg->FormatButton()->text(), format);
        QCOMPARE(dlg->windowTitle(), LoadText(431));
        QCOMPARE(window.Button(id::kOpen)->toolTip(), LoadText(106));
        QCOMPARE(window.Button(id::kSetting)->toolTip(), LoadText(114));
        SetLanguage(kEnglish);
        dlg->Retranslate();
        QCOMPARE(dlg->FormatButton()->text(), QStringLiteral("Format Card"));
    }
};

QTEST_MAIN(ToolboxTest)
#include "ToolboxTest.moc"
