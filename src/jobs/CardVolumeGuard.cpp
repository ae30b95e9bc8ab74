#include "jobs/CardVolumeGuard.h"

#include "platform/Trace.h"

namespace zr {

bool CardVolumeGuard::OpenAndDismount(const std::string& devicePath) {
    if (devicePath.empty() || !m_volume.OpenPath(devicePath, DiskAccess::Read)) {
        ZR_TRACE("fileHandle == INVALID_HANDLE_VALUE");
        return false;
    }
    if (!m_volume.Dismount())
        ZR_TRACE("CardVolumeGuard - dismount of %s refused", devicePath.c_str());
    return true;
}

}  // namespace zr
