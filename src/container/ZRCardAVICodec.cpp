#include "container/ZRCardAVICodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "container/CardAviLayout.h"
#include "platform/Trace.h"

namespace zr {

using namespace cardavi;

namespace {
// Bytes read from the index sector on in one request: the sector and, for
// an index of up to about 2000 entries (a minute of recording), the whole
// index, whose last entry gives the size. 32 KiB cost less than a second
// round trip even on a USB 2 reader.
constexpr uint32_t kIndexReadAhead = 32768;

// The index entries a recording of `frames` frames at `rate` frames a second
// is expected to hold: one per frame and one per second of sound.
uint32_t ExpectedIndexBytes(uint32_t frames, uint8_t rate) {
    const uint64_t seconds = frames / std::max<uint32_t>(rate, 1) + 2;
    return static_cast<uint32_t>(
        std::min<uint64_t>((frames + seconds) * sizeof(avi::IndexEntry) + 16, kIndexReadAhead));
}
}  // namespace

ZRCardAVICodec::ZRCardAVICodec(QDiskSystem* card) : AVIDec(&m_readFile), m_readFile(card) {}

ZRCardAVICodec::ZRCardAVICodec(FileIOInstance* file) : AVIDec(file) {}

ZRCardAVICodec::~ZRCardAVICodec() {
    Close();
}

bool ZRCardAVICodec::ReadSlot(uint64_t offset, void* buffer, uint32_t count) {
    FileIOInstance* file = File();
    if (!IsOpen() || !file->IsOpen()) return false;
    // Damaged offsets (a movie list size of 4 GiB) never leave the slot.
    const int64_t slotSize = file->Position(FileIOInstance::kEnd);
    if (slotSize >= 0 && offset + count > static_cast<uint64_t>(slotSize)) return false;
    if (file->Seek(static_cast<int64_t>(offset), FileIOInstance::kBegin) < 0) return false;
    return file->Read(buffer, count) == static_cast<int32_t>(count);
}

// A block is there when its sector starts with the magic and a non-zero
// length. A length beyond the block's room is cut to the room, so a damaged
// block cannot make us read (or allocate) past it.
uint8_t* ZRCardAVICodec::ReadBlock(uint32_t offset, uint32_t magic, uint32_t headSize,
                                   uint32_t room, uint32_t* size, uint8_t* headBytes,
                                   uint32_t headCopy) {
    if (size) *size = 0;
    uint8_t sector[512];
    if (!ReadSlot(offset, sector, sizeof sector)) return nullptr;
    uint32_t tag = 0;
    uint32_t length = 0;
    std::memcpy(&tag, sector, 4);
    std::memcpy(&length, sector + 4, 4);
    if (tag != magic || length == 0) return nullptr;
    length = std::min(length, room - headSize);
    const uint32_t span = (headSize + length + 511) / 512 * 512;
    std::vector<uint8_t> sectors(span);
    if (!ReadSlot(offset, sectors.data(), span)) return nullptr;
    auto* data = static_cast<uint8_t*>(std::malloc(length));
    if (!data) return nullptr;
    std::memcpy(data, sectors.data() + headSize, length);
    if (headBytes) std::memcpy(headBytes, sector, headCopy);
    if (size) *size = length;
    return data;
}

uint8_t* ZRCardAVICodec::ReadGPSData(uint32_t* size) {
    return ReadBlock(kGpsBlockOffset, kGpsMagic, kBlockHeadSize, kGpsBlockRoom, size, nullptr, 0);
}

uint8_t* ZRCardAVICodec::ReadGSensorData(uint32_t* size, GSensorHead* head) {
    uint32_t length = 0;
    uint8_t* data = ReadBlock(kGSensorBlockOffset, kGSensorMagic, kBlockHeadSize, kGSensorBlockRoom,
                              &length, nullptr, 0);
    if (size) *size = length;
    if (head && data) {
        head->DataLength = length;
        if (!ReadSlot(kAxisBytesOffset, head->Axis, sizeof head->Axis)) {
            ZR_TRACE("ZRCardAVICodec::ReadGSensorData - Read AVI_GSENSOR_XYZ_ADDR failed \n");
        }
    }
    return data;
}

uint8_t* ZRCardAVICodec::ReadIQData(uint32_t* size, IqHead* head) {
    IqHead bytes{};
    uint8_t* data = ReadBlock(kIqBlockOffset, kIqMagic, kIqBlockHeadSize, kIqBlockRoom, size,
                              bytes.Bytes, sizeof bytes.Bytes);
    if (head && data) *head = bytes;
    return data;
}

// Video frames among `count` index entries from `firstEntry`; entries that
// would run past the slot's end are not counted.
uint32_t ZRCardAVICodec::CountIndexedVideoFrames(uint64_t firstEntry, uint32_t count) {
    constexpr uint32_t kBatch = 4096;
    std::vector<avi::IndexEntry> batch(kBatch);
    uint32_t frames = 0;
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kBatch, count - done);
        const uint64_t at = firstEntry + uint64_t{done} * sizeof(avi::IndexEntry);
        if (!ReadSlot(at, batch.data(), n * static_cast<uint32_t>(sizeof(avi::IndexEntry)))) break;
        for (uint32_t i = 0; i < n; ++i)
            if (batch[i].id == avi::kVideoCompressed || batch[i].id == avi::kVideoUncompressed)
                ++frames;
        done += n;
    }
    return frames;
}

// Size in MiB from the last index entry. A header sector without "idx1"
// after the movie list means the recorder never finished the recording: it
// counts as having no frames. A frame count the recording cannot hold (more
// frames than index entries or movie sectors, an index running out of the
// slot) does not add up: the recording is damaged and its length is the
// video frames its index lists; a size beyond the slot is cut to the slot.
uint16_t ZRCardAVICodec::SizeMBFromIndex(uint32_t& totalFrames, uint8_t frameRate,
                                         bool& doesNotAddUp) {
    uint32_t moviSize = 0;
    if (!ReadSlot(kMoviSizeOffset, &moviSize, 4)) return 0;
    // An unknown slot size (a read-through file) bounds nothing.
    const int64_t end = File()->Position(FileIOInstance::kEnd);
    const uint64_t slotSize = end > 0 ? static_cast<uint64_t>(end) : UINT64_MAX;
    const uint64_t indexSector = uint64_t{IndexSectorOffset(0)} + moviSize;
    const uint64_t room = slotSize > indexSector ? slotSize - indexSector : 0;
    const uint64_t wanted = (ExpectedIndexBytes(totalFrames, frameRate) + 511) / 512 * 512;
    std::vector<uint8_t> head(std::max<uint64_t>(512, std::min(wanted, room / 512 * 512)));
    if (!ReadSlot(indexSector, head.data(), static_cast<uint32_t>(head.size()))) {
        // A file of unknown size may end before the read-ahead does.
        head.resize(512);
        if (!ReadSlot(indexSector, head.data(), 512)) return 0;
    }
    uint32_t id = 0;
    uint32_t indexBytes = 0;
    std::memcpy(&id, head.data() + 8, 4);
    std::memcpy(&indexBytes, head.data() + 12, 4);
    if (id != avi::kIdx1) {
        totalFrames = 0;
        return 0;
    }
    const uint32_t count = indexBytes / sizeof(avi::IndexEntry);
    const uint64_t firstEntry = uint64_t{kMoviFourccOffset} + moviSize + 8;
    const uint32_t movieSectors = moviSize > 12 ? (moviSize - 12) / kChunkAlignment : 0;
    const bool indexFits = firstEntry + uint64_t{count} * sizeof(avi::IndexEntry) <= slotSize;
    if (totalFrames > count || totalFrames > movieSectors || !indexFits) {
        doesNotAddUp = true;
        totalFrames = std::min(CountIndexedVideoFrames(firstEntry, count), movieSectors);
        if (totalFrames == 0) return 0;
    }
    if (count == 0 || count >= uint64_t{totalFrames} * 3) return 0;
    avi::IndexEntry last{};
    const uint64_t lastOffset = firstEntry + uint64_t{count - 1} * sizeof(avi::IndexEntry);
    if (lastOffset + sizeof last <= indexSector + head.size()) {
        std::memcpy(&last, head.data() + (lastOffset - indexSector), sizeof last);
    } else if (!ReadSlot(lastOffset, &last, sizeof last)) {
        return 0;
    }
    const uint64_t mib = (uint64_t{last.offset} + last.size + 0x10200) >> 20;
    const uint64_t slotMib = slotSize >> 20;
    if (end > 0 && mib > slotMib) {
        doesNotAddUp = true;
        return static_cast<uint16_t>(slotMib);
    }
    return static_cast<uint16_t>(mib);
}

ZRAVIHeader* ZRCardAVICodec::ReadHeader(uint32_t* size) {
    if (size) *size = 0;
    auto* header = static_cast<ZRAVIHeader*>(std::calloc(1, sizeof(ZRAVIHeader)));
    if (!header) return nullptr;
    std::memcpy(header->Tag, kCardHeaderTag, 4);
    uint32_t totalFrames = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t groupKey = 0;
    if (!ReadSlot(kStartTimeOffset, header->StartTime, 6) ||
        !ReadSlot(kFrameRateOffset, &header->FrameRate, 1) ||
        !ReadSlot(kTotalFramesOffset, &totalFrames, 4) || !ReadSlot(kWidthOffset, &width, 4) ||
        !ReadSlot(kHeightOffset, &height, 4) || !ReadSlot(kGroupKeyOffset, &groupKey, 1)) {
        std::free(header);
        return nullptr;
    }
    header->GroupKey = groupKey;
    bool doesNotAddUp = false;
    if (totalFrames != 0)
        header->SizeMB = SizeMBFromIndex(totalFrames, header->FrameRate, doesNotAddUp);
    header->ResolutionCode = ResolutionCodeFor(width, height);
    header->Damaged = totalFrames == 0 || doesNotAddUp ? 1 : 0;
    header->TotalFrames = totalFrames;
    if (size) *size = sizeof(ZRAVIHeader);
    return header;
}

void ZRCardAVICodec::FreeData(void* buffer) {
    std::free(buffer);
}

}  // namespace zr
