#pragma once
// Every file and folder chooser of the dialogs goes through here, so tests
// can answer them without clicks. An empty result means Cancel.
#include <QString>
#include <functional>

class QWidget;

namespace zr::app {

struct FileChooserRequest {
    enum Kind { OpenFile, ExistingFolder, SaveFile } kind = OpenFile;
    QString title;
    QString start;   // folder or file preselected
    QString filter;  // Qt filter text ("Files (*.avi *.AVI)"), empty for folders
    // SaveFile: the chooser asks before an existing file is chosen; off where
    // the caller asks itself (once is enough).
    bool confirmOverwrite = true;
};

class CFileChooser {
  public:
    using Hook = std::function<QString(const FileChooserRequest&)>;

    static QString Choose(QWidget* parent, const FileChooserRequest& request);
    // Installs a hook that answers instead of the user; an empty hook restores the choosers.
    static void SetHook(Hook hook);
};

}  // namespace zr::app
