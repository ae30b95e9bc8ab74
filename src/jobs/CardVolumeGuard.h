#pragma once
// Before a job writes raw sectors it opens the card's volume and has every
// file system on it unmounted, so that no cached copy of the PC-visible
// volume survives the write; the handle stays open until the job ends.
#include <string>

#include "platform/DiskHandle.h"

namespace zr {

class CardVolumeGuard {
  public:
    // False when the volume can't be opened (trace "fileHandle ==
    // INVALID_HANDLE_VALUE") or when a file system on it stays mounted: the
    // job then writes nothing, since the file system's cached metadata could
    // later be written back over the job's changes.
    bool OpenAndDismount(const std::string& devicePath);
    void Close() { m_volume.Close(); }
    // The mount point that stayed mounted, after a refusal.
    const std::string& BusyMountPoint() const { return m_busy; }

  private:
    DiskHandle m_volume;
    std::string m_busy;
};

}  // namespace zr
