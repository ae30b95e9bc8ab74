/*
 * Every box goes through Show, which hands the request to the process-wide hook when one is set
 * and otherwise runs a modal QMessageBox. Warn, Tell and AskYesNo only choose the icon, caption
 * and buttons.
 */
#include "app/CMessageBox.h"

#include "app/LoadText.h"
#include "app/TextIds.h"

namespace zr::app {
namespace {

// A function-local static built on first use, so SetHook works before any box is shown; while it
// is empty, real boxes appear.
CMessageBox::Hook& TheHook() {
    static CMessageBox::Hook hook;
    return hook;
}

}  // namespace

void CMessageBox::SetHook(Hook hook) {
    TheHook() = std::move(hook);
}

QMessageBox::StandardButton CMessageBox::Show(QWidget* parent, const MessageBoxRequest& request) {
    if (TheHook()) return TheHook()(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CMessageBox::Warn(QWidget* parent, const QString& text) {
    Warn(parent, text, LoadText(text::kWarningCaption));
}

void CMessageBox::Warn(QWidget* parent, const QString& text, const QString& caption) {
    Show(parent, {QMessageBox::Warning, caption, text, QMessageBox::Ok});
}

void CMessageBox::Tell(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    // "Warning" only above warnings and errors: a finished job is news.
    const QString caption = icon == QMessageBox::Information ? QStringLiteral("ZURIZO Player")
                                                             : LoadText(text::kWarningCaption);
    Show(parent, {icon, caption, text, QMessageBox::Ok});
}

bool CMessageBox::AskYesNo(QWidget* parent, const QString& text) {
    const MessageBoxRequest question{QMessageBox::Question, LoadText(text::kWarningCaption), text,
                                     QMessageBox::Yes | QMessageBox::No};
    // Any answer other than Yes, including another button a hook returns, counts as no.
    return Show(parent, question) == QMessageBox::Yes;
}

}  // namespace zr::app
