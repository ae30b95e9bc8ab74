#pragma once
// One column header of the file list for assistive tools. The list's view
// numbers its accessible children with the header row first when it tells a
// screen reader which cell took the focus or the highlight, so the table
// lists these headers before its cells.
#include "app/CFileListPartAccessible.h"

namespace zr::app {

class CFileListHeaderAccessible : public CFileListPartAccessible {
  public:
    CFileListHeaderAccessible(QTreeWidget* list, int column);

    int Column() const { return m_column; }

    bool isValid() const override;
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override;
    QRect rect() const override;
    QString text(QAccessible::Text t) const override;

  private:
    int m_column;
};

}  // namespace zr::app
