#include "app/CMessageBox.h"

namespace zr::app {
namespace {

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

}  // namespace zr::app
