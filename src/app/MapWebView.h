#pragma once
// The web page surface the map window draws in. Its implementation (Qt
// WebEngine, which takes tens of megabytes as soon as it is loaded) lives in
// a module of its own that is loaded the first time a map window opens, so
// a player that never opens the map never loads the web engine.
#include <QString>
#include <QUrl>
#include <functional>

class QObject;
class QWidget;

namespace zr::app {

class MapWebView {
  public:
    struct Config {
        QString cacheFolder;  // tiles and page storage go below it
        QString userAgent;    // of every request
    };

    virtual ~MapWebView() = default;
    // The view's widget (a child of the parent it was made with; deleting it
    // deletes the view).
    virtual QWidget* Widget() = 0;
    // Makes `object` reachable from the page's script as `name`.
    virtual void Expose(const QString& name, QObject* object) = 0;
    // Called after each page load with whether it succeeded.
    virtual void OnLoaded(std::function<void(bool ok)> loaded) = 0;
    virtual void Load(const QUrl& url) = 0;
    virtual QUrl Url() const = 0;
    virtual void Run(const QString& script) = 0;

    // Loads the module (once) and makes a view in `parent`; null when the
    // module can't be found or loaded (the reason is traced).
    static MapWebView* Create(QWidget* parent, const Config& config);
    // The module's file name, and the places it is looked for.
    static const char* ModuleName();
};

}  // namespace zr::app

// The module's one entry point.
extern "C" {
using ZurizoMakeMapView = zr::app::MapWebView* (*)(QWidget* parent,
                                                   const zr::app::MapWebView::Config* config);
}
