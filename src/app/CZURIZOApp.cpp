#include "app/CZURIZOApp.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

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
    // The map window's web view shares the GUI's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CGoogleMapDlg::PrepareWebEngine();
    m_app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zurizo"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZURIZO Player"));
    QApplication::setApplicationVersion(QStringLiteral(ZURIZO_VERSION));
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-h") || args[i] == QLatin1String("--help"))
            m_helpAsked = true;
        else if (args[i] == QLatin1String("--play"))
            m_play = true;
        else if (args[i] == QLatin1String("--speed") && i + 1 < args.size())
            m_speed = args[++i].toInt();
        else
            m_sources << args[i];
    }
}

CZURIZOApp::~CZURIZOApp() = default;

QString CZURIZOApp::Usage() {
    return QStringLiteral(
        "usage: zurizo [--play] [SOURCE...]\n"
        "  SOURCE  a card image or card device (opened as a card), or recording\n"
        "          files and folders (opened as a list, as if dropped)\n"
        "  --play  start playing the first recording once the source is open\n"
        "  --speed N  with --play: speed index 0 (X1/5) .. 4 (X1) .. 8 (X5)\n");
}

int CZURIZOApp::Run() {
    if (m_helpAsked) {
        std::fputs(Usage().toUtf8().constData(), stdout);
        return 0;
    }
    CZURIZODlg dlg;
    CWindowDialogs dialogs(dlg);
    dlg.Init();
    dlg.show();
    CUiStallProbe probe;
    probe.StopAtClose(&dlg);
    // Open once the window is on the screen, so its displays know their sizes.
    QTimer::singleShot(0, &dlg, [&dlg, &probe, this] {
        dlg.OpenFromArguments(m_sources);
        if (!m_play || dlg.FileCount() <= 0) return;
        dlg.OnCommand(id::kPause);
        for (int i = CZURIZODlg::kNormalSpeed; i < m_speed; ++i) dlg.OnCommand(id::kFast);
        for (int i = CZURIZODlg::kNormalSpeed; i > m_speed; --i) dlg.OnCommand(id::kSlow);
        // The probe watches playback itself, once it has settled.
        if (CUiStallProbe::Wanted())
            QTimer::singleShot(kStallProbeDelayMs, &probe, [&probe] { probe.Start(); });
    });
    const int code = m_app->exec();
    dlg.Shutdown();
    return code;
}

}  // namespace zr::app
