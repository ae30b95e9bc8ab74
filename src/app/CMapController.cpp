#include "app/CMapController.h"

#include <QLocale>
#include <QTimer>

#include "app/CAppSettings.h"
#include "app/CObjLayout.h"

namespace zr::app {

namespace {

// Positions of Taiwan: the normal map serves them.
bool InTaiwan(const msg::GpsNotice& gps) {
    return gps.Valid && gps.Latitude >= 22 && gps.Latitude <= 25 && gps.Longitude >= 120 &&
           gps.Longitude <= 122;
}

}  // namespace

CMapController::CMapController(Host host, QObject* parent)
    : QObject(parent), m_host(std::move(host)) {}

CMapController::~CMapController() {
    delete m_map;
}

void CMapController::Open() {
    int& showInfo = *m_host.showInfo;
    showInfo = showInfo ? 0 : 1;
    if (m_host.showGpsPanel) m_host.showGpsPanel(showInfo != 0);
    if (!showInfo) return;
    if (!m_map) CreateWindow();
    if (m_host.layout) m_host.layout->SetPresent(LayoutRegion::GoogleMap, true);
    Relayout();
    m_map->show();
}

void CMapController::Close() {
    if (!m_map) return;
    *m_host.showInfo = 0;
    m_map->hide();
    if (m_host.showGpsPanel) m_host.showGpsPanel(false);
    DestroyWindow();
    if (m_host.layout) m_host.layout->SetPresent(LayoutRegion::GoogleMap, false);
    Relayout();
}

void CMapController::Toggle() {
    if (m_map)
        Close();
    else
        Open();
}

void CMapController::ToggleDock() {
    if (!m_map || !m_host.layout) return;
    if (m_host.viewMode && m_host.viewMode() == 0) return;
    bool docked = false;
    if (!m_host.layout->IsDocked(LayoutRegion::GoogleMap, &docked)) return;
    m_host.layout->SetDocked(LayoutRegion::GoogleMap, !docked);
    Relayout();
}

void CMapController::OnTrackRead(const msg::ClipTrackData& track) {
    if (m_map) m_map->OnTrackRead(track);
}

void CMapController::OnGpsInfo(const msg::GpsNotice& gps) {
    if (*m_host.showInfo && InTaiwan(gps) && m_select != 0) {
        m_select = 0;
        if (m_map) Reopen();
    }
    if (!m_map) return;
    // A lost connection leaves the map open: the window's own check shows
    // the warning and the track keeps drawing.
    m_map->GpsUpdate(gps, *m_host.showInfo);
}

void CMapController::ChooseProvider(int select) {
    if (select == m_select) return;
    m_select = select;
    if (m_map) Reopen();
}

void CMapController::Command(const QString& command) {
    if (m_map) m_map->Command(command);
}

void CMapController::CreateWindow() {
    const CAppSettings::TileSource tiles = CAppSettings().ReadTileSource(m_select == 1);
    CGoogleMapDlg::Options options;
    options.china = m_select == 1;
    options.showInfo = *m_host.showInfo;
    options.tileUrl = tiles.url;
    options.tileAttribution = tiles.attribution;
    options.language = QLocale::system().name();
    // The same harsh-event threshold as the G-sensor graph's marks.
    options.harshThresholdG = CAppSettings().ReadHarshThreshold();
    m_map = new CGoogleMapDlg(m_host.track, options, m_host.window);
    if (m_host.layout) {
        // The layout takes a floating window's rectangle as the user's
        // choice: start where the last one was (or the skin's place).
        const LayoutRect r = m_host.layout->Input().mapOwn;
        m_map->setGeometry(r.x, r.y, r.w, r.h);
        m_host.layout->BindRegion(LayoutRegion::GoogleMap, m_map);
    }
    connect(m_map, &CGoogleMapDlg::closed, this, &CMapController::Close);
    connect(m_map, &CGoogleMapDlg::dockToggleRequested, this, &CMapController::ToggleDock);
    // Reopened from the event loop: the window that asks must not be
    // destroyed inside its own call.
    connect(m_map, &CGoogleMapDlg::reopenRequested, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (m_map) Reopen();
        });
    });
    connect(m_map, &CGoogleMapDlg::seekRequested, this, [this](int index, int frame) {
        if (m_host.seek) m_host.seek(index, frame);
    });
    // A new page draws the clip's track once it is there.
    connect(m_map, &CGoogleMapDlg::pageLoaded, this, [this](bool ok) {
        if (ok && m_map) m_map->CallPageFunction(QStringLiteral("Createline"));
    });
}

void CMapController::DestroyWindow() {
    if (m_host.layout) m_host.layout->BindRegion(LayoutRegion::GoogleMap, nullptr);
    CGoogleMapDlg* map = m_map;
    m_map = nullptr;
    if (map) map->deleteLater();
}

void CMapController::Reopen() {
    // Close and open again keep ShowInfo as it was.
    const int showInfo = *m_host.showInfo;
    Close();
    *m_host.showInfo = showInfo ? 0 : 1;
    Open();
}

void CMapController::Relayout() {
    if (!m_host.layout) return;
    if (m_map) {
        m_map->setMinimumSize(0, 0);
        m_map->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    m_host.layout->Relayout(true);
    bool docked = false;
    m_host.layout->IsDocked(LayoutRegion::GoogleMap, &docked);
    // Floating, the window keeps the size the layout gave it: its borders
    // do not resize it (docked it has none).
    if (m_map && !docked) m_map->setFixedSize(m_map->size());
}

}  // namespace zr::app
