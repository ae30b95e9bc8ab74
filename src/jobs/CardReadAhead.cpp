#include "jobs/CardReadAhead.h"

#include <algorithm>

namespace zr {

const uint8_t* CardReadAhead::Read(CJobCard& card, uint64_t offset, uint32_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    if (m_buffer.size() < std::max(bytes, m_window)) m_buffer.resize(std::max(bytes, m_window));
    if (Holds(offset, bytes)) return m_buffer.data() + (offset - m_start);
    m_valid = 0;
    m_start = offset;
    const uint32_t window = std::max(bytes, m_window);
    // Near the end of the card a whole window is not there: then just the bytes.
    if (card.ReadAt(offset, m_buffer.data(), window))
        m_valid = window;
    else if (bytes < window && card.ReadAt(offset, m_buffer.data(), bytes))
        m_valid = bytes;
    else
        return nullptr;
    return m_buffer.data();
}

}  // namespace zr
