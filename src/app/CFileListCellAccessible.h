#pragma once
// One cell of the file list for assistive tools. Toggle switches the check
// box of the cell's row, as a click on the box does.
#include <QPersistentModelIndex>

#include "app/CFileListPartAccessible.h"

namespace zr::app {

class CFileListCellAccessible : public CFileListPartAccessible,
                                public QAccessibleTableCellInterface,
                                public QAccessibleActionInterface {
  public:
    CFileListCellAccessible(QTreeWidget* list, const QModelIndex& index);

    QModelIndex Index() const { return m_index; }

    void* interface_cast(QAccessible::InterfaceType type) override;
    bool isValid() const override;
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;
    QRect rect() const override;
    QString text(QAccessible::Text t) const override;

    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    bool isSelected() const override;
    QAccessibleInterface* table() const override { return parent(); }

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    // The check box of the cell's row (its first column).
    QModelIndex CheckBox() const;
    bool Checkable() const;

    QPersistentModelIndex m_index;
};

}  // namespace zr::app
