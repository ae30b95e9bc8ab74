/*
 * Exposes one cell of the file list to assistive tools through a persistent model index, so the
 * cell turns invalid once its row leaves the list. State, bounds and texts are read from the
 * list's model and view on each call rather than stored. Toggle writes the row's check box through
 * the model's setData; the list's itemChanged handler then marks the clip in the record model, as
 * a click on the box would.
 */
#include "app/CFileListCellAccessible.h"

#include <QTreeWidget>

namespace zr::app {

CFileListCellAccessible::CFileListCellAccessible(QTreeWidget* list, const QModelIndex& index)
    : CFileListPartAccessible(list), m_index(index) {}

void* CFileListCellAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

bool CFileListCellAccessible::isValid() const {
    return m_list && m_index.isValid();
}

// Every column maps to the column-0 index of its row, so Toggle on the size cell of row 3 switches
// row 3's box.
QModelIndex CFileListCellAccessible::CheckBox() const {
    return m_index.isValid() ? m_index.sibling(m_index.row(), 0) : QModelIndex();
}

bool CFileListCellAccessible::Checkable() const {
    const Qt::ItemFlags flags = CheckBox().flags();
    // Both flags are needed: a disabled row offers no toggle even if it has a box.
    return (flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsEnabled);
}

bool CFileListCellAccessible::isSelected() const {
    return isValid() && m_list->selectionModel()->isSelected(m_index);
}

QAccessible::State CFileListCellAccessible::state() const {
    QAccessible::State st;
    if (!isValid()) {
        st.invalid = true;
        return st;
    }
    const Qt::ItemFlags flags = m_index.flags();
    st.disabled = !(flags & Qt::ItemIsEnabled);
    st.selectable = (flags & Qt::ItemIsSelectable) != 0;
    st.focusable = st.selectable;
    st.selected = isSelected();
    st.focused = m_list->currentIndex() == m_index;
    st.checkable = Checkable();
    st.checked = CheckBox().data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Invisible when the cell's rectangle lies wholly outside the viewport, for example when it is
    // scrolled out of view.
    st.invisible = !m_list->viewport()->rect().intersects(m_list->visualRect(m_index));
    return st;
}

QRect CFileListCellAccessible::rect() const {
    if (!isValid()) return {};
    const QRect r = m_list->visualRect(m_index);
    // visualRect is in viewport coordinates, so it is mapped to the screen from the viewport
    // rather than from the list.
    return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QString CFileListCellAccessible::text(QAccessible::Text t) const {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return m_index.data(Qt::DisplayRole).toString();
    if (t == QAccessible::Description) return m_index.data(Qt::ToolTipRole).toString();
    return {};
}

QStringList CFileListCellAccessible::actionNames() const {
    if (!isValid() || !Checkable()) return {};
    return {toggleAction()};
}

void CFileListCellAccessible::doAction(const QString& actionName) {
    // Any other action name, an invalid cell or a row without an enabled box leaves the mark as it
    // is.
    if (actionName != toggleAction() || !isValid() || !Checkable()) return;
    const QModelIndex box = CheckBox();
    const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    m_list->model()->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace zr::app
