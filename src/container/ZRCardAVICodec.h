#pragma once
// Codec of a recording in a slot of the mounted card: the reader plus the
// vendor blocks at the slot's fixed offsets. Slots are opened by name
// ("PICT0001AVI"; the first eight characters decide) through the card.
#include <cstdint>

#include "container/AVIDec.h"
#include "container/ZRCodecInstance.h"
#include "storage/QDiskFileIO.h"

namespace zr {

class QDiskSystem;

class ZRCardAVICodec : public AVIDec, public ZRCodecInstance {
  public:
    // card: the mounted card that opens the slots (the process's own when null).
    explicit ZRCardAVICodec(QDiskSystem* card = nullptr);
    // Reads through the given file (not owned) laid out like a slot, e.g. a
    // slot image held in memory.
    explicit ZRCardAVICodec(FileIOInstance* file);
    ~ZRCardAVICodec() override;

    uint8_t* ReadGPSData(uint32_t* size) override;
    uint8_t* ReadGSensorData(uint32_t* size, GSensorHead* head) override;
    uint8_t* ReadIQData(uint32_t* size, IqHead* head) override;
    ZRAVIHeader* ReadHeader(uint32_t* size) override;
    void FreeData(void* buffer) override;
    // Keeps the card handle open from one slot to the next (a catalogue
    // that reads many slots in a row).
    void KeepHandleBetweenSlots(bool keep) { m_readFile.KeepHandleBetweenSlots(keep); }

  private:
    // Data of the block at `offset` whose sector starts with `magic`; the
    // data follow a head of `headSize` bytes. headBytes (may be null)
    // receives the first bytes of the block's sector.
    uint8_t* ReadBlock(uint32_t offset, uint32_t magic, uint32_t headSize, uint32_t room,
                       uint32_t* size, uint8_t* headBytes, uint32_t headCopy);
    bool ReadSlot(uint64_t offset, void* buffer, uint32_t count);
    uint16_t SizeMBFromIndex(uint32_t& totalFrames, uint8_t frameRate, bool& doesNotAddUp);
    uint32_t CountIndexedVideoFrames(uint64_t firstEntry, uint32_t count);

    QDiskFileIO m_readFile;
};

}  // namespace zr
