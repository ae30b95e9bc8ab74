// The group commands from the window on a simulated card: confirmations
// that write nothing on Cancel, delete and unlock jobs with the reload and
// the reselection, the job messages, and the backup dialog's entries and
// size estimates.
// First: a member of it is named like a Qt keyword macro.
#include "sim/DemoMaker.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "app/AppTestSupport.h"
#include "app/CBackUpDlg.h"
#include "app/CFileChooser.h"
#include "app/CMessageBox.h"
#include "app/CRecordGrid.h"
#include "app/CRecordModel.h"
#include "app/CWindowDialogs.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "jobs/CJobCard.h"
#include "platform/FaultInjection.h"
#include "player/ZR.h"
#include "support/ReadGate.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;
using zr::app::uitest::BoxRecorder;
using zr::app::uitest::WaitUntil;

namespace {

// Builds `count` two-second half-height NTSC recordings in group 1, each with its own seed.
// Recordings at index lockedFrom and above get lock flag 0x02. The default Plans(5, 3) gives five
// recordings with indices 3 and 4 locked, and the unlock test relies on that when it finds
// records[3] locked.
std::vector<sim::RecordingPlan> Plans(int count, int lockedFrom) {
    std::vector<sim::RecordingPlan> plans;
    // The clock starts at the kind's own start time, so the first recording keeps the default time
    // and each later one starts 60 seconds after the one before.
    auto clock = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc).startTime;
    for (int i = 0; i < count; ++i) {
        sim::RecordingPlan p = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
        p.seconds = 2;
        p.startTime = clock;
        p.groupKey = 1;
        // The seed is i + 1, so no two recordings of one card share a seed.
        p.seed = static_cast<uint32_t>(i + 1);
        if (i >= lockedFrom) p.lockFlags = 0x02;
        clock = sim::RecordingPlan::AddSeconds(clock, 60);  // one clip per recording
        plans.push_back(p);
    }
    return plans;
}

// Builds a clip list in memory without any card: one row holding `count` records, all in clip 0.
// Positions and slots run from 1, start times are one minute apart from a fixed timestamp, and
// sizes are 10, 20, 30 … MB.
ClipList OneClip(int count) {
    ClipList clips;
    ClipRow row;
    // The row's count matches the number of records pushed below, one row for the whole list.
    row.recordCount = count;
    for (int i = 0; i < count; ++i) {
        FileRecord r;
        r.startTime = 1360000000 + i * 60;
        r.endTime = r.startTime + 60;
        r.clip = 0;
        r.positionInClip = i + 1;
        r.slot = static_cast<uint8_t>(i + 1);
        // Record i is 10 * (i + 1) MB, so OneClip(6) holds 10 to 60 MB and record 2 is 30 MB,
        // which the backup dialog tests add up.
        r.sizeMB = static_cast<uint16_t>(10 * (i + 1));
        clips.records.push_back(r);
    }
    clips.rows.push_back(row);
    return clips;
}

}  // namespace

// Each test gets its card copy and a new window through OpenCardCopy. cleanup drops the window,
// its dialogs and the hooks after every test, while m_dir and its files live for the whole run.
class GroupCommandsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDir> m_dir;
    // Replaced by each OpenCardCopy call; the dialogs object below is built from it.
    std::unique_ptr<CZURIZODlg> m_window;
    std::unique_ptr<CWindowDialogs> m_dialogs;

    // A fresh copy of the card, opened in a new window. The process's disk
    // table holds ten disks: tests share the names.
    std::string OpenCardCopy(const std::string& name,
                             const std::vector<sim::RecordingPlan>& plans = Plans(5, 3)) {
        // Card names repeat across tests (delete.img and save.img are each used twice), so any
        // earlier image is removed before a new one is made.
        const std::string card = m_dir->File(name);
        std::filesystem::remove(card);
        sim::DemoReport report;
        // The card is 3ull << 30 bytes, 3 GiB. If it cannot be made, the whole run stops with the
        // maker's reason.
        if (!sim::DemoMaker::MakeCard(card, 3ull << 30, plans, report))
            qFatal("%s", report.error.c_str());
        // The old dialogs go before the window they were built from is replaced, the same order
        // cleanup keeps.
        m_dialogs.reset();
        m_window = std::make_unique<CZURIZODlg>();
        m_dialogs = std::make_unique<CWindowDialogs>(*m_window);
        m_dialogs->Groups().SetStartDelay(10);
        // Init comes before the source is opened. Each test then starts from a card whose list is
        // already loaded, or the run stops.
        m_window->Init();
        m_window->OpenCardSource(QString::fromStdString(card));
        if (!zr::app::uitest::WaitForCardOpen(*m_window)) qFatal("the card did not open");
        return card;
    }

    // Makes recording `index` current through the window's selection, as a click would.
    void Select(int index) { m_window->Selection().Choose(index); }

    // Where the card's slot table lies (the job runner reads it there).
    static uint64_t TableOffset(const std::string& card) {
        // Opens the card with a separate CJobCard and returns RecordingArea(). The gate and fault
        // tests match read requests against this offset to stop only the table read.
        CJobCard probe;
        if (probe.OpenPath(card) != CJobCard::kOk) qFatal("the card's layout is not readable");
        return probe.RecordingArea();
    }

    // The grid and the list both highlight recording `index`: its grid row
    // and its clip's row, one each.
    void ExpectShown(int index) {
        // The grid's focus row is one above the item row: for index 1, FocusRow is 2 and the
        // single selected item sits in row 1.
        QCOMPARE(m_window->CurrentIndex(), index);
        QCOMPARE(m_window->Grid()->FocusRow(), index + 1);
        QCOMPARE(m_window->Grid()->selectedItems().size(), 1);
        QCOMPARE(m_window->Grid()->selectedItems().front()->row(), index);
        const QModelIndexList rows = m_window->List()->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        // List rows are per clip, not per recording, so the expected row comes from RowOfRecord
        // rather than from the index.
        QCOMPARE(rows.front().row(), m_window->Records().RowOfRecord(index));
    }

  private slots:
    void initTestCase() {
        // The variable is emptied while the temporary folder is created, then pointed at a folder
        // inside it, so configuration written by the windows stays in that folder.
        qputenv("XDG_CONFIG_HOME", QByteArray());
        m_dir = std::make_unique<test::TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_dir->File("config")));
    }
    // Runs after every test. It releases the dialogs before the window and clears the message-box
    // and file-chooser hooks, so no answer installed by one test reaches the next.
    void cleanup() {
        m_dialogs.reset();
        m_window.reset();
        CMessageBox::SetHook({});
        CFileChooser::SetHook({});
    }

    // Five recordings; rows 0 and 2 are checked and question 351 is answered with Cancel. The
    // checks and the delete flag are cleared, no job starts, and the card's modification time is
    // unchanged.
    void cancellingTheDeleteQuestionWritesNothingAndUnchecksEveryRow() {
        const std::string card = OpenCardCopy("cancel.img");
        QCOMPARE(m_window->FileCount(), 5);
        const auto before = std::filesystem::last_write_time(card);
        m_dialogs->OnCommand(0);  // reads the clips
        m_dialogs->SetChecked(0, true);
        m_dialogs->SetChecked(2, true);
        BoxRecorder boxes;
        boxes.answer = QMessageBox::Cancel;
        m_dialogs->OnCommand(id::kDelete);
        QVERIFY(boxes.Showed(351));
        QVERIFY(m_dialogs->CheckedRows().empty());
        QVERIFY(!m_dialogs->Groups().DeleteFlag());
        // Gives a job that was queued despite Cancel time to start before JobRunning is checked.
        QTest::qWait(100);
        QVERIFY(!m_window->JobRunning());
        QVERIFY(std::filesystem::last_write_time(card) == before);
    }

    // Recordings 0 and 1 are deleted while 3 is current. Three records remain, and the old index 3
    // becomes 3 - 2 = 1 in both the grid and the list.
    void deleteBeforeTheCurrentRecordingReselectsItAtItsNewIndex() {
        OpenCardCopy("delete.img");
        Select(3);
        m_dialogs->OnCommand(0);
        m_dialogs->SetChecked(0, true);
        m_dialogs->SetChecked(1, true);
        // The bar shows the job's own percent: half after the first of the
        // two recordings, all after the second.
        std::vector<int> shown;
        // Collects every value the bar takes. The lambda holds `shown` by reference, so it is
        // disconnected at the end before `shown` goes away.
        connect(m_window->ProgressBar(), &QProgressBar::valueChanged, this,
                [&](int value) { shown.push_back(value); });
        BoxRecorder boxes;
        m_dialogs->OnCommand(id::kDelete);
        QVERIFY(boxes.Showed(351));
        // The progress bar shows from the request on.
        QVERIFY(!m_window->ProgressBar()->isHidden());
        QVERIFY(m_window->JobRunning());
        // Waits for the job, its reload and the reselection to finish.
        QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
        QCOMPARE(facade::LoadFileList(std::string()) >= 0, true);
        // Five recordings minus the two deleted leave three.
        QCOMPARE(static_cast<int>(m_dialogs->Clips().records.size()), 3);
        ExpectShown(1);
        QVERIFY(m_window->ProgressBar()->isHidden());
        QVERIFY(!m_window->JobRunning());
        const std::vector<int> steps{50, 100, 0};  // the last one: the bar reset at the end
        // The three values must appear next to each other somewhere in the sequence. On failure
        // the message gives how many values were seen.
        QVERIFY2(std::search(shown.begin(), shown.end(), steps.begin(), steps.end()) != shown.end(),
                 qPrintable(QString::number(shown.size())));
        disconnect(m_window->ProgressBar(), nullptr, this, nullptr);
    }

    // After a delete the card's table is read again on the job runner: while
    // the card's reader has not answered, the window handles events and
    // paints, shows its busy bar, and nothing opens, stops, plays or replaces
    // the source; then the list holds what is left, with the reselection.
    void theWindowStaysResponsiveWhileTheCardIsReadAgainAfterADelete() {
        // The window is shown and exposed so that PaintCounter can count real paints while the
        // reload's read is held.
        const std::string card = OpenCardCopy("reload.img");
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        uitest::PaintCounter painted(*m_window);
        Select(3);
        m_dialogs->OnCommand(0);
        m_dialogs->SetChecked(0, true);
        // The records are cleared when the job has ended, just before the
        // reload: from then on the card's reads wait at the gate.
        std::optional<test::ReadGate> gate;
        // Runs on every model reset but arms the gate only once, and only on a reset that empties
        // the model. That is the clearing at the job's end, so the gate holds the reload's reads
        // of the card and not the delete's.
        connect(&m_window->RecordModel(), &CRecordModel::reset, this, [&] {
            if (!gate && m_window->FileCount() == 0) gate.emplace(card);
        });
        BoxRecorder boxes;
        m_dialogs->OnCommand(id::kDelete);
        QVERIFY(boxes.Showed(351));
        QVERIFY(WaitUntil([&] { return gate.has_value(); }));
        // Once the gate exists, later resets must not reach the lambda, which captures locals.
        disconnect(&m_window->RecordModel(), nullptr, this, nullptr);
        // A reader is now blocked at the gate. The checks below run while the reload cannot go on.
        QVERIFY(gate->WaitForAReader());
        QVERIFY(uitest::HandlesEvents(*m_window, painted));
        QVERIFY(m_window->SourceReloading());
        QVERIFY(m_dialogs->Groups().JobRunning());
        // During the reload, open, stop, settings, pause, save and delete are all disabled. The
        // failure message names the command id.
        for (int command : {id::kOpen, id::kStop, id::kSetting, id::kPause, id::kSave, id::kDelete})
            QVERIFY2(!m_window->Button(command)->isEnabled(), qPrintable(QString::number(command)));
        QVERIFY(m_window->ProgressBar()->isVisible());
        // What reaches the window meanwhile waits for nothing and does nothing.
        m_window->OnCommand(id::kOpen);
        m_window->OnCommand(id::kStop);
        m_window->OpenDropped({QString::fromStdString(m_dir->File("other.avi"))});
        QVERIFY(m_window->SourceReloading());
        QCOMPARE(m_window->SourceType(), SourceKind::Card);
        // Opening the gate lets the reload finish. The gate is destroyed only after the job has
        // ended.
        gate->Open();
        QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
        gate.reset();
        QVERIFY(!m_window->SourceReloading());
        // The reselected recording opens on the player's thread.
        QVERIFY(uitest::WaitForRecordingOpen(*m_window));
        // One of five deleted leaves four; the current recording 3 moves to index 2.
        QCOMPARE(static_cast<int>(m_dialogs->Clips().records.size()), 4);
        ExpectShown(2);
        QVERIFY(m_window->ProgressBar()->isHidden());
        QVERIFY(m_window->Button(id::kStop)->isEnabled());
        QVERIFY(m_window->Button(id::kOpen)->isEnabled());
        // The delete question is the only box, so the reload reported no error.
        QVERIFY2(boxes.shown.size() == 1, qPrintable(boxes.LastText()));
    }

    // A backup opens its card and reads the card's table on the job runner:
    // while the table's read has not been answered, the window handles events
    // and paints and its bar runs without a percent; then the backup writes
    // its file and the window is as before.
    void theWindowStaysResponsiveWhileTheBackupReadsTheCardsTable() {
        // The same check as the delete reload, but the gate is set before the save and holds only
        // reads at the table offset.
        const std::string card = OpenCardCopy("save.img");
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        uitest::PaintCounter painted(*m_window);
        const QString out = QString::fromStdString(m_dir->File("gate-out"));
        QDir().mkpath(out);
        // Folder requests get the output folder; any other kind of request gets an empty string.
        CFileChooser::SetHook([&](const FileChooserRequest& r) {
            return r.kind == FileChooserRequest::ExistingFolder ? out : QString();
        });
        m_dialogs->OnCommand(0);
        m_dialogs->SetChecked(1, true);
        std::optional<test::ReadGate> gate;
        gate.emplace(card, FaultInjection::Op::Read, TableOffset(card));
        BoxRecorder boxes;
        m_dialogs->OnCommand(id::kSave);
        // The bar runs at once, before the card has answered anything.
        QVERIFY(m_window->ProgressBar()->isVisible());
        // A maximum of 0 puts the QProgressBar in its busy mode with no percent. The end of the
        // test expects 100 again.
        QCOMPARE(m_window->ProgressBar()->maximum(), 0);
        QVERIFY(WaitUntil([&] { return gate->Reached(); }));
        // The blocked reader is not the test's own thread, so the table is read off the GUI
        // thread.
        QVERIFY(!gate->HeldOn(std::this_thread::get_id()));
        QVERIFY(uitest::HandlesEvents(*m_window, painted));
        QVERIFY(m_dialogs->Groups().JobRunning());
        QVERIFY(m_window->ProgressBar()->isVisible());
        QCOMPARE(m_window->ProgressBar()->maximum(), 0);
        // Nothing is written while the table read is held.
        QVERIFY(QDir(out).entryList({QStringLiteral("*.avi")}, QDir::Files).isEmpty());
        gate->Open();
        QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
        gate.reset();
        const QStringList files = QDir(out).entryList({QStringLiteral("*.avi")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(m_window->ProgressBar()->isHidden());
        // The bar is back in percent mode for the next job.
        QCOMPARE(m_window->ProgressBar()->maximum(), 100);
        QVERIFY(m_window->CurrentButtonState() == ButtonState::CardOpen);
        QCOMPARE(int(boxes.shown.size()), 1);
        // The one box shown names the file the backup wrote.
        QVERIFY2(boxes.LastText().contains(files.front()), qPrintable(boxes.LastText()));
    }

    // A card whose table cannot be read on the job runner ends the delete
    // with the recorder's message and the reason; nothing is written and the
    // window is back with its list as it was.
    void aDeleteWhoseCardTableCannotBeReadTellsWhyAndWritesNothing() {
        const std::string card = OpenCardCopy("delete.img");
        const auto before = std::filesystem::last_write_time(card);
        Select(3);
        m_dialogs->OnCommand(0);
        m_dialogs->SetChecked(0, true);
        BoxRecorder boxes;
        {
            const uint64_t table = TableOffset(card);
            // Reads of this card at the table offset fail with EIO, and everything else passes.
            // The fault is scoped to this block, so later reads of the card work normally.
            ScopedFault unreadable([&](FaultInjection::Op op, const std::string& path,
                                       uint64_t offset) {
                return op == FaultInjection::Op::Read && path == card && offset == table ? EIO : 0;
            });
            m_dialogs->OnCommand(id::kDelete);
            QVERIFY(boxes.Showed(351));
            QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
        }
        // Two boxes: the delete question and the error.
        QCOMPARE(int(boxes.shown.size()), 2);
        const QString text = boxes.LastText();
        // The error text begins with message 328 and carries the reason, built from strerror(EIO)
        // in the local encoding.
        QVERIFY2(text.startsWith(LoadText(328)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("cannot read the card's table of recordings: ") +
                               QString::fromLocal8Bit(std::strerror(EIO))),
                 qPrintable(text));
        QVERIFY(std::filesystem::last_write_time(card) == before);
        QVERIFY(!m_window->JobRunning());
        QVERIFY(!m_dialogs->Groups().DeleteFlag());
        QVERIFY(m_window->ProgressBar()->isHidden());
        QCOMPARE(m_window->ProgressBar()->maximum(), 100);
        // All five records remain and recording 3 is still shown, so the list was not reloaded
        // into a different state.
        QCOMPARE(static_cast<int>(m_dialogs->Clips().records.size()), 5);
        ExpectShown(3);
        for (int command : {id::kOpen, id::kStop, id::kSave, id::kDelete})
            QVERIFY2(m_window->Button(command)->isEnabled(), qPrintable(QString::number(command)));
    }

    // Plans(5, 3) locks recordings 3 and 4. Unlocking 3 leaves 4 locked, and the selection moves
    // to recording 0 even though 4 was current.
    void unlockReloadsTheCardAndSelectsTheFirstRecording() {
        OpenCardCopy("unlock.img");
        Select(4);
        m_dialogs->OnCommand(0);
        QVERIFY(m_dialogs->Clips().records[3].Locked());
        m_dialogs->SetChecked(3, true);
        BoxRecorder boxes;
        m_dialogs->OnCommand(id::kUnlock);
        QVERIFY(boxes.Showed(352));
        QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
        QCOMPARE(static_cast<int>(m_dialogs->Clips().records.size()), 5);
        QVERIFY(!m_dialogs->Clips().records[3].Locked());
        QVERIFY(m_dialogs->Clips().records[4].Locked());
        ExpectShown(0);
        QVERIFY(m_dialogs->CheckedRows().empty());
    }

    // With no row checked, the delete works from the current recording, here a locked one. Its
    // question is 354, and Cancel leaves the card untouched.
    void deleteWithoutCheckedRowsAsksForEachLockedRecordingOfTheRow() {
        const std::string card = OpenCardCopy("locked.img");
        const auto before = std::filesystem::last_write_time(card);
        Select(4);
        BoxRecorder boxes;
        boxes.answer = QMessageBox::Cancel;
        m_dialogs->OnCommand(id::kDelete);
        QVERIFY(boxes.Showed(354));
        QVERIFY(!m_dialogs->Groups().DeleteFlag());
        QVERIFY(std::filesystem::last_write_time(card) == before);
    }

    // Two checked rows give two .avi files whose names start with 'G'. The buttons are in the Job
    // state while the job runs and back to CardOpen after it.
    void saveWithCheckedRowsWritesAviFilesIntoTheChosenFolder() {
        OpenCardCopy("save.img");
        const QString out = QString::fromStdString(m_dir->File("out"));
        QDir().mkpath(out);
        CFileChooser::SetHook([&](const FileChooserRequest& r) {
            return r.kind == FileChooserRequest::ExistingFolder ? out : QString();
        });
        Select(2);
        m_dialogs->OnCommand(0);
        m_dialogs->SetChecked(0, true);
        m_dialogs->SetChecked(1, true);
        BoxRecorder boxes;
        m_dialogs->OnCommand(id::kSave);
        QVERIFY(m_window->CurrentButtonState() == ButtonState::Job);
        QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
        const QStringList files = QDir(out).entryList({QStringLiteral("*.avi")}, QDir::Files);
        QCOMPARE(files.size(), 2);
        QVERIFY(files.front().startsWith(QLatin1Char('G')));
        QVERIFY(m_window->CurrentButtonState() == ButtonState::CardOpen);
        QVERIFY(m_dialogs->CheckedRows().empty());
        // A backup changes no recording: the selection stays where it was.
        ExpectShown(2);
        // The first list item's check box is cleared as well as the dialog's checked rows.
        QCOMPARE(m_window->List()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    }

    // The GPX export of the context menu: one GPX 1.1 document per checked
    // clip in the chosen folder, which an XML parser reads.
    void gpxWithCheckedRowsWritesOneDocumentPerClip() {
        // Two checked rows give two .gpx files and no .kml file. Each file must pass `xmllint
        // --noout`, which has to be on the PATH.
        OpenCardCopy("gpx.img");
        const QString out = QString::fromStdString(m_dir->File("gpx"));
        QDir().mkpath(out);
        CFileChooser::SetHook([&](const FileChooserRequest& r) {
            return r.kind == FileChooserRequest::ExistingFolder ? out : QString();
        });
        m_dialogs->OnCommand(0);
        m_dialogs->SetChecked(0, true);
        m_dialogs->SetChecked(2, true);
        BoxRecorder boxes;
        m_window->OnCommand(id::kMenuGpx);
        QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
        const QStringList files = QDir(out).entryList({QStringLiteral("*.gpx")}, QDir::Files);
        QCOMPARE(files.size(), 2);
        QVERIFY(QDir(out).entryList({QStringLiteral("*.kml")}, QDir::Files).isEmpty());
        for (const QString& f : files) {
            const auto lint =
                test::RunProcess({"xmllint", "--noout", QDir(out).filePath(f).toStdString()});
            // A failing parse shows xmllint's error output.
            QVERIFY2(lint.exitCode == 0, lint.err.c_str());
        }
        QVERIFY(m_dialogs->CheckedRows().empty());
    }

    // The end of a backup is told in the window, as the command line
    // prints it: the files written, or the folder and the system's reason
    // when it cannot be written.
    void backupEndShowsItsFilesOrWhyTheFolderRefused() {
        // First a backup to a writable folder must give one Information box naming message 743 and
        // the file. Then a folder whose writes fail gives a Warning box with the folder and the
        // reason.
        OpenCardCopy("report.img");
        const QString out = QString::fromStdString(m_dir->File("report-out"));
        QDir().mkpath(out);
        CFileChooser::SetHook([&](const FileChooserRequest& r) {
            return r.kind == FileChooserRequest::ExistingFolder ? out : QString();
        });
        m_dialogs->OnCommand(0);
        m_dialogs->SetChecked(0, true);
        {
            BoxRecorder boxes;
            m_dialogs->OnCommand(id::kSave);
            QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
            QCOMPARE(int(boxes.shown.size()), 1);
            const QStringList files = QDir(out).entryList({QStringLiteral("*.avi")}, QDir::Files);
            QCOMPARE(files.size(), 1);
            QVERIFY2(boxes.LastText().contains(LoadText(743)), qPrintable(boxes.LastText()));
            QVERIFY2(boxes.LastText().contains(files.front()), qPrintable(boxes.LastText()));
            QCOMPARE(int(boxes.shown.back().icon), int(QMessageBox::Information));
        }
        // A folder the system refuses to write (read-only file system).
        const QString locked = QString::fromStdString(m_dir->File("report-locked"));
        QDir().mkpath(locked);
        CFileChooser::SetHook([&](const FileChooserRequest& r) {
            return r.kind == FileChooserRequest::ExistingFolder ? locked : QString();
        });
        // Row 1 is checked for the second backup.
        m_dialogs->SetChecked(1, true);
        BoxRecorder boxes;
        {
            const std::string prefix = locked.toStdString();
            ScopedFault readOnly([&](FaultInjection::Op op, const std::string& path, uint64_t) {
                // rfind(prefix, 0) == 0 tests whether the path starts with the folder, so any file
                // opened for writing inside it fails with EROFS.
                return op == FaultInjection::Op::OpenWrite && path.rfind(prefix, 0) == 0 ? EROFS
                                                                                         : 0;
            });
            m_dialogs->OnCommand(id::kSave);
            QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
        }
        QVERIFY(!boxes.shown.empty());
        const QString text = boxes.LastText();
        QVERIFY2(text.contains(locked), qPrintable(text));
        QVERIFY2(text.contains(QString::fromLocal8Bit(std::strerror(EROFS))), qPrintable(text));
        QCOMPARE(int(boxes.shown.back().icon), int(QMessageBox::Warning));
        QVERIFY(m_window->CurrentButtonState() == ButtonState::CardOpen);
        // No file was left in the refused folder.
        QVERIFY(QDir(locked).entryList({QStringLiteral("*.avi")}, QDir::Files).isEmpty());
    }

    // Maps engine codes to expected messages: -9 to 328 and -10 to 333. The text 0 for -5 means no
    // box is expected.
    void engineErrorsShowTheirMessageAndResetTheJobState_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("text");
        QTest::newRow("locked card") << -9 << 328;
        QTest::newRow("display") << -10 << 333;
        QTest::newRow("other") << -5 << 0;
    }
    // A job is marked running and the bar shown, then a kError message with the code is posted
    // through the window's route and given 50 ms to arrive.
    void engineErrorsShowTheirMessageAndResetTheJobState() {
        QFETCH(int, code);
        QFETCH(int, text);
        OpenCardCopy("error.img");
        m_window->SetJobRunning(true);
        m_window->ProgressBar()->show();
        BoxRecorder boxes;
        m_window->MessageRoute()->Post(UiMessage{msg::kError, m_window->Controller(), code, {}});
        QTest::qWait(50);
        // An unmapped code shows nothing and leaves the job state and the bar as they were.
        if (text == 0) {
            QVERIFY(boxes.shown.empty());
            QVERIFY(!m_window->ProgressBar()->isHidden());
        } else {
            // A mapped code shows exactly its message and ends the job: the bar is hidden and the
            // buttons are back to CardOpen.
            QCOMPARE(boxes.shown.size(), size_t{1});
            QCOMPARE(boxes.shown[0].text, LoadText(text));
            QVERIFY(m_window->ProgressBar()->isHidden());
            QVERIFY(!m_window->JobRunning());
            QVERIFY(m_window->CurrentButtonState() == ButtonState::CardOpen);
        }
    }

    // No card is opened: the dialog works on OneClip(6) with clip 0 current. Rows 2–4 merge into
    // one entry with First 2, Count 3 and Slot 3, which is record 2's slot i + 1.
    void backupDialogMergesConsecutiveRowsIntoOneEntry() {
        CZURIZODlg window;
        CWindowDialogs dialogs(window);
        const ClipList clips = OneClip(6);
        CBackUpDlg dlg(dialogs.Groups(), clips, 0, QStringLiteral("/tmp/out/"));
        QVERIFY(dlg.Fill());
        QCOMPARE(dlg.RowCount(), 6);
        for (int r : {2, 3, 4}) dlg.SetRowChecked(r, true);
        auto entries = dlg.BuildEntries(nullptr);
        QCOMPARE(entries.size(), size_t{1});
        QCOMPARE(entries[0].First, 2u);
        QCOMPARE(entries[0].Count, 3u);
        QCOMPARE(entries[0].Slot, 3u);
        QVERIFY(
            QString::fromStdString(entries[0].PathUtf8()).startsWith(QStringLiteral("/tmp/out/F")));
        // Unchecking row 3 splits the run into entries at 2 and 4. Their total is records 2 and 4:
        // 30 + 50 = 80 MB.
        dlg.SetRowChecked(3, false);
        double total = 0;
        entries = dlg.BuildEntries(&total);
        QCOMPARE(entries.size(), size_t{2});
        QCOMPARE(entries[0].First, 2u);
        QCOMPARE(entries[1].First, 4u);
        QCOMPARE(entries[1].Count, 1u);
        QCOMPARE(total, 80.0);
    }

    // The size label's exact strings are compared, spaces included. Rows 0 and 1 give 10 + 20 = 30
    // MB, and record 2, set to size 0 here, reads as 1 MB when checked alone.
    void backupDialogEstimateTexts() {
        CZURIZODlg window;
        CWindowDialogs dialogs(window);
        ClipList clips = OneClip(3);
        clips.records[2].sizeMB = 0;
        CBackUpDlg dlg(dialogs.Groups(), clips, 0, QString());
        QVERIFY(dlg.Fill());
        QCOMPARE(dlg.SizeLabel()->text(), QStringLiteral("0   MB"));
        QCOMPARE(dlg.EstimateText(), QStringLiteral("?   MB"));
        dlg.SetRowChecked(0, true);
        dlg.SetRowChecked(1, true);
        QCOMPARE(dlg.SizeLabel()->text(), QStringLiteral("30  MB"));
        dlg.SetRowChecked(0, false);
        dlg.SetRowChecked(1, false);
        dlg.SetRowChecked(2, true);
        QCOMPARE(dlg.SizeLabel()->text(), QStringLiteral("1  MB"));
        // SaveAll checks every row; unchecking one clears it again.
        dlg.SaveAll()->click();
        QVERIFY(dlg.RowChecked(0) && dlg.RowChecked(1));
        dlg.SetRowChecked(1, false);
        QVERIFY(!dlg.SaveAll()->isChecked());
        // In repair mode with no current clip (-1) and record 1 damaged, only one row is listed.
        // Its id is "1", its size is unknown ("?"), and the title is message 172.
        dialogs.Groups().SetRepairMode(true);
        ClipList damaged = OneClip(3);
        damaged.records[1].damaged = 1;
        CBackUpDlg repair(dialogs.Groups(), damaged, -1, QString());
        QVERIFY(repair.Fill());
        QCOMPARE(repair.RowCount(), 1);
        QCOMPARE(repair.RowId(0), QStringLiteral("1"));
        repair.SetRowChecked(0, true);
        QCOMPARE(repair.SizeLabel()->text(), QStringLiteral("?   MB"));
        QCOMPARE(repair.windowTitle(), LoadText(172));
    }

    // Records 0 and 2 carry lock flag 0x02. They come checked, and the label shows 10 + 30 = 40 MB
    // at once.
    void backupDialogEstimatesCheckedRowsWhenItOpens() {
        CZURIZODlg window;
        CWindowDialogs dialogs(window);
        ClipList clips = OneClip(3);
        clips.records[0].lockFlags = 0x02;  // locked rows come checked
        clips.records[2].lockFlags = 0x02;
        CBackUpDlg dlg(dialogs.Groups(), clips, 0, QString());
        QVERIFY(dlg.Fill());
        QVERIFY(dlg.RowChecked(0) && !dlg.RowChecked(1) && dlg.RowChecked(2));
        QCOMPARE(dlg.SizeLabel()->text(), QStringLiteral("40  MB"));
    }

    // Buttons 0 and 1 must give a 640-wide picture and button 2 a 1280-wide one; the height is 480
    // in every case.
    void backupDialogChannelOneWritesTheLeftPictureOnly_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("width");
        QTest::newRow("Channel 1") << 0 << 640;
        QTest::newRow("Channel 2") << 1 << 640;
        QTest::newRow("Channel 1+2") << 2 << 1280;
    }
    // A card with one two-channel recording. With no row checked, Save calls the dialog runner,
    // which here builds the dialog on the current clips, checks every row, picks the channel and
    // confirms.
    void backupDialogChannelOneWritesTheLeftPictureOnly() {
        QFETCH(int, button);
        QFETCH(int, width);
        std::vector<sim::RecordingPlan> plans(
            1, sim::RecordingPlan::ForKind(sim::PictureKind::TwoChannel));
        plans[0].seconds = 2;
        OpenCardCopy("twochannel.img", plans);
        const QString out =
            QString::fromStdString(m_dir->File("channel-" + std::to_string(button)));
        QDir().mkpath(out);
        CFileChooser::SetHook([&](const FileChooserRequest& r) {
            return r.kind == FileChooserRequest::ExistingFolder ? out : QString();
        });
        // No row checked: Save runs the dialog; the user picks a channel.
        bool ran = false;
        m_dialogs->Groups().SetBackupDialogRunner([&](CGroupCommands& groups) {
            CBackUpDlg dlg(groups, m_dialogs->Clips(), 0, out + QLatin1Char('/'));
            QVERIFY(dlg.Fill());
            dlg.SaveAll()->click();
            dlg.ChannelButton(button)->click();
            // `ran` holds Confirm's result, which the test then requires to be true.
            ran = dlg.Confirm();
        });
        BoxRecorder boxes;
        m_dialogs->OnCommand(id::kSave);
        QVERIFY(ran);
        QVERIFY(WaitUntil([&] { return !m_dialogs->Groups().JobRunning(); }));
        const QStringList files = QDir(out).entryList({QStringLiteral("*.avi")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QProcess probe;
        // ffprobe, which must be on the PATH, prints the first video stream's width and height as
        // "width,height".
        probe.start(
            QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v:0"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=width,height"), QStringLiteral("-of"),
             QStringLiteral("csv=p=0"), QDir(out).filePath(files.front())});
        // Waits up to 30 seconds for ffprobe to exit.
        QVERIFY(probe.waitForFinished(30000));
        const QString size = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        QCOMPARE(size, QStringLiteral("%1,480").arg(width));
    }

    // On a freshly made dialogs object, with no current clip (-1), Fill fails and shows message
    // 303 instead of listing rows.
    void backupDialogWithoutCurrentClipShowsSelectTheFile() {
        CZURIZODlg window;
        CWindowDialogs dialogs(window);
        const ClipList clips = OneClip(2);
        BoxRecorder boxes;
        CBackUpDlg dlg(dialogs.Groups(), clips, -1, QString());
        QVERIFY(!dlg.Fill());
        QVERIFY(boxes.Showed(303));
    }
};

// QTEST_MAIN makes the application and runs each private slot in turn. The .moc include supplies
// the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(GroupCommandsTest)
#include "GroupCommandsTest.moc"
