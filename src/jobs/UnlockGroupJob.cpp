/*
 * Unlocks the selected groups, either in a card's lock map or in the write protection of PC files,
 * chosen by whether the runner has a card disk. Run empties the Unlocked and Failed lists first,
 * so both report only the last job; one mutex guards them and the getters return copies. The card
 * path reads the lock map, dismounts the volume, clears slots in memory and writes the map once.
 * The file path changes each file's mode bits on its own. Either path sets the Succeeded outcome
 * and finishes the job only when nothing stayed locked.
 */
#include "jobs/UnlockGroupJob.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "jobs/CSourceBoxCtx.h"
#include "jobs/CardVolumeGuard.h"
#include "jobs/LockMapSector.h"
#include "platform/Trace.h"

namespace zr {

std::vector<std::string> UnlockGroupJob::Unlocked() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unlocked;
}

void UnlockGroupJob::Note(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unlocked.push_back(what);
}

bool UnlockGroupJob::Run(CSourceBoxCtx& runner) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unlocked.clear();
        m_failed.clear();
    }
    // A non-negative CardDisk selects the card; otherwise the recordings are treated as PC files.
    return runner.CardDisk() >= 0 ? UnlockCard(runner) : UnlockFiles(runner);
}

bool UnlockGroupJob::UnlockCard(CSourceBoxCtx& runner) {
    CJobCard& card = runner.Card();
    LockMapSector lockMap;
    // Nothing is dismounted or changed when the card isn't open or its lock map can't be read.
    if (!card.IsOpen() || !lockMap.Read(card)) {
        ZR_TRACE("UnlockGroupJob - cannot read the lock map");
        return false;
    }
    CardVolumeGuard volume;
    if (!volume.OpenAndDismount(runner.Host().DevicePath())) return false;
    // The recordings, then the one write of the lock map.
    const uint64_t recordings = runner.SelectedRecordings();
    // One step per selected recording, plus one for the lock-map write at the end.
    runner.BeginProgress(recordings + 1);
    bool missing = false;
    for (const JobEntry& entry : runner.Jobs()) {
        // Groups whose first slot isn't locked, and empty groups, are passed over whole.
        if (!lockMap.IsLocked(entry.Slot) || entry.Count == 0) continue;
        // Exactly the slots of the group's recordings, wherever they lie.
        JobEntry walk = entry;
        for (size_t position : CSourceBoxCtx::SelectRecordings(walk, runner.PlayList().size())) {
            const JobRecording& rec = runner.PlayList()[position];
            // A recording without a known slot can't be cleared; it fails the job later, but the
            // group's other slots are still unlocked.
            if (!rec.Located) {
                runner.AddProblem(rec.Name + ": not in the card's slot table; still locked");
                missing = true;
                continue;
            }
            // Only a slot that Clear reports as changed is noted, so an already clear slot isn't
            // listed.
            if (lockMap.Clear(rec.SlotIndex, 1) != 0) Note("slot " + std::to_string(rec.SlotIndex));
            runner.AdvanceProgress();
        }
    }
    // Skipped recordings advanced nothing, so progress is set to the recordings count here: 5
    // selected with 1 missing stands at 4 and is set to 5, and the write step then makes 6, the
    // total.
    runner.ReachProgress(recordings);
    // The cleared slots reach the card only in this single write; if it fails, none of them do.
    if (!lockMap.Write(card)) {
        card.Close();
        runner.Post(msg::kJobDone);
        return false;
    }
    runner.AdvanceProgress();
    volume.Close();
    // Missing recordings fail the job only now, after the map with the other cleared slots is on
    // the card.
    if (missing) return false;
    runner.SetOutcome(JobOutcome::Succeeded);
    runner.FinishJob();
    return true;
}

bool UnlockGroupJob::UnlockFiles(CSourceBoxCtx& runner) {
    const std::vector<ZRFileInfo> files = runner.Host().PlayList();
    if (files.empty() || runner.Jobs().empty()) return false;
    // Only the first group: the window hands one group of files at a time.
    const JobEntry& entry = runner.Jobs().front();
    // The total counts only files that exist: First 8 and Count 5 over 10 files gives 2, and a
    // First past the end gives 0.
    runner.BeginProgress(entry.First < files.size()
                             ? std::min<uint64_t>(entry.Count, files.size() - entry.First)
                             : 0);
    bool allCleared = true;
    // The same bound as the total; a file that fails doesn't stop the others from being tried.
    for (uint64_t i = 0; i < entry.Count && entry.First + i < files.size(); ++i) {
        const std::string& path = files[static_cast<size_t>(entry.First + i)].Path;
        bool changed = false;
        std::string why;
        if (!ClearFileProtection(path, changed, &why)) {
            // The file stays protected: the job fails (8032) after the others.
            ZR_TRACE("UnlockGroupJob - cannot change the attributes of %s: %s", path.c_str(),
                     why.c_str());
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failed.push_back(path + ": " + why);
            allCleared = false;
        }
        // Noted only when its mode really changed, so a file that had no protection isn't listed.
        if (changed) Note(path);
        runner.AddRecordingDone();
        runner.AdvanceProgress();
    }
    if (!allCleared) return false;
    runner.SetOutcome(JobOutcome::Succeeded);
    runner.FinishJob();
    return true;
}

int UnlockGroupJob::FileProtection(const std::string& path, bool& isProtected) {
    isProtected = false;
    struct stat st {};
    // The errno of stat is returned, with isProtected left false.
    if (::stat(path.c_str(), &st) != 0) return errno;
    // Read-only: the owner may not write; system: the sticky bit.
    isProtected = (st.st_mode & S_IWUSR) == 0 || (st.st_mode & S_ISVTX) != 0;
    return 0;
}

bool UnlockGroupJob::ClearFileProtection(const std::string& path, bool& changed, std::string* why) {
    changed = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    // Keeps the permission, set-user-ID, set-group-ID and sticky bits and drops the file-type
    // bits, which chmod doesn't take.
    const mode_t mode = st.st_mode & 07777;
    // Adds owner write and drops the sticky bit: 0444 becomes 0644, and 01755 becomes 0755.
    const mode_t wanted = (mode | S_IWUSR) & ~static_cast<mode_t>(S_ISVTX);
    // Nothing to clear: no chmod is made, changed stays false and the call succeeds.
    if (wanted == mode) return true;
    if (::chmod(path.c_str(), wanted) != 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    changed = true;
    return true;
}

std::vector<std::string> UnlockGroupJob::Failed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

}  // namespace zr
