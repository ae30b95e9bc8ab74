// The G-sensor graph drawn offscreen into its back buffer, and the main
// window's G-sensor and GPS panel routines: open, close, dock, the view's
// close message, the ShowInfo inversion and the panel's texts.

// Before Qt's headers: the simulator's report has a member named `slots`.
// clang-format off
#include "sim/DemoMaker.h"
// clang-format on

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/CAppSettings.h"
#include "app/CGSensor.h"
#include "app/CMessageBox.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "container/GSensorGraph.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;
using zr::app::uitest::BoxRecorder;
using zr::app::uitest::WaitUntil;

namespace {

constexpr int kOneG = 512;  // delivered units per g
constexpr int kHeight = 54;
constexpr int kBaseline = 34;  // 54 / 2 + 7 outside the large view

// n samples 3 frames apart: X +1 g, Y 0, Z -1 g, except where `spike` says.
std::vector<GSensorValue> Samples(int n, const std::vector<int>& spikes = {}) {
    std::vector<GSensorValue> v;
    for (int i = 0; i < n; ++i) v.push_back({static_cast<int16_t>(i * 3), kOneG, 0, -kOneG});
    // A spike: X at +2 g (stored 16, the top of the graph).
    for (int s : spikes) v[static_cast<size_t>(s)].X = 2 * kOneG;
    return v;
}

QRgb Pixel(const CGSensor& view, int x, int y) {
    return view.BackBuffer().pixel(x, y);
}
// Which pens lit a pixel (merge pens: the colours add up over the background).
bool Red(QRgb c) {
    return qRed(c) == 255 && qGreen(c) < 128;
}
bool Green(QRgb c) {
    return qGreen(c) == 255 && qRed(c) < 128;
}
bool LightBlue(QRgb c) {
    return qBlue(c) == 255 && qRed(c) >= 128 && qRed(c) < 255 && qGreen(c) < 255;
}

// The +2 g spike of a sample lifts the X curve well above its +1 g line
// (y = 26) somewhere in column x.
bool SpikeAt(const CGSensor& view, int x) {
    for (int y = 15; y <= 22; ++y)
        if (Red(Pixel(view, x, y))) return true;
    return false;
}

void WriteSettings(const QByteArray& text) {
    const QString file = CAppSettings().FilePath();
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[System]\nLanguageID=1033\n" + text);
}

void Post(CZURIZODlg& dlg, int id, intptr_t value,
          std::shared_ptr<const MessagePayload> payload = nullptr) {
    dlg.MessageRoute()->Post(UiMessage{id, dlg.Controller(), value, std::move(payload)});
    dlg.MessageRoute()->DispatchPending();
}

std::shared_ptr<msg::GpsNotice> Gps(bool valid, double lat, double lon, double speed,
                                    double heading) {
    auto g = std::make_shared<msg::GpsNotice>();
    g->FrameNumber = 5;
    g->Valid = valid ? 1 : 0;
    g->Latitude = lat;
    g->Longitude = lon;
    g->Speed = speed;
    g->Direction = heading;
    return g;
}

}  // namespace

class GSensorViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<CZURIZODlg> m_dlg;

    std::unique_ptr<CGSensor> NewView(int samples, const std::vector<int>& spikes = {}) {
        auto view = std::make_unique<CGSensor>(nullptr);
        view->resize(1280, kHeight);
        view->SetBackgroundColour(QColor(0x14, 0x14, 0x28));
        view->SetViewMode(2);
        view->SetCount(static_cast<uint32_t>(samples * 8));
        view->LoadSamples(Samples(samples, spikes));
        view->Rebuild();
        return view;
    }

    CZURIZODlg& NewWindow(const QByteArray& settings) {
        m_dlg.reset();
        WriteSettings(settings);
        m_dlg = std::make_unique<CZURIZODlg>();
        m_dlg->Init();
        m_dlg->show();
        return *m_dlg;
    }

  private slots:
    void initTestCase() {
        m_dir = std::make_unique<test::TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir->File("config")));
    }
    void cleanup() {
        m_dlg.reset();
        CMessageBox::SetHook({});
    }

    void twoHundredSamplesSpreadAcrossTheWidth() {
        auto view = NewView(200, {50});
        QCOMPARE(view->Graph().Scale(), 6.4);
        QCOMPARE(view->BackBuffer().width(), 1280);
        // X at +1 g is 8 pixels above the baseline, Y on it, Z 8 below.
        for (int x : {30, 200, 640, 1000, 1270}) {
            QVERIFY2(Red(Pixel(*view, x, kBaseline - 8)), qPrintable(QString::number(x)));
            QVERIFY(Green(Pixel(*view, x, kBaseline)));
            QVERIFY(LightBlue(Pixel(*view, x, kBaseline + 8)));
        }
        // Sample 50's spike reaches the top (+16) at x = 50 x 6.4 = 320 only.
        QVERIFY(Red(Pixel(*view, 320, kBaseline - 16)));
        QVERIFY(!Red(Pixel(*view, 300, kBaseline - 16)));
        QVERIFY(!Red(Pixel(*view, 340, kBaseline - 16)));
        // Nothing is drawn over the axis left of x = 20.
        QVERIFY(!Red(Pixel(*view, 10, kBaseline - 8)));
    }

    void thousandSamplesScrollWithTheCursor() {
        auto view = NewView(1000, {500, 600});
        QCOMPARE(view->Graph().Scale(), 1.28);
        view->Position(400, 1500);  // frame 1500 is sample 500's
        // The cursor's own column is light red: look one pixel left of it.
        QVERIFY(SpikeAt(*view, 399));
        // Sample 600 lies 100 samples of 3 pixels to the right.
        QVERIFY(SpikeAt(*view, 700));
        QVERIFY(!SpikeAt(*view, 550));
        // The cursor line in light red from y = 15 to 50.
        const QRgb cursor = Pixel(*view, 400, 48);
        QVERIFY(qRed(cursor) == 255 && qGreen(cursor) >= 192);
        // Playing on: sample 600 comes to the cursor, sample 500 moved 300 left.
        view->Position(400, 1800);
        QVERIFY(SpikeAt(*view, 399));
        QVERIFY(SpikeAt(*view, 100));
        QVERIFY(!SpikeAt(*view, 700));
        QVERIFY(Green(Pixel(*view, 900, kBaseline)));
        QVERIFY(LightBlue(Pixel(*view, 900, kBaseline + 8)));
        // The curves end 6 pixels before the right edge.
        QVERIFY(!Green(Pixel(*view, 1277, kBaseline)));
    }

    void valueLabelsShowTheCursorSample() {
        auto view = NewView(10);
        std::vector<GSensorValue> s = Samples(10);
        s[3].X = -512;
        view->LoadSamples(s);
        view->Rebuild();
        // Frame 9 is sample 3's, where sample 2's range ends: the labels show
        // sample 2 and the cursor moves on; frame 12 ends sample 3's range.
        view->Position(100, 9);
        QCOMPARE(view->Graph().LabelSample().x, 8.0);
        view->Position(100, 12);
        QCOMPARE(view->Graph().LabelSample().x, -8.0);
        const GraphLabel label = FormatGraphLabel(view->Graph().LabelSample().x);
        QCOMPARE(QString::fromStdString(label.sign), QStringLiteral("-"));
        QCOMPARE(QString::fromStdString(label.magnitude), QStringLiteral("1.000G"));
        // The label strip holds reddish (X) text between x = 20 and 100 and
        // none further right, where the green Y label starts at 120.
        auto reddish = [&](int from, int to) {
            int n = 0;
            for (int x = from; x < to; ++x)
                for (int y = 0; y < 15; ++y) {
                    const QRgb c = Pixel(*view, x, y);
                    n += qRed(c) > 120 && qGreen(c) < 80 ? 1 : 0;
                }
            return n;
        };
        QVERIFY2(reddish(20, 100) > 10, qPrintable(QString::number(reddish(20, 100))));
        QCOMPARE(reddish(120, 300), 0);
    }

    void noDataGivesFlatLinesAndZeroLabels() {
        auto view = NewView(200, {50});
        view->SetCount(0);
        QCOMPARE(view->Graph().Count(), 0);
        // All three pens on the baseline: red | green | light blue is white.
        for (int x : {21, 320, 900, 1279}) {
            const QRgb c = Pixel(*view, x, kBaseline);
            QVERIFY2(qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255,
                     qPrintable(QString::number(x)));
        }
        QVERIFY(!Red(Pixel(*view, 320, kBaseline - 16)));
        QVERIFY(view->HarshFrames().empty());
        const GraphLabel label = FormatGraphLabel(view->Graph().LabelSample().x);
        QCOMPARE(QString::fromStdString(label.magnitude), QStringLiteral("0.000G"));
    }

    void largeViewRaisesTheBaseline() {
        auto view = NewView(200);
        view->SetViewMode(0);
        view->Rebuild();
        QVERIFY(Green(Pixel(*view, 600, 22)));
        QVERIFY(!Green(Pixel(*view, 600, kBaseline)));
    }

    void harshEventsAreMarkedAboveTheCurve() {
        auto view = NewView(200, {50});
        QCOMPARE(view->HarshFrames(), std::vector<int>{150});
        // Below the curves, on the strip's bottom edge; the curve stays visible.
        const QRgb mark = Pixel(*view, 320, kHeight - 2);
        QVERIFY2(qRed(mark) == 255 && qGreen(mark) == 176 && qBlue(mark) == 0,
                 qPrintable(QString::number(mark, 16)));
        QVERIFY(qGreen(Pixel(*view, 200, kHeight - 2)) != 176);
        QVERIFY(Red(Pixel(*view, 320, kBaseline - 16)));
        // A looser threshold leaves it unmarked.
        view->SetHarshThreshold(2.0);
        QVERIFY(view->HarshFrames().empty());
        QVERIFY(qGreen(Pixel(*view, 320, kHeight - 2)) != 176);
    }

    void crispAtTwiceThePixelRatio() {
        // The back buffer follows the pixel ratio; offscreen it is 1 unless
        // the platform says otherwise, so check the buffer's own measure.
        auto view = NewView(200);
        const qreal dpr = view->devicePixelRatioF();
        QCOMPARE(view->BackBuffer().width(), qRound(1280 * dpr));
        QCOMPARE(view->BackBuffer().devicePixelRatio(), dpr);
    }

    void gsensorButtonOpensAndClosesTheView() {
        BoxRecorder boxes;
        CZURIZODlg& dlg = NewWindow("[GoogleMap]\nEnable=0\n[GSensor]\nEnable=0\n");
        QVERIFY(!dlg.GSensorHost().IsOpen());
        QVERIFY(!dlg.Layout().Present(LayoutRegion::GSensor));
        dlg.OnCommand(id::kGSensor);
        QVERIFY(dlg.GSensorHost().IsOpen());
        QVERIFY(dlg.Layout().Present(LayoutRegion::GSensor));
        QVERIFY(dlg.GSensorHost().View()->isVisible());
        // The offscreen screen is smaller than 1024 x 768: warned, opened anyway.
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.LastText(), LoadText(333));
        QCOMPARE(dlg.GSensorHost().View()->BackgroundColour(), QColor(0x14, 0x14, 0x28));
        QCOMPARE(dlg.GSensorHost().View()->ViewMode(), 2);
        // Closing the view posts its close message; the window closes it.
        QVERIFY(!dlg.GSensorHost().View()->close());
        QVERIFY(dlg.MessageRoute()->Pending() >= 1);
        dlg.MessageRoute()->DispatchPending();
        QVERIFY(!dlg.GSensorHost().IsOpen());
        QVERIFY(!dlg.Layout().Present(LayoutRegion::GSensor));
        // The context menu's item opens it again; the button closes it.
        dlg.OnCommand(id::kMenuGSensor);
        QVERIFY(dlg.GSensorHost().IsOpen());
        dlg.OnCommand(id::kGSensor);
        QVERIFY(!dlg.GSensorHost().IsOpen());
    }

    void viewGetsTheStoredSamplesAndFollowsMessages() {
        BoxRecorder boxes;
        CZURIZODlg& dlg = NewWindow("[GoogleMap]\nEnable=0\n[GSensor]\nEnable=0\n");
        auto info = std::make_shared<msg::GSensorInfo>();
        info->ByteCount = 200 * 8;
        Post(dlg, msg::kGSensorInfo, 0, info);
        auto data = std::make_shared<msg::GSensorSamples>();
        data->Samples = Samples(200, {50});
        Post(dlg, msg::kGSensorData, 0, data);
        // Opened later, the view gets the window's copy.
        dlg.OnCommand(id::kGSensor);
        CGSensor* view = dlg.GSensorHost().View();
        QCOMPARE(view->Graph().Count(), 200);
        QCOMPARE(view->HarshFrames(), std::vector<int>{150});
        // A new recording: G-sensor info, data, then track apply rebuilds.
        info = std::make_shared<msg::GSensorInfo>();
        info->ByteCount = 30 * 8;
        Post(dlg, msg::kGSensorInfo, 0, info);
        data = std::make_shared<msg::GSensorSamples>();
        data->Samples = Samples(30);
        Post(dlg, msg::kGSensorData, 0, data);
        Post(dlg, msg::kTrackApply, 0);
        QCOMPARE(view->Graph().Count(), 30);
        // A frame position moves the cursor to the seek thumb + 10.
        Post(dlg, msg::kFramePos, 6);
        QCOMPARE(view->Graph().CursorX(), dlg.SeekSlider()->ThumbPosition() + 10);
        QCOMPARE(view->Graph().Current(), 2);
        // A recording without samples.
        info = std::make_shared<msg::GSensorInfo>();
        Post(dlg, msg::kGSensorInfo, 0, info);
        QCOMPARE(view->Graph().Count(), 0);
    }

    void layoutItemFollowsDockingAndViewMode() {
        BoxRecorder boxes;
        CZURIZODlg& dlg = NewWindow("[GoogleMap]\nEnable=0\n[GSensor]\nEnable=0\n");
        dlg.OnCommand(id::kGSensor);
        // It opens docked in the small view: under the slider, as wide as the
        // view, clear of the list.
        bool docked = false;
        QVERIFY(dlg.Layout().IsDocked(LayoutRegion::GSensor, &docked));
        QVERIFY(docked);
        QVERIFY(dlg.Layout().Geometry().gsensorDocked);
        QVERIFY(dlg.Layout().Geometry().gsensor.y - dlg.Layout().Geometry().body.y <=
                dlg.Layout().Geometry().list.y);
        const LayoutGeometry& g = dlg.Layout().Geometry();
        QCOMPARE(g.gsensor.w, g.view.w);
        QCOMPARE(g.gsensor.h, 54);
        QCOMPARE(dlg.GSensorHost().View()->geometry(),
                 QRect(g.gsensor.x, g.gsensor.y, g.gsensor.w, g.gsensor.h));
        // A dock toggle of the graph undocks it, the dock button docks it again.
        Post(dlg, msg::kDockToggle, id::kGSensorDialog);
        QVERIFY(!dlg.Layout().Geometry().gsensorDocked);
        dlg.OnCommand(id::kGSensorDock);
        QVERIFY(dlg.Layout().Geometry().gsensorDocked);
        Post(dlg, msg::kDockToggle, id::kGSensorDialog);
        QVERIFY(!dlg.Layout().Geometry().gsensorDocked);
        // The large view: the strip lies below the picture in room the
        // window makes for it (not over the buttons), and the dock button
        // does nothing.
        dlg.OnCommand(id::kGSensorDock);
        dlg.OnCommand(id::kViewLarge);
        QCOMPARE(dlg.GSensorHost().View()->ViewMode(), 0);
        QVERIFY(dlg.Layout().Geometry().gsensorDocked);
        QCOMPARE(g.gsensor.y - g.body.y, g.slider.Bottom());
        QVERIFY(g.Button(id::kOpen).rect.y >= g.slider.Bottom() + 54);
        QVERIFY(dlg.Layout().IsDocked(LayoutRegion::GSensor, &docked));
        dlg.OnCommand(id::kGSensorDock);
        bool after = !docked;
        dlg.Layout().IsDocked(LayoutRegion::GSensor, &after);
        QCOMPARE(after, docked);
        dlg.OnCommand(id::kViewMedium);
        QCOMPARE(dlg.GSensorHost().View()->ViewMode(), 1);
    }

    void settingsOpenTheViewAtStartAndKeepItsStateAtExit() {
        BoxRecorder boxes;
        m_dlg.reset();
        WriteSettings("[GoogleMap]\nEnable=0\n[GSensor]\nEnable=1\n");
        m_dlg = std::make_unique<CZURIZODlg>();
        CZURIZODlg& dlg = *m_dlg;
        dlg.Init();
        // Not before the window stands at its place: the strip would show
        // at another place first.
        QVERIFY(!dlg.GSensorHost().IsOpen());
        dlg.show();
        QVERIFY(WaitUntil([&] { return dlg.GSensorHost().IsOpen(); }));
        const QRect window = dlg.frameGeometry();
        const QRect strip = dlg.GSensorHost().View()->frameGeometry();
        QVERIFY2(strip.left() >= window.left() && strip.right() <= window.right(),
                 qPrintable(QStringLiteral("strip %1,%2 window %3,%4")
                                .arg(strip.left())
                                .arg(strip.right())
                                .arg(window.left())
                                .arg(window.right())));
        // The start-up open does not check the screen.
        QVERIFY(boxes.shown.empty());
        dlg.OnCommand(id::kGSensor);
        dlg.Shutdown();
        QFile f(CAppSettings().FilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("[GSensor]\nEnable=0"), text.constData());
    }

    void harshThresholdComesFromTheSettings() {
        BoxRecorder boxes;
        CZURIZODlg& dlg =
            NewWindow("[GoogleMap]\nEnable=0\n[GSensor]\nEnable=1\nHarshThreshold=2.5\n");
        auto info = std::make_shared<msg::GSensorInfo>();
        info->ByteCount = 200 * 8;
        Post(dlg, msg::kGSensorInfo, 0, info);
        auto data = std::make_shared<msg::GSensorSamples>();
        data->Samples = Samples(200, {50});
        Post(dlg, msg::kGSensorData, 0, data);
        QVERIFY(dlg.GSensorHost().View()->HarshFrames().empty());
        struct Case {
            const char* value;
            double expected;
        } cases[] = {{"0.8", 0.8}, {"", 0.5}, {"abc", 0.5}, {"-1", 0.5}, {"0", 0.5}, {"nan", 0.5}};
        for (const Case& c : cases) {
            WriteSettings(QByteArray("[GSensor]\nHarshThreshold=") + c.value + "\n");
            QCOMPARE(CAppSettings().ReadHarshThreshold(), c.expected);
        }
    }

    void showInfoIsInvertedByTheMapRoutine() {
        // Without the map at start the stored flag stays and the panel is hidden.
        CZURIZODlg& dlg = NewWindow("[GoogleMap]\nEnable=0\nShowInfo=1\n[GSensor]\nEnable=0\n");
        QCOMPARE(dlg.ShowInfo(), 1);
        QVERIFY(!dlg.GpsPanel()->isVisible());
        // The map routine turns the flag over; at 0 it hides the panel and
        // its unit button and opens no map.
        dlg.OnCommand(id::kMap);
        QCOMPARE(dlg.ShowInfo(), 0);
        QVERIFY(!dlg.GpsPanel()->isVisible());
        QVERIFY(!dlg.Button(id::kSpeedKmh)->isVisible());
        QVERIFY(!dlg.Button(id::kSpeedMph)->isVisible());
    }

    void panelShowsEachFramesGpsState() {
        // ShowInfo set: the panel takes every record.
        CZURIZODlg& dlg = NewWindow("[GoogleMap]\nEnable=0\nShowInfo=1\n[GSensor]\nEnable=0\n");
        CGpsPanel* panel = dlg.GpsPanel();
        Post(dlg, msg::kGpsInfo, 0, Gps(true, 25.033, 121.5654, 100, 45));
        QCOMPARE(dlg.LastGpsFrame(), 5);
        QCOMPARE(QString::fromStdString(panel->Texts().latitude),
                 QStringLiteral("25.0330 N        "));
        QCOMPARE(QString::fromStdString(panel->Texts().longitude),
                 QStringLiteral("121.5654 E      "));
        QVERIFY(panel->Texts().speed.starts_with("100.0 "));
        QCOMPARE(panel->CompassBitmap(), 249);
        QCOMPARE(panel->SatelliteBitmap(), 200);
        // mph (button 1119); the next record is in mph.
        dlg.OnCommand(id::kSpeedKmh);
        QVERIFY(dlg.SpeedMph());
        Post(dlg, msg::kGpsInfo, 0, Gps(true, 25.033, 121.5654, 100, 359));
        QCOMPARE(QString::fromStdString(panel->Texts().speed),
                 QStringLiteral("62.1                   "));
        QCOMPARE(panel->CompassBitmap(), 255);
        dlg.OnCommand(id::kSpeedMph);
        QVERIFY(!dlg.SpeedMph());
        // No fix: position and speed 0, the dial without a needle.
        Post(dlg, msg::kGpsInfo, 0, Gps(false, 25.0, 121.0, 80, 90));
        QCOMPARE(QString::fromStdString(panel->Texts().latitude), QStringLiteral("-"));
        QCOMPARE(QString::fromStdString(panel->Texts().longitude), QStringLiteral("-"));
        QCOMPARE(QString::fromStdString(panel->Texts().speed), QStringLiteral("    -    "));
        QCOMPARE(panel->CompassBitmap(), 0);
        QCOMPARE(panel->SatelliteBitmap(), 201);
        // A fix again, then a GPS clear clears the position.
        Post(dlg, msg::kGpsInfo, 0, Gps(true, 25.0, 121.0, 80, 180));
        QCOMPARE(panel->CompassBitmap(), 252);
        Post(dlg, msg::kGpsClear, 0);
        QCOMPARE(QString::fromStdString(panel->Texts().speed), QStringLiteral("    -    "));
        // With the flag turned over by the map routine, records leave it alone.
        dlg.OnCommand(id::kMap);
        QCOMPARE(dlg.ShowInfo(), 0);
        Post(dlg, msg::kGpsInfo, 0, Gps(true, 48.1, 11.6, 30, 10));
        QCOMPARE(QString::fromStdString(panel->Texts().latitude), QStringLiteral("-"));
    }

    void playingARecordingWithHardBrakingMarksIt() {
        // A real recording: the loader's G-sensor info and data reach the open view.
        BoxRecorder boxes;
        const std::string folder = m_dir->File("braking");
        sim::RecordingPlan plan = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
        plan.seconds = 4;
        plan.hardBraking = true;
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeFiles(folder, {plan}, report), report.error.c_str());
        CZURIZODlg& dlg = NewWindow("[GoogleMap]\nEnable=0\n[GSensor]\nEnable=1\n");
        dlg.OpenDropped({QString::fromStdString(folder)});
        QTRY_VERIFY(dlg.GSensorHost().View()->Graph().Count() > 0);
        CGSensor* view = dlg.GSensorHost().View();
        QVERIFY(!view->HarshFrames().empty());
        // The braking lies in the recording's third second.
        const int fps = plan.fps;
        for (int frame : view->HarshFrames()) {
            QVERIFY2(frame >= 2 * fps && frame <= 4 * fps, qPrintable(QString::number(frame)));
        }
    }
};

QTEST_MAIN(GSensorViewTest)
#include "GSensorViewTest.moc"
