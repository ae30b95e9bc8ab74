#include "app/CZURIZOApp.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/CDiskEvents.h"
#include "app/CGoogleMapDlg.h"
#include "app/CUiStallProbe.h"
#include "app/CWindowDialogs.h"
#include "app/CZURIZODlg.h"

namespace zr::app {

namespace {
// How long after playback starts the UI-stall probe begins to measure.
constexpr int kStallProbeDelayMs = 1000;
}  // namespace

CZURIZOApp::CZURIZOApp(int& argc, char** argv) {
    // SDL's sound start would otherwise take over SIGINT and SIGTERM and turn
    // them into events nobody reads: Ctrl+C must still end the player.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    // Pictures are rendered for the device pixel ratio: keep fractional
    // ratios as they are instead of rounding the whole window.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The map window's web view shares the GUI's GL contexts: set up when
    // the first map view is made (MapWebView), not here.
    CGoogleMapDlg::PrepareWebEngine();
    m_app = std::make_unique<QApplication>(argc, argv);
    SetIdentity();
    // QApplication has taken out its own options; the rest is ours.
    std::vector<std::string> args;
    const QStringList all = QApplication::arguments();
    for (int i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
    if (!m_line.Parse(args)) m_badUsage = true;
    for (const std::string& s : m_line.Sources()) m_sources << QString::fromStdString(s);
}

CZURIZOApp::~CZURIZOApp() = default;

void CZURIZOApp::SetIdentity() {
    QApplication::setApplicationName(QStringLiteral("zurizo"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZURIZO Player"));
    QApplication::setApplicationVersion(QStringLiteral(ZURIZO_VERSION));
    // The desktop matches the windows to the installed entry (Wayland's
    // app id, the task bar's icon) by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/skin/zurizo.svg")));
}

int CZURIZOApp::Run() {
    if (m_badUsage) {
        std::fprintf(stderr, "zurizo: %s\n%s", m_line.Error().c_str(),
                     AppCommandLine::Usage().c_str());
        return 2;
    }
    if (m_line.HelpAsked()) {
        std::fputs(AppCommandLine::Usage().c_str(), stdout);
        return 0;
    }
    if (m_line.VersionAsked()) {
        std::fputs(AppCommandLine::Version().c_str(), stdout);
        return 0;
    }
    CZURIZODlg dlg;
    CWindowDialogs dialogs(dlg);
    dlg.Init();
    CDiskEvents::Instance().Start();
    dlg.show();
    CUiStallProbe probe;
    probe.StopAtClose(&dlg);
    // Open once the window is on the screen, so its displays know their sizes.
    QTimer::singleShot(0, &dlg, [&dlg, &probe, this] {
        if (m_line.View() >= 0) dlg.OnCommand(id::kViewLarge + m_line.View());
        dlg.OpenFromArguments(m_sources);
        if (!m_line.Play() || dlg.FileCount() <= 0) return;
        // Play once the first recording is open (it opens on the player's
        // thread), from a later turn of the event loop, so its first picture
        // is painted before playback starts.
        dlg.WhenRecordingReady([&dlg, &probe, this] {
            QTimer::singleShot(0, &dlg, [&dlg, &probe, this] {
                dlg.OnCommand(id::kPause);
                for (int i = speed::kNormal; i < m_line.Speed(); ++i) dlg.OnCommand(id::kFast);
                for (int i = speed::kNormal; i > m_line.Speed(); --i) dlg.OnCommand(id::kSlow);
                // The probe watches playback itself, once it has settled.
                if (CUiStallProbe::Wanted())
                    QTimer::singleShot(kStallProbeDelayMs, &probe, [&probe] { probe.Start(); });
            });
        });
    });
    const int code = m_app->exec();
    CDiskEvents::Instance().Stop();
    dlg.Shutdown();
    return code;
}

}  // namespace zr::app
