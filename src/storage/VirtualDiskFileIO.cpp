/*
 * Serves reads, writes and seeks from one fixed buffer; the size is the furthest byte written
 * since the last Open or Close.
 */
#include "storage/VirtualDiskFileIO.h"

#include <algorithm>
#include <cstring>

namespace zr {

VirtualDiskFileIO::VirtualDiskFileIO(uint32_t capacity) : m_buffer(capacity) {}

bool VirtualDiskFileIO::Open(const std::string& path, const std::string& mode) {
    m_name.clear();
    // The name is kept only when non-empty and at most 1023 characters; success depends only on
    // the capacity.
    if (!path.empty() && path.size() <= 1023) m_name = path;
    m_mode = mode;
    m_size = 0;
    m_position = 0;
    return IsOpen();
}

int32_t VirtualDiskFileIO::Read(void* buffer, uint32_t count) {
    if (count == 0 || m_buffer.empty() || m_position >= m_size) return 0;
    // Example: size 50, position 40, count 20 copies and returns 10.
    const uint32_t n = std::min<uint32_t>(count, m_size - static_cast<uint32_t>(m_position));
    std::memcpy(buffer, m_buffer.data() + m_position, n);
    m_position += n;
    return static_cast<int32_t>(n);
}

int32_t VirtualDiskFileIO::Write(const void* buffer, uint32_t count) {
    if (m_buffer.empty() || m_position >= static_cast<int64_t>(m_buffer.size())) return 0;
    // Writes stop at capacity: capacity 100, position 90, count 20 writes 10 and raises the size
    // to 100.
    const uint32_t room = static_cast<uint32_t>(m_buffer.size() - m_position);
    const uint32_t n = std::min(count, room);
    std::memcpy(m_buffer.data() + m_position, buffer, n);
    m_position += n;
    if (m_position > m_size) m_size = static_cast<uint32_t>(m_position);
    return static_cast<int32_t>(n);
}

int64_t VirtualDiskFileIO::Seek(int64_t offset, int origin) {
    if (m_buffer.empty()) return -1;
    const int64_t base = origin == kCurrent ? m_position : origin == kEnd ? m_size : 0;
    if (base + offset < 0) return -1;  // a position before the start would read outside the buffer
    m_position = base + offset;
    return m_position;
}

int64_t VirtualDiskFileIO::Position(int origin) {
    if (m_buffer.empty()) return -1;
    return origin == kEnd ? m_size : m_position;
}

int32_t VirtualDiskFileIO::Close() {
    // Only size, position and name are reset; the buffer's bytes and the mode stay.
    if (m_size != 0) {
        m_size = 0;
        m_position = 0;
    }
    m_name.clear();
    return 0;
}

int64_t VirtualDiskFileIO::Eof() {
    // Returns 0 while unread bytes remain, otherwise the current position.
    return m_position < m_size ? 0 : m_position;
}

}  // namespace zr
