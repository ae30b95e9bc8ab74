/*
 * Process-wide functions that keep one current controller and one player in atomics and forward
 * user-interface calls to them, mostly returning a neutral value (0, 1, -1, false, empty or
 * kNoController) when either is missing. CreatePlayer makes the controller current, builds the
 * player and a GPS lookup over the player's catalogue that the controller borrows; DestroyPlayer
 * takes them down in reverse, stopping any job before the lookup goes. Every load copies the
 * player's catalogue into the controller's playlist so group jobs choose from what the user sees.
 * The Start functions capture their arguments by value into a lambda that the controller's job
 * runner runs, ending with FinishToolJob carrying an end message, a value and a shared payload.
 */
#include "player/ZR.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "container/GSensorEvents.h"
#include "engine/SpeedTable.h"
#include "engine/UiMessages.h"
#include "jobs/CSourceBoxCtx.h"
#include "jobs/CatalogueGpsLookup.h"
#include "jobs/CatalogueRecordings.h"
#include "jobs/ExportJob.h"
#include "jobs/GpxExportJob.h"
#include "jobs/GroupJob.h"
#include "player/ClipEvents.h"
#include "player/MediaPlayCtrl.h"
#include "player/ZRCtrl.h"
#include "storage/CSettingsSector.h"
#include "storage/QDiskSystem.h"

namespace zr::facade {
namespace {

// Set by CreatePlayer and cleared by DestroyPlayer; the runner lambdas and the card removal
// callback read it from other threads through CurrentController.
std::atomic<ZRCtrl*> g_controller{nullptr};
// Published last in CreatePlayer and taken with exchange in DestroyPlayer, so only one caller gets
// the pointer it deletes.
std::atomic<MediaPlayCtrl*> g_player{nullptr};
// Lent to the controller as a raw pointer, so it may be reset only after SetTrackLookup(nullptr).
std::unique_ptr<CatalogueGpsLookup> g_trackLookup;  // the KML job's view of the player's catalogue

template <typename F>
void ForEachVideo(F f) {
    // Channels whose context CreateContexts did not make are null here and skipped.
    if (ZRCtrl* c = g_controller.load())
        for (int i = 0; i < ZRCtrl::kChannels; ++i)
            if (VideoContextInstance* v = c->VideoContext(i)) f(*v);
}

}  // namespace

ZRCtrl* CreateController() {
    // Not current until CreatePlayer is called with it; the caller frees it through
    // DestroyController.
    return new ZRCtrl();
}

void DestroyController(ZRCtrl* controller) {
    if (!controller) return;
    // Stopping the job first keeps the runner off this controller while the player and the
    // controller go away.
    controller->StopJob();
    if (g_controller.load() == controller) {
        // The player presents through this controller: it goes first.
        DestroyPlayer();
        // The removal callback's lambda holds this controller's pointer, so it is dropped before
        // the delete.
        QDiskSystem::Instance().SetRemovalCallback(nullptr);
    }
    delete controller;
}

void SetNotifyWindow(ZRCtrl* c, Notifier* notifier, void* second) {
    if (c) c->SetNotifyWindow(notifier, second);
}

void SetVideoWindows(ZRCtrl* c, DisplayFrameBuffer* channel0, DisplayFrameBuffer* channel1) {
    if (c) c->SetVideoWindows(channel0, channel1);
}

int SetSource(ZRCtrl* c, const std::string& text) {
    return c ? c->SetSource(text) : 0;
}

MediaPlayCtrl* CreatePlayer(ZRCtrl* controller) {
    // A second call returns the existing player and ignores `controller`, even a different one.
    if (MediaPlayCtrl* p = g_player.load()) return p;
    if (!controller) return nullptr;
    g_controller.store(controller);
    controller->CreateContexts();  // a missing context leaves that channel without output
    auto* player = new MediaPlayCtrl(controller);
    g_trackLookup = std::make_unique<CatalogueGpsLookup>(player->Catalogue());
    controller->SetTrackLookup(g_trackLookup.get());
    // The player becomes visible only after the lookup is lent, so Player() never returns one
    // whose controller lacks it.
    g_player.store(player);
    return player;
}

void DestroyPlayer() {
    MediaPlayCtrl* p = g_player.exchange(nullptr);
    if (ZRCtrl* c = g_controller.load()) {
        // A KML job reads through the player's catalogue: it ends first.
        if (p) c->StopJob();
        c->SetTrackLookup(nullptr);
    }
    g_trackLookup.reset();
    // Shutdown is prepared on the player before its delete; a null `p` reaches `delete`
    // harmlessly.
    if (p) p->PrepareShutdown();
    delete p;
    // The controller stops being current only after the player is gone, so calls made during the
    // teardown still find it.
    g_controller.store(nullptr);
}

MediaPlayCtrl* Player() {
    return g_player.load();
}
ZRCtrl* CurrentController() {
    return g_controller.load();
}

// The jobs choose from the list the user sees: every load hands the new
// catalogue to the controller.
static int HandOverPlayList(ZRCtrl* c, MediaPlayCtrl* p, int count) {
    // The count is passed through untouched, negative ones included, so callers return the load's
    // own result.
    if (!p || !c) return count;
    std::vector<ZRFileInfo> list;
    int status = 0;
    // Each entry is copied by value, so the controller's list does not point into the player's
    // catalogue.
    for (ZRFileInfo* e = p->First(&status); e; e = p->Next(e)) list.push_back(*e);
    c->SetPlayList(std::move(list));
    return count;
}

int LoadFile(const std::string& path) {
    MediaPlayCtrl* p = Player();
    return p ? HandOverPlayList(CurrentController(), p, p->LoadFile(path)) : 0;
}
int LoadFileList(const std::string& folder) {
    MediaPlayCtrl* p = Player();
    return p ? HandOverPlayList(CurrentController(), p, p->LoadFileList(folder)) : 0;
}
int LoadFileList(const std::vector<std::string>& paths) {
    MediaPlayCtrl* p = Player();
    return p ? HandOverPlayList(CurrentController(), p, p->LoadFileList(paths)) : 0;
}

int ReloadSource(const std::vector<std::string>& pcFiles) {
    MediaPlayCtrl* p = Player();
    // Runs on the caller's thread, unlike StartSourceReload.
    return p ? HandOverPlayList(CurrentController(), p, p->Reload(pcFiles)) : 0;
}

bool StartSourceReload(std::vector<std::string> pcFiles) {
    ZRCtrl* c = CurrentController();
    MediaPlayCtrl* p = Player();
    if (!c || !p) return false;
    // The runner's entry names what is read: the first file, or the card.
    std::string source = pcFiles.empty() ? c->DevicePath() : pcFiles.front();
    // Example: no PC files, an empty device path and an empty source give the label "card".
    if (source.empty()) source = c->Source().empty() ? std::string("card") : c->Source();
    // `c` and `p` are raw pointers captured for the runner, and the reload's count, -1 included,
    // becomes the message value with no payload.
    return c->StartCardCall(source, [c, p, pcFiles = std::move(pcFiles)](CSourceBoxCtx& runner) {
        const int count = HandOverPlayList(c, p, p->Reload(pcFiles));
        runner.FinishToolJob(msg::kSourceReloaded, count, nullptr);
    });
}

int StopJob() {
    ZRCtrl* c = CurrentController();
    return c ? c->StopJob() : 0;
}
// The default report with outcome None is returned when there is no controller.
JobReport LastJobReport() {
    JobReport report;
    ZRCtrl* c = CurrentController();
    if (!c) return report;
    CSourceBoxCtx& runner = c->JobRunner();
    report.outcome = runner.Outcome();
    report.files = runner.OutputFiles();
    report.notes = runner.Notes();
    report.problems = runner.Problems();
    return report;
}
// The event code picks the group operation; `value` is forwarded unchanged (the channel for a
// backup).
static bool StartJob(int32_t event, const JobEntry* list, uint32_t count, int32_t value) {
    ZRCtrl* c = CurrentController();
    return c && c->StartGroupJob(list, count, event, value);
}
bool BackupByGroup(const JobEntry* list, uint32_t count, int32_t channel) {
    return StartJob(AVI_EVENT_RECORD_BY_GROUP, list, count, channel);
}
bool DeleteByGroup(const JobEntry* list, uint32_t count, int32_t value) {
    return StartJob(AVI_EVENT_DELETE_BY_GROUP, list, count, value);
}
bool RepairByGroup(const JobEntry* list, uint32_t count, int32_t value) {
    return StartJob(AVI_EVENT_REPAIR_BY_GROUP, list, count, value);
}
bool UnlockByGroup(const JobEntry* list, uint32_t count, int32_t value) {
    return StartJob(AVI_EVENT_UNLOCK_BY_GROUP, list, count, value);
}
bool KmlByGroup(const JobEntry* list, uint32_t count, int32_t value) {
    return StartJob(AVI_EVENT_KML_BY_GROUP, list, count, value);
}
bool GpxByGroup(const JobEntry* list, uint32_t count, int32_t value) {
    return StartJob(AVI_EVENT_GPX_BY_GROUP, list, count, value);
}
bool ExportMp4(const ExportRequest& request) {
    ZRCtrl* c = CurrentController();
    MediaPlayCtrl* p = Player();
    ExportJob* job = c ? c->Export() : nullptr;
    JobEntry entry;
    // Refused for an empty piece list or an output path JobEntry::SetPath rejects, before anything
    // is handed to the job.
    if (!job || !p || request.pieces.empty() || !entry.SetPath(request.outPath)) return false;
    // The job reads the player's catalogue through this pointer while it runs; DestroyPlayer stops
    // the job before the player goes.
    job->SetCatalogue(&p->Catalogue());
    job->SetRequest(request);
    return c->StartGroupJob(&entry, 1, AVI_EVENT_EXPORT_MP4, 0);
}
void ExportProgress(uint32_t& done, uint32_t& total) {
    ZRCtrl* c = CurrentController();
    ExportJob* job = c ? c->Export() : nullptr;
    // Both are 0 when there is no controller or it has no export job.
    done = job ? job->FramesDone() : 0;
    total = job ? job->FramesTotal() : 0;
}
JobOutcome LastJobOutcome() {
    ZRCtrl* c = CurrentController();
    return c ? c->JobRunner().Outcome() : JobOutcome::None;
}
std::string ExportError() {
    ZRCtrl* c = CurrentController();
    ExportJob* job = c ? c->Export() : nullptr;
    return job ? job->Error() : std::string();
}
std::vector<ClipEvent> FindEvents(const ClipList& clips, double thresholdG) {
    MediaPlayCtrl* p = Player();
    // Scans on the caller's thread through the player's mutable catalogue, unlike
    // StartEventSearch.
    return p ? ClipEvents::Scan(p->MutableCatalogue(), clips, thresholdG)
             : std::vector<ClipEvent>{};
}
// Whether a job holds the runner; a card open or a reload there rewrites the
// catalogue, so its list is not copied meanwhile.
static bool RunnerBusy(ZRCtrl& c) {
    // Busy needs both the controller's flag and the runner reporting itself running.
    return c.m_jobRunning.load() != 0 && c.JobRunner().IsRunning();
}

bool StartEventSearch(const ClipList& clips, double thresholdG) {
    ZRCtrl* c = CurrentController();
    MediaPlayCtrl* p = Player();
    // An empty catalogue is refused because Entry(0) below names the job.
    if (!c || !p || RunnerBusy(*c) || p->Catalogue().Count() == 0) return false;
    auto recordings = std::make_shared<CatalogueRecordings>();
    // The list is copied on the caller's thread; the runner then works only on this shared copy.
    recordings->Prepare(p->Catalogue());
    const std::string first = recordings->Entry(0).Path;
    return c->StartCardCall(first, [recordings, clips, thresholdG](CSourceBoxCtx& runner) {
        // One slot per clip record; the loop stops at the shorter of records and recordings, and
        // records past it or that fail to open keep default signals.
        std::vector<RecordingSignals> signals(clips.records.size());
        for (size_t i = 0; i < signals.size() && static_cast<int>(i) < recordings->Count(); ++i)
            if (const CatalogueRecordings::Opened rec = recordings->Open(static_cast<int>(i)))
                signals[i] = ClipEvents::ReadSignals(*rec.vendor);
        // Recordings are closed before the search so none stays open while the events are found
        // and posted.
        recordings->Close();
        auto found = std::make_shared<ClipEventsFound>();
        found->Events = ClipEvents::Find(clips, signals, thresholdG);
        // The number of events found is the message value; the events themselves travel in the
        // payload.
        const auto count = static_cast<intptr_t>(found->Events.size());
        runner.FinishToolJob(msg::kEventsFound, count, std::move(found));
    });
}

int CloseFile() {
    MediaPlayCtrl* p = Player();
    // -1 without a player; the other forwarders below use 1, -1, 0, null or false the same way.
    if (!p) return -1;
    return p->CloseForUser();
}
ZRFileInfo* First(int* status) {
    MediaPlayCtrl* p = Player();
    return p ? p->First(status) : nullptr;
}
ZRFileInfo* Next(const ZRFileInfo* entry) {
    MediaPlayCtrl* p = Player();
    return p ? p->Next(entry) : nullptr;
}
int SeekTo(int frame) {
    MediaPlayCtrl* p = Player();
    return p ? p->SeekTo(frame) : 1;
}
int PlayIndex(int index) {
    MediaPlayCtrl* p = Player();
    return p ? p->PlayIndex(index) : -1;
}
uint64_t StartPlayIndex(int index, int seekFrame, bool stopFirst) {
    MediaPlayCtrl* p = Player();
    if (!p) return 0;
    // The shared stopped flag is set, when a controller exists, before the player is asked to stop
    // and open.
    if (stopFirst)
        if (ZRCtrl* c = CurrentController()) c->Settings().stopped.store(1);
    return p->StartPlayIndex(index, seekFrame, stopFirst);
}
bool StartSeek(int frame) {
    MediaPlayCtrl* p = Player();
    if (!p) return false;
    p->StartSeek(frame);
    return true;
}
bool RecordingOpening() {
    MediaPlayCtrl* p = Player();
    return p && p->Opening();
}
int SetRepeatRange(int first, int last) {
    MediaPlayCtrl* p = Player();
    return p ? p->SetRepeatRange(first, last) : 0;
}
int SetSourceKind(int kind) {
    MediaPlayCtrl* p = Player();
    return p ? p->SetSourceKind(kind) : -1;
}
bool GetGPSData(std::vector<GPSPoint>& points, int first, int count) {
    MediaPlayCtrl* p = Player();
    // `points` is replaced, and emptied without a player, so the result is just whether anything
    // came back.
    points = p ? p->GetGPSData(first, count) : std::vector<GPSPoint>{};
    return !points.empty();
}

std::vector<int> GetHarshFrames(int index, double thresholdG) {
    MediaPlayCtrl* p = Player();
    return p ? p->GetHarshFrames(index, thresholdG) : std::vector<int>{};
}

bool StartTrackRead(int first, int count, double thresholdG) {
    ZRCtrl* c = CurrentController();
    MediaPlayCtrl* p = Player();
    // `first` must lie within the catalogue, but the end of the range is not checked against its
    // count.
    if (!c || !p || RunnerBusy(*c) || first < 0 || count < 1 || first >= p->Catalogue().Count())
        return false;
    auto recordings = std::make_shared<CatalogueRecordings>();
    recordings->Prepare(p->Catalogue());
    const std::string label = recordings->Entry(first).Path;
    return c->StartCardCall(label, [recordings, first, count, thresholdG](CSourceBoxCtx& runner) {
        auto track = std::make_shared<msg::ClipTrackData>();
        track->First = first;
        track->ThresholdG = thresholdG;
        // Both vectors are sized up front so slot i always belongs to entry first + i; entries
        // that don't open leave theirs empty.
        track->Points.resize(static_cast<size_t>(count));
        track->HarshFrames.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const CatalogueRecordings::Opened rec = recordings->Open(first + i);
            if (!rec) continue;
            RecordingSignals read = ClipEvents::ReadSignals(*rec.vendor);
            track->Points[static_cast<size_t>(i)] = std::move(read.points);
            track->HarshFrames[static_cast<size_t>(i)] = HarshEventFrames(read.samples, thresholdG);
        }
        recordings->Close();
        // The message value is `first`, so the receiver can place the track without the payload.
        runner.FinishToolJob(msg::kTrackRead, first, std::move(track));
    });
}

int Play() {
    MediaPlayCtrl* p = Player();
    if (!p) return 1;
    // The stopped flag is cleared before Play, mirroring Stop, which sets it before stopping.
    if (ZRCtrl* c = CurrentController()) c->Settings().stopped.store(0);
    return p->Play();
}

int Stop() {
    MediaPlayCtrl* p = Player();
    if (!p) return 1;
    if (ZRCtrl* c = CurrentController()) c->Settings().stopped.store(1);
    return p->StopForUser();
}

int Pause() {
    MediaPlayCtrl* p = Player();
    if (!p) return 1;
    return p->Pause();
}

bool IsPlaying() {
    MediaPlayCtrl* p = Player();
    return p && p->IsPlaying();
}

bool IsOpen() {
    MediaPlayCtrl* p = Player();
    return p && p->IsOpen();
}

void SetSpeed(int s) {
    MediaPlayCtrl* p = Player();
    // Invalid speeds are ignored, leaving both the player's speed and the stored display index as
    // they were.
    if (!p || !speed::Valid(s)) return;
    p->SetSpeed(s);
    if (ZRCtrl* c = CurrentController())
        c->Settings().displaySpeedIndex.store(speed::DisplayIndex(s));
}

int32_t VolumeForLevel(int level) {
    // Example: level 5 gives -1000, level 9 gives -200, level 10 or more gives 0, and any level at
    // or below 0 gives -10000.
    if (level <= 0) return -10000;
    if (level <= 9) return level * 200 - 2000;
    return 0;
}

void SetVolumeLevel(int level) {
    ZRCtrl* c = CurrentController();
    if (!c) return;
    const int32_t volume = VolumeForLevel(level);
    // Both channels get the same volume.
    c->SetVolume(0, volume);
    c->SetVolume(1, volume);
}

void SetChannelSelect(int select) {
    if (ZRCtrl* c = CurrentController()) c->Settings().channelSelect.store(select);
    // Channel selection and colour refresh the video at once; rotate and stretch only store the
    // setting.
    RefreshVideo();
}
void SetRotate(int rotate) {
    if (ZRCtrl* c = CurrentController()) c->Settings().rotate180.store(rotate);
}
void SetStretch(int stretch) {
    if (ZRCtrl* c = CurrentController()) c->Settings().stretch.store(stretch);
}
void SetColour(int32_t brightness, int32_t contrast, int32_t saturation) {
    if (ZRCtrl* c = CurrentController()) {
        c->Settings().brightness.store(brightness);
        c->Settings().contrast.store(contrast);
        c->Settings().saturation.store(saturation);
    }
    RefreshVideo();
}
void RefreshVideo() {
    ForEachVideo([](VideoContextInstance& v) { v.Refresh(); });
}

int RequestSnapshot(bool autoName, int value1, int value2, const std::string& target) {
    ZRCtrl* c = CurrentController();
    return c ? c->RequestSnapshot(autoName, value1, value2, target) : 0;
}

// The open for controller c (any thread): a removal of the card resets the
// source while c is still the current controller.
static CardOpenOutcome OpenCardFor(ZRCtrl* c, const std::string& drivePath,
                                   const std::string& password) {
    QDiskSystem& card = QDiskSystem::Instance();
    // Registered before the open; it posts a reset only while `c` is still current, so a
    // controller already replaced posts nothing.
    card.SetRemovalCallback([c](int) {
        if (CurrentController() == c) c->PostToUI(msg::kSourceReset, 0);
    });
    // Only the path's first character is passed, so callers must refuse an empty path first.
    return CardOpener::Open(card, drivePath[0], password);
}

CardOpenOutcome OpenCardChecked(const std::string& drivePath, const std::string& password) {
    ZRCtrl* c = CurrentController();
    // A default outcome is returned for no controller or an empty path.
    if (!c || drivePath.empty()) return CardOpenOutcome{};
    return OpenCardFor(c, drivePath, password);
}

int32_t OpenCard(const std::string& drivePath, const std::string& password) {
    if (!CurrentController() || drivePath.empty()) return kNoController;
    const CardOpenOutcome outcome = OpenCardChecked(drivePath, password);
    // A failure at the password stage becomes kPasswordRefused; any other result is the outcome's
    // own code.
    return outcome.passwordStage ? kPasswordRefused : outcome.code;
}

bool IsMounted() {
    return QDiskSystem::Instance().IsMounted();
}

void CloseCard() {
    QDiskSystem::Instance().CloseAll();
}
std::vector<DirFileEntry> GetCardEntries() {
    return QDiskSystem::Instance().GetEntryList();
}

void SetDevicePath(const std::string& path) {
    if (ZRCtrl* c = CurrentController()) c->SetDevicePath(path);
}

bool Format(const std::string& drive, const uint8_t* headerTemplate, uint32_t length) {
    ZRCtrl* c = CurrentController();
    // A null template is allowed only with length 0, which yields an empty vector.
    if (!c || (!headerTemplate && length > 0)) return false;
    return c->StartCardTool(CARD_EVENT_FORMAT, drive,
                            std::vector<uint8_t>(headerTemplate, headerTemplate + length));
}
bool RemoveFormat(const std::string& drive) {
    ZRCtrl* c = CurrentController();
    return c && c->StartCardTool(CARD_EVENT_REMOVE_FORMAT, drive);
}
int32_t SetPassword(const std::string& drive, const std::string& oldPassword,
                    const std::string& newPassword) {
    ZRCtrl* c = CurrentController();
    // These forwards run on the caller's thread through the controller's own disk system.
    return c ? c->DiskSystem().SetPassword(drive, oldPassword, newPassword) : kNoController;
}
int32_t CheckPassword(const std::string& drive, const std::string& password) {
    ZRCtrl* c = CurrentController();
    return c ? c->DiskSystem().CheckPassword(drive, password) : kNoController;
}
int32_t UploadFirmware(const std::string& drive, const uint8_t* image, uint32_t length,
                       uint32_t wholeSum, uint32_t bodySum, uint32_t areaMiB) {
    ZRCtrl* c = CurrentController();
    return c ? c->DiskSystem().UploadFirmware(drive, image, length, wholeSum, bodySum, areaMiB)
             : kNoController;
}
int32_t SetDeviceSettings(const std::string& drive, int resolution, int frameRate, int tvOut,
                          int microphone, int x, int y, int z) {
    ZRCtrl* c = CurrentController();
    return c ? c->DiskSystem().SetDeviceSettings(drive, resolution, frameRate, tvOut, microphone, x,
                                                 y, z)
             : kNoController;
}
int32_t SetTimeZone(const std::string& drive, int8_t hours) {
    ZRCtrl* c = CurrentController();
    return c ? c->DiskSystem().SetTimeZone(drive, hours) : kNoController;
}
static bool ReadTimeZone(CDiskSystem& disk, const std::string& drive, int8_t& hours) {
    CSettingsSector settings;
    // `hours` is left untouched when the read fails or the stored zone is not valid.
    if (disk.ReadSettings(drive, settings) != 0 || !settings.ZoneValid()) return false;
    hours = settings.Zone();
    return true;
}
bool CardTimeZone(const std::string& drive, int8_t& hours) {
    ZRCtrl* c = CurrentController();
    return c && ReadTimeZone(c->DiskSystem(), drive, hours);
}
// The result of a card operation that ends with a code, for its end message.
static std::shared_ptr<msg::ToolResult> CodeResult(int32_t code, const CDiskSystem& disk) {
    // Refusal and busy mount point are always copied, the reason only on failure.
    auto result = std::make_shared<msg::ToolResult>();
    result->Succeeded = code == 0;
    result->Code = code;
    result->Refusal = disk.LastRefusal();
    result->BusyMountPoint = disk.BusyMountPoint();
    if (code != 0) result->Reason = disk.FailureReason();
    return result;
}

bool StartFirmwareUpload(const std::string& drive, PreparedFirmware firmware) {
    ZRCtrl* c = CurrentController();
    if (!c || !firmware.Ready()) return false;
    // The prepared firmware moves into shared storage that the lambda shares instead of copying
    // the image.
    auto image = std::make_shared<PreparedFirmware>(std::move(firmware));
    return c->StartCardCall(drive, [drive, image](CSourceBoxCtx& runner) {
        CDiskSystem disk;
        // The runner uses a fresh CDiskSystem rather than the controller's, and passes an area of
        // 0.
        const int32_t code = disk.UploadFirmware(drive, image->image.data(), image->length,
                                                 image->wholeSum, image->bodySum, 0);
        runner.FinishToolJob(msg::kFirmwareDone, code, CodeResult(code, disk));
    });
}

bool StartPasswordChange(const std::string& drive, const std::string& oldPassword,
                         const std::string& newPassword) {
    ZRCtrl* c = CurrentController();
    if (!c) return false;
    return c->StartCardCall(drive, [drive, oldPassword, newPassword](CSourceBoxCtx& runner) {
        CDiskSystem disk;
        // The code and its result are reported alike whether the change succeeded or not.
        const int32_t code = disk.SetPassword(drive, oldPassword, newPassword);
        runner.FinishToolJob(msg::kPasswordDone, code, CodeResult(code, disk));
    });
}

// Checks `drives` in order for the ones that open with `password` (the
// first only when `firstOnly`) and ends with `endMessage`.
static bool StartDriveCheck(std::vector<std::string> drives, const std::string& password,
                            bool firstOnly, int endMessage) {
    ZRCtrl* c = CurrentController();
    if (!c || drives.empty()) return false;
    // The first drive names the job on the runner.
    const std::string first = drives.front();
    return c->StartCardCall(first, [drives = std::move(drives), password, firstOnly,
                                    endMessage](CSourceBoxCtx& runner) {
        auto scan = std::make_shared<msg::PasswordScan>();
        CDiskSystem disk;
        for (const std::string& drive : drives) {
            // A drive counts only when CheckPassword returns 0; with `firstOnly` the scan stops at
            // the first such drive.
            if (disk.CheckPassword(drive, password) != 0) continue;
            scan->OpenDrives.push_back(drive);
            if (firstOnly) break;
        }
        // The message value is the number of drives found, 0 or 1 when `firstOnly`.
        const auto found = static_cast<intptr_t>(scan->OpenDrives.size());
        runner.FinishToolJob(endMessage, found, std::move(scan));
    });
}

bool StartPasswordScan(std::vector<std::string> drives) {
    // The scan and the source check both use an empty password and check every drive.
    return StartDriveCheck(std::move(drives), std::string(), false, msg::kPasswordScanDone);
}

bool StartSourceCheck(std::vector<std::string> drives) {
    return StartDriveCheck(std::move(drives), std::string(), false, msg::kSourceCheckDone);
}

bool StartCardSearch(std::vector<std::string> drives, const std::string& password) {
    return StartDriveCheck(std::move(drives), password, true, msg::kCardSearchDone);
}

bool StartTimeZoneRead(const std::string& drive) {
    ZRCtrl* c = CurrentController();
    if (!c || drive.empty()) return false;
    return c->StartCardCall(drive, [drive](CSourceBoxCtx& runner) {
        auto report = std::make_shared<msg::CardTimeZoneReport>();
        report->Drive = drive;
        CDiskSystem disk;
        report->Stored = ReadTimeZone(disk, drive, report->Hours);
        // The value is sent whether or not a zone was stored, so receivers must check Stored.
        const intptr_t hours = report->Hours;
        runner.FinishToolJob(msg::kTimeZoneRead, hours, std::move(report));
    });
}

bool StartCardOpen(const std::string& drivePath, const std::string& password) {
    ZRCtrl* c = CurrentController();
    MediaPlayCtrl* p = Player();
    // A missing player does not stop the open: the card still opens and FileCount stays as the
    // report set it.
    if (!c || drivePath.empty()) return false;
    return c->StartCardCall(drivePath, [c, p, drivePath, password](CSourceBoxCtx& runner) {
        auto report = std::make_shared<msg::CardOpenReport>();
        report->Outcome = OpenCardFor(c, drivePath, password);
        const bool opened = report->Outcome.result == CardOpenResult::Opened;
        if (opened && p) {
            // The open recording is closed before the catalogue is loaded from the card (empty
            // folder), and a negative count becomes 0.
            p->CloseFile();
            report->FileCount = std::max(0, HandOverPlayList(c, p, p->LoadFileList(std::string())));
        }
        // A card in the recorder's layout keeps the computer's zone, even
        // one without recordings or one the mount refused for its layout.
        if (opened || (!report->Outcome.passwordStage && report->Outcome.code == -7)) {
            CDiskSystem disk;
            report->TimeZonePassed =
                disk.SetTimeZone(drivePath, CDiskSystem::PcTimeZoneHours()) >= 0;
        }
        const intptr_t found = report->FileCount;
        runner.FinishToolJob(msg::kCardOpened, found, std::move(report));
    });
}

bool SpeedTest(const std::string& drive) {
    ZRCtrl* c = CurrentController();
    // Like Format, it only starts the tool on the runner and returns whether it started.
    return c && c->StartCardTool(CARD_EVENT_SPEED_TEST, drive);
}

}  // namespace zr::facade
