// The map pages in Qt WebEngine itself (offscreen), with a stub channel
// object, and the map window over them: track lines, marker, pause and stop,
// points at 0, tiles from a local server, the offline banner, the dialog's
// bound values and a click on the track.
// Before Qt's headers: the simulator's report has a member named `slots`.
// clang-format off
#include "sim/DemoMaker.h"
#include "app/BrakingDrive.h"
// clang-format on

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>

#include "AppTestSupport.h"
#include "app/CAppSettings.h"
#include "app/CGoogleMapDlg.h"
#include "app/CMapController.h"
#include "app/CMapNetworkCheck.h"
#include "app/CQtNotifier.h"
#include "app/CWindowDialogs.h"
#include "app/CZURIZODlg.h"
#include "app/LoadText.h"
#include "app/mapview/WebEngineMapView.h"
#include "platform/FaultInjection.h"
#include "player/ZR.h"
#include "support/ReadGate.h"
#include "support/TempDir.h"

using namespace zr;
using namespace zr::app;

namespace {

// Runs a script in the page and waits for its value.
// The map window's view, as the web engine's own.
QWebEngineView* WebView(const CGoogleMapDlg& dlg) {
    // qobject_cast gives nullptr when the dialog's view is not a QWebEngineView; every caller
    // dereferences the result at once, so these tests rely on the map window being built on the
    // web engine.
    return qobject_cast<QWebEngineView*>(dlg.View());
}

// runJavaScript answers asynchronously: the callback fills out and done, and the loop below keeps
// the event loop turning in 5 ms steps so that callback can be delivered. If no answer comes
// within timeoutMs, the default QVariant is returned, which reads as false, 0 or an empty string.
// A page that never answers then fails the comparison instead of hanging the test.
QVariant Eval(QWebEnginePage* page, const QString& js, int timeoutMs = 5000) {
    QVariant out;
    bool done = false;
    page->runJavaScript(js, [&](const QVariant& v) {
        out = v;
        done = true;
    });
    // The timer bounds the whole wait; a script ending in "true" yields QVariant(true) well before
    // the 5 s default.
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < timeoutMs) QTest::qWait(5);
    return out;
}

// Polls the expression until it is truthy: each round costs one Eval (itself up to 5 s) plus 20
// ms. It returns false only once timeoutMs of total time has passed, so the page's own timers get
// the chance to run between checks.
bool WaitTrue(QWebEnginePage* page, const QString& js, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (Eval(page, js).toBool()) return true;
        QTest::qWait(20);
    }
    return false;
}

// Stands in for the window on the channel.
class StubExternal : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString tileUrl READ TileUrl CONSTANT)
    Q_PROPERTY(QString tileAttribution READ TileAttribution CONSTANT)
  public:
    // The tile template the page reads as tileUrl; empty by default, for tests that do not load
    // tiles.
    explicit StubExternal(QString tiles = {}) : m_tiles(std::move(tiles)) {}
    // Exposed as a CONSTANT property, so the channel hands its value to the page when the channel
    // is set up, with no change signal.
    QString TileUrl() const { return m_tiles; }
    QString TileAttribution() const { return QStringLiteral("test tiles"); }

    // The flat list JS2C_GetGPSData returns, in the layout built by Track(): latitude, longitude
    // and frame for each point, then an optional trailing count.
    QVariantList track;
    // The current frame as a string, returned when the page asks for JS2C_GetJpgNum.
    QString jpgNum = QStringLiteral("0");
    QStringList debug;
    QList<QPointF> clicks;
    // Counts the page's requests for the track, so a test can tell whether a draw asked for it at
    // all.
    int trackCalls = 0;

    Q_INVOKABLE QVariantList JS2C_GetGPSData() {
        ++trackCalls;
        return track;
    }
    Q_INVOKABLE QString JS2C_GetJpgNum() { return jpgNum; }
    Q_INVOKABLE QString JS2C_GetrecMidindx() { return QStringLiteral("1"); }
    Q_INVOKABLE void DebugView(const QString& text) { debug << text; }
    // A fixed shift, so the test sees the page used the answer.
    Q_INVOKABLE QVariantMap JS2C_ConvertCoord(double x, double y) {
        // Example: x 113.95 and y 22.55 come back as 113.96 and 22.54; the China test then expects
        // a marker at latitude 22.54 and longitude 113.96.
        return {{QStringLiteral("x"), x + 0.01}, {QStringLiteral("y"), y - 0.01}};
    }
    // QPointF holds latitude in x() and longitude in y(), as the click test compares.
    Q_INVOKABLE void JS2C_TrackClicked(double lat, double lng) { clicks << QPointF(lat, lng); }

  private:
    QString m_tiles;
};

// A page of ours in a view, with the stub on its channel.
struct PageFixture {
    // The page is created with the view as its parent, so deleting the view deletes the page too.
    std::unique_ptr<QWebEngineView> view = std::make_unique<QWebEngineView>();
    QWebEnginePage* page = nullptr;
    QWebChannel channel;
    StubExternal stub;

    // The page uses the profile from the map window's own web config, so tiles, the user agent and
    // the cache behave as in the window. The stub is registered as "external" and the channel is
    // attached before load, so page scripts find it on start. The result of the 10 s load wait is
    // not checked here; Ready() is what the tests assert.
    explicit PageFixture(const QString& url, QString tiles = {}) : stub(std::move(tiles)) {
        page =
            new QWebEnginePage(WebEngineMapView::Profile(CGoogleMapDlg::WebConfig()), view.get());
        view->setPage(page);
        channel.registerObject(QStringLiteral("external"), &stub);
        page->setWebChannel(&channel);
        view->resize(400, 400);
        view->show();
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        page->load(QUrl(url));
        loaded.wait(10000);
    }
    // The view, and with it the page, is destroyed first, while the channel and the stub that the
    // page still refers to are alive. Default member order would destroy the stub and the channel
    // before the view.
    ~PageFixture() { view.reset(); }
    // Both page globals are set once the channel has connected and the map was created.
    bool Ready() { return WaitTrue(page, QStringLiteral("external !== null && map !== null")); }
    // Writes into one of the page's form fields (flag_draw, map_status, map_x, map_y), the same
    // fields the window's own updates set, which the page reads on its next draw.
    void Set(const QString& id, const QString& value) {
        Eval(page,
             QStringLiteral("document.getElementById('%1').value = '%2'; true").arg(id, value));
    }
    QVariant Js(const QString& js) { return Eval(page, js); }
};

// Flattens points into the channel's track layout; trailing -1 leaves the trailing count out.
// Example: kFour with trailing 0 gives 13 entries: twelve values for four points, then 0.
QVariantList Track(const QList<std::array<double, 3>>& points, int trailing) {
    QVariantList out;
    for (const auto& p : points) {
        // The frame travels as an unsigned integer, unlike the two coordinates.
        out << p[0] << p[1] << QVariant::fromValue(static_cast<uint>(p[2]));
    }
    if (trailing >= 0) out << QVariant::fromValue(static_cast<uint>(trailing));
    return out;
}

// Four points 0.001 degrees and 30 frames apart, at frames 0, 30, 60 and 90; the tests derive
// their expected line lengths from these frames.
const QList<std::array<double, 3>> kFour = {{25.0400, 121.5100, 0},
                                            {25.0410, 121.5110, 30},
                                            {25.0420, 121.5120, 60},
                                            {25.0430, 121.5130, 90}};

// A tile server on 127.0.0.1 that answers every request with one PNG.
class TileServer : public QTcpServer {
  public:
    // The one 256 x 256 tile is encoded to PNG once and then sent for every request. A
    // connection's bytes collect per socket until the blank line that ends the headers. The
    // request line and User-Agent are then noted, a 200 answer with Connection: close and the PNG
    // is written, and the socket closes. Each socket deletes itself once disconnected.
    TileServer() {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(40, 160, 60));
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_pending[s] += s->readAll();
                    // A request may arrive over several readyRead signals; incomplete headers wait
                    // in m_pending under their socket.
                    if (!m_pending[s].contains("\r\n\r\n")) return;
                    const QByteArray request = m_pending.take(s);
                    // Only the request line is kept, e.g. "GET /16/... HTTP/1.1"; the tile test
                    // checks its prefix.
                    requests << request.left(request.indexOf("\r\n"));
                    for (const QByteArray& line : request.split('\n'))
                        if (line.toLower().startsWith("user-agent:"))
                            userAgent = line.mid(11).trimmed();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                             QByteArray::number(m_png.size()) + "\r\nConnection: close\r\n\r\n");
                    s->write(m_png);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // With no port given, the system picks a free one; Template() reads it back.
        listen(QHostAddress::LocalHost);
    }
    QString Template() const {
        // The placeholders {z}, {x} and {y} are filled in by the page for each tile.
        return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(serverPort());
    }
    QList<QByteArray> requests;
    QByteArray userAgent;

  private:
    QByteArray m_png;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// A port nobody listens on: connections are refused at once.
QString DeadTemplate() {
    // Binding port 0 lets the system choose a free loopback port; closing the probe right away
    // leaves nothing listening there, so tile requests are refused at once rather than timing out.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(port);
}

// Only clip and frame count are set; the rest of the record keeps its defaults.
FileRecord Rec(int clip, uint32_t frames) {
    FileRecord r;
    r.clip = clip;
    r.frames = frames;
    return r;
}

// A valid fix at the given frame; the window places track points from these.
GPSPoint Gps(int frame, double lat, double lng) {
    GPSPoint p;
    p.FrameNumber = frame;
    p.Valid = 1;
    p.Latitude = lat;
    p.Longitude = lng;
    return p;
}

}  // namespace

// Reports the type of every event of the watched object.
class EventCounter : public QObject {
  public:
    // Sees every event of the object it is installed on; returning false lets each event go on to
    // the object as usual.
    explicit EventCounter(std::function<void(QEvent::Type)> seen) : m_seen(std::move(seen)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        m_seen(e->type());
        return false;
    }

  private:
    std::function<void(QEvent::Type)> m_seen;
};

class MapViewTest : public QObject {
    Q_OBJECT
  private slots:
    // One draw, checked in detail: the red line holds all four points, the blue one runs to the
    // current frame, and the marker sits at the position in the form.
    void redLineThroughEveryPointBlueLineToCurrentFrameMarkerAtPosition() {
        PageFixture f(QStringLiteral("qrc:/map/map.html"));
        QVERIFY(f.Ready());
        // Trailing 0 after the four points, the layout the page accepts for a drawable track.
        f.stub.track = Track(kFour, 0);
        f.stub.jpgNum = QStringLiteral("45");
        f.Set("flag_draw", "1");
        f.Set("map_status", "running");
        f.Set("map_y", "25.0415");
        f.Set("map_x", "121.5115");
        // The page's own 2 s poll draws it.
        QVERIFY(WaitTrue(f.page, "redLine !== null && marker !== null", 4000));
        QCOMPARE(f.Js("redLine.getLatLngs().length").toInt(), 4);
        QCOMPARE(f.Js("redLine.getLatLngs()[3].lat").toDouble(), 25.0430);
        QCOMPARE(f.Js("redLine.options.color").toString(), QStringLiteral("#FF0000"));
        QCOMPARE(f.Js("redLine.options.opacity").toDouble(), 0.5);
        QCOMPARE(f.Js("redLine.options.weight").toInt(), 4);
        // Frame 45: the blue line runs up to the first point after it (60).
        QVERIFY(WaitTrue(f.page, "blueLine !== null"));
        // Frame 45 lies between 30 and 60, so the blue line holds the points at frames 0, 30 and
        // 60: three points, the last at 121.5120.
        QCOMPARE(f.Js("blueLine.getLatLngs().length").toInt(), 3);
        QCOMPARE(f.Js("blueLine.getLatLngs()[2].lng").toDouble(), 121.5120);
        QCOMPARE(f.Js("blueLine.options.color").toString(), QStringLiteral("#0000FF"));
        QVERIFY(WaitTrue(f.page,
                         "marker.getLatLng().lat == 25.0415 && "
                         "marker.getLatLng().lng == 121.5115"));
        QCOMPARE(f.Js("map.getZoom()").toInt(), 16);
        // By the time the checks above pass, the page has asked for the track exactly once.
        QCOMPARE(f.stub.trackCalls, 1);
    }

    // Each frozen status must leave the marker and the blue line where a running draw at frame 10
    // put them.
    void pauseAndStopFreezeTheMarker() {
        PageFixture f(QStringLiteral("qrc:/map/map.html"));
        QVERIFY(f.Ready());
        f.stub.track = Track(kFour, 0);
        f.Set("flag_draw", "1");
        f.Set("map_y", "25.0415");
        f.Set("map_x", "121.5115");
        f.stub.jpgNum = QStringLiteral("10");
        // show() is called directly, so the test does not wait for the page's 2 s poll.
        f.Js("show(); true");
        QVERIFY(WaitTrue(f.page, "marker !== null && marker.getLatLng().lat == 25.0415"));
        // "PAUSE" in capitals freezes too. Each round offers a new latitude and frame 70, which
        // the page must ignore.
        for (const char* frozen : {"pause", "stop", "PAUSE"}) {
            f.Set("map_status", frozen);
            f.Set("map_y", "25.0425");
            f.stub.jpgNum = QStringLiteral("70");
            f.Js("show(); true");
            // A fixed wait, as the check is that nothing changes.
            QTest::qWait(150);
            QCOMPARE(f.Js("marker.getLatLng().lat").toDouble(), 25.0415);
            // Frame 10 shows points at frames 0 and 30 in blue: the start and the first point
            // after the frame.
            QCOMPARE(f.Js("blueLine.getLatLngs().length").toInt(), 2);
        }
        f.Set("map_status", "running");
        f.Js("show(); true");
        QVERIFY(WaitTrue(f.page, "marker.getLatLng().lat == 25.0425"));
        // Back to running at frame 70, the blue line reaches frame 90: all four points.
        QCOMPARE(f.Js("blueLine.getLatLngs().length").toInt(), 4);
    }

    // The second point has latitude 0 and the third longitude 0; only the first and last are
    // drawn, so the red line holds 2 points.
    void pointsAtZeroAreNotDrawn() {
        PageFixture f(QStringLiteral("qrc:/map/map.html"));
        QVERIFY(f.Ready());
        f.stub.track =
            Track({{25.04, 121.51, 0}, {0, 121.52, 30}, {25.05, 0, 60}, {25.06, 121.53, 90}}, 0);
        f.Set("flag_draw", "1");
        // A position at latitude 0 puts no marker and asks for no track.
        f.Set("map_y", "0");
        f.Set("map_x", "121.5");
        f.Js("show(); true");
        QTest::qWait(150);
        QVERIFY(f.Js("marker === null && redLine === null").toBool());
        // show() at latitude 0 asked for no track, so the line is requested by calling Createline
        // itself.
        f.Js("Createline(); true");
        QVERIFY(WaitTrue(f.page, "redLine !== null"));
        QCOMPARE(f.Js("redLine.getLatLngs().length").toInt(), 2);
    }

    // An empty list and a list holding only a trailing count are each fetched, yet neither draws a
    // line or a marker.
    void aTrackOfAtMostOneElementDrawsNothing() {
        PageFixture f(QStringLiteral("qrc:/map/map.html"));
        QVERIFY(f.Ready());
        f.Set("flag_draw", "1");
        for (const QVariantList& track : {QVariantList{}, QVariantList{QVariant(0u)}}) {
            f.stub.track = track;
            const int calls = f.stub.trackCalls;
            f.Js("Createline(); true");
            // The channel call is asynchronous: QTRY waits for the page to fetch the track, then
            // 100 ms more give it time to draw.
            QTRY_COMPARE(f.stub.trackCalls, calls + 1);
            QTest::qWait(100);
            QVERIFY(f.Js("redLine === null && marker === null").toBool());
        }
        // Without flag_draw the track is not even asked for.
        f.Set("flag_draw", "0");
        // With flag_draw 0 the count must not rise within the 100 ms.
        const int calls = f.stub.trackCalls;
        f.Js("Createline(); true");
        QTest::qWait(100);
        QCOMPARE(f.stub.trackCalls, calls);
    }

    // hitLine is the layer that takes clicks on the track; firing its click with a latlng passes
    // those coordinates to JS2C_TrackClicked.
    void aClickOnTheTrackIsReported() {
        PageFixture f(QStringLiteral("qrc:/map/map.html"));
        QVERIFY(f.Ready());
        f.stub.track = Track(kFour, 0);
        f.Set("flag_draw", "1");
        f.Js("Createline(); true");
        QVERIFY(WaitTrue(f.page, "hitLine !== null"));
        f.Js("hitLine.fire('click', {latlng: L.latLng(25.0421, 121.5119)}); true");
        QTRY_COMPARE(f.stub.clicks.size(), 1);
        QCOMPARE(f.stub.clicks[0], QPointF(25.0421, 121.5119));
    }

    // The China page works at zoom 15 in a 280 px wide container, and converts the form's position
    // through JS2C_ConvertCoord before placing the marker.
    void chinaPageConvertsThroughTheWindowAndReports() {
        PageFixture f(QStringLiteral("qrc:/map/map_cn.html"));
        QVERIFY(f.Ready());
        QCOMPARE(f.Js("map.getZoom()").toInt(), 15);
        QCOMPARE(f.Js("document.getElementById('container').offsetWidth").toInt(), 280);
        f.Set("map_x", "113.95");
        f.Set("map_y", "22.55");
        // Latitude 22.54 is 22.55 after the stub's shift, proof that the page used the window's
        // answer.
        QVERIFY(WaitTrue(f.page, "marker !== null && marker.getLatLng().lat == 22.54", 5000));
        QCOMPARE(f.Js("marker.getLatLng().lng").toDouble(), 113.96);
        // DebugView received x,y as set, before the conversion.
        QVERIFY(f.stub.debug.contains(QStringLiteral("113.95,22.55")));
        // No script element of the page comes from elsewhere.
        QCOMPARE(f.Js("Array.from(document.scripts).filter(function(s) {"
                      "return s.src && !s.src.startsWith('qrc:'); }).length")
                     .toInt(),
                 0);
    }

    // Tiles come from the local server through the template the stub hands the page.
    void tilesFromALocalServerAppearWithOurUserAgent() {
        TileServer server;
        QVERIFY(server.isListening());
        PageFixture f(QStringLiteral("qrc:/map/map.html"), server.Template());
        QVERIFY(f.Ready());
        QVERIFY(WaitTrue(f.page, "document.querySelectorAll('img.leaflet-tile-loaded').length > 0",
                         8000));
        QVERIFY(!server.requests.isEmpty());
        // The first tile is asked for at zoom 16, the zoom the first test finds the map at.
        QVERIFY(server.requests.front().startsWith("GET /16/"));
        // The request's User-Agent starts with ZURIZO-Player/, set by the profile the page shares
        // with the window.
        QVERIFY(server.userAgent.startsWith("ZURIZO-Player/"));
        QVERIFY(f.Js("document.querySelector('.leaflet-control-attribution').textContent")
                    .toString()
                    .contains(QStringLiteral("test tiles")));
    }

    // The window built on a track source with no reachable tile host: network banner, track
    // drawing, frame mapping, seeking by click, braking marks and status changes.
    void windowWithUnreachableTilesDrawsTheTrackAndShowsTheBanner() {
        const std::vector<FileRecord> records = {Rec(0, 100), Rec(1, 300), Rec(1, 300),
                                                 Rec(2, 100)};
        // Index 3 counted from 1 is index 2 counted from 0, the second recording of clip 1.
        int current = 3;  // 1-based: the second recording of clip 1
        CGoogleMapDlg::TrackSource source;
        source.currentRecording = [&] { return current; };
        source.records = [&] { return records; };
        // Recording index i has points at frames 0 and 150 at latitudes 25.04 + i x 0.001 and that
        // plus 0.0005; index 1 gives 25.041 and 25.0415, index 2 gives 25.042 and 25.0425.
        source.gpsPoints = [](int index) {
            const double base = 25.04 + index * 0.001;
            return std::vector<GPSPoint>{Gps(0, base, 121.51), Gps(150, base + 0.0005, 121.511)};
        };
        // Both recordings of the clip brake hard at frame 150; the other
        // clips' recordings would too, but are not on this track.
        std::vector<std::pair<int, double>> harshAsked;
        source.harshFrames = [&](int index, double thresholdG) {
            harshAsked.emplace_back(index, thresholdG);
            return std::vector<int>{150};
        };
        CGoogleMapDlg::Options options;
        options.tileUrl = DeadTemplate();
        options.harshThresholdG = 0.7;
        CGoogleMapDlg dlg(source, options);
        dlg.resize(400, 400);
        dlg.show();
        QSignalSpy loaded(&dlg, &CGoogleMapDlg::pageLoaded);
        QVERIFY(loaded.wait(10000));
        // The refused port makes the network check fail; within 5 s the banner's text id becomes
        // 157 and the label shows LoadText(157).
        QTRY_COMPARE_WITH_TIMEOUT(dlg.BannerText(), 157, 5000);
        QVERIFY(dlg.Banner()->isVisible());
        QCOMPARE(dlg.Banner()->text(), LoadText(157));

        QWebEnginePage* page = WebView(dlg)->page();
        QVERIFY(WaitTrue(page, "external !== null && map !== null"));
        msg::GpsNotice gps;
        gps.Valid = 1;
        gps.FrameNumber = 150;
        gps.Latitude = 25.0425;
        gps.Longitude = 121.511;
        // The first valid update sets the status to running before the track is known.
        QVERIFY(dlg.GpsUpdate(gps, 1));
        QCOMPARE(dlg.Status(), QStringLiteral("running"));
        QVERIFY(dlg.CallPageFunction(QStringLiteral("Createline")));
        QVERIFY(WaitTrue(page, "redLine !== null && marker !== null"));
        // Track: recordings 2 and 3 (0-based 1, 2), two points each.
        QCOMPARE(Eval(page, "redLine.getLatLngs().length").toInt(), 4);
        // The track starts at recording 1, the clip's first; the current recording is index 2, and
        // recording 1 adds 2 points before it.
        QCOMPARE(dlg.TrackFirst(), 1);
        QCOMPARE(dlg.RecMidIndex(), 2);
        QCOMPARE(dlg.Track().PointsBefore(), 2u);
        // The next update knows the track: frame 150 of the second recording.
        QVERIFY(dlg.GpsUpdate(gps, 1));
        // Frame 150 of the clip's second recording: 300 frames of the first recording plus 150
        // gives 450.
        QCOMPARE(dlg.JpgNum(), 450u);
        QVERIFY(WaitTrue(page, "document.getElementById('map_jpg_num').value == '450'"));
        QVERIFY(WaitTrue(page, "marker.getLatLng().lat == 25.0425", 4000));
        // Frame 450 on the track reaches its last point, so the blue line holds all 4 points.
        QVERIFY(WaitTrue(page, "blueLine !== null && blueLine.getLatLngs().length == 4", 4000));

        // A click near the first recording's second point seeks there.
        QSignalSpy seek(&dlg, &CGoogleMapDlg::seekRequested);
        Eval(page, "hitLine.fire('click', {latlng: L.latLng(25.0415, 121.511)}); true");
        // The clicked point is recording 1's point at frame 150, so the seek carries index 1 and
        // frame 150.
        QTRY_COMPARE(seek.size(), 1);
        QCOMPARE(seek[0][0].toInt(), 1);
        QCOMPARE(seek[0][1].toInt(), 150);

        // Harsh braking at frame 150 of each recording of the clip: a mark
        // at each recording's track point of that frame.
        QTRY_COMPARE(dlg.Marks(), (std::vector<int>{1, 3}));
        QVERIFY(WaitTrue(page, "markLayer !== null && markLayer.getLayers().length == 2"));
        QCOMPARE(Eval(page, "markLayer.getLayers()[1].getLatLng().lat").toDouble(), 25.0425);
        QVERIFY(!harshAsked.empty());
        // Braking is asked for only the recordings on the track, 1 and 2, each with the 0.7 g
        // threshold from the options.
        for (const auto& [index, threshold] : harshAsked) {
            QVERIFY(index == 1 || index == 2);
            QCOMPARE(threshold, 0.7);
        }

        // Without a fix the position stays.
        gps.Valid = 0;
        QVERIFY(dlg.GpsUpdate(gps, 1));
        QCOMPARE(dlg.Valid(), 0);
        // An update without a fix keeps the last latitude, 25.0425.
        QCOMPARE(dlg.Y(), 25.0425);
        // "setmark": the next update clears the values.
        dlg.SetMark();
        QVERIFY(WaitTrue(page, "document.getElementById('map_status').value == 'setmark'"));
        gps.Valid = 1;
        // After setmark the next valid update resets the position to 0 and the status to ready.
        QVERIFY(dlg.GpsUpdate(gps, 1));
        QCOMPARE(dlg.Status(), QStringLiteral("ready"));
        QCOMPARE(dlg.X(), 0.0);
        QVERIFY(WaitTrue(page,
                         "document.getElementById('map_x').value == '0' && "
                         "document.getElementById('map_status').value == 'ready'"));
        // Pause and stop reach the page.
        dlg.Command(QStringLiteral("pause"));
        QVERIFY(WaitTrue(page, "document.getElementById('map_status').value == 'pause'"));
        dlg.Command(QStringLiteral("stop"));
        QVERIFY(WaitTrue(page, "document.getElementById('map_status').value == 'stop'"));
        // Only a plain function name is called.
        QVERIFY(!dlg.CallPageFunction(QStringLiteral("alert('x');Createline")));
    }

    // The clip's GPS and G-sensor blocks are read on the job runner: while a
    // recording's reader is held the map window handles events and paints,
    // and the page then draws the line and the braking mark from what was read.
    void theTrackIsReadOnTheJobRunnerWhileTheWindowGoesOn() {
        // Two recordings of a demo drive are written to a temporary folder and loaded through the
        // player facade; the second recording's path is the one held shut below.
        test::TempDir dir;
        const std::string folder = dir.File("drive");
        sim::DemoReport report;
        QVERIFY2(sim::DemoMaker::MakeFiles(folder, uitest::BrakingDrive(), report),
                 report.error.c_str());
        CQtNotifier route;
        ZRCtrl* ctrl = facade::CreateController();
        facade::SetNotifyWindow(ctrl, &route, nullptr);
        QVERIFY(facade::CreatePlayer(ctrl));
        facade::SetSourceKind(1);
        QCOMPARE(facade::LoadFileList(folder), 2);
        int status = 0;
        const ZRFileInfo* first = facade::First(&status);
        const ZRFileInfo* second = first ? facade::Next(first) : nullptr;
        QVERIFY(second);
        const std::string secondPath = second->Path;

        const std::vector<FileRecord> records = {Rec(0, 120), Rec(0, 120)};
        CGoogleMapDlg::TrackSource source;
        // The current recording is index 1, the second, whose drive brakes hard.
        source.currentRecording = [] { return 1; };
        source.records = [&] { return records; };
        // The track comes from the facade's read of count recordings from index from, run off the
        // window's thread.
        source.readTrack = [](int from, int count, double thresholdG) {
            return facade::StartTrackRead(from, count, thresholdG);
        };
        CGoogleMapDlg::Options options;
        options.tileUrl = DeadTemplate();
        CGoogleMapDlg dlg(source, options);
        // A finished read is announced through the notifier's trackRead signal; this connection
        // hands it to the window.
        connect(&route, &CQtNotifier::trackRead, &dlg, &CGoogleMapDlg::OnTrackRead);
        dlg.resize(400, 400);
        dlg.show();
        QSignalSpy loaded(&dlg, &CGoogleMapDlg::pageLoaded);
        QVERIFY(loaded.wait(10000));
        QWebEnginePage* page = WebView(dlg)->page();
        QVERIFY(WaitTrue(page, "external !== null && map !== null"));
        uitest::PaintCounter painted(dlg);
        {
            // While the gate is closed, any open for reading of the second path waits, which holds
            // the track read mid-way.
            test::ReadGate gate(secondPath, FaultInjection::Op::OpenRead);
            QVERIFY(dlg.CallPageFunction(QStringLiteral("Createline")));
            QVERIFY(uitest::WaitUntil([&] { return dlg.TrackReading(); }));
            QVERIFY(gate.WaitForAReader());
            // The window keeps handling events and painting while the reader is held; its track is
            // still empty.
            QVERIFY(uitest::HandlesEvents(dlg, painted));
            QVERIFY(dlg.TrackReading());
            QVERIFY(dlg.Track().Points().empty());
            // One read at a time: another card operation waits.
            QVERIFY(!facade::StartTrackRead(0, 2, 0.5));
            gate.Open();
            // Opening the gate lets the read finish; the window then leaves its reading state.
            QVERIFY(uitest::WaitUntil([&] { return !dlg.TrackReading(); }));
        }
        QVERIFY(WaitTrue(page, "redLine !== null", 10000));
        QVERIFY(!dlg.Track().Points().empty());
        // Both recordings are read, so the track starts at recording 0.
        QCOMPARE(dlg.TrackFirst(), 0);
        // The second recording brakes hard: a mark on the track.
        QTRY_VERIFY(!dlg.Marks().empty());
        dlg.close();
        // The window is closed before the controller it reads through is destroyed.
        facade::DestroyController(ctrl);
    }

    void aPageThatNavigatedAwayAsksToBeReopenedAndDropsTheUpdate() {
        // A window with an empty source and default options; it still loads its page.
        CGoogleMapDlg dlg({}, {});
        QSignalSpy loaded(&dlg, &CGoogleMapDlg::pageLoaded);
        QVERIFY(loaded.wait(10000));
        // A double click on the page asks the owner to dock or undock it.
        QSignalSpy dock(&dlg, &CGoogleMapDlg::dockToggleRequested);
        // The web engine takes input through the view's focus proxy when it has one, so the double
        // click goes there; otherwise to the view itself.
        QWidget* surface = WebView(dlg)->focusProxy() ? WebView(dlg)->focusProxy() : dlg.View();
        QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(dock.size() >= 1);
        QSignalSpy reopen(&dlg, &CGoogleMapDlg::reopenRequested);
        msg::GpsNotice gps;
        gps.Valid = 1;
        gps.Latitude = 25;
        gps.Longitude = 121;
        QVERIFY(dlg.GpsUpdate(gps, 0));
        QCOMPARE(reopen.size(), 0);
        // Loading other content at another URL raises pageLoaded again, with the map page gone.
        WebView(dlg)->page()->setHtml(QStringLiteral("<p>error</p>"),
                                      QUrl("http://example.invalid/"));
        QVERIFY(loaded.wait(10000));
        gps.Latitude = 24;
        // The update is refused, a reopen is asked for once, and the position stays at the earlier
        // 25.
        QVERIFY(!dlg.GpsUpdate(gps, 0));
        QCOMPARE(reopen.size(), 1);
        QCOMPARE(dlg.Y(), 25.0);
    }

    // The controller flips the host's ShowInfo on each open or toggle and shows or hides the GPS
    // panel to match.
    void controllerOpensWithTheShowInfoInversionAndSwitchesProviderInTaiwan() {
        int showInfo = 1;
        bool panel = true;
        CMapController::Host host;
        host.showInfo = &showInfo;
        host.showGpsPanel = [&](bool shown) { panel = shown; };
        CMapController c(host);
        // ShowInfo 1 at start: the open turns it to 0, hides the panel, no window.
        c.Open();
        QCOMPARE(showInfo, 0);
        QVERIFY(!panel);
        QVERIFY(!c.IsOpen());
        c.Toggle();
        QCOMPARE(showInfo, 1);
        QVERIFY(panel);
        QVERIFY(c.IsOpen());
        c.Toggle();
        QVERIFY(!c.IsOpen());
        QCOMPARE(showInfo, 0);

        // Provider 1 opens the window on the China page.
        c.SetProvider(1);
        c.Open();
        QVERIFY(c.Window()->China());
        msg::GpsNotice gps;
        gps.Valid = 1;
        gps.Latitude = 39.9;  // outside 22..25: nothing changes
        gps.Longitude = 116.4;
        c.OnGpsInfo(gps);
        QCOMPARE(c.Provider(), 1);
        gps.Latitude = 25.0;
        gps.Longitude = 121.5;
        // A fix at latitude 25 switches to provider 0: the window is opened again on the other
        // page and ShowInfo is 1.
        c.OnGpsInfo(gps);
        QCOMPARE(c.Provider(), 0);
        QVERIFY(c.IsOpen());
        QVERIFY(!c.Window()->China());
        QCOMPARE(showInfo, 1);
        CGoogleMapDlg* after = c.Window();
        // A second fix in the same area keeps the same window.
        c.OnGpsInfo(gps);
        QCOMPARE(c.Window(), after);
        // The window's close closes through the controller.
        QSignalSpy destroyed(after, &QObject::destroyed);
        // Closing the window itself leaves the controller closed; the window is destroyed within 2
        // s.
        after->close();
        QVERIFY(!c.IsOpen());
        QVERIFY(destroyed.wait(2000));
    }

    void mainWindowOpensDocksForwardsAndClosesTheMap() {
        // Tiles from a port nobody listens on: no request leaves the machine.
        CAppSettings settings;
        // The settings file is written before the main window is built, so Init reads this map
        // section and tile template.
        QDir().mkpath(QFileInfo(settings.FilePath()).path());
        QFile f(settings.FilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[System]\nLanguageID=1033\n[GoogleMap]\nEnable=1\nShowInfo=0\nTileUrl=" +
                DeadTemplate().toUtf8() + "\n");
        f.close();
        auto dlg = std::make_unique<CZURIZODlg>();
        dlg->Init();
        // Enable=1 and ShowInfo=0: the open turns ShowInfo to 1 and opens the map.
        CMapController* map = dlg->MapController();
        QVERIFY(map);
        // The map opens on its own after Init; QTRY gives it time.
        QTRY_VERIFY(map->IsOpen());
        QCOMPARE(dlg->ShowInfo(), 1);
        QVERIFY(dlg->Layout().Present(LayoutRegion::GoogleMap));
        QVERIFY(dlg->Layout().Input().gpsPanel);
        // Floating at its first place, 300 x 300, and not resizable.
        const LayoutRect own = dlg->Layout().Geometry().map;
        // The floating window sits at the layout's map rectangle, fixed at 300 x 300 by equal
        // minimum and maximum sizes.
        QCOMPARE(map->Window()->geometry(), QRect(own.x, own.y, 300, 300));
        QCOMPARE(map->Window()->minimumSize(), QSize(300, 300));
        QCOMPARE(map->Window()->maximumSize(), QSize(300, 300));
        QSignalSpy loaded(map->Window(), &CGoogleMapDlg::pageLoaded);
        QVERIFY(loaded.wait(10000));

        // Engine messages reach the window through its route, as in the product.
        auto deliver = [&](int id, intptr_t value, std::shared_ptr<const MessagePayload> payload) {
            // Each message is posted and dispatched at once, so the checks right after a delivery
            // see its effect.
            dlg->MessageRoute()->Post(UiMessage{id, dlg->Controller(), value, std::move(payload)});
            dlg->MessageRoute()->DispatchPending();
        };
        // Docking: button 1122 and a dock toggle of the map window in view
        // mode 2; never in mode 0.
        bool docked = true;
        QVERIFY(dlg->Layout().IsDocked(LayoutRegion::GoogleMap, &docked));
        const bool start = docked;
        // The dock button flips the docked state; the dock toggle message from the map window
        // flips it back.
        dlg->OnCommand(id::kMapDock);
        dlg->Layout().IsDocked(LayoutRegion::GoogleMap, &docked);
        QCOMPARE(docked, !start);
        deliver(msg::kDockToggle, CGoogleMapDlg::kDialogId, {});
        dlg->Layout().IsDocked(LayoutRegion::GoogleMap, &docked);
        QCOMPARE(docked, start);
        // In the view mode kViewLarge selects, the dock button leaves the state as it is;
        // kViewSmall then restores the mode.
        dlg->OnCommand(id::kViewLarge);
        dlg->OnCommand(id::kMapDock);
        dlg->Layout().IsDocked(LayoutRegion::GoogleMap, &docked);
        QCOMPARE(docked, start);
        dlg->OnCommand(id::kViewSmall);

        // A GPS notice reaches the map; a GPS clear resets it.
        auto gps = std::make_shared<msg::GpsNotice>();
        gps->Valid = 1;
        gps->Latitude = 31.2;
        gps->Longitude = 121.4;
        deliver(msg::kGpsInfo, 0, gps);
        // The notice's latitude becomes the window's Y, and the status running.
        QCOMPARE(map->Window()->Y(), 31.2);
        QCOMPARE(map->Window()->Status(), QStringLiteral("running"));
        deliver(msg::kGpsClear, 0, {});
        // A GPS clear sets Y back to 0 and the status to ready.
        QCOMPARE(map->Window()->Y(), 0.0);
        QCOMPARE(map->Window()->Status(), QStringLiteral("ready"));

        // A failed job: after its message the map window is hidden and shown
        // again. The group commands take the job's messages.
        {
            // The dialogs and the box recorder live only for this block; the counter is installed
            // just around the delivery, so one Hide and one Show are counted.
            CWindowDialogs dialogs(*dlg);
            uitest::BoxRecorder boxes;
            int hides = 0, shows = 0;
            EventCounter counter([&](QEvent::Type t) {
                hides += t == QEvent::Hide;
                shows += t == QEvent::Show;
            });
            map->Window()->installEventFilter(&counter);
            deliver(msg::kError, -9, {});
            map->Window()->removeEventFilter(&counter);
            // The error message shows box 328 and hides and shows the map window once, leaving it
            // visible.
            QVERIFY(boxes.Showed(328));
            QCOMPARE(hides, 1);
            QCOMPARE(shows, 1);
            QVERIFY(map->Window()->isVisible());
        }

        // The map's close message closes it; the Map button opens it again
        // (ShowInfo 0 -> 1).
        deliver(msg::kMapClose, 0, {});
        // The close message closes the map and turns ShowInfo back to 0; the layout drops the map
        // region.
        QVERIFY(!map->IsOpen());
        QCOMPARE(dlg->ShowInfo(), 0);
        QVERIFY(!dlg->Layout().Present(LayoutRegion::GoogleMap));
        dlg->OnCommand(id::kMap);
        QVERIFY(map->IsOpen());
        QCOMPARE(dlg->ShowInfo(), 1);
        dlg->OnCommand(id::kMap);
        QVERIFY(!map->IsOpen());
        // Shutdown writes the settings; with the map closed, the map section reads Enable=0.
        dlg->Shutdown();
        // Closed at exit: it stays closed at the next start.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(f.readAll());
        f.close();
        QVERIFY2(written.contains(QStringLiteral("[GoogleMap]\nEnable=0")), qPrintable(written));
        auto next = std::make_unique<CZURIZODlg>();
        next->Init();
        // A fixed 2 s wait, as the check is that the map never opens at the next start.
        QTest::qWait(2000);
        QVERIFY(!next->MapController()->IsOpen());
        next->Shutdown();
    }

    // The host URL keeps the scheme, host and port, with 443 filled in for https; {s} becomes "a".
    // A file URL or an empty template yields an invalid URL.
    void tileHostOfTemplates() {
        QCOMPARE(CMapNetworkCheck::TileHostUrl("https://tile.openstreetmap.org/{z}/{x}/{y}.png"),
                 QUrl("https://tile.openstreetmap.org:443"));
        QCOMPARE(CMapNetworkCheck::TileHostUrl("http://{s}.tiles.example:8080/{z}/{x}/{y}.png"),
                 QUrl("http://a.tiles.example:8080"));
        QVERIFY(!CMapNetworkCheck::TileHostUrl("file:///tmp/{z}.png").isValid());
        QVERIFY(!CMapNetworkCheck::TileHostUrl("").isValid());
    }
};

int main(int argc, char** argv) {
    // Chromium as root runs only without its sandbox; no GPU offscreen.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    zr::test::TempDir dir;
    // The cache and config directories point into a temporary directory, so lookups through these
    // variables land there.
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir.File("cache")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
    // The web engine needs shared OpenGL contexts set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    MapViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MapViewTest.moc"
