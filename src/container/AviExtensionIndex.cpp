#include "container/AviExtensionIndex.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zr {
namespace {

#pragma pack(push, 1)
// Head of a super index or standard index chunk, after its chunk header.
struct IndexHead {
    uint16_t longsPerEntry;
    uint8_t subType;
    uint8_t type;
    uint32_t entriesInUse;
    uint32_t chunkId;
    uint64_t base;  // standard index: the offsets' base; super index: reserved
    uint32_t reserved;
};
struct SuperEntry {
    uint64_t offset;
    uint32_t size;
    uint32_t duration;
};
struct StandardEntry {
    uint32_t offset;  // of the chunk's data, from the base
    uint32_t size;    // bit 31: not a key frame
};
#pragma pack(pop)
static_assert(sizeof(IndexHead) == 24 && sizeof(SuperEntry) == 16);

constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
constexpr uint32_t kNotKeyFrame = 0x80000000u;
// Standard indexes a file may point at: one per RIFF and stream.
constexpr size_t kMaxStandardIndexes = 8192;

bool IsStreamChunk(uint32_t id) {
    return id == avi::kVideoCompressed || id == avi::kVideoUncompressed || id == avi::kAudio;
}

}  // namespace

AviExtensionIndex::AviExtensionIndex(ReadFn read, uint64_t fileSize)
    : m_read(std::move(read)), m_fileSize(fileSize) {}

void AviExtensionIndex::ReadSuperIndex(uint64_t offset, uint32_t size) {
    IndexHead head{};
    if (size < sizeof head || !m_read(offset + 8, &head, sizeof head)) return;
    if (head.type != kIndexOfIndexes || head.longsPerEntry != 4) return;
    const uint32_t room = (size - sizeof head) / sizeof(SuperEntry);
    const uint32_t count = std::min(head.entriesInUse, room);
    std::vector<SuperEntry> entries(count);
    if (count == 0 || !m_read(offset + 8 + sizeof head, entries.data(),
                              count * static_cast<uint32_t>(sizeof(SuperEntry))))
        return;
    for (const SuperEntry& e : entries) {
        if (m_standardIndexes.size() >= kMaxStandardIndexes) break;
        if (e.offset != 0 && e.size > sizeof(IndexHead) + 8 && e.offset < m_fileSize)
            m_standardIndexes.push_back({e.offset, e.size});
    }
}

std::vector<avi::IndexEntry> AviExtensionIndex::EntriesOf(uint64_t first, uint64_t size,
                                                          uint64_t limit) const {
    const uint64_t moviFourcc = first - 4;
    const uint64_t end = first + size;
    std::vector<avi::IndexEntry> out;
    bool indexed = false;
    for (const Place& p : m_standardIndexes) {
        if (p.offset < first || p.offset >= end) continue;
        indexed = FromStandardIndex(p, moviFourcc, end, out) || indexed;
        if (out.size() > limit) break;
    }
    if (!indexed) return FromChunkHeaders(first, size, limit);
    // Video and sound come from separate indexes: merged into file order.
    std::stable_sort(
        out.begin(), out.end(),
        [](const avi::IndexEntry& a, const avi::IndexEntry& b) { return a.offset < b.offset; });
    if (out.size() > limit) out.resize(limit);
    return out;
}

// A standard index's entries whose chunks lie in the movie list.
bool AviExtensionIndex::FromStandardIndex(const Place& at, uint64_t moviFourcc, uint64_t listEnd,
                                          std::vector<avi::IndexEntry>& out) const {
    avi::ChunkHeader chunk{};
    IndexHead head{};
    if (!m_read(at.offset, &chunk, sizeof chunk) || !m_read(at.offset + 8, &head, sizeof head))
        return false;
    if (head.type != kIndexOfChunks || head.longsPerEntry != 2 || !IsStreamChunk(head.chunkId))
        return false;
    const uint32_t room =
        chunk.size > sizeof head
            ? static_cast<uint32_t>((chunk.size - sizeof head) / sizeof(StandardEntry))
            : 0;
    const uint32_t count = std::min(head.entriesInUse, room);
    std::vector<StandardEntry> entries(count);
    if (count > 0 && !m_read(at.offset + 8 + sizeof head, entries.data(),
                             count * static_cast<uint32_t>(sizeof(StandardEntry))))
        return false;
    for (const StandardEntry& e : entries) {
        const uint64_t header = head.base + e.offset - 8;  // the chunk's own header
        const uint32_t bytes = e.size & ~kNotKeyFrame;
        if (head.base + e.offset < 8 || header < moviFourcc + 4 || header + 8 + bytes > listEnd ||
            header - moviFourcc > UINT32_MAX)
            continue;
        const uint32_t flags = (e.size & kNotKeyFrame) ? 0 : avi::kIndexKeyFrame;
        out.push_back({head.chunkId, flags, static_cast<uint32_t>(header - moviFourcc), bytes});
    }
    return true;
}

// Without a standard index: the stream chunks one after another (the user
// data behind a sound chunk lies outside its size).
std::vector<avi::IndexEntry> AviExtensionIndex::FromChunkHeaders(uint64_t first, uint64_t size,
                                                                 uint64_t limit) const {
    std::vector<avi::IndexEntry> out;
    const uint64_t end = std::min(first + size, m_fileSize);
    for (uint64_t at = first; at + 8 <= end && out.size() < limit;) {
        avi::ChunkHeader h{};
        if (!m_read(at, &h, sizeof h)) break;
        if (h.id == avi::kUserDataTag) {  // a sound chunk's user data: tag, uint16 length, bytes
            at += avi::kUserDataHeadSize + (h.size & 0xFFFF);
            continue;
        }
        const uint64_t next = at + 8 + h.size + (h.size & 1);
        if (next > end) break;
        if (IsStreamChunk(h.id))
            out.push_back(
                {h.id, avi::kIndexKeyFrame, static_cast<uint32_t>(at - (first - 4)), h.size});
        at = next;
    }
    return out;
}

}  // namespace zr
