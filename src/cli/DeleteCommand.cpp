// delete: removes clips from a card (clears their lock flags and destroys
// each recording's header) and shows the card afterwards.
#include <cstdio>

#include "cli/CliJobHost.h"
#include "cli/CommandRegistry.h"
#include "cli/GroupSelection.h"
#include "jobs/DeleteGroupJob.h"

namespace zr::cli {
namespace {

// This usage line also sets the accepted options: clips takes a value, as listed in the
// registration, and password-stdin and yes become flags.
constexpr const char* kUsage = "delete SOURCE --clips N[,M...] [--password-stdin] --yes";

// For example, first 4 with count 3 gives "slots 4..6", while count 1 gives "slot 4".
std::string SlotRange(uint32_t first, uint32_t count) {
    return count > 1 ? "slots " + std::to_string(first) + ".." + std::to_string(first + count - 1)
                     : "slot " + std::to_string(first);
}

int RunDelete(const Args& args) {
    if (args.Has("all")) {
        std::fprintf(stderr, "delete: usage: zurizo-cli %s\n", kUsage);
        return kExitUsage;
    }
    GroupSource source;
    // A nonzero code from these helpers is already the exit code. After ChooseClips fails, the
    // source is closed before returning.
    if (int rc = OpenGroupSource(args, "delete", kUsage, false, source)) return rc;
    std::set<int> chosen;
    if (int rc = ChooseClips(args, "delete", kUsage, source.clips, chosen)) {
        CloseGroupSource(source);
        return rc;
    }
    std::vector<JobEntry> entries;
    std::string plan;
    uint32_t recordings = 0;
    // Clip indices are zero-based, and the plan prints them as c + 1 to match the numbering `list`
    // shows.
    for (int c : chosen) {
        const ClipRow& row = source.clips.rows[static_cast<size_t>(c)];
        JobEntry e;
        // ClipJobEntry fills in the clip's first slot and recording count. The counts are summed
        // into recordings, which RunGroupJob receives.
        ClipJobEntry(source.clips, row, "", e);
        entries.push_back(e);
        recordings += e.Count;
        plan += "\n  clip " + std::to_string(c + 1) + ": destroy the header sector of";
        for (int r = 0; r < row.recordCount; ++r)
            plan +=
                " " + SlotFileName(source.entries[static_cast<size_t>(row.firstRecord + r)].Path);
        // The lock-map step is planned only when the clip's first recording is locked, and it
        // covers all of the clip's slots.
        if (source.clips.records[static_cast<size_t>(row.firstRecord)].Locked())
            plan += "; clear the lock-map status bytes of " + SlotRange(e.Slot, e.Count);
    }
    // Without --yes, the card is closed and the plan is printed through RefuseWithoutYes, whose
    // result becomes the exit code.
    if (!args.Has("yes")) {
        CloseGroupSource(source);
        return RefuseWithoutYes("delete", "change the card as follows:" + plan);
    }

    auto job = std::make_unique<DeleteGroupJob>();
    // The raw pointer is kept because the job itself is moved into RunGroupJob. It is used
    // afterwards to list the deleted recordings.
    DeleteGroupJob* deleter = job.get();
    CliJobHost host("delete", source.disk, source.devicePath, source.entries);
    // The runner takes the card's disk number, device path and play list from the host, and job
    // messages are printed with the "delete" prefix.
    CSourceBoxCtx runner(host);
    JobOutcome outcome = JobOutcome::None;
    if (!RunGroupJob(runner, std::move(job), entries, "delete", recordings, outcome)) {
        CloseGroupSource(source);
        return kExitFailed;
    }
    for (const std::string& name : deleter->Deleted())
        std::printf("deleted %s\n", SlotFileName(name).c_str());
    // The card is reloaded to report what it lists now. FinishCardJob is told whether that reload
    // worked, together with the job's outcome.
    const bool reloaded = ReloadGroupSource(source);
    if (reloaded)
        std::printf("delete: the card now lists %zu recordings in %zu clips\n",
                    source.clips.records.size(), source.clips.rows.size());
    return FinishCardJob("delete", source, outcome, reloaded);
}

const CommandRegistrar kRegistrar{
    Command{"delete",
            kUsage,
            "delete clips of a card (their recordings are gone for recorder and player)",
            {"clips"},
            RunDelete}};

}  // namespace
}  // namespace zr::cli
