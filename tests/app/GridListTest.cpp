// The recording grid and the file list on a simulated card opened through
// the facade: two-recording clip, a single one, a locked group and a
// recording cut short by a power loss (damaged). Contents, labels, colours,
// pictures, and what clicks and playback do to the current recording, which
// both views show from one shared selection.
#include <QAccessible>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QWidget>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include "app/CFileListCtrl.h"
#include "app/CFileRecords.h"
#include "app/CRecordGrid.h"
#include "app/CRecordModel.h"
#include "app/CRecordSelection.h"
#include "app/LoadText.h"
#include "platform/DiskTable.h"
#include "player/QueueNotifier.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "sim/DemoMaker.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;

namespace {

const QColor kWhite(255, 255, 255);
const QColor kLockedBack(0xFF, 0xFF, 0xCC);   // skin 0xCCFFFF, blue-green-red
const QColor kDamagedBack(0xFF, 0xCC, 0xCC);  // skin 0xCCCCFF
const QColor kBlack(0, 0, 0);

struct Planned {
    uint32_t secondsAfterStart;
    uint8_t key;
    uint8_t lock;
    bool powerLoss;
};

// Two seconds each, at 08:30:00 + offset: 0 and 4 (a 2 s gap, one clip),
// 9 (3 s gap: a new clip), 11 and 13 locked in group 2, 20 damaged.
const Planned kPlan[] = {{0, 1, 0, false},     {4, 1, 0, false},     {9, 1, 0, false},
                         {11, 2, 0x08, false}, {13, 2, 0x02, false}, {20, 3, 0, true}};

}  // namespace

class GridListTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void GridRowsLabelsColoursAndPictures();
    void ListRowsTextsColoursAndPictures();
    void CheckBoxesReportTheirRows();
    void GridClicksChangeTheCurrentRecording();
    void GridDoubleClickStartsAndSwallowsItsOwnClick();
    void ListClickAndDoubleClick();
    void PlaybackMovesListAndGrid();
    void ScrollingKeepsTheRecordingVisible();
    void CellTextsReachableThroughAccessibility();
    void IdColumnShowsWholeLabelsInEveryLanguage();
    void EveryChoiceLeavesOneSelectionInBothViews();
    void RebuildingTheRowsKeepsTheCurrentRecordingAndTheMarks();
    void ACheckBoxClickLeavesTheHighlightOnTheCurrentClip();
    void AClickPastTheRecordingsLeavesTheHighlight();
    void AReloadStartsAgainAtTheFirstClipWithNothingMarked();
    void AnAssistiveRowSelectionChoosesTheClip();
    void AccessibleChildrenAreNumberedAsTheViewNumbersThem();

  private:
    void Click(int gridRow);
    void ClickList(int row);
    QPoint CellCentre(int gridRow) const;
    // Both views highlight recording `index` (0-based) and nothing else: its
    // grid row, its clip's list row.
    void ExpectOneSelection(int index);

    std::unique_ptr<test::TempDir> m_dir;
    ZRCtrl* m_ctrl = nullptr;
    QueueNotifier m_notifier;
    std::vector<ZRFileInfo> m_entries;
    std::unique_ptr<QWidget> m_window;
    CRecordGrid* m_grid = nullptr;
    CFileListCtrl* m_list = nullptr;
    CFileRecords m_records;
    std::unique_ptr<CRecordModel> m_model;
    std::unique_ptr<CRecordSelection> m_selection;
};

void GridListTest::initTestCase() {
    SetLanguage(kEnglish);
    m_dir = std::make_unique<test::TempDir>();
    const std::string image = m_dir->File("card.img");
    std::vector<sim::RecordingPlan> plans;
    for (const Planned& p : kPlan) {
        sim::RecordingPlan plan = sim::RecordingPlan::ForKind(sim::PictureKind::HalfHeightNtsc);
        plan.seconds = 2;
        plan.startTime = sim::RecordingPlan::AddSeconds(plan.startTime, p.secondsAfterStart);
        plan.groupKey = p.key;
        plan.lockFlags = p.lock;
        plan.powerLoss = p.powerLoss;
        plans.push_back(plan);
    }
    sim::DemoReport report;
    QVERIFY2(sim::DemoMaker::MakeCard(image, 4ull << 30, plans, report), report.error.c_str());
    const char letter = DiskTable::Instance().RegisterSource(image);
    QVERIFY(letter != 0);
    m_ctrl = facade::CreateController();
    facade::SetNotifyWindow(m_ctrl, &m_notifier, nullptr);
    QVERIFY(facade::CreatePlayer(m_ctrl) != nullptr);
    QCOMPARE(facade::OpenCard(std::string(1, letter) + ":", ""), 0);
    facade::SetSourceKind(2);
    QCOMPARE(facade::LoadFileList(std::string()), 6);
    int status = 0;
    for (const ZRFileInfo* e = facade::First(&status); e; e = facade::Next(e))
        m_entries.push_back(*e);
    QCOMPARE(m_entries.size(), size_t{6});
}

void GridListTest::cleanupTestCase() {
    m_window.reset();
    facade::CloseCard();
    if (m_ctrl) facade::DestroyController(m_ctrl);
}

void GridListTest::init() {
    // A fresh window and fill for every test, as after an open.
    m_window = std::make_unique<QWidget>();
    m_list = new CFileListCtrl(m_window.get());
    m_grid = new CRecordGrid(m_window.get());
    m_list->setGeometry(8, 409, 640, 160);
    m_grid->setGeometry(648, 38, 280, 143);  // (143 - 23) / 24 = 5 rows fit
    m_model = std::make_unique<CRecordModel>(m_records);
    m_selection = std::make_unique<CRecordSelection>(m_records);
    m_list->SetModel(m_model.get(), m_selection.get());
    m_grid->SetModel(m_model.get(), m_selection.get());
    m_grid->SetLayoutWidth(280);
    // The views build their rows from the model's news.
    QVERIFY(m_model->FillFromCatalogue());
    m_window->resize(936, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QPoint GridListTest::CellCentre(int gridRow) const {
    m_grid->scrollToItem(m_grid->item(gridRow - 1, 1));
    return m_grid->visualItemRect(m_grid->item(gridRow - 1, 1)).center();
}

void GridListTest::Click(int gridRow) {
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, CellCentre(gridRow));
}

void GridListTest::ClickList(int row) {
    const QPoint at = m_list->visualItemRect(m_list->topLevelItem(row)).center();
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, at);
}

void GridListTest::ExpectOneSelection(int index) {
    QCOMPARE(m_selection->Current(), index);
    QCOMPARE(m_grid->FocusRow(), index + 1);
    const QList<QTableWidgetItem*> cells = m_grid->selectedItems();
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells.front()->row(), index);
    const int row = m_records.RowOfRecord(index);
    QCOMPARE(m_list->SelectedRow(), row);
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.front().row(), row);
    QCOMPARE(m_list->currentIndex().row(), row);
}

void GridListTest::GridRowsLabelsColoursAndPictures() {
    // Header, six recordings; (143 - 23) / 24 + 1 = 6 visible rows is less
    // than 6 + 1, so the grid has 7 rows.
    QCOMPARE(m_grid->GridRows(), 7);
    QCOMPARE(m_grid->CellText(0, 0), QStringLiteral("ID"));
    QCOMPARE(m_grid->CellText(0, 1), QStringLiteral("Date/Time"));
    QCOMPARE(m_grid->CellBackground(0, 0), QColor(0x80, 0x80, 0x80));
    QCOMPARE(m_grid->CellForeground(0, 1), kWhite);
    struct Row {
        const char* label;
        const char* time;
        QColor back;
        int picture;
    };
    const Row rows[] = {
        {"G1-1", "        2024/03/15  08:30:00 ", kWhite, -1},
        {"G1-2", "        2024/03/15  08:30:04 ", kWhite, -1},
        {"G2-1", "        2024/03/15  08:30:09 ", kWhite, -1},
        {"G3-1", " 2024/03/15  08:30:11 ", kLockedBack, 4},  // lock bit 3
        {"G3-2", " 2024/03/15  08:30:13 ", kLockedBack, 3},  // lock bit 1
        {"G4-1", " 2024/03/15  08:30:20 ", kDamagedBack, 2},
    };
    for (int k = 1; k <= 6; ++k) {
        const Row& r = rows[k - 1];
        QCOMPARE(m_grid->CellText(k, 0), QString::fromLatin1(r.label));
        QCOMPARE(m_grid->CellText(k, 1), QString::fromLatin1(r.time));
        QCOMPARE(m_grid->CellBackground(k, 0), r.back);
        QCOMPARE(m_grid->CellBackground(k, 1), r.back);
        QCOMPARE(m_grid->CellForeground(k, 1), kBlack);
        QCOMPARE(m_grid->CellPicture(k), r.picture);
        QCOMPARE(m_grid->item(k - 1, 1)->icon().isNull(), r.picture < 0);
    }
    QCOMPARE(m_grid->columnWidth(0), 50);
    QCOMPARE(m_grid->columnWidth(1), 280 - 72);
    // Focus on the first recording; the list selects its first row.
    QCOMPARE(m_grid->FocusRow(), 1);
    QCOMPARE(m_list->SelectedRow(), 0);
    QVERIFY(m_grid->isEnabled());

    // A taller grid keeps blank rows below the recordings.
    m_grid->resize(280, 311);  // (311 - 23) / 24 + 1 = 13 rows
    m_grid->SetGridDate();
    QCOMPARE(m_grid->GridRows(), 13);
    QCOMPARE(m_grid->CellText(7, 0), QString());
    QCOMPARE(m_grid->CellPicture(7), -1);
    QCOMPARE(m_grid->CellBackground(7, 1), kWhite);
}

void GridListTest::ListRowsTextsColoursAndPictures() {
    QCOMPARE(m_list->topLevelItemCount(), 4);
    const char* headers[] = {"ID", "Resolution", "StartTime", "Length", "Estimate Size"};
    for (int c = 0; c < 5; ++c)
        QCOMPARE(m_list->headerItem()->text(c), QString::fromLatin1(headers[c]));
    // Sizes: the catalogue's own numbers, added up by clip.
    auto mb = [&](int i) {
        return static_cast<int64_t>(m_entries[static_cast<size_t>(i)].Header.SizeMB);
    };
    const int64_t sizes[] = {mb(0) + mb(1), mb(2), mb(3) + mb(4), mb(5)};
    struct Row {
        const char* id;
        const char* start;
        const char* length;
        int picture;
        QColor back;
    };
    const Row rows[] = {
        {"001", "2024/03/15 08:30:00", "00:00:06", 0, kWhite},
        {"002", "2024/03/15 08:30:09", "00:00:02", 0, kWhite},
        {"003 -Locked", "2024/03/15 08:30:11", "00:00:04", 1, kLockedBack},
        {"004 -Damaged", "2024/03/15 08:30:20", "00:00:00", 2, kDamagedBack},
    };
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(m_list->CellText(r, 0), QString::fromLatin1(rows[r].id));
        QCOMPARE(m_list->CellText(r, 1), QStringLiteral("NTSC"));
        QCOMPARE(m_list->CellText(r, 2), QString::fromLatin1(rows[r].start));
        QCOMPARE(m_list->CellText(r, 3), QString::fromLatin1(rows[r].length));
        const int64_t shown = sizes[r] == 0 ? 1 : sizes[r];
        QCOMPARE(m_list->CellText(r, 4), QStringLiteral("%1 MB").arg(shown));
        QCOMPARE(m_list->RowPicture(r), rows[r].picture);
        QCOMPARE(m_list->RowBackground(r), rows[r].back);
        QCOMPARE(m_list->RowForeground(r), kBlack);
        QVERIFY(!m_list->Checked(r));
    }
    QCOMPARE(m_list->selectionBehavior(), QAbstractItemView::SelectRows);
    // The header wears the skin's header colours: grey behind white text.
    const QImage header = m_list->header()->grab().toImage();
    const int right = m_list->header()->sectionViewportPosition(3) + m_list->columnWidth(3) - 8;
    const QPoint inside(right * header.width() / m_list->header()->width(), header.height() / 2);
    QCOMPARE(QColor(header.pixel(inside)), QColor(0x80, 0x80, 0x80));
    bool whiteText = false;
    for (int x = 0; x < header.width() / 8 && !whiteText; ++x)
        for (int y = 0; y < header.height(); ++y)
            if (QColor(header.pixel(x, y)) == QColor(Qt::white)) whiteText = true;
    QVERIFY(whiteText);
    QCOMPARE(m_list->columnWidth(0), 180);
    QCOMPARE(m_list->columnWidth(4), 120);
}

void GridListTest::CheckBoxesReportTheirRows() {
    QSignalSpy changed(m_list, &CFileListCtrl::checkStateChanged);
    QSignalSpy chosen(m_list, &CFileListCtrl::recordingChosen);
    m_list->SetChecked(2, true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 2);
    QCOMPARE(changed.at(0).at(1).toBool(), true);
    QCOMPARE(m_list->CheckedRows(), std::vector<int>{2});

    // A click that toggles a check box (the view flips it between press and
    // release) marks the row without changing the recording.
    QTreeWidgetItem* item = m_list->topLevelItem(3);
    const QPoint at = m_list->visualItemRect(item).center();
    QTest::mousePress(m_list->viewport(), Qt::LeftButton, {}, at);
    item->setCheckState(0, Qt::Checked);
    QTest::mouseRelease(m_list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(m_list->CheckedRows(), (std::vector<int>{2, 3}));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(m_records.CurFile(), 1);
    // The same click on the row's text chooses its clip.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(m_records.CurFile(), 6);
    QCOMPARE(m_list->CheckedRows(), (std::vector<int>{2, 3}));
    // The marks are the model's: the group commands read the same ones.
    QCOMPARE(m_model->CheckedRows(), (std::vector<int>{2, 3}));
    m_model->SetChecked(2, false);
    QVERIFY(!m_list->Checked(2));
    QCOMPARE(m_list->topLevelItem(2)->checkState(0), Qt::Unchecked);
    QCOMPARE(changed.count(), 3);
}

void GridListTest::GridClicksChangeTheCurrentRecording() {
    QSignalSpy chosen(m_grid, &CRecordGrid::recordingChosen);
    QSignalSpy clicks(m_grid, &CRecordGrid::userClick);
    QSignalSpy map(m_grid, &CRecordGrid::mapCommand);
    // G2-1: recording 2, two forward from the first.
    Click(3);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 2);
    QCOMPARE(chosen.at(0).at(1).toInt(), int(CFileRecords::kMoveForward));
    QCOMPARE(m_records.CurFile(), 3);
    QCOMPARE(m_records.MoveStep(), 2);
    QCOMPARE(m_list->SelectedRow(), 1);
    QVERIFY(m_list->topLevelItem(1)->isSelected());
    QVERIFY(!m_list->topLevelItem(0)->isSelected());
    QCOMPARE(map.count(), 2);
    QCOMPARE(map.at(0).at(0).toString(), QStringLiteral("ready"));
    QCOMPARE(map.at(1).at(0).toString(), QStringLiteral("Createline"));

    // The same row again: the window restarts it (move mode "same").
    Click(3);
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.at(1).at(1).toInt(), int(CFileRecords::kMoveSame));
    // Back to the locked G3-2 (recording 4) then to G1-2: backward by 3.
    Click(5);
    Click(2);
    QCOMPARE(chosen.count(), 4);
    QCOMPARE(chosen.at(3).at(0).toInt(), 1);
    QCOMPARE(chosen.at(3).at(1).toInt(), int(CFileRecords::kMoveBackward));
    QCOMPARE(m_records.MoveStep(), 3);
    QCOMPARE(m_list->SelectedRow(), 0);
    QCOMPARE(clicks.count(), 4);

    // Rows past the last recording are ignored (but still count as a click,
    // which switches repeat off).
    m_grid->resize(280, 311);
    m_grid->SetGridDate();
    Click(9);
    QCOMPARE(chosen.count(), 4);
    QCOMPARE(clicks.count(), 5);
    QCOMPARE(m_records.CurFile(), 2);
}

void GridListTest::GridDoubleClickStartsAndSwallowsItsOwnClick() {
    QSignalSpy chosen(m_grid, &CRecordGrid::recordingChosen);
    QSignalSpy activated(m_grid, &CRecordGrid::recordingActivated);
    // What a real double-click delivers: press, release, press, double-click, release.
    const QPoint at = CellCentre(4);
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(m_grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(m_grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 3);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 3);
    QVERIFY(!m_grid->DblClickPending());
    QCOMPARE(m_records.CurFile(), 4);
    // The next single click is a click again.
    Click(1);
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.at(1).at(0).toInt(), 0);
}

void GridListTest::ListClickAndDoubleClick() {
    QSignalSpy chosen(m_list, &CFileListCtrl::recordingChosen);
    QSignalSpy activated(m_list, &CFileListCtrl::recordingActivated);
    // Row 2 (the locked clip) starts with recording 3.
    const QPoint row2 = m_list->visualItemRect(m_list->topLevelItem(2)).center();
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, row2);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 3);
    QCOMPARE(chosen.at(0).at(1).toInt(), int(CFileRecords::kMoveForward));
    QCOMPARE(m_records.CurFile(), 4);
    QCOMPARE(m_grid->FocusRow(), 4);
    QCOMPARE(m_list->SelectedRow(), 2);

    const QPoint row3 = m_list->visualItemRect(m_list->topLevelItem(3)).center();
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, row3);
    QTest::mousePress(m_list->viewport(), Qt::LeftButton, {}, row3);
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, row3);
    QTest::mouseRelease(m_list->viewport(), Qt::LeftButton, {}, row3);
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 5);
    QCOMPARE(m_records.CurFile(), 6);
    // The list rests a moment after a double-click, then takes clicks again.
    QVERIFY(!m_list->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(m_list->isEnabled(), 3000);
}

void GridListTest::PlaybackMovesListAndGrid() {
    QSignalSpy map(m_grid, &CRecordGrid::mapCommand);
    // The engine moves from recording 0 to 1 (same clip), then to 2.
    m_grid->OnPlayNext(1);
    QCOMPARE(m_records.CurFile(), 2);
    QCOMPARE(m_grid->FocusRow(), 2);
    QCOMPARE(m_list->SelectedRow(), 0);
    QCOMPARE(map.count(), 0);
    m_grid->OnPlayNext(2);
    QCOMPARE(m_records.CurFile(), 3);
    QCOMPARE(m_grid->FocusRow(), 3);
    QCOMPARE(m_list->SelectedRow(), 1);
    QVERIFY(!m_list->topLevelItem(0)->isSelected());
    QCOMPARE(map.count(), 2);
    QCOMPARE(map.at(0).at(0).toString(), QStringLiteral("setmark"));
    QCOMPARE(map.at(1).at(0).toString(), QStringLiteral("Createline"));
    // A stale index (from a longer list) moves nothing.
    m_grid->OnPlayNext(17);
    QCOMPARE(m_records.CurFile(), 3);
    QCOMPARE(m_list->SelectedRow(), 1);
    // UpdateFileFocus with advance: on to recording 3, the next clip.
    m_grid->UpdateFileFocus(true);
    QCOMPARE(m_records.CurFile(), 4);
    QCOMPARE(m_grid->FocusRow(), 4);
}

void GridListTest::ScrollingKeepsTheRecordingVisible() {
    // 5 rows fit. Recording 4 is the fifth: visible, nothing moves.
    QScrollBar* bar = m_grid->verticalScrollBar();
    // One pixel of frame and the 21-pixel header: exactly 5 rows of 24.
    QCOMPARE(m_grid->viewport()->height(), 120);
    QCOMPARE(bar->value(), 0);
    m_grid->UpdateGridScroll(4, false);
    QCOMPARE(bar->value(), 0);
    // Recording 5 lies below them: (5 - 5) x 24, then one line down.
    m_grid->UpdateGridScroll(5, false);
    QCOMPARE(bar->value(), 24);
    QCOMPARE(m_grid->FocusRow(), 1);  // no focus change asked
    // Still visible: no scrolling.
    m_grid->UpdateGridScroll(3, false);
    QCOMPARE(bar->value(), 24);
    // Recording 0 scrolls back to the top; with focus the cell follows.
    m_grid->UpdateGridScroll(0, true);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(m_grid->FocusRow(), 1);
    m_grid->UpdateGridScroll(5, true);
    QCOMPARE(m_grid->FocusRow(), 6);
    QCOMPARE(bar->value(), 24);
}

void GridListTest::CellTextsReachableThroughAccessibility() {
    QVERIFY(!m_grid->accessibleName().isEmpty());
    QVERIFY(!m_list->accessibleName().isEmpty());
    // The table model is what the accessibility bridge reads.
    const QAbstractItemModel* model = m_grid->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID"));
    QCOMPARE(model->index(3, 0).data().toString(), QStringLiteral("G3-1"));
    QCOMPARE(m_list->model()->index(3, 0).data().toString(), QStringLiteral("004 -Damaged"));
}

// At the layout's widths for a 640-pixel list the ID column's "-Locked" and
// "-Damaged" labels show whole in every language; the room comes from the
// other columns, which still show their own texts and headers whole, and the list keeps
// its total width.
void GridListTest::IdColumnShowsWholeLabelsInEveryLanguage() {
    const std::array<int, CFileListCtrl::kColumns> layout{101, 101, 181, 121, 131};
    const int total = std::accumulate(layout.begin(), layout.end(), 0);
    for (int language :
         {1028, 1029, 1031, 1033, 1034, 1036, 1041, 1042, 1045, 1046, 1049, 1055, 14337, 2052}) {
        SetLanguage(language);
        m_list->RetranslateHeader();
        m_list->Fill();
        m_list->SetColumnWidths(layout);
        const QFontMetrics fm(m_list->font());
        const int decorations = m_list->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                m_list->iconSize().width() + 8;
        int sum = 0;
        for (int c = 0; c < CFileListCtrl::kColumns; ++c) sum += m_list->columnWidth(c);
        QCOMPARE(sum, total);
        for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
            const QString id = m_list->CellText(r, 0);
            QVERIFY2(fm.horizontalAdvance(id) + decorations <= m_list->columnWidth(0),
                     qPrintable(QStringLiteral("%1: %2").arg(language).arg(id)));
            for (int c = 1; c < CFileListCtrl::kColumns; ++c) {
                QVERIFY(fm.horizontalAdvance(m_list->CellText(r, c)) < m_list->columnWidth(c));
                QVERIFY(fm.horizontalAdvance(m_list->headerItem()->text(c)) <
                        m_list->columnWidth(c));
            }
        }
    }
    SetLanguage(kEnglish);
    m_list->RetranslateHeader();
}

// A choice in the grid, then in the list, then by playback and again in the
// grid, the damaged clip among them: every time the grid highlights the
// current recording and the list its clip, one row each.
void GridListTest::EveryChoiceLeavesOneSelectionInBothViews() {
    ExpectOneSelection(0);
    Click(5);  // G3-2, the locked clip's second recording
    ExpectOneSelection(4);
    ClickList(1);  // clip 002: recording 2
    ExpectOneSelection(2);
    ClickList(3);  // the damaged clip 004: recording 5
    ExpectOneSelection(5);
    QCOMPARE(m_list->CellText(3, 0), QStringLiteral("004 -Damaged"));
    QCOMPARE(m_grid->CellPicture(6), 2);
    m_grid->OnPlayNext(1);  // playback moved on elsewhere
    ExpectOneSelection(1);
    // Keys in either view move the same selection.
    m_list->setFocus();
    QTest::keyClick(m_list, Qt::Key_Down);
    ExpectOneSelection(2);
    m_grid->setFocus();
    QTest::keyClick(m_grid, Qt::Key_Down);
    ExpectOneSelection(3);
}

// A new grid height (a view mode or layout change) or a new language builds
// the rows again: the highlight stays on the recording that is current, and
// the marked clips stay marked.
void GridListTest::RebuildingTheRowsKeepsTheCurrentRecordingAndTheMarks() {
    ClickList(2);
    Click(5);
    m_list->SetChecked(1, true);
    ExpectOneSelection(4);
    m_grid->resize(280, 311);
    m_grid->SetGridDate();
    ExpectOneSelection(4);
    SetLanguage(1031);
    m_list->RetranslateHeader();
    m_model->Refresh();
    SetLanguage(kEnglish);
    m_list->RetranslateHeader();
    ExpectOneSelection(4);
    QCOMPARE(m_list->CheckedRows(), std::vector<int>{1});
    QCOMPARE(m_list->topLevelItem(1)->checkState(0), Qt::Checked);
    QCOMPARE(m_grid->CellText(5, 0), QStringLiteral("G3-2"));
}

// A click on a row's check box marks the clip; it neither changes the current
// recording nor moves the list's highlight away from the current clip.
void GridListTest::ACheckBoxClickLeavesTheHighlightOnTheCurrentClip() {
    Click(3);  // recording 2, clip 002
    QTreeWidgetItem* item = m_list->topLevelItem(3);
    const QPoint at = m_list->visualItemRect(item).center();
    QTest::mousePress(m_list->viewport(), Qt::LeftButton, {}, at);
    item->setCheckState(0, Qt::Checked);  // what the view does to a box under the mouse
    QTest::mouseRelease(m_list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(m_model->CheckedRows(), std::vector<int>{3});
    ExpectOneSelection(2);
    // An arrow key goes on from the current clip, not from the marked one.
    m_list->setFocus();
    QTest::keyClick(m_list, Qt::Key_Down);
    ExpectOneSelection(3);
}

// A click on an empty grid row (past the recordings) changes nothing: the
// highlight stays on the current recording, which the group commands take
// as the focused one.
void GridListTest::AClickPastTheRecordingsLeavesTheHighlight() {
    m_grid->resize(280, 311);
    m_grid->SetGridDate();
    Click(4);
    ExpectOneSelection(3);
    QSignalSpy chosen(m_grid, &CRecordGrid::recordingChosen);
    QSignalSpy activated(m_grid, &CRecordGrid::recordingActivated);
    Click(9);
    QCOMPARE(chosen.count(), 0);
    ExpectOneSelection(3);
    QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {}, CellCentre(10));
    QCOMPARE(activated.count(), 0);
    ExpectOneSelection(3);
    // An empty spot of the list neither.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {},
                      QPoint(20, m_list->viewport()->height() - 4));
    ExpectOneSelection(3);
}

// After a delete, unlock or repair the window reloads the records: the list
// and the grid start again at the first recording and no clip is marked. A
// reset empties both.
void GridListTest::AReloadStartsAgainAtTheFirstClipWithNothingMarked() {
    ClickList(2);
    m_list->SetChecked(0, true);
    m_list->SetChecked(2, true);
    ExpectOneSelection(3);
    m_model->Clear();
    QCOMPARE(m_selection->Current(), -1);
    QCOMPARE(m_list->topLevelItemCount(), 0);
    QCOMPARE(m_list->SelectedRow(), -1);
    QVERIFY(m_grid->CellText(1, 0).isEmpty());
    QVERIFY(!m_grid->isEnabled());
    QVERIFY(m_model->CheckedRows().empty());
    QVERIFY(!m_selection->Choose(0));  // nothing to choose
    QVERIFY(m_model->FillFromCatalogue());
    QCOMPARE(m_list->topLevelItemCount(), 4);
    QVERIFY(m_list->CheckedRows().empty());
    QVERIFY(m_grid->isEnabled());
    ExpectOneSelection(0);
}

// An assistive tool that selects a row of the list chooses that clip, as a
// click does: the grid follows, and the list cannot be left without a
// current clip.
void GridListTest::AnAssistiveRowSelectionChoosesTheClip() {
    QSignalSpy chosen(m_list, &CFileListCtrl::recordingChosen);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(m_list);
    QVERIFY(table && table->tableInterface());
    QVERIFY(table->tableInterface()->selectRow(2));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 3);
    ExpectOneSelection(3);
    QVERIFY(table->tableInterface()->isRowSelected(2));
    QCOMPARE(table->tableInterface()->selectedRowCount(), 1);
    QVERIFY(!table->tableInterface()->unselectRow(2));
    ExpectOneSelection(3);
    QVERIFY(!table->tableInterface()->selectRow(7));
    ExpectOneSelection(3);
}

// The list view tells assistive tools which cell took the focus or the
// highlight by a child number that counts the header row first: (row + 1) x
// columns + column. The table numbers its children the same way, so the
// number names the highlighted clip's cell (and the last row's cell exists)
// instead of the cell one row below.
void GridListTest::AccessibleChildrenAreNumberedAsTheViewNumbersThem() {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(m_list);
    QVERIFY(table && table->tableInterface());
    const int columns = CFileListCtrl::kColumns;
    const int rows = m_list->topLevelItemCount();
    QCOMPARE(table->childCount(), (rows + 1) * columns);
    const char* headers[] = {"ID", "Resolution", "StartTime", "Length", "Estimate Size"};
    for (int c = 0; c < columns; ++c) {
        QAccessibleInterface* header = table->child(c);
        QVERIFY(header);
        QCOMPARE(header->role(), QAccessible::ColumnHeader);
        QCOMPARE(header->text(QAccessible::Name), QString::fromLatin1(headers[c]));
        QCOMPARE(header->parent(), table);
        QCOMPARE(table->indexOfChild(header), c);
        QVERIFY(header->rect().width() > 0);
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QAccessibleInterface* cell = table->tableInterface()->cellAt(r, c);
            QVERIFY(cell);
            const int number = (r + 1) * columns + c;
            QCOMPARE(table->child(number), cell);
            QCOMPARE(table->indexOfChild(cell), number);
            QCOMPARE(cell->text(QAccessible::Name), m_list->CellText(r, c));
        }
    }
    QCOMPARE(table->child((rows + 1) * columns), nullptr);
    // The highlighted clip's cell is the one its number names.
    ClickList(3);
    QAccessibleInterface* highlighted = table->child((3 + 1) * columns);
    QVERIFY(highlighted && highlighted->tableCellInterface());
    QVERIFY(highlighted->tableCellInterface()->isSelected());
    QCOMPARE(highlighted->text(QAccessible::Name), QStringLiteral("004 -Damaged"));
}

QTEST_MAIN(GridListTest)
#include "GridListTest.moc"
