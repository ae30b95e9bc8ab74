#pragma once
// A job the runner can run: backup, KML export, repair, delete or unlock of
// the groups in the job list. The runner picks the job by its event code,
// gives it the card, the play list and the job list, and turns its result
// into the end messages.
#include <cstdint>

namespace zr {

class CSourceBoxCtx;

// Event codes of the job requests.
enum JobEvent : int32_t {
    AVI_EVENT_NONE = 0,
    AVI_EVENT_PLAY = 2,            // reserved
    AVI_EVENT_RECORD_BY_TIME = 3,  // reserved
    AVI_EVENT_RECORD_BY_GROUP = 4,
    AVI_EVENT_REPAIR = 5,  // reserved
    AVI_EVENT_DELETE_BY_GROUP = 6,
    AVI_EVENT_UNLOCK_BY_GROUP = 7,
    AVI_EVENT_REPAIR_BY_GROUP = 8,
    AVI_EVENT_KML_BY_GROUP = 9,
    AVI_EVENT_KML_BY_GPSLOG = 10,  // reserved
    // Card maintenance of the toolbox, run on the same runner.
    CARD_EVENT_FORMAT = 20,
    CARD_EVENT_REMOVE_FORMAT = 21,
    CARD_EVENT_SPEED_TEST = 22,
    // A card operation handed over as a function (CardCallJob).
    CARD_EVENT_CALL = 23,
};

// How a job ended, for callers that need more than the messages (the
// command line's exit status).
enum class JobOutcome : int32_t {
    None = 0,    // no job has run
    Succeeded,   // ended with 8025
    Failed,      // ended with 8032
    DiskFull,    // a write failed: text 353, then 8025
    Stopped,     // stopped by the user before the end
    Incomplete,  // ran to its end, but left some recordings as they were
                 // (CSourceBoxCtx::Problems says which and why); ended with 8025
};

class GroupJob {
  public:
    virtual ~GroupJob() = default;
    virtual int32_t EventCode() const = 0;
    // The event's name as the runner traces it, e.g. "AVI_EVENT_RECORD_BY_GROUP".
    virtual const char* EventName() const = 0;
    // Whether the runner opens the card before the job starts.
    virtual bool NeedsCard() const { return true; }
    // Runs on the thread that starts the job, before the job's thread: the
    // place to copy what the job reads from objects the user interface owns.
    virtual void Prepare() {}
    // Runs on the runner's thread. False fails the job (the runner posts
    // 8032); a job that ends by itself in another way reports it through
    // CSourceBoxCtx::SetOutcome and FinishJob.
    virtual bool Run(CSourceBoxCtx& runner) = 0;
};

}  // namespace zr
