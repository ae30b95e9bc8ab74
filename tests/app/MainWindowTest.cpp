// The main window on the offscreen platform: the engine's messages change
// what the window shows, sources open and fail with the right messages,
// playback follows the buttons and keys, stale play-next notices are dropped.

// Before Qt's headers: the simulator's report has a member named `slots`.
// clang-format off
#include "sim/DemoMaker.h"
// clang-format on

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include "sim/DemoMaker.h"

#include "app/AppTestSupport.h"
#include "app/CAppSettings.h"
#include "app/CFileChooser.h"
#include "app/CFileListCtrl.h"
#include "app/CMessageBox.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "platform/DiskLease.h"
#include "platform/DiskTable.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "storage/CDiskSystem.h"
#include "support/ImageDiff.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;
using zr::app::uitest::BoxRecorder;
using zr::app::uitest::WaitUntil;

namespace {

std::vector<sim::RecordingPlan> Plans(int count, uint32_t seconds) {
    std::vector<sim::RecordingPlan> plans;
    auto clock = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc).startTime;
    for (int i = 0; i < count; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
        p.seconds = seconds;
        p.startTime = clock;
        p.groupKey = static_cast<uint8_t>(1 + i / 2);
        p.seed = static_cast<uint32_t>(i + 1);
        clock = sim::RecordingPlan::AddSeconds(clock, seconds);
        plans.push_back(p);
    }
    return plans;
}

// Answers every message box and remembers what it showed.
// What a message carries: a value and, for some, a payload.
struct Posted {
    Posted(intptr_t v) : value(v) {}
    Posted(std::shared_ptr<const MessagePayload> p) : payload(std::move(p)) {}
    intptr_t value = 0;
    std::shared_ptr<const MessagePayload> payload;
};

void Post(CZURIZODlg& dlg, int id, const Posted& posted) {
    dlg.MessageRoute()->Post(UiMessage{id, dlg.Controller(), posted.value, posted.payload});
}

Posted GpsPayload(int frame) {
    auto n = std::make_shared<msg::GpsNotice>();
    n->FrameNumber = frame;
    return Posted(std::shared_ptr<const MessagePayload>(std::move(n)));
}

Posted GSensorHeadPayload(uint32_t bytes, std::array<uint8_t, 3> axis) {
    auto info = std::make_shared<msg::GSensorInfo>();
    info->ByteCount = bytes;
    std::memcpy(info->Axis, axis.data(), axis.size());
    return Posted(std::shared_ptr<const MessagePayload>(std::move(info)));
}

// Samples whose bytes are `bytes` (a whole number of samples).
Posted GSensorBytes(const std::vector<uint8_t>& bytes) {
    auto data = std::make_shared<msg::GSensorSamples>();
    data->Samples.resize(bytes.size() / sizeof(GSensorValue));
    std::memcpy(data->Samples.data(), bytes.data(), data->Samples.size() * sizeof(GSensorValue));
    return Posted(std::shared_ptr<const MessagePayload>(std::move(data)));
}

Posted UserData(size_t size) {
    auto record = std::make_shared<msg::UserDataRecord>();
    record->Bytes.assign(size, 0);
    return Posted(std::shared_ptr<const MessagePayload>(std::move(record)));
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private:
    std::unique_ptr<test::TempDir> m_dir;
    std::string m_card;
    std::string m_emptyCard;
    std::string m_zeros;
    std::string m_folder;
    std::unique_ptr<CZURIZODlg> m_dlg;

    // English, and map tiles from a port where nothing listens: the map
    // window opens with the main window and must never reach a real server.
    static constexpr const char* kTestSettings =
        "[System]\nLanguageID=1033\n[GoogleMap]\nTileUrl=http://127.0.0.1:9/{z}/{x}/{y}.png\n";

    CZURIZODlg& NewWindow() {
        // One window at a time: the facade's player is the process's own.
        m_dlg.reset();
        m_dlg = std::make_unique<CZURIZODlg>();
        m_dlg->Init();
        m_dlg->show();
        return *m_dlg;
    }
    CZURIZODlg& OpenFolder() {
        CZURIZODlg& dlg = NewWindow();
        dlg.OpenDropped({QString::fromStdString(m_folder)});
        // The first recording opens on the player's thread.
        zr::app::uitest::WaitForCardOpen(dlg);
        return dlg;
    }

  private slots:
    void initTestCase() {
        m_dir = std::make_unique<test::TempDir>();
        // The settings file of these windows is the test's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir->File("config")));
        m_card = m_dir->File("card.img");
        m_emptyCard = m_dir->File("empty.img");
        m_zeros = m_dir->File("zeros.img");
        m_folder = m_dir->File("files");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeCard(m_card, 4ull << 30, Plans(3, 2), report),
                 report.error.c_str());
        QVERIFY2(sim::DemoMaker::MakeCard(m_emptyCard, 4ull << 30, {}, report),
                 report.error.c_str());
        QVERIFY2(sim::DemoMaker::MakeFiles(m_folder, Plans(3, 2), report), report.error.c_str());
        std::ofstream(m_zeros, std::ios::binary) << std::string(1 << 20, '\0');
        // A card whose first sector is gone.
        const std::string noBoot = m_dir->File("noboot.img");
        QVERIFY(sim::DemoMaker::MakeCard(noBoot, 4ull << 30, Plans(1, 1), report));
        std::fstream f(noBoot, std::ios::binary | std::ios::in | std::ios::out);
        f << std::string(512, '\0');
        // A card protected by a password.
        const std::string locked = m_dir->File("password.img");
        QVERIFY(sim::DemoMaker::MakeCard(locked, 4ull << 30, Plans(1, 1), report));
        const char letter = DiskTable::Instance().RegisterSource(locked);
        QVERIFY(letter != 0);
        QCOMPARE(CDiskSystem().SetPassword(std::string(1, letter) + ":", "", "4321"), 0);
    }
    void cleanup() {
        m_dlg.reset();
        CMessageBox::SetHook({});
        // The next window starts in English again.
        CAppSettings settings;
        QFile::remove(settings.FilePath());
        QDir().mkpath(QFileInfo(settings.FilePath()).path());
        QFile f(settings.FilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kTestSettings);
    }

    void settingsAreWrittenAtExitAndReadAtStart() {
        const QString file = CAppSettings().FilePath();
        QFile::remove(file);
        {
            CZURIZODlg& dlg = NewWindow();
            dlg.Shutdown();
            QVERIFY(QFile::exists(file));
            m_dlg.reset();
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("LanguageID=1033"), text.constData());
        QVERIFY(text.contains("[GoogleMap]"));
        f.close();
        // A language chosen earlier is the window's language at the next start.
        QFile w(file);
        QVERIFY(w.open(QIODevice::WriteOnly));
        w.write(
            "[System]\nLanguageID=1034\n[GoogleMap]\nTileUrl=http://127.0.0.1:9/{z}/{x}/{y}.png\n");
        w.close();
        CZURIZODlg& spanish = NewWindow();
        QCOMPARE(CurrentLanguage(), 1034);
        QCOMPARE(spanish.Button(id::kOpen)->toolTip(), LoadText(106));
        QVERIFY(spanish.Button(id::kOpen)->toolTip() != QStringLiteral("Open"));
        QCOMPARE(spanish.layoutDirection(), Qt::LeftToRight);
        m_dlg.reset();
        // Arabic turns the window right to left.
        QVERIFY(w.open(QIODevice::WriteOnly));
        w.write(
            "[System]\nLanguageID=1025\n[GoogleMap]\nTileUrl=http://127.0.0.1:9/{z}/{x}/{y}.png\n");
        w.close();
        QCOMPARE(NewWindow().layoutDirection(), Qt::RightToLeft);
    }

    void startsIdleWithOpenEnabled() {
        CZURIZODlg& dlg = NewWindow();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("ZURIZO Player"));
        QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dlg.CurrentButtonState() == ButtonState::StartUp);
        QVERIFY(dlg.Button(id::kOpen)->isEnabled());
        for (int b : {id::kPause, id::kStop, id::kSnapshot, id::kSlow, id::kFast, id::kRepeat})
            QVERIFY(!dlg.Button(b)->isEnabled());
        QCOMPARE(dlg.Button(id::kPause)->accessibleName(), QStringLiteral("Play"));
        QCOMPARE(dlg.ViewMode(), 2);
        QCOMPARE(dlg.SpeedIndex(), 4);
        QVERIFY(dlg.Ratio());
    }

    void everyControlHasAnAccessibleName() {
        CZURIZODlg& dlg = NewWindow();
        for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>()) {
            // The grid's own corner button is never shown.
            if (!b->objectName().startsWith("button") && !b->isVisibleTo(&dlg)) continue;
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        }
        QVERIFY(!dlg.SeekSlider()->accessibleName().isEmpty());
        QVERIFY(!dlg.VolumeSlider()->accessibleName().isEmpty());
        QCOMPARE(dlg.Button(id::kRotation)->accessibleName(), QStringLiteral("Rotation 180"));
    }

    void accessibleNamesAreInTheWindowsLanguage() {
        // German, chosen earlier: the names screen readers say are German too.
        {
            QFile f(CAppSettings().FilePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[System]\nLanguageID=1031\n[GoogleMap]\nEnable=0\n");
        }
        CZURIZODlg& dlg = NewWindow();
        QCOMPARE(CurrentLanguage(), 1031);
        struct Name {
            QWidget* widget;
            const char* english;
        };
        const Name names[] = {{dlg.Button(id::kExit), "Exit"},
                              {dlg.Button(id::kMin), "Minimise"},
                              {dlg.Button(id::kMapDock), "Dock or undock the map"},
                              {dlg.Button(id::kGSensorDock), "Dock or undock the G-sensor graph"},
                              {dlg.SeekSlider(), "Seek"},
                              {dlg.VolumeSlider(), "Volume"},
                              {dlg.ProgressBar(), "Job progress"},
                              {dlg.Grid(), "Recordings"},
                              {dlg.List(), "Clips"},
                              {dlg.Display(0), "Video 1"}};
        for (const Name& n : names) {
            QVERIFY2(!n.widget->accessibleName().isEmpty(), n.english);
            QVERIFY2(n.widget->accessibleName() != QLatin1String(n.english),
                     qPrintable(n.widget->accessibleName()));
        }
        QCOMPARE(dlg.Display(1)->accessibleName(), QStringLiteral("Videoanzeige 2"));
        m_dlg.reset();
        SetLanguage(1033);
    }

    // Open of each source kind ends with recording 0 ready and Play shown.
    void opensCardFileAndFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("state");
        QTest::newRow("card image") << "card" << 3 << int(ButtonState::CardOpen);
        QTest::newRow("one file") << "file" << 1 << int(ButtonState::ListOpen);
        QTest::newRow("folder") << "folder" << 3 << int(ButtonState::ListOpen);
    }
    void opensCardFileAndFolder() {
        QFETCH(QString, kind);
        QFETCH(int, files);
        QFETCH(int, state);
        BoxRecorder boxes;
        CZURIZODlg& dlg = NewWindow();
        QString source = QString::fromStdString(kind == "card" ? m_card : m_folder);
        if (kind == "file") source += "/PICT0002.avi";
        dlg.OpenFromArguments({source});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.LastText()));
        QVERIFY(dlg.SourceType() == (kind == "card" ? SourceKind::Card : SourceKind::List));
        QCOMPARE(dlg.FileCount(), files);
        QCOMPARE(int(dlg.CurrentButtonState()), state);
        QCOMPARE(dlg.Status(), QStringLiteral("Working"));
        QVERIFY(dlg.Paused());
        QVERIFY(facade::IsOpen());
        QVERIFY(!facade::IsPlaying());
        QCOMPARE(dlg.CurrentIndex(), 0);
        QVERIFY(dlg.Button(id::kPause)->isEnabled());
        QVERIFY(dlg.SeekSlider()->isEnabled());
    }

    // Failed opens show their message and leave the window idle.
    void failedOpensShowTheirMessageAndEndIdle_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("missing file") << "missing.avi"
                                      << "File not found" << int(QMessageBox::Information);
        QTest::newRow("card without recordings")
            << "empty.img"
            << "Disk data error or no video data!!" << int(QMessageBox::Warning);
        QTest::newRow("not a card")
            << "zeros.img"
            << "Please make sure your disk is %1 ." << int(QMessageBox::Warning);
        QTest::newRow("card without boot sector")
            << "noboot.img"
            << "Please make sure your disk is %1 ." << int(QMessageBox::Warning);
        // A protected card opened without its password is not "not formatted".
        QTest::newRow("card with a password")
            << "password.img"
            << "The password is not correct !!" << int(QMessageBox::Warning);
    }
    void failedOpensShowTheirMessageAndEndIdle() {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(int, icon);
        BoxRecorder boxes;
        CZURIZODlg& dlg = OpenFolder();
        QCOMPARE(dlg.FileCount(), 3);
        dlg.OpenFromArguments({QString::fromStdString(m_dir->File(source.toStdString()))});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        QCOMPARE(int(boxes.shown.size()), 1);
        if (text.contains("%1")) {
            // The image by its path, never by a drive letter.
            const QString image =
                QFileInfo(QString::fromStdString(m_dir->File(source.toStdString())))
                    .canonicalFilePath();
            QCOMPARE(boxes.LastText(), text.arg(image));
            QCOMPARE(boxes.shown.back().caption, QStringLiteral("ZURIZO Player"));
        } else if (text == QLatin1String("File not found")) {
            // It names what was not found.
            QCOMPARE(boxes.LastText(),
                     text + QLatin1Char('\n') + QString::fromStdString(m_dir->File("missing.avi")));
        } else {
            QCOMPARE(boxes.LastText(), text);
        }
        QCOMPARE(int(boxes.shown.back().icon), icon);
        QVERIFY(dlg.CurrentButtonState() == ButtonState::Idle);
        QCOMPARE(dlg.FileCount(), 0);
        QVERIFY(dlg.Status().isEmpty());
        QVERIFY(dlg.Paused());
        QVERIFY(!facade::IsOpen());
        QVERIFY(dlg.Button(id::kOpen)->isEnabled());
        QVERIFY(!dlg.Button(id::kPause)->isEnabled());
        QVERIFY(!dlg.SeekSlider()->isEnabled());
        QCOMPARE(dlg.SeekSlider()->value(), 0);
    }

    // A user going through backed-up card images opens more of them in one
    // session than there are drive letters.
    void moreCardImagesThanDriveLettersOpenOneAfterAnother() {
        BoxRecorder boxes;
        CZURIZODlg& dlg = NewWindow();
        for (int i = 0; i < DiskTable::kMaxDisks + 2; ++i) {
            const std::string copy = m_dir->File("backup" + std::to_string(i) + ".img");
            QVERIFY(test::CopySparse(m_card, copy));
            dlg.OpenFromArguments({QString::fromStdString(copy)});
            QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
            QVERIFY2(boxes.shown.empty(), qPrintable(QString::number(i) + ": " + boxes.LastText()));
            QCOMPARE(dlg.Records().Count(), 3);
            QVERIFY(dlg.CurrentButtonState() == ButtonState::CardOpen);
        }
    }

    // With every letter held (cards mounted, readers plugged in) an image is
    // refused with a message that says so, and opens once one is let go.
    void anImageRefusedBecauseEveryDriveIsInUseSaysSo() {
        DiskTable& table = DiskTable::Instance();
        for (int i = 0; table.Entries().size() < size_t{DiskTable::kMaxDisks}; ++i) {
            const std::string filler = m_dir->File("filler" + std::to_string(i) + ".img");
            std::ofstream(filler) << "x";
            QVERIFY(table.RegisterSource(filler) != 0);
        }
        std::vector<DiskLease> held;
        for (const DiskEntry& e : table.Entries()) held.push_back(DiskLease::ForLetter(e.letter));
        const std::string copy = m_dir->File("one-more.img");
        QVERIFY(test::CopySparse(m_card, copy));
        BoxRecorder boxes;
        CZURIZODlg& dlg = NewWindow();
        dlg.OpenFromArguments({QString::fromStdString(copy)});
        QCOMPARE(int(boxes.shown.size()), 1);
        QCOMPARE(boxes.LastText(),
                 QStringLiteral("All 10 card drives are in use. Close a card or remove a card "
                                "reader, then open the image again."));
        QCOMPARE(int(boxes.shown.back().icon), int(QMessageBox::Warning));
        QVERIFY(dlg.CurrentButtonState() == ButtonState::Idle);
        QCOMPARE(dlg.FileCount(), 0);
        for (DiskLease& lease : held)
            if (lease.Entry().isImage) {
                lease.Release();
                break;
            }
        dlg.OpenFromArguments({QString::fromStdString(copy)});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        QCOMPARE(int(boxes.shown.size()), 1);
        QCOMPARE(dlg.Records().Count(), 3);
    }

    void playPauseStopAndSpeedFollowButtonsAndKeys() {
        CZURIZODlg& dlg = OpenFolder();
        QTest::mouseClick(dlg.Button(id::kPause), Qt::LeftButton);
        QVERIFY(facade::IsPlaying());
        QVERIFY(!dlg.Paused());
        QCOMPARE(dlg.Button(id::kPause)->accessibleName(), QStringLiteral("Pause"));
        // Space pauses even with the focus on a button.
        dlg.Button(id::kOpen)->setFocus();
        QTest::keyClick(dlg.Button(id::kOpen), Qt::Key_Space);
        QVERIFY(!facade::IsPlaying());
        QVERIFY(dlg.Paused());
        QCOMPARE(dlg.Button(id::kPause)->accessibleName(), QStringLiteral("Play"));
        // No speed change while paused.
        QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
        QCOMPARE(dlg.SpeedIndex(), 4);
        QTest::keyClick(&dlg, Qt::Key_Space);
        QVERIFY(facade::IsPlaying());
        for (int i = 0; i < 6; ++i) QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
        QCOMPARE(dlg.SpeedIndex(), 8);
        QVERIFY(!dlg.Button(id::kSnapshot)->isEnabled());
        for (int i = 0; i < 10; ++i) QTest::mouseClick(dlg.Button(id::kSlow), Qt::LeftButton);
        QCOMPARE(dlg.SpeedIndex(), 0);
        QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
        QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
        QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
        QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
        QCOMPARE(dlg.SpeedIndex(), 4);
        QVERIFY(dlg.Button(id::kSnapshot)->isEnabled());
        // Pausing at another speed returns to normal speed.
        QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
        QTest::keyClick(&dlg, Qt::Key_Space);
        QCOMPARE(dlg.SpeedIndex(), 4);
        // Enter is swallowed.
        QTest::keyClick(&dlg, Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QTest::keyClick(&dlg, Qt::Key_Space);
        QTest::mouseClick(dlg.Button(id::kStop), Qt::LeftButton);
        QVERIFY(!facade::IsPlaying());
        QVERIFY(dlg.Paused());
        QCOMPARE(dlg.SpeedIndex(), 4);
    }

    void seekDragPausesAndReleaseResumes() {
        CZURIZODlg& dlg = OpenFolder();
        QVERIFY(WaitUntil([&] { return dlg.SeekSlider()->maximum() > 0; }));
        QCOMPARE(dlg.SeekSlider()->maximum(), 59);  // 2 s at 30 fps
        QTest::keyClick(&dlg, Qt::Key_Space);
        QVERIFY(facade::IsPlaying());
        dlg.SeekSlider()->setValue(30);
        dlg.OnSeekMoving(30);
        QVERIFY(dlg.Seeking());
        QVERIFY(!facade::IsPlaying());
        // Frame positions do not move the thumb under the user's hand.
        Post(dlg, msg::kFramePos, 5);
        dlg.MessageRoute()->DispatchPending();
        QCOMPARE(dlg.SeekSlider()->value(), 30);
        dlg.OnSeekReleased();
        QVERIFY(!dlg.Seeking());
        QVERIFY(facade::IsPlaying());
        QVERIFY(!dlg.Paused());
        // A drag that starts paused ends paused.
        QTest::keyClick(&dlg, Qt::Key_Space);
        dlg.OnSeekMoving(10);
        dlg.OnSeekReleased();
        QVERIFY(!facade::IsPlaying());
        QVERIFY(dlg.Paused());
    }

    void volumeLevelsMapToHundredthsOfADecibel_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("volume");
        QTest::newRow("mute") << 0 << -10000;
        QTest::newRow("1") << 1 << -1800;
        QTest::newRow("5") << 5 << -1000;
        QTest::newRow("9") << 9 << -200;
        QTest::newRow("full") << 10 << 0;
    }
    void volumeLevelsMapToHundredthsOfADecibel() {
        QFETCH(int, level);
        QFETCH(int, volume);
        CZURIZODlg& dlg = OpenFolder();
        dlg.VolumeSlider()->setValue(level);
        dlg.OnVolumeReleased();
        QCOMPARE(dlg.Controller()->Volume(0), volume);
        QCOMPARE(dlg.Controller()->Volume(1), volume);
    }

    // Each message of the table, posted as an engine thread would.
    void messagesChangeTheWindowState() {
        BoxRecorder boxes;
        CZURIZODlg& dlg = OpenFolder();
        QVERIFY(WaitUntil([&] { return dlg.SeekSlider()->maximum() == 59; }));
        struct Case {
            const char* name;
            std::function<void()> before;
            int id;
            std::function<Posted()> value;
            std::function<bool()> check;
        };
        const Case cases[] = {
            {"play idle: end of the list shows paused at normal speed",
             [&] {
                 QTest::keyClick(&dlg, Qt::Key_Space);
                 QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
             },
             msg::kPlayIdle, [] { return 0; },
             [&] {
                 return dlg.Paused() && dlg.SpeedIndex() == 4 &&
                        dlg.Button(id::kSnapshot)->isEnabled() &&
                        dlg.Button(id::kPause)->accessibleName() == "Play";
             }},
            {"play next moves the current recording", [] {}, msg::kPlayNext, [] { return 2; },
             [&] {
                 return dlg.CurrentIndex() == 2 && dlg.Grid()->FocusRow() == 3 &&
                        dlg.List()->SelectedRow() == dlg.Records().RowOfRecord(2);
             }},
            {"play next outside the list is ignored", [] {}, msg::kPlayNext, [] { return 7; },
             [&] { return dlg.CurrentIndex() == 2; }},
            // Playback (started by the first case) is paused first: its own GPS
            // records would overwrite the posted one.
            {"a GPS notice is taken",
             [] {
                 if (facade::IsPlaying()) facade::Pause();
                 QTest::qWait(100);
             },
             msg::kGpsInfo, [] { return GpsPayload(42); },
             [&] { return dlg.LastGpsFrame() == 42; }},
            {"repair done says so", [] {}, msg::kRepairDone, [] { return 0; },
             [&] { return boxes.LastText() == "Repair complete!!"; }},
            {"G-sensor info stores the length", [] {}, msg::kGSensorInfo,
             [] {
                 return GSensorHeadPayload(6, {1, 2, 3});
             },
             [&] { return dlg.GSensorLength() == 6; }},
            {"G-sensor data keeps a copy of that length", [] {}, msg::kGSensorData,
             [] {
                 return GSensorBytes({9, 8, 7, 6, 5, 4, 3, 2});
             },
             [&] { return dlg.GSensorCopy() == std::vector<uint8_t>{9, 8, 7, 6, 5, 4}; }},
            {"a frame position moves the seek thumb",
             [&] {
                 // No frame positions of a running playback from here on.
                 facade::Stop();
                 dlg.MessageRoute()->DispatchPending();
             },
             msg::kFramePos, [] { return 17; }, [&] { return dlg.SeekSlider()->value() == 17; }},
            {"a frame position is clamped to the range", [] {}, msg::kFramePos, [] { return 500; },
             [&] { return dlg.SeekSlider()->value() == 59; }},
            {"a track length alone does not change the range", [] {}, msg::kTrackLength,
             [] { return 100; }, [&] { return dlg.SeekSlider()->maximum() == 59; }},
            {"track apply applies the pending length", [] {}, msg::kTrackApply, [] { return 0; },
             [&] { return dlg.SeekSlider()->maximum() == 99; }},
            {"a track length of one frame gives an empty range",
             [&] { Post(dlg, msg::kTrackLength, 1); }, msg::kTrackApply, [] { return 0; },
             [&] { return dlg.SeekSlider()->maximum() == 0; }},
            {"user data is ignored (its record freed)", [] {}, msg::kUserData,
             [] { return UserData(16); },
             [&] {
                 return dlg.FileCount() == 3 && dlg.CurrentButtonState() == ButtonState::ListOpen;
             }},
            {"a source reset closes the source", [] {}, msg::kSourceReset, [] { return 0; },
             [&] {
                 return dlg.CurrentButtonState() == ButtonState::Idle && dlg.FileCount() == 0 &&
                        dlg.Status().isEmpty() && !dlg.SeekSlider()->isEnabled() &&
                        !facade::IsOpen();
             }},
            {"play idle after the reset changes nothing", [] {}, msg::kPlayIdle, [] { return 0; },
             [&] { return dlg.CurrentButtonState() == ButtonState::Idle && dlg.Paused(); }},
        };
        for (const Case& c : cases) {
            c.before();
            // Posted from another thread, delivered on the UI thread.
            const Posted posted = c.value();
            std::thread poster([&] { Post(dlg, c.id, posted); });
            poster.join();
            QVERIFY2(WaitUntil([&] { return dlg.MessageRoute()->Pending() == 0; }), c.name);
            QCoreApplication::processEvents();
            QVERIFY2(c.check(), c.name);
        }
    }

    void messagesArriveInPostingOrderOnTheUiThread() {
        CZURIZODlg& dlg = NewWindow();
        std::vector<int> order;
        bool onUiThread = true;
        QObject receiver;
        QObject::connect(dlg.MessageRoute(), &CQtNotifier::framePosition, &receiver,
                         [&](int frame) {
                             order.push_back(frame);
                             onUiThread = onUiThread && QThread::currentThread() == dlg.thread();
                         });
        std::thread poster([&] {
            for (int i = 0; i < 500; ++i) Post(dlg, msg::kFramePos, i);
        });
        poster.join();
        QVERIFY(WaitUntil([&] { return order.size() == 500; }));
        QVERIFY(onUiThread);
        for (int i = 0; i < 500; ++i) QCOMPARE(order[size_t(i)], i);
        // Sent messages from another thread are handled on the UI thread too.
        intptr_t sent = -1;
        std::thread sender([&] {
            sent = dlg.MessageRoute()->Send(UiMessage{msg::kFramePos, nullptr, 777, {}});
        });
        QVERIFY(WaitUntil([&] { return order.size() == 501; }));
        sender.join();
        QCOMPARE(order.back(), 777);
        QCOMPARE(sent, intptr_t{0});
    }

    // A click that changes the recording drains the queue first: the
    // play-next notices of the old playback must not move the selection.
    void burstOfPlayNextIsDroppedOnAGridClick() {
        CZURIZODlg& dlg = OpenFolder();
        QVERIFY(WaitUntil([&] { return dlg.SeekSlider()->maximum() == 59; }));
        dlg.MessageRoute()->DispatchPending();
        // The posted GPS notices carry frame numbers no recording reaches.
        constexpr int kMark = 1000000;
        std::vector<int> gpsFrames;
        QObject receiver;
        QObject::connect(dlg.MessageRoute(), &CQtNotifier::gpsNotice, &receiver,
                         [&](const msg::GpsNotice& gps) {
                             if (gps.FrameNumber >= kMark)
                                 gpsFrames.push_back(gps.FrameNumber - kMark);
                         });
        std::thread poster([&] {
            for (int i = 0; i < 1000; ++i) {
                Post(dlg, msg::kPlayNext, i % 2);
                if (i % 100 == 0) Post(dlg, msg::kGpsInfo, GpsPayload(kMark + i));
            }
        });
        poster.join();
        QCOMPARE(dlg.MessageRoute()->Pending(), size_t{1010});
        QCOMPARE(dlg.CurrentIndex(), 0);
        // The user clicks the third recording's row.
        dlg.Grid()->SetFocusRow(3);
        dlg.Grid()->OnLButtonDownGrid();
        QCOMPARE(dlg.MessageRoute()->Pending(), size_t{0});
        QCOMPARE(dlg.CurrentIndex(), 2);
        QVERIFY(zr::app::uitest::WaitForRecordingOpen(dlg));
        QVERIFY(facade::IsOpen());
        QVERIFY(dlg.Paused());
        // The other messages were delivered, in order.
        QCOMPARE(gpsFrames, (std::vector<int>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}));
        // The wake-ups left behind find nothing.
        QCoreApplication::processEvents();
        QCOMPARE(dlg.CurrentIndex(), 2);
        // A play-next posted afterwards is delivered as usual.
        Post(dlg, msg::kPlayNext, 1);
        QVERIFY(WaitUntil([&] { return dlg.CurrentIndex() == 1; }));
    }

    // A language change and a new view size build the grid's and the list's
    // rows again: the recording that is current stays highlighted in both,
    // one row each, and the marked clips stay marked.
    void rebuildingTheRowsKeepsTheSelectionAndTheMarks() {
        CZURIZODlg& dlg = OpenFolder();
        QCOMPARE(dlg.Records().Count(), 3);
        dlg.Grid()->SetFocusRow(2);
        dlg.Grid()->OnLButtonDownGrid();
        dlg.List()->SetChecked(0, true);
        auto shown = [&](int index) {
            const QModelIndexList rows = dlg.List()->selectionModel()->selectedRows();
            return dlg.CurrentIndex() == index && dlg.Grid()->FocusRow() == index + 1 &&
                   dlg.Grid()->selectedItems().size() == 1 && rows.size() == 1 &&
                   rows.front().row() == dlg.Records().RowOfRecord(index);
        };
        QVERIFY(shown(1));
        SetLanguage(1031);
        dlg.Retranslate();
        QVERIFY(shown(1));
        QCOMPARE(dlg.List()->CheckedRows(), std::vector<int>{0});
        QCOMPARE(dlg.List()->topLevelItem(0)->checkState(0), Qt::Checked);
        SetLanguage(1033);
        dlg.Retranslate();
        for (int view : {id::kViewMedium, id::kViewLarge, id::kViewSmall}) {
            dlg.OnCommand(view);
            QVERIFY2(shown(1), qPrintable(QString::number(view)));
        }
        QCOMPARE(dlg.List()->CheckedRows(), std::vector<int>{0});
    }

    // After a click on a clip of the list the arrow keys go on from that
    // clip, in the list, although the window rests both views while it
    // changes the recording; the grid follows each step.
    void arrowKeysGoOnInTheListAfterAClick() {
        CZURIZODlg& dlg = NewWindow();
        dlg.OpenFromArguments({QString::fromStdString(m_card)});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        CFileListCtrl* list = dlg.List();
        QCOMPARE(list->topLevelItemCount(), 2);
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(dlg.CurrentIndex(), 2);
        QCOMPARE(dlg.Grid()->FocusRow(), 3);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(dlg.CurrentIndex(), 0);
        QCOMPARE(dlg.Grid()->FocusRow(), 1);
        QCOMPARE(list->SelectedRow(), 0);
    }

    void gridAndListShowTheOpenedCard() {
        CZURIZODlg& dlg = NewWindow();
        dlg.OpenFromArguments({QString::fromStdString(m_card)});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        QCOMPARE(dlg.Records().Count(), 3);
        QCOMPARE(dlg.Grid()->CellText(1, 0), QStringLiteral("G1-1"));
        QCOMPARE(dlg.Grid()->CellText(2, 0), QStringLiteral("G1-2"));
        QCOMPARE(dlg.Grid()->CellText(3, 0), QStringLiteral("G2-1"));
        QCOMPARE(dlg.List()->topLevelItemCount(), 2);
        QCOMPARE(dlg.List()->CellText(0, 0), QStringLiteral("001"));
        // A double click starts the chosen recording.
        dlg.Grid()->SetFocusRow(3);
        dlg.Grid()->OnLButtonDownGrid();
        QCOMPARE(dlg.CurrentIndex(), 2);
        dlg.Grid()->OnLDButtonDownGrid();
        // It plays once it is open.
        QVERIFY(WaitUntil([&] { return facade::IsPlaying(); }));
        QVERIFY(!dlg.Paused());
        // A reset empties both.
        Post(dlg, msg::kSourceReset, 0);
        QVERIFY(WaitUntil([&] { return dlg.Records().Count() == 0; }));
        QCOMPARE(dlg.List()->topLevelItemCount(), 0);
        QVERIFY(dlg.Grid()->CellText(1, 0).isEmpty());
    }

    void fullScreenCoversTheScreenAndEscapeReturns() {
        CZURIZODlg& dlg = OpenFolder();
        CVideoDisplay* display = dlg.Display(0);
        const QRect before = display->geometry();
        dlg.ToggleFullScreen(display);
        QVERIFY(dlg.FullScreen());
        QVERIFY(display->parentWidget() == nullptr);
        QCOMPARE(display->geometry(), dlg.screen()->geometry());
        QCOMPARE(display->FrameBuffer()->ScreenWidth(), display->FrameBuffer()->DisplayWidth());
        // The renderer is told: the picture fills the screen.
        QVERIFY(display->FrameBuffer()->FullScreen());
        QVERIFY(dlg.PrepareContextMenu() == dlg.ContextMenu(1));
        // "maintain aspect ratio" while Ratio is set: the picture keeps its
        // shape; the item switches to stretching.
        QVERIFY(dlg.Ratio());
        QCOMPARE(dlg.Controller()->Settings().stretch.load(), 0);
        dlg.OnCommand(id::kMenuRatio);
        QCOMPARE(dlg.Controller()->Settings().stretch.load(), 1);
        dlg.OnCommand(id::kMenuRatio);
        QCOMPARE(dlg.Controller()->Settings().stretch.load(), 0);
        QTest::keyClick(display, Qt::Key_Escape);
        QVERIFY(!dlg.FullScreen());
        QVERIFY(!display->FrameBuffer()->FullScreen());
        QVERIFY(display->parentWidget() == &dlg);
        QCOMPARE(display->geometry(), before);
        QVERIFY(dlg.isVisible());
        // Escape never ends the program; F goes to full screen and back.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(dlg.isVisible());
        QVERIFY(facade::Player());
        QTest::keyClick(&dlg, Qt::Key_F);
        QVERIFY(dlg.FullScreen());
        QTest::keyClick(display, Qt::Key_F);
        QVERIFY(!dlg.FullScreen());
        // Ctrl+Q does.
        QTest::keyClick(&dlg, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!dlg.isVisible());
        QVERIFY(!facade::Player());
    }

    void snapshotOverAnExistingFileAsksOnce() {
        CZURIZODlg& dlg = OpenFolder();
        const QString existing = QString::fromStdString(m_dir->File("shot.jpg"));
        {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        std::vector<FileChooserRequest> requests;
        CFileChooser::SetHook([&](const FileChooserRequest& r) {
            requests.push_back(r);
            return existing;
        });
        BoxRecorder boxes(QMessageBox::Cancel);
        dlg.OnCommand(id::kSnapshot);
        CFileChooser::SetHook({});
        QCOMPARE(requests.size(), size_t{1});
        QCOMPARE(requests[0].kind, FileChooserRequest::SaveFile);
        // The chooser does not ask: our own question is the only one.
        QVERIFY(!requests[0].confirmOverwrite);
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].text, LoadText(356));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));  // Cancel wrote nothing
    }

    // A position the player cannot show saves no other frame under its time:
    // past the frames the index lists (a header claiming 2^31 frames), or
    // anywhere but the start of a recording whose index is missing (cut by a
    // power loss). Each is refused, with the length, before a file is asked.
    void snapshotOfATimeWithoutAPictureIsRefused() {
        const std::string folder = m_dir->File("reach");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeFiles(folder, Plans(1, 2), report), report.error.c_str());
        const QStringList made = QDir(QString::fromStdString(folder)).entryList({"*.avi"});
        QCOMPARE(made.size(), 1);
        QFile good(QString::fromStdString(folder) + QLatin1Char('/') + made[0]);
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray bytes = good.readAll();
        auto write = [&](const char* name, const QByteArray& data) {
            const QString path = QString::fromStdString(m_dir->File(name));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(data);
            return path;
        };
        // No "idx1": the chunk's name is all that changes.
        QByteArray noIndex = bytes;
        const qsizetype idx1 = noIndex.indexOf("idx1");
        QVERIFY(idx1 > 0);
        noIndex.replace(idx1, 4, "JUNK");
        // Main header and recorder header claim 0x7FFFFFFF frames.
        QByteArray huge = bytes;
        const uint32_t many = 0x7FFFFFFF;
        std::memcpy(huge.data() + 48, &many, 4);
        const qsizetype zrh1 = huge.indexOf("zrh1");
        QVERIFY(zrh1 > 0);
        std::memcpy(huge.data() + zrh1 + 8 + 32, &many, 4);
        const struct {
            QString path;
            int frame;
            bool refused;
            QString text;
        } cases[] = {
            {good.fileName(), 45, false, {}},
            {write("huge.avi", huge), 45, false, {}},
            {write("huge2.avi", huge), 200, true,
             LoadText(762)
                 .replace(LoadText(762).indexOf("%s"), 2, QStringLiteral("2.000"))
                 .replace(QStringLiteral("%s"), QStringLiteral("6.667"))},
            {write("noindex.avi", noIndex), 0, false, {}},
            {write("noindex2.avi", noIndex), 30, true, LoadText(763)},
        };
        for (const auto& c : cases) {
            CZURIZODlg& dlg = NewWindow();
            dlg.OpenDropped({c.path});
            QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
            QCOMPARE(dlg.FileCount(), 1);
            QVERIFY(WaitUntil([&] { return dlg.SeekSlider()->maximum() >= c.frame; }, 10000));
            dlg.SeekSlider()->setValue(c.frame);
            int asked = 0;
            CFileChooser::SetHook([&](const FileChooserRequest&) {
                ++asked;
                return QString();  // cancelled: nothing is written
            });
            BoxRecorder boxes;
            dlg.OnCommand(id::kSnapshot);
            CFileChooser::SetHook({});
            QCOMPARE(asked, c.refused ? 0 : 1);
            QCOMPARE(boxes.shown.size(), size_t{c.refused ? 1u : 0u});
            if (c.refused) QCOMPARE(boxes.LastText(), c.text);
        }
    }

    void contextMenuFollowsTheButtonState() {
        CZURIZODlg& dlg = NewWindow();
        // A menu item is the action of the command it stands for.
        auto action = [&](QMenu* m, int command) -> QAction* {
            for (QAction* a : m->actions())
                if (a->data().toInt() == CanonicalCommand(command)) return a;
            return nullptr;
        };
        QMenu* m = dlg.PrepareContextMenu();
        QCOMPARE(m, dlg.ContextMenu(0));
        QVERIFY(!action(m, id::kMenuPause)->isEnabled());
        QVERIFY(action(m, id::kMenuOpen)->isEnabled());
        // The toolbox item follows the Setting button (a blank card can be
        // formatted before anything is open).
        QVERIFY(action(m, id::kMenuToolbox)->isEnabled());
        QCOMPARE(action(m, id::kMenuToolbox)->isEnabled(), dlg.Button(id::kSetting)->isEnabled());
        QCOMPARE(action(m, id::kMenuPause)->text(), QStringLiteral("Play"));
        QVERIFY(action(m, id::kMenuAbout));
        QSignalSpy about(&dlg, &CZURIZODlg::aboutRequested);
        action(m, id::kMenuAbout)->trigger();
        QCOMPARE(about.count(), 1);

        dlg.OpenDropped({QString::fromStdString(m_folder)});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        m = dlg.PrepareContextMenu();
        QVERIFY(action(m, id::kMenuPause)->isEnabled());
        QVERIFY(action(m, id::kMenuToolbox)->isEnabled());
        action(m, id::kMenuPause)->trigger();
        QVERIFY(facade::IsPlaying());
        m = dlg.PrepareContextMenu();
        QCOMPARE(action(m, id::kMenuPause)->text(), QStringLiteral("Pause"));

        dlg.ToggleFullScreen(dlg.Display(0));
        m = dlg.PrepareContextMenu();
        QCOMPARE(action(m, id::kMenuRatio)->text(),
                 QStringLiteral("Full Screen (to maintain aspect ratio)"));
        action(m, id::kMenuRatio)->trigger();
        QVERIFY(!dlg.Ratio());
        m = dlg.PrepareContextMenu();
        QCOMPARE(action(m, id::kMenuRatio)->text(), QStringLiteral("Full screen (stretch)"));
        dlg.ToggleFullScreen(dlg.Display(0));
    }

    void repeatRotationAndViewModes() {
        CZURIZODlg& dlg = OpenFolder();
        QTest::mouseClick(dlg.Button(id::kRepeat), Qt::LeftButton);
        QVERIFY(dlg.Repeat());
        QVERIFY(dlg.Button(id::kRepeat)->isChecked());
        QCOMPARE(dlg.Button(id::kRepeat)->accessibleName(), QStringLiteral("Off repeat"));
        QTest::mouseClick(dlg.Button(id::kStop), Qt::LeftButton);
        QVERIFY(!dlg.Repeat());
        QCOMPARE(dlg.Button(id::kRepeat)->accessibleName(), QStringLiteral("On repeat"));
        QTest::mouseClick(dlg.Button(id::kRotation), Qt::LeftButton);
        QVERIFY(dlg.Rotated());
        // A new open switches rotation and repeat off.
        QTest::mouseClick(dlg.Button(id::kRepeat), Qt::LeftButton);
        dlg.OpenDropped({QString::fromStdString(m_folder)});
        QVERIFY(!dlg.Rotated());
        QVERIFY(!dlg.Repeat());
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));

        QTest::keyClick(&dlg, Qt::Key_Space);
        dlg.OnCommand(id::kViewMedium);
        QCOMPARE(dlg.ViewMode(), 1);
        QCOMPARE(dlg.PrevViewMode(), 2);
        // The medium view's 848:480, as large as the test's screen allows.
        const LayoutRect medium = dlg.Layout().Geometry().view;
        QCOMPARE(dlg.Display(0)->size(), QSize(medium.w, medium.h));
        QCOMPARE(medium.w * 480, medium.h * 848);
        QVERIFY(medium.w > 640 || dlg.Layout().Geometry().viewReduced);
        QVERIFY(facade::IsPlaying());  // paused only for the switch
        dlg.OnCommand(id::kViewMedium);
        QCOMPARE(dlg.PrevViewMode(), 2);
        dlg.OnCommand(id::kViewLarge);
        QCOMPARE(dlg.ViewMode(), 0);
        const LayoutRect large = dlg.Layout().Geometry().view;
        QCOMPARE(dlg.Display(0)->size(), QSize(large.w, large.h));
        QCOMPARE(large.w * 9, large.h * 16);
        // The renderer is told the display's size in device pixels.
        const qreal ratio = dlg.Display(0)->devicePixelRatioF();
        QCOMPARE(dlg.Display(0)->FrameBuffer()->DisplayWidth(), qRound(large.w * ratio));
    }

    // While a job runs, nothing may end it or rewrite the card behind the
    // user's back: buttons, both menus and keys follow one rule.
    void aJobDisablesEveryWayToOpenOrRewrite() {
        BoxRecorder boxes(QMessageBox::No);
        CZURIZODlg& dlg = NewWindow();
        dlg.OpenFromArguments({QString::fromStdString(m_card)});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        QVERIFY(dlg.CurrentButtonState() == ButtonState::CardOpen);
        int dialogs = 0;
        dlg.SetSourceDialog([&](CZURIZODlg&) {
            ++dialogs;
            return false;
        });
        QSignalSpy routed(&dlg, &CZURIZODlg::commandRouted);
        // A delete job: the state stays "card open", the job flag decides.
        dlg.SetJobRunning(true);
        for (int command : {id::kOpen, id::kSetting, id::kSave, id::kDelete, id::kUnlock,
                            id::kRepair, id::kKml, id::kPause, id::kSnapshot, id::kFast, id::kSlow})
            QVERIFY2(!dlg.Button(command)->isEnabled(), qPrintable(QString::number(command)));
        QVERIFY(dlg.Button(id::kStop)->isEnabled());
        QMenu* menu = dlg.PrepareContextMenu();
        for (QAction* a : menu->actions()) {
            const int command = a->data().toInt();
            if (command == id::kOpen || command == id::kSetting || command == id::kPause)
                QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        }
        // Neither the menu's items, nor the keys, nor a call can run them.
        for (int command : {id::kMenuToolbox, id::kMenuOpen, id::kSetting, id::kOpen})
            dlg.OnCommand(command);
        QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(routed.count(), 0);
        QCOMPARE(dialogs, 0);
        QVERIFY(!dlg.Grid()->isEnabled());
        QVERIFY(!dlg.List()->isEnabled());
        // Stop asks first: No keeps the job.
        QTest::mouseClick(dlg.Button(id::kStop), Qt::LeftButton);
        QVERIFY(boxes.Showed(720));
        QVERIFY(dlg.JobRunning());
        // A drop asks too, and No keeps the card open.
        dlg.OpenDropped({QString::fromStdString(m_folder)});
        QVERIFY(dlg.SourceType() == SourceKind::Card);
        QCOMPARE(dlg.FileCount(), 3);
        // Closing asks, and No keeps the window.
        boxes.shown.clear();
        dlg.close();
        QVERIFY(boxes.Showed(720));
        QVERIFY(dlg.isVisible());
        QVERIFY(facade::Player());
        // Yes stops the job and gives the commands back.
        boxes.answer = QMessageBox::Yes;
        QTest::mouseClick(dlg.Button(id::kStop), Qt::LeftButton);
        QVERIFY(!dlg.JobRunning());
        QVERIFY(dlg.Button(id::kOpen)->isEnabled());
        QVERIFY(dlg.Button(id::kSetting)->isEnabled());
        QVERIFY(dlg.Grid()->isEnabled());
    }

    // Open, then Cancel in the source dialog: the open card and its
    // position stay.
    void cancelledOpenKeepsTheOpenSource() {
        BoxRecorder boxes;
        CZURIZODlg& dlg = NewWindow();
        dlg.OpenFromArguments({QString::fromStdString(m_card)});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        dlg.Grid()->SetFocusRow(3);
        dlg.Grid()->OnLButtonDownGrid();
        QCOMPARE(dlg.CurrentIndex(), 2);
        QVERIFY(zr::app::uitest::WaitForRecordingOpen(dlg));
        int asked = 0;
        dlg.SetSourceDialog([&](CZURIZODlg& w) {
            ++asked;
            // The window is untouched while the dialog is open.
            return w.FileCount() == 3 && w.Records().Count() == 3 && false;
        });
        QTest::mouseClick(dlg.Button(id::kOpen), Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(dlg.FileCount(), 3);
        QCOMPARE(dlg.List()->topLevelItemCount(), 2);
        QCOMPARE(dlg.CurrentIndex(), 2);
        QVERIFY(facade::IsOpen());
        QVERIFY(dlg.CurrentButtonState() == ButtonState::CardOpen);
        QVERIFY(boxes.shown.empty());
        // A dialog that returns a new source replaces the old one.
        dlg.SetSourceDialog([&](CZURIZODlg& w) {
            w.SetSourceType(SourceKind::List);
            w.SetDroppedFiles({m_folder});
            return true;
        });
        dlg.OnCommand(id::kMenuOpen);
        QVERIFY(dlg.SourceType() == SourceKind::List);
        QCOMPARE(dlg.FileCount(), 3);
        QCOMPARE(dlg.CurrentIndex(), 0);
    }

    // The keys for reviewing an incident.
    void reviewKeysSeekStepAndMoveBetweenRecordings() {
        CZURIZODlg& dlg = OpenFolder();
        QVERIFY(WaitUntil([&] { return dlg.SeekSlider()->maximum() == 59; }));
        dlg.MessageRoute()->DispatchPending();
        struct Step {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int frame;  // the seek slider's position after the key, -1: not checked
            int recording;
        };
        const Step steps[] = {
            {"Shift+Right: 1 s on", Qt::Key_Right, Qt::ShiftModifier, 30, 0},
            {"Shift+Left: 1 s back", Qt::Key_Left, Qt::ShiftModifier, 0, 0},
            {"Right: 5 s on, at most the last frame", Qt::Key_Right, Qt::NoModifier, 59, 0},
            {"Left: 5 s back, at least the first", Qt::Key_Left, Qt::NoModifier, 0, 0},
            {"period: one frame on", Qt::Key_Period, Qt::NoModifier, 1, 0},
            {"comma: one frame back", Qt::Key_Comma, Qt::NoModifier, 0, 0},
            {"End", Qt::Key_End, Qt::NoModifier, 59, 0},
            {"Home", Qt::Key_Home, Qt::NoModifier, 0, 0},
            {"Page Down: next recording", Qt::Key_PageDown, Qt::NoModifier, -1, 1},
            {"Page Down again", Qt::Key_PageDown, Qt::NoModifier, -1, 2},
            {"Page Down at the last stays", Qt::Key_PageDown, Qt::NoModifier, -1, 2},
            {"Page Up: previous recording", Qt::Key_PageUp, Qt::NoModifier, -1, 1},
        };
        for (const Step& st : steps) {
            QTest::keyClick(dlg.Grid(), st.key, st.modifiers);
            QVERIFY2(zr::app::uitest::WaitForRecordingOpen(dlg), st.name);
            if (st.frame >= 0) QVERIFY2(dlg.SeekSlider()->value() == st.frame, st.name);
            QVERIFY2(dlg.CurrentIndex() == st.recording, st.name);
            QVERIFY2(dlg.Paused(), st.name);
        }
        QCOMPARE(dlg.Grid()->FocusRow(), 2);
        // + and - change the speed while playing; M mutes and brings the
        // sound back at its level.
        QTest::keyClick(&dlg, Qt::Key_Space);
        QVERIFY(facade::IsPlaying());
        QTest::keyClick(&dlg, Qt::Key_Plus, Qt::ShiftModifier);
        QCOMPARE(dlg.SpeedIndex(), 5);
        QTest::keyClick(&dlg, Qt::Key_Minus);
        QTest::keyClick(&dlg, Qt::Key_Minus);
        QCOMPARE(dlg.SpeedIndex(), 3);
        dlg.VolumeSlider()->setValue(7);
        dlg.OnVolumeReleased();
        QTest::keyClick(&dlg, Qt::Key_M);
        QVERIFY(dlg.Muted());
        QCOMPARE(dlg.Controller()->Volume(0), facade::VolumeForLevel(0));
        QTest::keyClick(&dlg, Qt::Key_M);
        QVERIFY(!dlg.Muted());
        QCOMPARE(dlg.VolumeSlider()->value(), 7);
        QCOMPARE(dlg.Controller()->Volume(0), facade::VolumeForLevel(7));
        // A frame step only while the picture stands still.
        const int before = dlg.SeekSlider()->value();
        QTest::keyClick(&dlg, Qt::Key_Comma);
        QVERIFY(facade::IsPlaying());
        QVERIFY(dlg.SeekSlider()->value() >= before);
        // Ctrl+O runs Open.
        int asked = 0;
        dlg.SetSourceDialog([&](CZURIZODlg&) { return ++asked < 0; });
        QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked, 1);
        // Every key is listed with what it does.
        QVERIFY(dlg.Actions().KeyList().size() >= 18);
        for (const auto& [key, command] : dlg.Actions().KeyList())
            QVERIFY2(!dlg.Actions().Action(command)->text().isEmpty(), qPrintable(key));
    }

    // The arrow keys move the grid's highlight and the current recording
    // with it: Space then plays the row that is highlighted.
    void arrowKeysInTheGridChooseTheRecording() {
        CZURIZODlg& dlg = OpenFolder();
        dlg.Grid()->setFocus();
        QTest::keyClick(dlg.Grid(), Qt::Key_Down);
        QCOMPARE(dlg.Grid()->FocusRow(), 2);
        QCOMPARE(dlg.CurrentIndex(), 1);
        QTest::keyClick(dlg.Grid(), Qt::Key_Down);
        QCOMPARE(dlg.CurrentIndex(), 2);
        QTest::keyClick(dlg.Grid(), Qt::Key_Up);
        QCOMPARE(dlg.CurrentIndex(), 1);
        QCOMPARE(dlg.List()->SelectedRow(), dlg.Records().RowOfRecord(1));
        QVERIFY(zr::app::uitest::WaitForRecordingOpen(dlg));
        QTest::keyClick(dlg.Grid(), Qt::Key_Space);
        QVERIFY(facade::IsPlaying());
        QCOMPARE(dlg.CurrentIndex(), 1);
    }

    // An assistive tool's Toggle on the repeat box does what a click does.
    void accessibleToggleOfRepeatSwitchesRepeat() {
        CZURIZODlg& dlg = OpenFolder();
        QAccessibleInterface* button =
            QAccessible::queryAccessibleInterface(dlg.Button(id::kRepeat));
        QVERIFY(button && button->actionInterface());
        QVERIFY(button->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(dlg.Repeat());
        QVERIFY(dlg.Button(id::kRepeat)->isChecked());
        QCOMPARE(dlg.Button(id::kRepeat)->accessibleName(), QStringLiteral("Off repeat"));
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!dlg.Repeat());
        QVERIFY(!dlg.Button(id::kRepeat)->isChecked());
        // Without an open source the toggle changes nothing, not even the look.
        Post(dlg, msg::kSourceReset, 0);
        QVERIFY(WaitUntil([&] { return dlg.FileCount() == 0; }));
        dlg.Button(id::kRepeat)->toggle();
        QVERIFY(!dlg.Repeat());
        QVERIFY(!dlg.Button(id::kRepeat)->isChecked());
    }

    // The list's check box toggled by an assistive tool marks the clip for
    // the group commands as a click on it does, and a second toggle clears it.
    void accessibleToggleOfAListCheckBoxMarksTheClip() {
        CZURIZODlg& dlg = NewWindow();
        dlg.OpenFromArguments({QString::fromStdString(m_card)});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        CFileListCtrl* list = dlg.List();
        QCOMPARE(list->topLevelItemCount(), 2);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
        QVERIFY(table && table->tableInterface());
        QAccessibleInterface* cell = table->tableInterface()->cellAt(1, 0);
        QVERIFY(cell && cell->actionInterface());
        QVERIFY(cell->state().checkable);
        QVERIFY(cell->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        QSignalSpy changes(list, &CFileListCtrl::checkStateChanged);
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(list->CheckedRows(), std::vector<int>{1});
        QVERIFY(cell->state().checked);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toInt(), 1);
        QVERIFY(changes.at(0).at(1).toBool());
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(list->CheckedRows().empty());
        QVERIFY(!cell->state().checked);
    }

    // A list whose last recording is damaged (cut by a power loss) ends
    // like any other: nothing plays and the button shows Play.
    void endOfAListWithADamagedLastRecordingShowsPlay() {
        auto plans = Plans(2, 2);
        sim::RecordingPlan cut = plans.back();
        cut.startTime = sim::RecordingPlan::AddSeconds(cut.startTime, 60);
        cut.powerLoss = true;
        cut.seed = 9;
        plans.push_back(cut);
        const std::string card = m_dir->File("cut.img");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeCard(card, 4ull << 30, plans, report), report.error.c_str());
        BoxRecorder boxes;
        CZURIZODlg& dlg = NewWindow();
        dlg.OpenFromArguments({QString::fromStdString(card)});
        QVERIFY(zr::app::uitest::WaitForCardOpen(dlg));
        QCOMPARE(dlg.FileCount(), 3);
        QTest::keyClick(&dlg, Qt::Key_Space);
        for (int i = 0; i < 4; ++i) QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return !facade::IsPlaying(); }, 20000));
        QVERIFY(WaitUntil([&] { return dlg.Paused(); }, 5000));
        QCOMPARE(dlg.Button(id::kPause)->accessibleName(), QStringLiteral("Play"));
    }

    // At the end of the list the button shows what a press does: Play.
    void endOfTheListShowsPlay() {
        CZURIZODlg& dlg = OpenFolder();
        QTest::keyClick(&dlg, Qt::Key_Space);
        for (int i = 0; i < 4; ++i) QTest::mouseClick(dlg.Button(id::kFast), Qt::LeftButton);
        QVERIFY(WaitUntil([&] { return dlg.Paused(); }));
        QCOMPARE(dlg.CurrentIndex(), 2);
        QCOMPARE(dlg.Button(id::kPause)->accessibleName(), QStringLiteral("Play"));
        // Play at the end: whatever the controller does, the button says
        // what is happening.
        QTest::keyClick(&dlg, Qt::Key_Space);
        QCoreApplication::processEvents();
        QCOMPARE(dlg.Button(id::kPause)->accessibleName(),
                 facade::IsPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
        // It plays the last recording again and ends showing Play.
        QVERIFY(WaitUntil([&] { return !facade::IsPlaying() && dlg.Paused(); }));
        QCOMPARE(dlg.Button(id::kPause)->accessibleName(), QStringLiteral("Play"));
        QCOMPARE(dlg.Paused(), !facade::IsPlaying());
    }

    void displayPaintsThePublishedPictureAtTheDevicePixelRatio() {
        // A display of its own: no renderer redraws it behind the test's back.
        auto display = std::make_unique<CVideoDisplay>(0);
        display->resize(320, 180);
        display->show();
        CVideoDisplay* d = display.get();
        QVERIFY(WaitUntil([&] {
            return d->FrameBuffer()->DisplayWidth() == qRound(320 * d->devicePixelRatioF());
        }));
        d->FrameBuffer()->Publish(4, 2, [](DisplayFrame& f) {
            for (size_t i = 0; i < f.Pixels.size(); ++i) f.Pixels[i] = 0xFF102030u + uint32_t(i);
        });
        QVERIFY(
            WaitUntil([&] { return d->PaintedSerial() == d->FrameBuffer()->PublishedSerial(); }));
        QCOMPARE(d->LastPicture().size(), QSize(4, 2));
        QCOMPARE(d->LastPicture().pixel(1, 1) & 0xFFFFFFu, 0x102035u);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
