/*
 * Runs a thread that reads kernel uevent datagrams from a netlink socket, skips those not sent by
 * the kernel, parses block-device ones into Events and hands each to the callback on that thread.
 * An eventfd wakes the poll so that Stop can end and join the thread. StartOn stops any earlier
 * run first, and the destructor calls Stop.
 */
#include "platform/DiskWatcher.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/Trace.h"

namespace zr {

namespace {

// The kernel's own events (udev's rebroadcasts use group 2 and a binary header).
constexpr unsigned kKernelEvents = 1;
// Receive buffer size; a longer datagram is cut to this length by recvfrom.
constexpr size_t kMaxDatagram = 8192;

}  // namespace

DiskWatcher::~DiskWatcher() {
    Stop();
}

bool DiskWatcher::Parse(const char* data, size_t size, Event& event) {
    std::map<std::string, std::string> fields;
    size_t at = 0;
    while (at < size) {
        const char* start = data + at;
        // Fields are separated by NUL bytes; strnlen keeps a last field that has no terminator
        // inside the buffer.
        const size_t length = strnlen(start, size - at);
        const std::string field(start, length);
        // Parts without '=', such as the leading action@path header, are skipped; a repeated key
        // keeps its last value.
        if (const size_t eq = field.find('='); eq != std::string::npos)
            fields[field.substr(0, eq)] = field.substr(eq + 1);
        at += length + 1;
    }
    if (fields["SUBSYSTEM"] != "block" || fields["DEVNAME"].empty()) return false;
    const std::string& action = fields["ACTION"];
    if (action == "add")
        event.action = Event::Action::Added;
    else if (action == "remove")
        event.action = Event::Action::Removed;
    else if (action == "change")
        event.action = Event::Action::Changed;
    else
        return false;
    std::string name = fields["DEVNAME"];
    // DEVNAME may come with or without the /dev/ prefix; either way a name that still holds a
    // slash is rejected, while "/dev/sdb" becomes "sdb".
    if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
    if (name.empty() || name.find('/') != std::string::npos) return false;
    event.disk = name;
    event.partition = fields["DEVTYPE"] == "partition";
    return true;
}

bool DiskWatcher::Start(Callback callback) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) {
        ZR_TRACE("DiskWatcher - no uevent socket: %s\n", std::strerror(errno));
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelEvents;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ZR_TRACE("DiskWatcher - uevent socket refused: %s\n", std::strerror(errno));
        ::close(fd);
        return false;
    }
    return StartOn(fd, std::move(callback));
}

bool DiskWatcher::StartOn(int fd, Callback callback) {
    Stop();
    // If the eventfd cannot be made, the passed socket is closed, since the watcher owns it from
    // this call on.
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    if (m_wake < 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_callback = std::move(callback);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void DiskWatcher::Stop() {
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        // The write is retried only on EINTR; the thread returns once it sees the eventfd
        // readable, and then the join completes.
        while (::write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    if (m_fd >= 0) ::close(m_fd);
    if (m_wake >= 0) ::close(m_wake);
    m_fd = m_wake = -1;
}

void DiskWatcher::Run() {
    std::vector<char> buffer(kMaxDatagram);
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake is checked first, so a pending stop ends the loop even when a datagram is
        // waiting.
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        // MSG_DONTWAIT keeps a readiness that turns out empty from blocking the thread where Stop
        // could not wake it.
        const ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0) continue;  // ENOBUFS after a burst: later events still come
        // Only the kernel speaks for the devices; another process could send
        // made-up events to the same group.
        if (fromLength >= sizeof from && from.nl_family == AF_NETLINK && from.nl_pid != 0) continue;
        Event event;
        if (Parse(buffer.data(), static_cast<size_t>(got), event)) m_callback(event);
    }
}

}  // namespace zr
