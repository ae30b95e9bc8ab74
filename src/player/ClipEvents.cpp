/*
 * Finds each clip's events from per-recording G-sensor samples and GPS points, and places every
 * event on the clip's time line through EventAt. Scan reads the signals through the catalogue's
 * lookup codec and passes them to Find. Find walks the rows in order: a locked event first, then
 * harsh runs per recording, then drive-offs per clip, and finally sorts everything by recording
 * and frame. Next and Previous search linearly and depend on that order.
 */
#include "player/ClipEvents.h"

#include <algorithm>
#include <cmath>

#include "container/GSensorConversion.h"
#include "container/GSensorEvents.h"
#include "container/GpsConversion.h"
#include "container/ZRCodecInstance.h"
#include "engine/RecordingCatalogue.h"

namespace zr {
namespace {

int RateOf(const FileRecord& r) {
    return r.frameRate > 0 ? r.frameRate : 30;
}

ClipEvent EventAt(EventKind kind, const ClipList& clips, int recording, int frame) {
    const FileRecord& r = clips.records[static_cast<size_t>(recording)];
    const ClipRow& row = clips.rows[static_cast<size_t>(r.clip)];
    ClipEvent e;
    e.kind = kind;
    e.clip = r.clip;
    e.recording = recording;
    e.frame = frame;
    // Example: chainStart 161 in a row starting at 100, frame 45 at 30 fps: inRecording is 1.5,
    // clipSeconds 62.5, and time is startTime + 1 (truncated).
    const double inRecording = static_cast<double>(frame) / RateOf(r);
    e.clipSeconds = static_cast<double>(r.chainStart - row.chainStart) + inRecording;
    e.time = r.startTime + static_cast<int64_t>(inRecording);
    return e;
}

void AddHarsh(const ClipList& clips, int recording, const RecordingSignals& s, double thresholdG,
              std::vector<ClipEvent>& out) {
    const int rate = RateOf(clips.records[static_cast<size_t>(recording)]);
    // The merge gap in frames: 1 s at 30 fps is 30 frames.
    const int merge = static_cast<int>(std::lround(ClipEvents::kMergeSeconds * rate));
    for (const HarshRun& run : HarshEventRuns(s.samples, thresholdG, merge)) {
        const double seconds = static_cast<double>(run.lastFrame - run.firstFrame) / rate;
        // Either test alone makes an impact. Example at 30 fps: frames 100 to 106 last 0.2 s and
        // count as an impact whatever the peak; frames 100 to 130 with peak 1.2 are harsh braking.
        const bool impact =
            run.peakG >= ClipEvents::kImpactPeakG || seconds < ClipEvents::kImpactMaxSeconds;
        ClipEvent e = EventAt(impact ? EventKind::Impact : EventKind::HarshBraking, clips,
                              recording, run.firstFrame);
        e.peakG = run.peakG;
        e.seconds = seconds;
        out.push_back(e);
    }
}

// Walks the GPS points of one clip on its time line: a stand of at least
// kStandingSeconds followed by a rise to kMovingKmh is a drive-off, placed
// at the first point above walking pace after the stand.
void AddDriveOffs(const ClipList& clips, const ClipRow& row,
                  const std::vector<RecordingSignals>& signals, std::vector<ClipEvent>& out) {
    // This state carries across the clip's recordings, so a stand at the end of one recording and
    // a start in the next are joined on the chain time line. It restarts for each clip, and a
    // stand still open at the clip's end gives no event.
    bool standing = false;
    double standStart = 0;
    bool leaving = false;  // above walking pace after a long enough stand
    int leaveRecording = 0, leaveFrame = 0;
    for (int i = row.firstRecord; i < row.firstRecord + row.recordCount; ++i) {
        const FileRecord& r = clips.records[static_cast<size_t>(i)];
        const double offset = static_cast<double>(r.chainStart - row.chainStart);
        for (const GPSPoint& p : signals[static_cast<size_t>(i)].points) {
            if (!p.Valid) continue;  // a lost fix (a garage) neither ends nor makes a stand
            const double t = offset + static_cast<double>(p.FrameNumber) / RateOf(r);
            if (p.Speed < ClipEvents::kStandingKmh) {
                if (!standing) standStart = t;
                standing = true;
                leaving = false;
                continue;
            }
            if (standing) {
                standing = false;
                // The stand is measured from its first slow point to this first faster point.
                // Example: slow from t 20 and speed 6 at t 28 make a stand of 8 s, which
                // qualifies, and the event is placed here; speed 12 at t 31 then emits it.
                leaving = t - standStart >= ClipEvents::kStandingSeconds;
                leaveRecording = i;
                leaveFrame = p.FrameNumber;
            }
            if (leaving && p.Speed >= ClipEvents::kMovingKmh) {
                out.push_back(EventAt(EventKind::DriveOff, clips, leaveRecording, leaveFrame));
                leaving = false;
            }
        }
    }
}

bool Before(const ClipEvent& e, int recording, int frame) {
    return e.recording < recording || (e.recording == recording && e.frame < frame);
}

}  // namespace

std::vector<ClipEvent> ClipEvents::Find(const ClipList& clips,
                                        const std::vector<RecordingSignals>& signals,
                                        double thresholdG) {
    std::vector<ClipEvent> events;
    // Signals must pair one to one with records; otherwise no events are returned.
    if (signals.size() != clips.records.size()) return events;
    for (const ClipRow& row : clips.rows) {
        if (row.recordCount <= 0) continue;
        if (row.locked) events.push_back(EventAt(EventKind::LockedClip, clips, row.firstRecord, 0));
        for (int i = row.firstRecord; i < row.firstRecord + row.recordCount; ++i)
            AddHarsh(clips, i, signals[static_cast<size_t>(i)], thresholdG, events);
        AddDriveOffs(clips, row, signals, events);
    }
    // The sort is stable, so events at the same position keep their push order: the locked event,
    // then harsh ones, then drive-offs.
    std::stable_sort(events.begin(), events.end(), [](const ClipEvent& a, const ClipEvent& b) {
        return Before(a, b.recording, b.frame);
    });
    return events;
}

std::vector<ClipEvent> ClipEvents::Scan(RecordingCatalogue& catalogue, const ClipList& clips,
                                        double thresholdG) {
    std::vector<RecordingSignals> signals(clips.records.size());
    // A recording past the catalogue's count, or one whose codec fails to open, keeps empty
    // signals and can yield only a locked event.
    for (size_t i = 0; i < signals.size() && static_cast<int>(i) < catalogue.Count(); ++i) {
        ZRCodecInstance* codec = catalogue.OpenForLookup(static_cast<int>(i));
        if (!codec) continue;
        signals[i] = ReadSignals(*codec);
        catalogue.CloseLookup(codec);
    }
    return Find(clips, signals, thresholdG);
}

RecordingSignals ClipEvents::ReadSignals(ZRCodecInstance& codec) {
    RecordingSignals read;
    uint32_t size = 0;
    GSensorHead head{};
    if (uint8_t* data = codec.ReadGSensorData(&size, &head)) {
        // Each block is converted before FreeData is called; a missing block leaves its vector
        // empty.
        read.samples = ConvertGSensorSamples(data, size, head.Axis);
        codec.FreeData(data);
    }
    if (uint8_t* data = codec.ReadGPSData(&size)) {
        read.points = ConvertGpsBlock(data, size);
        codec.FreeData(data);
    }
    return read;
}

int ClipEvents::Next(const std::vector<ClipEvent>& events, int recording, int frame) {
    for (size_t i = 0; i < events.size(); ++i)
        if (!Before(events[i], recording, frame + 1)) return static_cast<int>(i);
    return -1;
}

int ClipEvents::Previous(const std::vector<ClipEvent>& events, int recording, int frame,
                         int graceFrames) {
    for (size_t i = events.size(); i-- > 0;)
        if (Before(events[i], recording, frame - graceFrames)) return static_cast<int>(i);
    return -1;
}

const char* ClipEvents::KindName(EventKind kind) {
    switch (kind) {
        case EventKind::HarshBraking:
            return "harsh-braking";
        case EventKind::Impact:
            return "impact";
        case EventKind::LockedClip:
            return "locked";
        case EventKind::DriveOff:
            return "drive-off";
    }
    return "";
}

}  // namespace zr
