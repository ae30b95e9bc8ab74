/*
 * Builds and drives the file list widget: Fill turns the record model's clip rows into tree items,
 * and OnCheckChanged keeps their boxes in step with the model's marks. Mouse and keyboard input
 * never set the view's selection directly; clicks go through ChooseRow, which asks the shared
 * CRecordSelection to choose the clip's first recording, and ShowCurrent then redraws the
 * highlight from that selection. The m_filling flag is raised around every change the code itself
 * makes to items, so the itemChanged handler only forwards box changes made by the user or an
 * assistive tool. SetModel must be called before any rows or marks appear.
 */
#include "app/CFileListCtrl.h"

#include "app/CFileListAccessible.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "app/CFileRecords.h"
#include "app/CRecordModel.h"
#include "app/CRecordSelection.h"
#include "app/LoadText.h"
#include "app/SkinPictures.h"
#include "app/SkinTable.h"
#include "player/ClipBuilder.h"

namespace zr::app {

namespace {

constexpr int kPictureRole = Qt::UserRole + 1;
constexpr int kHeaderTexts[CFileListCtrl::kColumns] = {102, 171, 103, 170, 169};
constexpr int kTextLocked = 174;
constexpr int kTextDamaged = 175;
// A double-click disables the list this long, so the click that Qt sends
// with the second button release cannot restart the recording.
constexpr int kDoubleClickPauseMs = 500;

QColor Skin(uint32_t bgr) {
    return QColor(QRgb(SkinColourToRgb(bgr)));
}

}  // namespace

CFileListCtrl::CFileListCtrl(QWidget* parent) : QTreeWidget(parent) {
    // Installed before any other setup so the accessibility framework uses the table interface for
    // this widget from the start.
    CFileListAccessible::Install();
    setObjectName(QStringLiteral("fileList"));
    setAccessibleName(QStringLiteral("Clips"));
    setColumnCount(kColumns);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // One row at a time, highlighted as a whole, since the highlight mirrors the single current
    // clip of the shared selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // The header in the skin's header colours, as the grid's, with a rule
    // between the sections.
    header()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: 0px; "
                       "border-right: 1px solid %3; padding-left: 4px; }")
            .arg(Skin(kSkinTable.gridHeaderBack).name(), Skin(kSkinTable.gridHeaderText).name(),
                 Skin(kSkinTable.gridHeaderText).name()));
    // Rows not locked or damaged are painted white with the skin's list text colour by PaintRow;
    // the palette matches that for empty space below the rows.
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Skin(kSkinTable.listText));
    setPalette(p);
    RetranslateHeader();
    SetColumnWidths(kInitialWidths);
    // A click on a box (or an assistive tool's toggle) marks the clip in the
    // model; the model's change comes back through OnCheckChanged.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Only column 0 carries a box, and itemChanged also fires for text, picture and colour
        // changes, so those are ignored here; during fills the flag stops the list's own writes
        // from going back to the model.
        if (m_filling || column != 0 || !m_model) return;
        m_model->SetChecked(indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
}

void CFileListCtrl::SetModel(CRecordModel* model, CRecordSelection* selection) {
    // All connections from the old model and selection to this list are dropped, so calling
    // SetModel again does not double the slots.
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    if (m_selection) disconnect(m_selection, nullptr, this, nullptr);
    m_model = model;
    m_selection = selection;
    if (m_model) {
        // SetModel does not fill the list itself; rows appear when the model emits reset.
        connect(m_model, &CRecordModel::reset, this, &CFileListCtrl::Fill);
        connect(m_model, &CRecordModel::checkChanged, this, &CFileListCtrl::OnCheckChanged);
    }
    if (m_selection)
        connect(m_selection, &CRecordSelection::changed, this, [this] { ShowCurrent(); });
}

const CFileRecords* CFileListCtrl::Records() const {
    return m_model ? &m_model->Records() : nullptr;
}

void CFileListCtrl::RetranslateHeader() {
    QStringList texts;
    for (int id : kHeaderTexts) texts << LoadText(id);
    setHeaderLabels(texts);
}

void CFileListCtrl::SetColumnWidths(const std::array<int, kColumns>& widths) {
    std::array<int, kColumns> w = widths;
    // The ID column must show "005 -Damaged" whole beside its check box and
    // picture; the other columns give it their spare room.
    int missing = IdColumnNeed() - w[0];
    for (int donor = 1; donor < kColumns; ++donor) {
        const int spare = w[static_cast<size_t>(donor)] - ColumnNeed(donor);
        // The upper bound is kept at 0 or more because std::clamp needs its upper bound not below
        // its lower bound.
        const int moved = std::clamp(missing, 0, std::max(spare, 0));
        w[0] += moved;
        w[static_cast<size_t>(donor)] -= moved;
        missing -= moved;
    }
    for (int c = 0; c < kColumns; ++c) setColumnWidth(c, w[static_cast<size_t>(c)]);
}

int CFileListCtrl::IdColumnNeed() const {
    const QFontMetrics fm(font());
    // Three zeros match the three-digit number IdText writes; the wider of the two suffixes is
    // used because a row shows at most one of them.
    const int text = std::max(fm.horizontalAdvance(QStringLiteral("000") + LoadText(kTextLocked)),
                              fm.horizontalAdvance(QStringLiteral("000") + LoadText(kTextDamaged)));
    const int check = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    // Check box, picture, the gaps between them and the cell's margins.
    return check + iconSize().width() + text + 40;
}

// The widest text a column other than the ID shows: its header, or the
// longest of its values (resolution names, time stamps, lengths, sizes).
int CFileListCtrl::ColumnNeed(int column) const {
    const QFontMetrics fm(font());
    // Starts from the header text, so a long translated header can widen the column beyond its
    // values.
    int widest = fm.horizontalAdvance(headerItem()->text(column));
    auto consider = [&](const QString& text) {
        widest = std::max(widest, fm.horizontalAdvance(text));
    };
    switch (column) {
        case 1:
            // Measures every resolution code from 1 to 8 through ResolutionName and keeps the
            // widest.
            for (uint8_t code = 1; code <= 8; ++code)
                consider(QString::fromLatin1(ResolutionName(code)));
            break;
        case 2:
            consider(QStringLiteral("2000/00/00 00:00:00"));
            break;
        case 3:
            consider(QStringLiteral("00:00:00"));
            break;
        // Columns 4 and above fall here; SetColumnWidths only asks for columns 1 to 4.
        default:
            consider(QStringLiteral("99999 MB"));
            break;
    }
    // The 16 pixels leave room for the cell's margins around the widest text.
    return widest + 16;
}

void CFileListCtrl::ClearRows() {
    // Flagged so that the itemChanged handler ignores anything the item teardown sends.
    m_filling = true;
    clear();
    m_filling = false;
}

void CFileListCtrl::Fill() {
    ClearRows();
    const CFileRecords* records = Records();
    if (!records) return;
    m_filling = true;
    const std::string locked = LoadText(kTextLocked).toStdString();
    const std::string damaged = LoadText(kTextDamaged).toStdString();
    const qreal dpr = devicePixelRatioF();
    for (const ClipRow& row : records->Rows()) {
        auto* item = new QTreeWidgetItem(this);
        // Rows are never editable; the box is the only thing the user can change in an item.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(
            0, m_model->Checked(topLevelItemCount() - 1) ? Qt::Checked : Qt::Unchecked);
        item->setText(0, QString::fromStdString(CFileRecords::IdText(row, locked, damaged)));
        item->setText(1, QString::fromStdString(CFileRecords::ResolutionText(row)));
        item->setText(2, QString::fromStdString(CFileRecords::StartText(row)));
        item->setText(3, QString::fromStdString(CFileRecords::LengthText(row.length)));
        item->setText(4, QString::fromStdString(CFileRecords::SizeText(row.sizeMB)));
        const int picture = CFileRecords::ListPicture(row);
        item->setData(0, kPictureRole, picture);
        // The picture number is stored under its own role for RowPicture, and the icon is drawn at
        // the screen's pixel ratio.
        item->setIcon(0, QIcon(SkinPictures::StatePicture(picture, dpr)));
        PaintRow(item, row.locked, row.damaged);
    }
    m_filling = false;
    // clear() dropped the highlight, so it is laid again from the shared selection.
    ShowCurrent();
}

void CFileListCtrl::PaintRow(QTreeWidgetItem* item, bool locked, bool damaged) {
    QColor back = Qt::white;
    QColor text = Skin(kSkinTable.listText);
    // A locked row takes the locked colours even when it is also damaged.
    if (locked) {
        back = Skin(kSkinTable.lockedBack);
        text = Skin(kSkinTable.lockedText);
    } else if (damaged) {
        back = Skin(kSkinTable.damagedBack);
        text = Skin(kSkinTable.damagedText);
    }
    // Every column is painted so the whole row shows one colour.
    for (int c = 0; c < kColumns; ++c) {
        item->setBackground(c, back);
        item->setForeground(c, text);
    }
}

QTreeWidgetItem* CFileListCtrl::Row(int row) const {
    // Out-of-range rows, including the -1 of no current clip, give null, which every caller
    // checks.
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

int CFileListCtrl::SelectedRow() const {
    return m_selection ? m_selection->CurrentRow() : -1;
}

void CFileListCtrl::ShowCurrent() {
    QTreeWidgetItem* item = Row(SelectedRow());
    if (!item) {
        // With no current clip or its row missing, no row stays highlighted.
        clearSelection();
        return;
    }
    // Moves the focus row along with the highlight, so the arrow keys continue from the current
    // clip.
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToItem(item);
}

void CFileListCtrl::ShowSelection() {
    if (QTreeWidgetItem* item = Row(SelectedRow())) scrollToItem(item);
}

void CFileListCtrl::OnCheckChanged(int row, bool checked) {
    if (QTreeWidgetItem* item = Row(row)) {
        const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
        // The box is only rewritten if it differs, and under the flag, so the itemChanged handler
        // does not call SetChecked again.
        if (item->checkState(0) != state) {
            m_filling = true;
            item->setCheckState(0, state);
            m_filling = false;
        }
    }
    // Emitted even when the row is not shown in the list, so listeners learn every mark change.
    emit checkStateChanged(row, checked);
}

bool CFileListCtrl::Checked(int row) const {
    return m_model && m_model->Checked(row);
}

void CFileListCtrl::SetChecked(int row, bool checked) {
    if (m_model) m_model->SetChecked(row, checked);
}

std::vector<int> CFileListCtrl::CheckedRows() const {
    return m_model ? m_model->CheckedRows() : std::vector<int>{};
}

QString CFileListCtrl::CellText(int row, int column) const {
    const QTreeWidgetItem* item = Row(row);
    return item ? item->text(column) : QString();
}

int CFileListCtrl::RowPicture(int row) const {
    const QTreeWidgetItem* item = Row(row);
    // Each of these accessors returns an empty or invalid value (-1 here) for a row outside the
    // list.
    return item ? item->data(0, kPictureRole).toInt() : -1;
}

QColor CFileListCtrl::RowBackground(int row) const {
    const QTreeWidgetItem* item = Row(row);
    return item ? item->background(0).color() : QColor();
}

QColor CFileListCtrl::RowForeground(int row) const {
    const QTreeWidgetItem* item = Row(row);
    return item ? item->foreground(0).color() : QColor();
}

void CFileListCtrl::OnListClick() {
    emit userClick();
    QTreeWidgetItem* item = currentItem();
    // With no current item the row is -1, which ChooseRow treats as nothing to choose.
    ChooseRow(item ? indexOfTopLevelItem(item) : -1);
    // The window rests both views while it changes the recording, which
    // takes the keyboard focus away: the arrow keys go on from here.
    if (isEnabled()) setFocus();
}

void CFileListCtrl::ChooseRow(int row) {
    const CFileRecords* records = Records();
    // A row outside the records gives -1.
    const int index = records ? records->FirstRecordOfRow(row) : -1;
    // Nothing to choose: the highlight stays on the current clip.
    if (index < 0 || !m_selection || !m_selection->Choose(index)) {
        // Redraws the highlight because the focus row may have moved away from the current clip by
        // the click or key.
        ShowCurrent();
        return;
    }
    // Listeners hear of the chosen recording before the highlight moves, and the map commands
    // follow in this order.
    emit recordingChosen(index, m_selection->MoveMode());
    ShowCurrent();
    emit mapCommand(QStringLiteral("ready"));
    emit mapCommand(QStringLiteral("Createline"));
}

void CFileListCtrl::OnListDoubleClick() {
    const CFileRecords* records = Records();
    QTreeWidgetItem* item = currentItem();
    const int row = item ? indexOfTopLevelItem(item) : -1;
    const int index = records ? records->FirstRecordOfRow(row) : -1;
    // A double-click outside any clip does nothing.
    if (index < 0) return;
    // Disabled first so the click Qt sends after the second release, handled in mouseReleaseEvent
    // through OnListClick, cannot choose the recording again.
    setEnabled(false);
    emit recordingActivated(index);
    ShowCurrent();
    emit mapCommand(QStringLiteral("ready"));
    // Waiting here would freeze the window: enable the list again later.
    QTimer::singleShot(kDoubleClickPauseMs, this, [this] { setEnabled(true); });
}

QItemSelectionModel::SelectionFlags CFileListCtrl::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    // Mouse presses and releases leave the selection alone; keyboard input keeps the view's normal
    // behaviour.
    if (CRecordSelection::IsMouseInput(event)) return QItemSelectionModel::NoUpdate;
    return QTreeWidget::selectionCommand(index, event);
}

void CFileListCtrl::mousePressEvent(QMouseEvent* event) {
    const QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // The box state is taken before the base handler runs, so the release can tell whether the
    // click switched the box.
    m_pressCheck = item ? item->checkState(0) : -1;
    QTreeWidget::mousePressEvent(event);
    // Only a left press on an item counts as the start of a row click.
    m_pressed = event->button() == Qt::LeftButton && item;
}

void CFileListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first so any box switch from this click has already happened when the
    // state is compared.
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_pressed) {
        ShowCurrent();
        return;
    }
    m_pressed = false;
    // A click on a check box marks the clip for a group command; it does not
    // restart playback, and the highlight stays on the current clip.
    const QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // A changed box means the click was on the check box, which is handled through itemChanged
    // instead.
    if (item && item->checkState(0) != m_pressCheck) {
        ShowCurrent();
        return;
    }
    OnListClick();
}

void CFileListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (!item) return;
    // The focus row moves to the clicked item without touching the highlight, so OnListDoubleClick
    // reads that row.
    setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    // Clears the press so the release of this click is not treated as a row click.
    m_pressed = false;
    OnListDoubleClick();
    // The base handler is not run for the left button, so Qt's own double-click handling does not
    // happen.
    event->accept();
}

void CFileListCtrl::keyPressEvent(QKeyEvent* event) {
    const QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    // Only when the focus row actually moved: Up on the first row or Down on the last chooses
    // nothing, and other keys move only the focus.
    if (vertical && currentItem() != before) OnListClick();
}

}  // namespace zr::app
