/*
 * Appends vendor chunks through AVIEnc's AppendBytes. Each block writer forwards to AppendChunk,
 * which writes a head of tag and size and then the data bytes. The G-sensor and IQ writers put an
 * optional head chunk first.
 */
#include "container/ZRVendorChunkWriter.h"

#include "container/AviLayout.h"

namespace zr {

int32_t ZRVendorChunkWriter::AppendChunk(uint32_t tag, uint32_t size, const void* data,
                                         uint32_t count) {
    if (!IsOpen()) return -1;
    // The size goes into the head as given and need not equal count.
    const avi::ChunkHeader head{tag, size};
    // The head's write is not checked: a failure shows in the data's write.
    AppendBytes(&head, sizeof head);
    // With no bytes to write, the chunk is only its head and counts as written even when data is
    // null, so WriteGPSBlock(nullptr, 0) returns 0.
    if (count == 0) return 0;
    if (!data) return -1;
    return AppendBytes(data, count) ? 0 : -1;
}

int32_t ZRVendorChunkWriter::WriteGPSBlock(const void* data, uint32_t size) {
    return AppendChunk(vendor::kGpsChunk, size, data, size);
}

int32_t ZRVendorChunkWriter::WriteGSensorBlock(const void* data, uint32_t size,
                                               const GSensorHead* head) {
    if (head) AppendChunk(vendor::kGSensorHeadChunk, sizeof *head, head, sizeof *head);
    return AppendChunk(vendor::kGSensorChunk, size, data, size);
}

int32_t ZRVendorChunkWriter::WriteIQBlock(const void* data, uint32_t size, const IqHead* head) {
    if (head) AppendChunk(vendor::kIqHeadChunk, sizeof *head, head, sizeof *head);
    return AppendChunk(vendor::kIqChunk, size, data, size);
}

int32_t ZRVendorChunkWriter::WriteHeader(const ZRAVIHeader& header) {
    return AppendChunk(vendor::kHeaderChunk, sizeof header, &header, sizeof header);
}

}  // namespace zr
