#pragma once
// The list of the source's events (harsh braking, impacts, locked clips,
// drive-offs) beside the player: a double click or Enter jumps to one, the
// Previous and Next buttons step from the playing position.
#include <QDialog>
#include <functional>
#include <vector>

#include "player/ClipEvents.h"

class QListWidget;
class QPushButton;

namespace zr::app {

class CEventsDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CEventsDlg(QWidget* parent = nullptr);

    // Shows these events (ordered as ClipEvents::Find gives them).
    void SetEvents(std::vector<ClipEvent> events);
    const std::vector<ClipEvent>& Events() const { return m_events; }
    // The row of the event last jumped to; -1 for none.
    void SelectEvent(int index);
    QListWidget* List() const { return m_list; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* NextButton() const { return m_next; }

    // "08:32:45  Harsh braking 1.38 g  (Clip 2)" in the current language.
    static QString RowText(const ClipEvent& event);
    static QString KindText(EventKind kind);

  signals:
    void jumpTo(int index);  // an event of the list was chosen
    void previousRequested();
    void nextRequested();

  private:
    QListWidget* m_list = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    std::vector<ClipEvent> m_events;
};

}  // namespace zr::app
