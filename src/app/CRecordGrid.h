#pragma once
// The recording grid: one row per loaded recording under a header row,
// labelled "G<clip>-<position>" with its start time, locked and damaged
// recordings in the skin's colours with their pictures. It keeps the file
// list's selection and the current recording in step with clicks and with
// playback; what playback does on a click is the window's business (signals).
//
// Rows are counted as the recorder's tools count them: row 0 is the header,
// row k (1..) shows recording k - 1.
#include <QPointer>
#include <QTableWidget>

namespace zr::app {

class CFileListCtrl;
class CFileRecords;

class CRecordGrid : public QTableWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 24;
    static constexpr int kHeaderHeight = 21;
    static constexpr int kLabelWidth = 50;

    explicit CRecordGrid(QWidget* parent = nullptr);

    void SetRecords(CFileRecords* records) { m_records = records; }
    void SetList(CFileListCtrl* list) { m_list = list; }
    // Width of the grid's layout rectangle (column 1 = width - 72).
    void SetLayoutWidth(int width) { m_layoutWidth = width; }

    // Rebuilds every row from the records for the current height.
    void SetGridDate();
    // Empties the grid (a reset): header and blank rows only.
    void ClearGrid();
    // Rows that fit: (height - 23) / 24.
    int VisibleRows() const;
    // Scrolls so that recording n (0-based) is visible; with setFocus the
    // focus cell becomes its row.
    void UpdateGridScroll(int n, bool setFocus);
    // Makes the 1-based recording `index` current; the list follows.
    bool CheckGridFileIndx(int index);
    // Moves the list and the grid focus to the current recording, after
    // moving it on by one with `advance`.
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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Up and down move the highlight and, as a click does, the current
    // recording with it.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FillRow(int gridRow);
    bool ClickAllowed(int* gridRow) const;

    CFileRecords* m_records = nullptr;
    QPointer<CFileListCtrl> m_list;
    int m_layoutWidth = 0;
    bool m_dblClickPending = false;
    bool m_gridSelChanging = false;
    bool m_pressed = false;
};

}  // namespace zr::app
