/*
 * Hosts the map page in a web view, with a bridge object exposed to the page as "external" and a
 * banner fed by a network check of the tile server. Position, status and settings reach the page
 * as a JSON object whose keys are element ids: PushValues writes each value into the element of
 * the same name. The track comes from the recordings of the current clip, either read off the UI
 * thread (readTrack, finished in OnTrackRead) or taken straight from source callbacks. The page
 * fetches it through TrackArray, and harsh-event marks follow one event-loop turn later. Clicks on
 * the track become seek requests, and double clicks become dock toggles.
 */
#include "app/CGoogleMapDlg.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include "app/CMapNetworkCheck.h"
#include "app/LoadText.h"
#include "platform/XdgDirs.h"

namespace zr::app {

namespace {

// The window's caption: what it is, not whose tiles it draws.
constexpr int kMapCaption = 32793;

const char* const kNormalPage = "qrc:/map/map.html";
const char* const kChinaPage = "qrc:/map/map_cn.html";

QString Number(double v) {
    // Fifteen significant digits keep coordinates precise when they travel as text.
    return QString::number(v, 'g', 15);
}

}  // namespace

void CGoogleMapDlg::PrepareWebEngine() {
    // Chromium refuses to start its sandbox as root; the map pages are our own
    // resources plus image tiles, so as root it runs without one.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QString CGoogleMapDlg::CacheFolder() {
    return QString::fromLocal8Bit(XdgDirs::AppFolder(XdgKind::Cache));
}

MapWebView::Config CGoogleMapDlg::WebConfig() {
    // Runs before the view is created, so the variable is in place when the engine starts.
    PrepareWebEngine();
    MapWebView::Config config;
    config.cacheFolder = CacheFolder();
    config.userAgent = QStringLiteral("ZURIZO-Player/%1 (desktop player; Qt WebEngine)")
                           .arg(QStringLiteral(ZURIZO_VERSION));
    return config;
}

QWidget* CGoogleMapDlg::View() const {
    // Null when no web view could be created; callers check for it.
    return m_web ? m_web->Widget() : nullptr;
}

CGoogleMapDlg::CGoogleMapDlg(TrackSource source, Options options, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source)), m_options(std::move(options)) {
    setWindowTitle(LoadText(kMapCaption));
    setAccessibleName(windowTitle());  // also when docked into the main window
    // Closing only hides the window from its owner; closeEvent ignores it, and the owner deletes
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_showInfo = m_options.showInfo;

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("mapBanner"));
    m_banner->setWordWrap(true);
    m_banner->setStyleSheet(
        QStringLiteral("QLabel { background: #fff3c4; color: #5a4300; padding: 4px; }"));
    // Hidden until the network check reports a text.
    m_banner->hide();
    box->addWidget(m_banner);

    m_bridge = new CMapBridge(*this, m_options.tileUrl, m_options.tileAttribution, this);
    m_web = MapWebView::Create(this, WebConfig());
    if (m_web) {
        QWidget* view = m_web->Widget();
        m_web->Expose(QStringLiteral("external"), m_bridge);
        box->addWidget(view, 1);
        // The view draws through a child that gets the mouse: watch it too,
        // and any later one.
        view->installEventFilter(this);
        for (QWidget* child : view->findChildren<QWidget*>()) child->installEventFilter(this);
        // Set up before Load, so the first load's result is not missed; values are pushed only
        // into a page that loaded.
        m_web->OnLoaded([this](bool ok) {
            m_loaded = ok;
            if (ok) PushValues();
            emit pageLoaded(ok);
        });
    } else {
        // Without a web view, a stretch fills the space under the banner.
        box->addStretch(1);
    }

    m_check = new CMapNetworkCheck(this);
    connect(m_check, &CMapNetworkCheck::finished, this, &CGoogleMapDlg::ShowBanner);
    m_check->Start(m_options.tileUrl);

    if (m_web) m_web->Load(QUrl(QString::fromLatin1(m_options.china ? kChinaPage : kNormalPage)));
}

CGoogleMapDlg::~CGoogleMapDlg() {
    // The page goes before the bridge it reaches.
    delete View();
    m_web = nullptr;
}

void CGoogleMapDlg::ShowBanner(int textId) {
    m_bannerText = textId;
    // Text number 0 means nothing to report, and hides the banner.
    if (textId == 0) {
        m_banner->hide();
        return;
    }
    m_banner->setText(LoadText(textId));
    m_banner->show();
}

// ------------------------------------------------------------- commands

void CGoogleMapDlg::Reset() {
    // Clears position, speed and heading and marks the fix valid, then pushes the "ready" status
    // with them.
    m_x = m_y = m_speed = m_direction = 0;
    m_valid = 1;
    SetStatus(QStringLiteral("ready"));
}

void CGoogleMapDlg::SetStatus(const QString& status) {
    m_status = status;
    // Every status change sends the full value set, not just the status.
    PushValues();
}

void CGoogleMapDlg::Command(const QString& command) {
    // Unknown commands are ignored.
    if (command == QLatin1String("ready"))
        Reset();
    else if (command == QLatin1String("pause"))
        Pause();
    else if (command == QLatin1String("stop"))
        Stop();
    else if (command == QLatin1String("setmark"))
        SetMark();
    else if (command == QLatin1String("Createline"))
        CallPageFunction(command);
    else if (command == QLatin1String("refresh") && isVisible()) {
        hide();
        // Refresh only hides and shows again, and only while the window is visible.
        show();
    }
}

bool CGoogleMapDlg::CallPageFunction(const QString& name) {
    static const QRegularExpression kIdentifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // Only a bare identifier is run, so the name cannot carry other script; nothing runs before
    // the page has loaded.
    if (!m_loaded || !kIdentifier.match(name).hasMatch()) return false;
    // The page-side typeof check keeps a missing function from raising an error.
    m_web->Run(QStringLiteral("if (typeof %1 === 'function') %1(5+Math.sin(9));").arg(name));
    return true;
}

bool CGoogleMapDlg::NavigatedAway() const {
    if (!m_web) return false;
    const QUrl url = m_web->Url();
    // An empty URL (nothing loaded yet) does not count as away; any scheme other than qrc does.
    return !url.isEmpty() && url.scheme() != QLatin1String("qrc");
}

std::vector<uint32_t> CGoogleMapDlg::TrackFrameCounts() const {
    std::vector<uint32_t> counts;
    // Empty until TrackArray has set a span, or without a records callback.
    if (m_first < 0 || !m_source.records) return counts;
    const std::vector<FileRecord> records = m_source.records();
    // Counts run from m_first over m_count recordings, clipped at the end of the records.
    for (int i = m_first; i < m_first + m_count && i < static_cast<int>(records.size()); ++i)
        counts.push_back(records[static_cast<size_t>(i)].frames);
    return counts;
}

bool CGoogleMapDlg::GpsUpdate(const msg::GpsNotice& gps, int showInfo) {
    if (NavigatedAway()) {
        // The page left the map resources: nothing is updated, and the owner is asked to reopen.
        emit reopenRequested();
        return false;
    }
    m_showInfo = showInfo;
    m_valid = gps.Valid != 0 ? 1 : 0;
    // An invalid fix keeps the last position but sends map_valid 0.
    if (m_valid) {
        m_y = gps.Latitude;
        m_x = gps.Longitude;
        m_speed = gps.Speed;
        m_direction = gps.Direction;
        // The picture number is computed only once a span exists.
        if (m_first >= 0 && m_source.currentRecording) {
            m_recMidindx = MapTrack::RecMidIndex(m_source.currentRecording(), m_first);
            m_jpgNum = MapTrack::JpgNum(TrackFrameCounts(), m_recMidindx, gps.FrameNumber);
        }
    }
    // While the status is "setmark", the next update brings back "ready" instead of "running".
    if (m_status == QLatin1String("setmark")) {
        Reset();
        return true;
    }
    SetStatus(QStringLiteral("running"));
    return true;
}

void CGoogleMapDlg::PushValues() {
    // Does nothing until the page has loaded; OnLoaded pushes once the page is in.
    if (!m_loaded) return;
    QJsonObject v;
    v.insert(QStringLiteral("map_valid"), QString::number(m_valid));
    v.insert(QStringLiteral("map_x"), Number(m_x));
    v.insert(QStringLiteral("map_y"), Number(m_y));
    v.insert(QStringLiteral("map_direction"), Number(m_direction));
    v.insert(QStringLiteral("map_jpg_num"), QString::number(m_jpgNum));
    v.insert(QStringLiteral("map_status"), m_status);
    v.insert(QStringLiteral("map_speed"), Number(m_speed));
    v.insert(QStringLiteral("map_showInfo"), QString::number(m_showInfo));
    v.insert(QStringLiteral("m_language"), m_options.language);
    v.insert(QStringLiteral("start_lat"),
             m_options.china ? QStringLiteral("22.541327324575") : QStringLiteral("25.051871"));
    v.insert(QStringLiteral("start_lng"),
             m_options.china ? QStringLiteral("113.93383441936") : QStringLiteral("121.528403"));
    v.insert(QStringLiteral("flag_draw"), QString::number(m_flagDraw));
    v.insert(QStringLiteral("m_recMidindx"), QString::number(m_recMidindx));
    // Values travel as JSON: nothing in them is read as script.
    const QString json = QString::fromUtf8(QJsonDocument(v).toJson(QJsonDocument::Compact));
    // Elements missing from the page are skipped.
    m_web->Run(QStringLiteral("(function(v){for (var k in v) {"
                              "var e = document.getElementById(k);"
                              "if (e) e.value = v[k];}})(%1);")
                   .arg(json));
}

// Every recording of the clip marks its harsh events at the track points of
// their frames (the frames count on across the clip, as the track does).
void CGoogleMapDlg::PushMarks() {
    // Old marks are dropped even when no new ones can be found, so the page gets an empty list.
    m_marks.clear();
    const bool read = static_cast<bool>(m_source.readTrack);
    if (m_first >= 0 && (read || m_source.harshFrames)) {
        const std::vector<uint32_t> counts = TrackFrameCounts();
        std::vector<uint32_t> frames;
        for (int i = 0; i < m_count; ++i) {
            // The offset JpgNum gives frame 0 of the (i+1)-th recording; adding it to a frame
            // places that frame in clip-wide numbering.
            const uint32_t before = MapTrack::JpgNum(counts, i + 1, 0);
            const auto index = static_cast<size_t>(i);
            const std::vector<int> harsh =
                !read ? m_source.harshFrames(m_first + i, m_options.harshThresholdG)
                : index < m_trackData.HarshFrames.size() ? m_trackData.HarshFrames[index]
                                                         : std::vector<int>{};
            // Only the low 16 bits of each frame are kept; with an offset of 1200, frame 35
            // becomes 1235.
            for (int f : harsh) frames.push_back(before + static_cast<uint32_t>(f & 0xFFFF));
        }
        m_marks = m_track.PointsAtFrames(frames);
    }
    if (!m_loaded) return;
    QJsonArray marks;
    for (int i : m_marks) {
        const MapTrackPoint& p = m_track.Points()[static_cast<size_t>(i)];
        // Each mark goes to the page as a [latitude, longitude] pair.
        marks.append(QJsonArray{p.Latitude, p.Longitude});
    }
    const QString json = QString::fromUtf8(QJsonDocument(marks).toJson(QJsonDocument::Compact));
    m_web->Run(QStringLiteral("if (typeof SetMarks === 'function') SetMarks(%1);").arg(json));
}

// ---------------------------------------------------------- page calls

QVariantList CGoogleMapDlg::TrackArray() {
    // Page-called; it returns empty with no current recording, because current is 1-based (current
    // - 1 is its record index).
    QVariantList out;
    const int current = m_source.currentRecording ? m_source.currentRecording() : 0;
    if (current <= 0 || !m_source.records) return out;
    const std::vector<FileRecord> records = m_source.records();
    std::vector<int32_t> clips;
    clips.reserve(records.size());
    for (const FileRecord& r : records) clips.push_back(r.clip);
    const MapTrackSpan span = MapTrack::Span(clips, current - 1);
    // A negative First means the span could not be found; m_first keeps its earlier value.
    if (span.First < 0) return out;
    m_first = span.First;
    m_count = span.Count;
    m_recMidindx = MapTrack::RecMidIndex(current, m_first);
    const bool read = static_cast<bool>(m_source.readTrack);
    if (read) {
        // The recordings' GPS blocks are read off the UI thread: the line is
        // drawn again when they are in (OnTrackRead).
        const std::vector<int64_t> key = SpanKey(records, m_first, m_count);
        // A change of recordings or of threshold clears the track, and starts at most one read at
        // a time; the page gets nothing until OnTrackRead asks again.
        if (key != m_trackKey || m_trackData.ThresholdG != m_options.harshThresholdG) {
            m_track = MapTrack();
            if (!m_trackReading &&
                m_source.readTrack(m_first, m_count, m_options.harshThresholdG)) {
                m_trackReading = true;
                m_readingKey = key;
            }
            return out;
        }
    }
    std::vector<MapTrackRecording> recordings;
    for (int i = m_first; i < m_first + m_count; ++i) {
        MapTrackRecording rec;
        rec.Frames = records[static_cast<size_t>(i)].frames;
        const auto index = static_cast<size_t>(i - m_first);
        // Read points are indexed from the span's start; a recording beyond the read data gets no
        // points.
        if (read && index < m_trackData.Points.size())
            rec.Points = m_trackData.Points[index];
        else if (!read && m_source.gpsPoints)
            rec.Points = m_source.gpsPoints(i);
        recordings.push_back(std::move(rec));
    }
    m_track = MapTrack::Build(recordings, m_recMidindx);
    // The marks follow the new track, after the page has its lines.
    QTimer::singleShot(0, this, &CGoogleMapDlg::PushMarks);
    const std::vector<double> flat = m_track.Flat();
    out.reserve(static_cast<int>(flat.size()));
    for (size_t i = 0; i < flat.size(); ++i) {
        // Every third value, and the one right after the last point's triple, goes as an unsigned
        // integer; with 2 points, indexes 2, 5 and 6 are whole.
        const bool whole = i % 3 == 2 || i == m_track.Points().size() * 3;
        if (whole)
            out.append(QVariant::fromValue(static_cast<uint>(flat[i])));
        else
            out.append(flat[i]);
    }
    return out;
}

std::vector<int64_t> CGoogleMapDlg::SpanKey(const std::vector<FileRecord>& records, int first,
                                            int count) {
    std::vector<int64_t> key;
    for (int i = first; i < first + count && i < static_cast<int>(records.size()); ++i) {
        const FileRecord& r = records[static_cast<size_t>(i)];
        // Three values per recording, so a change in start time, frame count or slot of any
        // recording gives a new key.
        key.insert(key.end(), {r.startTime, r.frames, r.slot});
    }
    return key;
}

void CGoogleMapDlg::OnTrackRead(const msg::ClipTrackData& track) {
    // Results that arrive when no read is pending are ignored.
    if (!m_trackReading) return;
    m_trackReading = false;
    // A read that failed leaves the line undrawn until it is asked for again.
    if (track.First < 0) return;
    m_trackData = track;
    m_trackKey = m_readingKey;
    // With the key now matching, the page's Createline finds the read data.
    CallPageFunction(QStringLiteral("Createline"));
}

QString CGoogleMapDlg::JpgNumText() {
    return QString::number(m_jpgNum);
}

QString CGoogleMapDlg::RecMidIndexText() {
    // Recomputed from the current recording when a span exists; otherwise the last value is
    // returned.
    if (m_first >= 0 && m_source.currentRecording)
        m_recMidindx = MapTrack::RecMidIndex(m_source.currentRecording(), m_first);
    return QString::number(m_recMidindx);
}

void CGoogleMapDlg::TrackClicked(double latitude, double longitude) {
    const int nearest = m_track.Nearest(latitude, longitude);
    // Nothing happens when no point is near, or before a span is known.
    if (nearest < 0 || m_first < 0) return;
    const MapTrackPoint& p = m_track.Points()[static_cast<size_t>(nearest)];
    const MapTrackPosition pos = MapTrack::Locate(TrackFrameCounts(), p.Frame);
    if (pos.Recording < 0) return;
    // The recording index is made absolute by adding the span's first record.
    emit seekRequested(m_first + pos.Recording, pos.Frame);
}

// --------------------------------------------------------------- window

void CGoogleMapDlg::closeEvent(QCloseEvent* event) {
    // The owner closes and destroys the window.
    event->ignore();
    // The window stays open; the owner decides on the closed signal.
    emit closed();
}

bool CGoogleMapDlg::eventFilter(QObject* watched, QEvent* event) {
    // New children of the view are watched as they appear, so mouse events reach this filter from
    // whatever child draws the page.
    if (event->type() == QEvent::ChildAdded && watched == View()) {
        if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    }
    // Any double click on the view or a watched child asks for a dock toggle; the base filter's
    // result then lets the event go on to the page.
    if (event->type() == QEvent::MouseButtonDblClick) emit dockToggleRequested();
    return QWidget::eventFilter(watched, event);
}

}  // namespace zr::app
