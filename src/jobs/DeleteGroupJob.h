#pragma once
// Delete by group: clears the lock flags of the locked groups in the lock map
// and destroys the header sector of every recording of the groups, so that
// neither the recorder nor the player sees them any more. The card's entry
// list is reloaded by the front end after 8025.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/GroupJob.h"

namespace zr {

class DeleteGroupJob : public GroupJob {
  public:
    int32_t EventCode() const override { return AVI_EVENT_DELETE_BY_GROUP; }
    const char* EventName() const override { return "AVI_EVENT_DELETE_BY_GROUP"; }
    bool Run(CSourceBoxCtx& runner) override;

    // Slot names whose header the last job destroyed (copy; any thread).
    std::vector<std::string> Deleted() const;

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_deleted;
};

}  // namespace zr
