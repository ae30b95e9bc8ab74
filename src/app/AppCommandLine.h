#pragma once
// The command line of the desktop player: `zurizo [--view SIZE] [--play
// [--speed N]] [SOURCE...]`, `--help`/`-h` and `--version`. Plain C++ so that help and
// version are answered before Qt starts, without a display.
#include <string>
#include <vector>

#include "player/PlaySpeed.h"

namespace zr::app {

class AppCommandLine {
  public:
    static constexpr int kNormalSpeed = speed::kNormal;  // speed index of X1
    static constexpr int kMaxSpeed = speed::kFastest;

    // Reads the arguments after the program name. Qt's own options have been
    // taken out by QApplication before, unless `early` (then options this
    // class does not know are left for Qt and not an error).
    bool Parse(const std::vector<std::string>& args, bool early = false);

    bool HelpAsked() const { return m_help; }
    bool VersionAsked() const { return m_version; }
    bool Play() const { return m_play; }
    int Speed() const { return m_speed; }
    // The view to start in: 0 large, 1 medium, 2 small; -1 when not given.
    int View() const { return m_view; }
    const std::vector<std::string>& Sources() const { return m_sources; }
    const std::string& Error() const { return m_error; }

    static std::string Usage();
    static std::string Version();

    // For main(): answers --help and --version (stdout, 0), and refuses to
    // start without a display (1), before any Qt object exists. -1: go on
    // and start the window.
    static int AnswerEarly(int argc, char** argv);

  private:
    bool m_help = false;
    bool m_version = false;
    bool m_play = false;
    int m_speed = kNormalSpeed;
    int m_view = -1;
    std::vector<std::string> m_sources;
    std::string m_error;
};

}  // namespace zr::app
