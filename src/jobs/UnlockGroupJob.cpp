#include "jobs/UnlockGroupJob.h"

#include <sys/stat.h>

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
    }
    return runner.Host().CardDiskNumber() >= 0 ? UnlockCard(runner) : UnlockFiles(runner);
}

bool UnlockGroupJob::UnlockCard(CSourceBoxCtx& runner) {
    CJobCard& card = runner.Card();
    LockMapSector lockMap;
    if (!card.IsOpen() || !lockMap.Read(card)) {
        ZR_TRACE("UnlockGroupJob - cannot read the lock map");
        return false;
    }
    CardVolumeGuard volume;
    if (!volume.OpenAndDismount(runner.Host().DevicePath())) return false;
    for (const JobEntry& entry : runner.Jobs()) {
        if (!lockMap.IsLocked(entry.Slot) || entry.Count == 0) continue;
        lockMap.Clear(entry.Slot, entry.Count);
        Note("slots " + std::to_string(entry.Slot) + ".." +
             std::to_string(entry.Slot + entry.Count - 1));
    }
    if (!lockMap.Write(card)) {
        card.Close();
        runner.Post(kMsgDone);
        return false;
    }
    volume.Close();
    runner.SetOutcome(JobOutcome::Succeeded);
    runner.FinishJob();
    return true;
}

bool UnlockGroupJob::UnlockFiles(CSourceBoxCtx& runner) {
    const std::vector<ZRFileInfo> files = runner.Host().PlayList();
    if (files.empty() || runner.Jobs().empty()) return false;
    // Only the first group: the window hands one group of files at a time.
    const JobEntry& entry = runner.Jobs().front();
    for (uint64_t i = 0; i < entry.Count && entry.First + i < files.size(); ++i) {
        const std::string& path = files[static_cast<size_t>(entry.First + i)].Path;
        bool changed = false;
        if (!ClearFileProtection(path, changed))
            ZR_TRACE("UnlockGroupJob - cannot change the attributes of %s", path.c_str());
        if (changed) Note(path);
        runner.AddRecordingDone();
    }
    runner.SetOutcome(JobOutcome::Succeeded);
    runner.FinishJob();
    return true;
}

bool UnlockGroupJob::ClearFileProtection(const std::string& path, bool& changed) {
    changed = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Read-only: the owner may not write; system: the sticky bit.
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = (mode | S_IWUSR) & ~static_cast<mode_t>(S_ISVTX);
    if (wanted == mode) return true;
    if (::chmod(path.c_str(), wanted) != 0) return false;
    changed = true;
    return true;
}

}  // namespace zr
