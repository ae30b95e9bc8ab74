#include "app/CZURIZODlg.h"
#include "app/CDiskEvents.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "app/CAppSettings.h"
#include "app/CFileChooser.h"
#include "app/CIncidentTools.h"
#include "app/CMapController.h"
#include "app/CMessageBox.h"
#include "app/DiskHint.h"
#include "app/LoadText.h"
#include "app/SkinPictures.h"
#include "app/TextIds.h"
#include "app/Utf8.h"
#include "platform/CardDrives.h"
#include "platform/DiskTable.h"
#include "platform/Trace.h"
#include "player/MediaPlayCtrl.h"
#include "player/PresentationContexts.h"
#include "player/RecordingReach.h"
#include "player/ZR.h"
#include "player/ZRCtrl.h"
#include "storage/CardOpener.h"

namespace zr::app {
namespace {

constexpr int kFilesKind = 1;
constexpr int kCardKind = 2;
constexpr int kVolumeLevels = 10;
// Without a picture to wait for, the map opens this long after the start.
constexpr int kMapStartDelayMs = 1500;

// What presents the channels: the renderers publishing into the displays'
// frame buffers, and the sound output.
void InstallPresentation() {
    ZRCtrl::SetContextFactory(PresentationContexts::Factory());
}

}  // namespace

CZURIZODlg::CZURIZODlg(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("ZURIZO Player"));
    setAccessibleName(QStringLiteral("ZURIZO Player"));
    setAcceptDrops(true);
    ConnectMessages();
    // The language first: every text below comes from its table.
    CAppSettings().LoadLanguageSetting();
    if (IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
    CreateControls();
    CreateActions();
    BindKeys();
    CreateContextMenus();
    SetButtonTips();
    BindLayout();
    // Space, Escape and Enter reach the window whatever child has the focus.
    qApp->installEventFilter(this);
}

CZURIZODlg::~CZURIZODlg() {
    qApp->removeEventFilter(this);
    Shutdown();
    // A display in full screen has no parent: it is ours to delete.
    for (CVideoDisplay* d : m_display)
        if (d && !d->parent()) delete d;
}

CSkinButton* CZURIZODlg::AddButton(int buttonId) {
    auto* b = new CSkinButton(buttonId, this);
    b->setObjectName(QStringLiteral("button%1").arg(buttonId));
    m_buttons[buttonId] = b;
    return b;
}

void CZURIZODlg::CreateControls() {
    for (int c = 0; c < 2; ++c) {
        m_display[c] = new CVideoDisplay(c, this);
        connect(m_display[c], &CVideoDisplay::doubleClicked, this, &CZURIZODlg::ToggleFullScreen);
        connect(m_display[c], &CVideoDisplay::contextMenuAt, this, &CZURIZODlg::ShowContextMenu);
    }
    // The recordings are side by side in one picture: the second display
    // exists for the renderer of the second channel but is not laid out.
    m_display[1]->hide();

    for (int bid : {id::kOpen,       id::kStop,        id::kPause,    id::kSave,     id::kSnapshot,
                    id::kSlow,       id::kFast,        id::kSetting,  id::kExit,     id::kMin,
                    id::kDelete,     id::kUnlock,      id::kGSensor,  id::kMap,      id::kViewLarge,
                    id::kViewMedium, id::kViewSmall,   id::kSpeedKmh, id::kSpeedMph, id::kRepair,
                    id::kMapDock,    id::kGSensorDock, id::kKml,      id::kRotation, id::kRepeat,
                    id::kColour})
        AddButton(bid);
    Button(id::kRepeat)->setCheckable(true);

    m_seekSlider = new CBitmapSlider(id::kSeekSlider, this);
    m_seekSlider->setObjectName(QStringLiteral("seekSlider"));
    m_seekSlider->setRange(0, 0);
    m_seekSlider->setEnabled(false);
    connect(m_seekSlider, &CBitmapSlider::moving, this, &CZURIZODlg::OnSeekMoving);
    connect(m_seekSlider, &CBitmapSlider::released, this, [this] { OnSeekReleased(); });

    m_volumeSlider = new CBitmapSlider(id::kVolumeSlider, this);
    m_volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    m_volumeSlider->setRange(0, kVolumeLevels);
    m_volumeSlider->setValue(kVolumeLevels);
    m_volumeSlider->setEnabled(false);
    connect(m_volumeSlider, &CBitmapSlider::released, this, [this] { OnVolumeReleased(); });
    m_volumeIcon = new QLabel(this);
    m_volumeIcon->setObjectName(QStringLiteral("volumeIcon"));
    UpdateVolumeIcon();

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->hide();

    m_grid = new CRecordGrid(this);
    m_list = new CFileListCtrl(this);
    // Both read one model and show one selection: a click in either moves
    // the current recording, and the other follows it.
    m_grid->SetModel(&m_recordModel, &m_selection);
    m_list->SetModel(&m_recordModel, &m_selection);
    // A click in the grid or the list switches repeat off.
    auto repeatOff = [this] {
        if (m_repeat) SetRepeatOff();
    };
    connect(m_grid, &CRecordGrid::userClick, this, repeatOff);
    connect(m_list, &CFileListCtrl::userClick, this, repeatOff);
    connect(m_grid, &CRecordGrid::recordingChosen, this, &CZURIZODlg::OnRecordingChosen);
    connect(m_list, &CFileListCtrl::recordingChosen, this, &CZURIZODlg::OnRecordingChosen);
    connect(m_grid, &CRecordGrid::recordingActivated, this, &CZURIZODlg::OnRecordingActivated);
    connect(m_list, &CFileListCtrl::recordingActivated, this, &CZURIZODlg::OnRecordingActivated);
    connect(m_grid, &CRecordGrid::mapCommand, this, &CZURIZODlg::MapCommand);
    connect(m_list, &CFileListCtrl::mapCommand, this, &CZURIZODlg::MapCommand);

    // Below the buttons: the unit button sits in the panel's corner.
    m_gpsPanel = new CGpsPanel(this);
    m_gpsPanel->lower();
    m_gsensorHost = std::make_unique<CGSensorHost>(
        *this, m_layout, &m_notifier, [this](int text) { Inform(text); },
        [this] { return screen() ? screen()->geometry().size() : QSize(); });
    m_gsensorHost->SetSeek([this](int frame) {
        if (RecordingLoaded()) facade::StartSeek(frame);
    });
    CreateIncidentTools();
}

void CZURIZODlg::CreateIncidentTools() {
    CIncidentTools::Host host;
    host.window = this;
    host.clips = [this]() -> const ClipList& { return m_records.Clips(); };
    host.currentRecording = [this] { return RecordingLoaded() ? CurrentIndex() : -1; };
    host.currentFrame = [this] { return m_seekSlider->value(); };
    host.seek = [this](int index, int frame) { SeekTrack(index, frame); };
    host.harshThreshold = [] { return CAppSettings().ReadHarshThreshold(); };
    host.slider = m_seekSlider;
    host.exportGpx = [this] { OnCommand(id::kMenuGpx); };
    m_incident = new CIncidentTools(std::move(host), this);
    connect(&m_notifier, &CQtNotifier::eventsFound, m_incident, &CIncidentTools::OnEventsFound);
}

void CZURIZODlg::SetTip(int bid, const QString& text) {
    if (CSkinButton* b = Button(bid)) b->SetTip(text);
}

void CZURIZODlg::SetButtonTips() {
    const std::pair<int, int> tips[] = {
        {id::kOpen, 106},         {id::kStop, 109},        {id::kSave, 111},
        {id::kSnapshot, 110},     {id::kFast, 112},        {id::kSlow, 113},
        {id::kSetting, 114},      {id::kDelete, 349},      {id::kUnlock, 32791},
        {id::kGSensor, 32792},    {id::kMap, 32793},       {id::kViewLarge, 32796},
        {id::kViewMedium, 32795}, {id::kViewSmall, 32794}, {id::kRepair, 450},
        {id::kColour, 159},
    };
    for (const auto& [bid, text] : tips) SetTip(bid, LoadText(text));
    SetTip(id::kRotation, QStringLiteral("%1 180").arg(LoadText(148)));
    SetTip(id::kRepeat, LoadText(m_repeat ? 151 : 150));
    // Picture buttons without a string number keep a name for screen readers.
    SetTip(id::kKml, QStringLiteral("KML"));
    Button(id::kExit)->setAccessibleName(LoadText(820));
    Button(id::kMin)->setAccessibleName(LoadText(821));
    Button(id::kSpeedKmh)->setAccessibleName(QStringLiteral("km/h"));
    Button(id::kSpeedMph)->setAccessibleName(QStringLiteral("mph"));
    Button(id::kMapDock)->setAccessibleName(LoadText(822));
    Button(id::kGSensorDock)->setAccessibleName(LoadText(660));
    SetTip(id::kGSensorDock, LoadText(660));
    SetTip(id::kSpeedKmh, LoadText(661));
    SetTip(id::kSpeedMph, LoadText(662));
    m_seekSlider->setAccessibleName(LoadText(823));
    m_volumeSlider->setAccessibleName(LoadText(824));
    m_progress->setAccessibleName(LoadText(825));
    m_grid->setAccessibleName(LoadText(826));
    m_list->setAccessibleName(LoadText(827));
    for (CVideoDisplay* d : m_display)
        d->setAccessibleName(
            LoadText(828).replace(QStringLiteral("%d"), QString::number(d->Channel() + 1)));
    UpdatePlayButton();
}

void CZURIZODlg::BindLayout() {
    m_layout.BindRegion(LayoutRegion::Body, this);
    m_layout.BindRegion(LayoutRegion::View, m_display[0]);
    m_layout.BindRegion(LayoutRegion::FileGrid, m_grid);
    m_layout.BindRegion(LayoutRegion::FileList, m_list);
    m_layout.BindRegion(LayoutRegion::ProgressBar, m_progress);
    m_layout.BindRegion(LayoutRegion::SliderBar, m_seekSlider);
    m_layout.BindRegion(LayoutRegion::Volume, m_volumeSlider);
    m_layout.BindRegion(LayoutRegion::VolumeIcon, m_volumeIcon);
    for (auto& [bid, b] : m_buttons) m_layout.BindButton(bid, b);
    m_layout.SetViewMode(m_viewMode);
    m_layout.SetPaused(m_paused);
    m_layout.SetRepeat(m_repeat);
    m_layout.Init(this);
}

void CZURIZODlg::PlaceControls() {
    m_layout.SetViewMode(m_viewMode);
    m_layout.SetPaused(m_paused);
    m_layout.SetRepeat(m_repeat);
    m_layout.Relayout(true);
    if (m_fullScreen) return;
    m_display[0]->UpdateSizes();
}

CSkinButton* CZURIZODlg::Button(int bid) const {
    const auto it = m_buttons.find(bid);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CZURIZODlg::CreateActions() {
    // Every command has an action: the buttons, the menus and the keys run
    // the same one, and RefreshCommands sets whether it may run.
    for (int command : {id::kOpen,
                        id::kStop,
                        id::kPause,
                        id::kSave,
                        id::kSnapshot,
                        id::kSlow,
                        id::kFast,
                        id::kSetting,
                        id::kExit,
                        id::kMin,
                        id::kDelete,
                        id::kUnlock,
                        id::kGSensor,
                        id::kMap,
                        id::kViewLarge,
                        id::kViewMedium,
                        id::kViewSmall,
                        id::kSpeedKmh,
                        id::kSpeedMph,
                        id::kRepair,
                        id::kMapDock,
                        id::kGSensorDock,
                        id::kKml,
                        id::kRotation,
                        id::kRepeat,
                        id::kColour,
                        id::kMenuAbout,
                        id::kMenuRatio,
                        id::kSeekBack,
                        id::kSeekForward,
                        id::kSeekBackShort,
                        id::kSeekForwardShort,
                        id::kFrameBack,
                        id::kFrameForward,
                        id::kPrevRecording,
                        id::kNextRecording,
                        id::kRecordingStart,
                        id::kRecordingEnd,
                        id::kFullScreen,
                        id::kMute,
                        id::kLeaveFullScreen,
                        id::kMenuGpx})
        m_actions.Add(command, QString(), [this, command] { RunCommand(command); });
    RetranslateActions();
    for (auto& [bid, b] : m_buttons)
        if (bid != id::kRepeat) m_actions.BindButton(bid, b);
    // Repeat is a toggle: a click, a key or an assistive tool's toggle all
    // change its checked state, and the state change runs the command.
    CSkinButton* repeat = Button(id::kRepeat);
    repeat->setEnabled(false);
    connect(m_actions.Action(id::kRepeat), &QAction::enabledChanged, repeat,
            &QAbstractButton::setEnabled);
    connect(repeat, &QAbstractButton::toggled, this, [this, repeat](bool on) {
        if (on == m_repeat) return;
        if (!m_actions.Trigger(id::kRepeat)) repeat->setChecked(m_repeat);
    });
    RefreshCommands();
}

void CZURIZODlg::RetranslateActions() {
    const std::pair<int, int> texts[] = {
        {id::kOpen, 106},
        {id::kStop, 109},
        {id::kSave, 111},
        {id::kSnapshot, 110},
        {id::kSlow, 113},
        {id::kFast, 112},
        {id::kSetting, 114},
        {id::kDelete, 349},
        {id::kUnlock, 32791},
        {id::kGSensor, 32792},
        {id::kMap, 32793},
        {id::kViewLarge, 32796},
        {id::kViewMedium, 32795},
        {id::kViewSmall, 32794},
        {id::kRepair, 450},
        {id::kColour, 159},
        {id::kRotation, 148},
        {id::kMenuAbout, 452},
        {id::kSpeedKmh, 661},
        {id::kSpeedMph, 662},
        {id::kGSensorDock, 660},
        {id::kSeekBack, text::kKeySeekBack},
        {id::kSeekForward, text::kKeySeekForward},
        {id::kSeekBackShort, text::kKeySeekBackShort},
        {id::kSeekForwardShort, text::kKeySeekForwardShort},
        {id::kFrameBack, text::kKeyFrameBack},
        {id::kFrameForward, text::kKeyFrameForward},
        {id::kPrevRecording, text::kKeyPrevRecording},
        {id::kNextRecording, text::kKeyNextRecording},
        {id::kRecordingStart, text::kKeyRecordingStart},
        {id::kRecordingEnd, text::kKeyRecordingEnd},
        {id::kFullScreen, text::kKeyFullScreen},
        {id::kLeaveFullScreen, text::kKeyLeaveFullScreen},
        {id::kMute, text::kKeyMute},
        {id::kExit, text::kKeyQuit},
        {id::kMenuGpx, 809},
    };
    for (const auto& [command, textId] : texts)
        if (QAction* a = m_actions.Action(command)) a->setText(LoadText(textId));
    m_actions.Action(id::kRepeat)->setText(LoadText(m_repeat ? 151 : 150));
    m_actions.Action(id::kMenuRatio)->setText(LoadText(m_ratio ? 152 : 153));
    m_actions.Action(id::kPause)->setText(LoadText(m_paused ? 108 : 107));
}

void CZURIZODlg::BindKeys() {
    struct Key {
        QKeyCombination key;
        int command;
        const char* name;
    };
    const Key keys[] = {
        {Qt::Key_Space, id::kPause, "Space"},
        {Qt::Key_Left, id::kSeekBack, "\u2190"},
        {Qt::Key_Right, id::kSeekForward, "\u2192"},
        {Qt::ShiftModifier | Qt::Key_Left, id::kSeekBackShort, "Shift+\u2190"},
        {Qt::ShiftModifier | Qt::Key_Right, id::kSeekForwardShort, "Shift+\u2192"},
        {Qt::Key_Comma, id::kFrameBack, ","},
        {Qt::Key_Period, id::kFrameForward, "."},
        {Qt::Key_PageUp, id::kPrevRecording, "Page Up"},
        {Qt::Key_PageDown, id::kNextRecording, "Page Down"},
        {Qt::Key_Home, id::kRecordingStart, "Home"},
        {Qt::Key_End, id::kRecordingEnd, "End"},
        {Qt::Key_F, id::kFullScreen, "F"},
        {Qt::Key_Escape, id::kLeaveFullScreen, "Esc"},
        {Qt::Key_M, id::kMute, "M"},
        {Qt::Key_Plus, id::kFast, "+"},
        {Qt::Key_Minus, id::kSlow, "-"},
        {Qt::ControlModifier | Qt::Key_O, id::kOpen, "Ctrl+O"},
        {Qt::ControlModifier | Qt::Key_Q, id::kExit, "Ctrl+Q"},
    };
    for (const Key& k : keys) m_actions.BindKey(k.key, k.command, QString::fromUtf8(k.name));
    // "=" is "+" without Shift on most layouts.
    m_actions.BindKey(Qt::Key_Equal, id::kFast, QString());
}

void CZURIZODlg::RefreshCommands() {
    CommandContext context;
    context.state = m_buttonState;
    context.jobRunning = m_jobRunning;
    context.normalSpeed = m_speedIndex == speed::kNormal;
    context.cardBusy = CardOpening() || m_reloading;
    context.recordingOpening = m_recordingOpening;
    m_actions.Apply(context);
    // A job's entries were taken from the list and the grid: they wait.
    const bool job = m_jobRunning || m_buttonState == ButtonState::Job;
    m_grid->setEnabled(!job);
    m_list->setEnabled(!job);
}

void CZURIZODlg::SetJobRunning(bool running) {
    m_jobRunning = running;
    RefreshCommands();
}

void CZURIZODlg::BeginSourceReload() {
    m_reloading = true;
    m_removedWhileOpening = false;
    // No percent to show: the bar runs until the catalogue is in again.
    m_progress->setRange(0, 0);
    m_progress->show();
    RefreshCommands();
}

bool CZURIZODlg::EndSourceReload() {
    if (!m_reloading) return false;
    m_reloading = false;
    m_progress->hide();
    m_progress->setRange(0, 100);
    RefreshCommands();
    if (!std::exchange(m_removedWhileOpening, false)) return true;
    ResetAfterFailedOpen();
    Warn(kCardRemovedText);
    return false;
}

// ---------------------------------------------------------------- start-up

void CZURIZODlg::Init() {
    connect(&CDiskEvents::Instance(), &CDiskEvents::DriveRemoved, this,
            &CZURIZODlg::CloseRemovedCard);
    ReadSettings();
    InstallPresentation();
    m_ctrl = facade::CreateController();
    facade::SetNotifyWindow(m_ctrl, &m_notifier, nullptr);
    facade::SetVideoWindows(m_ctrl, m_display[0]->FrameBuffer(), m_display[1]->FrameBuffer());
    m_playCtrl = facade::CreatePlayer(m_ctrl);
    m_source = SourceKind::Card;
    m_rotate180 = false;
    facade::SetRotate(0);
    // The RATIO item reads "maintain aspect ratio" while m_ratio is set:
    // then the picture keeps its shape; cleared, it is stretched.
    facade::SetStretch(m_ratio ? 0 : 1);
    facade::SetVolumeLevel(m_volumeSlider->value());
    SetButtonState(ButtonState::StartUp);
    const auto defaults = CAppSettings::Defaults::FromSkin(kSkinTable);
    ZR_TRACE("m_p_ui_set->m_bGsensorDef = %d", defaults.gsensorEnabled ? 1 : 0);
    // The strip docks below the picture: it opens once the window stands
    // at its place on the screen, not before at some other place.
    m_gsensorAtStart = defaults.gsensorEnabled && m_windowSettings.gsensorEnable;
    Button(id::kOpen)->setFocus();
    m_layout.CentreOnScreen();
    CreateMapController();
    ScanDrivesAtStartUp(CardDrives::DiscoverForStartUp());
    // The page draws the clip's track once the start-up open is done.
    QTimer::singleShot(500, this, [this] { MapCommand(QStringLiteral("Createline")); });
}

void CZURIZODlg::CreateMapController() {
    CMapController::Host host;
    host.window = this;
    host.layout = &m_layout;
    host.showInfo = &m_showInfo;
    host.showGpsPanel = [this](bool shown) { ShowInfoPanel(shown); };
    host.viewMode = [this] { return m_viewMode; };
    host.seek = [this](int index, int frame) { SeekTrack(index, frame); };
    host.track.currentRecording = [this] { return m_records.CurFile(); };
    host.track.records = [this] { return m_records.Records(); };
    // The clip's GPS and G-sensor blocks are read on the job runner.
    host.track.readTrack = [](int first, int count, double thresholdG) {
        return facade::StartTrackRead(first, count, thresholdG);
    };
    m_mapCtrl = new CMapController(std::move(host), this);
    connect(&m_notifier, &CQtNotifier::trackRead, m_mapCtrl, &CMapController::OnTrackRead);
    m_mapCtrl->SetProvider(m_windowSettings.mapSelect);
    if (CAppSettings::Defaults::FromSkin(kSkinTable).mapFeature && m_windowSettings.mapEnable) {
        // The web engine's start holds the UI thread for a good while: let
        // the first picture through before it, or wait a moment when nothing
        // plays.
        connect(m_display[0], &CVideoDisplay::firstPicture, this, &CZURIZODlg::OpenMapAtStart);
        QTimer::singleShot(kMapStartDelayMs, this, &CZURIZODlg::OpenMapAtStart);
    }
}

void CZURIZODlg::OpenMapAtStart() {
    if (!m_mapCtrl || m_mapStarted) return;
    m_mapStarted = true;
    m_mapCtrl->Open();
    ShowInfoPanel(m_showInfo != 0);
}

void CZURIZODlg::MapCommand(const QString& command) {
    if (m_mapCtrl) m_mapCtrl->Command(command);
}

void CZURIZODlg::SeekTrack(int index, int frame) {
    if (!SourceOpen() || index < 0 || index >= m_records.Count()) return;
    if (index != CurrentIndex() || m_recordingOpening) {
        // Another recording of the clip: make it current as a grid choice
        // does; the frame shows once it is open.
        m_selection.Choose(index);
        StartRecordingOpen(index, frame, false);
        return;
    }
    facade::StartSeek(frame);
}

void CZURIZODlg::ScanDrivesAtStartUp(std::vector<std::string> drives) {
    // Each password check reads the card: the runner asks, the window waits
    // for nothing (OnCardSearchEnded goes on from here).
    if (drives.empty() || !facade::StartCardSearch(std::move(drives), m_password)) return;
    m_cardSearching = true;
    m_progress->setRange(0, 0);
    m_progress->show();
    RefreshCommands();
}

void CZURIZODlg::OnCardSearchEnded(const msg::PasswordScan& found) {
    if (!m_cardSearching) return;
    m_cardSearching = false;
    const bool superseded = std::exchange(m_searchSuperseded, false);
    m_progress->hide();
    m_progress->setRange(0, 100);
    RefreshCommands();
    if (m_sourcesAfterSearch) {
        const QStringList sources = *m_sourcesAfterSearch;
        m_sourcesAfterSearch.reset();
        OpenFromArguments(sources);
        return;
    }
    if (found.OpenDrives.empty() || superseded) return;
    const std::string& drive = found.OpenDrives.front();
    const auto entry = DiskTable::Instance().FindByLetter(drive[0]);
    // A card pulled meanwhile is passed over, as one that does not open.
    if (!entry || !entry->present) return;
    facade::SetSource(m_ctrl, "car2://" + std::to_string(entry->diskNumber));
    m_cardDrives.insert(m_cardDrives.begin(), drive);
    m_devicePath = entry->volumePath;
    OpenSource(OpenFrom::StartUp);
}

void CZURIZODlg::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    if (SourceOpen() && m_playCtrl) {
        facade::Stop();
        facade::CloseFile();
    }
    facade::DestroyPlayer();
    m_playCtrl = nullptr;
    facade::StopJob();
    if (m_ctrl) {
        facade::DestroyController(m_ctrl);
        m_ctrl = nullptr;
    }
    facade::CloseCard();
    ZRCtrl::SetContextFactory({});
    // The map's state as the user left it; before its start-up open came, as
    // it was read.
    if (m_mapCtrl && m_mapStarted) m_windowSettings.mapEnable = m_mapCtrl->IsOpen();
    if (m_mapCtrl) m_windowSettings.mapSelect = m_mapCtrl->Provider();
    delete m_mapCtrl;
    m_mapCtrl = nullptr;
    FreeGSensorCopy();
    WriteSettings();
    // The graph is a window of its own: left open, it would keep the
    // application running.
    m_gsensorHost->Destroy();
    // Late messages of the engine threads now have nobody to reach.
    m_notifier.blockSignals(true);
    m_notifier.DispatchPending();
}

void CZURIZODlg::ReadSettings() {
    CAppSettings settings;
    const auto defaults = CAppSettings::Defaults::FromSkin(kSkinTable);
    // Without the map feature only the language is read (done at construction).
    if (!defaults.mapFeature) return;
    if (!settings.ReadWindowSettings(defaults, &m_windowSettings))
        Warn(settings.WriteFailureText());
    m_showInfo = m_windowSettings.showInfo;
    m_gsensorHost->SetHarshThreshold(settings.ReadHarshThreshold());
}

void CZURIZODlg::WriteSettings() {
    if (m_settingsWritten) return;
    m_settingsWritten = true;
    // The map and G-sensor windows keep the state the user left them in.
    CAppSettings::ExitState state;
    state.mapOpen = m_windowSettings.mapEnable;
    state.mapSelect = m_windowSettings.mapSelect;
    state.gsensorOpen = m_gsensorHost->IsOpen();
    CAppSettings settings;
    if (!settings.WriteWindowSettings(state)) Warn(settings.WriteFailureText());
}

// ------------------------------------------------------------ open a source

void CZURIZODlg::OpenFromArguments(const QStringList& sources) {
    if (sources.isEmpty()) return;
    if (m_cardSearching) {
        // The runner is busy with the search; what was asked for comes next.
        m_sourcesAfterSearch = sources;
        return;
    }
    if (sources.size() == 1) {
        const QFileInfo info(sources.front());
        const bool listLike =
            info.isDir() || info.suffix().compare(QStringLiteral("avi"), Qt::CaseInsensitive) == 0;
        if (!listLike && info.exists()) {
            OpenCardSource(sources.front());
            return;
        }
    }
    OpenDropped(sources);
}

void CZURIZODlg::OpenDropped(const QStringList& paths) {
    // The source being read again is not replaced under the runner.
    if (m_reloading) return;
    if (m_recordingOpening) {
        // A recording of the open source is being opened: the new one follows.
        m_afterRecordingOpen = [this, paths] { OpenDropped(paths); };
        return;
    }
    if (!ConfirmStopJob()) return;
    // A list reads no card: it opens now and keeps its place after the search.
    if (m_cardSearching) m_searchSuperseded = true;
    ZR_TRACE("Detect DropFiles");
    m_droppedFiles.clear();
    for (const QString& p : paths) {
        m_droppedFiles.push_back(Utf8(QFileInfo(p).absoluteFilePath()));
        ZR_TRACE("DropFiles filepath = %s", m_droppedFiles.back().c_str());
    }
    m_source = SourceKind::List;
    OpenSource(OpenFrom::Drop);
}

void CZURIZODlg::OpenCardSource(const QString& path) {
    if (m_reloading) return;
    if (m_recordingOpening) {
        m_afterRecordingOpen = [this, path] { OpenCardSource(path); };
        return;
    }
    if (!ConfirmStopJob()) return;
    DiskTable::Refusal why = DiskTable::Refusal::None;
    const char letter = DiskTable::Instance().RegisterSource(Utf8(path), &why);
    if (letter == 0) {
        // Not something a card can be read from: the same answer as a card
        // without recordings; or every drive letter in use.
        CloseOpenSourceIfAny();
        ClearSourceState();
        Warn(ImageRefusalText(why));
        ResetAfterFailedOpen();
        return;
    }
    if (auto e = DiskTable::Instance().FindByLetter(letter)) {
        facade::SetSource(m_ctrl, "car2://" + std::to_string(e->diskNumber));
        m_devicePath = e->volumePath;
    }
    m_cardDrives.insert(m_cardDrives.begin(), std::string(1, letter) + ":");
    m_source = SourceKind::Card;
    OpenSource(OpenFrom::Arguments);
}

void CZURIZODlg::CloseOpenSourceIfAny() {
    if (SourceOpen()) CloseOpenSource();
}

void CZURIZODlg::CloseOpenSource() {
    ForgetRecordingOpen();
    m_rotate180 = false;
    facade::SetRotate(0);
    SetRepeatOff();
    facade::Stop();
    facade::CloseFile();
    facade::CloseCard();
    m_paused = true;
    UpdatePlayButton();
}

void CZURIZODlg::ClearSourceState() {
    FreeGSensorCopy();
    facade::StopJob();
    m_jobRunning = false;
    m_status.clear();
    m_password.clear();
    ClearRecords();
    m_progress->hide();
    SetButtonState(ButtonState::Idle);
}

void CZURIZODlg::ClearRecords() {
    m_fileCount = 0;
    m_recordModel.Clear();
}

bool CZURIZODlg::FillFileList() {
    // The grid and the list rebuild their rows from the model.
    if (!m_recordModel.FillFromCatalogue()) {
        m_status.clear();
        Warn(302);
        return false;
    }
    m_list->setFocus();
    if (m_incident) m_incident->SourceChanged();
    m_seekSlider->setEnabled(true);
    m_volumeSlider->setEnabled(true);
    UpdateVolumeIcon();
    return true;
}

void CZURIZODlg::OpenSource(OpenFrom from) {
    if (m_reloading || !ConfirmStopJob()) return;
    const bool wasOpen = SourceOpen();
    MapCommand(QStringLiteral("ready"));
    if (from == OpenFrom::Button) {
        // The source dialog chooses the kind and the source. Cancel keeps
        // the source that is open, with its position: only a new choice
        // closes it.
        if (!m_sourceDialog || !m_sourceDialog(*this)) return;
    }
    const SourceKind wanted = m_source;
    const std::string password = m_password;
    if (from != OpenFrom::StartUp && wasOpen) CloseOpenSource();
    ClearSourceState();
    m_source = wanted;
    if (from != OpenFrom::Drop) m_password = password;
    bool loaded = false;
    if (m_source == SourceKind::List) {
        SetButtonState(ButtonState::ListOpen);
        m_seekSlider->setEnabled(true);
        m_volumeSlider->setEnabled(true);
        UpdateVolumeIcon();
        facade::SetSourceKind(kFilesKind);
        loaded = LoadList();
    } else if (m_source == SourceKind::Card) {
        facade::SetSourceKind(kCardKind);
        // The card opens on the job runner; OnCardOpened goes on from here.
        if (StartCardOpen(from)) return;
    }
    if (loaded) FinishOpen(from);
    if (from == OpenFrom::Button) MapCommand(QStringLiteral("Createline"));
}

bool CZURIZODlg::LoadList() {
    m_fileCount = std::max(0, facade::LoadFileList(m_droppedFiles));
    if (m_fileCount > 0) return true;
    // "File not found" with what was asked for.
    QStringList asked;
    for (const std::string& p : m_droppedFiles) asked << QString::fromStdString(p);
    CMessageBox::Show(this, {QMessageBox::Information, windowTitle(),
                             LoadText(355) + QStringLiteral("\n") + asked.join(QLatin1Char('\n')),
                             QMessageBox::Ok});
    ResetAfterFailedOpen();
    return false;
}

bool CZURIZODlg::StartCardOpen(OpenFrom from) {
    const bool quiet = from == OpenFrom::StartUp;
    if (m_cardDrives.empty()) {
        if (!quiet) Warn(302);
        ResetAfterFailedOpen();
        return false;
    }
    // Access refused shows itself at the password check or at the mount;
    // udisks2 has already been asked for the device by then.
    if (!facade::StartCardOpen(m_cardDrives.front(), m_password)) {
        // No controller, or the runner still busy with a card operation.
        if (!quiet)
            Warn(facade::CurrentController() ? LoadText(text::kJobRunsCardBusy)
                                             : DiskHint(m_cardDrives.front()));
        ResetAfterFailedOpen();
        return false;
    }
    m_cardOpening = from;
    m_removedWhileOpening = false;
    // No percent to show: the bar runs until the catalogue is in.
    m_progress->setRange(0, 0);
    m_progress->show();
    RefreshCommands();
    return true;
}

void CZURIZODlg::OnCardOpened(const msg::CardOpenReport& report) {
    if (!m_cardOpening) return;
    const OpenFrom from = *m_cardOpening;
    m_cardOpening.reset();
    m_progress->hide();
    m_progress->setRange(0, 100);
    RefreshCommands();
    if (m_removedWhileOpening) {
        ResetAfterFailedOpen();
        Warn(kCardRemovedText);
        return;
    }
    if (ShowCardOpenResult(from, report)) FinishOpen(from);
    if (from == OpenFrom::Button) MapCommand(QStringLiteral("Createline"));
}

// The one place that tells what an open found; true when the card opened with
// recordings. The card was given this computer's time zone by the open where
// it holds the recorder's layout.
bool CZURIZODlg::ShowCardOpenResult(OpenFrom from, const msg::CardOpenReport& report) {
    const CardOpenOutcome& outcome = report.Outcome;
    if (outcome.result == CardOpenResult::Opened) m_fileCount = report.FileCount;
    if (CardOpener::Playable(outcome, report.FileCount)) return true;
    const std::string drive = m_cardDrives.empty() ? std::string() : m_cardDrives.front();
    const CardOpenMessage message =
        CardOpener::MessageFor(outcome, report.FileCount, from == OpenFrom::StartUp);
    if (message.textId == CardOpener::kFormatDidNotFinishText) {
        ResetAfterFailedOpen();
        OfferFormatAgain(drive, message.textId);
        return false;
    }
    if (message.textId == kDiskHintText)
        CMessageBox::Warn(this, DiskHint(drive), windowTitle());
    else if (message.textId != 0)
        Warn(message.textId);
    ResetAfterFailedOpen();
    return false;
}

void CZURIZODlg::OfferFormatAgain(const std::string& drive, int32_t question) {
    // The card holds a half-written layout and nothing playable: say so and
    // offer the format. The toolbox runs it as a job after this open ends.
    if (!CMessageBox::AskYesNo(this, LoadText(question))) return;
    const QString target = QString::fromStdString(drive);
    QMetaObject::invokeMethod(
        this, [this, target] { emit formatAgainRequested(target); }, Qt::QueuedConnection);
}

void CZURIZODlg::FinishOpen(OpenFrom from) {
    facade::SetDevicePath(m_devicePath);
    if (!FillFileList()) {
        ResetAfterFailedOpen();
        return;
    }
    m_status = QStringLiteral("Working");
    BackToNormalSpeed();
    if (from == OpenFrom::StartUp) TogglePause();
    int status = 0;
    facade::First(&status);
    if (m_source == SourceKind::Card) SetButtonState(ButtonState::CardOpen);
    m_grid->setEnabled(true);
    m_list->setEnabled(true);
    StartRecordingOpen(0, -1, false);
}

void CZURIZODlg::ResetAfterFailedOpen() {
    ForgetRecordingOpen();
    facade::Stop();
    facade::CloseFile();
    facade::CloseCard();
    m_paused = true;
    UpdatePlayButton();
    ClearSourceState();
    m_seekSlider->setValue(0);
    m_seekSlider->setEnabled(false);
    DispatchPendingDropPlayNext();
    m_gpsPanel->Blank();
    ShowInfoPanel(false);
    update();
}

void CZURIZODlg::DispatchPendingDropPlayNext() {
    m_notifier.DispatchPending(msg::kPlayNext);
}

void CZURIZODlg::CloseRemovedCard(char letter) {
    const bool cardOpen = m_source == SourceKind::Card && m_fileCount > 0 && !m_cardDrives.empty();
    if (!cardOpen || m_cardDrives.front()[0] != letter) return;
    if (m_recordingOpening) {
        // The recording's open ends first (the card's reads fail now).
        m_removedWhileOpening = true;
        return;
    }
    ResetAfterFailedOpen();
    Warn(kCardRemovedText);
}

void CZURIZODlg::Warn(int textId) {
    Warn(LoadText(textId));
}

void CZURIZODlg::Warn(const QString& text) {
    CMessageBox::Warn(this, text);
}

void CZURIZODlg::Inform(int textId) {
    CMessageBox::Show(this,
                      {QMessageBox::Information, windowTitle(), LoadText(textId), QMessageBox::Ok});
}

// ---------------------------------------------------------- button states

void CZURIZODlg::SetButtonState(ButtonState state) {
    m_buttonState = state;
    RefreshCommands();
}

void CZURIZODlg::UpdatePlayButton() {
    if (m_seeking) return;
    const QString text = LoadText(m_paused ? 108 : 107);
    CSkinButton* b = Button(id::kPause);
    b->SetTip(text);
    b->SetPicture(m_paused ? bitmap::kPlay : bitmap::kPause);
    m_actions.Action(id::kPause)->setText(text);
    m_layout.SetPaused(m_paused);
}

bool CZURIZODlg::RecordingLoaded() const {
    return m_playCtrl && facade::IsOpen();
}

bool CZURIZODlg::ConfirmStopJob() {
    if (!m_jobRunning) return true;
    const auto answer = CMessageBox::Show(
        this, {QMessageBox::Question, windowTitle(), LoadText(text::kStopRunningJob),
               QMessageBox::Yes | QMessageBox::No});
    if (answer != QMessageBox::Yes) return false;
    // The job's end message follows and gives the window back its source's
    // buttons.
    facade::StopJob();
    SetJobRunning(false);
    return true;
}

// ---------------------------------------------------------------- commands

void CZURIZODlg::OnCommand(int command) {
    if (m_actions.Action(command)) {
        m_actions.Trigger(command);
        return;
    }
    // A command another window added without an action of its own: routed
    // unless a job holds the window.
    if (!m_jobRunning && m_buttonState != ButtonState::Job) emit commandRouted(command);
}

void CZURIZODlg::RunCommand(int command) {
    switch (command) {
        case id::kOpen:
            OpenSource(OpenFrom::Button);
            break;
        case id::kStop:
            DoStop();
            break;
        case id::kPause:
            TogglePause();
            break;
        case id::kFast:
            ChangeSpeed(+1);
            break;
        case id::kSlow:
            ChangeSpeed(-1);
            break;
        case id::kSnapshot:
            DoSnapshot();
            break;
        case id::kExit:
            close();
            break;
        case id::kMin:
            showMinimized();
            break;
        case id::kRotation:
            ToggleRotation();
            break;
        case id::kRepeat:
            ToggleRepeat();
            break;
        case id::kMenuRatio:
            ToggleRatio();
            break;
        case id::kViewLarge:
        case id::kViewMedium:
        case id::kViewSmall:
            SetViewMode(command - id::kViewLarge);
            break;
        case id::kSpeedKmh:
        case id::kSpeedMph:
            // One of the two is shown; a press switches to the other unit.
            m_speedMph = command == id::kSpeedKmh;
            m_layout.SetGpsPanel(m_layout.Input().gpsPanel, m_speedMph);
            m_layout.Relayout(false);
            break;
        case id::kMenuAbout:
            emit aboutRequested();
            break;
        case id::kMap:
            // The user's choice; the start-up open does not undo it.
            m_mapStarted = true;
            if (m_mapCtrl) m_mapCtrl->Toggle();
            m_grid->UpdateFileFocus(false);
            break;
        case id::kMapDock:
            if (m_mapCtrl) m_mapCtrl->ToggleDock();
            break;
        case id::kGSensor:
            ToggleGSensor();
            break;
        case id::kGSensorDock:
            m_gsensorHost->ToggleDock(m_viewMode);
            break;
        case id::kRepair:
            if (facade::IsPlaying()) TogglePause();
            emit commandRouted(command);
            break;
        case id::kSeekBack:
            SeekBySeconds(-5);
            break;
        case id::kSeekForward:
            SeekBySeconds(5);
            break;
        case id::kSeekBackShort:
            SeekBySeconds(-1);
            break;
        case id::kSeekForwardShort:
            SeekBySeconds(1);
            break;
        case id::kFrameBack:
            StepFrame(-1);
            break;
        case id::kFrameForward:
            StepFrame(1);
            break;
        case id::kPrevRecording:
            MoveRecording(-1);
            break;
        case id::kNextRecording:
            MoveRecording(1);
            break;
        case id::kRecordingStart:
            SeekToEnd(false);
            break;
        case id::kRecordingEnd:
            SeekToEnd(true);
            break;
        case id::kFullScreen:
            ToggleFullScreen(m_display[0]);
            break;
        case id::kLeaveFullScreen:
            LeaveFullScreen();
            break;
        case id::kMute:
            ToggleMute();
            break;
        default:
            // Save, Setting, Delete, UnLock, KML and colour open windows or
            // start jobs of their own.
            emit commandRouted(command);
            break;
    }
}

void CZURIZODlg::BackToNormalSpeed() {
    m_speedIndex = speed::kNormal;
    facade::SetSpeed(m_speedIndex);
    RefreshCommands();
}

void CZURIZODlg::TogglePause() {
    if (!SourceOpen() || !RecordingLoaded()) return;
    if (facade::IsPlaying()) {
        facade::Pause();
        MapCommand(QStringLiteral("pause"));
        m_paused = true;
        if (!m_pauseForSwitch && m_speedIndex != speed::kNormal) {
            BackToNormalSpeed();
            facade::RefreshVideo();
        }
    } else {
        facade::Play();
        m_paused = false;
        MapCommand(QStringLiteral("ready"));
    }
    UpdatePlayButton();
}

void CZURIZODlg::DoStop() {
    if (m_repeat) SetRepeatOff();
    if (m_jobRunning) {
        // Stop ends a job only when the user says so.
        if (ConfirmStopJob()) update();
        return;
    }
    if (!SourceOpen()) return;
    BackToNormalSpeed();
    if (!RecordingLoaded()) return;
    facade::Stop();
    m_paused = true;
    UpdatePlayButton();
    MapCommand(QStringLiteral("ready"));
    MapCommand(QStringLiteral("stop"));
}

void CZURIZODlg::ChangeSpeed(int delta) {
    if (m_paused || !RecordingLoaded()) return;
    m_speedIndex = std::clamp(m_speedIndex + delta, speed::kSlowest, speed::kFastest);
    facade::SetSpeed(m_speedIndex);
    RefreshCommands();
}

// ----------------------------------------------------- keys for reviewing

int CZURIZODlg::CurrentFrame() const {
    return m_seekSlider->value();
}

void CZURIZODlg::SeekBySeconds(double seconds) {
    if (!RecordingLoaded()) return;
    const int index = CurrentIndex();
    if (index < 0 || index >= m_records.Count()) return;
    const double fps = m_records.Records()[static_cast<size_t>(index)].frameRate;
    const int frames = static_cast<int>(seconds * (fps > 0 ? fps : 30));
    const int target = std::clamp(CurrentFrame() + frames, 0, m_seekSlider->maximum());
    m_seekSlider->setValue(target);
    facade::StartSeek(target);
}

void CZURIZODlg::StepFrame(int frames) {
    // Frame by frame only while the picture stands still.
    if (!RecordingLoaded() || facade::IsPlaying()) return;
    const int target = std::clamp(CurrentFrame() + frames, 0, m_seekSlider->maximum());
    m_seekSlider->setValue(target);
    facade::StartSeek(target);
}

void CZURIZODlg::SeekToEnd(bool end) {
    if (!RecordingLoaded()) return;
    const int target = end ? m_seekSlider->maximum() : 0;
    m_seekSlider->setValue(target);
    facade::StartSeek(target);
}

void CZURIZODlg::MoveRecording(int step) {
    const int target = CurrentIndex() + step;
    if (target < 0 || target >= m_records.Count()) return;
    // A step made while the last one opens keeps what that one will do.
    const bool playing = facade::IsPlaying() || m_playAfterOpen;
    // As a click on the recording's row in the grid.
    m_grid->UpdateGridScroll(target, true);
    m_grid->OnLButtonDownGrid();
    if (playing && CurrentIndex() == target) PlayOnceOpen();
}

void CZURIZODlg::ToggleMute() {
    if (!m_volumeSlider->isEnabled()) return;
    if (m_muted) {
        m_volumeSlider->setValue(m_volumeBeforeMute);
    } else {
        m_volumeBeforeMute = m_volumeSlider->value();
        m_volumeSlider->setValue(0);
    }
    m_muted = !m_muted;
    facade::SetVolumeLevel(m_volumeSlider->value());
}

void CZURIZODlg::LeaveFullScreen() {
    for (CVideoDisplay* d : m_display)
        if (d && d->parentWidget() != this) ToggleFullScreen(d);
}

// A position the player cannot show (past the frames the recording's index
// lists, or anywhere but the start of a recording without an index) would
// save another frame under its time: refused with the recording's length.
bool CZURIZODlg::SnapshotRefused() {
    const RecordingReach reach = RecordingReach::OfEntry(CurrentIndex());
    const int frame = CurrentFrame();
    if (reach.frames == 0 || reach.ReachesFrame(static_cast<uint64_t>(std::max(0, frame))))
        return false;
    QString text = LoadText(reach.indexed ? text::kSnapshotPastTheEnd : text::kSnapshotNoIndex);
    if (reach.indexed) {
        const double at = static_cast<double>(frame) / std::max(1, reach.frameRate);
        text.replace(text.indexOf(QLatin1String("%s")), 2,
                     QString::number(reach.Seconds(), 'f', 3));
        text.replace(text.indexOf(QLatin1String("%s")), 2, QString::number(at, 'f', 3));
    }
    Warn(text);
    return true;
}

void CZURIZODlg::DoSnapshot() {
    if (SnapshotRefused()) return;
    const bool wasPlaying = facade::IsPlaying();
    if (wasPlaying) TogglePause();
    setEnabled(false);
    FileChooserRequest request;
    request.kind = FileChooserRequest::SaveFile;
    request.title = LoadText(110);
    request.filter = QStringLiteral("Files(*.jpg)");
    request.confirmOverwrite = false;  // 356 below asks, once
    QString path = CFileChooser::Choose(this, request);
    if (!path.isEmpty()) {
        if (path.indexOf(QStringLiteral(".jpg"), 1) < 0) path += QStringLiteral(".jpg");
        bool go = true;
        if (QFileInfo::exists(path))
            go =
                CMessageBox::Show(this, {QMessageBox::Question, windowTitle(), LoadText(356),
                                         QMessageBox::Ok | QMessageBox::Cancel}) == QMessageBox::Ok;
        if (go) facade::RequestSnapshot(false, 0, 0, Utf8(path));
    }
    if (wasPlaying && !facade::IsPlaying()) TogglePause();
    setEnabled(true);
    facade::RefreshVideo();
}

void CZURIZODlg::SetRepeatOff() {
    m_repeat = false;
    Button(id::kRepeat)->setChecked(false);
    Button(id::kRepeat)->SetTip(LoadText(150));
    Button(id::kRepeat)->SetPicture(bitmap::kRepeatOff);
    m_layout.SetRepeat(false);
    facade::SetRepeatRange(-1, -1);
    Button(id::kRepeat)->update();
}

void CZURIZODlg::ToggleRepeat() {
    const bool playing = facade::IsPlaying();
    if (playing) TogglePause();
    if (m_repeat) {
        SetRepeatOff();
    } else {
        m_repeat = true;
        CSkinButton* b = Button(id::kRepeat);
        b->setChecked(true);
        b->SetTip(LoadText(151));
        b->SetPicture(bitmap::kRepeatOn);
        m_layout.SetRepeat(true);
        const int current = std::max(0, CurrentIndex());
        facade::SetRepeatRange(current, current);
    }
    if (playing) TogglePause();
}

void CZURIZODlg::ToggleRotation() {
    m_rotate180 = !m_rotate180;
    facade::SetRotate(m_rotate180 ? 1 : 0);
    facade::RefreshVideo();
    update();
}

void CZURIZODlg::ToggleRatio() {
    m_ratio = !m_ratio;
    m_actions.Action(id::kMenuRatio)->setText(LoadText(m_ratio ? 152 : 153));
    facade::SetStretch(m_ratio ? 0 : 1);
    facade::RefreshVideo();
}

void CZURIZODlg::SetViewMode(int mode) {
    if (mode == m_viewMode) return;
    if (facade::IsPlaying()) {
        m_pauseForSwitch = true;
        TogglePause();
    }
    ZR_TRACE("CZURIZODlg::OnViewSizeChange");
    m_prevViewMode = m_viewMode;
    m_viewMode = mode;
    PlaceControls();
    m_gsensorHost->OnViewMode(mode);
    if (m_pauseForSwitch) {
        TogglePause();
        m_pauseForSwitch = false;
    }
}

// ----------------------------------------------------------------- sliders

void CZURIZODlg::OnSeekMoving(int position) {
    if (m_fileCount <= 0 || !SourceOpen()) return;
    if (!m_seeking) {
        m_pausedBeforeSeek = m_paused;
        if (facade::IsPlaying()) {
            facade::Pause();
            m_paused = true;
        }
        m_seeking = true;
    }
    if (RecordingLoaded()) facade::StartSeek(position);
}

void CZURIZODlg::OnSeekReleased() {
    if (m_fileCount <= 0 || !SourceOpen()) return;
    m_seeking = false;
    if (RecordingLoaded()) {
        facade::StartSeek(m_seekSlider->value());
        if (!m_pausedBeforeSeek) {
            facade::Play();
            m_paused = false;
        }
    }
    UpdatePlayButton();
}

void CZURIZODlg::OnVolumeReleased() {
    if (m_fileCount <= 0) return;
    m_muted = false;
    facade::SetVolumeLevel(m_volumeSlider->value());
}

// ------------------------------------------------------------ full screen

void CZURIZODlg::ToggleFullScreen(CVideoDisplay* display) {
    if (!display) return;
    if (display->parentWidget() != this) {
        display->hide();
        display->setParent(this);
        display->setWindowFlags(Qt::Widget);
        display->setGeometry(m_displayRectBeforeFullScreen);
        display->show();
        display->FrameBuffer()->SetFullScreen(false);
        m_fullScreen = false;
    } else {
        // Full screen on the screen that holds the window.
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        m_displayRectBeforeFullScreen = display->geometry();
        display->setParent(nullptr);
        display->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        display->setGeometry(s->geometry());
        display->FrameBuffer()->SetFullScreen(true);
        display->show();
        display->raise();
        display->activateWindow();
        m_fullScreen = true;
    }
    display->UpdateSizes();
    facade::RefreshVideo();
}

// ------------------------------------------------------------ context menu

void CZURIZODlg::CreateContextMenus() {
    // The menus hold the commands' own actions: what a button may not do
    // now, its menu item may not do either.
    m_popup0 = new QMenu(this);
    for (int command : {id::kPause, id::kStop, id::kOpen, id::kSnapshot, id::kFast, id::kSlow,
                        id::kSetting, id::kMap, id::kGSensor})
        m_popup0->addAction(m_actions.Action(command));
    if (m_incident) m_incident->AddToMenu(m_popup0);
    // A frameless window has no system menu: the about item lives here.
    m_popup0->addSeparator();
    m_popup0->addAction(m_actions.Action(id::kMenuAbout));

    m_popup1 = new QMenu(this);
    for (int command : {id::kPause, id::kFast, id::kSlow, id::kMenuRatio})
        m_popup1->addAction(m_actions.Action(command));
}

QMenu* CZURIZODlg::PrepareContextMenu() {
    RefreshCommands();
    return m_fullScreen ? m_popup1 : m_popup0;
}

void CZURIZODlg::ShowContextMenu(CVideoDisplay*, const QPoint& globalPos) {
    PrepareContextMenu()->popup(globalPos);
}

// ---------------------------------------------------------------- messages

bool CZURIZODlg::RefillFileList(int fileCount) {
    m_fileCount = fileCount;
    return FillFileList();
}

void CZURIZODlg::Retranslate() {
    SetButtonTips();
    m_gsensorHost->Retranslate();
    m_list->RetranslateHeader();
    // The rows again in the new language; the current recording and the
    // marked clips stay.
    if (m_fileCount > 0) m_recordModel.Refresh();
    RetranslateActions();
    // The menus hold the actions (translated above) and items of other
    // windows made with their texts: made again.
    delete m_popup0;
    delete m_popup1;
    CreateContextMenus();
    setLayoutDirection(IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    update();
}

void CZURIZODlg::ConnectMessages() {
    // One receiver per message: the group jobs' progress, end and failure
    // belong to the group commands, the toolbox jobs' to the toolbox.
    CQtNotifier* route = &m_notifier;
    connect(route, &CQtNotifier::playbackIdle, this, &CZURIZODlg::OnPlayIdle);
    connect(route, &CQtNotifier::playingIndex, this, &CZURIZODlg::OnPlayNext);
    connect(route, &CQtNotifier::framePosition, this, &CZURIZODlg::OnFramePos);
    connect(route, &CQtNotifier::trackLength, this, &CZURIZODlg::OnTrackLength);
    connect(route, &CQtNotifier::trackLengthApplied, this, &CZURIZODlg::OnTrackApply);
    connect(route, &CQtNotifier::gpsNotice, this, &CZURIZODlg::OnGpsInfo);
    connect(route, &CQtNotifier::gpsCleared, this, &CZURIZODlg::OnGpsClear);
    connect(route, &CQtNotifier::gsensorInfo, this, &CZURIZODlg::OnGSensorInfo);
    connect(route, &CQtNotifier::gsensorSamples, this, &CZURIZODlg::OnGSensorSamples);
    connect(route, &CQtNotifier::sourceReset, this, [this] {
        // While the card opens or is read again the runner holds it: that
        // ends first.
        if (m_cardOpening || m_reloading || m_recordingOpening)
            m_removedWhileOpening = true;
        else
            ResetAfterFailedOpen();
    });
    connect(route, &CQtNotifier::cardOpened, this, &CZURIZODlg::OnCardOpened);
    connect(route, &CQtNotifier::recordingOpened, this, &CZURIZODlg::OnRecordingOpened);
    connect(route, &CQtNotifier::cardSearchEnded, this, &CZURIZODlg::OnCardSearchEnded);
    connect(route, &CQtNotifier::gsensorViewClosed, this, &CZURIZODlg::ToggleGSensor);
    connect(route, &CQtNotifier::mapViewClosed, this, [this] {
        if (m_mapCtrl) m_mapCtrl->Close();
    });
    connect(route, &CQtNotifier::dockToggled, this, &CZURIZODlg::OnDockToggle);
    connect(route, &CQtNotifier::mapRefreshNeeded, this,
            [this] { MapCommand(QStringLiteral("refresh")); });
    connect(route, &CQtNotifier::repairDone, this, [this] { Inform(text::kRepairComplete); });
}

void CZURIZODlg::OnPlayIdle() {
    if (!SourceOpen()) return;
    m_paused = true;
    UpdatePlayButton();
    BackToNormalSpeed();
}

void CZURIZODlg::OnPlayNext(int index) {
    // The playback that moved on has been stopped for the recording opening.
    if (m_recordingOpening) return;
    m_grid->OnPlayNext(index);
}

void CZURIZODlg::OnFramePos(int frame) {
    if (!m_seeking)
        m_seekSlider->setValue(std::clamp(frame, m_seekSlider->minimum(), m_seekSlider->maximum()));
    m_gsensorHost->OnFramePos(GSensorCursorX(), frame);
    if (m_incident) m_incident->RecordingChanged();
}

int CZURIZODlg::GSensorCursorX() const {
    const int thumb = m_seekSlider->ThumbPosition();
    const QScreen* s = screen();
    if (s && s->geometry().size() == QSize(1024, 768)) return static_cast<int>(thumb * 0.42 + 16.1);
    return thumb + 10;
}

// ------------------------------------------- G-sensor graph and GPS panel

CGSensorHost::Stored CZURIZODlg::StoredGSensor() const {
    CGSensorHost::Stored stored;
    stored.byteCount = static_cast<uint32_t>(m_gsensorLen);
    stored.samples.resize(m_gsensorData.size() / sizeof(GSensorValue));
    // No recording yet: nothing to copy (and no buffer to copy from).
    if (!stored.samples.empty())
        std::memcpy(stored.samples.data(), m_gsensorData.data(),
                    stored.samples.size() * sizeof(GSensorValue));
    return stored;
}

void CZURIZODlg::ToggleGSensor() {
    m_gsensorHost->Toggle(StoredGSensor(), m_viewMode);
    m_grid->UpdateFileFocus(false);
}

void CZURIZODlg::ShowInfoPanel(bool shown) {
    m_gpsPanel->SetShown(shown);
    m_layout.SetGpsPanel(shown, m_speedMph);
    m_layout.Relayout(false);
}

void CZURIZODlg::OnGpsInfo(const msg::GpsNotice& gps) {
    m_lastGpsFrame = gps.FrameNumber;
    if (m_showInfo) m_gpsPanel->ShowRecord(gps, m_speedMph);
    if (m_mapCtrl) m_mapCtrl->OnGpsInfo(gps);
}

void CZURIZODlg::OnGpsClear() {
    if (m_showInfo) m_gpsPanel->ShowNoPosition();
    MapCommand(QStringLiteral("ready"));
}

void CZURIZODlg::OnTrackLength(int frames) {
    m_pendingSeekMax = frames < 2 ? 0 : frames - 1;
}

void CZURIZODlg::OnTrackApply() {
    m_seekSlider->setRange(m_seekSlider->minimum(), m_pendingSeekMax);
    m_gsensorHost->OnTrackApply();
}

void CZURIZODlg::OnGSensorInfo(const msg::GSensorInfo& info) {
    m_gsensorLen = static_cast<int>(info.ByteCount);
    m_gsensorHost->OnInfo(info.ByteCount);
}

void CZURIZODlg::OnGSensorSamples(const std::vector<GSensorValue>& samples) {
    if (m_gsensorLen <= 0) return;
    // The window keeps the bytes the length announced.
    const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
    const size_t bytes = samples.size() * sizeof(GSensorValue);
    m_gsensorData.assign(p, p + std::min(bytes, static_cast<size_t>(m_gsensorLen)));
    m_gsensorHost->OnData(samples);
}

void CZURIZODlg::OnDockToggle(int dialogId) {
    if (dialogId == id::kGSensorDialog)
        m_gsensorHost->ToggleDock(m_viewMode);
    else if (dialogId == CGoogleMapDlg::kDialogId && m_mapCtrl)
        m_mapCtrl->ToggleDock();
}

void CZURIZODlg::FreeGSensorCopy() {
    m_gsensorData.clear();
    m_gsensorData.shrink_to_fit();
}

// ------------------------------------------------------- grid and list

void CZURIZODlg::OnRecordingChosen(int index, int moveMode) {
    if (moveMode == CFileRecords::kMoveNone) return;
    BackToNormalSpeed();
    // The grid and the list stay open meanwhile: another choice replaces
    // this one.
    StartRecordingOpen(index, -1, true);
    // A play-next notice of the old playback must not move the selection back.
    DispatchPendingDropPlayNext();
}

void CZURIZODlg::OnRecordingActivated(int) {
    // The single click before it made the recording current.
    m_paused = true;
    PlayOnceOpen();
}

void CZURIZODlg::OpenRecording(int index) {
    StartRecordingOpen(index, -1, false);
}

void CZURIZODlg::StartRecordingOpen(int index, int seekFrame, bool stopFirst) {
    m_openSerial = facade::StartPlayIndex(index, seekFrame, stopFirst);
    m_recordingOpening = m_openSerial != 0;
    m_playAfterOpen = false;
    m_paused = true;
    UpdatePlayButton();
    // The slider seeks in the recording once it is open.
    m_seekSlider->setEnabled(!m_recordingOpening);
    RefreshCommands();
}

void CZURIZODlg::WhenRecordingReady(std::function<void()> step) {
    if (m_recordingOpening)
        m_whenRecordingReady.push_back(std::move(step));
    else
        step();
}

void CZURIZODlg::PlayOnceOpen() {
    if (m_recordingOpening)
        m_playAfterOpen = true;
    else
        TogglePause();
}

void CZURIZODlg::OnRecordingOpened(const msg::RecordingOpenReport& report) {
    // An open that a later choice replaced, or one of a source closed since.
    if (!m_recordingOpening || report.Serial != m_openSerial) return;
    m_recordingOpening = false;
    RefreshCommands();
    if (std::exchange(m_removedWhileOpening, false)) {
        ResetAfterFailedOpen();
        Warn(kCardRemovedText);
    } else {
        // Ready and paused (or not open at all: the picture stays blank).
        m_paused = true;
        UpdatePlayButton();
        m_seekSlider->setEnabled(true);
        // A play-next notice of the old playback must not move the selection back.
        DispatchPendingDropPlayNext();
        if (std::exchange(m_playAfterOpen, false)) TogglePause();
        for (auto& step : std::exchange(m_whenRecordingReady, {})) step();
    }
    if (auto next = std::exchange(m_afterRecordingOpen, {})) next();
}

void CZURIZODlg::ForgetRecordingOpen() {
    m_recordingOpening = false;
    m_openSerial = 0;
    m_playAfterOpen = false;
    m_whenRecordingReady.clear();
    // A source given meanwhile still opens, after this close.
    if (auto next = std::exchange(m_afterRecordingOpen, {}))
        QMetaObject::invokeMethod(this, std::move(next), Qt::QueuedConnection);
}

// ------------------------------------------------- keyboard, mouse, drops

namespace {

// Keys reach the application's filter also for the web engine's own objects,
// among them the offscreen window of a map view being destroyed, whose type
// the undefined-behaviour checker cannot resolve: the widget flag is read
// without a virtual call and without that check.
__attribute__((no_sanitize("vptr"))) QWidget* WidgetOrNull(QObject* object) {
    return object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
}

}  // namespace

bool CZURIZODlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    // Only keys meant for this window or its full-screen display.
    QWidget* w = WidgetOrNull(watched);
    if (!w || (w->window() != this && w->window() != m_display[0] && w->window() != m_display[1]))
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
    const int command = m_actions.CommandForKey(static_cast<Qt::Key>(key->key()), key->modifiers());
    if (command != 0) {
        // Up and down still move the highlight of the grid and the list
        // (the current recording follows it); left and right seek.
        m_actions.Trigger(command);
        return true;
    }
    // The events' and marks' own keys, without modifiers.
    if (m_incident && key->modifiers() == Qt::NoModifier && RecordingLoaded() &&
        m_incident->HandleKey(key->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CZURIZODlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_gsensorAtStart) return;
    m_gsensorAtStart = false;
    if (!m_shutDown) m_gsensorHost->Open(StoredGSensor(), m_viewMode);
}

void CZURIZODlg::closeEvent(QCloseEvent* event) {
    // Closing during a job would cut it short: only when the user says so.
    if (!ConfirmStopJob()) {
        event->ignore();
        return;
    }
    Shutdown();
    event->accept();
}

// The loudspeaker before the volume slider looks enabled when the slider is.
void CZURIZODlg::UpdateVolumeIcon() {
    const QPixmap strip =
        SkinPictures::LoadFile(QStringLiteral(":/skin/volume.svg"), devicePixelRatioF());
    m_volumeIcon->setPixmap(SkinPictures::StripPart(strip, m_volumeSlider->isEnabled() ? 0 : 3, 4));
}

void CZURIZODlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_backdrop.Paint(p, rect(), devicePixelRatioF());
}

void CZURIZODlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The window has no title bar: its background moves it.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CZURIZODlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) move(event->globalPosition().toPoint() - m_dragOffset);
}

void CZURIZODlg::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    m_layout.FollowWindow();
}

void CZURIZODlg::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
}

void CZURIZODlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CZURIZODlg::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty()) OpenDropped(paths);
}

}  // namespace zr::app
