/*
 * Reads a recording kept as a PC file. The AVI part goes through AVIDec, and vendor data are found
 * by walking the chunk headers that follow the RIFF chunk. Each Read*Data method asks
 * ReadVendorChunk for its tag. Those with a head walk the chunks a second time for the head chunk
 * and copy no more than the struct's size into a zeroed struct. Every returned buffer comes from
 * calloc and is released with FreeData.
 */
#include "container/ZRAVICodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zr {

// Bases are built before members, so AVIDec receives the address of m_readFile before that member
// is constructed.
ZRAVICodec::ZRAVICodec() : AVIDec(&m_readFile) {}

ZRAVICodec::ZRAVICodec(FileIOInstance* file) : AVIDec(file) {}

ZRAVICodec::~ZRAVICodec() {
    // The destructor body runs before members are destroyed, so the reader is closed while
    // m_readFile still exists.
    Close();
}

// The vendor chunks follow the RIFF chunk one after another; a chunk of size
// 0 or one that would pass the file's end ends the list.
uint8_t* ZRAVICodec::ReadVendorChunk(uint32_t tag, uint32_t* size, uint32_t minimum) {
    // Zeroing first makes every failure path report a size of 0.
    if (size) *size = 0;
    FileIOInstance* file = File();
    if (!IsOpen() || !file->IsOpen()) return nullptr;
    const int64_t end = file->Seek(0, FileIOInstance::kEnd);
    // When seeking to the end gives 0 or less, the size is taken from Position instead.
    const int64_t fileSize = end > 0 ? end : file->Position(FileIOInstance::kEnd);
    avi::ChunkHeader riff{};
    if (fileSize <= 0 || file->Seek(0, FileIOInstance::kBegin) < 0 ||
        file->Read(&riff, sizeof riff) != sizeof riff || riff.id != avi::kRiff)
        return nullptr;
    const uint64_t total = static_cast<uint64_t>(fileSize);
    // The first vendor chunk starts after the RIFF header and its data: with riff.size 1000 it
    // starts at byte 1008. The loop needs 8 bytes left for another header.
    for (uint64_t position = 8ull + riff.size; position + 8 <= total;) {
        avi::ChunkHeader h{};
        if (file->Seek(static_cast<int64_t>(position), FileIOInstance::kBegin) < 0 ||
            file->Read(&h, sizeof h) != sizeof h || h.size == 0)
            return nullptr;
        // A chunk reaching past the file's end ends the search rather than being read short.
        if (position + 8 + h.size > total) return nullptr;
        if (h.id == tag) {
            // calloc zero-fills the tail: ReadHeader asks for 36 bytes, so a 32-byte old header
            // leaves TotalFrames at 0.
            auto* data = static_cast<uint8_t*>(std::calloc(std::max(h.size, minimum), 1));
            if (!data) return nullptr;
            // The header read left the file at the chunk's data, so no seek is needed here.
            if (file->Read(data, h.size) != static_cast<int32_t>(h.size)) {
                std::free(data);
                return nullptr;
            }
            if (size) *size = h.size;
            return data;
        }
        // No pad byte is skipped, since the vendor chunks are stored unpadded.
        position += 8ull + h.size;
    }
    return nullptr;
}

uint8_t* ZRAVICodec::ReadGPSData(uint32_t* size) {
    return ReadVendorChunk(vendor::kGpsChunk, size);
}

uint8_t* ZRAVICodec::ReadGSensorData(uint32_t* size, GSensorHead* head) {
    if (head) {
        std::memset(head, 0, sizeof *head);
        uint32_t headSize = 0;
        if (uint8_t* bytes = ReadVendorChunk(vendor::kGSensorHeadChunk, &headSize)) {
            // A head shorter than 7 bytes leaves the rest as zeros from the memset, and a longer
            // one is cut to 7.
            std::memcpy(head, bytes, std::min<uint32_t>(headSize, sizeof *head));
            std::free(bytes);
        }
    }
    // The samples are found by their own walk and are returned even if no head chunk exists.
    return ReadVendorChunk(vendor::kGSensorChunk, size);
}

uint8_t* ZRAVICodec::ReadIQData(uint32_t* size, IqHead* head) {
    if (head) {
        std::memset(head, 0, sizeof *head);
        uint32_t headSize = 0;
        if (uint8_t* bytes = ReadVendorChunk(vendor::kIqHeadChunk, &headSize)) {
            // At most 12 head bytes are copied; any missing bytes stay zero.
            std::memcpy(head, bytes, std::min<uint32_t>(headSize, sizeof *head));
            std::free(bytes);
        }
    }
    return ReadVendorChunk(vendor::kIqChunk, size);
}

// The buffer always holds a whole header, so that a short (old-format)
// header can be looked at through the struct; *size tells how much is real.
ZRAVIHeader* ZRAVICodec::ReadHeader(uint32_t* size) {
    return reinterpret_cast<ZRAVIHeader*>(
        ReadVendorChunk(vendor::kHeaderChunk, size, sizeof(ZRAVIHeader)));
}

void ZRAVICodec::FreeData(void* buffer) {
    // Every buffer this codec hands out comes from calloc, so free releases it.
    std::free(buffer);
}

}  // namespace zr
