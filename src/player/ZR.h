#pragma once
// The flat facade the user interface calls: one player controller (the
// current ZRCtrl) and one media controller per process. UI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "container/GpsRecord.h"
#include "engine/ZRFileInfo.h"
#include "jobs/ExportRequest.h"
#include "jobs/GroupJob.h"
#include "jobs/JobEntry.h"
#include "player/ClipEvents.h"
#include "player/Notifier.h"
#include "storage/CardOpener.h"
#include "storage/DirFileEntry.h"
#include "storage/FirmwarePreparation.h"

namespace zr {

class DisplayFrameBuffer;
class MediaPlayCtrl;
class ZRCodecInstance;
class ZRCtrl;

namespace facade {

// Results of the facade's own, beside those of the operations it forwards to.
enum Result : int32_t {
    kNoController = -99,     // no current controller (or no drive given)
    kPasswordRefused = -98,  // OpenCard: the card's password check did not accept it
};

ZRCtrl* CreateController();
void DestroyController(ZRCtrl* controller);
void SetNotifyWindow(ZRCtrl* controller, Notifier* notifier, void* second);
// The frame buffers of the two channels' displays (before CreatePlayer).
void SetVideoWindows(ZRCtrl* controller, DisplayFrameBuffer* channel0,
                     DisplayFrameBuffer* channel1);
int SetSource(ZRCtrl* controller, const std::string& text);
// The player of the process; the first call makes it for this controller.
MediaPlayCtrl* CreatePlayer(ZRCtrl* controller);
void DestroyPlayer();
MediaPlayCtrl* Player();
ZRCtrl* CurrentController();

int LoadFile(const std::string& path);
int LoadFileList(const std::string& folder);
int LoadFileList(const std::vector<std::string>& paths);
// After a job changed the source: the open recording closed, the card's
// file table read again (a card source) and the catalogue loaded again, from
// the card or from `pcFiles`. The entry count; -1 when the card's table could
// not be read.
int ReloadSource(const std::vector<std::string>& pcFiles);
// The same reload on the job runner; false when a job runs (or there is no
// player). It ends with msg::kSourceReloaded, whose value is ReloadSource's.
// Until then the player and its catalogue belong to the runner.
bool StartSourceReload(std::vector<std::string> pcFiles);
int CloseFile();
ZRFileInfo* First(int* status);
ZRFileInfo* Next(const ZRFileInfo* entry);
int SeekTo(int frame);
int PlayIndex(int index);
// PlayIndex on the player's opener thread: the caller goes on while the
// recording's header and index are read, then the seek to `seekFrame` when it
// is not negative; `stopFirst` stops playback first as Stop does. It ends with
// msg::kRecordingOpened (RecordingOpenReport) unless a later request replaced
// it (the last one asked for is the one opened). Meanwhile IsOpen and
// IsPlaying are false, and Play, Pause, Stop, SeekTo, CloseFile, PlayIndex and
// the loads wait for it. The request's serial; 0 without a player.
uint64_t StartPlayIndex(int index, int seekFrame = -1, bool stopFirst = false);
// A seek within the open recording that never reads on the caller's thread
// (MediaPlayCtrl::StartSeek); false without a player.
bool StartSeek(int frame);
// Whether an open of StartPlayIndex is queued or under way.
bool RecordingOpening();
int SetRepeatRange(int first, int last);
int SetSourceKind(int kind);
// True when the points list is not empty.
bool GetGPSData(std::vector<GPSPoint>& points, int first, int count);
// Frames of catalogue entry `index` whose G-sensor samples pass `thresholdG`.
std::vector<int> GetHarshFrames(int index, double thresholdG);
// Both for `count` entries from `first`, read on the job runner through its
// own codecs on a copy of the list; false when a job runs. It ends with
// msg::kTrackRead (ClipTrackData).
bool StartTrackRead(int first, int count, double thresholdG);

// Play returns 0 when started, 1 when nothing was open.
int Play();
int Stop();
int Pause();
bool IsPlaying();
bool IsOpen();
void SetSpeed(int s);
void SetVolumeLevel(int level);
// -10000 for level 0, level x 200 - 2000 for 1..9, 0 above.
int32_t VolumeForLevel(int level);
void SetChannelSelect(int select);
void SetRotate(int rotate);
void SetStretch(int stretch);
void SetColour(int32_t brightness, int32_t contrast, int32_t saturation);
// Asks both renderers to render their current picture again and publish it;
// returns at once (the renderers' own threads do the work).
void RefreshVideo();
// The snapshot of both channels' next drawn frame: into the folder TARGET
// with names from the frame time when autoName, else into the file TARGET.
// 1 when requested, 0 when refused.
int RequestSnapshot(bool autoName, int value1, int value2, const std::string& target);

// Background jobs of the current controller; each returns whether the job
// started (the first entry's path must not be empty). A card job opens the
// card and reads its table once started, on the runner: a card that fails
// there ends the job with 8032 and the reason in LastJobReport's problems.
int StopJob();
bool BackupByGroup(const JobEntry* list, uint32_t count, int32_t channel);
bool DeleteByGroup(const JobEntry* list, uint32_t count, int32_t value);
bool RepairByGroup(const JobEntry* list, uint32_t count, int32_t value);
bool UnlockByGroup(const JobEntry* list, uint32_t count, int32_t value);
bool KmlByGroup(const JobEntry* list, uint32_t count, int32_t value);
bool GpxByGroup(const JobEntry* list, uint32_t count, int32_t value);
// The MP4 export of the current catalogue's recordings (one job like the
// others: progress as msg::kJobProgress, the end as msg::kJobDone).
bool ExportMp4(const ExportRequest& request);
// Pictures written and to write of the export running or last run.
void ExportProgress(uint32_t& done, uint32_t& total);
// How the last job ended, and why an export failed ("" when it did not).
JobOutcome LastJobOutcome();
std::string ExportError();
// Harsh braking, impacts, locked clips and drive-offs of the catalogue.
std::vector<ClipEvent> FindEvents(const ClipList& clips, double thresholdG);
// The same search on the job runner, through the runner's own codecs on a
// copy of the catalogue's list (playback and other lookups go on meanwhile);
// false when a job runs. It ends with msg::kEventsFound (ClipEventsFound).
bool StartEventSearch(const ClipList& clips, double thresholdG);

// What the last group job did, for the user: how it ended, the files it
// finished, what was left out for no fault (notes) and what went wrong
// (problems: the path and the system's reason).
struct JobReport {
    JobOutcome outcome = JobOutcome::None;
    std::vector<std::string> files;
    std::vector<std::string> notes;
    std::vector<std::string> problems;
};
JobReport LastJobReport();

// Card operations on the process's mounted card and the controller's
// card maintenance object.
int32_t OpenCard(const std::string& drivePath, const std::string& password);
// The same open (password check, then mount) with its result by cause.
CardOpenOutcome OpenCardChecked(const std::string& drivePath, const std::string& password);
void CloseCard();
// Whether the process's card is mounted.
bool IsMounted();
std::vector<DirFileEntry> GetCardEntries();
void SetDevicePath(const std::string& path);
// Format and remove format run on the controller's job runner and return
// whether they started: progress comes as msg::kToolProgress (percent), the
// end as msg::kToolDone with a msg::ToolResult.
bool Format(const std::string& drive, const uint8_t* headerTemplate, uint32_t length);
bool RemoveFormat(const std::string& drive);
int32_t SetPassword(const std::string& drive, const std::string& oldPassword,
                    const std::string& newPassword);
int32_t CheckPassword(const std::string& drive, const std::string& password);
int32_t UploadFirmware(const std::string& drive, const uint8_t* image, uint32_t length,
                       uint32_t wholeSum, uint32_t bodySum, uint32_t areaMiB);
int32_t SetDeviceSettings(const std::string& drive, int resolution, int frameRate, int tvOut,
                          int microphone, int x, int y, int z);
int32_t SetTimeZone(const std::string& drive, int8_t hours);
// The time zone the card's settings hold: true with `hours` when one is
// stored, false when none is or the card can't be read.
bool CardTimeZone(const std::string& drive, int8_t& hours);
// The card operations below run on the job runner as well and return
// whether they started (false while a job runs); each ends with its own
// message.
// The upload of a prepared firmware: msg::kFirmwareDone with a ToolResult
// whose Code is CDiskSystem::UploadFirmware's (FirmwarePreparation::FromUpload).
bool StartFirmwareUpload(const std::string& drive, PreparedFirmware firmware);
// Sets or clears the password: msg::kPasswordDone with a ToolResult whose
// Code is CDiskSystem::SetPassword's (PasswordResults::FromSet).
bool StartPasswordChange(const std::string& drive, const std::string& oldPassword,
                         const std::string& newPassword);
// Which of `drives` open without a password: msg::kPasswordScanDone with a
// PasswordScan.
bool StartPasswordScan(std::vector<std::string> drives);
// The same check for the source dialog: msg::kSourceCheckDone.
bool StartSourceCheck(std::vector<std::string> drives);
// The first of `drives`, in order, that opens with `password`:
// msg::kCardSearchDone with a PasswordScan holding it (none when no drive
// opens).
bool StartCardSearch(std::vector<std::string> drives, const std::string& password);
// CardTimeZone of `drive`: msg::kTimeZoneRead with a CardTimeZoneReport.
bool StartTimeZoneRead(const std::string& drive);
// OpenCardChecked, then the catalogue of the opened card into the player:
// msg::kCardOpened with a CardOpenReport (value: the recordings found). A
// card that opened, or whose recorder layout the mount refused, is given
// this computer's time zone.
bool StartCardOpen(const std::string& drivePath, const std::string& password);
// The speed test, likewise: progress as msg::kToolProgress, the end as
// msg::kSpeedTestDone with a msg::SpeedTestResult (speeds in kB/sec).
bool SpeedTest(const std::string& drive);

}  // namespace facade
}  // namespace zr
