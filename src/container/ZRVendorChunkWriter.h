#pragma once
// The AVI writer of a PC recording together with the writers of its vendor
// chunks ("gps1", "gsrh", "gsr1", "iqdh", "iqd1", "zrh1"). The vendor chunks
// go through the same file as the streams, so that written after
// FinishStreams they lie outside the RIFF chunk, where the reader looks.
#include <cstdint>

#include "container/AVIEnc.h"
#include "container/GSensorRecord.h"
#include "container/ZRAVIHeader.h"

namespace zr {

class ZRVendorChunkWriter : public AVIEnc {
  public:
    // Writes through `file` (not owned).
    explicit ZRVendorChunkWriter(FileIOInstance* file) : AVIEnc(file) {}

    // Appends {tag, size} and `count` bytes of data; 0 when all of them were
    // written, else -1.
    int32_t AppendChunk(uint32_t tag, uint32_t size, const void* data, uint32_t count);
    // "gps1".
    int32_t WriteGPSBlock(const void* data, uint32_t size);
    // "gsrh" (when head is given), then "gsr1"; the result is that of "gsr1".
    int32_t WriteGSensorBlock(const void* data, uint32_t size, const GSensorHead* head);
    // "iqdh" (when head is given), then "iqd1"; the result is that of "iqd1".
    int32_t WriteIQBlock(const void* data, uint32_t size, const IqHead* head);
    // "zrh1" with the 36-byte header.
    int32_t WriteHeader(const ZRAVIHeader& header);
};

}  // namespace zr
