#pragma once
// Reads the card ahead in large pieces for a job that walks recordings from
// front to back: one read serves the many chunks that follow it, instead of
// one device request per chunk (which on a card reader means one USB
// transfer each, and on an image one system call each).
#include <cstdint>
#include <vector>

#include "jobs/CJobCard.h"

namespace zr {

class CardReadAhead {
  public:
    // `window` bytes (a multiple of 512) are read at a time.
    explicit CardReadAhead(uint32_t window) : m_window(window) {}

    // The bytes [offset, offset + bytes) of `card` (a sector-aligned offset,
    // bytes a multiple of 512, at most kMaxBytes), valid until the next
    // call; null when the card can't give them. A piece larger than the
    // window is read on its own.
    static constexpr uint32_t kMaxBytes = 64u << 20;
    const uint8_t* Read(CJobCard& card, uint64_t offset, uint32_t bytes);
    // True when Read of these bytes is served without reading the card
    // again (and so leaves earlier results in place).
    bool Holds(uint64_t offset, uint32_t bytes) const {
        return offset >= m_start && offset + bytes <= m_start + m_valid;
    }
    // Drops what was read (after the card was written or reopened).
    void Forget() { m_valid = 0; }

  private:
    uint32_t m_window;
    std::vector<uint8_t> m_buffer;  // made on first use
    uint64_t m_start = 0;
    uint32_t m_valid = 0;
};

}  // namespace zr
