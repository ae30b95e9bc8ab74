/*
 * Forwards each call of the map page to the window's Handler, except the coordinate conversion,
 * which it does itself with GcjConverter, and the page's trace, which it drops; a track click
 * reaches the handler only when both coordinates are finite.
 */
#include "app/CMapBridge.h"

#include <cmath>

#include "engine/GcjConverter.h"

namespace zr::app {

// The handler is held by reference, so it must outlive the bridge.
CMapBridge::CMapBridge(Handler& handler, QString tileUrl, QString tileAttribution, QObject* parent)
    : QObject(parent),
      m_handler(handler),
      m_tileUrl(std::move(tileUrl)),
      m_tileAttribution(std::move(tileAttribution)) {}

QVariantList CMapBridge::JS2C_GetGPSData() {
    return m_handler.TrackArray();
}

QString CMapBridge::JS2C_GetJpgNum() {
    return m_handler.JpgNumText();
}

QString CMapBridge::JS2C_GetrecMidindx() {
    return m_handler.RecMidIndexText();
}

void CMapBridge::DebugView(const QString&) {}

QVariantMap CMapBridge::JS2C_ConvertCoord(double x, double y) {
    // The page passes longitude as x and latitude as y; FromWgs84 is called with y first, and the
    // returned map puts them back as x and y.
    const LatLng p = GcjConverter::FromWgs84(y, x);
    return {{QStringLiteral("x"), p.Longitude}, {QStringLiteral("y"), p.Latitude}};
}

void CMapBridge::JS2C_TrackClicked(double latitude, double longitude) {
    // The page's numbers are not trusted to be numbers.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return;
    m_handler.TrackClicked(latitude, longitude);
}

}  // namespace zr::app
