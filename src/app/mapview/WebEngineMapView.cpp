/*
 * Implements the map view on Qt WebEngine. Every view shares one profile for the process, made on
 * first use, and gets its own page on that profile with a web channel through which Expose
 * registers objects for the page's script. Each loadFinished of the page is passed on to the
 * callback set by OnLoaded. zurizo_make_map_view is the module's exported C entry point that
 * builds a view.
 */
#include "app/mapview/WebEngineMapView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace zr::app {

QWebEngineProfile* WebEngineMapView::Profile(const Config& config) {
    static QPointer<QWebEngineProfile> profile;
    // The first call's config decides the cache folders and the user agent; later configs are
    // ignored while that profile lives.
    if (profile) return profile;
    profile = new QWebEngineProfile(QStringLiteral("map"), qApp);
    profile->setCachePath(config.cacheFolder + QStringLiteral("/map-cache"));
    profile->setPersistentStoragePath(config.cacheFolder + QStringLiteral("/map-storage"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setHttpUserAgent(config.userAgent);
    return profile;
}

WebEngineMapView::WebEngineMapView(QWidget* parent, const Config& config) : QWebEngineView(parent) {
    auto* page = new QWebEnginePage(Profile(config), this);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    setPage(page);
    m_channel = new QWebChannel(this);
    page->setWebChannel(m_channel);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (m_loaded) m_loaded(ok);
    });
}

void WebEngineMapView::Expose(const QString& name, QObject* object) {
    m_channel->registerObject(name, object);
}

void WebEngineMapView::OnLoaded(std::function<void(bool ok)> loaded) {
    m_loaded = std::move(loaded);
}

}  // namespace zr::app

extern "C" Q_DECL_EXPORT zr::app::MapWebView* zurizo_make_map_view(
    QWidget* parent, const zr::app::MapWebView::Config* config) {
    return new zr::app::WebEngineMapView(parent, *config);
}
