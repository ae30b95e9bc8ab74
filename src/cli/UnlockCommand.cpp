// unlock: clears the protection of clips: their lock-map status bytes on a
// card, or the write protection of recording files; shows the result.
#include <cstdio>
#include <cstring>

#include "cli/CliJobHost.h"
#include "cli/CommandRegistry.h"
#include "cli/GroupSelection.h"
#include "jobs/UnlockGroupJob.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "unlock SOURCE --clips N[,M...] [--password-stdin] --yes";

// What unlocking the clip will change, or why nothing: the same rules as
// the job, so that the run without --yes describes exactly what --yes does.
std::string PlanFor(const GroupSource& source, const ClipRow& row) {
    // Clip numbers are shown 1-based, so row.clip 0 reads "clip 1".
    const std::string clip = "\n  clip " + std::to_string(row.clip + 1) + " (" +
                             std::to_string(row.recordCount) + " recordings) is ";
    std::string items;
    if (!source.isCard) {
        // Files: every write-protected file of the clip.
        for (int r = 0; r < row.recordCount; ++r) {
            const std::string& path = source.entries[static_cast<size_t>(row.firstRecord + r)].Path;
            bool isProtected = false;
            // A nonzero result is an errno value. The file is then reported on stderr and left out
            // of the plan.
            if (const int err = UnlockGroupJob::FileProtection(path, isProtected))
                std::fprintf(stderr, "unlock: %s: %s\n", path.c_str(), std::strerror(err));
            else if (isProtected)
                items += " " + path;
        }
        return clip + (items.empty()
                           ? "not locked: nothing to change"
                           : "locked: clear the read-only and system attributes of" + items);
    }
    // A card: the status bytes of the clip's slots, when its first is locked.
    if (source.clips.records[static_cast<size_t>(row.firstRecord)].Locked()) {
        for (int r = 0; r < row.recordCount; ++r) {
            const FileRecord& rec = source.clips.records[static_cast<size_t>(row.firstRecord + r)];
            if (rec.lockFlags != 0)
                items += (items.empty() ? " " : ", ") + std::to_string(rec.slot);
        }
    }
    return clip + (items.empty() ? "not locked: nothing to change"
                                 : "locked: clear the lock-map status bytes of slots" + items);
}

// Returns false only when a job could not be started. outcome then holds the outcome of the last
// job run, and unlocked collects names from every finished job.
bool RunUnlockJobs(GroupSource& source, const std::vector<JobEntry>& entries,
                   std::vector<std::string>& unlocked, JobOutcome& outcome) {
    // A file source unlocks the files of one group per job.
    std::vector<std::vector<JobEntry>> jobs;
    if (source.isCard)
        jobs.push_back(entries);
    else
        for (const JobEntry& e : entries) jobs.push_back({e});
    // Each job gets its own host and runner. Progress steps are counted only for a file source; a
    // card job gets 0.
    for (const auto& list : jobs) {
        auto job = std::make_unique<UnlockGroupJob>();
        UnlockGroupJob* unlocker = job.get();
        CliJobHost host("unlock", source.disk, source.devicePath, source.entries);
        CSourceBoxCtx runner(host);
        uint32_t steps = 0;
        for (const JobEntry& e : list) steps += e.Count;
        if (!RunGroupJob(runner, std::move(job), list, "unlock", source.isCard ? 0 : steps,
                         outcome))
            return false;
        for (const std::string& u : unlocker->Unlocked()) unlocked.push_back(u);
        for (const std::string& f : unlocker->Failed())
            std::fprintf(stderr, "unlock: cannot unlock %s (it stays protected)\n", f.c_str());
        // The run stops after the first job that does not succeed. Names unlocked so far are kept,
        // and outcome carries the failure to the caller.
        if (outcome != JobOutcome::Succeeded) return true;
    }
    return true;
}

int RunUnlock(const Args& args) {
    // --all is refused as a usage error, so clips must be named with --clips.
    if (args.Has("all")) {
        std::fprintf(stderr, "unlock: usage: zurizo-cli %s\n", kUsage);
        return kExitUsage;
    }
    GroupSource source;
    if (int rc = OpenGroupSource(args, "unlock", kUsage, true, source)) return rc;
    std::set<int> chosen;
    if (int rc = ChooseClips(args, "unlock", kUsage, source.clips, chosen)) {
        CloseGroupSource(source);
        return rc;
    }
    std::vector<JobEntry> entries;
    std::string plan;
    for (int c : chosen) {
        const ClipRow& row = source.clips.rows[static_cast<size_t>(c)];
        JobEntry e;
        // The output base is empty because unlocking writes no files.
        ClipJobEntry(source.clips, row, "", e);
        entries.push_back(e);
        plan += PlanFor(source, row);
    }
    // The plan is built on every run. Without --yes it becomes the refusal text, so the dry run
    // lists exactly what --yes changes.
    if (!args.Has("yes")) {
        CloseGroupSource(source);
        return RefuseWithoutYes("unlock", "change the following:" + plan);
    }

    std::vector<std::string> unlocked;
    JobOutcome outcome = JobOutcome::None;
    if (!RunUnlockJobs(source, entries, unlocked, outcome)) {
        CloseGroupSource(source);
        return kExitFailed;
    }
    for (const std::string& u : unlocked) std::printf("unlocked %s\n", u.c_str());
    // The source is reloaded to count the locked clips after the change. A failed reload makes the
    // exit a failure even when the job succeeded.
    const bool reloaded = ReloadGroupSource(source);
    if (reloaded) {
        size_t locked = 0;
        for (const ClipRow& row : source.clips.rows) locked += row.locked ? 1 : 0;
        std::printf("unlock: the source now lists %zu clips, %zu of them locked\n",
                    source.clips.rows.size(), locked);
    }
    CloseGroupSource(source);
    // A failed job outcome is checked before the reload result and takes precedence over it.
    if (outcome != JobOutcome::Succeeded) {
        std::fprintf(stderr, "unlock: %s\n", text::kCardLocked);
        return kExitFailed;
    }
    return reloaded ? 0 : kExitFailed;
}

const CommandRegistrar kRegistrar{Command{
    "unlock",
    kUsage,
    "clear the protection of clips: lock flags on a card, write protection of recording files",
    {"clips"},
    RunUnlock}};

}  // namespace
}  // namespace zr::cli
