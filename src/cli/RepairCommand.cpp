// repair: rebuilds the index of card recordings from their movie data (a
// recording cut by a power loss has none) and shows the card afterwards.
#include <cstdio>

#include "cli/CliJobHost.h"
#include "cli/CommandRegistry.h"
#include "cli/GroupSelection.h"
#include "jobs/RepairJob.h"

namespace zr::cli {
namespace {

constexpr const char* kUsage =
    "repair SOURCE [--clips N[,M...] | --damaged] [--password-stdin] --yes";
// Printed only when the host reports that the repair completed.
constexpr const char* kRepairComplete = "Repair complete!!";  // 336

// The recordings to repair: every recording of the chosen clips, or every
// damaged one.
int ChooseRecordings(const Args& args, const GroupSource& source, std::vector<int>& records) {
    // Exactly one of --damaged and --clips is required; giving both or neither is a usage error.
    if (args.Has("damaged") == args.Has("clips")) {
        std::fprintf(stderr, "repair: usage: zurizo-cli %s\n", kUsage);
        return kExitUsage;
    }
    const ClipList& clips = source.clips;
    if (args.Has("damaged")) {
        for (size_t r = 0; r < clips.records.size(); ++r)
            if (clips.records[r].damaged) records.push_back(static_cast<int>(r));
        // An empty list still returns 0, so RunRepair closes the source and exits with success
        // without writing anything.
        if (records.empty()) std::printf("repair: no damaged recording on the card\n");
        return 0;
    }
    std::set<int> chosen;
    // A nonzero code from ChooseClips, such as a bad clip list, is passed up unchanged.
    if (int rc = ChooseClips(args, "repair", kUsage, clips, chosen)) return rc;
    for (int c : chosen) {
        const ClipRow& row = clips.rows[static_cast<size_t>(c)];
        // A clip row covers a contiguous run of recordings: firstRecord 4 with recordCount 3 adds
        // recordings 4, 5 and 6.
        for (int r = 0; r < row.recordCount; ++r) records.push_back(row.firstRecord + r);
    }
    return 0;
}

// The record index selects both clips.records and entries, so the two lists must line up. The clip
// is shown one-based: rec.clip 0 prints "clip 1".
std::string Describe(const GroupSource& source, int record) {
    const FileRecord& rec = source.clips.records[static_cast<size_t>(record)];
    const ZRFileInfo& entry = source.entries[static_cast<size_t>(record)];
    return SlotFileName(entry.Path) + " (clip " + std::to_string(rec.clip + 1) + ", slot " +
           std::to_string(rec.slot) + (rec.damaged ? ", damaged" : "") + ")";
}

int RunRepair(const Args& args) {
    GroupSource source;
    if (int rc = OpenGroupSource(args, "repair", kUsage, false, source)) return rc;
    std::vector<int> records;
    // Every early return closes the source first, so the card is never left open.
    if (int rc = ChooseRecordings(args, source, records)) {
        CloseGroupSource(source);
        return rc;
    }
    if (records.empty()) {
        CloseGroupSource(source);
        return 0;
    }
    if (!args.Has("yes")) {
        std::string plan =
            "rebuild the index from the movie data, write the frame count into "
            "the header and clear the G-sensor block (the GPS track is kept) of:";
        // The plan is built before CloseGroupSource because Describe reads the source's records.
        for (int r : records) plan += "\n  " + Describe(source, r);
        CloseGroupSource(source);
        return RefuseWithoutYes("repair", plan);
    }

    // Repair matches slot numbers: one entry per recording.
    std::vector<JobEntry> entries;
    // Each recording becomes its own entry: First is its record index, Count is 1, and Slot is its
    // slot number.
    for (int r : records) {
        JobEntry e;
        e.Slot = source.clips.records[static_cast<size_t>(r)].slot;
        e.First = static_cast<uint32_t>(r);
        e.Count = 1;
        entries.push_back(e);
    }
    auto job = std::make_unique<RepairJob>();
    // The raw pointer is kept because ownership moves into RunGroupJob, and the results are read
    // afterwards.
    RepairJob* repair = job.get();
    CliJobHost host("repair", source.disk, source.devicePath, source.entries);
    CSourceBoxCtx runner(host);
    JobOutcome outcome = JobOutcome::None;
    // If the job cannot run, no results are printed and the exit is kExitFailed.
    if (!RunGroupJob(runner, std::move(job), entries, "repair",
                     static_cast<uint32_t>(records.size()), outcome)) {
        CloseGroupSource(source);
        return kExitFailed;
    }
    for (const RepairJob::Repaired& r : repair->Results())
        std::printf("%s: %u frames, %u seconds of sound, %u index entries\n",
                    SlotFileName(r.Name).c_str(), r.VideoFrames, r.AudioChunks, r.IndexEntries);
    if (host.RepairCompleted()) std::printf("%s\n", kRepairComplete);
    // The card is read again so that the summary counts recordings and damaged ones as they are
    // after the repair.
    const bool reloaded = ReloadGroupSource(source);
    int damaged = 0;
    for (const FileRecord& rec : source.clips.records) damaged += rec.damaged ? 1 : 0;
    // The summary is printed only after a successful reload; FinishCardJob receives the reload
    // flag and the job outcome to settle the exit code.
    if (reloaded)
        std::printf("repair: the card now lists %zu recordings in %zu clips, %d damaged\n",
                    source.clips.records.size(), source.clips.rows.size(), damaged);
    return FinishCardJob("repair", source, outcome, reloaded);
}

// Registers the command under "repair" with its usage, help text and RunRepair as the handler.
const CommandRegistrar kRegistrar{
    Command{"repair",
            kUsage,
            "rebuild the index of damaged card recordings (power loss while recording) from their "
            "movie data",
            {"clips"},
            RunRepair}};

}  // namespace
}  // namespace zr::cli
