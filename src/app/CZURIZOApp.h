#pragma once
// The application object: sets up Qt (high-DPI pictures, names), runs the
// main window until it closes and ends the program.
#include <QStringList>
#include <memory>

#include "app/AppCommandLine.h"

class QApplication;

namespace zr::app {

class CZURIZODlg;

class CZURIZOApp {
  public:
    // Must run before any other Qt object is made.
    CZURIZOApp(int& argc, char** argv);
    ~CZURIZOApp();

    // Shows the main window, opens the sources given on the command line and
    // runs until the window closes. Returns the exit code.
    int Run();
    // The SOURCE arguments of `zurizo [SOURCE...]`.
    const QStringList& Sources() const { return m_sources; }

    // The name of the installed desktop entry, icon and metainfo.
    static constexpr const char* kDesktopId = "org.zurizo.Player";
    // Names, version, desktop entry and window icon of the application.
    static void SetIdentity();

  private:
    std::unique_ptr<QApplication> m_app;
    AppCommandLine m_line;
    bool m_badUsage = false;
    QStringList m_sources;
};

}  // namespace zr::app
