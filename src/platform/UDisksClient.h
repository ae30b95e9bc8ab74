#pragma once
// Card access without root: udisks2 opens the card reader's block device for
// us and hands the descriptor over D-Bus, unmounts the file systems the
// desktop mounted, and powers the reader's medium off (polkit asks the user
// when needed). Used only where the direct call was refused for lack of rights.
// The bus is the system bus; ZURIZO_UDISKS_BUS_ADDRESS names another one
// (a private bus with a stand-in service, for tests).
#include <string>

#include "platform/DiskHandle.h"

namespace zr {

class UDisksClient {
  public:
    enum class Outcome {
        Opened,         // the descriptor is the caller's
        Refused,        // udisks2 or polkit said no (the user cancelled, no right)
        NoService,      // no bus or no udisks2 on it
        UnknownDevice,  // udisks2 knows no block device with that node
        Failed,         // anything else (bad reply, wrong device behind the descriptor)
        Done,           // an unmount or power-off went through
        Busy,           // the file system is in use (a file on it is open)
    };

    struct Result {
        int fd = -1;  // owned by the caller when Outcome::Opened
        Outcome outcome = Outcome::Failed;
    };

    // Opens the block device node through udisks2. Blocks while polkit asks.
    static Result OpenDevice(const std::string& node, DiskAccess access);
    // Unmounts the file system mounted at `mountPoint` (Filesystem.Unmount).
    static Outcome Unmount(const std::string& mountPoint);
    // Releases the medium of the drive behind the block device node
    // (Drive.PowerOff, or Drive.Eject where the drive cannot power off).
    static Outcome PowerOff(const std::string& node);
    static const char* Describe(Outcome outcome);

    // How long the open may wait for the user's answer to polkit.
    static constexpr int kOpenTimeoutMs = 120000;
    static constexpr int kQueryTimeoutMs = 5000;
};

}  // namespace zr
