#pragma once
// Every message box of the application goes through here, so tests can
// answer them without clicks and check which text was shown.
#include <QMessageBox>
#include <QString>
#include <functional>

namespace zr::app {

struct MessageBoxRequest {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

class CMessageBox {
  public:
    using Hook = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;

    // Shows a modal message box (or hands it to the hook); returns the button pressed.
    static QMessageBox::StandardButton Show(QWidget* parent, const MessageBoxRequest& request);
    // A warning with an OK button, under the warning caption or the one given.
    static void Warn(QWidget* parent, const QString& text);
    static void Warn(QWidget* parent, const QString& text, const QString& caption);
    // A message with an OK button and the icon given: news (Information)
    // under the program's name, anything else under the warning caption.
    static void Tell(QWidget* parent, QMessageBox::Icon icon, const QString& text);
    // A Yes/No question under the warning caption; true for Yes.
    static bool AskYesNo(QWidget* parent, const QString& text);
    // Installs a hook that answers instead of the user; an empty hook restores the boxes.
    static void SetHook(Hook hook);
};

}  // namespace zr::app
