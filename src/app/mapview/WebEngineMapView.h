#pragma once
// The map's web page surface on Qt WebEngine, built as the loadable map
// module (and linked straight into the window tests).
#include <QWebEngineView>

#include "app/MapWebView.h"

class QWebChannel;
class QWebEngineProfile;

namespace zr::app {

class WebEngineMapView : public QWebEngineView, public MapWebView {
  public:
    WebEngineMapView(QWidget* parent, const Config& config);

    // The process's map profile: tiles cached below the configured folder,
    // requests naming the program.
    static QWebEngineProfile* Profile(const Config& config);

    QWidget* Widget() override { return this; }
    void Expose(const QString& name, QObject* object) override;
    void OnLoaded(std::function<void(bool ok)> loaded) override;
    void Load(const QUrl& url) override { page()->load(url); }
    QUrl Url() const override { return page()->url(); }
    void Run(const QString& script) override { page()->runJavaScript(script); }

  private:
    QWebChannel* m_channel = nullptr;
    std::function<void(bool)> m_loaded;
};

}  // namespace zr::app
