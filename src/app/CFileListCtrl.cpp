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
#include "app/CRecordGrid.h"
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
    CFileListAccessible::Install();
    setObjectName(QStringLiteral("fileList"));
    setAccessibleName(QStringLiteral("Clips"));
    setColumnCount(kColumns);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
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
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Skin(kSkinTable.listText));
    setPalette(p);
    RetranslateHeader();
    SetColumnWidths(kInitialWidths);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling || column != 0) return;
        emit checkStateChanged(indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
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
        const int moved = std::clamp(missing, 0, std::max(spare, 0));
        w[0] += moved;
        w[static_cast<size_t>(donor)] -= moved;
        missing -= moved;
    }
    for (int c = 0; c < kColumns; ++c) setColumnWidth(c, w[static_cast<size_t>(c)]);
}

int CFileListCtrl::IdColumnNeed() const {
    const QFontMetrics fm(font());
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
    int widest = fm.horizontalAdvance(headerItem()->text(column));
    auto consider = [&](const QString& text) {
        widest = std::max(widest, fm.horizontalAdvance(text));
    };
    switch (column) {
        case 1:
            for (uint8_t code = 1; code <= 8; ++code)
                consider(QString::fromLatin1(ResolutionName(code)));
            break;
        case 2:
            consider(QStringLiteral("2000/00/00 00:00:00"));
            break;
        case 3:
            consider(QStringLiteral("00:00:00"));
            break;
        default:
            consider(QStringLiteral("99999 MB"));
            break;
    }
    return widest + 16;
}

void CFileListCtrl::ClearRows() {
    m_filling = true;
    clear();
    m_filling = false;
    m_listSel = -1;
}

void CFileListCtrl::Fill() {
    ClearRows();
    if (!m_records) return;
    m_filling = true;
    const std::string locked = LoadText(kTextLocked).toStdString();
    const std::string damaged = LoadText(kTextDamaged).toStdString();
    const qreal dpr = devicePixelRatioF();
    for (const ClipRow& row : m_records->Rows()) {
        auto* item = new QTreeWidgetItem(this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setText(0, QString::fromStdString(CFileRecords::IdText(row, locked, damaged)));
        item->setText(1, QString::fromStdString(CFileRecords::ResolutionText(row)));
        item->setText(2, QString::fromStdString(CFileRecords::StartText(row)));
        item->setText(3, QString::fromStdString(CFileRecords::LengthText(row.length)));
        item->setText(4, QString::fromStdString(CFileRecords::SizeText(row.sizeMB)));
        const int picture = CFileRecords::ListPicture(row);
        item->setData(0, kPictureRole, picture);
        item->setIcon(0, QIcon(SkinPictures::StatePicture(picture, dpr)));
        PaintRow(item, row.locked, row.damaged);
    }
    m_filling = false;
}

void CFileListCtrl::PaintRow(QTreeWidgetItem* item, bool locked, bool damaged) {
    QColor back = Qt::white;
    QColor text = Skin(kSkinTable.listText);
    if (locked) {
        back = Skin(kSkinTable.lockedBack);
        text = Skin(kSkinTable.lockedText);
    } else if (damaged) {
        back = Skin(kSkinTable.damagedBack);
        text = Skin(kSkinTable.damagedText);
    }
    for (int c = 0; c < kColumns; ++c) {
        item->setBackground(c, back);
        item->setForeground(c, text);
    }
}

QTreeWidgetItem* CFileListCtrl::Row(int row) const {
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

void CFileListCtrl::SelectRow(int row) {
    QTreeWidgetItem* item = Row(row);
    if (!item) return;
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_listSel = row;
    scrollToItem(item);
}

void CFileListCtrl::UnselectRow(int row) {
    if (QTreeWidgetItem* item = Row(row)) item->setSelected(false);
}

void CFileListCtrl::ShowSelection() {
    if (QTreeWidgetItem* item = Row(m_listSel)) scrollToItem(item);
}

bool CFileListCtrl::Checked(int row) const {
    const QTreeWidgetItem* item = Row(row);
    return item && item->checkState(0) == Qt::Checked;
}

void CFileListCtrl::SetChecked(int row, bool checked) {
    if (QTreeWidgetItem* item = Row(row))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<int> CFileListCtrl::CheckedRows() const {
    std::vector<int> rows;
    for (int r = 0; r < topLevelItemCount(); ++r)
        if (Checked(r)) rows.push_back(r);
    return rows;
}

QString CFileListCtrl::CellText(int row, int column) const {
    const QTreeWidgetItem* item = Row(row);
    return item ? item->text(column) : QString();
}

int CFileListCtrl::RowPicture(int row) const {
    const QTreeWidgetItem* item = Row(row);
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
    if (!m_records) return;
    QTreeWidgetItem* item = currentItem();
    const int row = item ? indexOfTopLevelItem(item) : -1;
    const int index = m_records->FirstRecordOfRow(row);
    if (index < 0) return;
    if (m_grid) {
        m_grid->UpdateGridScroll(index, true);
        m_grid->CheckGridFileIndx(index + 1);
    } else {
        m_records->CheckGridFileIndx(index + 1);
    }
    emit recordingChosen(index, m_records->MoveMode());
    SelectRow(row);
    emit mapCommand(QStringLiteral("ready"));
    emit mapCommand(QStringLiteral("Createline"));
}

void CFileListCtrl::OnListDoubleClick() {
    if (!m_records) return;
    QTreeWidgetItem* item = currentItem();
    const int row = item ? indexOfTopLevelItem(item) : -1;
    const int index = m_records->FirstRecordOfRow(row);
    if (index < 0) return;
    setEnabled(false);
    if (m_grid) m_grid->UpdateGridScroll(index, true);
    emit recordingActivated(index);
    SelectRow(row);
    emit mapCommand(QStringLiteral("ready"));
    // Waiting here would freeze the window: enable the list again later.
    QTimer::singleShot(kDoubleClickPauseMs, this, [this] { setEnabled(true); });
}

void CFileListCtrl::mousePressEvent(QMouseEvent* event) {
    const QTreeWidgetItem* item = itemAt(event->position().toPoint());
    m_pressCheck = item ? item->checkState(0) : -1;
    QTreeWidget::mousePressEvent(event);
    m_pressed = event->button() == Qt::LeftButton && item;
}

void CFileListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    // A click on a check box marks the clip for a group command; it does not
    // restart playback.
    const QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && item->checkState(0) != m_pressCheck) return;
    OnListClick();
}

void CFileListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (!item) return;
    setCurrentItem(item);
    m_pressed = false;
    OnListDoubleClick();
    event->accept();
}

void CFileListCtrl::keyPressEvent(QKeyEvent* event) {
    const QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (vertical && currentItem() != before) OnListClick();
}

}  // namespace zr::app
