// The toolbox and the source dialog on simulated card images: control states
// on open, format and remove format on the worker with progress, password
// set and clear with their messages, firmware accepted and refused, the
// speed test, No writes nothing, the language switch and the time-zone text.
// First: a member of it is named like a Qt keyword macro.
#include "sim/DemoMaker.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "app/CAppSettings.h"
#include "app/CFileChooser.h"
#include "app/CFormatDlg.h"
#include "app/CMessageBox.h"
#include "app/CSkinButton.h"
#include "app/CSourcegetDlg.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "platform/DiskTable.h"
#include "player/ZR.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;

namespace {

bool WaitUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

struct BoxRecorder {
    std::vector<MessageBoxRequest> shown;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    BoxRecorder() {
        CMessageBox::SetHook([this](const MessageBoxRequest& r) {
            shown.push_back(r);
            return answer;
        });
    }
    ~BoxRecorder() { CMessageBox::SetHook({}); }
    bool Showed(int textId) const {
        for (const auto& r : shown)
            if (r.text == LoadText(textId)) return true;
        return false;
    }
};

std::filesystem::file_time_type Stamp(const std::string& path) {
    return std::filesystem::last_write_time(path);
}

}  // namespace

class ToolboxTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<CAppSettings> m_settings;
    ZRCtrl* m_ctrl = nullptr;
    std::string m_card;  // a 3 GiB sparse card, formatted, no password
    char m_letter = 0;

    std::unique_ptr<CFormatDlg> Toolbox() {
        CFormatDlg::Input input;
        input.recentSource = std::string(1, m_letter) + ":";
        return std::make_unique<CFormatDlg>(input, *m_settings);
    }

  private slots:
    void initTestCase() {
        m_dir = std::make_unique<test::TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir->File("config")));
        m_settings = std::make_unique<CAppSettings>();
        QVERIFY(m_settings->WriteShowInfo(false));
        m_ctrl = facade::CreateController();
        QVERIFY(m_ctrl);
        // The card operations go through the current controller.
        QVERIFY(facade::CreatePlayer(m_ctrl));
    }
    void cleanupTestCase() {
        facade::DestroyPlayer();
        facade::DestroyController(m_ctrl);
    }
    void cleanup() {
        CMessageBox::SetHook({});
        CFileChooser::SetHook({});
    }

    // Runs first: no card reader and no image in the disk table.
    void withoutDrivesTheMaintenanceButtonsDoNothing() {
        bool anyRemovable = false;
        for (const DiskEntry& e : CSourcegetDlg::DiscoverDrives()) anyRemovable |= e.present;
        if (anyRemovable) QSKIP("this machine has a removable drive");
        BoxRecorder boxes;
        CFormatDlg dlg(CFormatDlg::Input{}, *m_settings);
        QCOMPARE(dlg.DriveList()->count(), 0);
        QVERIFY(dlg.OldPassword()->isEnabled());
        dlg.FormatCard();
        dlg.RemoveFormat();
        dlg.UploadFirmware();
        dlg.SpeedTest();
        QVERIFY(boxes.shown.empty());
        QVERIFY(!dlg.WorkerRunning());
        // The source dialog: an empty DISK list and Open says "select the disk".
        CSourcegetDlg source(CSourcegetDlg::Input{}, *m_settings);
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
        QVERIFY(dlg.PasswordBox()->isEnabled());
        dlg.OpenCardImage();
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
        QCOMPARE(again.DriveList()->currentData().toString().toStdString(), r.recentSources[0]);
    }

    void sourceDialogFileChoiceBecomesAListAndAnEmptyBoxStaysOpen() {
        CSourcegetDlg dlg(CSourcegetDlg::Input{}, *m_settings);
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

    void noPasswordCardDisablesOldBoxAndPasswordSetAndClearWork() {
        BoxRecorder boxes;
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
        dlg->SetPassword();
        QVERIFY(boxes.Showed(317));
        dlg->NewPassword()->setText(QStringLiteral("1234"));
        dlg->ConfirmPassword()->setText(QStringLiteral("4321"));
        dlg->SetPassword();
        QVERIFY(boxes.Showed(319));
        QCOMPARE(facade::CheckPassword(drive, ""), 0);
        dlg->NewPassword()->setText(QStringLiteral("1234"));
        dlg->ConfirmPassword()->setText(QStringLiteral("1234"));
        dlg->SetPassword();
        QVERIFY(boxes.Showed(316));
        QVERIFY(dlg->OldPassword()->isEnabled());
        QVERIFY(dlg->NewPassword()->text().isEmpty());
        QCOMPARE(facade::CheckPassword(drive, "1234"), 0);
        QCOMPARE(facade::CheckPassword(drive, "9999"), -4);
        // Wrong old password, then no old password.
        dlg->OldPassword()->setText(QStringLiteral("0000"));
        dlg->SetPassword();
        QVERIFY(boxes.Showed(320));
        dlg->NewPassword()->setText(QStringLiteral("5678"));
        dlg->ConfirmPassword()->setText(QStringLiteral("5678"));
        dlg->SetPassword();
        QVERIFY(boxes.Showed(318));
        // Clearing it.
        dlg->OldPassword()->setText(QStringLiteral("1234"));
        dlg->SetPassword();
        QCOMPARE(facade::CheckPassword(drive, ""), 0);
        QVERIFY(!dlg->OldPassword()->isEnabled());
    }

    void firmwareRefusedAndAccepted() {
        BoxRecorder boxes;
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
        dlg->UploadFirmware();
        QVERIFY(boxes.Showed(311));
        QVERIFY(boxes.Showed(313));
        QVERIFY(Stamp(m_card) == before);
        chosen = good;
        dlg = Toolbox();
        dlg->UploadFirmware();
        QVERIFY(boxes.Showed(312));
    }

    void answeringNoWritesNothing() {
        BoxRecorder boxes;
        boxes.answer = QMessageBox::No;
        auto dlg = Toolbox();
        const auto before = Stamp(m_card);
        dlg->FormatCard();
        dlg->RemoveFormat();
        dlg->UploadFirmware();
        QVERIFY(boxes.Showed(308));
        QVERIFY(boxes.Showed(325));
        QVERIFY(boxes.Showed(311));
        QVERIFY(!dlg->WorkerRunning());
        QTest::qWait(50);
        QVERIFY(Stamp(m_card) == before);
    }

    void speedTestShowsReadAndWriteSpeedInMegabytes() {
        BoxRecorder boxes;
        auto dlg = Toolbox();
        int maxProgress = 0;
        connect(dlg.get(), &CFormatDlg::progressChanged, this,
                [&](int p) { maxProgress = std::max(maxProgress, p); });
        dlg->SpeedTest();
        QVERIFY(dlg->WorkerRunning());
        QVERIFY(!dlg->isEnabled());
        QVERIFY(WaitUntil([&] { return !dlg->WorkerRunning(); }));
        QVERIFY(dlg->isEnabled());
        QVERIFY(maxProgress > 50);
        QVERIFY2(dlg->SpeedResult().contains(QStringLiteral("MB/s")),
                 qPrintable(dlg->SpeedResult()));
        QVERIFY(dlg->SpeedResult().startsWith(LoadText(132)));
    }

    void removeFormatThenFormatAgainOnTheWorker() {
        BoxRecorder boxes;
        const std::string drive = std::string(1, m_letter) + ":";
        auto dlg = Toolbox();
        QSignalSpy rewritten(dlg.get(), &CFormatDlg::cardRewritten);
        dlg->RemoveFormat();
        QVERIFY(dlg->WorkerRunning());
        QVERIFY(!dlg->FormatButton()->isEnabled());
        QVERIFY(WaitUntil([&] { return !dlg->WorkerRunning(); }));
        QVERIFY(boxes.Showed(323));
        QCOMPARE(rewritten.count(), 1);
        QVERIFY(facade::OpenCard(drive, "") != 0);
        facade::CloseCard();

        dlg = Toolbox();
        int maxProgress = 0;
        connect(dlg.get(), &CFormatDlg::progressChanged, this,
                [&](int p) { maxProgress = std::max(maxProgress, p); });
        dlg->FormatCard();
        QVERIFY(WaitUntil([&] { return !dlg->WorkerRunning(); }));
        QVERIFY(boxes.Showed(306));
        QCOMPARE(maxProgress, 100);
        QCOMPARE(facade::OpenCard(drive, ""), 0);
        facade::CloseCard();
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
