// The toolbox opened from the main window: the window hands the card-job
// messages on to it, and after a format the window has let go of the card,
// reset itself and goes on running; the card then opens in the recorder's
// layout. An access-denied card shows "No Privilege" (357).
// First: a member of it is named like a Qt keyword macro.
#include "sim/DemoMaker.h"

#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <memory>

#include "app/CFormatDlg.h"
#include "app/CMessageBox.h"
#include "app/CWindowDialogs.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "platform/DiskTable.h"
#include "platform/FaultInjection.h"
#include "player/ZR.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;

namespace {

struct BoxRecorder {
    std::vector<MessageBoxRequest> shown;
    BoxRecorder() {
        CMessageBox::SetHook([this](const MessageBoxRequest& r) {
            shown.push_back(r);
            return QMessageBox::Yes;
        });
    }
    ~BoxRecorder() { CMessageBox::SetHook({}); }
    bool Showed(int textId) const {
        for (const auto& r : shown)
            if (r.text == LoadText(textId)) return true;
        return false;
    }
};

}  // namespace

class ToolboxWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDir> m_dir;

  private slots:
    void initTestCase() {
        m_dir = std::make_unique<test::TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir->File("config")));
    }

    void formatFromTheWindowResetsItAndTheProgramGoesOn() {
        const std::string card = m_dir->File("card.img");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeCard(card, 3ull << 30, {}, report), report.error.c_str());
        CZURIZODlg window;
        CWindowDialogs dialogs(window);
        window.Init();
        window.OpenCardSource(QString::fromStdString(card));
        QVERIFY(window.FileCount() > 0);
        QVERIFY(facade::IsMounted());
        const char letter = DiskTable::Instance().RegisterSource(card);
        const QString drive = QStringLiteral("%1:").arg(QChar(letter));

        BoxRecorder boxes;
        QPointer<CFormatDlg> seen;
        bool wasMountedAtStart = true;
        int bestProgress = 0;
        QTimer::singleShot(0, this, [&] {
            seen = qobject_cast<CFormatDlg*>(QApplication::activeModalWidget());
            if (!seen) return;
            connect(seen.data(), &CFormatDlg::progressChanged, this,
                    [&](int p) { bestProgress = std::max(bestProgress, p); });
            seen->DriveList()->setCurrentIndex(seen->DriveList()->findData(drive));
            seen->FormatCard();
            wasMountedAtStart = facade::IsMounted();
        });
        QTimer guard;  // a toolbox left open would hang the test
        connect(&guard, &QTimer::timeout, this, [&] {
            if (auto* w = QApplication::activeModalWidget()) w->close();
        });
        guard.start(60000);
        dialogs.RunToolbox();
        guard.stop();
        QVERIFY(seen.isNull());  // closed and gone
        QVERIFY(boxes.Showed(308));
        QVERIFY2(boxes.Showed(306),
                 boxes.shown.empty() ? "no message" : qPrintable(boxes.shown.back().text));
        QVERIFY(!wasMountedAtStart);
        QCOMPARE(bestProgress, 100);
        // The window let go of the card and starts over; the program runs on.
        QCOMPARE(window.FileCount(), 0);
        QVERIFY(!facade::IsMounted());
        QVERIFY(!facade::IsPlaying());
        QCOMPARE(window.CardDrives(), std::vector<std::string>{drive.toStdString()});
        QCOMPARE(facade::OpenCard(drive.toStdString(), ""), 0);
        facade::CloseCard();
    }

    void accessDeniedCardShowsNoPrivilege() {
        const std::string card = m_dir->File("denied.img");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeCard(card, 3ull << 30, {}, report), report.error.c_str());
        CZURIZODlg window;
        CWindowDialogs dialogs(window);
        window.Init();
        BoxRecorder boxes;
        {
            // An image is never asked of udisks2: the refusal stands.
            ScopedFault denied([&](FaultInjection::Op op, const std::string& path, uint64_t) {
                return op == FaultInjection::Op::OpenWrite && path == card ? EACCES : 0;
            });
            window.OpenCardSource(QString::fromStdString(card));
        }
        QVERIFY(boxes.Showed(357));
        QCOMPARE(window.FileCount(), 0);
        QVERIFY(!facade::IsMounted());
    }
};

QTEST_MAIN(ToolboxWindowTest)
#include "ToolboxWindowTest.moc"
