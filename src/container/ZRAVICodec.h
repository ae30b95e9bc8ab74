#pragma once
// Codec of a recording kept as a PC file: the reader plus the vendor chunks
// ("zrh1", "gps1", "gsrh", "gsr1", "iqdh", "iqd1") appended after the RIFF
// chunk. The writer side joins when the AVI writer exists.
#include <cstdint>

#include "container/AVIDec.h"
#include "container/ZRCodecInstance.h"
#include "storage/DiskFileIO.h"

namespace zr {

class ZRAVICodec : public AVIDec, public ZRCodecInstance {
  public:
    // Reads through its own PC file.
    ZRAVICodec();
    // Reads through the given file (not owned), e.g. a file held in memory.
    explicit ZRAVICodec(FileIOInstance* file);
    ~ZRAVICodec() override;

    uint8_t* ReadGPSData(uint32_t* size) override;
    uint8_t* ReadGSensorData(uint32_t* size, GSensorHead* head) override;
    uint8_t* ReadIQData(uint32_t* size, IqHead* head) override;
    ZRAVIHeader* ReadHeader(uint32_t* size) override;
    void FreeData(void* buffer) override;

    // Data of the first vendor chunk with this tag (allocated with room for
    // at least `minimum` bytes, zero-filled beyond the data); null with *size
    // 0 when there is none or it is empty.
    uint8_t* ReadVendorChunk(uint32_t tag, uint32_t* size, uint32_t minimum = 0);

  private:
    DiskFileIO m_readFile;
};

}  // namespace zr
