#pragma once
// Writes a recording as a PC file: the recorder's header chain and stream
// chunks as an ordinary AVI (chunks back to back, each frame's size rounded
// up to a multiple of 4, the user data behind the sound), the legacy index,
// and after the RIFF chunk the vendor chunks "zrh1", "gps1", "gsrh", "gsr1",
// "iqdh" and "iqd1".
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "container/AviLayout.h"
#include "sim/CardRecordingWriter.h"
#include "sim/RecordingPlan.h"

namespace zr::sim {

class PcRecordingWriter {
  public:
    PcRecordingWriter() = default;
    ~PcRecordingWriter();
    PcRecordingWriter(const PcRecordingWriter&) = delete;
    PcRecordingWriter& operator=(const PcRecordingWriter&) = delete;

    RecordingResult Write(const std::string& path, const RecordingPlan& plan);

  private:
    bool Put(const void* data, size_t size);
    bool PutChunk(uint32_t id, const void* data, uint32_t size);
    bool AppendStreamChunk(uint32_t id, const std::vector<uint8_t>& data, uint32_t size,
                           const std::vector<uint8_t>& userBlock);
    bool WriteVendorChunks(const RecordingPlan& plan, const RecordingResult& result);

    std::FILE* m_file = nullptr;
    uint64_t m_pos = 0;
    std::vector<avi::IndexEntry> m_index;
};

}  // namespace zr::sim
