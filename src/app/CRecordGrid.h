#pragma once
// The recording grid: one row per loaded recording under a header row,
// labelled "G<clip>-<position>" with its start time, locked and damaged
// recordings in the skin's colours with their pictures. It reads the rows
// from the record model and highlights the shared current recording; a click
// or an arrow key changes that selection (the file list follows it on its
// own), and playback moves it on. What playback does on a click is the
// window's business (signals).
//
// Rows are counted as the recorder's tools count them: row 0 is the header,
// row k (1..) shows recording k - 1.
#include <QPointer>
#include <QTableWidget>

namespace zr::app {

class CFileRecords;
class CRecordModel;
class CRecordSelection;

class CRecordGrid : public QTableWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 24;
    static constexpr int kHeaderHeight = 21;
    static constexpr int kLabelWidth = 50;

    explicit CRecordGrid(QWidget* parent = nullptr);

    // The rows to show and the selection to show and change; the grid
    // rebuilds itself when the model announces new records.
    void SetModel(CRecordModel* model, CRecordSelection* selection);
    // Width of the grid's layout rectangle (column 1 = width - 72).
    void SetLayoutWidth(int width) { m_layoutWidth = width; }

    // Rebuilds every row from the records for the current height and
    // highlights the current recording.
    void SetGridDate();
    // Empties the grid (a reset): header and blank rows only.
    void ClearGrid();
    // Rows that fit: (height - 23) / 24.
    int VisibleRows() const;
    // Scrolls so that recording n (0-based) is visible; with setFocus the
    // focus cell becomes its row.
    void UpdateGridScroll(int n, bool setFocus);
    // Shows the current recording again in both views, after moving it on
    // by one with `advance`.
    void UpdateFileFocus(bool advance);
    // The engine plays recording `index` (0-based) now.
    void OnPlayNext(int index);
    // The focus cell's row (grid rows, 0 = header).
    int FocusRow() const;
    void SetFocusRow(int gridRow);

    bool DblClickPending() const { return m_dblClickPending; }
    bool GridSelChanging() const { return m_gridSelChanging; }

    // What a grid row shows (0 = header): for tests and the accessibility tree.
    QString CellText(int gridRow, int column) const;
    // Picture of bitmap 165 in the time cell, -1 for none.
    int CellPicture(int gridRow) const;
    QColor CellBackground(int gridRow, int column) const;
    QColor CellForeground(int gridRow, int column) const;
    // Grid row count including the header.
    int GridRows() const { return rowCount() + 1; }

    // The click handlers (also run by the mouse events).
    void OnLButtonDownGrid();
    void OnLDButtonDownGrid();

  signals:
    // Every click and double-click, before anything else (repeat goes off).
    void userClick();
    // A single click made recording `index` (0-based) current; moveMode is
    // the CFileRecords move mode (0: nothing moved, no playback change).
    void recordingChosen(int index, int moveMode);
    // A double-click asks to start recording `index` (0-based).
    void recordingActivated(int index);
    // A command for the map window: "ready", "setmark", "Createline".
    void mapCommand(const QString& command);

  protected:
    // Clicks move only the focus cell: the highlight is the shared
    // selection's, set when the click has chosen a recording.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Up and down move the highlight and, as a click does, the current
    // recording with it.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FillRow(int gridRow);
    bool ClickAllowed(int* gridRow) const;
    const CFileRecords* Records() const;
    // The selection changed: its row is focused and scrolled into view,
    // unless the grid made the change itself and shows it already.
    void OnSelectionChanged(int current);
    // Highlights the current recording's row (focus cell) and scrolls to it.
    void ShowCurrent();

    QPointer<CRecordModel> m_model;
    QPointer<CRecordSelection> m_selection;
    bool m_ownChange = false;  // the grid is moving the selection itself
    int m_layoutWidth = 0;
    bool m_dblClickPending = false;
    bool m_gridSelChanging = false;
    bool m_pressed = false;
};

}  // namespace zr::app
