// export: a stretch of one clip as an MP4 to share (H.264 and AAC, the date
// stamp, speed and position burned in), with its GPS track and subtitles
// beside it on request.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "cli/ChannelOption.h"
#include "cli/CliJobHost.h"
#include "cli/CommandRegistry.h"
#include "cli/GroupSelection.h"
#include "cli/ProgressBar.h"
#include "jobs/ExportJob.h"
#include "player/ExportRange.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage =
    "export SOURCE --clips N --out FILE.mp4 [--from SECONDS] [--to SECONDS] "
    "[--channel both|left|right] [--overlay stamp,speed,gps,gsensor,map|none] [--speedup K] "
    "[--gpx] [--srt] [--password-stdin]";

// Leaves value untouched when the option is absent, so the caller's defaults survive (from 0, to
// -1). Given text must be a whole finite number of seconds of zero or more: "12.5" passes, while
// "-1" and "5s" fail.
bool ParseSeconds(const Args& args, const char* name, double& value) {
    const auto text = args.Value(name);
    if (!text) return true;
    char* end = nullptr;
    value = std::strtod(text->c_str(), &end);
    return !text->empty() && *end == '\0' && std::isfinite(value) && value >= 0;
}

// "none" gives no flags and succeeds. Otherwise each comma-separated item must be a known name,
// and repeats just set the same bit again. "stamp,,speed" fails on the empty item, and an unknown
// word fails the whole list.
bool ParseOverlays(const std::string& text, uint32_t& flags) {
    flags = 0;
    if (text == "none") return true;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item == "stamp")
            flags |= kOverlayStamp;
        else if (item == "speed")
            flags |= kOverlaySpeed;
        else if (item == "gps")
            flags |= kOverlayGps;
        else if (item == "gsensor")
            flags |= kOverlayGSensor;
        else if (item == "map")
            flags |= kOverlayMap;
        else
            return false;
    }
    // An empty text reads no items and is rejected here, so zero flags come only from "none".
    return flags != 0;
}

// k keeps the request's default when --speedup is absent. Only base-10 integers from 1 to
// ExportRequest::kMaxSpeedup are accepted, so "0", "2.5" and "0x10" fail.
bool ParseSpeedup(const Args& args, int32_t& k) {
    const auto text = args.Value("speedup");
    if (!text) return true;
    char* end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || value < 1 || value > ExportRequest::kMaxSpeedup)
        return false;
    k = static_cast<int32_t>(value);
    return true;
}

int Usage(const char* why) {
    std::fprintf(stderr, "export: %s\nexport: usage: zurizo-cli %s\n", why, kUsage);
    return kExitUsage;
}

// Every option is checked before the source is opened, so a usage error never mounts a card. A
// value of -1 in to means no --to was given.
int RunExport(const Args& args) {
    ExportRequest request;
    const auto out = args.Value("out");
    const auto clipText = args.Value("clips");
    double from = 0, to = -1;
    if (!out || out->empty()) return Usage("--out FILE.mp4 is needed");
    if (!clipText) return Usage("--clips N names the clip to export");
    if (!ParseSeconds(args, "from", from) || !ParseSeconds(args, "to", to))
        return Usage("--from and --to take seconds from the clip's start");
    // Only an explicit --to is compared. For example, --from 10 --to 10 is refused, while --from
    // 10 alone leaves to at -1 for ExportRange::Pieces.
    if (args.Value("to") && to <= from) return Usage("--to must lie after --from");
    if (!ParseChannel(args.ValueOr("channel", "both"), request.channel))
        return Usage("--channel is both, left or right");
    if (const auto overlay = args.Value("overlay");
        overlay && !ParseOverlays(*overlay, request.overlays))
        return Usage("--overlay lists stamp, speed, gps, gsensor and map, or is none");
    if (!ParseSpeedup(args, request.speedup))
        return Usage("--speedup takes a whole number from 1 to 100");
    request.outPath = *out;
    request.gpx = args.Has("gpx");
    request.srt = args.Has("srt");

    GroupSource source;
    if (int rc = OpenGroupSource(args, "export", kUsage, true, source)) return rc;
    // From here on the card is mounted, so every early return closes the source first.
    std::set<int> chosen;
    // ParseClipList accepts lists and ranges such as "2-3", but the size check keeps export to
    // exactly one clip.
    if (!ParseClipList(*clipText, static_cast<int>(source.clips.rows.size()), chosen) ||
        chosen.size() != 1) {
        CloseGroupSource(source);
        std::fprintf(stderr, "export: --clips names one clip from 1 to %zu\n",
                     source.clips.rows.size());
        return kExitUsage;
    }
    // chosen holds 0-based indexes; messages add 1 back.
    const int clip = *chosen.begin();
    const double length = ExportRange::ClipSeconds(source.clips, clip);
    request.pieces = ExportRange::Pieces(source.clips, clip, from, to);
    // An empty list of pieces means the range holds no pictures, for example a --from beyond the
    // clip's length.
    if (request.pieces.empty()) {
        CloseGroupSource(source);
        std::fprintf(stderr, "export: clip %d is %.3f s long; the range holds no pictures\n",
                     clip + 1, length);
        return kExitUsage;
    }

    // The job gets the catalogue's raw pointer; source owns the catalogue and lives until
    // RunExport returns.
    auto job = std::make_unique<ExportJob>(source.catalogue.get());
    job->SetRequest(request);
    // This pointer is kept before ownership moves to the runner, for reading progress and the
    // error text later.
    ExportJob* exportJob = job.get();
    CliJobHost host("export", source.disk, source.devicePath, source.entries);
    CSourceBoxCtx runner(host);
    runner.RegisterJob(std::move(job));
    JobEntry entry;
    entry.SetPath(request.outPath);
    // The runner gets one entry, which carries only the output path.
    if (!runner.SetJob(&entry, 1, AVI_EVENT_EXPORT_MP4, 0) || !runner.Start()) {
        CloseGroupSource(source);
        std::fprintf(stderr, "export: the export did not start\n");
        return kExitFailed;
    }
    ProgressBar bar("export");
    // Frames done are widened to 64 bits before multiplying by 100, so large counts cannot
    // overflow. For example, 450 of 1800 frames gives 25. A total of zero draws 0.
    const JobOutcome outcome = WaitForJob(runner, [&](bool) {
        const uint32_t total = exportJob->FramesTotal();
        bar.Update(total ? static_cast<int>(uint64_t{exportJob->FramesDone()} * 100 / total) : 0);
    });
    bar.Finish();
    CloseGroupSource(source);
    switch (outcome) {
        case JobOutcome::Succeeded:
            // Each file the runner reports is printed on its own line on standard output, so the
            // output paths can be read by a script.
            for (const std::string& file : runner.OutputFiles()) std::printf("%s\n", file.c_str());
            return 0;
        case JobOutcome::Stopped:
            std::fprintf(stderr, "export: stopped; nothing was written\n");
            return kExitFailed;
        // Any outcome other than success or a stop prints the job's own error text.
        default:
            std::fprintf(stderr, "export: %s\n", exportJob->Error().c_str());
            return kExitFailed;
    }
}

const CommandRegistrar kRegistrar{
    Command{"export",
            kUsage,
            "export a stretch of a clip (seconds from its start) as an MP4 to share: H.264 and "
            "AAC with the date stamp, speed and position burned in, optionally the G-sensor "
            "strip, a track inset and a timelapse; a GPX track and SRT subtitles beside it",
            {"out", "clips", "from", "to", "channel", "overlay", "speedup"},
            RunExport}};

}  // namespace
}  // namespace zr::cli
