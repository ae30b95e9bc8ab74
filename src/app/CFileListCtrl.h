#pragma once
// The file list: one row per clip with a check box, its state picture, the
// clip number, resolution, start, length and estimated size. Locked and
// damaged clips take the skin's colours. A click makes the clip's first
// recording current (through the grid); a double-click starts it.
#include <QPointer>
#include <QTreeWidget>
#include <array>
#include <vector>

namespace zr::app {

class CFileRecords;
class CRecordGrid;

class CFileListCtrl : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int kColumns = 5;
    // Widths of the columns when the list is created.
    static constexpr std::array<int, kColumns> kInitialWidths{180, 80, 172, 120, 120};

    explicit CFileListCtrl(QWidget* parent = nullptr);

    void SetRecords(CFileRecords* records) { m_records = records; }
    void SetGrid(CRecordGrid* grid) { m_grid = grid; }
    // The layout's widths, except that the ID column takes what it needs to
    // show its longest label from the other columns' spare room.
    void SetColumnWidths(const std::array<int, kColumns>& widths);

    // One row per clip of the records (the records' clip building).
    void Fill();
    void ClearRows();
    // Header texts from the string table (again after a language change).
    void RetranslateHeader();

    // The remembered selection (m_listSel), -1 for none.
    int SelectedRow() const { return m_listSel; }
    // Selects, focuses, remembers and shows a row.
    void SelectRow(int row);
    void UnselectRow(int row);
    // Shows the remembered selection.
    void ShowSelection();

    bool Checked(int row) const;
    void SetChecked(int row, bool checked);
    std::vector<int> CheckedRows() const;

    // What a row shows: for tests and the accessibility tree.
    QString CellText(int row, int column) const;
    int RowPicture(int row) const;  // picture of bitmap 165
    QColor RowBackground(int row) const;
    QColor RowForeground(int row) const;

    // The click handlers (also run by the mouse events).
    void OnListClick();
    void OnListDoubleClick();

  signals:
    void userClick();
    // A click made recording `index` (0-based) current; see CRecordGrid.
    void recordingChosen(int index, int moveMode);
    // A double-click asks to start recording `index` (0-based).
    void recordingActivated(int index);
    void checkStateChanged(int row, bool checked);
    void mapCommand(const QString& command);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Up and down choose the clip they move to, as a click does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int IdColumnNeed() const;
    int ColumnNeed(int column) const;
    QTreeWidgetItem* Row(int row) const;
    void PaintRow(QTreeWidgetItem* item, bool locked, bool damaged);

    CFileRecords* m_records = nullptr;
    QPointer<CRecordGrid> m_grid;
    int m_listSel = -1;
    bool m_pressed = false;
    int m_pressCheck = -1;  // check state under the press: a check box click is no row click
    bool m_filling = false;
};

}  // namespace zr::app
