/*
 * Routes each chooser request to an installed hook if there is one, otherwise to the matching
 * QFileDialog call. The hook lives in one function-local static shared by all callers.
 */
#include "app/CFileChooser.h"

#include <QFileDialog>

namespace zr::app {
namespace {

CFileChooser::Hook& TheHook() {
    static CFileChooser::Hook hook;
    return hook;
}

}  // namespace

void CFileChooser::SetHook(Hook hook) {
    TheHook() = std::move(hook);
}

QString CFileChooser::Choose(QWidget* parent, const FileChooserRequest& r) {
    // An installed hook answers every request, and the parent is not used.
    if (TheHook()) return TheHook()(r);
    switch (r.kind) {
        case FileChooserRequest::OpenFile:
            return QFileDialog::getOpenFileName(parent, r.title, r.start, r.filter);
        case FileChooserRequest::ExistingFolder:
            return QFileDialog::getExistingDirectory(parent, r.title, r.start);
        case FileChooserRequest::SaveFile:
            return QFileDialog::getSaveFileName(
                parent, r.title, r.start, r.filter, nullptr,
                r.confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
    }
    // A kind outside the enum gives an empty string, which callers read as Cancel.
    return {};
}

}  // namespace zr::app
