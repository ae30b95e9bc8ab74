#pragma once
// The object the map pages reach as "external" over the web channel. The
// method names are the pages' own; the channel makes every call
// asynchronous on the page's side (the result comes to a callback).
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace zr::app {

class CMapBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString tileUrl READ TileUrl CONSTANT)
    Q_PROPERTY(QString tileAttribution READ TileAttribution CONSTANT)
  public:
    // What the window answers; the bridge only forwards.
    class Handler {
      public:
        virtual ~Handler() = default;
        virtual QVariantList TrackArray() = 0;
        virtual QString JpgNumText() = 0;
        virtual QString RecMidIndexText() = 0;
        virtual void TrackClicked(double latitude, double longitude) = 0;
    };

    CMapBridge(Handler& handler, QString tileUrl, QString tileAttribution,
               QObject* parent = nullptr);

    QString TileUrl() const { return m_tileUrl; }
    QString TileAttribution() const { return m_tileAttribution; }

    Q_INVOKABLE QVariantList JS2C_GetGPSData();
    Q_INVOKABLE QString JS2C_GetJpgNum();
    Q_INVOKABLE QString JS2C_GetrecMidindx();
    // The page's trace; accepted and ignored.
    Q_INVOKABLE void DebugView(const QString& text);
    // WGS-84 longitude x, latitude y to the China page's GCJ-02, as {x, y}.
    Q_INVOKABLE QVariantMap JS2C_ConvertCoord(double x, double y);
    // A click on the track at (latitude, longitude).
    Q_INVOKABLE void JS2C_TrackClicked(double latitude, double longitude);

  private:
    Handler& m_handler;
    QString m_tileUrl;
    QString m_tileAttribution;
};

}  // namespace zr::app
