#pragma once
// The file list: one row per clip with a check box, its state picture, the
// clip number, resolution, start, length and estimated size. Locked and
// damaged clips take the skin's colours. It reads the rows and their marks
// from the record model and highlights the clip of the shared current
// recording. A click makes the clip's first recording current in that
// selection (the grid follows it on its own); a double-click starts it.
#include <QPointer>
#include <QTreeWidget>
#include <array>
#include <vector>

namespace zr::app {

class CFileRecords;
class CRecordModel;
class CRecordSelection;

class CFileListCtrl : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int kColumns = 5;
    // Widths of the columns when the list is created.
    static constexpr std::array<int, kColumns> kInitialWidths{180, 80, 172, 120, 120};

    explicit CFileListCtrl(QWidget* parent = nullptr);

    // The rows and marks to show and the selection to show and change; the
    // list rebuilds itself when the model announces new records.
    void SetModel(CRecordModel* model, CRecordSelection* selection);
    // The layout's widths, except that the ID column takes what it needs to
    // show its longest label from the other columns' spare room.
    void SetColumnWidths(const std::array<int, kColumns>& widths);

    // One row per clip of the records (the records' clip building), with
    // the model's marks; the current clip highlighted.
    void Fill();
    // Header texts from the string table (again after a language change).
    void RetranslateHeader();

    // The highlighted row: the clip of the current recording, -1 for none.
    int SelectedRow() const;
    // Scrolls the highlighted row into view.
    void ShowSelection();
    // What a click on row `row` does: its clip's first recording becomes
    // current. Also what an assistive tool's row selection does.
    void ChooseRow(int row);

    // The model's marks of the clips.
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
    // Clicks move only the focus row: the highlight is the shared
    // selection's, set when the click has chosen a clip.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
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
    const CFileRecords* Records() const;
    void ClearRows();
    // Highlights and focuses the current clip's row and scrolls to it.
    void ShowCurrent();
    // The model's mark of `row` changed: the box follows.
    void OnCheckChanged(int row, bool checked);

    QPointer<CRecordModel> m_model;
    QPointer<CRecordSelection> m_selection;
    bool m_pressed = false;
    int m_pressCheck = -1;  // check state under the press: a check box click is no row click
    bool m_filling = false;
};

}  // namespace zr::app
