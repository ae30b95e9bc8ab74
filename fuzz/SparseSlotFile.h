/*
 * Presents the recording readers with a fixed-size, read-only file made of zeros with byte pieces
 * laid over it, through the FileIOInstance interface. Pieces are placed before reading. Open with
 * a read mode resets the position. Read zero-fills the caller's buffer and then copies in the part
 * of each piece that overlaps the requested range. Seek, Tell and Position all work on the one
 * shared position.
 */
#pragma once
// A 128 MiB card slot for the fuzz targets: zeros except for the pieces
// placed at given offsets. Reads past a byte budget fail, as a pulled card
// would, so that one input cannot keep the fuzzer busy for long.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "storage/FileIOInstance.h"

namespace zr::fuzz {

class SparseSlotFile : public FileIOInstance {
  public:
    // The budget counts bytes over all reads of the object's life; Open does not restore it.
    SparseSlotFile(uint64_t size, uint64_t readBudget) : m_size(size), m_budget(readBudget) {}

    void Place(uint64_t offset, const uint8_t* data, size_t size) {
        // The bytes are copied in. Where pieces overlap, the one placed later wins, because Read
        // copies them in placement order.
        m_pieces.emplace_back(offset, std::vector<uint8_t>(data, data + size));
    }

    bool Open(const std::string&, const std::string& mode) override {
        // Only a mode starting with 'r' opens; an empty or other mode leaves the file closed, and
        // Write refuses every call anyway.
        m_open = !mode.empty() && mode[0] == 'r';
        m_position = 0;
        return m_open;
    }
    int32_t Read(void* buffer, uint32_t count) override {
        // Reads are all or nothing: one that crosses the size or exceeds the remaining budget
        // returns 0 without spending budget or moving the position.
        if (!m_open || m_position + count > m_size || count > m_budget) return 0;
        m_budget -= count;
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, count);
        for (const auto& [offset, bytes] : m_pieces) {
            // For a 50-byte piece at offset 100 and a 64-byte read at 120: begin 120, end min(150,
            // 184) = 150, so 30 bytes from piece index 20 go to out[0].
            const uint64_t begin = std::max<uint64_t>(offset, m_position);
            const uint64_t end = std::min<uint64_t>(offset + bytes.size(), m_position + count);
            if (begin < end)
                std::memcpy(out + (begin - m_position), bytes.data() + (begin - offset),
                            end - begin);
        }
        m_position += count;
        return static_cast<int32_t>(count);
    }
    int32_t Write(const void*, uint32_t) override { return -1; }
    int64_t Seek(int64_t offset, int origin) override {
        if (origin == kEnd) return static_cast<int64_t>(m_size);
        const int64_t base = origin == kCurrent ? static_cast<int64_t>(m_position) : 0;
        // A negative target is refused and leaves the position alone; a position past the size is
        // accepted, and the next Read there then fails.
        if (base + offset < 0) return -1;
        m_position = static_cast<uint64_t>(base + offset);
        return static_cast<int64_t>(m_position);
    }
    int64_t Position(int origin) override {
        return origin == kEnd ? static_cast<int64_t>(m_size) : static_cast<int64_t>(m_position);
    }
    int32_t Close() override {
        m_open = false;
        return 0;
    }
    bool IsOpen() const override { return m_open; }
    int64_t Tell() override { return static_cast<int64_t>(m_position); }
    int32_t Error() override { return 0; }
    // Eof is nonzero once the position reaches the size, and it reports that position.
    int64_t Eof() override { return m_position < m_size ? 0 : static_cast<int64_t>(m_position); }

  private:
    uint64_t m_size;
    uint64_t m_budget;
    uint64_t m_position = 0;
    bool m_open = false;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> m_pieces;
};

}  // namespace zr::fuzz
