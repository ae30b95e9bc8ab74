#pragma once
#include <array>
#include <vector>

#include "storage/FileIOInstance.h"
#include "storage/RawDevice.h"

namespace zr {

class QDiskSystem;

// A window on the raw card that covers one recording slot: byte 0 of the
// window is the slot's first byte. Small reads inside one sector are served
// from a one-sector cache.
class QDiskFileIO : public FileIOInstance, public RawDevice {
  public:
    // card: the mounted card that opens windows by name (the process's own
    // when null).
    explicit QDiskFileIO(QDiskSystem* card = nullptr);
    ~QDiskFileIO() override;

    bool Open(const std::string& name, const std::string& mode) override;
    int32_t Read(void* buffer, uint32_t count) override;
    int32_t Write(const void* buffer, uint32_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Position(int origin) override;
    int32_t Close() override;
    bool IsOpen() const override { return IsDeviceOpen(); }
    int64_t Tell() override { return static_cast<int64_t>(m_position & 0xFFFFFFFFu); }
    int32_t Error() override;
    int64_t Eof() override { return 0; }

    void SetWindow(uint64_t base, uint32_t size);
    uint64_t WindowBase() const { return m_base; }
    uint32_t WindowSize() const { return m_size; }
    // Transfers made from the device by Read, for tests of the cache.
    uint64_t DeviceReadCount() const { return m_deviceReads; }
    // Opens this window's own handle on the card's disk: read and write, or
    // read only where writing is refused (reading never needs more).
    bool OpenCardDevice(int diskNumber);
    // Keeps the device handle when the window closes, so that the next slot
    // opened on the same disk needs no new open (on a removable disk every
    // open is a media check, one more round trip to the reader). Keeping
    // starts from a duplicate of the mounted card's handle, so a catalogue
    // reader opens nothing at all. Call it on the thread that mounts the card.
    void KeepHandleBetweenSlots(bool keep);

  private:
    QDiskSystem* m_card;
    uint64_t m_base = 0;
    uint64_t m_position = 0;
    uint32_t m_size = 0;
    std::array<uint8_t, kSectorSize> m_cache{};
    int64_t m_cacheStart = -1;
    std::vector<uint8_t> m_span;  // whole sectors of multi-sector reads
    uint64_t m_deviceReads = 0;
    bool m_keepHandle = false;
    int m_deviceDisk = -1;  // the disk m_hDevice is open on
    DiskHandle m_kept;      // a closed window's handle, kept for the next slot
    int m_keptDisk = -1;
};

}  // namespace zr
