/*
 * Opens the card volume for reading and dismounts it; an empty path, a failed open or a refused
 * dismount all give false.
 */
#include "jobs/CardVolumeGuard.h"

#include "platform/Trace.h"

namespace zr {

bool CardVolumeGuard::OpenAndDismount(const std::string& devicePath) {
    // Cleared first so a mount point from an earlier refusal never lingers.
    m_busy.clear();
    if (devicePath.empty() || !m_volume.OpenPath(devicePath, DiskAccess::Read)) {
        ZR_TRACE("fileHandle == INVALID_HANDLE_VALUE");
        return false;
    }
    if (!m_volume.Dismount(&m_busy)) {
        ZR_TRACE("CardVolumeGuard - %s stays mounted at %s: nothing written", devicePath.c_str(),
                 m_busy.c_str());
        // After a refusal the guard holds no handle.
        m_volume.Close();
        return false;
    }
    return true;
}

}  // namespace zr
