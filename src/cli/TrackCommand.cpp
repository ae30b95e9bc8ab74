/*
 * Drives the track-export commands. It checks --out, opens the group source and chooses clips. It
 * turns each chosen clip into a job entry with its output path, then runs the given export job
 * against the catalogue's GPS lookup. Written documents go to stdout and skipped ones to stderr.
 * Once opened, the source is closed on every return path.
 */
#include "cli/TrackCommand.h"

#include <cstdio>
#include <filesystem>

#include "cli/CliJobHost.h"
#include "cli/GroupSelection.h"
#include "jobs/CatalogueGpsLookup.h"

namespace zr::cli {

int RunTrackCommand(const Args& args, const char* command, const char* usage,
                    std::unique_ptr<TrackExportJob> job) {
    const auto out = args.Value("out");
    // The missing-folder check comes before the source is opened, so a usage error touches
    // nothing.
    if (!out || out->empty()) {
        std::fprintf(stderr, "%s: usage: zurizo-cli %s\n", command, usage);
        return kExitUsage;
    }
    GroupSource source;
    if (int rc = OpenGroupSource(args, command, usage, true, source)) return rc;
    std::set<int> chosen;
    if (int rc = ChooseClips(args, command, usage, source.clips, chosen)) {
        CloseGroupSource(source);
        return rc;
    }
    std::error_code ec;
    // Errors land in ec and are not thrown. The is_directory test decides instead, so a folder
    // that already exists passes as well as a new one.
    std::filesystem::create_directories(*out, ec);
    if (!std::filesystem::is_directory(*out)) {
        std::fprintf(stderr, "%s: %s is not a folder we can use\n", command, out->c_str());
        CloseGroupSource(source);
        return kExitFailed;
    }

    std::vector<JobEntry> entries;
    uint32_t recordings = 0;
    // chosen is a set, so clips go in ascending index order and each appears once.
    for (int c : chosen) {
        const ClipRow& row = source.clips.rows[static_cast<size_t>(c)];
        JobEntry entry;
        if (!ClipJobEntry(source.clips, row, ClipOutputBase(*out, source.clips, row), entry)) {
            std::fprintf(stderr, "%s: the output path is too long\n", command);
            CloseGroupSource(source);
            return kExitFailed;
        }
        entries.push_back(entry);
        // The sum of the recordings of all chosen clips is handed to RunGroupJob.
        recordings += static_cast<uint32_t>(row.recordCount);
    }

    // The recordings are read through the catalogue's lookup, beside the card mount.
    CatalogueGpsLookup lookup(*source.catalogue);
    job->SetLookup(&lookup);
    TrackExportJob* export_ = job.get();
    CliJobHost host(command, source.disk, source.devicePath, source.entries);
    CSourceBoxCtx runner(host);
    JobOutcome outcome = JobOutcome::None;
    const bool started = RunGroupJob(runner, std::move(job), entries, command, recordings, outcome);
    // The source is closed before reporting; the report reads only runner and export_.
    CloseGroupSource(source);
    if (!started) return kExitFailed;

    const auto written = runner.OutputFiles();
    const auto skipped = export_->SkippedFiles();
    for (const std::string& file : written) std::printf("%s\n", file.c_str());
    for (const std::string& file : skipped)
        std::fprintf(stderr, "%s: cannot write %s; that clip was skipped\n", command, file.c_str());
    std::fprintf(stderr, "%s: %zu of %zu documents written (%u recordings)\n", command,
                 written.size(), entries.size(), runner.RecordingsDone());
    // A stop, a failed outcome and any skipped file each give kExitFailed. Only a successful run
    // with nothing skipped returns 0.
    if (outcome == JobOutcome::Stopped) {
        std::fprintf(stderr, "%s: stopped; the documents listed are complete up to there\n",
                     command);
        return kExitFailed;
    }
    if (outcome != JobOutcome::Succeeded) {
        std::fprintf(stderr, "%s: %s\n", command, text::kCardLocked);
        return kExitFailed;
    }
    return skipped.empty() ? 0 : kExitFailed;
}

}  // namespace zr::cli
