#include "app/MapWebView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include "platform/Trace.h"

// Programs that link the web view in (the window tests) define it; the
// player itself does not and loads the module instead.
extern "C" zr::app::MapWebView* zurizo_make_map_view(QWidget* parent,
                                                     const zr::app::MapWebView::Config* config)
    __attribute__((weak));

namespace zr::app {
namespace {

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
    ZurizoMakeMapView make = zurizo_make_map_view ? &zurizo_make_map_view : LoadModule();
    return make ? make(parent, &config) : nullptr;
}

}  // namespace zr::app
