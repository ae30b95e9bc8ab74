// Cards coming and going while the player runs: the source dialog's drive
// list follows the disk table when the drives change, and a card taken out
// while it is open closes the source with a message; another drive going
// away changes nothing.
#include <QComboBox>
#include <QTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/CAppSettings.h"
#include "app/CDiskEvents.h"
#include "app/CSourcegetDlg.h"
#include "app/CZURIZODlg.h"
#include "platform/DiskTable.h"
#include "player/ZR.h"
#include "sim/DemoMaker.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;
using uitest::BoxRecorder;

class DriveEventsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> m_dir;
    std::string m_card;

  private slots:
    void initTestCase() {
        m_dir = std::make_unique<test::TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir->File("config")));
        m_card = m_dir->File("card.img");
        sim::RecordingPlan plan = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
        plan.seconds = 2;
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeCard(m_card, 4ull << 30, {plan, plan}, report),
                 report.error.c_str());
    }

    void drivesChangedRefillsTheOpenDialog() {
        CAppSettings settings;
        CSourcegetDlg dlg({}, settings);
        const int before = dlg.DriveList()->count();
        const std::string second = m_dir->File("second card.img");
        sim::DemoReport report;
        QVERIFY(sim::DemoMaker::MakeCard(second, 4ull << 30, {}, report));
        QVERIFY(DiskTable::Instance().RegisterSource(second) != 0);
        QCOMPARE(dlg.DriveList()->count(), before);  // not before the news
        emit CDiskEvents::Instance().DrivesChanged();
        QCOMPARE(dlg.DriveList()->count(), before + 1);
        const int added =
            dlg.DriveList()->findText(QStringLiteral("second card.img"), Qt::MatchStartsWith);
        QVERIFY2(added >= 0, qPrintable(dlg.DriveList()->itemText(before)));
        // No drive letter reaches the user.
        for (int i = 0; i < dlg.DriveList()->count(); ++i)
            QVERIFY2(!dlg.DriveList()->itemText(i).contains(QStringLiteral(":\\")),
                     qPrintable(dlg.DriveList()->itemText(i)));
    }

    void removingTheOpenCardClosesItWithAMessage() {
        BoxRecorder boxes;
        CZURIZODlg dlg;
        dlg.Init();
        dlg.OpenFromArguments({QString::fromStdString(m_card)});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        QCOMPARE(dlg.FileCount(), 2);
        QVERIFY(!dlg.CardDrives().empty());
        const char letter = dlg.CardDrives().front()[0];

        // Another drive went away: the card stays open, nothing is said.
        emit CDiskEvents::Instance().DriveRemoved(static_cast<char>(letter + 1));
        QCOMPARE(dlg.FileCount(), 2);
        QVERIFY(boxes.shown.empty());

        emit CDiskEvents::Instance().DriveRemoved(letter);
        QCOMPARE(dlg.FileCount(), 0);
        QCOMPARE(dlg.Records().Count(), 0);
        QVERIFY(!facade::IsOpen());
        QCOMPARE(boxes.shown.size(), size_t{1});
        QVERIFY(boxes.Showed(CZURIZODlg::kCardRemovedText));
        QVERIFY(!LoadText(CZURIZODlg::kCardRemovedText).isEmpty());
        dlg.Shutdown();
    }
};

QTEST_MAIN(DriveEventsTest)
#include "DriveEventsTest.moc"
