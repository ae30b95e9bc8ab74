#pragma once
// The index entries of one extension RIFF ("AVIX") of a file larger than its
// first RIFF, as legacy index entries relative to that RIFF's "movi" fourcc,
// in file order. They come from the standard indexes ("ix00", "ix01") the
// super indexes point at, or, where a RIFF has none, from its chunk headers.
#include <cstdint>
#include <functional>
#include <vector>

#include "container/AviLayout.h"

namespace zr {

class AviExtensionIndex {
  public:
    // Reads `count` bytes at a file offset; false when they are not there.
    using ReadFn = std::function<bool(uint64_t offset, void* buffer, uint32_t count)>;
    struct Place {
        uint64_t offset = 0;
        uint32_t size = 0;
    };

    AviExtensionIndex(ReadFn read, uint64_t fileSize);

    // Notes the standard indexes a super index chunk ("indx") of `size`
    // bytes at `offset` points at.
    void ReadSuperIndex(uint64_t offset, uint32_t size);
    // Entries of the movie list whose data run from `first` for `size` bytes,
    // at most `limit` of them.
    std::vector<avi::IndexEntry> EntriesOf(uint64_t first, uint64_t size, uint64_t limit) const;

  private:
    bool FromStandardIndex(const Place& at, uint64_t moviFourcc, uint64_t listEnd,
                           std::vector<avi::IndexEntry>& out) const;
    std::vector<avi::IndexEntry> FromChunkHeaders(uint64_t first, uint64_t size,
                                                  uint64_t limit) const;

    ReadFn m_read;
    uint64_t m_fileSize;
    std::vector<Place> m_standardIndexes;
};

}  // namespace zr
