#pragma once
// What the group commands (backup, kml, gpx, repair, delete, unlock) share:
// opening SOURCE with its catalogue and clips, choosing clips, naming the
// output of a clip and running a job while drawing its progress.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/CardCommand.h"
#include "engine/RecordingCatalogue.h"
#include "jobs/CSourceBoxCtx.h"
#include "player/ClipBuilder.h"
#include "player/ClipJobEntry.h"

namespace zr::cli {

struct GroupSource {
    bool isCard = false;
    CardDrive drive;         // a card source
    int disk = -1;           // physical disk number of a card, else -1
    std::string devicePath;  // the card's volume, dismounted before raw writes
    std::unique_ptr<RecordingCatalogue> catalogue;
    std::vector<ZRFileInfo> entries;  // catalogue order
    ClipList clips;
};

// "1,3,5-7" (1-based clip numbers) into 0-based clip indexes.
bool ParseClipList(const std::string& text, int clipCount, std::set<int>& clips);

// Opens SOURCE (positional 0): a card image or device, mounted as the
// process's card and left mounted, or, with filesAllowed, a recording file or
// a folder of them. Returns 0, or the exit code after printing why not.
int OpenGroupSource(const Args& args, const char* command, const char* usage, bool filesAllowed,
                    GroupSource& source);
// Reloads the card's entry list through the player facade (after a job
// changed the card) and rebuilds the catalogue and clips from it.
bool ReloadGroupSource(GroupSource& source);
// Unmounts the card of the source, if any.
void CloseGroupSource(GroupSource& source);
// The end of a command that changed the card: unmounts it and turns the
// job's outcome and the reload into the exit status, with a message for a
// job that did not succeed.
int FinishCardJob(const char* command, GroupSource& source, JobOutcome outcome, bool reloaded);

// The clips named by --clips, or all with --all; 0 or the exit code.
int ChooseClips(const Args& args, const char* command, const char* usage, const ClipList& clips,
                std::set<int>& chosen);
// "<out>/F%Y-%m-%d-%H-%M-%S" after the clip's first recording.
std::string ClipOutputBase(const std::string& out, const ClipList& clips, const ClipRow& row);

// Waits for the started job, calling draw(false) about every 100 ms and
// draw(true) at the end; Ctrl-C stops the job. Returns the job's outcome.
JobOutcome WaitForJob(CSourceBoxCtx& runner, const std::function<void(bool last)>& draw);

// After a job's end: when the job could not begin with its card (not
// opened, or its table not read), prints why (naming `card` when not empty)
// and the recorder's message, and returns true.
bool ReportCardNotReady(const CSourceBoxCtx& runner, const char* command,
                        const std::string& card = std::string());

// Registers `job` on the runner, hands it the entries and waits for it with
// a progress bar of `steps` recordings on standard error. Returns false with
// a message when the job does not start or cannot begin with its card.
bool RunGroupJob(CSourceBoxCtx& runner, std::unique_ptr<GroupJob> job,
                 const std::vector<JobEntry>& entries, const char* command, uint32_t steps,
                 JobOutcome& outcome);

// "PICT0001AVI" -> "PICT0001.AVI" for messages.
std::string SlotFileName(const std::string& name);

}  // namespace zr::cli
