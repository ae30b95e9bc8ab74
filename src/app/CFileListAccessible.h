#pragma once
// What assistive tools see of the file list: a table of its rows and columns
// whose cells are CFileListCellAccessible. Qt's own item view interface maps a
// cell's Toggle to the row's selection, which only changes the look; ours
// switches the row's check box, as a click on the box does, so the clip is
// marked for the group commands. Selecting a row chooses its clip, as a click
// on the row does: the list's highlight is the selection it shares with the grid.
//
// Children are numbered as the view numbers them in its focus and selection
// events: the column headers first (CFileListHeaderAccessible), then the
// cells row by row.
#include <QAccessibleWidget>
#include <QHash>

class QTreeWidget;

namespace zr::app {

class CFileListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit CFileListAccessible(QTreeWidget* list);
    ~CFileListAccessible() override;

    // Makes the file list's class use this interface (once per process).
    static void Install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QAccessibleInterface* cellAt(int row, int column) const override;
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override;
    int rowCount() const override;
    int selectedCellCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

  private:
    QTreeWidget* List() const;
    void ForgetCells();
    QAccessibleInterface* HeaderAt(int column) const;

    // Cells made so far by their place (row * columns + column).
    mutable QHash<int, QAccessible::Id> m_cells;
    // Column headers made so far by their column.
    mutable QHash<int, QAccessible::Id> m_headers;
};

}  // namespace zr::app
