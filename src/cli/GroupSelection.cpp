/*
 * Opens a SOURCE into a GroupSource: a folder or a single .avi file is loaded as PC recordings,
 * and anything else is resolved and mounted as a card through the process-wide QDiskSystem. From
 * the catalogue's entries it builds the clip list. Commands then pick clips through ChooseClips
 * and ParseClipList, and run a job with RunGroupJob or WaitForJob, which polls the runner and
 * turns Ctrl+C or SIGTERM into a stop. They end with CloseGroupSource or FinishCardJob, which
 * unmount a card. The interrupt flag is the only state shared, between the signal handler and the
 * wait loop.
 */
#include "cli/GroupSelection.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/CardOpen.h"
#include "cli/CardSource.h"
#include "cli/ProgressBar.h"
#include "cli/TextEscape.h"
#include "engine/RecordingTime.h"
#include "platform/DiskTable.h"
#include "platform/SystemError.h"
#include "storage/QDiskSystem.h"

namespace zr::cli {
namespace {

// Set only by the signal handler and read by WaitForJob's loop, which clears it at the start of
// each wait.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
    g_interrupted.store(true);
}

// Copies the entries first, so the clips are built over the entries in catalogue order. It always
// returns true.
bool LoadCatalogue(GroupSource& source) {
    source.entries = source.catalogue->Entries();
    source.clips = BuildClips(source.entries);
    return true;
}

}  // namespace

// Items are separated by commas, each N or N-M, 1-based and inclusive, and are stored 0-based;
// repeats collapse in the set. With 8 clips, "1,3,5-7" gives {0,2,4,5,6}. A non-numeric or empty
// item, a reversed range, or a number outside 1..clipCount fails the whole list, though earlier
// items may already have been inserted.
bool ParseClipList(const std::string& text, int clipCount, std::set<int>& clips) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t comma = text.find(',', at);
        // Without a further comma, npos as the length takes the rest of the text.
        const std::string item = text.substr(at, comma == std::string::npos ? comma : comma - at);
        at = comma == std::string::npos ? text.size() : comma + 1;
        const size_t dash = item.find('-');
        int low = 0, high = 0;
        try {
            size_t used = 0;
            low = std::stoi(item.substr(0, dash), &used);
            high = dash == std::string::npos ? low : std::stoi(item.substr(dash + 1));
        } catch (...) {
            return false;
        }
        if (low < 1 || high < low || high > clipCount) return false;
        for (int c = low; c <= high; ++c) clips.insert(c - 1);
    }
    // Empty text inserts nothing and so fails here.
    return !clips.empty();
}

// Exactly one positional is required. If stat fails, st stays zeroed, so the path is neither a
// folder nor a regular file and is tried as a card source.
int OpenGroupSource(const Args& args, const char* command, const char* usage, bool filesAllowed,
                    GroupSource& source) {
    if (args.Positional().size() != 1) {
        std::fprintf(stderr, "%s: usage: zurizo-cli %s\n", command, usage);
        return kExitUsage;
    }
    const std::string& path = args.Positional()[0];
    struct stat st {};
    const bool folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    std::string extension = std::filesystem::path(path).extension().string();
    // Lower-cases the extension so ".AVI" also counts as a recording file.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool aviFile = S_ISREG(st.st_mode) && extension == ".avi";
    if (folder || aviFile) {
        if (!filesAllowed) {
            std::fprintf(stderr, "%s: %s: this command works on cards only\n", command,
                         path.c_str());
            return kExitFailed;
        }
        source.isCard = false;
        source.catalogue = std::make_unique<RecordingCatalogue>();
        source.catalogue->SetKind(RecordingCatalogue::kPcFiles);
        if (folder)
            source.catalogue->LoadFileList(path);
        else
            source.catalogue->LoadFile(path);
        return LoadCatalogue(source) ? 0 : kExitFailed;
    }
    // A card is mounted on the process-wide instance and stays mounted until CloseGroupSource.
    if (int rc = ResolveCardDrive(args, command, 1, usage, source.drive)) return rc;
    QDiskSystem& card = QDiskSystem::Instance();
    if (!CardOpen::Mount(args, command, source.drive.source, source.drive.letter, card))
        return kExitFailed;
    source.isCard = true;
    source.disk = card.PhysicalDiskNumber();
    const auto volume = DiskTable::Instance().FindByLetter(source.drive.letter);
    // Falls back to the source text when the disk table has no volume for the letter.
    source.devicePath = volume ? volume->volumePath : source.drive.source;
    source.catalogue = std::make_unique<RecordingCatalogue>();
    source.catalogue->SetKind(RecordingCatalogue::kCard);
    source.catalogue->LoadFileList(std::string());
    return LoadCatalogue(source) ? 0 : kExitFailed;
}

// For PC files, the current paths are handed over so they are re-read; a card passes an empty
// list. A negative result from Reload means failure, and the old entries and clips are then kept.
bool ReloadGroupSource(GroupSource& source) {
    // PC files: their attributes are read again with the list.
    std::vector<std::string> paths;
    if (!source.isCard)
        for (const ZRFileInfo& f : source.entries) paths.push_back(f.Path);
    if (source.catalogue->Reload(paths) < 0) return false;
    return LoadCatalogue(source);
}

// The source is closed first, so the card is unmounted whatever the outcome. A successful job
// whose reload failed still exits with a failure, without a message here.
int FinishCardJob(const char* command, GroupSource& source, JobOutcome outcome, bool reloaded) {
    CloseGroupSource(source);
    if (outcome == JobOutcome::Incomplete) {
        // The reasons were printed per recording; the card is not to blame.
        std::fprintf(stderr, "%s: not every recording was changed (see above)\n", command);
        return kExitFailed;
    }
    if (outcome != JobOutcome::Succeeded) {
        std::fprintf(stderr, "%s: %s\n", command,
                     outcome == JobOutcome::Stopped ? "stopped" : text::kCardLocked);
        return kExitFailed;
    }
    return reloaded ? 0 : kExitFailed;
}

void CloseGroupSource(GroupSource& source) {
    if (source.isCard) QDiskSystem::Instance().CloseAll();
}

// Exactly one of --all and --clips must be given; both or neither is a usage error. An empty clip
// list is refused before either is applied, so --all never succeeds with nothing chosen.
int ChooseClips(const Args& args, const char* command, const char* usage, const ClipList& clips,
                std::set<int>& chosen) {
    if (args.Has("all") == args.Has("clips")) {
        std::fprintf(stderr, "%s: usage: zurizo-cli %s\n", command, usage);
        return kExitUsage;
    }
    if (clips.rows.empty()) {
        std::fprintf(stderr, "%s: Disk data error or no video data!!\n", command);
        return kExitFailed;
    }
    if (args.Has("all")) {
        // --all takes each row's clip field, not the row's position.
        for (const ClipRow& row : clips.rows) chosen.insert(row.clip);
        return 0;
    }
    if (!ParseClipList(*args.Value("clips"), static_cast<int>(clips.rows.size()), chosen)) {
        std::fprintf(stderr, "%s: --clips takes clip numbers 1..%zu like 1,3,5-7\n", command,
                     clips.rows.size());
        return kExitUsage;
    }
    return 0;
}

std::string ClipOutputBase(const std::string& out, const ClipList& clips, const ClipRow& row) {
    return (std::filesystem::path(out) / ClipFileName(clips, row, "F")).string();
}

// The handlers are installed only for this wait and are reset to the defaults afterwards.
JobOutcome WaitForJob(CSourceBoxCtx& runner, const std::function<void(bool last)>& draw) {
    g_interrupted.store(false);
    // SIGTERM (a session ending, a service manager) stops the job like Ctrl+C.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // Woken by the job's end, or every 100 ms to redraw and to see Ctrl+C.
    while (runner.IsRunning() && !runner.WaitUntilDone(100)) {
        // While the flag is set, Stop is called again on each wake-up until the runner stops, so
        // one Ctrl+C is enough.
        if (g_interrupted.load()) runner.Stop(CSourceBoxCtx::kCloseWaitMs);
        draw(false);
    }
    // On every path out of the loop, the runner is stopped before the final draw and before its
    // outcome is read.
    runner.Stop(CSourceBoxCtx::kCloseWaitMs);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    draw(true);
    return runner.Outcome();
}

// Returns false and prints nothing when no card step failed. An open failure names the card only
// when card is non-empty.
bool ReportCardNotReady(const CSourceBoxCtx& runner, const char* command, const std::string& card) {
    const CSourceBoxCtx::CardFailure failure = runner.LastCardFailure();
    if (failure.step == CSourceBoxCtx::CardFailure::Step::None) return false;
    // The real reason first, then the recorder's own message.
    const std::string reason = CSourceBoxCtx::CardFailureReason(failure);
    if (failure.step == CSourceBoxCtx::CardFailure::Step::Open)
        std::fprintf(stderr, "%s: cannot open the card%s%s: %s\n", command, card.empty() ? "" : " ",
                     card.c_str(), reason.c_str());
    else
        std::fprintf(stderr, "%s: cannot read the card's table of recordings: %s\n", command,
                     reason.c_str());
    std::fprintf(stderr, "%s: %s\n", command, text::kCardLocked);
    return true;
}

bool RunGroupJob(CSourceBoxCtx& runner, std::unique_ptr<GroupJob> job,
                 const std::vector<JobEntry>& entries, const char* command, uint32_t steps,
                 JobOutcome& outcome) {
    // The event code is read before the job is moved into the runner.
    const int32_t event = job->EventCode();
    runner.RegisterJob(std::move(job));
    if (!runner.SetJob(entries.data(), static_cast<uint32_t>(entries.size()), event, 0) ||
        !runner.Start()) {
        std::fprintf(stderr, "%s: the job could not be started\n", command);
        std::fprintf(stderr, "%s: %s\n", command, text::kCardLocked);
        outcome = JobOutcome::Failed;
        return false;
    }
    {
        // The bar lives in its own scope, so it is gone before the problem lines are printed. The
        // percentage is min(done, steps) * 100 / steps: with steps 8 and done 3 it shows 37. A
        // successful last draw forces 100, and zero steps also shows 100.
        ProgressBar bar(command);
        bar.Update(0);
        outcome = WaitForJob(runner, [&](bool last) {
            uint32_t done = runner.RecordingsDone();
            if (last && runner.Outcome() == JobOutcome::Succeeded) done = steps;
            bar.Update(steps ? static_cast<int>(std::min<uint64_t>(done, steps) * 100 / steps)
                             : 100);
        });
    }
    // This can return false even though outcome has already been set by the wait.
    if (ReportCardNotReady(runner, command)) return false;
    for (const std::string& problem : runner.Problems())
        std::fprintf(stderr, "%s: %s\n", command, EscapeControls(problem).c_str());
    return true;
}

// Only 11-character names without a dot are split eight plus three, for example "ABCDEFGHXYZ"
// becomes "ABCDEFGH.XYZ"; every other name is returned unchanged.
std::string SlotFileName(const std::string& name) {
    if (name.size() == 11 && name.find('.') == std::string::npos)
        return name.substr(0, 8) + "." + name.substr(8);
    return name;
}

}  // namespace zr::cli
