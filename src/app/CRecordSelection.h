#pragma once
// The current recording, the one selection that the grid and the file list
// both show and change: the grid highlights its row, the list its clip. A
// view that takes a click or a key changes it here and the other view
// follows the changed signal; no view writes the other's highlight. Playback
// moves it on through Follow.
#include <QObject>

class QEvent;

namespace zr::app {

class CFileRecords;

class CRecordSelection : public QObject {
    Q_OBJECT
  public:
    explicit CRecordSelection(CFileRecords& records, QObject* parent = nullptr);

    // 0-based current recording, -1 for none (the first after every fill).
    int Current() const;
    // List row (clip) of the current recording, -1 for none.
    int CurrentRow() const;
    // How the last Choose moved it (CFileRecords::MoveMode) and how far.
    int MoveMode() const;
    int MoveStep() const;

    // Makes recording `index` (0-based) current, as a click on it does.
    // Nothing happens (false) when no recording is current or index is not
    // a recording.
    bool Choose(int index);
    // Playback moved on to recording `index` (0-based). Returns the previous
    // current recording, -1 when there was none and nothing changed.
    int Follow(int index);
    // Moves the current recording on by one, up to the last.
    void Advance();
    // Asks every view to show the current recording again (after a
    // relayout), without changing it.
    void Announce();

    // Whether a view's input event comes from the mouse. The views let the
    // mouse move only their focus; their highlight is this selection's, set
    // once a click has chosen a recording (keys select as they move).
    static bool IsMouseInput(const QEvent* event);

  signals:
    // The current recording changed (or was chosen again): previous is -1
    // when there was none.
    void changed(int current, int previous);

  private:
    CFileRecords& m_records;
};

}  // namespace zr::app
