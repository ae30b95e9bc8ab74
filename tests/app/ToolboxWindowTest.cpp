// The toolbox opened from the main window: the window hands the card-job
// messages on to it, and after a format the window has let go of the card,
// reset itself and goes on running; the card then opens in the recorder's
// layout. An access-denied card shows "No Privilege" (357). A card whose last
// format was cut short says so and is formatted again only when asked.
// First: a member of it is named like a Qt keyword macro.
#include "sim/DemoMaker.h"
#include "sim/RecordingPlan.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "app/AppTestSupport.h"
#include "app/CColorDlg.h"
#include "app/CFormatDlg.h"
#include "app/CMessageBox.h"
#include "app/CWindowDialogs.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "platform/DiskTable.h"
#include "platform/FaultInjection.h"
#include "player/ZR.h"
#include "storage/CDiskSystem.h"
#include "storage/CardOpener.h"
#include "support/ImageDiff.h"
#include "support/ReadGate.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;
using zr::app::uitest::BoxRecorder;
using zr::app::uitest::PaintCounter;

namespace {

// Three one-recording clips.
std::vector<sim::RecordingPlan> Plans() {
    std::vector<sim::RecordingPlan> plans;
    auto clock = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc).startTime;
    for (int i = 0; i < 3; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
        p.seconds = 2;
        p.startTime = clock;
        p.groupKey = 1;
        p.seed = static_cast<uint32_t>(i + 1);
        clock = sim::RecordingPlan::AddSeconds(clock, 60);
        plans.push_back(p);
    }
    return plans;
}

// A demo card whose boot sector carries the mark a format writes first and
// replaces last: the card of a format that was cut short.
bool MakeUnfinishedCard(const std::string& path) {
    sim::DemoReport report;
    if (!sim::DemoMaker::MakeCard(path, 3ull << 30, Plans(), report)) return false;
    std::vector<uint8_t> sector0 = test::ReadBytes(path, 0, 512);
    if (sector0.size() != 512) return false;
    CDiskSystem::MarkUnfinished(sector0.data());
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.write(reinterpret_cast<const char*>(sector0.data()), 512);
    return static_cast<bool>(f);
}

// The main window with its dialogs, started as the program starts it, and
// the message boxes it shows (each answered with `answer`).
struct StartedWindow {
    explicit StartedWindow(QMessageBox::StandardButton answer = QMessageBox::Yes)
        : boxes(answer), dialogs(window) {
        window.Init();
    }
    BoxRecorder boxes;
    CZURIZODlg window;
    CWindowDialogs dialogs;
};

// Closes a modal dialog still open after a minute: a toolbox left open
// fails the test instead of hanging it.
struct ModalGuard : QObject {
    QTimer timer;
    ModalGuard() {
        connect(&timer, &QTimer::timeout, this, [] {
            if (auto* w = QApplication::activeModalWidget()) w->close();
        });
        timer.start(60000);
    }
};

}  // namespace

class ToolboxWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDir> m_dir;
    std::string m_cardError;

    // A demo card of Plans() on 3 GiB in the test folder; "" when it cannot
    // be made, with the reason in m_cardError.
    std::string DemoCard(const char* name) {
        const std::string card = m_dir->File(name);
        sim::DemoReport report;
        if (sim::DemoMaker::MakeCard(card, 3ull << 30, Plans(), report)) return card;
        m_cardError = report.error;
        return {};
    }

    // While the card's reader has not answered: the window runs a timer and
    // paints, shows its busy bar, lists nothing and has every command that
    // opens, stops or plays off.
    static void CheckTheWindowWaitsResponsively(CZURIZODlg& window, const PaintCounter& painted) {
        QVERIFY(uitest::HandlesEvents(window, painted));
        QVERIFY(window.CardOpening());
        QCOMPARE(window.FileCount(), 0);
        for (int command : {id::kOpen, id::kStop, id::kSetting, id::kPause, id::kSave})
            QVERIFY2(!window.Button(command)->isEnabled(), qPrintable(QString::number(command)));
        QVERIFY(window.ProgressBar()->isVisible());
    }

  private slots:
    void initTestCase() {
        m_dir = std::make_unique<test::TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir->File("config")));
    }

    void formatFromTheWindowResetsItAndTheProgramGoesOn() {
        const std::string card = DemoCard("card.img");
        QVERIFY2(!card.empty(), m_cardError.c_str());
        StartedWindow started;
        auto& [boxes, window, dialogs] = started;
        window.OpenCardSource(QString::fromStdString(card));
        QVERIFY(zr::app::uitest::WaitForCardOpen(window));
        QCOMPARE(window.FileCount(), 3);
        QVERIFY(facade::IsMounted());
        const char letter = DiskTable::Instance().RegisterSource(card);
        const QString drive = QStringLiteral("%1:").arg(QChar(letter));
        boxes.shown.clear();

        QPointer<CFormatDlg> seen;
        bool wasMountedAtStart = true;
        int bestProgress = 0;
        QTimer::singleShot(0, this, [&] {
            seen = qobject_cast<CFormatDlg*>(QApplication::activeModalWidget());
            if (!seen) return;
            connect(seen.data(), &CFormatDlg::progressChanged, this,
                    [&](int p) { bestProgress = std::max(bestProgress, p); });
            seen->DriveList()->setCurrentIndex(seen->DriveList()->findData(drive));
            // The toolbox first asks which drives open without a password.
            if (!uitest::WaitUntil([&] { return !seen->JobRunning(); })) return;
            seen->FormatCard();
            wasMountedAtStart = facade::IsMounted();
        });
        auto guard = std::make_unique<ModalGuard>();
        dialogs.RunToolbox();
        guard.reset();
        QVERIFY(seen.isNull());  // closed and gone
        QVERIFY(boxes.Showed(308));
        QVERIFY2(boxes.Showed(306),
                 boxes.shown.empty() ? "no message" : qPrintable(boxes.shown.back().text));
        // The message tells what happens: the program keeps running.
        QVERIFY(!LoadText(306).contains(QStringLiteral("close")));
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

    // While a job of the window holds the card, the toolbox rewrites
    // nothing: each card-changing button says why instead.
    void toolboxRefusesCardRewritesWhileAJobRuns() {
        const std::string card = DemoCard("busy.img");
        QVERIFY2(!card.empty(), m_cardError.c_str());
        StartedWindow started;
        auto& [boxes, window, dialogs] = started;
        window.OpenCardSource(QString::fromStdString(card));
        QVERIFY(zr::app::uitest::WaitForCardOpen(window));
        QCOMPARE(window.FileCount(), 3);
        window.SetJobRunning(true);
        const char letter = DiskTable::Instance().RegisterSource(card);
        const QString drive = QStringLiteral("%1:").arg(QChar(letter));
        boxes.shown.clear();
        bool rewriteAsked = false;
        QTimer::singleShot(0, this, [&] {
            auto* toolbox = qobject_cast<CFormatDlg*>(QApplication::activeModalWidget());
            if (!toolbox) return;
            connect(toolbox, &CFormatDlg::cardRewriteStarting, this, [&] { rewriteAsked = true; });
            toolbox->DriveList()->setCurrentIndex(toolbox->DriveList()->findData(drive));
            toolbox->NewPassword()->setText(QStringLiteral("1234"));
            toolbox->ConfirmPassword()->setText(QStringLiteral("1234"));
            toolbox->FormatCard();
            toolbox->RemoveFormat();
            toolbox->UploadFirmware();
            toolbox->SetPassword();
            toolbox->close();
        });
        dialogs.RunToolbox();
        QCOMPARE(int(boxes.shown.size()), 4);
        for (const auto& box : boxes.shown) QCOMPARE(box.text, LoadText(736));
        QVERIFY(!rewriteAsked);
        // The card and the window are as they were.
        QCOMPARE(window.FileCount(), 3);
        QVERIFY(facade::IsMounted());
        QCOMPARE(facade::CheckPassword(drive.toStdString(), ""), 0);
        window.SetJobRunning(false);
    }

    // The colour window closed with Escape opens again at the first press.
    void colourWindowOpensAtOnePressAfterEscape() {
        StartedWindow started;
        auto& [boxes, window, dialogs] = started;
        window.show();
        dialogs.ToggleColourWindow();
        QVERIFY(dialogs.ColourWindow() && dialogs.ColourWindow()->isVisible());
        QTest::keyClick(dialogs.ColourWindow(), Qt::Key_Escape);
        QVERIFY(!dialogs.ColourWindow() || !dialogs.ColourWindow()->isVisible());
        dialogs.ToggleColourWindow();
        QVERIFY(dialogs.ColourWindow() && dialogs.ColourWindow()->isVisible());
        dialogs.ToggleColourWindow();
        QVERIFY(!dialogs.ColourWindow());
    }

    // Answered No, the question leaves the card byte for byte as it was and
    // opens no toolbox; it is never called unformatted (301).
    void unfinishedFormatIsToldAndNotFormattedOnNo() {
        const std::string card = m_dir->File("unfinished-no.img");
        const std::string before = m_dir->File("unfinished-no-before.img");
        QVERIFY(MakeUnfinishedCard(card));
        QVERIFY(test::CopySparse(card, before));
        StartedWindow started(QMessageBox::No);
        auto& [boxes, window, dialogs] = started;
        QSignalSpy formatAsked(&window, &CZURIZODlg::formatAgainRequested);
        window.OpenCardSource(QString::fromStdString(card));
        QVERIFY(zr::app::uitest::WaitForCardOpen(window));
        QTest::qWait(50);  // a queued request would have come by now
        QVERIFY2(boxes.Showed(CardOpener::kFormatDidNotFinishText),
                 boxes.shown.empty() ? "no message" : qPrintable(boxes.LastText()));
        QCOMPARE(boxes.shown.back().buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(!boxes.Showed(301));
        QCOMPARE(formatAsked.count(), 0);
        QCOMPARE(window.FileCount(), 0);
        QVERIFY(!facade::IsMounted());
        QVERIFY(test::ChangedRanges(before, card).empty());
    }

    // Answered Yes, the toolbox formats the card as a job (the window stays
    // responsive: the open returns before the format starts) and the card
    // then opens in the recorder's layout.
    void unfinishedFormatIsFormattedAgainOnYes() {
        const std::string card = m_dir->File("unfinished-yes.img");
        QVERIFY(MakeUnfinishedCard(card));
        StartedWindow started;
        auto& [boxes, window, dialogs] = started;
        QSignalSpy formatAsked(&window, &CZURIZODlg::formatAgainRequested);
        // Nothing runs inside the open: the format is asked for once it ended.
        bool askedWhileOpening = false;
        connect(&window, &CZURIZODlg::formatAgainRequested, this,
                [&] { askedWhileOpening |= window.CardOpening(); });
        auto guard = std::make_unique<ModalGuard>();
        window.OpenCardSource(QString::fromStdString(card));
        QVERIFY2(uitest::WaitUntil([&] { return boxes.Showed(306); }),
                 boxes.shown.empty() ? "no message" : qPrintable(boxes.LastText()));
        guard.reset();
        QVERIFY(boxes.Showed(CardOpener::kFormatDidNotFinishText));
        QCOMPARE(formatAsked.count(), 1);
        QVERIFY(!askedWhileOpening);
        QVERIFY(!boxes.Showed(308));  // asked once, in the window's question
        const char letter = DiskTable::Instance().RegisterSource(card);
        const std::string drive = std::string(1, letter) + ":";
        QCOMPARE(formatAsked.first().first().toString().toStdString(), drive);
        const std::vector<uint8_t> sector0 = test::ReadBytes(card, 0, 512);
        QVERIFY(!CDiskSystem::IsUnfinishedFormat(sector0.data()));
        QCOMPARE(facade::OpenCard(drive, ""), 0);
        facade::CloseCard();
    }

    // A format that fails on the job thread shows the recorder's text with
    // the failed step and the system's reason under it.
    void aFailedFormatShowsTheSystemsReason() {
        const std::string card = DemoCard("failing.img");
        QVERIFY2(!card.empty(), m_cardError.c_str());
        StartedWindow started;
        auto& [boxes, window, dialogs] = started;
        const char letter = DiskTable::Instance().RegisterSource(card);
        const QString drive = QStringLiteral("%1:").arg(QChar(letter));
        window.SetCardDrives({drive.toStdString()});
        // Writes into the slot volume fail as on a failing card.
        ScopedFault io([&](FaultInjection::Op op, const std::string& path, uint64_t at) {
            return op == FaultInjection::Op::Write && path == card && at >= 0x8000000 ? EIO : 0;
        });
        QTimer::singleShot(0, this, [&] {
            auto* toolbox = qobject_cast<CFormatDlg*>(QApplication::activeModalWidget());
            if (!toolbox) return;
            toolbox->DriveList()->setCurrentIndex(toolbox->DriveList()->findData(drive));
            // The toolbox first asks which drives open without a password.
            if (!uitest::WaitUntil([&] { return !toolbox->JobRunning(); })) return;
            toolbox->FormatCard();
        });
        auto guard = std::make_unique<ModalGuard>();
        dialogs.RunToolbox();
        guard.reset();
        const QString expected = LoadText(328) + QStringLiteral("\n\nwriting the card's layout");
        QVERIFY2(boxes.LastText().startsWith(expected), qPrintable(boxes.LastText()));
        QVERIFY2(boxes.LastText().contains(QString::fromUtf8(std::strerror(EIO))),
                 qPrintable(boxes.LastText()));
    }

    void accessDeniedCardShowsNoPrivilege() {
        const std::string card = DemoCard("denied.img");
        QVERIFY2(!card.empty(), m_cardError.c_str());
        StartedWindow started;
        auto& [boxes, window, dialogs] = started;
        {
            // An image is never asked of udisks2: the refusal stands.
            ScopedFault denied([&](FaultInjection::Op op, const std::string& path, uint64_t) {
                const bool open =
                    op == FaultInjection::Op::OpenRead || op == FaultInjection::Op::OpenWrite;
                return open && path == card ? EACCES : 0;
            });
            window.OpenCardSource(QString::fromStdString(card));
            QVERIFY(zr::app::uitest::WaitForCardOpen(window));
        }
        QVERIFY2(boxes.Showed(357),
                 boxes.shown.empty() ? "no message" : qPrintable(boxes.shown.back().text));
        QCOMPARE(window.FileCount(), 0);
        QVERIFY(!facade::IsMounted());
    }

    // The card opens on the job runner: while its reader has not answered,
    // the window keeps handling events and painting, with nothing that opens,
    // stops or plays enabled; the open's end brings the recordings.
    void theWindowStaysResponsiveWhileACardOpens() {
        const std::string card = DemoCard("slow.img");
        QVERIFY2(!card.empty(), m_cardError.c_str());
        StartedWindow started;
        auto& [boxes, window, dialogs] = started;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PaintCounter painted(window);
        {
            test::ReadGate gate(card);
            window.OpenCardSource(QString::fromStdString(card));
            QVERIFY(window.CardOpening());
            QVERIFY(gate.WaitForAReader());
            CheckTheWindowWaitsResponsively(window, painted);
            if (QTest::currentTestFailed()) return;
            // Commands that reach the window meanwhile wait for nothing and do nothing.
            window.OnCommand(id::kOpen);
            window.OnCommand(id::kStop);
            QVERIFY(window.CardOpening());
            gate.Open();
            QVERIFY(uitest::WaitForCardOpen(window));
        }
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.LastText()));
        QCOMPARE(window.FileCount(), 3);
        QCOMPARE(window.CurrentButtonState(), ButtonState::CardOpen);
        QVERIFY(window.Button(id::kStop)->isEnabled());
        QVERIFY(window.Button(id::kOpen)->isEnabled());
        QVERIFY(window.Button(id::kSetting)->isEnabled());
        QVERIFY(!window.ProgressBar()->isVisible());
        QVERIFY(facade::IsMounted());
        window.Shutdown();
    }

    // The start-up search asks each drive for its password on the job runner:
    // while the card's reader has not answered, the window handles events
    // and paints with nothing that opens, stops or plays enabled; the card
    // found then opens. Sources asked for meanwhile (the command line's) wait
    // for the search and win over the card it found.
    void theWindowStaysResponsiveWhileTheStartUpSearchReadsACard() {
        const std::string card = DemoCard("startup.img");
        QVERIFY2(!card.empty(), m_cardError.c_str());
        const std::string other = DemoCard("startup-other.img");
        QVERIFY2(!other.empty(), m_cardError.c_str());
        const std::string drive = std::string(1, DiskTable::Instance().RegisterSource(card)) + ":";
        const std::string otherDrive =
            std::string(1, DiskTable::Instance().RegisterSource(other)) + ":";
        for (const bool sourcesGiven : {false, true}) {
            StartedWindow started;
            auto& [boxes, window, dialogs] = started;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            PaintCounter painted(window);
            {
                test::ReadGate gate(card);
                window.ScanDrivesAtStartUp({"Y:", drive});
                QVERIFY(window.CardOpening());
                QVERIFY(gate.WaitForAReader());
                CheckTheWindowWaitsResponsively(window, painted);
                if (QTest::currentTestFailed()) return;
                if (sourcesGiven) window.OpenFromArguments({QString::fromStdString(other)});
                QVERIFY(window.CardOpening());
                gate.Open();
                QVERIFY(uitest::WaitForCardOpen(window));
            }
            QVERIFY2(boxes.shown.empty(), qPrintable(boxes.LastText()));
            QCOMPARE(window.FileCount(), 3);
            QCOMPARE(window.CardDrives().front(), sourcesGiven ? otherDrive : drive);
            QVERIFY(window.Button(id::kStop)->isEnabled());
            QVERIFY(!window.ProgressBar()->isVisible());
            QVERIFY(facade::IsMounted());
            window.Shutdown();
        }
    }
};

QTEST_MAIN(ToolboxWindowTest)
#include "ToolboxWindowTest.moc"
