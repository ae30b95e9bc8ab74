/*
 * Writes sparse card images. The constructor derives the second volume's FAT size and reserved
 * sectors from the card size. The chainable setters record table entries, lock bytes and
 * departures from the normal layout. Write then sizes the file with ftruncate and pokes in sector
 * 0, the second boot sector at kSecondVolumeOffset, the slot table at TableOffset and the lock map
 * after it. Everything else stays a hole.
 */
#include "support/CardImageBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "storage/ZrfsLayout.h"

namespace zr::test {

using zrfs::PutLe16;
using zrfs::PutLe32;

CardImageBuilder::CardImageBuilder(uint64_t totalSectors) : m_totalSectors(totalSectors) {
    // One FAT entry per 64-sector cluster of the second volume; reserved
    // sectors chosen so that cluster 2 starts on a cluster boundary.
    const uint64_t volumeSectors = totalSectors > 0x40000 ? totalSectors - 0x40000 : 64;
    const uint64_t clusters = volumeSectors / 64;
    m_fatSectors = static_cast<uint32_t>(((clusters + 2) * 4 + 511) / 512);
    uint32_t reserved = 32;
    while ((reserved + m_fatSectors) % 64 != 0) ++reserved;
    m_reserved = static_cast<uint16_t>(reserved);
}

CardImageBuilder& CardImageBuilder::StandardSlots(int count) {
    for (int n = 1; n <= count; ++n) {
        Entry e;
        char name[16];
        std::snprintf(name, sizeof name, "PICT%04d", n);
        e.name = name;
        // Each slot starts 4096 clusters after the previous one: slot 1 at cluster 3, slot 3 at
        // cluster 8195.
        e.cluster = 3 + 4096u * static_cast<uint32_t>(n - 1);
        m_entries.push_back(e);
    }
    return *this;
}

CardImageBuilder& CardImageBuilder::AddEntry(const Entry& entry) {
    m_entries.push_back(entry);
    return *this;
}

CardImageBuilder& CardImageBuilder::Lock(int listIndex, uint8_t flags, uint8_t dateByte) {
    // Each entry owns two bytes of the 512-byte map, the date byte first, so listIndex must be in
    // 0..255.
    m_lockMap[2 * listIndex] = dateByte;
    m_lockMap[2 * listIndex + 1] = flags;
    return *this;
}

CardImageBuilder& CardImageBuilder::FirstLabel(const std::string& label) {
    m_firstLabel = label;
    return *this;
}
CardImageBuilder& CardImageBuilder::FirstAsFat32() {
    m_firstFat32 = true;
    return *this;
}
CardImageBuilder& CardImageBuilder::FirstTotSec32Zero() {
    m_totSec32Zero = true;
    return *this;
}
CardImageBuilder& CardImageBuilder::SecondType(const std::string& type) {
    m_secondType = type;
    return *this;
}
CardImageBuilder& CardImageBuilder::SecondBytesPerSector(uint16_t bps) {
    m_secondBps = bps;
    return *this;
}
CardImageBuilder& CardImageBuilder::NoSector0Signature() {
    m_sector0Signature = false;
    return *this;
}
CardImageBuilder& CardImageBuilder::NoSecondBootSector() {
    m_secondBoot = false;
    return *this;
}

uint64_t CardImageBuilder::TableOffset() const {
    return zrfs::kSecondVolumeOffset + (static_cast<uint64_t>(m_reserved) + m_fatSectors) * 512;
}

std::vector<uint8_t> CardImageBuilder::FirstBootSector() const {
    std::vector<uint8_t> s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
    std::memcpy(&s[3], "ZURIZO  ", 8);
    PutLe16(&s[11], 512);
    s[13] = 32;
    PutLe16(&s[14], 1);
    s[16] = 2;
    PutLe16(&s[17], 512);
    s[21] = 0xF8;
    PutLe32(&s[32], static_cast<uint32_t>(m_totalSectors));
    std::string label = m_firstLabel;
    // The label is padded with spaces, or cut, to exactly 11 characters.
    label.resize(11, ' ');
    // The FAT32 form moves the FAT size to the 32-bit field at 36 and the extended record to
    // 66/71/82; the FAT16 form uses 22, 38, 43 and 54.
    if (m_firstFat32) {
        PutLe32(&s[36], 1000);
        s[66] = 0x29;
        std::memcpy(&s[71], label.data(), 11);
        std::memcpy(&s[82], "FAT32   ", 8);
    } else {
        PutLe16(&s[22], 30);
        s[38] = 0x29;
        std::memcpy(&s[43], label.data(), 11);
        std::memcpy(&s[54], "FAT16   ", 8);
    }
    PutLe16(&s[510], 0xAA55);
    return s;
}

std::vector<uint8_t> CardImageBuilder::SecondBootSector() const {
    std::vector<uint8_t> s(512, 0);
    s[0] = 0xE9;
    PutLe16(&s[11], m_secondBps);
    s[13] = 64;
    PutLe16(&s[14], m_reserved);
    s[16] = 1;
    s[21] = 0xF8;
    // The second volume's size is the card minus its first 0x40000 sectors, so the card must be
    // larger than that.
    PutLe32(&s[32], static_cast<uint32_t>(m_totalSectors - 0x40000));
    PutLe32(&s[36], m_fatSectors);
    PutLe32(&s[44], 2);
    PutLe16(&s[48], 1);
    PutLe16(&s[50], 6);
    s[66] = 0x29;
    PutLe32(&s[67], 0x12345678);
    std::memcpy(&s[71], "NO NAME", 7);
    std::string type = m_secondType;
    type.resize(8, ' ');
    std::memcpy(&s[82], type.data(), 8);
    PutLe16(&s[510], 0xAA55);
    return s;
}

bool CardImageBuilder::Poke(const std::string& path, uint64_t offset, const void* data,
                            size_t size) {
    // Without O_CREAT, Poke only writes into an image that already exists.
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool ok =
        ::pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
    ::close(fd);
    return ok;
}

bool CardImageBuilder::Write(const std::string& path) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    // Sizing the whole file first leaves it all a hole until the pokes below.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(m_totalSectors * 512)) == 0;
    ::close(fd);
    if (!sized) return false;

    auto first = FirstBootSector();
    if (!m_sector0Signature) first[510] = first[511] = 0;
    if (m_totSec32Zero) {
        // Sector 0 announces no size; the record the mount classifies is sector 1.
        std::vector<uint8_t> zeroed = first;
        PutLe32(&zeroed[32], 0);
        // Clearing 20 bytes from 43 wipes the FAT16 label and type as well as the size, so only
        // sector 1 still holds the full record.
        std::memset(&zeroed[43], 0, 20);
        if (!Poke(path, 0, zeroed.data(), 512) || !Poke(path, 512, first.data(), 512)) return false;
    } else if (!Poke(path, 0, first.data(), 512)) {
        return false;
    }
    if (m_secondBoot) {
        const auto second = SecondBootSector();
        if (!Poke(path, zrfs::kSecondVolumeOffset, second.data(), 512)) return false;
    }
    std::vector<uint8_t> table(zrfs::kTableBytes, 0);
    // Entries beyond kTableEntries are dropped. Names shorter than 8 characters, or extensions
    // shorter than 3, leave zero bytes rather than spaces.
    for (size_t i = 0; i < m_entries.size() && i < zrfs::kTableEntries; ++i) {
        uint8_t* e = &table[i * 32];
        const Entry& src = m_entries[i];
        std::memcpy(e, src.name.data(), std::min<size_t>(src.name.size(), 8));
        std::memcpy(e + 8, src.ext.data(), std::min<size_t>(src.ext.size(), 3));
        e[11] = src.attributes;
        // The cluster is split into a high half at 20 and a low half at 26; cluster 8195 stores 0
        // and 8195.
        PutLe16(e + 20, static_cast<uint16_t>(src.cluster >> 16));
        PutLe16(e + 26, static_cast<uint16_t>(src.cluster & 0xFFFF));
        PutLe32(e + 28, src.size);
    }
    const uint64_t t = TableOffset();
    return Poke(path, t, table.data(), table.size()) &&
           Poke(path, t + zrfs::kLockMapOffset, m_lockMap.data(), m_lockMap.size());
}

}  // namespace zr::test
