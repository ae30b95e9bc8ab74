// The main window's incident tools on a folder of simulated recordings: the
// events list and the steps to an event, in and out marks on the seek
// slider across the recordings of a clip, the export dialog running a real
// export and stopping one, and a click on the G-sensor graph.

// Before Qt's headers: the simulator's report has a member named `slots`.
// clang-format off
#include "sim/DemoMaker.h"
#include "app/BrakingDrive.h"
// clang-format on

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/AppTestSupport.h"
#include "app/CAppSettings.h"
#include "app/CBitmapSlider.h"
#include "app/CEventsDlg.h"
#include "app/CExportDlg.h"
#include "app/CGSensor.h"
#include "app/CIncidentTools.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "platform/FaultInjection.h"
#include "player/ZR.h"
#include "support/ReadGate.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;
using zr::app::uitest::WaitUntil;

namespace {

// One clip of two recordings; the second brakes hard in its middle.
std::vector<sim::RecordingPlan> Drive() {
    return uitest::BrakingDrive();
}

}  // namespace

class IncidentToolsTest : public QObject {
    Q_OBJECT
  private:
    std::unique_ptr<test::TempDir> m_dir;
    std::string m_folder;
    std::unique_ptr<CZURIZODlg> m_dlg;

    CZURIZODlg& OpenDrive() {
        m_dlg.reset();
        m_dlg = std::make_unique<CZURIZODlg>();
        m_dlg->Init();
        m_dlg->show();
        m_dlg->OpenDropped({QString::fromStdString(m_folder)});
        return *m_dlg;
    }

  private slots:
    void initTestCase() {
        m_dir = std::make_unique<test::TempDir>();
        QVERIFY(uitest::UseOwnSettings(m_dir->File("config"),
                                       "[System]\nLanguageID=1033\n[GoogleMap]\nTileUrl=http://"
                                       "127.0.0.1:9/{z}/{x}/{y}.png\n"));
        m_folder = m_dir->File("drive");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeFiles(m_folder, Drive(), report), report.error.c_str());
    }
    void cleanup() { m_dlg.reset(); }

    void eventsAreListedAndNextJumpsToTheBraking() {
        CZURIZODlg& dlg = OpenDrive();
        QVERIFY(WaitUntil([&] { return dlg.CurrentIndex() == 0; }));
        CIncidentTools* tools = dlg.IncidentTools();
        QVERIFY(tools);
        tools->FindEvents();
        QVERIFY(WaitUntil([&] { return tools->EventsKnown(); }));
        const auto& events = tools->Events();
        QCOMPARE(events.size(), size_t{1});
        QCOMPARE(events[0].kind, EventKind::HarshBraking);
        QCOMPARE(events[0].recording, 1);
        QVERIFY(events[0].frame >= 60 && events[0].frame <= 105);

        tools->ShowEvents();
        CEventsDlg* list = tools->EventsDialog();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->List()->count(), 1);
        QVERIFY(list->List()->item(0)->text().contains(LoadText(781)));

        // N from the first recording: the second one plays from the braking.
        facade::Pause();
        QTest::keyClick(&dlg, Qt::Key_N);
        QVERIFY(WaitUntil([&] { return dlg.CurrentIndex() == 1; }, 20000));
        QCOMPARE(list->List()->currentRow(), 0);
    }

    // The events are sought on the job runner: while a recording's reader is
    // held the window handles events and paints and N waits for the search;
    // then the second recording plays from the braking.
    void theWindowStaysResponsiveWhileTheEventsAreSought() {
        CZURIZODlg& dlg = OpenDrive();
        QVERIFY(WaitUntil([&] { return dlg.CurrentIndex() == 0; }));
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        uitest::PaintCounter painted(dlg);
        CIncidentTools* tools = dlg.IncidentTools();
        QVERIFY(tools && !tools->EventsKnown());
        int status = 0;
        const ZRFileInfo* first = facade::First(&status);
        const ZRFileInfo* second = first ? facade::Next(first) : nullptr;
        QVERIFY(second);
        facade::Pause();
        {
            test::ReadGate gate(second->Path, FaultInjection::Op::OpenRead);
            QTest::keyClick(&dlg, Qt::Key_N);
            QVERIFY(tools->Searching());
            QVERIFY(gate.WaitForAReader());
            QVERIFY(uitest::HandlesEvents(dlg, painted));
            QVERIFY(tools->Searching());
            QCOMPARE(dlg.CurrentIndex(), 0);
            // A second request waits for the same search.
            QTest::keyClick(&dlg, Qt::Key_N);
            QVERIFY(tools->Searching());
            gate.Open();
            QVERIFY(WaitUntil([&] { return dlg.CurrentIndex() == 1; }, 20000));
        }
        QVERIFY(!tools->Searching());
        QCOMPARE(tools->Events().size(), size_t{1});
        QCOMPARE(tools->Events()[0].recording, 1);
    }

    // The tools on a stand-in window: two recordings of 120 frames in one
    // clip, a third in another clip.
    void marksSpanTheRecordingsAndBecomeTheExportRange() {
        ClipList clips;
        for (int i = 0; i < 3; ++i) {
            FileRecord r;
            r.frames = 120;
            r.frameRate = 30;
            r.clip = i < 2 ? 0 : 1;
            r.chainStart = 1000 + 4 * i + (i == 2 ? 100 : 0);
            r.startTime = r.chainStart;
            clips.records.push_back(r);
        }
        clips.rows.resize(2);
        clips.rows[0].firstRecord = 0;
        clips.rows[0].recordCount = 2;
        clips.rows[0].chainStart = 1000;
        clips.rows[1].clip = 1;
        clips.rows[1].firstRecord = 2;
        clips.rows[1].recordCount = 1;
        clips.rows[1].chainStart = 1108;
        QWidget window;
        CBitmapSlider slider;
        slider.setRange(0, 119);
        slider.resize(400, 20);
        int recording = 0, frame = 0;
        std::vector<std::pair<int, int>> seeks;
        CIncidentTools::Host host;
        host.window = &window;
        host.clips = [&]() -> const ClipList& { return clips; };
        host.currentRecording = [&] { return recording; };
        host.currentFrame = [&] { return frame; };
        host.seek = [&](int r, int f) { seeks.emplace_back(r, f); };
        host.harshThreshold = [] { return 0.5; };
        host.findEvents = [](const ClipList&, double) {
            std::vector<ClipEvent> events(3);
            events[0].recording = 0, events[0].frame = 90;
            events[1].recording = 1, events[1].frame = 15;
            events[2].recording = 2, events[2].frame = 0;
            return events;
        };
        host.slider = &slider;
        CIncidentTools tools(host);

        frame = 60;
        QVERIFY(tools.HandleKey(Qt::Key_I));
        QCOMPARE(tools.In().recording, 0);
        QCOMPARE(tools.In().frame, 60);
        // Alone the in mark is a tick.
        QCOMPARE(slider.MarkedFrom(), 60);
        QCOMPARE(slider.MarkedTo(), 60);
        recording = 1;
        frame = 30;
        QVERIFY(tools.HandleKey(Qt::Key_O));
        QCOMPARE(tools.Out().recording, 1);
        // On the second: from its start to the out mark.
        QCOMPARE(slider.MarkedFrom(), 0);
        QCOMPARE(slider.MarkedTo(), 30);
        // Back on the first: from the in mark to its end.
        recording = 0;
        tools.RecordingChanged();
        QCOMPARE(slider.MarkedFrom(), 60);
        QCOMPARE(slider.MarkedTo(), 119);
        recording = 2;
        tools.RecordingChanged();
        QVERIFY(slider.MarkedFrom() > slider.MarkedTo());  // another clip: no band

        // The export dialog offers the marked stretch on the clip's time line.
        recording = 1;
        tools.ShowExport();
        CExportDlg* exportDlg = tools.ExportDialog();
        QVERIFY(exportDlg);
        QCOMPARE(exportDlg->FromBox()->value(), 2.0);
        QCOMPARE(exportDlg->ToBox()->value(), 5.0);
        const ExportRequest request = exportDlg->Request();
        QCOMPARE(request.pieces.size(), size_t{2});
        QCOMPARE(request.pieces[0].firstFrame, 60u);
        QCOMPARE(request.pieces[1].endFrame, 30u);
        exportDlg->close();

        // An out mark before the in mark clears the in mark.
        frame = 10;
        recording = 0;
        tools.MarkOut();
        QVERIFY(!tools.In().Set());
        tools.MarkIn();
        QCOMPARE(tools.In().frame, 10);
        QVERIFY(!tools.Out().Set());

        // N and P step from the position; P skips the event just jumped to.
        recording = 0;
        frame = 0;
        QVERIFY(tools.HandleKey(Qt::Key_N));
        QCOMPARE(seeks.back(), std::make_pair(0, 90));
        frame = 95;
        QVERIFY(tools.HandleKey(Qt::Key_N));
        QCOMPARE(seeks.back(), std::make_pair(1, 15));
        recording = 1;
        frame = 20;
        QVERIFY(tools.HandleKey(Qt::Key_P));
        QCOMPARE(seeks.back(), std::make_pair(0, 90));
        recording = 2;
        frame = 50;
        const size_t before = seeks.size();
        tools.NextEvent();  // none after the last
        QCOMPARE(seeks.size(), before);
        QVERIFY(!tools.HandleKey(Qt::Key_X));
        // A new source forgets the marks.
        tools.SourceChanged();
        QVERIFY(!tools.In().Set());
    }

    void theDialogExportsAndStops() {
        CZURIZODlg& dlg = OpenDrive();
        QVERIFY(WaitUntil([&] { return dlg.CurrentIndex() == 0; }));
        facade::Pause();
        CIncidentTools* tools = dlg.IncidentTools();
        tools->ShowExport();
        CExportDlg* exportDlg = tools->ExportDialog();
        QVERIFY(exportDlg);
        exportDlg->FromBox()->setValue(3);
        exportDlg->ToBox()->setValue(5);
        exportDlg->SrtBox()->setChecked(true);
        const QString out = QString::fromStdString(m_dir->File("share.mp4"));
        exportDlg->PathEdit()->setText(out);
        QTest::mouseClick(exportDlg->ExportButton(), Qt::LeftButton);
        QVERIFY(exportDlg->Running());
        QVERIFY(!exportDlg->ExportButton()->isEnabled());
        QVERIFY(WaitUntil([&] { return !exportDlg->Running(); }, 120000));
        QCOMPARE(exportDlg->Progress()->value(), 100);
        QVERIFY2(exportDlg->Status().contains(out), qPrintable(exportDlg->Status()));
        QVERIFY(QFile::exists(out));
        QVERIFY(QFile::exists(QString::fromStdString(m_dir->File("share.gpx"))));
        QVERIFY(QFile::exists(QString::fromStdString(m_dir->File("share.srt"))));
        const auto probe =
            test::RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                              "csv=p=0", out.toStdString()});
        QVERIFY(std::abs(std::stod(probe.out) - 2.0) <= 1.0 / 30);

        // Stop at once: nothing is left under the name.
        const QString stopped = QString::fromStdString(m_dir->File("stopped.mp4"));
        exportDlg->FromBox()->setValue(0);
        exportDlg->ToBox()->setValue(8);
        exportDlg->PathEdit()->setText(stopped);
        QTest::mouseClick(exportDlg->ExportButton(), Qt::LeftButton);
        QVERIFY(exportDlg->StopButton()->isEnabled());
        QTest::mouseClick(exportDlg->StopButton(), Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return !exportDlg->Running(); }, 60000));
        QCOMPARE(exportDlg->Status(), LoadText(806));
        QVERIFY(!QFile::exists(stopped));
        QVERIFY(!QFile::exists(QString::fromStdString(m_dir->File("stopped.gpx"))));
        for (const auto& f : std::filesystem::directory_iterator(m_dir->Path()))
            QVERIFY2(f.path().extension() != ".part", f.path().c_str());
        exportDlg->close();
    }

    void aClickOnTheGraphSeeksToItsFrame() {
        CGSensor view(nullptr);
        view.resize(1280, 54);
        std::vector<GSensorValue> samples;
        for (int i = 0; i < 200; ++i) samples.push_back({static_cast<int16_t>(i * 3), 0, 0, 512});
        view.SetCount(static_cast<uint32_t>(samples.size() * 8));
        view.LoadSamples(samples);
        view.Rebuild();
        QSignalSpy spy(&view, &CGSensor::seekRequested);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(83, 30));  // sample 13 at 6.4 px each
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 39);
    }
};

QTEST_MAIN(IncidentToolsTest)
#include "IncidentToolsTest.moc"
