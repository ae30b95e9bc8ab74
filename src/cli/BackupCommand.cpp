// backup: copies clips of a card into AVI files through the job runner, with
// a progress line on standard error and the written files on standard output.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "cli/CardCommand.h"
#include "cli/CardOpen.h"
#include "cli/CardSource.h"
#include "cli/ChannelOption.h"
#include "cli/CliJobHost.h"
#include "cli/CommandRegistry.h"
#include "cli/GroupSelection.h"
#include "cli/TextEscape.h"
#include "engine/RecordingCatalogue.h"
#include "engine/RecordingTime.h"
#include "jobs/CSourceBoxCtx.h"
#include "platform/DiskTable.h"
#include "platform/SystemError.h"
#include "player/ClipBuilder.h"
#include "player/ClipJobEntry.h"
#include "storage/QDiskSystem.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage =
    "backup SOURCE --out DIR [--clips N[,M...] | --all] [--channel both|left|right] "
    "[--password-stdin]";
// The time left assumes the rest goes at the rate so far: at 25% after 10 s, 10 * 75 / 25 gives 30
// s. On a terminal each line starts with a carriage return and overwrites the last; otherwise each
// line ends with a newline.
void DrawProgress(const CSourceBoxCtx& runner, uint32_t recordings, double elapsed, bool terminal) {
    // The job's own percent, as the window's bar shows it.
    const int percent = runner.ProgressPercent();
    const double mib = static_cast<double>(runner.BytesWritten()) / 1048576.0;
    const double rate = elapsed > 0 ? mib / elapsed : 0;
    const double left = percent > 0 ? elapsed * (100 - percent) / percent : 0;
    std::fprintf(stderr, "%sbackup: %d%%, %u/%u recordings, %.1f MiB, %.1f MiB/s, %.0f s left   %s",
                 terminal ? "\r" : "", percent, runner.RecordingsDone(), recordings, mib, rate,
                 left, terminal ? "" : "\n");
    std::fflush(stderr);
}

int RunBackup(const Args& args) {
    CardDrive drive;
    if (int rc = ResolveCardDrive(args, "backup", 1, kUsage, drive)) return rc;
    const auto out = args.Value("out");
    int32_t channel = 0;
    // Exactly one of --all and --clips must be given, since the comparison is true when both or
    // neither are present. An unknown --channel value also counts as a usage error.
    if (!out || out->empty() || (args.Has("all") == args.Has("clips")) ||
        !ParseChannel(args.ValueOr("channel", "both"), channel)) {
        std::fprintf(stderr, "backup: usage: zurizo-cli %s\n", kUsage);
        return kExitUsage;
    }
    std::error_code ec;
    // Errors are ignored here because the folder test below catches both a failed creation and an
    // existing path that is not a folder.
    std::filesystem::create_directories(*out, ec);
    if (!std::filesystem::is_directory(*out)) {
        std::fprintf(stderr, "backup: %s is not a folder we can use\n", out->c_str());
        return kExitFailed;
    }

    QDiskSystem card;
    if (!CardOpen::Mount(args, "backup", drive.source, drive.letter, card)) return kExitFailed;
    RecordingCatalogue catalogue(&card);
    catalogue.SetKind(RecordingCatalogue::kCard);
    catalogue.LoadFileList(std::string());
    // The list is kept as a copy and the card's files are closed before the job starts; the job
    // gets the disk number, the volume path and these entries through the host instead.
    const std::vector<ZRFileInfo> entries = catalogue.Entries();
    const int disk = card.PhysicalDiskNumber();
    card.CloseAll();
    const ClipList clips = BuildClips(entries);
    if (clips.rows.empty()) {
        std::fprintf(stderr, "backup: Disk data error or no video data!!\n");
        return kExitFailed;
    }
    std::set<int> chosen;
    if (args.Has("all")) {
        for (const ClipRow& row : clips.rows) chosen.insert(row.clip);
    } else if (!ParseClipList(*args.Value("clips"), static_cast<int>(clips.rows.size()), chosen)) {
        std::fprintf(stderr, "backup: --clips takes clip numbers 1..%zu like 1,3,5-7\n",
                     clips.rows.size());
        return kExitUsage;
    }

    // One job entry per clip, named after the clip's start time.
    std::vector<JobEntry> jobs;
    uint32_t recordings = 0;
    for (int c : chosen) {
        const ClipRow& row = clips.rows[static_cast<size_t>(c)];
        JobEntry e;
        if (!ClipJobEntry(clips, row, ClipOutputBase(*out, clips, row), e)) {
            std::fprintf(stderr, "backup: the output path is too long\n");
            return kExitFailed;
        }
        jobs.push_back(e);
        // Recordings are summed over the chosen clips to give the total shown in the progress
        // line.
        recordings += static_cast<uint32_t>(row.recordCount);
    }

    const auto volume = DiskTable::Instance().FindByLetter(drive.letter);
    // The volume path from the disk table is preferred, and the source as given is used when the
    // letter isn't found there.
    CliJobHost host("backup", disk, volume ? volume->volumePath : drive.source, entries);
    CSourceBoxCtx runner(host);
    if (!runner.SetJob(jobs.data(), static_cast<uint32_t>(jobs.size()), AVI_EVENT_RECORD_BY_GROUP,
                       channel) ||
        !runner.Start()) {
        std::fprintf(stderr, "backup: the job could not be started\n");
        std::fprintf(stderr, "backup: %s\n", text::kCardLocked);
        return kExitFailed;
    }
    const bool terminal = ::isatty(2) != 0;
    const auto start = std::chrono::steady_clock::now();
    int ticks = 0;
    // Called again and again while the job runs and once more with last set. Away from a terminal
    // only every twentieth tick prints, so redirected output isn't flooded; on a terminal every
    // tick redraws the same line.
    WaitForJob(runner, [&](bool last) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (last) {
            // A job that could not begin with its card copied nothing: its
            // reason follows instead of a progress line.
            if (runner.LastCardFailure().step == CSourceBoxCtx::CardFailure::Step::None)
                DrawProgress(runner, recordings, elapsed, false);
            else if (terminal)
                std::fputc('\n', stderr);
        } else if (terminal || ++ticks % 20 == 0)
            DrawProgress(runner, recordings, elapsed, terminal);
    });
    // A card that was not ready ends the command here, before any files or problems are listed.
    if (ReportCardNotReady(runner, "backup", drive.source)) return kExitFailed;
    // Standard output carries only the written file names, one per line.
    for (const std::string& file : runner.OutputFiles()) std::printf("%s\n", file.c_str());
    // The real reason goes on the line before the recorder's own message.
    for (const std::string& note : runner.Notes())
        std::fprintf(stderr, "backup: %s\n", EscapeControls(note).c_str());
    const std::vector<std::string> problems = runner.Problems();
    for (const std::string& p : problems)
        std::fprintf(stderr, "backup: %s\n", EscapeControls(p).c_str());
    // A clip of which nothing could be copied is no success either.
    const std::vector<std::string> written = runner.OutputFiles();
    bool everyClipWritten = true;
    // A clip counts as written when any output file starts with its base path followed by '-'; for
    // example a base of out/A matches out/A-1.avi.
    for (const JobEntry& job : jobs) {
        const std::string base = job.PathUtf8() + "-";
        if (std::none_of(written.begin(), written.end(),
                         [&](const std::string& f) { return f.rfind(base, 0) == 0; })) {
            std::fprintf(stderr, "backup: nothing of %s could be copied\n",
                         EscapeControls(job.PathUtf8()).c_str());
            everyClipWritten = false;
        }
    }
    // A successful run still fails the command when a problem was reported or a clip produced no
    // file; a full disk adds no message here.
    switch (runner.Outcome()) {
        case JobOutcome::Succeeded:
            if (problems.empty() && everyClipWritten) return 0;
            std::fprintf(stderr, "backup: not every recording was copied\n");
            return kExitFailed;
        case JobOutcome::Stopped:
            std::fprintf(stderr, "backup: stopped; the files listed are complete\n");
            return kExitFailed;
        case JobOutcome::DiskFull:
            return kExitFailed;
        default:
            std::fprintf(stderr, "backup: %s\n", text::kCardLocked);
            return kExitFailed;
    }
}

// Registers the backup command with the registry during static initialisation.
const CommandRegistrar kRegistrar{
    Command{"backup",
            kUsage,
            "copy clips of a card into AVI files (half-height pictures to full height, one channel "
            "of two-channel recordings on request)",
            {"out", "clips", "channel"},
            RunBackup}};

}  // namespace
}  // namespace zr::cli
