#pragma once
// The main window's map routines: opens and closes the map window (with the
// GPS panel flag ShowInfo turned over on every open), keeps the layout's map
// item in step, docks it, forwards the GPS notifications and the playback
// commands to it, switches the map provider for positions in Taiwan, and
// turns a click on the track into a seek.
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/CGoogleMapDlg.h"
#include "engine/UiMessages.h"

namespace zr::app {

class CObjLayout;

class CMapController : public QObject {
    Q_OBJECT
  public:
    // What the controller needs of the main window.
    struct Host {
        QWidget* window = nullptr;
        CObjLayout* layout = nullptr;
        int* showInfo = nullptr;  // the window's ShowInfo flag
        std::function<void(bool shown)> showGpsPanel;
        std::function<int()> viewMode;
        // Makes recording `index` (0-based) current and plays from `frame`.
        std::function<void(int index, int frame)> seek;
        CGoogleMapDlg::TrackSource track;
    };

    CMapController(Host host, QObject* parent = nullptr);
    ~CMapController() override;

    // Provider 0 normal map, 1 China map; the settings' Select.
    void SetProvider(int select) { m_select = select; }
    int Provider() const { return m_select; }
    // The toolbox's choice: an open map opens again on the chosen page.
    void ChooseProvider(int select);

    // The map routine with open: ShowInfo turns over; when it became 1 the
    // panel is shown and the window opens (it shows its own warning when the
    // tiles cannot come).
    void Open();
    // The map routine with close.
    void Close();
    // Button 1115: close when open, else open.
    void Toggle();
    // Button 1122 and a dock toggle of the map window.
    void ToggleDock();
    // One GPS notice of the frame shown.
    void OnGpsInfo(const msg::GpsNotice& gps);
    // The clip's track data the open window asked for.
    void OnTrackRead(const msg::ClipTrackData& track);
    // "ready", "pause", "stop", "setmark", "Createline", "refresh".
    void Command(const QString& command);

    CGoogleMapDlg* Window() const { return m_map; }
    bool IsOpen() const { return m_map != nullptr; }

  private:
    void CreateWindow();
    void DestroyWindow();
    void Reopen();
    void Relayout();

    Host m_host;
    QPointer<CGoogleMapDlg> m_map;
    int m_select = 0;
};

}  // namespace zr::app
