#pragma once
// Numbers of the window's texts in the string tables (resources/lang) that
// the code names, beside the numbers the layout and the recorder's own
// tables give.
namespace zr::app::text {

constexpr int kWarningCaption = 147;
constexpr int kNoVideoData = 302;
constexpr int kFileNotFound = 355;
constexpr int kDamagedSuffix = 175;
// A group job's failures and the repair's end.
constexpr int kCardLocked = 328;
constexpr int kDisplayTooSmall = 333;
constexpr int kRepairComplete = 336;

// Asked before a job is cut short.
constexpr int kStopRunningJob = 720;
// Heading of the list of keys.
constexpr int kKeys = 721;
// What the keys do.
constexpr int kKeySeekBack = 722;
constexpr int kKeySeekForward = 723;
constexpr int kKeySeekBackShort = 724;
constexpr int kKeySeekForwardShort = 725;
constexpr int kKeyFrameBack = 726;
constexpr int kKeyFrameForward = 727;
constexpr int kKeyPrevRecording = 728;
constexpr int kKeyNextRecording = 729;
constexpr int kKeyRecordingStart = 730;
constexpr int kKeyRecordingEnd = 731;
constexpr int kKeyFullScreen = 732;
constexpr int kKeyLeaveFullScreen = 733;
constexpr int kKeyMute = 734;
constexpr int kKeyQuit = 735;
// The toolbox while a job runs.
constexpr int kJobRunsCardBusy = 736;
// The end of a job, as the window reports it.
constexpr int kJobFinished = 740;
constexpr int kJobStopped = 741;
constexpr int kJobFailed = 742;
constexpr int kJobFilesWritten = 743;
constexpr int kJobProblems = 744;
constexpr int kJobNotes = 745;
constexpr int kJobNotEverything = 746;
// A card image refused because every drive letter is in use.
constexpr int kAllDrivesInUse = 750;
// A snapshot of a time the player cannot show: past the recording's end
// (its length and the time), or in a recording without an index.
constexpr int kSnapshotPastTheEnd = 762;
constexpr int kSnapshotNoIndex = 763;

}  // namespace zr::app::text
