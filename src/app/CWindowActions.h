#pragma once
// One action per command of the main window, keyed by the command's number:
// the buttons, both context menus and the keys trigger the same action, and
// the enabled state of every action is set in one place from one rule
// (CommandEnabled). Other windows add their commands under numbers of their
// own and find the window's actions by number.
#include <QAction>
#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/CommandState.h"

class QAbstractButton;

namespace zr::app {

class CWindowActions : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void()>;

    explicit CWindowActions(QObject* parent = nullptr);

    // The action of `command`, run by `handler`; `text` is what menus show.
    QAction* Add(int command, const QString& text, Handler handler);
    // The action of a command or of a menu item standing for it; null when
    // there is none.
    QAction* Action(int command) const;
    // Runs the command when its action exists and is enabled.
    bool Trigger(int command);

    // A click on `button` triggers the command; the button is enabled when
    // the action is.
    void BindButton(int command, QAbstractButton* button);

    // `key` (with its modifiers) runs `command`; `keyText` names the key in
    // the list of keys.
    void BindKey(QKeyCombination key, int command, const QString& keyText);
    // The command of a key press, 0 for none.
    int CommandForKey(Qt::Key key, Qt::KeyboardModifiers modifiers) const;
    // The keys with the commands they run, in binding order.
    const std::vector<std::pair<QString, int>>& KeyList() const { return m_keyList; }

    // Sets every action's enabled state from the rule.
    void Apply(const CommandContext& context);

  private:
    static int Normalised(Qt::Key key, Qt::KeyboardModifiers modifiers);

    std::map<int, QAction*> m_actions;
    std::map<int, int> m_keys;  // normalised key -> command
    std::vector<std::pair<QString, int>> m_keyList;
};

}  // namespace zr::app
