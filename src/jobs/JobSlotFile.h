#pragma once
// One recording's slot of the job runner's card as a read-only file, so the
// card reader's own rules (the header bounded by the recording's index, the
// slot cut by the card's end) give the jobs the values the catalogue lists.
#include <cstdint>
#include <vector>

#include "storage/FileIOInstance.h"

namespace zr {

class CJobCard;

class JobSlotFile : public FileIOInstance {
  public:
    // The `size` bytes from device offset `base` of an open card (not owned).
    JobSlotFile(CJobCard& card, uint64_t base, uint64_t size);

    bool Open(const std::string& path, const std::string& mode) override;
    int32_t Read(void* buffer, uint32_t count) override;
    int32_t Write(const void* buffer, uint32_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Position(int origin) override;
    int32_t Close() override;
    bool IsOpen() const override { return m_open; }
    int64_t Tell() override { return static_cast<int64_t>(m_position); }
    int32_t Error() override { return 0; }
    int64_t Eof() override { return m_position >= m_size ? 1 : 0; }

  private:
    CJobCard& m_card;
    uint64_t m_base;
    uint64_t m_size;
    uint64_t m_position = 0;
    bool m_open = false;
    std::vector<uint8_t> m_sectors;
};

}  // namespace zr
