/*
 * Wraps the device handle with sector-aligned positioning, a cached device size and one trace line
 * per failure; opening or closing drops the cached size, reads within the size seen last reuse it,
 * and every write queries it afresh.
 */
#include "storage/RawDevice.h"

#include "platform/SystemError.h"
#include "platform/Trace.h"

namespace zr {

bool RawDevice::TraceOpen(bool ok, const char* what) {
    // Reset whether or not the open worked, so a size seen on an earlier handle never vouches for
    // offsets on this one.
    m_knownSize = 0;
    if (!ok && m_style.classPrefix)
        ZR_TRACE("%s%s - CreateFile GetLastError= %x\n", m_style.classPrefix, what,
                 LastSystemError());
    return ok;
}

bool RawDevice::OpenDevice(int diskNumber, DiskAccess access) {
    return TraceOpen(m_hDevice.OpenDisk(diskNumber, access), "OpenDevice");
}

bool RawDevice::OpenVolume(char letter, DiskAccess access) {
    return TraceOpen(m_hDevice.OpenVolume(letter, access), "OpenVolume");
}

bool RawDevice::OpenFile(const std::string& path, DiskAccess access) {
    return TraceOpen(m_hDevice.OpenPath(path, access), "OpenFile");
}

bool RawDevice::SetDevicePointer64(int64_t offset, int origin, int64_t* newPosition) {
    if (m_style.checkSize && !WithinDevice(offset, false)) return false;
    // The offset is rounded down to a whole sector and the rounding is traced, e.g. 1000 becomes
    // 512.
    if (offset % kSectorSize != 0) {
        offset -= offset % kSectorSize;
        ZR_TRACE("%srepair address = %x\n", m_style.writePrefix, static_cast<unsigned>(offset));
    }
    // A failed seek counts only when the system reports an error code; with error 0 the call still
    // returns true.
    if (!m_hDevice.Seek(offset, origin, newPosition)) {
        const int err = LastSystemError();
        if (err != 0) {
            ZR_TRACE("%saddress = %x error=%x\n", m_style.writePrefix,
                     static_cast<unsigned>(offset), err);
            return false;
        }
    }
    return true;
}

bool RawDevice::WithinDevice(int64_t offset, bool fresh) {
    if (offset < 0) return false;
    // An offset equal to the size passes. Right after an open the cached size is 0, so only offset
    // 0 passes without a query.
    if (!fresh && static_cast<uint64_t>(offset) <= m_knownSize) return true;
    uint64_t size = 0;
    // A failed size query rejects the offset and leaves the cached size as it was.
    if (!m_hDevice.QuerySizeBytes(size)) return false;
    m_knownSize = size;
    return static_cast<uint64_t>(offset) <= size;
}

bool RawDevice::ReadDevice(void* buffer, uint32_t count) {
    if (m_hDevice.Read(buffer, count)) return true;
    if (m_style.classPrefix)
        ZR_TRACE("%sReadDevice - ReadFile GetLastError= %x\n", m_style.classPrefix,
                 LastSystemError());
    return false;
}

bool RawDevice::WriteDevice(const void* buffer, uint32_t count) {
    if (!m_hDevice.IsOpen()) {
        ZR_TRACE("%sm_hDevice == INVALID_HANDLE_VALUE\n", m_style.writePrefix);
        return false;
    }
    // A write checks the size afresh: on a card that went away (an image
    // cut short) it would otherwise land past the end and grow the file.
    if (m_style.checkSize && !WithinDevice(m_hDevice.CurrentPosition(), true)) {
        ZR_TRACE("%sWriteDevice past the end of the device\n", m_style.writePrefix);
        return false;
    }
    if (m_hDevice.Write(buffer, count)) return true;
    ZR_TRACE("%sWriteDevice GetLastError= %x\n", m_style.writePrefix, LastSystemError());
    return false;
}

void RawDevice::CloseDevice() {
    m_hDevice.Close();
    m_knownSize = 0;
}

}  // namespace zr
