#pragma once
// The raw operations shared by the card's window handles and the maintenance
// reader: open a disk, volume or path, position in whole sectors, and read or
// write whole buffers, with one trace line for every failure.
#include <cstdint>
#include <string>

#include "platform/DiskHandle.h"

namespace zr {

class RawDevice {
  public:
    static constexpr uint32_t kSectorSize = 512;

    // How a subclass names its failures in the trace, and whether positioning
    // first checks the offset against the device size.
    struct Style {
        const char* classPrefix;  // open and read failures; null: not traced
        const char* writePrefix;  // positioning and write failures
        bool checkSize;
    };

    explicit RawDevice(Style style) : m_style(style) {}
    virtual ~RawDevice() = default;
    RawDevice(const RawDevice&) = delete;
    RawDevice& operator=(const RawDevice&) = delete;

    bool OpenDevice(int diskNumber, DiskAccess access);
    bool OpenVolume(char letter, DiskAccess access);
    bool OpenFile(const std::string& path, DiskAccess access);
    bool SetDevicePointer64(int64_t offset, int origin, int64_t* newPosition = nullptr);
    bool ReadDevice(void* buffer, uint32_t count);
    bool WriteDevice(const void* buffer, uint32_t count);
    void CloseDevice();
    bool IsDeviceOpen() const { return m_hDevice.IsOpen(); }
    DiskHandle& Device() { return m_hDevice; }
    const DiskHandle& Device() const { return m_hDevice; }

  protected:
    DiskHandle m_hDevice;

  private:
    bool TraceOpen(bool ok, const char* what);
    // offset <= the device size; reads may trust the size seen last.
    bool WithinDevice(int64_t offset, bool fresh);

    Style m_style;
    // The device size seen last: reads below it need no new query (a size
    // query per positioning cost a system call per frame of a backup).
    uint64_t m_knownSize = 0;
};

}  // namespace zr
