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
#include <optional>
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
#include "app/CRecordModel.h"
#include "app/CRecordSelection.h"
#include "app/CSkinButton.h"
#include "app/CVideoDisplay.h"
#include "app/CWindowActions.h"
#include "app/CWindowBackdrop.h"
#include "app/CommandIds.h"
#include "app/CommandState.h"
#include "engine/UiMessages.h"
#include "player/PlaySpeed.h"

namespace zr {
class ZRCtrl;
class MediaPlayCtrl;
}  // namespace zr

namespace zr::app {

class CIncidentTools;
class CMapController;

class CZURIZODlg : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kNormalSpeed = speed::kNormal;
    static constexpr int kMaxSpeed = speed::kFastest;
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
    // The start-up search: the first of `drives` that opens with the saved
    // password is opened as the card. The password checks run on the job
    // runner; Init searches the removable drives.
    void ScanDrivesAtStartUp(std::vector<std::string> drives);

    // The source dialog of the Open button: returns true when the user chose
    // a source (it sets the source kind and the lists through the setters).
    using SourceDialog = std::function<bool(CZURIZODlg&)>;
    void SetSourceDialog(SourceDialog dialog) { m_sourceDialog = std::move(dialog); }
    void SetSourceType(SourceKind kind) { m_source = kind; }
    void SetCardDrives(std::vector<std::string> drives) { m_cardDrives = std::move(drives); }
    void SetDroppedFiles(std::vector<std::string> files) { m_droppedFiles = std::move(files); }
    void SetPassword(const std::string& password) { m_password = password; }
    // Hooks of the dialogs and group commands.
    bool PasswordNeeded() const { return m_passwordNeeded; }
    void SetPasswordNeeded(bool needed) { m_passwordNeeded = needed; }
    const std::vector<std::string>& CardDrives() const { return m_cardDrives; }
    const std::vector<std::string>& DroppedFiles() const { return m_droppedFiles; }
    void SetDevicePath(const std::string& path) { m_devicePath = path; }
    void SetJobRunning(bool running);
    void ApplyButtonState(ButtonState state) { SetButtonState(state); }
    // After a job: the buttons of the open source (or of none).
    void RestoreSourceState() { SetButtonState(StateOfSource(m_source)); }
    // Asks whether to stop the running job; true when none runs or the user
    // agreed (the job is then stopped).
    bool ConfirmStopJob();
    void ResetSource() { ResetAfterFailedOpen(); }
    void ClearFileRecords() { ClearRecords(); }
    // Fills records, list and grid again after a job changed the source.
    bool RefillFileList(int fileCount);
    // Re-reads every text after a language change.
    void Retranslate();

    // A command for the map window ("ready", "pause", "stop", "setmark",
    // "Createline", "refresh"); nothing while it is closed.
    void MapCommand(const QString& command);
    CMapController* MapController() const { return m_mapCtrl; }
    CIncidentTools* IncidentTools() const { return m_incident; }
    int ShowInfo() const { return m_showInfo; }

    // Commands of buttons, menus and keys: runs the command's action when it
    // is enabled.
    void OnCommand(int command);
    // The window's actions, one per command (other windows add theirs).
    CWindowActions& Actions() { return m_actions; }
    // Sets every command's enabled state from the window's state.
    void RefreshCommands();
    // Dispatches every pending message except the play-next notices of the
    // old playback, which are dropped.
    void DispatchPendingDropPlayNext();

    // Slider notices (the seek slider moving and released, volume released).
    void OnSeekMoving(int position);
    void OnSeekReleased();
    void OnVolumeReleased();

    void ToggleFullScreen(CVideoDisplay* display);
    // The context menu for the current view (shown by a right click on a
    // display); its items are the commands' actions.
    QMenu* PrepareContextMenu();

    // State, for the tests and the layout.
    ButtonState CurrentButtonState() const { return m_buttonState; }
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
    // Whether a card is being looked for or opened (its catalogue read) on
    // the job runner.
    bool CardOpening() const { return m_cardOpening.has_value() || m_cardSearching; }
    // The source is read again on the job runner after a job changed it:
    // nothing may open, stop or play until it ends. EndSourceReload is
    // false when the card went away meanwhile (the window was reset).
    void BeginSourceReload();
    bool EndSourceReload();
    bool SourceReloading() const { return m_reloading; }
    // Makes recording `index` (0-based) current and ready. The player opens
    // it on its own thread while the window goes on; until it is open the
    // commands that would play it wait (RecordingOpening).
    void OpenRecording(int index);
    bool RecordingOpening() const { return m_recordingOpening; }
    // Runs `step` once the recording being opened is ready, at once when none
    // is opening; dropped when the source closes first.
    void WhenRecordingReady(std::function<void()> step);
    // A click on the map's track or a step to an event: recording `index`
    // becomes current (opened first when it is another) at frame `frame`.
    void SeekTrack(int index, int frame);
    SourceKind SourceType() const { return m_source; }
    bool Muted() const { return m_muted; }
    int FileCount() const { return m_fileCount; }
    // 0-based current recording, -1 when none.
    int CurrentIndex() const { return m_records.CurFile() - 1; }
    const QString& Status() const { return m_status; }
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
    // What the grid and the list show (with the clips' marks) and the
    // current recording that both highlight.
    CRecordModel& RecordModel() { return m_recordModel; }
    const CRecordModel& RecordModel() const { return m_recordModel; }
    CRecordSelection& Selection() { return m_selection; }
    const CObjLayout& Layout() const { return m_layout; }
    QProgressBar* ProgressBar() const { return m_progress; }
    CVideoDisplay* Display(int channel) const { return m_display[channel]; }
    // The engine's messages arrive here as signals, on the UI thread.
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
    // The card's last format did not finish and the user asked to format it
    // again: the toolbox formats `drive` ("E:").
    void formatAgainRequested(const QString& drive);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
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
    void CreateActions();
    void RetranslateActions();
    void BindKeys();
    void RunCommand(int command);
    void SeekBySeconds(double seconds);
    void StepFrame(int frames);
    void SeekToEnd(bool end);
    void MoveRecording(int step);
    void ToggleMute();
    void LeaveFullScreen();
    int CurrentFrame() const;
    void SetTip(int id, const QString& text);
    void BindLayout();
    void OnRecordingChosen(int index, int moveMode);
    void OnRecordingActivated(int index);
    // Starts the open of recording `index`, then the seek to `seekFrame` when
    // it is not negative; `stopFirst` stops playback first as Stop does.
    void StartRecordingOpen(int index, int seekFrame, bool stopFirst);
    void OnRecordingOpened(const msg::RecordingOpenReport& report);
    // Plays the current recording, once it is open when it is opening.
    void PlayOnceOpen();
    // The source closes: an open asked for is no longer waited for.
    void ForgetRecordingOpen();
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
    void CloseOpenSourceIfAny();
    void ClearSourceState();
    bool LoadList();
    // Starts the card open on the job runner: false (after saying why) when
    // it could not start.
    bool StartCardOpen(OpenFrom from);
    void OnCardOpened(const msg::CardOpenReport& report);
    bool ShowCardOpenResult(OpenFrom from, const msg::CardOpenReport& report);
    void FinishOpen(OpenFrom from);
    void ResetAfterFailedOpen();
    // Asks whether to format a card whose last format did not finish.
    void OfferFormatAgain(const std::string& drive, int32_t question);
    void Warn(int textId);
    void Warn(const QString& text);
    void Inform(int textId);
    // The open card's drive went away: close the source and say so.
    void CloseRemovedCard(char letter);

    void SetButtonState(ButtonState state);
    void UpdatePlayButton();
    void TogglePause();
    void DoStop();
    void ChangeSpeed(int delta);
    void BackToNormalSpeed();
    void DoSnapshot();
    // True (after saying why) when the current position has no picture.
    bool SnapshotRefused();
    void SetRepeatOff();
    void ToggleRepeat();
    void ToggleRotation();
    void ToggleRatio();
    void SetViewMode(int mode);
    // The engine's messages this window handles.
    void ConnectMessages();
    void OnPlayNext(int index);
    void OnPlayIdle();
    void OnFramePos(int frame);
    void OnTrackLength(int frames);
    void OnTrackApply();
    void OnGSensorInfo(const msg::GSensorInfo& info);
    void OnGSensorSamples(const std::vector<GSensorValue>& samples);
    void OnDockToggle(int dialogId);
    void OnGpsClear();
    void FreeGSensorCopy();
    void ToggleGSensor();
    CGSensorHost::Stored StoredGSensor() const;
    void ShowInfoPanel(bool shown);
    void OnGpsInfo(const msg::GpsNotice& gps);
    int GSensorCursorX() const;
    bool SourceOpen() const { return m_source != SourceKind::None; }
    bool RecordingLoaded() const;
    void OnCardSearchEnded(const msg::PasswordScan& found);
    void CreateMapController();
    void OpenMapAtStart();

    CQtNotifier m_notifier;
    CWindowActions m_actions;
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
    CRecordModel m_recordModel{m_records};
    CRecordSelection m_selection{m_records};
    CObjLayout m_layout;
    std::unique_ptr<CGSensorHost> m_gsensorHost;
    CGpsPanel* m_gpsPanel = nullptr;
    QProgressBar* m_progress = nullptr;
    QMenu* m_popup0 = nullptr;
    QMenu* m_popup1 = nullptr;
    SourceDialog m_sourceDialog;

    SourceKind m_source = SourceKind::Card;
    bool m_paused = true;
    int m_speedIndex = speed::kNormal;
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
    // Where the card open under way came from; none while no card opens.
    std::optional<OpenFrom> m_cardOpening;
    bool m_removedWhileOpening = false;
    bool m_reloading = false;
    // The open of a chosen recording runs on the player's opener thread: the
    // serial of the last one asked for (0 none), whether it is under way,
    // and a source given meanwhile, opened once it has ended.
    uint64_t m_openSerial = 0;
    bool m_recordingOpening = false;
    bool m_playAfterOpen = false;  // a double click or a step while playing
    std::function<void()> m_afterRecordingOpen;
    std::vector<std::function<void()>> m_whenRecordingReady;
    // The start-up search runs; sources given meanwhile wait for its end and
    // then win over the card it found, as do files dropped meanwhile.
    bool m_cardSearching = false;
    std::optional<QStringList> m_sourcesAfterSearch;
    bool m_searchSuperseded = false;  // files dropped meanwhile: the card found waits
    ButtonState m_buttonState = ButtonState::StartUp;
    bool m_muted = false;
    int m_volumeBeforeMute = 0;
    int m_fileCount = 0;
    QString m_status;
    std::string m_password;
    bool m_passwordNeeded = false;
    std::vector<std::string> m_cardDrives;
    std::vector<std::string> m_droppedFiles;
    std::string m_devicePath;
    int m_pendingSeekMax = 0;
    int m_gsensorLen = 0;
    std::vector<uint8_t> m_gsensorData;
    int m_lastGpsFrame = -1;
    bool m_shutDown = false;
    bool m_mapStarted = false;
    bool m_gsensorAtStart = false;  // the strip opens once the window is shown  // the start-up
                                    // opening of the map is done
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
