#pragma once
// The main window: a frameless window holding the two video displays, the
// control buttons, the seek and volume sliders and the job progress bar. It
// turns user input into facade calls and the engine's messages into changes
// of what it shows. Everything here runs on the UI thread.
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CAppSettings.h"
#include "app/CBitmapSlider.h"
#include "app/CFileListCtrl.h"
#include "app/CFileRecords.h"
#include "app/CGSensorHost.h"
#include "app/CGpsPanel.h"
#include "app/CObjLayout.h"
#include "app/CQtNotifier.h"
#include "app/CRecordGrid.h"
#include "app/CSkinButton.h"
#include "app/CVideoDisplay.h"
#include "app/CWindowBackdrop.h"
#include "engine/UiMessages.h"

namespace zr {
class ZRCtrl;
class MediaPlayCtrl;
}  // namespace zr

namespace zr::app {

// Control and command numbers of the window.
namespace id {
constexpr int kOpen = 32786;
constexpr int kStop = 1001;
constexpr int kPause = 1002;
constexpr int kSave = 1003;
constexpr int kSnapshot = 1004;
constexpr int kSlow = 1095;
constexpr int kFast = 1096;
constexpr int kSetting = 1014;
constexpr int kExit = 1011;
constexpr int kMin = 1015;
constexpr int kProgress = 1010;
constexpr int kGrid = 1033;
constexpr int kList = 1034;
constexpr int kSeekSlider = 1088;
constexpr int kVolumeSlider = 1090;
constexpr int kDelete = 1112;
constexpr int kUnlock = 1113;
constexpr int kGSensor = 1114;
constexpr int kMap = 1115;
constexpr int kViewLarge = 1116;
constexpr int kViewMedium = 1117;
constexpr int kViewSmall = 1118;
constexpr int kSpeedKmh = 1119;
constexpr int kSpeedMph = 1120;
constexpr int kRepair = 1121;
constexpr int kMapDock = 1122;
constexpr int kGSensorDock = 1123;
constexpr int kKml = 1124;
constexpr int kRotation = 1125;
constexpr int kRepeat = 1126;
constexpr int kColour = 1127;
// Dialog number of the G-sensor graph in message 8042.
constexpr int kGSensorDialog = 183;
// Context menu commands.
constexpr int kMenuPause = 32860;
constexpr int kMenuStop = 32861;
constexpr int kMenuOpen = 32862;
constexpr int kMenuSnapshot = 32863;
constexpr int kMenuFast = 32864;
constexpr int kMenuSlow = 32865;
constexpr int kMenuToolbox = 32866;
constexpr int kMenuMap = 32815;
constexpr int kMenuGSensor = 32867;
constexpr int kMenuFullPause = 32819;
constexpr int kMenuFullFast = 32838;
constexpr int kMenuFullSlow = 32839;
constexpr int kMenuRatio = 32822;
constexpr int kMenuAbout = 16;
// The GPS tracks of the checked clips as GPX (beside KML).
constexpr int kMenuGpx = 32870;
}  // namespace id

class CIncidentTools;
class CMapController;

class CZURIZODlg : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kNormalSpeed = 4;
    static constexpr int kMaxSpeed = 8;
    // "The card was removed. Its recordings are closed."
    static constexpr int kCardRemovedText = 760;

    explicit CZURIZODlg(QWidget* parent = nullptr);
    ~CZURIZODlg() override;

    // Start-up after construction: controller, player, layout, drive scan.
    void Init();
    // The window's end (settings written by the owner afterwards): stops
    // playback and jobs and destroys player and controller.
    void Shutdown();

    // Opens the sources of the command line: a single card image or block
    // device as a card, anything else as a dropped list.
    void OpenFromArguments(const QStringList& sources);
    // Opens dropped files and folders as a list source.
    void OpenDropped(const QStringList& paths);
    // Opens a card image or device (registered in the disk table) as a card.
    void OpenCardSource(const QString& path);

    // The source dialog of the Open button: returns true when the user chose
    // a source (it sets the source kind and the lists through the setters).
    using SourceDialog = std::function<bool(CZURIZODlg&)>;
    void SetSourceDialog(SourceDialog dialog) { m_sourceDialog = std::move(dialog); }
    void SetSourceType(char type) { m_sourceType = type; }
    void SetCardDrives(std::vector<std::string> drives) { m_cardDrives = std::move(drives); }
    void SetDroppedFiles(std::vector<std::string> files) { m_droppedFiles = std::move(files); }
    void SetPassword(const std::string& password) { m_password = password; }
    // Hooks of the dialogs and group commands.
    bool PasswordNeeded() const { return m_passwordNeeded; }
    void SetPasswordNeeded(bool needed) { m_passwordNeeded = needed; }
    const std::vector<std::string>& CardDrives() const { return m_cardDrives; }
    const std::vector<std::string>& DroppedFiles() const { return m_droppedFiles; }
    void SetDevicePath(const std::string& path) { m_devicePath = path; }
    void SetJobRunning(bool running) { m_jobRunning = running; }
    void SetCommandEnabled(int command, bool on) { Enable(command, on); }
    void ApplyButtonState(int state) { SetButtonState(state); }
    void ResetSource() { ResetAfterFailedOpen(); }
    void ClearFileRecords() { ClearRecords(); }
    // Fills records, list and grid again after a job changed the source.
    bool RefillFileList(int fileCount);
    // Re-reads every text after a language change.
    void Retranslate();
    // Sees every engine message first; returning true consumes it (the job
    // messages go to the group commands, for instance).
    using MessageHook = std::function<bool(const UiMessage&)>;
    void SetMessageHook(MessageHook hook) { m_messageHook = std::move(hook); }

    // A command for the map window ("ready", "pause", "stop", "setmark",
    // "Createline", "refresh"); nothing while it is closed.
    void MapCommand(const QString& command);
    CMapController* MapController() const { return m_mapCtrl; }
    CIncidentTools* IncidentTools() const { return m_incident; }
    int ShowInfo() const { return m_showInfo; }

    // Commands of buttons and menus (the window's command routing).
    void OnCommand(int command);
    // The engine's messages, on the UI thread.
    intptr_t OnMessage(const UiMessage& message);
    // Dispatches every pending message except the play-next notices of the
    // old playback, which are dropped.
    void DispatchPendingDropPlayNext();

    // Slider notices (the seek slider moving and released, volume released).
    void OnSeekMoving(int position);
    void OnSeekReleased();
    void OnVolumeReleased();

    void ToggleFullScreen(CVideoDisplay* display);
    // Fills the context menu for the current state and returns it (shown by
    // a right click on a display).
    QMenu* PrepareContextMenu();

    // State, for the tests and the layout.
    int ButtonState() const { return m_buttonState; }
    bool Paused() const { return m_paused; }
    int SpeedIndex() const { return m_speedIndex; }
    int ViewMode() const { return m_viewMode; }
    int PrevViewMode() const { return m_prevViewMode; }
    bool FullScreen() const { return m_fullScreen; }
    bool Repeat() const { return m_repeat; }
    bool Rotated() const { return m_rotate180; }
    bool Ratio() const { return m_ratio; }
    bool Seeking() const { return m_seeking; }
    bool JobRunning() const { return m_jobRunning; }
    char SourceType() const { return m_sourceType; }
    int FileCount() const { return m_fileCount; }
    // 0-based current recording, -1 when none.
    int CurrentIndex() const { return m_records.CurFile() - 1; }
    const QString& Status() const { return m_status; }
    double JobProgress() const { return m_jobProgress; }
    void SetJobStep(double step) { m_jobStep = step; }
    int GSensorLength() const { return m_gsensorLen; }
    const std::vector<uint8_t>& GSensorCopy() const { return m_gsensorData; }
    int LastGpsFrame() const { return m_lastGpsFrame; }
    // The G-sensor graph and the GPS information panel.
    CGSensorHost& GSensorHost() const { return *m_gsensorHost; }
    CGpsPanel* GpsPanel() const { return m_gpsPanel; }
    bool SpeedMph() const { return m_speedMph; }
    CSkinButton* Button(int id) const;
    CBitmapSlider* SeekSlider() const { return m_seekSlider; }
    CBitmapSlider* VolumeSlider() const { return m_volumeSlider; }
    CRecordGrid* Grid() const { return m_grid; }
    CFileListCtrl* List() const { return m_list; }
    const CFileRecords& Records() const { return m_records; }
    const CObjLayout& Layout() const { return m_layout; }
    QProgressBar* ProgressBar() const { return m_progress; }
    CVideoDisplay* Display(int channel) const { return m_display[channel]; }
    CQtNotifier* MessageRoute() { return &m_notifier; }
    QMenu* ContextMenu(int popup) const { return popup == 0 ? m_popup0 : m_popup1; }
    ZRCtrl* Controller() const { return m_ctrl; }

  signals:
    // The about item of the context menu (the about box belongs to its own
    // dialog).
    void aboutRequested();
    // Commands whose windows plug in later (toolbox, map, G-sensor, colour,
    // group jobs): the window routes them here.
    void commandRouted(int command);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void UpdateVolumeIcon();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    enum class OpenFrom { Button, Drop, StartUp, Arguments };

    void CreateControls();
    CSkinButton* AddButton(int id);
    void SetTip(int id, const QString& text);
    void BindLayout();
    void OnRecordingChosen(int index, int moveMode);
    void OnRecordingActivated(int index);
    bool FillFileList();
    void ClearRecords();
    void ReadSettings();
    void WriteSettings();
    void CreateContextMenus();
    void CreateIncidentTools();
    void SetButtonTips();
    void PlaceControls();
    void ShowContextMenu(CVideoDisplay* display, const QPoint& globalPos);

    void OpenSource(OpenFrom from);
    void CloseOpenSource();
    void ClearSourceState();
    bool LoadList();
    bool LoadCard(OpenFrom from);
    void FinishOpen(OpenFrom from);
    void ResetAfterFailedOpen();
    void PassTimeZone();
    void Warn(int textId);
    void Warn(const QString& text);
    void Inform(int textId);
    // The open card's drive went away: close the source and say so.
    void CloseRemovedCard(char letter);

    void SetButtonState(int state);
    void Enable(int id, bool on);
    void UpdatePlayButton();
    void TogglePause();
    void DoStop();
    void ChangeSpeed(int delta);
    void DoSnapshot();
    void SetRepeatOff();
    void ToggleRepeat();
    void ToggleRotation();
    void ToggleRatio();
    void SetViewMode(int mode);
    void OnPlayNext(int index);
    void OnPlayIdle();
    void OnJobFinished();
    void OnError(intptr_t code);
    void OnFramePos(intptr_t frame);
    void FreeGSensorCopy();
    void ToggleGSensor();
    CGSensorHost::Stored StoredGSensor() const;
    void ShowInfoPanel(bool shown);
    void OnGpsInfo(const msg::GpsNotice& gps);
    int GSensorCursorX() const;
    bool SourceOpen() const { return m_sourceType == 'C' || m_sourceType == 'L'; }
    bool RecordingLoaded() const;
    void ScanDrivesAtStartUp();
    void CreateMapController();
    void OpenMapAtStart();
    void SeekTrack(int index, int frame);

    CQtNotifier m_notifier;
    ZRCtrl* m_ctrl = nullptr;
    MediaPlayCtrl* m_playCtrl = nullptr;
    CVideoDisplay* m_display[2] = {nullptr, nullptr};
    std::map<int, CSkinButton*> m_buttons;
    CBitmapSlider* m_seekSlider = nullptr;
    CBitmapSlider* m_volumeSlider = nullptr;
    QLabel* m_volumeIcon = nullptr;
    CWindowBackdrop m_backdrop;
    CRecordGrid* m_grid = nullptr;
    CFileListCtrl* m_list = nullptr;
    CFileRecords m_records;
    CObjLayout m_layout;
    std::unique_ptr<CGSensorHost> m_gsensorHost;
    CGpsPanel* m_gpsPanel = nullptr;
    QProgressBar* m_progress = nullptr;
    QMenu* m_popup0 = nullptr;
    QMenu* m_popup1 = nullptr;
    SourceDialog m_sourceDialog;
    MessageHook m_messageHook;

    char m_sourceType = 'C';
    bool m_paused = true;
    int m_speedIndex = kNormalSpeed;
    bool m_seeking = false;
    bool m_pausedBeforeSeek = true;
    bool m_pauseForSwitch = false;
    int m_viewMode = 2;
    int m_prevViewMode = 2;
    bool m_repeat = false;
    bool m_rotate180 = false;
    bool m_ratio = true;
    bool m_fullScreen = false;
    QRect m_displayRectBeforeFullScreen;
    bool m_jobRunning = false;
    int m_buttonState = 0;
    int m_fileCount = 0;
    QString m_status;
    std::string m_password;
    bool m_passwordNeeded = false;
    std::vector<std::string> m_cardDrives;
    std::vector<std::string> m_droppedFiles;
    std::string m_devicePath;
    double m_jobProgress = 0;
    double m_jobStep = 0;
    int m_pendingSeekMax = 0;
    int m_gsensorLen = 0;
    std::vector<uint8_t> m_gsensorData;
    int m_lastGpsFrame = -1;
    bool m_shutDown = false;
    bool m_mapStarted = false;  // the start-up opening of the map is done
    bool m_settingsWritten = false;
    bool m_speedMph = false;
    int m_showInfo = 0;
    CMapController* m_mapCtrl = nullptr;
    CIncidentTools* m_incident = nullptr;  // events, marks and export
    CAppSettings::WindowSettings m_windowSettings;

    // Dragging the background moves the window.
    bool m_dragging = false;
    QPoint m_dragOffset;
};

}  // namespace zr::app
