#pragma once
// One cell of the file list for assistive tools. Toggle switches the check
// box of the cell's row, as a click on the box does.
#include <QAccessible>
#include <QPersistentModelIndex>
#include <QPointer>

class QTreeWidget;

namespace zr::app {

class CFileListCellAccessible : public QAccessibleInterface,
                                public QAccessibleTableCellInterface,
                                public QAccessibleActionInterface {
  public:
    CFileListCellAccessible(QTreeWidget* list, const QModelIndex& index);

    QTreeWidget* View() const { return m_list; }
    QModelIndex Index() const { return m_index; }

    void* interface_cast(QAccessible::InterfaceType type) override;
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;
    QRect rect() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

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

    QPointer<QTreeWidget> m_list;
    QPersistentModelIndex m_index;
};

}  // namespace zr::app
