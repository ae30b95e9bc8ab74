/*
 * Shows the shared file records as a two-column table, a label and a time text per recording, with
 * blank rows added to fill the widget's height. SetModel connects the model's reset signal to
 * SetGridDate, which rebuilds every row through FillRow. It also connects the selection's changed
 * signal to OnSelectionChanged, which focuses and scrolls to the new current recording. Mouse
 * releases and Up/Down keys lead to OnLButtonDownGrid, which chooses through the shared selection
 * and emits signals for the window. FlagScope sets m_ownChange or m_gridSelChanging for one scope,
 * so the grid ignores its own selection changes and refuses clicks during rebuilds.
 */
#include "app/CRecordGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "app/CFileRecords.h"
#include "app/CRecordModel.h"
#include "app/CRecordSelection.h"
#include "app/LoadText.h"
#include "app/SkinPictures.h"
#include "app/SkinTable.h"
#include "platform/Trace.h"

namespace zr::app {

namespace {

// Item data role under which FillRow stores the time cell's picture number, -1 for none;
// CellPicture reads it back.
constexpr int kPictureRole = Qt::UserRole + 1;
constexpr int kHeaderAndFrame = 23;  // header row 21 + frame
// Subtracted from the layout width to size the time column in SetGridDate.
constexpr int kTimeColumnMargin = 72;
// Text ids handed to LoadText for the header cells of columns 0 and 1.
constexpr int kTextIdLabel = 453;
constexpr int kTextIdTime = 440;

QColor Skin(uint32_t bgr) {
    return QColor(QRgb(SkinColourToRgb(bgr)));
}

// Sets a flag for the length of a scope; the old value comes back.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& m_flag;
    bool m_old;
};

}  // namespace

// Editing is off and only one cell can be selected. ClearGrid at the end gives an empty grid its
// header texts and blank rows before any model is set.
CRecordGrid::CRecordGrid(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("recordGrid"));
    setAccessibleName(QStringLiteral("Recordings"));
    setColumnCount(2);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setFixedHeight(kHeaderHeight);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: 0px; }")
            .arg(Skin(kSkinTable.gridHeaderBack).name(), Skin(kSkinTable.gridHeaderText).name()));
    // A one-pixel frame: with the 21-pixel header, (height - 23) / 24 rows fit.
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // UpdateGridScroll divides the bar's value by kRowHeight to find the top row, which relies on
    // fixed row heights and steps of one row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kRowHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    ClearGrid();
}

// Old connections are dropped first, so a grid given another model no longer rebuilds or scrolls
// for the previous one. Both pointers are QPointer, so a deleted model or selection reads as null
// and Records and ClickAllowed then give nothing.
void CRecordGrid::SetModel(CRecordModel* model, CRecordSelection* selection) {
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    if (m_selection) disconnect(m_selection, nullptr, this, nullptr);
    m_model = model;
    m_selection = selection;
    if (m_model) connect(m_model, &CRecordModel::reset, this, &CRecordGrid::SetGridDate);
    if (m_selection)
        connect(m_selection, &CRecordSelection::changed, this,
                [this](int current, int) { OnSelectionChanged(current); });
}

const CFileRecords* CRecordGrid::Records() const {
    return m_model ? &m_model->Records() : nullptr;
}

// With a 263-pixel height: (263 - 23) / 24 = 10 rows. Heights below 47 give 0 because integer
// division truncates toward zero.
int CRecordGrid::VisibleRows() const {
    return (height() - kHeaderAndFrame) / kRowHeight;
}

// m_gridSelChanging stays set while the rows are replaced, so ClickAllowed refuses clicks that
// arrive meanwhile. The grid is left disabled until SetGridDate finds recordings.
void CRecordGrid::ClearGrid() {
    FlagScope changing(m_gridSelChanging);
    clearContents();
    setHorizontalHeaderItem(0, new QTableWidgetItem(LoadText(kTextIdLabel)));
    setHorizontalHeaderItem(1, new QTableWidgetItem(LoadText(kTextIdTime)));
    setRowCount(std::max(0, VisibleRows()));
    // Records() may be null or hold fewer records than rows; FillRow then writes blank rows.
    for (int r = 0; r < rowCount(); ++r) FillRow(r + 1);
    setEnabled(false);
}

// Runs on every model reset.
void CRecordGrid::SetGridDate() {
    ZR_TRACE("CZURIZODlg::SetGridDate()");
    FlagScope changing(m_gridSelChanging);
    const CFileRecords* records = Records();
    const int count = records ? records->Count() : 0;
    // Counts here include the header row: with 10 visible rows, visible is 11. With recordings,
    // rows grows so that the row for record LastIndex() exists: LastIndex() 29 gives rows = 31,
    // that is 30 table rows under the header.
    const int visible = VisibleRows() + 1;
    const int rows = count == 0 ? visible : std::max(visible, records->LastIndex() + 2);

    clearContents();
    setEnabled(false);
    setRowCount(rows - 1);  // grid row 0 is the header
    setColumnWidth(0, kLabelWidth);
    // m_layoutWidth is 0 until SetLayoutWidth runs, which gives -72 here; any width under 11 falls
    // back to kLabelWidth, 50 pixels.
    const int timeWidth = m_layoutWidth - kTimeColumnMargin;
    setColumnWidth(1, timeWidth < 11 ? kLabelWidth : timeWidth);
    setHorizontalHeaderItem(0, new QTableWidgetItem(LoadText(kTextIdLabel)));
    setHorizontalHeaderItem(1, new QTableWidgetItem(LoadText(kTextIdTime)));
    for (int k = 1; k < rows; ++k) FillRow(k);

    // Without recordings the grid stays disabled and blank.
    if (count == 0) return;
    // A fill makes the first recording current; a new height or language
    // keeps the one that is current.
    ShowCurrent();
    setEnabled(true);
}

// Grid row k is table row k - 1 and shows record k - 1, so grid row 1 is record 0. Rows past the
// records get blank items, a white background, the list-text colour and picture -1. setItem gives
// the table ownership of both new items and replaces any items already in those cells.
void CRecordGrid::FillRow(int gridRow) {
    const int record = gridRow - 1;
    auto* label = new QTableWidgetItem;
    auto* time = new QTableWidgetItem;
    QColor back = Qt::white;
    QColor text = Skin(kSkinTable.listText);
    int picture = -1;
    const CFileRecords* records = Records();
    if (records && record >= 0 && record < records->Count()) {
        const FileRecord& r = records->Record(record);
        label->setText(QString::fromStdString(CFileRecords::GridLabel(r)));
        time->setText(QString::fromStdString(CFileRecords::GridTimeText(r)));
        // Locked is checked first, so a recording that is both locked and damaged takes the locked
        // colours.
        if (r.Locked()) {
            back = Skin(kSkinTable.lockedBack);
            text = Skin(kSkinTable.lockedText);
        } else if (r.damaged) {
            back = Skin(kSkinTable.damagedBack);
            text = Skin(kSkinTable.damagedText);
        }
        picture = CFileRecords::GridPicture(r);
    }
    for (QTableWidgetItem* item : {label, time}) {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setBackground(back);
        item->setForeground(text);
    }
    // The picture number is stored on the item for CellPicture. The icon is drawn at the widget's
    // device pixel ratio, and only for pictures from 0 upward.
    time->setData(kPictureRole, picture);
    if (picture >= 0)
        time->setIcon(QIcon(SkinPictures::StatePicture(picture, devicePixelRatioF())));
    setItem(record, 0, label);
    setItem(record, 1, time);
}

// n is a 0-based recording, that is, table row n. The bar moves only when row n lies outside rows
// top to top + rows - 1, and it is then set so that n becomes the last visible row. Example: with
// 10 visible rows, top 0 and n 12, 12 - 10 >= 0, so the value becomes 2 * 24 = 48. The single step
// adds 24, giving 72, top row 3 and rows 3 to 12 on screen.
void CRecordGrid::UpdateGridScroll(int n, bool setFocus) {
    ZR_TRACE("CZURIZODlg::UpdateGridScroll");
    if (setFocus) SetFocusRow(n + 1);
    QScrollBar* bar = verticalScrollBar();
    if (n == 0) {
        bar->setValue(0);
    } else {
        const int rows = VisibleRows();
        const int top = bar->value() / kRowHeight;
        if (n < top || n - rows >= top) {
            bar->setValue((n - rows) * kRowHeight);
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        }
    }
    // Repaints even when no scroll happened, so a moved focus cell shows.
    viewport()->update();
}

// m_ownChange marks a change the grid made itself and already shows. Other changes, such as those
// the file list makes, are focused and brought into view here.
void CRecordGrid::OnSelectionChanged(int current) {
    if (m_ownChange || current < 0) return;
    UpdateGridScroll(current, true);
}

void CRecordGrid::ShowCurrent() {
    if (!m_selection || m_selection->Current() < 0) return;
    UpdateGridScroll(m_selection->Current(), true);
}

void CRecordGrid::UpdateFileFocus(bool advance) {
    ZR_TRACE("CZURIZODlg::UpdateFileFocus");
    const CFileRecords* records = Records();
    if (!records || !m_selection || m_selection->Current() < 0) return;
    const int cur = m_selection->Current();
    // setmark goes out first when OtherClip holds for the current recording and the next one; at
    // the last recording there is no next, so this is skipped.
    if (cur < records->LastIndex() && records->OtherClip(cur, cur + 1))
        emit mapCommand(QStringLiteral("setmark"));
    {
        // With m_ownChange set, the selection's changed signal still reaches the file list, but
        // this grid's OnSelectionChanged ignores it; the grid scrolls and focuses itself below.
        FlagScope own(m_ownChange);
        if (advance)
            m_selection->Advance();
        else
            m_selection->Announce();  // the list shows its row again
    }
    // CurFile() is the 1-based current recording (Current() is CurFile() - 1), which is also its
    // grid row, so SetFocusRow takes it unchanged.
    UpdateGridScroll(records->CurFile(), false);
    SetFocusRow(records->CurFile());
    viewport()->update();
}

// old is the 1-based current recording before playback moves on, 0 when there is none. With none,
// neither the grid nor the selection moves and only the Createline check below runs.
void CRecordGrid::OnPlayNext(int index) {
    const CFileRecords* records = Records();
    ZR_TRACE("CZURIZODlg::OnPlayNext %d", records ? records->CurFile() : 0);
    if (!records || !m_selection || index < 0 || index >= records->Count()) return;
    const int old = records->CurFile();
    if (old > 0) {
        // old - 1 is the previous current recording, 0-based.
        if (records->Count() > 1 && records->OtherClip(index, old - 1))
            emit mapCommand(QStringLiteral("setmark"));
        UpdateGridScroll(index, false);
        {
            FlagScope own(m_ownChange);
            m_selection->Follow(index);  // the list follows
        }
        SetFocusRow(records->CurFile());
        viewport()->update();
    }
    const int cur = records->CurFile();
    // After Follow, cur - 1 is the 0-based current recording and cur - 2 the one before it;
    // Createline goes out when OtherClip holds for that pair. Example: cur 6 compares recordings 5
    // and 4.
    if (records->Count() > 1 && cur > 1 && records->OtherClip(cur - 1, cur - 2))
        emit mapCommand(QStringLiteral("Createline"));
}

// Table row r is grid row r + 1. With no current cell the result is 0, the header, which
// ClickAllowed refuses.
int CRecordGrid::FocusRow() const {
    const int row = currentRow();
    return row < 0 ? 0 : row + 1;
}

// Rows outside 1 to rowCount() are ignored. The time cell becomes current and the only selected
// cell, and m_gridSelChanging meanwhile makes ClickAllowed refuse.
void CRecordGrid::SetFocusRow(int gridRow) {
    if (gridRow < 1 || gridRow > rowCount()) return;
    FlagScope changing(m_gridSelChanging);
    setCurrentCell(gridRow - 1, 1, QItemSelectionModel::ClearAndSelect);
}

// Allows a click only on a row that shows a recording: with 5 recordings, grid rows 1 to 5 pass
// and row 6 fails. It also fails during a rebuild or focus change, with no or empty records, or
// with no selection. On success the grid row goes to *gridRow.
bool CRecordGrid::ClickAllowed(int* gridRow) const {
    const CFileRecords* records = Records();
    if (!records || records->Empty() || !m_selection || m_gridSelChanging) return false;
    const int k = FocusRow();
    if (k < 1 || k >= records->Count() + 1) return false;
    *gridRow = k;
    return true;
}

void CRecordGrid::OnLButtonDownGrid() {
    ZR_TRACE("CZURIZODlg::OnLButtonDownGrid");
    // userClick goes out before any check, so refused clicks send it too.
    emit userClick();
    int k = 0;
    if (!ClickAllowed(&k)) {
        // A click past the recordings, or while the rows change, leaves
        // the highlight on the current recording.
        if (!m_gridSelChanging) ShowCurrent();
        return;
    }
    {
        // With m_ownChange set, OnSelectionChanged skips this change, and SetFocusRow puts the
        // highlight on the clicked row itself.
        FlagScope own(m_ownChange);
        m_selection->Choose(k - 1);  // the list follows
        SetFocusRow(k);
    }
    // OnLDButtonDownGrid set this flag: this is the release after a double-click, which already
    // sent recordingActivated. The flag is consumed and no recordingChosen follows.
    if (m_dblClickPending) {
        m_dblClickPending = false;
        return;
    }
    // MoveMode is read right after Choose, so it tells how this click moved the current recording.
    emit recordingChosen(k - 1, m_selection->MoveMode());
    emit mapCommand(QStringLiteral("ready"));
    viewport()->update();
    setFocus();
    emit mapCommand(QStringLiteral("Createline"));
}

// Does not choose the recording itself. mouseDoubleClickEvent sets m_pressed, so the button's
// release runs OnLButtonDownGrid, which chooses the row and then stops at m_dblClickPending.
void CRecordGrid::OnLDButtonDownGrid() {
    ZR_TRACE("CZURIZODlg::OnLDButtonDownGrid");
    int k = 0;
    if (!ClickAllowed(&k)) {
        if (!m_gridSelChanging) ShowCurrent();
        return;
    }
    m_dblClickPending = true;
    emit recordingActivated(k - 1);
    emit mapCommand(QStringLiteral("ready"));
}

// Returning NoUpdate for mouse events leaves the selection alone while the base class still moves
// the current index, which FocusRow then reads.
QItemSelectionModel::SelectionFlags CRecordGrid::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    if (CRecordSelection::IsMouseInput(event)) return QItemSelectionModel::NoUpdate;
    return QTableWidget::selectionCommand(index, event);
}

// The base class runs first, so the current cell, and with it FocusRow, already points at the
// pressed row; m_pressed pairs this press with its release.
void CRecordGrid::mousePressEvent(QMouseEvent* event) {
    QTableWidget::mousePressEvent(event);
    m_pressed = event->button() == Qt::LeftButton;
}

void CRecordGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableWidget::mouseReleaseEvent(event);
    // The click counts when the button comes up, as the grid kit reported
    // it; the release after a double-click is the click the double-click
    // told to ignore.
    if (event->button() != Qt::LeftButton || !m_pressed) return;
    // Cleared before the handler, so each press yields at most one click.
    m_pressed = false;
    OnLButtonDownGrid();
}

// A left double-click makes the cell under the pointer current without selecting it, so
// ClickAllowed reads that row. Setting m_pressed lets the following release run the single-click
// handler, which consumes m_dblClickPending.
void CRecordGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTableWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid()) selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    m_pressed = true;
    OnLDButtonDownGrid();
    // Accepted without calling the base handler, so the table's own double-click handling does not
    // run.
    event->accept();
}

// Grid row 0 reads the header items, and other rows read table row gridRow - 1. A missing item
// gives an empty string here, -1 or an invalid QColor in the accessors below.
QString CRecordGrid::CellText(int gridRow, int column) const {
    if (gridRow == 0) {
        const QTableWidgetItem* h = horizontalHeaderItem(column);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* i = item(gridRow - 1, column);
    return i ? i->text() : QString();
}

int CRecordGrid::CellPicture(int gridRow) const {
    const QTableWidgetItem* i = gridRow > 0 ? item(gridRow - 1, 1) : nullptr;
    return i ? i->data(kPictureRole).toInt() : -1;
}

QColor CRecordGrid::CellBackground(int gridRow, int column) const {
    // Header colours come from the skin table, matching the constructor's header style sheet,
    // because the header items are created with text only.
    if (gridRow == 0) return Skin(kSkinTable.gridHeaderBack);
    const QTableWidgetItem* i = item(gridRow - 1, column);
    return i ? i->background().color() : QColor();
}

QColor CRecordGrid::CellForeground(int gridRow, int column) const {
    if (gridRow == 0) return Skin(kSkinTable.gridHeaderText);
    const QTableWidgetItem* i = item(gridRow - 1, column);
    return i ? i->foreground().color() : QColor();
}

// Only Up and Down that actually moved the focus cell act as a click. At the first or last row the
// focus stays put and nothing is chosen, and other keys move the focus without choosing a
// recording.
void CRecordGrid::keyPressEvent(QKeyEvent* event) {
    const int before = FocusRow();
    QTableWidget::keyPressEvent(event);
    const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (vertical && FocusRow() != before) OnLButtonDownGrid();
}

}  // namespace zr::app
