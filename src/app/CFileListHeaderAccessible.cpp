/*
 * Exposes one column header of the file list to assistive tools by its column number. Its text is
 * the header item's text and its bounds come from the header view's section geometry, read on each
 * call.
 */
#include "app/CFileListHeaderAccessible.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace zr::app {

CFileListHeaderAccessible::CFileListHeaderAccessible(QTreeWidget* list, int column)
    : CFileListPartAccessible(list), m_column(column) {}

bool CFileListHeaderAccessible::isValid() const {
    // Any column outside 0 to columnCount() - 1, or a header whose list is gone, is invalid.
    return m_list && m_column >= 0 && m_column < m_list->columnCount();
}

QAccessible::State CFileListHeaderAccessible::state() const {
    QAccessible::State st;
    if (!isValid()) {
        st.invalid = true;
        return st;
    }
    // Hidden when either the whole header or its own section is hidden.
    st.invisible = m_list->header()->isHidden() || m_list->header()->isSectionHidden(m_column);
    return st;
}

QRect CFileListHeaderAccessible::rect() const {
    if (!isValid()) return {};
    const QHeaderView* header = m_list->header();
    // sectionViewportPosition is measured in the header's viewport and follows horizontal
    // scrolling, hence the mapping from that viewport.
    const QRect r(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                  header->height());
    return QRect(header->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QString CFileListHeaderAccessible::text(QAccessible::Text t) const {
    if (!isValid() || t != QAccessible::Name) return {};
    // Only the Name text is given; other text kinds are empty.
    return m_list->headerItem()->text(m_column);
}

}  // namespace zr::app
