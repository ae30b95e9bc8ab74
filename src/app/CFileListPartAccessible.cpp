/*
 * Holds the list through a QPointer, so parent() gives the list's own accessible interface, or
 * null once the list is gone.
 */
#include "app/CFileListPartAccessible.h"

#include <QTreeWidget>

namespace zr::app {

CFileListPartAccessible::CFileListPartAccessible(QTreeWidget* list) : m_list(list) {}

QAccessibleInterface* CFileListPartAccessible::parent() const {
    return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
}

}  // namespace zr::app
