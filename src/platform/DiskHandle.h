#pragma once
// An open disk, volume or plain file: 64-bit positioning, whole-buffer reads
// and writes, flush, and the device queries the card code relies on.
// Failures leave their errno in LastSystemError().
#include <cstddef>
#include <cstdint>
#include <string>

namespace zr {

enum class DiskAccess { Read, ReadWrite };

struct DeviceNumber {
    uint32_t deviceType = 0;       // 7: a disk
    uint32_t deviceNumber = 0;     // the physical disk number
    uint32_t partitionNumber = 0;  // 0 for a whole disk or image
};

class DiskHandle {
  public:
    static constexpr uint32_t kDeviceTypeDisk = 7;

    DiskHandle() = default;
    ~DiskHandle();
    DiskHandle(const DiskHandle&) = delete;
    DiskHandle& operator=(const DiskHandle&) = delete;
    DiskHandle(DiskHandle&& other) noexcept;
    DiskHandle& operator=(DiskHandle&& other) noexcept;

    // The whole disk with this physical disk number.
    bool OpenDisk(int diskNumber, DiskAccess access);
    // A second handle on what `other` has open, with the same access. It
    // reaches no device (no open, so no media check); transfers at explicit
    // positions keep the two handles independent.
    bool Duplicate(const DiskHandle& other);
    // The volume of the drive letter: its first partition, or the whole disk.
    bool OpenVolume(char letter, DiskAccess access);
    // A plain path; with write access a missing file is created.
    bool OpenPath(const std::string& path, DiskAccess access);
    // Transfers bypass the page cache (O_DIRECT) when the file system allows it;
    // buffers, offsets and sizes must then be 512-byte aligned.
    bool OpenPathDirect(const std::string& path, DiskAccess access);

    // Whether an open refused for lack of rights asks udisks2 for the device
    // (the default). Periodic probes turn it off: polkit must not ask the
    // user again every time its permission runs out.
    void SetAskUDisks(bool ask) { m_askUDisks = ask; }

    bool IsOpen() const { return m_fd >= 0; }
    bool IsBlockDevice() const { return m_isBlock; }
    bool IsDirect() const { return m_direct; }
    const std::string& Path() const { return m_path; }
    int Fd() const { return m_fd; }

    // origin: 0 from the start, 1 from the current position, 2 from the end.
    bool Seek(int64_t offset, int origin, int64_t* newPosition = nullptr);
    int64_t CurrentPosition() const { return m_position; }
    bool Read(void* buffer, size_t count);
    bool Write(const void* buffer, size_t count);
    bool Flush();
    void Close();

    bool QuerySizeBytes(uint64_t& size) const;
    bool QueryDeviceNumber(DeviceNumber& number) const;
    // Unmounts every mounted file system of the disk behind this handle.
    // False when one stays mounted; `blocker` then names its mount point.
    bool Dismount(std::string* blocker = nullptr) const;
    // Powers the card reader's medium off through udisks2 when it is there.
    bool Eject() const;

  private:
    // What the handle is open on and how (everything but the descriptor,
    // position and pending writes).
    void TakeDescription(const DiskHandle& other);
    bool OpenResolved(const std::string& path, DiskAccess access, bool create, bool direct,
                      int diskNumber, int partitionNumber);
    // Only a card may be written: a removable device that holds no part of
    // the running system (an image is always allowed).
    static bool RefuseWriteToFixedDevice(const std::string& path);

    int m_fd = -1;
    int64_t m_position = 0;
    bool m_dirty = false;  // written since the last flush
    bool m_isBlock = false;
    bool m_direct = false;
    std::string m_path;
    int m_diskNumber = -1;  // known when opened through the disk table
    int m_partitionNumber = 0;
    bool m_askUDisks = true;
};

}  // namespace zr
