#pragma once
// Raw card access without root: udisks2 opens the card reader's block device
// for us (polkit asks the user) and hands the descriptor over D-Bus. Used
// only after the device's own open was refused for lack of rights.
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
    };

    struct Result {
        int fd = -1;  // owned by the caller when Outcome::Opened
        Outcome outcome = Outcome::Failed;
    };

    // Opens the block device node through udisks2. Blocks while polkit asks.
    static Result OpenDevice(const std::string& node, DiskAccess access);
    static const char* Describe(Outcome outcome);

    // How long the open may wait for the user's answer to polkit.
    static constexpr int kOpenTimeoutMs = 120000;
    static constexpr int kQueryTimeoutMs = 5000;
};

}  // namespace zr
