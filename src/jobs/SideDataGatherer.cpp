/*
 * Collects the GPS, G-sensor and IQ blocks of successive recordings into three growing buffers.
 * For each recording, Append reads each block at its fixed offset from the slot base, checks its
 * magic and stored length, and adds frameBase to the frame number at the start of each record
 * before appending. The first recording of a file also supplies the header's axis bytes and the IQ
 * head. Clear resets everything between files; GSensorHeadForFile reads the state built so far.
 */
#include "jobs/SideDataGatherer.h"

#include <cstring>

#include "container/CardAviLayout.h"
#include "container/GpsRecord.h"
#include "jobs/CJobCard.h"
#include "storage/ZrfsLayout.h"

namespace zr {
namespace {

// The sum is cut to 16 bits: frame 65530 with frameBase 10 becomes 4.
void AddToFrameField(uint8_t* record, uint32_t frameBase) {
    zrfs::PutLe16(record, static_cast<uint16_t>(zrfs::Le16(record) + frameBase));
}

void AppendBytes(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

void SideDataGatherer::Clear() {
    m_gps.clear();
    m_gsensor.clear();
    m_iq.clear();
    std::memset(m_axis, 0, sizeof m_axis);
    m_iqHead = IqHead{};
}

void SideDataGatherer::RenumberGps(uint8_t* data, size_t size, uint32_t frameBase) {
    // An empty block (size 0) never enters the loop, so its data pointer is never touched.
    for (size_t at = 0; at + kGpsRecordSize <= size; at += kGpsRecordSize)
        AddToFrameField(data + at, frameBase);
}

void SideDataGatherer::RenumberGSensor(uint8_t* data, size_t size, uint32_t frameBase) {
    for (size_t at = 0; at + kGSensorSampleSize <= size; at += kGSensorSampleSize)
        AddToFrameField(data + at, frameBase);
}

void SideDataGatherer::RenumberIq(uint8_t* data, size_t size, uint32_t frameBase) {
    for (size_t at = 0; at + kIqRecordSize <= size; at += kIqRecordSize) {
        if (at > 0 && zrfs::Le16(data + at) == 0) break;
        AddToFrameField(data + at, frameBase);
    }
}

std::vector<uint8_t> SideDataGatherer::ReadBlock(CJobCard& card, uint64_t offset, uint32_t magic,
                                                 uint32_t headSize, uint32_t room, uint8_t* head,
                                                 uint64_t* read) {
    uint8_t sector[CJobCard::kSectorSize];
    // The first sector alone gives the magic and the data length before the whole block is read.
    if (!card.ReadAt(offset, sector, sizeof sector)) return {};
    *read += sizeof sector;
    if (zrfs::Le32(sector) != magic) return {};
    uint32_t length = zrfs::Le32(sector + 4);
    if (length == 0) return {};
    // For example, room 4096 and headSize 16 cut a stored length of 5000 to 4080.
    if (length > room - headSize) length = room - headSize;  // never past the block's room
    // With 512-byte sectors, headSize 16 and length 1000 give 1016 bytes, read as 1024.
    const uint32_t span = (headSize + length + CJobCard::kSectorSize - 1) / CJobCard::kSectorSize *
                          CJobCard::kSectorSize;
    std::vector<uint8_t> whole(span);
    // The block is read again from its start, so the first sector counts twice in *read.
    if (!card.ReadAt(offset, whole.data(), span)) return {};
    *read += span;
    if (head) std::memcpy(head, whole.data(), headSize);
    return std::vector<uint8_t>(whole.begin() + headSize, whole.begin() + headSize + length);
}

uint64_t SideDataGatherer::Append(CJobCard& card, uint64_t slotBase, uint32_t frameBase,
                                  bool firstOfFile) {
    uint64_t read = 0;
    // A missing or unreadable block comes back empty and appends nothing, but its sector read
    // still counts.
    std::vector<uint8_t> gps =
        ReadBlock(card, slotBase + cardavi::kGpsBlockOffset, cardavi::kGpsMagic,
                  cardavi::kBlockHeadSize, cardavi::kGpsBlockRoom, nullptr, &read);
    RenumberGps(gps.data(), gps.size(), frameBase);
    AppendBytes(m_gps, gps);

    std::vector<uint8_t> gsensor =
        ReadBlock(card, slotBase + cardavi::kGSensorBlockOffset, cardavi::kGSensorMagic,
                  cardavi::kBlockHeadSize, cardavi::kGSensorBlockRoom, nullptr, &read);
    RenumberGSensor(gsensor.data(), gsensor.size(), frameBase);
    AppendBytes(m_gsensor, gsensor);

    IqHead iqHead{};
    std::vector<uint8_t> iq =
        ReadBlock(card, slotBase + cardavi::kIqBlockOffset, cardavi::kIqMagic,
                  cardavi::kIqBlockHeadSize, cardavi::kIqBlockRoom, iqHead.Bytes, &read);
    RenumberIq(iq.data(), iq.size(), frameBase);
    AppendBytes(m_iq, iq);

    // If the header read fails, the axis bytes keep their earlier values. The IQ head is still
    // taken, zeroed when the IQ block was missing.
    if (firstOfFile) {
        uint8_t sector[CJobCard::kSectorSize];
        if (card.ReadAt(slotBase, sector, sizeof sector)) {
            std::memcpy(m_axis, sector + cardavi::kAxisBytesOffset, sizeof m_axis);
            read += sizeof sector;
        }
        m_iqHead = iqHead;
    }
    return read;
}

GSensorHead SideDataGatherer::GSensorHeadForFile() const {
    GSensorHead head{};
    // The length covers every G-sensor byte appended since the last Clear, so this belongs after
    // the file's last Append.
    head.DataLength = static_cast<uint32_t>(m_gsensor.size());
    std::memcpy(head.Axis, m_axis, sizeof m_axis);
    return head;
}

}  // namespace zr
