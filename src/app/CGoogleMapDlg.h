#pragma once
// The map window: a web page (normal or China map) in a web view (Qt
// WebEngine, loaded with the map module when the first map window opens).
// The window writes the page's hidden inputs; the page calls back over the
// web channel (CMapBridge) for the track and the current frame. A banner
// above the page tells when the tiles cannot come; the page draws the track
// and the marker all the same.
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/CMapBridge.h"
#include "app/MapWebView.h"
#include "container/GSensorEvents.h"
#include "container/GSensorRecord.h"
#include "container/GpsRecord.h"
#include "engine/MapTrack.h"
#include "engine/UiMessages.h"
#include "player/ClipBuilder.h"

class QLabel;

namespace zr::app {

class CMapNetworkCheck;
class MapWebView;

class CGoogleMapDlg : public QWidget, private CMapBridge::Handler {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 165;

    // Where the track comes from: the main window's records and current
    // recording, and each recording's GPS points.
    struct TrackSource {
        std::function<int()> currentRecording;  // 1-based, 0 when none
        std::function<std::vector<FileRecord>()> records;
        std::function<std::vector<GPSPoint>(int index)> gpsPoints;
        // Frames of a recording's harsh braking and impacts.
        std::function<std::vector<int>(int index, double thresholdG)> harshFrames;
        // Starts reading both for `count` recordings from `first` off the UI
        // thread; the answer comes to OnTrackRead. False when it cannot
        // start now. When set, the two above are not used.
        std::function<bool(int first, int count, double thresholdG)> readTrack;
    };
    struct Options {
        bool china = false;
        int showInfo = 0;
        QString tileUrl;
        QString tileAttribution;
        QString language;
        double harshThresholdG = kDefaultHarshThresholdG;  // marks on the track
    };

    CGoogleMapDlg(TrackSource source, Options options, QWidget* parent = nullptr);
    ~CGoogleMapDlg() override;

    // How the map's web view is set up: tiles cached under
    // $XDG_CACHE_HOME/zurizo/, requests naming the program and its version.
    static MapWebView::Config WebConfig();
    // Prepares Qt WebEngine before its first use (as root Chromium's sandbox
    // cannot run; it is turned off there).
    static void PrepareWebEngine();
    static QString CacheFolder();

    // Commands of the main window.
    void Reset();
    void Pause() { SetStatus(QStringLiteral("pause")); }
    void Stop() { SetStatus(QStringLiteral("stop")); }
    void SetMark() { SetStatus(QStringLiteral("setmark")); }
    // "ready", "pause", "stop", "setmark", "Createline" or "refresh".
    void Command(const QString& command);
    // Calls a function of the page's script by name (letters, digits, '_').
    bool CallPageFunction(const QString& name);
    // One GPS notice. False when it was dropped because the
    // page navigated away (the owner reopens the window then).
    bool GpsUpdate(const msg::GpsNotice& gps, int showInfo);

    // A clip's track data read off the UI thread: the page is asked to
    // draw its line again, which then finds them.
    void OnTrackRead(const msg::ClipTrackData& track);
    bool TrackReading() const { return m_trackReading; }

    // The track points of the clip's harsh braking and impacts, as the page
    // last got them (set with each new track).
    const std::vector<int>& Marks() const { return m_marks; }

    // Shows warning text `textId` as a banner above the map (0 hides it).
    void ShowBanner(int textId);
    int BannerText() const { return m_bannerText; }
    QLabel* Banner() const { return m_banner; }
    // The page's view (null when the map module could not be loaded).
    QWidget* View() const;
    CMapNetworkCheck* NetworkCheck() const { return m_check; }
    bool PageLoaded() const { return m_loaded; }
    bool China() const { return m_options.china; }

    // The bound values, as the page sees them after the next push.
    const QString& Status() const { return m_status; }
    double X() const { return m_x; }
    double Y() const { return m_y; }
    int Valid() const { return m_valid; }
    uint32_t JpgNum() const { return m_jpgNum; }
    int RecMidIndex() const { return m_recMidindx; }
    int TrackFirst() const { return m_first; }
    const MapTrack& Track() const { return m_track; }

  signals:
    void closed();
    void dockToggleRequested();
    void reopenRequested();                    // the page navigated away
    void seekRequested(int index, int frame);  // a click on the track
    void pageLoaded(bool ok);

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // CMapBridge::Handler
    QVariantList TrackArray() override;
    QString JpgNumText() override;
    QString RecMidIndexText() override;
    void TrackClicked(double latitude, double longitude) override;

    void SetStatus(const QString& status);
    void PushValues();
    bool NavigatedAway() const;
    std::vector<uint32_t> TrackFrameCounts() const;
    void PushMarks();
    // What the track data were read for: each recording's start, frames and
    // slot from m_first on (another source or clip has another key).
    static std::vector<int64_t> SpanKey(const std::vector<FileRecord>& records, int first,
                                        int count);

    TrackSource m_source;
    Options m_options;
    MapWebView* m_web = nullptr;  // owned by its widget, a child of this window
    CMapBridge* m_bridge = nullptr;
    QLabel* m_banner = nullptr;
    CMapNetworkCheck* m_check = nullptr;
    int m_bannerText = 0;
    bool m_loaded = false;

    // The page's bound values.
    int m_valid = 1;
    double m_x = 0;
    double m_y = 0;
    double m_direction = 0;
    double m_speed = 0;
    uint32_t m_jpgNum = 0;
    QString m_status = QStringLiteral("init");
    int m_showInfo = 0;
    int m_flagDraw = 1;
    int m_recMidindx = 0;
    // The track: first catalogue index (-1 until built), its recordings' count.
    int m_first = -1;
    int m_count = 0;
    MapTrack m_track;
    // The track points that mark the clip's harsh events.
    std::vector<int> m_marks;
    // The track data read off the UI thread, the span they belong to and
    // the span of the read under way.
    msg::ClipTrackData m_trackData;
    std::vector<int64_t> m_trackKey;
    std::vector<int64_t> m_readingKey;
    bool m_trackReading = false;
};

}  // namespace zr::app
