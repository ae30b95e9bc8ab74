#pragma once
// The about box: the program's version, the licences of the libraries it
// ships with, and where its settings and log files are.
#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

class QLabel;

namespace zr::app {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    // A key and what it does.
    using KeyLine = std::pair<QString, QString>;

    // `keys`: the window's keys, listed under their heading.
    explicit CAboutDlg(QWidget* parent = nullptr, const std::vector<KeyLine>& keys = {});

    QString Text() const;
    // $XDG_STATE_HOME/zurizo/debug.txt (~/.local/state/zurizo/debug.txt).
    static QString LogFilePath();

  private:
    QLabel* m_text = nullptr;
};

}  // namespace zr::app
