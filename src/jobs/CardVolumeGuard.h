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
    // INVALID_HANDLE_VALUE"); a refused unmount is traced and not fatal,
    // as for the backup.
    bool OpenAndDismount(const std::string& devicePath);
    void Close() { m_volume.Close(); }

  private:
    DiskHandle m_volume;
};

}  // namespace zr
