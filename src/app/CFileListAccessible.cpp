/*
 * Presents the file list tree as an accessible table. Children first hold one header per column
 * and then every cell of the top-level items, row by row. Header and cell interfaces are made on
 * demand, registered with QAccessible and cached, headers by column and cells by row * columns +
 * column. The caches are dropped when rows change and when this object is destroyed. Install
 * registers a factory once so Qt builds this interface for CFileListCtrl. Selecting a row goes
 * through the control's ChooseRow, as a click does.
 */
#include "app/CFileListAccessible.h"

#include "app/CFileListCellAccessible.h"
#include "app/CFileListCtrl.h"
#include "app/CFileListHeaderAccessible.h"

#include <QTreeWidget>

namespace zr::app {

namespace {

QAccessibleInterface* MakeFileListInterface(const QString& className, QObject* object) {
    auto* list = qobject_cast<QTreeWidget*>(object);
    // Any other class or a non-tree object gets null, which leaves the choice of interface to the
    // other factories and Qt's defaults.
    if (className != QLatin1String("zr::app::CFileListCtrl") || !list) return nullptr;
    return new CFileListAccessible(list);
}

}  // namespace

CFileListAccessible::CFileListAccessible(QTreeWidget* list)
    : QAccessibleWidget(list, QAccessible::Tree) {}

CFileListAccessible::~CFileListAccessible() {
    ForgetCells();
}

void CFileListAccessible::Install() {
    // The static initializer runs once, however often Install is called, so the factory is not
    // added twice.
    static const bool installed = [] {
        QAccessible::installFactory(&MakeFileListInterface);
        return true;
    }();
    (void)installed;
}

QTreeWidget* CFileListAccessible::List() const {
    return static_cast<QTreeWidget*>(widget());
}

void CFileListAccessible::ForgetCells() {
    // Deleting through QAccessible unregisters each id and frees its interface; the maps are
    // cleared so no stale id is looked up later.
    for (QAccessible::Id id : std::as_const(m_cells)) QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
    for (QAccessible::Id id : std::as_const(m_headers)) QAccessible::deleteAccessibleInterface(id);
    m_headers.clear();
}

void* CFileListAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int CFileListAccessible::rowCount() const {
    return List()->topLevelItemCount();
}
int CFileListAccessible::columnCount() const {
    return List()->columnCount();
}
int CFileListAccessible::childCount() const {
    // One extra row for the headers: 3 items and 4 columns give 16 children.
    return (rowCount() + 1) * columnCount();
}

QAccessibleInterface* CFileListAccessible::child(int index) const {
    const int columns = columnCount();
    if (index < 0 || columns == 0) return nullptr;
    if (index < columns) return HeaderAt(index);
    // Children after the header row map to cells: with 4 columns, index 9 gives row 9 / 4 - 1 = 1
    // and column 9 % 4 = 1.
    return cellAt(index / columns - 1, index % columns);
}

int CFileListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (const auto* header = dynamic_cast<const CFileListHeaderAccessible*>(child))
        return header->isValid() && header->View() == List() ? header->Column() : -1;
    const auto* cell = dynamic_cast<const CFileListCellAccessible*>(child);
    if (!cell || !cell->isValid() || cell->View() != List()) return -1;
    // The inverse of child: row 1, column 1 with 4 columns gives (1 + 1) * 4 + 1 = 9. An interface
    // of another view, or one no longer valid, gives -1.
    return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
}

QAccessibleInterface* CFileListAccessible::HeaderAt(int column) const {
    if (column < 0 || column >= columnCount()) return nullptr;
    // A cached header is handed back through its registered id rather than a kept pointer.
    if (auto found = m_headers.constFind(column); found != m_headers.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* header = new CFileListHeaderAccessible(List(), column);
    m_headers.insert(column, QAccessible::registerAccessibleInterface(header));
    return header;
}

QAccessibleInterface* CFileListAccessible::childAt(int x, int y) const {
    // x and y are screen coordinates; they are mapped into the viewport before the hit test.
    const QPoint local = List()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = List()->indexAt(local);
    return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* CFileListAccessible::cellAt(int row, int column) const {
    const QModelIndex index = List()->model()->index(row, column);
    if (!index.isValid()) return nullptr;
    // This cache key has no header row, unlike the child index: row 1, column 1 with 4 columns is
    // place 5.
    const int place = row * columnCount() + column;
    // A cell made before the rows changed may stand for another row now.
    if (auto found = m_cells.constFind(place); found != m_cells.constEnd()) {
        auto* cell =
            static_cast<CFileListCellAccessible*>(QAccessible::accessibleInterface(*found));
        // A cached cell is reused only while it still refers to the same model index; otherwise it
        // is deleted and built again.
        if (cell && cell->Index() == index) return cell;
        QAccessible::deleteAccessibleInterface(*found);
        m_cells.erase(found);
    }
    auto* cell = new CFileListCellAccessible(List(), index);
    m_cells.insert(place, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

QString CFileListAccessible::columnDescription(int column) const {
    return List()->headerItem()->text(column);
}

QList<int> CFileListAccessible::selectedRows() const {
    QList<int> rows;
    // The selection model lists a row here only when all of its columns are selected.
    for (const QModelIndex& index : List()->selectionModel()->selectedRows())
        rows.push_back(index.row());
    return rows;
}

int CFileListAccessible::selectedRowCount() const {
    return int(selectedRows().size());
}
int CFileListAccessible::selectedCellCount() const {
    // Selection is by whole rows, so each selected row adds one cell per column.
    return selectedRowCount() * columnCount();
}

QList<QAccessibleInterface*> CFileListAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows())
        for (int column = 0; column < columnCount(); ++column) cells.push_back(cellAt(row, column));
    return cells;
}

bool CFileListAccessible::isRowSelected(int row) const {
    return List()->selectionModel()->isRowSelected(row, QModelIndex());
}

bool CFileListAccessible::selectRow(int row) {
    // The highlight is the current clip shared with the grid: selecting a
    // row chooses its clip, as a click on it does.
    auto* list = qobject_cast<CFileListCtrl*>(List());
    // A list that is not a CFileListCtrl, or a row outside the model, cannot be selected.
    if (!list || !List()->model()->index(row, 0).isValid()) return false;
    list->ChooseRow(row);
    // Success is reported only if the control's selected row afterwards is the requested one.
    return list->SelectedRow() == row;
}

bool CFileListAccessible::unselectRow(int) {
    // One clip is always current while recordings are loaded.
    return false;
}

void CFileListAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
    // A changed text or check box keeps its cell (a screen reader may hold
    // it); rows that come or go make the places stand for other rows.
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged) return;
    ForgetCells();
}

}  // namespace zr::app
