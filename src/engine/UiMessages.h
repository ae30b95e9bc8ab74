#pragma once
// The one catalogue of the messages that engine threads, renderers, jobs and
// card workers send to the user interface, and the typed payloads some of
// them carry. A payload belongs to the message: whoever holds the message
// holds the payload, and it goes when the last copy goes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/GSensorRecord.h"
#include "container/GpsRecord.h"
#include "storage/CardOpener.h"

namespace zr {

// Base of every payload; receivers ask for the type they expect.
struct MessagePayload {
    virtual ~MessagePayload() = default;
};

struct UiMessage {
    int Id = 0;
    const void* Sender = nullptr;  // the controller that sent it
    intptr_t Value = 0;
    std::shared_ptr<const MessagePayload> Payload;

    // The payload as T; null when there is none or it is another type.
    template <class T>
    const T* PayloadAs() const {
        return dynamic_cast<const T*>(Payload.get());
    }
};

namespace msg {

// Main window messages.
constexpr int kPlayIdle = 8024;      // playback reached the end
constexpr int kJobDone = 8025;       // a job ended
constexpr int kJobProgress = 8026;   // one step of a job
constexpr int kPlayNext = 8027;      // value: playlist index now playing
constexpr int kGpsInfo = 8031;       // payload: GpsNotice
constexpr int kError = 8032;         // value: negative code (-9 card locked, -10 display)
constexpr int kRepairDone = 8033;    // repair finished ("Repair complete!!")
constexpr int kGpsClear = 8034;      // the frame clears the GPS position
constexpr int kGSensorData = 8035;   // payload: GSensorSamples
constexpr int kGSensorInfo = 8036;   // payload: GSensorInfo
constexpr int kFramePos = 8037;      // value: frame number
constexpr int kTrackLength = 8038;   // value: total frames
constexpr int kTrackApply = 8039;    // after 8038
constexpr int kGSensorClose = 8040;  // the G-sensor window closes
constexpr int kMapClose = 8041;      // the map window closes
constexpr int kDockToggle = 8042;    // value: 165 map window, 183 G-sensor window
constexpr int kSourceReset = 8043;   // the card went away: reset the source
constexpr int kMapRefresh = 8044;    // a backup started: hide and show the map window
constexpr int kUserData = 8045;      // payload: UserDataRecord
// A job shows a message box (its text number and icon), before its end message.
constexpr int kJobMessage = 8046;  // payload: JobNotice

// Toolbox workers.
constexpr int kToolDone = 9024;          // format or remove format ended; payload: ToolResult
constexpr int kToolProgress = 9025;      // value: percent 0..100 of the running card operation
constexpr int kSpeedTestDone = 9026;     // payload: SpeedTestResult
constexpr int kFirmwareDone = 9027;      // firmware upload ended; payload: ToolResult
constexpr int kPasswordDone = 9028;      // password set or cleared; payload: ToolResult
constexpr int kPasswordScanDone = 9029;  // payload: PasswordScan
constexpr int kCardOpened = 9030;        // card open and catalogue ended; payload: CardOpenReport
constexpr int kCardSearchDone = 9031;    // the start-up search for a card; payload: PasswordScan
constexpr int kTimeZoneRead = 9032;      // a card's stored time zone; payload: CardTimeZoneReport
constexpr int kSourceCheckDone = 9033;  // the source dialog's password check; payload: PasswordScan
// The source read again after a job changed it; value: its entries (-1 when
// the card's table could not be read).
constexpr int kSourceReloaded = 9034;
// The events of the catalogue's clips were found; value: how many; payload:
// ClipEventsFound (player).
constexpr int kEventsFound = 9035;
// The map's track of a clip was read; payload: ClipTrackData.
constexpr int kTrackRead = 9036;
// A recording the user chose was opened on the player's opener thread (or
// could not be); value: its playlist index; payload: RecordingOpenReport.
constexpr int kRecordingOpened = 9037;

// Whether a message ends a card maintenance job (the runner is free again).
constexpr bool EndsCardTool(int id) {
    return id == kToolDone || id == kSpeedTestDone || id == kFirmwareDone || id == kPasswordDone ||
           id == kPasswordScanDone || id == kCardOpened || id == kCardSearchDone ||
           id == kTimeZoneRead || id == kSourceCheckDone || id == kSourceReloaded ||
           id == kEventsFound || id == kTrackRead;
}

// 8031: one frame's GPS state.
struct GpsNotice : MessagePayload {
    int32_t FrameNumber = 0;
    uint8_t Valid = 0;  // 1 fix (the values are filled in), 0 no fix
    double Latitude = 0;
    double Longitude = 0;
    double Speed = 0;
    double Direction = 0;
};

// 8035: the converted G-sensor samples of the recording that opened.
struct GSensorSamples : MessagePayload {
    std::vector<GSensorValue> Samples;
};

// 8036: byte count of the converted samples (0 when a recording closed) and
// the three axis bytes.
struct GSensorInfo : MessagePayload {
    uint32_t ByteCount = 0;
    uint8_t Axis[3] = {0, 0, 0};
};

// 8045: the user-data record an audio chunk carried.
struct UserDataRecord : MessagePayload {
    std::vector<uint8_t> Bytes;
};

// Icons of a message box.
enum class NoticeIcon : int32_t { Information = 0, Warning = 1, Error = 2 };

// kJobMessage: the string number of the text and the box's icon.
struct JobNotice : MessagePayload {
    int32_t TextId = 0;
    NoticeIcon Icon = NoticeIcon::Information;
};

// 9024: the result of format (code: 0, or its failure code) or remove format.
struct ToolResult : MessagePayload {
    bool Succeeded = false;
    int32_t Code = 0;
    // Why the card was refused before anything was written (0 when it was
    // not), and with a card in use the mount point that stayed.
    int32_t Refusal = 0;
    std::string BusyMountPoint;
    // A restore that failed after its first write (the card holds no valid
    // volume now) and the system error it failed with.
    bool HalfWritten = false;
    int SystemError = 0;
    // The failed step and the system's reason ("opening the card for
    // writing: Permission denied"), or empty.
    std::string Reason;
};

// 9026: the speed test's result (0, or -1 when the card could not be
// tested) with the speeds in kB/sec and the phases' times.
struct SpeedTestResult : MessagePayload {
    int32_t Result = 0;
    double ReadKBps = 0;
    uint32_t WriteKBps = 0;
    uint64_t ReadMs = 0;
    uint64_t WriteMs = 0;
    bool Direct = false;  // transfers bypassed the page cache
    int32_t Refusal = 0;  // as in ToolResult
    std::string BusyMountPoint;
};

// 9029, 9033: of the drives asked about, those that open without a password.
// 9031: the first of them that opens with the password given, if any.
struct PasswordScan : MessagePayload {
    std::vector<std::string> OpenDrives;
};

// 9032: the time zone a card's settings hold (none when the card holds none
// or cannot be read).
struct CardTimeZoneReport : MessagePayload {
    std::string Drive;
    bool Stored = false;
    int8_t Hours = 0;
};

// 9030: how the card open went and, when it opened, how many recordings its
// catalogue holds; whether this computer's time zone was passed to the card.
struct CardOpenReport : MessagePayload {
    CardOpenOutcome Outcome;
    int32_t FileCount = 0;
    bool TimeZonePassed = false;
};

// 9036: the GPS points and the harsh braking and impact frames of the
// catalogue's recordings First, First + 1, ... (one entry each; empty for a
// recording that could not be read).
struct ClipTrackData : MessagePayload {
    int32_t First = -1;
    double ThresholdG = 0;
    std::vector<std::vector<GPSPoint>> Points;
    std::vector<std::vector<int>> HarshFrames;
};

// 9037: which request ended and how: the open's result (0, -1 no such entry
// or no decoder, 1 the file could not be opened, -2 not Motion-JPEG) and,
// when a frame was asked for, the frame the seek reached.
struct RecordingOpenReport : MessagePayload {
    uint64_t Serial = 0;
    int32_t Index = -1;
    int32_t Result = -1;
    int32_t SeekFrame = -1;  // asked for; -1 none
    int32_t Frame = 0;       // shown now
};

}  // namespace msg
}  // namespace zr
