#include "app/MapWebView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QStringList>
#include <QSurfaceFormat>

#include "platform/Trace.h"

// Programs that link the web view in (the window tests) define it; the
// player itself does not and loads the module instead.
extern "C" zr::app::MapWebView* zurizo_make_map_view(QWidget* parent,
                                                     const zr::app::MapWebView::Config* config)
    __attribute__((weak));

// Qt's own setter of the context every GL context of the process shares
// with (exported by Qt GUI for the web engine, declared only privately).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace zr::app {
namespace {

// The web view renders through GL contexts shared with the GUI's. Qt would
// make the shared context at start when asked to share, and with it load
// the GL driver (a software one: some 50 MiB and tens of milliseconds)
// into every player, though only a map window uses it. So it is made just
// before the first web view, and freed after the web engine's own teardown
// (post routines run last registered first, and the engine registers its
// own when it starts).
QtMessageHandler g_previousHandler = nullptr;

// Qt warns that the sharing is asked for after the application started; it
// is, on purpose, and holds for every context made from then on.
void PassAllButTheLateSharingWarning(QtMsgType type, const QMessageLogContext& context,
                                     const QString& text) {
    if (type == QtWarningMsg && text.contains(QLatin1String("AA_ShareOpenGLContexts"))) return;
    if (g_previousHandler) g_previousHandler(type, context, text);
}

void ShareGlContextsWithTheWebView() {
    if (QOpenGLContext::globalShareContext()) return;
    g_previousHandler = qInstallMessageHandler(PassAllButTheLateSharingWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(g_previousHandler);
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] {
        delete QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
    });
}

ZurizoMakeMapView LoadModule() {
    static ZurizoMakeMapView make = nullptr;
    static bool tried = false;
    if (tried) return make;
    tried = true;
    QStringList places;
    if (const QString own = qEnvironmentVariable("ZURIZO_MAP_MODULE"); !own.isEmpty())
        places << own;
    places << QCoreApplication::applicationDirPath() + "/" + MapWebView::ModuleName();
    // Installed: below the library folder beside the program's (a package
    // installs under its own prefix), or where this build installs.
    places << QCoreApplication::applicationDirPath() +
                  QStringLiteral("/../" ZURIZO_MODULE_RELDIR "/") + MapWebView::ModuleName();
    places << QStringLiteral(ZURIZO_MODULE_DIR "/") + MapWebView::ModuleName();
    for (const QString& path : places) {
        if (!QFileInfo::exists(path)) continue;
        QLibrary module(path);
        make = reinterpret_cast<ZurizoMakeMapView>(module.resolve("zurizo_make_map_view"));
        if (make) return make;
        ZR_TRACE("map module %s: %s", path.toUtf8().constData(),
                 module.errorString().toUtf8().constData());
    }
    ZR_TRACE("map module %s not found", MapWebView::ModuleName());
    return nullptr;
}

}  // namespace

const char* MapWebView::ModuleName() {
    return "zurizo-map.so";
}

MapWebView* MapWebView::Create(QWidget* parent, const Config& config) {
    // Before the module loads: the web engine looks for the shared context
    // as soon as it is loaded.
    ShareGlContextsWithTheWebView();
    ZurizoMakeMapView make = zurizo_make_map_view ? &zurizo_make_map_view : LoadModule();
    return make ? make(parent, &config) : nullptr;
}

}  // namespace zr::app
