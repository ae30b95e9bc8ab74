#pragma once
// The moments worth jumping to on a card or in a folder: harsh braking and
// impacts (the G-sensor samples the graph marks), clips the recorder locked,
// and the moments the car drives off after standing (from the GPS speed).
// Events are placed on the clip's time line and ordered by recording and
// frame, so that the window and the command line step through them alike.
#include <cstdint>
#include <vector>

#include "container/GSensorRecord.h"
#include "container/GpsRecord.h"
#include "engine/UiMessages.h"
#include "player/ClipBuilder.h"

namespace zr {

class RecordingCatalogue;
class ZRCodecInstance;

enum class EventKind : int32_t {
    HarshBraking = 0,
    Impact = 1,
    LockedClip = 2,
    DriveOff = 3,
};

struct ClipEvent {
    EventKind kind = EventKind::HarshBraking;
    int32_t clip = 0;        // 0-based clip number
    int32_t recording = 0;   // catalogue index
    int32_t frame = 0;       // within the recording
    double clipSeconds = 0;  // from the clip's start
    int64_t time = 0;        // local time, seconds since 1970
    double peakG = 0;        // harsh braking and impacts: the largest reading above rest
    double seconds = 0;      // harsh braking and impacts: how long it lasted
};

// What one recording tells about its events.
struct RecordingSignals {
    std::vector<GSensorValue> samples;  // converted G-sensor samples
    std::vector<GPSPoint> points;       // GPS points as the player lists them
};

// msg::kEventsFound: the events a search on the job runner found.
struct ClipEventsFound : MessagePayload {
    std::vector<ClipEvent> Events;
};

class ClipEvents {
  public:
    // Marked samples closer than this belong to one event.
    static constexpr double kMergeSeconds = 1.0;
    // An event this strong, or this short, is an impact rather than braking.
    static constexpr double kImpactPeakG = 2.0;
    static constexpr double kImpactMaxSeconds = 0.3;
    // Standing: below kStandingKmh for at least kStandingSeconds; driving
    // off: then reaching kMovingKmh before standing again.
    static constexpr double kStandingKmh = 3.0;
    static constexpr double kMovingKmh = 10.0;
    static constexpr double kStandingSeconds = 5.0;

    // Events of the clips; perRecording[i] belongs to clips.records[i]. Ordered
    // by recording and frame.
    static std::vector<ClipEvent> Find(const ClipList& clips,
                                       const std::vector<RecordingSignals>& perRecording,
                                       double thresholdG);
    // Reads every recording's G-sensor and GPS blocks through the catalogue's
    // lookup codec and finds the events (UI thread, like other lookups).
    static std::vector<ClipEvent> Scan(RecordingCatalogue& catalogue, const ClipList& clips,
                                       double thresholdG);
    // The G-sensor samples and GPS points of the recording `codec` has open.
    static RecordingSignals ReadSignals(ZRCodecInstance& codec);

    // The first event after the position (recording, frame), -1 when none.
    static int Next(const std::vector<ClipEvent>& events, int recording, int frame);
    // The last event before the position, skipping one within `graceFrames`
    // of it (so that stepping back from an event just jumped to reaches the
    // one before); -1 when none.
    static int Previous(const std::vector<ClipEvent>& events, int recording, int frame,
                        int graceFrames);

    // "harsh-braking", "impact", "locked", "drive-off".
    static const char* KindName(EventKind kind);
};

}  // namespace zr
