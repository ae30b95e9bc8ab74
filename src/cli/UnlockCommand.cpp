// unlock: clears the protection of clips: their lock-map status bytes on a
// card, or the write protection of recording files; shows the result.
#include <cstdio>

#include "cli/CliJobHost.h"
#include "cli/CommandRegistry.h"
#include "cli/GroupSelection.h"
#include "jobs/UnlockGroupJob.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage = "unlock SOURCE --clips LIST --yes";

std::string ClipState(const ClipRow& row) {
    return "clip " + std::to_string(row.clip + 1) + " (" + std::to_string(row.recordCount) +
           " recordings) is " + (row.locked ? "locked" : "not locked");
}

// What unlocking the clip would change, or why nothing.
std::string PlanFor(const GroupSource& source, const ClipRow& row, const JobEntry& e) {
    std::string plan = "\n  " + ClipState(row) + ": ";
    if (!row.locked) return plan + "nothing to change";
    if (!source.isCard) {
        plan += "clear the read-only and system attributes of";
        for (int r = 0; r < row.recordCount; ++r)
            plan += " " + source.entries[static_cast<size_t>(row.firstRecord + r)].Path;
        return plan;
    }
    return plan + "clear the lock-map status bytes of slots " + std::to_string(e.Slot) + ".." +
           std::to_string(e.Slot + e.Count - 1);
}

bool RunUnlockJobs(GroupSource& source, const std::vector<JobEntry>& entries,
                   std::vector<std::string>& unlocked, JobOutcome& outcome) {
    // A file source unlocks the files of one group per job.
    std::vector<std::vector<JobEntry>> jobs;
    if (source.isCard)
        jobs.push_back(entries);
    else
        for (const JobEntry& e : entries) jobs.push_back({e});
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
        if (outcome != JobOutcome::Succeeded) return true;
    }
    return true;
}

int RunUnlock(const Args& args) {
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
        ClipJobEntry(source.clips, row, "", e);
        entries.push_back(e);
        plan += PlanFor(source, row, e);
    }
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
    const bool reloaded = ReloadGroupSource(source);
    if (reloaded) {
        size_t locked = 0;
        for (const ClipRow& row : source.clips.rows) locked += row.locked ? 1 : 0;
        std::printf("unlock: the source now lists %zu clips, %zu of them locked\n",
                    source.clips.rows.size(), locked);
    }
    CloseGroupSource(source);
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
