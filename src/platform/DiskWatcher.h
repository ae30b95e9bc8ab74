#pragma once
// Follows cards coming and going while the program runs: the kernel's events
// for block devices (a reader or SD slot added or removed, a card put into or
// taken out of a reader) from its uevent netlink socket, which any user may
// read. The callback runs on the watcher's own thread.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace zr {

class DiskWatcher {
  public:
    struct Event {
        enum class Action { Added, Removed, Changed };
        Action action = Action::Changed;
        std::string disk;  // the kernel's name, e.g. "sdb", "mmcblk0", "sdb1"
        bool partition = false;
    };
    using Callback = std::function<void(const Event&)>;

    DiskWatcher() = default;
    ~DiskWatcher();
    DiskWatcher(const DiskWatcher&) = delete;
    DiskWatcher& operator=(const DiskWatcher&) = delete;

    // Listens to the kernel's events; false when the socket cannot be opened
    // (then nothing is followed and the drive lists refresh only when shown).
    bool Start(Callback callback);
    // Takes the datagrams of `fd` instead (tests); the watcher owns it.
    bool StartOn(int fd, Callback callback);
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // One uevent datagram ("add@/devices/...\0ACTION=add\0SUBSYSTEM=block\0
    // DEVNAME=sdb\0DEVTYPE=disk\0..."): false when it is not about a block
    // device (or is malformed).
    static bool Parse(const char* data, size_t size, Event& event);

  private:
    void Run();

    Callback m_callback;
    int m_fd = -1;
    int m_wake = -1;  // eventfd that ends the wait
    std::thread m_thread;
};

}  // namespace zr
