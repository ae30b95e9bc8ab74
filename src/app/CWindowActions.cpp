/*
 * Keeps one QAction per command number, plus a map from normalised key presses to commands.
 * Buttons, menus and keys all reach a command through its action, so Trigger runs it only while it
 * is enabled. Apply sets every action's enabled state from CommandEnabled in one pass.
 */
#include "app/CWindowActions.h"

#include <QAbstractButton>

#include "app/CommandIds.h"

namespace zr::app {

CWindowActions::CWindowActions(QObject* parent) : QObject(parent) {}

QAction* CWindowActions::Add(int command, const QString& text, Handler handler) {
    auto* action = new QAction(text, this);
    action->setData(command);
    action->setObjectName(QStringLiteral("action%1").arg(command));
    // The handler is moved into the slot; an empty handler makes the action do nothing.
    connect(action, &QAction::triggered, this, [h = std::move(handler)] {
        if (h) h();
    });
    // Adding a command number again makes the new action the one found by the number.
    m_actions[command] = action;
    return action;
}

QAction* CWindowActions::Action(int command) const {
    auto it = m_actions.find(command);
    // A number without its own action falls back to the action of CanonicalCommand's number, so a
    // menu item's number finds its command's action.
    if (it == m_actions.end()) it = m_actions.find(CanonicalCommand(command));
    return it == m_actions.end() ? nullptr : it->second;
}

bool CWindowActions::Trigger(int command) {
    QAction* action = Action(command);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

void CWindowActions::BindButton(int command, QAbstractButton* button) {
    QAction* action = Action(command);
    if (!action || !button) return;
    button->setEnabled(action->isEnabled());
    connect(action, &QAction::enabledChanged, button, &QAbstractButton::setEnabled);
    // The click goes through Trigger, so it runs nothing while the action is disabled.
    connect(button, &QAbstractButton::clicked, this, [this, command] { Trigger(command); });
}

int CWindowActions::Normalised(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // The number pad's keys are the same keys; a symbol typed with Shift
    // (the "+" of most layouts) is the symbol.
    modifiers &= ~Qt::KeypadModifier;
    switch (key) {
        case Qt::Key_Plus:
        case Qt::Key_Minus:
        case Qt::Key_Period:
        case Qt::Key_Comma:
        case Qt::Key_Greater:
        case Qt::Key_Less:
            modifiers &= ~Qt::ShiftModifier;
            break;
        default:
            break;
    }
    // Shift+Plus and the number pad's Plus both become plain Plus, so one binding serves both;
    // Ctrl+Shift+Plus becomes Ctrl+Plus.
    return QKeyCombination(modifiers, key).toCombined();
}

void CWindowActions::BindKey(QKeyCombination key, int command, const QString& keyText) {
    // A second binding of the same normalised key replaces the command in the lookup, while the
    // key list keeps both entries.
    m_keys[Normalised(key.key(), key.keyboardModifiers())] = command;
    m_keyList.emplace_back(keyText, command);
}

int CWindowActions::CommandForKey(Qt::Key key, Qt::KeyboardModifiers modifiers) const {
    const auto it = m_keys.find(Normalised(key, modifiers));
    return it == m_keys.end() ? 0 : it->second;
}

void CWindowActions::Apply(const CommandContext& context) {
    // Only commands that have an action get a state.
    for (auto& [command, action] : m_actions) action->setEnabled(CommandEnabled(command, context));
}

}  // namespace zr::app
