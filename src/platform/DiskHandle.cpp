/*
 * Wraps one descriptor on a block device or regular file, with its own 64-bit position. Transfers
 * go through pread and pwrite at explicit offsets, so duplicated handles don't move each other's
 * position. Every open goes through OpenResolved, which closes what was open, refuses writes to
 * non-removable or system disks, consults FaultInjection, and falls back to udisks2 when a device
 * node is denied. Failures return false and store their errno through SetLastSystemError. Writes
 * mark the handle dirty, so that Flush and Close sync only after data was written.
 */
#include "platform/DiskHandle.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/DiskTable.h"
#include "platform/FaultInjection.h"
#include "platform/MountHolders.h"
#include "platform/MountTable.h"
#include "platform/SysBlock.h"
#include "platform/SystemDisks.h"
#include "platform/SystemError.h"
#include "platform/Trace.h"
#include "platform/UDisksClient.h"

namespace zr {
namespace {

// Records err as the last system error and yields false, so each failing path returns in one
// statement.
bool FailWith(int err) {
    SetLastSystemError(err);
    return false;
}

// A path that stat can't reach counts as no block device.
bool IsBlockDeviceNode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// A card reader the user may not open: udisks2 opens it after polkit asked
// the user. Image files never come here (they are no block devices).
int OpenThroughUDisks(const std::string& path, DiskAccess access, bool& direct) {
    const UDisksClient::Result r = UDisksClient::OpenDevice(path, access);
    ZR_TRACE("DiskHandle - %s through udisks2: %s\n", path.c_str(),
             UDisksClient::Describe(r.outcome));
    if (r.fd < 0) return -1;
    // The descriptor from udisks2 comes without O_DIRECT, so it is added afterwards; direct turns
    // false when that fails, and the caller then records how transfers really go.
    if (direct) {
        const int status = ::fcntl(r.fd, F_GETFL);
        direct = status >= 0 && ::fcntl(r.fd, F_SETFL, status | O_DIRECT) == 0;
    }
    return r.fd;
}

}  // namespace

DiskHandle::~DiskHandle() {
    Close();
}

DiskHandle::DiskHandle(DiskHandle&& other) noexcept {
    *this = std::move(other);
}

DiskHandle& DiskHandle::operator=(DiskHandle&& other) noexcept {
    if (this != &other) {
        Close();
        // The moved-from handle is left with fd -1 and nothing dirty, so its destructor closes
        // nothing.
        m_fd = std::exchange(other.m_fd, -1);
        m_position = other.m_position;
        m_dirty = std::exchange(other.m_dirty, false);
        TakeDescription(other);
        other.m_path.clear();
    }
    return *this;
}

void DiskHandle::TakeDescription(const DiskHandle& other) {
    m_isBlock = other.m_isBlock;
    m_direct = other.m_direct;
    m_path = other.m_path;
    m_diskNumber = other.m_diskNumber;
    m_partitionNumber = other.m_partitionNumber;
    m_askUDisks = other.m_askUDisks;
}

bool DiskHandle::Duplicate(const DiskHandle& other) {
    // What this handle had open is closed first, even when the duplication then fails.
    Close();
    if (other.m_fd < 0) return FailWith(EBADF);
    // The copy shares the open file description but not this handle's position, which starts at 0;
    // pread and pwrite ignore the shared file offset.
    const int fd = ::fcntl(other.m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return FailWith(errno);
    m_fd = fd;
    m_position = 0;
    m_dirty = false;
    TakeDescription(other);
    SetLastSystemError(0);
    return true;
}

bool DiskHandle::OpenDisk(int diskNumber, DiskAccess access) {
    const auto entry = DiskTable::Instance().FindByDisk(diskNumber);
    if (!entry) return FailWith(ENOENT);
    // A whole disk is recorded as partition 0.
    return OpenResolved(entry->diskPath, access, false, false, entry->diskNumber, 0);
}

bool DiskHandle::OpenVolume(char letter, DiskAccess access) {
    const auto entry = DiskTable::Instance().FindByLetter(letter);
    if (!entry) return FailWith(ENOENT);
    return OpenResolved(entry->volumePath, access, false, false, entry->diskNumber,
                        entry->partitionNumber);
}

bool DiskHandle::OpenPath(const std::string& path, DiskAccess access) {
    // Only write access creates a missing file; a read open of a missing path fails.
    return OpenResolved(path, access, access == DiskAccess::ReadWrite, false, -1, 0);
}

bool DiskHandle::OpenPathDirect(const std::string& path, DiskAccess access) {
    return OpenResolved(path, access, false, true, -1, 0);
}

bool DiskHandle::RefuseWriteToFixedDevice(const std::string& path) {
    struct stat st {};
    // Only block devices are checked: image files, and paths stat can't reach, are left to the
    // open itself.
    if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    SysBlock sys;
    const std::string disk = sys.DiskOfDevice(st.st_rdev);
    // A disk that /sys can't name counts as fixed and is refused.
    if (disk.empty() || !sys.IsRemovable(disk)) {
        ZR_TRACE("DiskHandle - refusing to write to %s: not a removable device\n", path.c_str());
        return true;
    }
    if (SystemDisks().Holds(disk)) {
        ZR_TRACE("DiskHandle - refusing to write to %s: it holds the running system\n",
                 path.c_str());
        return true;
    }
    return false;
}

bool DiskHandle::OpenResolved(const std::string& path, DiskAccess access, bool create, bool direct,
                              int diskNumber, int partitionNumber) {
    Close();
    // The refusal comes before any open, so a fixed disk is never opened for writing.
    if (access == DiskAccess::ReadWrite && RefuseWriteToFixedDevice(path)) return FailWith(EPERM);
    const auto op = access == DiskAccess::ReadWrite ? FaultInjection::Op::OpenWrite
                                                    : FaultInjection::Op::OpenRead;
    int fd = -1;
    // An injected fault stands in for the open's errno, and the open is skipped.
    int err = FaultInjection::Check(op, path, 0);
    if (err == 0) {
        int flags = (access == DiskAccess::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
        if (create) flags |= O_CREAT;
        // Opened without waiting: a FIFO or a terminal in place of a card image
        // would block the open for ever. Only files and block devices are kept.
        flags |= O_NONBLOCK;
        fd = ::open(path.c_str(), flags | (direct ? O_DIRECT : 0), 0644);
        // EINVAL with O_DIRECT means the file system refuses direct transfers; the open is retried
        // once without it.
        if (fd < 0 && direct && errno == EINVAL) {
            direct = false;  // the file system refuses O_DIRECT; transfers go through the cache
            fd = ::open(path.c_str(), flags, 0644);
        }
        if (fd < 0) err = errno;
    }
    // Only an access denial on a device node goes to udisks2; any other error keeps its own errno.
    // If udisks2 fails too, the first error is reported.
    if (fd < 0 && m_askUDisks && IsAccessDenied(err) && IsBlockDeviceNode(path)) {
        fd = OpenThroughUDisks(path, access, direct);
        if (fd < 0) return FailWith(err);
    }
    if (fd < 0) return FailWith(err);
    struct stat st {};
    // A directory fails with EISDIR; anything else that is neither a regular file nor a block
    // device fails with EINVAL.
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return FailWith(err);
    }
    const int status = ::fcntl(fd, F_GETFL);
    // Non-blocking mode is cleared once the type is known, so transfers wait as usual.
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        err = errno;
        ::close(fd);
        return FailWith(err);
    }
    m_fd = fd;
    m_position = 0;
    m_dirty = false;
    m_isBlock = S_ISBLK(st.st_mode);
    m_direct = direct;
    m_path = path;
    m_diskNumber = diskNumber;
    m_partitionNumber = partitionNumber;
    SetLastSystemError(0);
    return true;
}

bool DiskHandle::Seek(int64_t offset, int origin, int64_t* newPosition) {
    if (m_fd < 0) return FailWith(EBADF);
    int64_t base = 0;
    // Any origin other than 1 or 2 counts from 0. With origin 2 and offset -512 on a
    // 1,048,576-byte file, the position becomes 1,048,064; it is only stored, and a position past
    // the end is accepted.
    if (origin == 1) {
        base = m_position;
    } else if (origin == 2) {
        uint64_t size = 0;
        if (!QuerySizeBytes(size)) return false;
        base = static_cast<int64_t>(size);
    }
    const int64_t target = base + offset;
    // A negative target fails and leaves the position as it was.
    if (target < 0) return FailWith(EINVAL);
    m_position = target;
    if (newPosition) *newPosition = target;
    return true;
}

bool DiskHandle::Read(void* buffer, size_t count) {
    if (m_fd < 0) return FailWith(EBADF);
    if (const int fault = FaultInjection::Check(FaultInjection::Op::Read, m_path,
                                                static_cast<uint64_t>(m_position)))
        return FailWith(fault);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        // Each pass asks for the rest at position + done, so a short transfer continues where it
        // stopped; EINTR retries the same pass.
        const ssize_t n = ::pread(m_fd, out + done, count - done, m_position + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            m_position += done;
            return FailWith(errno);
        }
        // Reading 4096 bytes from 1000 bytes before the end moves the position by 1000 and fails
        // with ENODATA.
        if (n == 0) {  // end of the device or file before the whole buffer
            m_position += done;
            return FailWith(ENODATA);
        }
        done += static_cast<size_t>(n);
    }
    m_position += done;
    return true;
}

bool DiskHandle::Write(const void* buffer, size_t count) {
    if (m_fd < 0) return FailWith(EBADF);
    if (const int fault = FaultInjection::Check(FaultInjection::Op::Write, m_path,
                                                static_cast<uint64_t>(m_position)))
        return FailWith(fault);
    const auto* in = static_cast<const uint8_t*>(buffer);
    // Set before the transfer, so even a partly failed write is synced by Flush or Close.
    m_dirty = true;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_fd, in + done, count - done, m_position + done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 bytes is reported as ENOSPC.
        if (n <= 0) {
            m_position += done;
            return FailWith(n < 0 ? errno : ENOSPC);
        }
        done += static_cast<size_t>(n);
    }
    m_position += done;
    return true;
}

bool DiskHandle::Flush() {
    if (m_fd < 0) return FailWith(EBADF);
    // Read-only use leaves nothing to flush; an fsync per closed window would
    // cost a journal commit each time the catalogue opens a recording.
    if (!m_dirty) return true;
    // EINVAL and EROFS, from a descriptor that can't be synced, count as success.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) return FailWith(errno);
    m_dirty = false;
    return true;
}

void DiskHandle::Close() {
    // Closing a closed handle does nothing; the path and disk numbers stay as they were.
    if (m_fd < 0) return;
    if (m_dirty) ::fsync(m_fd);  // data written before the handle closes reach the card
    ::close(m_fd);
    m_fd = -1;
    m_position = 0;
}

bool DiskHandle::QuerySizeBytes(uint64_t& size) const {
    if (m_fd < 0) return FailWith(EBADF);
    if (m_isBlock) {
        // A block device's size comes from BLKGETSIZE64, since st_size of a device node doesn't
        // give the medium's size.
        if (::ioctl(m_fd, BLKGETSIZE64, &size) != 0) return FailWith(errno);
        return true;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return FailWith(errno);
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool DiskHandle::QueryDeviceNumber(DeviceNumber& number) const {
    if (m_fd < 0) return FailWith(EBADF);
    if (m_diskNumber < 0) return FailWith(ENOTTY);  // not opened through the disk table
    number.deviceType = kDeviceTypeDisk;
    number.deviceNumber = static_cast<uint32_t>(m_diskNumber);
    number.partitionNumber = static_cast<uint32_t>(m_partitionNumber);
    return true;
}

bool DiskHandle::Dismount(std::string* blocker) const {
    if (m_fd < 0) return FailWith(EBADF);
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return FailWith(errno);
    MountTable& table = MountTable::Current();
    bool ok = true;
    // Every mount of the disk is tried, even after one of them fails.
    for (const auto& point : table.MountPointsOf(m_path, S_ISBLK(st.st_mode), st.st_rdev)) {
        const int err = table.Unmount(point);
        if (err == 0) continue;
        ZR_TRACE("DiskHandle::Dismount - umount %s: %s\n", point.c_str(), std::strerror(err));
        // Only the first mount point that fails is named in blocker, while LastSystemError keeps
        // the errno of the last failure.
        if (ok && blocker) {
            *blocker = point;
            // Say who keeps it busy, so that the user can close it.
            const std::string holders =
                err == EBUSY ? MountHolders::Describe(MountHolders().Of(point)) : "";
            if (!holders.empty()) *blocker += " (open in " + holders + ")";
        }
        SetLastSystemError(err);
        ok = false;
    }
    return ok;
}

bool DiskHandle::Eject() const {
    if (m_fd < 0) return FailWith(EBADF);
    if (!m_isBlock) return true;  // an image has no medium to release
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return FailWith(errno);
    const std::string disk = SysBlock().DiskOfDevice(st.st_rdev);
    // The node as opened when /sys does not know it (a node made elsewhere).
    const std::string node = disk.empty() ? m_path : "/dev/" + disk;
    // A missing udisks2 service or an unknown device counts as success and leaves the medium as it
    // is; a refusal maps to EACCES, and any other outcome to EIO.
    switch (UDisksClient::PowerOff(node)) {
        case UDisksClient::Outcome::Done:
            return true;
        case UDisksClient::Outcome::NoService:
        case UDisksClient::Outcome::UnknownDevice:
            ZR_TRACE("DiskHandle::Eject - udisks2 does not know %s, left as it is\n", node.c_str());
            return true;
        case UDisksClient::Outcome::Refused:
            return FailWith(EACCES);
        default:
            return FailWith(EIO);
    }
}

}  // namespace zr
