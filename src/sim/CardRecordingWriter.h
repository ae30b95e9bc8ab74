#pragma once
// Records into one 128 MiB slot of a card the way the recorder lays it out:
// movie data from byte 512, one chunk per 512-byte aligned run; at the close
// the index sector after the movie list, the side blocks at their fixed
// offsets and, last, the header sector with the totals. A recording cut by a
// power loss keeps its movie data and movie-list size but has no index, no
// side blocks and total frames 0.
#include <cstdint>
#include <string>
#include <vector>

#include "container/AviLayout.h"
#include "sim/RecordingPlan.h"

namespace zr {
class DiskHandle;
}

namespace zr::sim {

class RecordingSource;

struct RecordingResult {
    bool ok = false;
    std::string error;
    uint32_t seconds = 0;  // whole seconds recorded
    uint32_t frames = 0;   // complete video frames written
    uint32_t audioChunks = 0;
    uint32_t indexEntries = 0;  // 0 after a power loss
    uint32_t moviSize = 0;      // H
    uint64_t bytes = 0;         // bytes of the recording (header to index end)
    uint32_t maxFrameBytes = 0;
};

class CardRecordingWriter {
  public:
    // Writes into the slot at byte `slotBase` of the open card (not owned).
    CardRecordingWriter(DiskHandle& card, uint64_t slotBase);

    RecordingResult Record(const RecordingPlan& plan);

  private:
    bool RecordSeconds(const RecordingPlan& plan, RecordingSource& source, uint32_t seconds,
                       RecordingResult& result);
    bool RecordCutSecond(const RecordingPlan& plan, RecordingSource& source,
                         RecordingResult& result);
    bool Close(const RecordingPlan& plan, RecordingResult& result);
    static bool Fail(RecordingResult& result, const char* error);
    bool WriteAt(uint64_t offset, const void* data, size_t size);
    // Appends one chunk run; `writeBytes` limits how much of the run reaches
    // the card (a power loss in the middle of a chunk).
    bool AppendChunk(uint32_t id, const std::vector<uint8_t>& data,
                     const std::vector<uint8_t>& userBlock, size_t writeBytes = SIZE_MAX);
    bool FitsAnotherSecond(uint64_t secondBytes, uint32_t fps) const;
    bool WriteIndex();
    bool WriteSideBlocks(const RecordingPlan& plan, uint32_t seconds);
    bool WriteBlock(uint32_t offset, uint32_t magic, const uint8_t* head, uint32_t headSize,
                    const std::vector<uint8_t>& data, uint32_t room);

    DiskHandle& m_card;
    uint64_t m_base;
    uint64_t m_pos = 0;  // slot offset of the next chunk run
    std::vector<avi::IndexEntry> m_index;
    std::vector<uint8_t> m_run;
};

}  // namespace zr::sim
