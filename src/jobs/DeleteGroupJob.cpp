#include "jobs/DeleteGroupJob.h"

#include "jobs/CSourceBoxCtx.h"
#include "jobs/CardVolumeGuard.h"
#include "jobs/LockMapSector.h"
#include "platform/Trace.h"

namespace zr {

std::vector<std::string> DeleteGroupJob::Deleted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted;
}

bool DeleteGroupJob::Run(CSourceBoxCtx& runner) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deleted.clear();
    }
    CJobCard& card = runner.Card();
    runner.BeginProgress(runner.SelectedRecordings());
    CardVolumeGuard volume;
    if (!volume.OpenAndDismount(runner.Host().DevicePath())) return false;
    if (!card.IsOpen()) {
        ZR_TRACE("DeleteGroupJob - the card is not open");
        return false;
    }

    // The lock map first, in one write: a failure before it leaves the card as it was.
    LockMapSector lockMap;
    if (!lockMap.Read(card)) {
        card.Close();
        return false;
    }
    // Exactly the slots of the recordings deleted (a group may wrap around
    // the slot table).
    for (const JobEntry& entry : runner.Jobs())
        if (lockMap.IsLocked(entry.Slot)) lockMap.ClearSlots(runner.SlotsOf(entry));
    if (!lockMap.Write(card)) {
        card.Close();
        runner.Post(msg::kJobDone);
        return false;
    }

    // A zeroed first sector takes the "RIFF" header: the slot holds no recording.
    const uint8_t zeros[CJobCard::kSectorSize] = {};
    bool stopped = false;
    bool missing = false;
    for (JobEntry& entry : runner.Jobs()) {
        for (size_t position : CSourceBoxCtx::SelectRecordings(entry, runner.PlayList().size())) {
            if (!runner.IsRunning()) {
                stopped = true;
                break;
            }
            const JobRecording& rec = runner.PlayList()[position];
            if (!rec.Located) {
                // Nothing of it is written: the user hears which one stayed.
                runner.AddProblem(rec.Name + ": not in the card's slot table; left as it was");
                missing = true;
                runner.AdvanceProgress();
                continue;
            }
            if (!card.WriteAt(rec.SlotBase, zeros, sizeof zeros)) {
                card.Close();
                return false;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_deleted.push_back(rec.Name);
            }
            runner.AddProgress(0, sizeof zeros);
            runner.AddRecordingDone();
            runner.AdvanceProgress();
        }
        if (stopped) break;
    }
    volume.Close();
    // A recording the list showed but the job could not find fails the job.
    if (missing && !stopped) return false;
    runner.SetOutcome(stopped ? JobOutcome::Stopped : JobOutcome::Succeeded);
    runner.FinishJob();
    return true;
}

}  // namespace zr
