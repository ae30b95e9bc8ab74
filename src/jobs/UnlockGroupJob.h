#pragma once
// Unlock by group. On a card: clears the status bytes of the locked groups'
// recording slots in the lock map (a group counts when its first slot is
// locked), written back in one sector write. For recordings kept as PC files: clears the write
// protection (read-only and system attributes) of the first group's files.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/GroupJob.h"

namespace zr {

class UnlockGroupJob : public GroupJob {
  public:
    static constexpr int kMsgDone = 8025;

    int32_t EventCode() const override { return AVI_EVENT_UNLOCK_BY_GROUP; }
    const char* EventName() const override { return "AVI_EVENT_UNLOCK_BY_GROUP"; }
    bool Run(CSourceBoxCtx& runner) override;

    // What the last job unlocked: slot numbers as "slot N", or file paths.
    std::vector<std::string> Unlocked() const;

    // Files whose protection could not be cleared, as "path: reason"; any
    // of them fails the job.
    std::vector<std::string> Failed() const;

    // Whether a PC file is write-protected (read-only or system), the
    // protection the job clears: 0, or the errno of reading its attributes.
    static int FileProtection(const std::string& path, bool& isProtected);
    // Clears the read-only and system attributes of a PC file, keeping the
    // others; true when it had none or they were cleared, else why not.
    static bool ClearFileProtection(const std::string& path, bool& changed,
                                    std::string* why = nullptr);

  private:
    bool UnlockCard(CSourceBoxCtx& runner);
    bool UnlockFiles(CSourceBoxCtx& runner);
    void Note(const std::string& what);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_unlocked;
    std::vector<std::string> m_failed;
};

}  // namespace zr
