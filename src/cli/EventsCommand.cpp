// events: the moments worth a look on a card or in recording files: harsh
// braking and impacts, locked clips, and the car driving off after standing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/CommandRegistry.h"
#include "cli/GroupSelection.h"
#include "cli/JsonWriter.h"
#include "container/GSensorEvents.h"
#include "engine/RecordingTime.h"
#include "player/ClipEvents.h"

namespace zr::cli {
namespace {

// The usage line registered for the command, and also the one OpenGroupSource prints when SOURCE
// is missing.
constexpr const char* kUsage = "events SOURCE [--json] [--threshold G] [--password-stdin]";

// Starts g at the default, so a missing --threshold returns true with the default. Given text must
// parse completely as a finite number above zero: "1.2" gives 1.2, while "0", "-1", "1.2g" (strtod
// stops at 'g') and "" fail.
bool ParseThreshold(const Args& args, double& g) {
    g = kDefaultHarshThresholdG;
    const auto text = args.Value("threshold");
    if (!text) return true;
    char* end = nullptr;
    g = std::strtod(text->c_str(), &end);
    return !text->empty() && *end == '\0' && std::isfinite(g) && g > 0;
}

// Clip numbers are written 1-based (e.clip + 1), matching the numbers ParseClipList accepts
// elsewhere.
void PrintJson(const std::vector<ClipEvent>& events) {
    JsonWriter j;
    j.BeginArray();
    for (const ClipEvent& e : events) {
        j.BeginObject()
            .Key("kind")
            .String(ClipEvents::KindName(e.kind))
            .Key("clip")
            .Int(e.clip + 1)
            .Key("recording")
            .Int(e.recording)
            .Key("frame")
            .Int(e.frame)
            .Key("clipSeconds")
            .Double(e.clipSeconds, 3)
            .Key("time")
            .String(FormatLocalTime(e.time));
        // Only the two G-sensor kinds carry a peak and a duration; other kinds leave these keys
        // out rather than writing empty values.
        if (e.kind == EventKind::HarshBraking || e.kind == EventKind::Impact)
            j.Key("peakG").Double(e.peakG, 2).Key("seconds").Double(e.seconds, 2);
        j.EndObject();
    }
    j.EndArray();
    std::printf("%s\n", j.Text().c_str());
}

// The header's field widths match the row format below, so the columns line up.
void PrintText(const std::vector<ClipEvent>& events) {
    std::printf("%-14s %5s %9s %6s %10s  %-19s %6s\n", "kind", "clip", "recording", "frame",
                "clip_s", "time", "peak_g");
    for (const ClipEvent& e : events) {
        const bool g = e.kind == EventKind::HarshBraking || e.kind == EventKind::Impact;
        // Non-G events show "-" in the peak column. snprintf truncates to the 16-byte buffer
        // instead of overrunning it.
        char peak[16] = "-";
        if (g) std::snprintf(peak, sizeof peak, "%.2f", e.peakG);
        std::printf("%-14s %5d %9d %6d %10.3f  %-19s %6s\n", ClipEvents::KindName(e.kind),
                    e.clip + 1, e.recording, e.frame, e.clipSeconds,
                    FormatLocalTime(e.time).c_str(), peak);
    }
}

// The threshold is checked before the source is opened, so a bad --threshold exits with the usage
// code without mounting a card.
int RunEvents(const Args& args) {
    double threshold = 0;
    if (!ParseThreshold(args, threshold)) {
        std::fprintf(stderr, "events: --threshold takes a positive number of g\n");
        return kExitUsage;
    }
    GroupSource source;
    // Passing true allows a folder or a single .avi file as SOURCE, as well as a card.
    if (int rc = OpenGroupSource(args, "events", kUsage, true, source)) return rc;
    const std::vector<ClipEvent> events =
        ClipEvents::Scan(*source.catalogue, source.clips, threshold);
    // The card is unmounted as soon as the scan ends; printing works only from the returned
    // vector.
    CloseGroupSource(source);
    if (args.Has("json"))
        PrintJson(events);
    else
        PrintText(events);
    return 0;
}

const CommandRegistrar kRegistrar{
    Command{"events",
            kUsage,
            "list harsh braking and impacts (above the G-sensor graph's threshold, 0.5 g by "
            "default), locked clips and the moments the car drives off after standing",
            {"threshold"},
            RunEvents}};

}  // namespace
}  // namespace zr::cli
