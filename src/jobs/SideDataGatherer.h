#pragma once
// Gathers the GPS, G-sensor and IQ blocks of the recordings that go into one
// backup file, renumbering their frame numbers so that they continue across
// recordings, and keeps the first recording's G-sensor axis bytes and IQ head.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/GSensorRecord.h"

namespace zr {

class CJobCard;

class SideDataGatherer {
  public:
    static constexpr uint32_t kIqRecordSize = 24;

    void Clear();
    // Appends the blocks of the recording at slotBase (missing or unreadable
    // blocks add nothing), their frame numbers raised by frameBase. The first
    // recording of a file also sets the axis bytes and the IQ head. Returns
    // the bytes read from the card.
    uint64_t Append(CJobCard& card, uint64_t slotBase, uint32_t frameBase, bool firstOfFile);

    const std::vector<uint8_t>& Gps() const { return m_gps; }
    const std::vector<uint8_t>& GSensor() const { return m_gsensor; }
    const std::vector<uint8_t>& Iq() const { return m_iq; }
    // {byte count of the gathered samples, the first recording's axis bytes}.
    GSensorHead GSensorHeadForFile() const;
    const IqHead& IqHeadForFile() const { return m_iqHead; }

    // Frame-number renumbering of whole records (a trailing part is left alone).
    static void RenumberGps(uint8_t* data, size_t size, uint32_t frameBase);
    static void RenumberGSensor(uint8_t* data, size_t size, uint32_t frameBase);
    // IQ records: from the second record on, one whose frame field is 0 ends it.
    static void RenumberIq(uint8_t* data, size_t size, uint32_t frameBase);

  private:
    // The block's data (after its head) or empty; `head` gets the first
    // headSize bytes of the block when given. Adds the bytes read to *read.
    static std::vector<uint8_t> ReadBlock(CJobCard& card, uint64_t offset, uint32_t magic,
                                          uint32_t headSize, uint32_t room, uint8_t* head,
                                          uint64_t* read);

    std::vector<uint8_t> m_gps;
    std::vector<uint8_t> m_gsensor;
    std::vector<uint8_t> m_iq;
    uint8_t m_axis[3] = {0, 0, 0};
    IqHead m_iqHead{};
};

}  // namespace zr
