// The main window while a chosen recording opens on the player's thread:
// held at its reader, the window goes on painting and handling events, the
// commands that would play it wait, a newer choice replaces an older one,
// and once it is open the right recording is current and paused (at the
// frame a map click asked for); a double click plays it once open, and a
// card removed meanwhile is applied afterwards. A seek while paused reads its
// frame off the window's thread too: held at the read, the window goes on,
// and afterwards the picture and the slider are at the last target.

// Before Qt's headers: the simulator's report has a member named `slots`.
// clang-format off
#include "sim/DemoMaker.h"
// clang-format on

#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CBitmapSlider.h"
#include "app/CRecordGrid.h"
#include "app/CZURIZODlg.h"
#include "app/CommandIds.h"
#include "app/LoadText.h"
#include "engine/PlayCtrl.h"
#include "platform/FaultInjection.h"
#include "player/MediaPlayCtrl.h"
#include "player/ZR.h"
#include "support/ReadGate.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;
using zr::app::uitest::BoxRecorder;
using zr::app::uitest::WaitUntil;

class RecordingOpenWindowTest : public QObject {
    Q_OBJECT
  private:
    std::unique_ptr<test::TempDir> m_dir;
    std::string m_folder;
    std::unique_ptr<CZURIZODlg> m_dlg;
    std::string m_longFolder;          // one recording of six seconds
    std::vector<std::string> m_paths;  // the catalogue's recordings, in order

    CZURIZODlg& OpenFolder() { return OpenFolder(m_folder); }
    CZURIZODlg& OpenFolder(const std::string& folder) {
        m_dlg.reset();
        m_dlg = std::make_unique<CZURIZODlg>();
        m_dlg->Init();
        m_dlg->show();
        m_dlg->OpenDropped({QString::fromStdString(folder)});
        m_paths.clear();
        int status = 0;
        for (const ZRFileInfo* e = facade::First(&status); e; e = facade::Next(e))
            m_paths.push_back(e->Path);
        return *m_dlg;
    }
    // A click on the grid's row of recording `index`.
    static void Click(CZURIZODlg& dlg, int index) {
        dlg.Grid()->SetFocusRow(index + 1);
        dlg.Grid()->OnLButtonDownGrid();
    }
    static int PlayerIndex() { return facade::Player()->CurrentIndex(); }

  private slots:
    void initTestCase() {
        m_dir = std::make_unique<test::TempDir>();
        QVERIFY(uitest::UseOwnSettings(m_dir->File("config"),
                                       "[System]\nLanguageID=1033\n[GoogleMap]\nEnable=0\n"));
        m_folder = m_dir->File("drive");
        sim::DemoReport report;
        const auto plans = sim::RecordingPlan::Series(sim::PictureKind::HalfHeightNtsc, 3, 2, 3);
        QVERIFY2(sim::DemoMaker::MakeFiles(m_folder, plans, report), report.error.c_str());
        m_longFolder = m_dir->File("long");
        const auto longPlan = sim::RecordingPlan::Series(sim::PictureKind::HalfHeightNtsc, 1, 6, 1);
        QVERIFY2(sim::DemoMaker::MakeFiles(m_longFolder, longPlan, report), report.error.c_str());
    }
    void cleanup() { m_dlg.reset(); }

    void theWindowGoesOnWhileARecordingOpensAndTheLastChoiceWins() {
        CZURIZODlg& dlg = OpenFolder();
        QVERIFY(uitest::WaitForCardOpen(dlg));
        QCOMPARE(m_paths.size(), size_t{3});
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        uitest::PaintCounter painted(dlg);
        {
            test::ReadGate gate(m_paths[1], FaultInjection::Op::OpenRead);
            Click(dlg, 1);
            QCOMPARE(dlg.CurrentIndex(), 1);
            QVERIFY(dlg.RecordingOpening());
            QVERIFY(gate.WaitForAReader());
            QVERIFY(uitest::HandlesEvents(dlg, painted));
            QVERIFY(dlg.RecordingOpening());
            // The commands that would play, seek or stop it wait for it, and
            // what reaches the window meanwhile does nothing.
            for (int command : {id::kPause, id::kStop, id::kOpen, id::kSnapshot, id::kFast})
                QVERIFY2(!dlg.Button(command)->isEnabled(), qPrintable(QString::number(command)));
            QVERIFY(!dlg.SeekSlider()->isEnabled());
            dlg.OnCommand(id::kPause);
            QTest::keyClick(&dlg, Qt::Key_Space);
            QTest::keyClick(&dlg, Qt::Key_Right);
            dlg.OnSeekMoving(40);
            dlg.OnSeekReleased();
            QVERIFY(!facade::IsPlaying());
            QVERIFY(!facade::IsOpen());
            QVERIFY(dlg.Paused());
            // The grid still chooses; then a click on the map's track of the
            // third recording: the last choice is the one opened.
            QVERIFY(dlg.Grid()->isEnabled());
            Click(dlg, 0);
            QCOMPARE(dlg.CurrentIndex(), 0);
            dlg.SeekTrack(2, 30);
            QCOMPARE(dlg.CurrentIndex(), 2);
            QVERIFY(dlg.RecordingOpening());
            gate.Open();
            QVERIFY(uitest::WaitForRecordingOpen(dlg));
        }
        QCOMPARE(dlg.CurrentIndex(), 2);
        QCOMPARE(PlayerIndex(), 2);
        QVERIFY(facade::IsOpen());
        QVERIFY(!facade::IsPlaying());
        QVERIFY(dlg.Paused());
        QCOMPARE(dlg.Button(id::kPause)->accessibleName(), LoadText(108));
        // The map click's frame was reached, and the slider shows it.
        QCOMPARE(facade::Player()->LastPresentedFrame(), 30);
        QVERIFY(WaitUntil([&] { return dlg.SeekSlider()->value() == 30; }));
        for (int command : {id::kPause, id::kStop, id::kOpen, id::kSnapshot})
            QVERIFY2(dlg.Button(command)->isEnabled(), qPrintable(QString::number(command)));
        QVERIFY(dlg.SeekSlider()->isEnabled());
        // Nothing left over moves the selection afterwards.
        QTest::qWait(100);
        QCOMPARE(dlg.CurrentIndex(), 2);
        QCOMPARE(PlayerIndex(), 2);
    }

    // Paused, an arrow key and then a slider drag while the first seek's frame
    // read is held: the window paints and handles events, and once the read
    // goes on the picture and the slider are at the drag's last position.
    void aPausedSeekHeldAtItsReadKeepsTheWindowGoing() {
        CZURIZODlg& dlg = OpenFolder(m_longFolder);
        QVERIFY(uitest::WaitForCardOpen(dlg));
        QCOMPARE(m_paths.size(), size_t{1});
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(facade::IsOpen());
        QVERIFY(!facade::IsPlaying());
        QVERIFY(dlg.SeekSlider()->isEnabled());
        QVERIFY(dlg.SeekSlider()->maximum() >= 150);
        uitest::PaintCounter painted(dlg);
        {
            test::ReadGate gate(m_paths[0]);
            QTest::keyClick(&dlg, Qt::Key_Right);  // five seconds on: frame 150
            QVERIFY(gate.WaitForAReader());
            QVERIFY(!gate.HeldOn(std::this_thread::get_id()));
            QVERIFY(uitest::HandlesEvents(dlg, painted));
            for (int position : {60, 90, 120}) {
                dlg.SeekSlider()->setValue(position);
                dlg.OnSeekMoving(position);
                QVERIFY(uitest::HandlesEvents(dlg, painted));
            }
            dlg.OnSeekReleased();
            QVERIFY(uitest::HandlesEvents(dlg, painted));
            QVERIFY(dlg.Paused());
            gate.Open();
            QVERIFY(WaitUntil([] { return facade::Player()->LastPresentedFrame() == 120; }));
        }
        QVERIFY(WaitUntil([&] { return dlg.SeekSlider()->value() == 120; }));
        QVERIFY(!facade::IsPlaying());
        QVERIFY(dlg.Paused());
        // Nothing left over moves the picture afterwards.
        QTest::qWait(100);
        QCOMPARE(facade::Player()->LastPresentedFrame(), 120);
        QCOMPARE(dlg.SeekSlider()->value(), 120);
    }

    // A double click comes while the single click's open is under way: the
    // recording plays once it is open.
    void aDoubleClickPlaysTheRecordingOnceItIsOpen() {
        CZURIZODlg& dlg = OpenFolder();
        QVERIFY(uitest::WaitForCardOpen(dlg));
        {
            test::ReadGate gate(m_paths[2], FaultInjection::Op::OpenRead);
            Click(dlg, 2);
            QVERIFY(gate.WaitForAReader());
            dlg.Grid()->OnLDButtonDownGrid();
            QVERIFY(!facade::IsPlaying());
            gate.Open();
            QVERIFY(uitest::WaitForRecordingOpen(dlg));
        }
        QVERIFY(facade::IsPlaying());
        QVERIFY(!dlg.Paused());
        QCOMPARE(PlayerIndex(), 2);
        QTest::mouseClick(dlg.Button(id::kStop), Qt::LeftButton);
        QVERIFY(!facade::IsPlaying());
    }

    // A recording that cannot be opened any more (its file went away after
    // the list was read): as before, it is current, nothing plays and no box
    // is shown; the next choice opens.
    void aFailedOpenLeavesTheChoiceCurrentAndTheNextOneOpens() {
        const std::string copy = m_dir->File("copy");
        std::filesystem::copy(m_folder, copy);
        m_dlg.reset();
        m_dlg = std::make_unique<CZURIZODlg>();
        m_dlg->Init();
        m_dlg->OpenDropped({QString::fromStdString(copy)});
        CZURIZODlg& dlg = *m_dlg;
        QVERIFY(uitest::WaitForCardOpen(dlg));
        int status = 0;
        const ZRFileInfo* first = facade::First(&status);
        const ZRFileInfo* second = first ? facade::Next(first) : nullptr;
        QVERIFY(second);
        std::filesystem::remove(second->Path);
        BoxRecorder boxes;
        Click(dlg, 1);
        QVERIFY(uitest::WaitForRecordingOpen(dlg));
        QCOMPARE(dlg.CurrentIndex(), 1);
        QVERIFY(!facade::IsOpen());
        QVERIFY(dlg.Paused());
        dlg.OnCommand(id::kPause);
        QVERIFY(!facade::IsPlaying());
        QVERIFY(boxes.shown.empty());
        Click(dlg, 2);
        QVERIFY(uitest::WaitForRecordingOpen(dlg));
        QCOMPARE(PlayerIndex(), 2);
        QVERIFY(facade::IsOpen());
    }

    // The card went away while a recording opened: the window is reset and
    // says so once the open has ended, and a source dropped meanwhile opens
    // after it.
    void aRemovalAndADropWhileARecordingOpensFollowItsEnd() {
        CZURIZODlg& dlg = OpenFolder();
        QVERIFY(uitest::WaitForCardOpen(dlg));
        BoxRecorder boxes;
        {
            test::ReadGate gate(m_paths[1], FaultInjection::Op::OpenRead);
            Click(dlg, 1);
            QVERIFY(gate.WaitForAReader());
            dlg.MessageRoute()->Post(UiMessage{msg::kSourceReset, dlg.Controller(), 0, nullptr});
            dlg.OpenDropped({QString::fromStdString(m_paths[0])});
            QTest::qWait(50);
            QCOMPARE(dlg.FileCount(), 3);
            QVERIFY(boxes.shown.empty());
            gate.Open();
            QVERIFY(WaitUntil([&] { return boxes.Showed(CZURIZODlg::kCardRemovedText); }));
        }
        // Then the dropped file is the source, ready.
        QVERIFY(WaitUntil([&] { return dlg.FileCount() == 1; }));
        QVERIFY(uitest::WaitForCardOpen(dlg));
        QVERIFY(dlg.SourceType() == SourceKind::List);
        QVERIFY(facade::IsOpen());
        QVERIFY(dlg.Paused());
    }
};

QTEST_MAIN(RecordingOpenWindowTest)
#include "RecordingOpenWindowTest.moc"
