#include "storage/CDiskSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "platform/Clock.h"
#include "platform/DiskTable.h"
#include "platform/SystemError.h"
#include "platform/Trace.h"
#include "storage/CFat16FileWriter.h"
#include "storage/CFirmwareImage.h"
#include "storage/CHeaderTemplate.h"
#include "storage/Cmd5Capi.h"
#include "storage/ZrfsLayout.h"
#include "storage/ZrfsVolumeCheck.h"

namespace zr {
namespace {

using zrfs::Le16;
using zrfs::Le32;
using zrfs::PutLe16;
using zrfs::PutLe32;

constexpr uint32_t kSector = 512;
constexpr uint64_t kZrfsOffset = zrfs::kSecondVolumeOffset;
constexpr uint32_t kFatPieceSectors = 64;
constexpr uint32_t kSpeedBlock = 65536;
constexpr int kSpeedReadBlocks = 10;
constexpr int kSpeedWriteBlocks = 2000;
constexpr uint64_t kSpeedWriteBytes = 0x7D00000;  // the write phase's 125 MiB

struct GeometryRow {
    uint64_t maxSectors;
    uint16_t sectorsPerTrack;
    uint16_t heads;
};
constexpr GeometryRow kGeometry[] = {
    {4096, 16, 2},     {32768, 16, 4},     {65536, 16, 8},       {131072, 32, 8},
    {262144, 32, 16},  {524288, 32, 16},   {1048576, 63, 16},    {2097152, 63, 33},
    {4194304, 63, 66}, {8388608, 63, 132}, {134217728, 32, 128},
};

bool HasText(const uint8_t* p, const char* text) {
    return std::memcmp(p, text, std::strlen(text)) == 0;
}

// Second-volume boot record type as the mount classifies it: 1 FAT12, 2 FAT16,
// 3 FAT32 or the recorder's own; 0 unknown.
int ClassifyVolume(const uint8_t* s) {
    if (HasText(s + 54, "FAT12")) return 1;
    if (HasText(s + 54, "FAT16")) return 2;
    if (HasText(s + 82, "FAT32") || HasText(s + 82, "ZRFS ") || HasText(s + 82, "ZRFAT")) return 3;
    return 0;
}

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t[], AlignedFree>;

AlignedBuffer AllocateAligned(size_t size) {
    void* p = nullptr;
    if (posix_memalign(&p, 4096, size) != 0) return nullptr;
    std::memset(p, 0, size);
    return AlignedBuffer(static_cast<uint8_t*>(p));
}

}  // namespace

CDiskSystem::CDiskSystem() = default;

CDiskSystem::~CDiskSystem() {
    CloseAllHandles();
}

void CDiskSystem::CloseAllHandles() {
    CloseDevice();
    m_volume.Close();
    m_lease.Release();
}

std::string CDiskSystem::DriveRoot(char letter) {
    return std::string(1, letter) + ":\\";
}

bool CDiskSystem::ReadAt(uint64_t offset, void* buffer, uint32_t size) {
    return SetDevicePointer64(static_cast<int64_t>(offset), 0) && ReadDevice(buffer, size);
}

bool CDiskSystem::WriteAt(uint64_t offset, const void* buffer, uint32_t size) {
    return SetDevicePointer64(static_cast<int64_t>(offset), 0) && WriteDevice(buffer, size);
}

// ---------------------------------------------------------------- identify

bool CDiskSystem::FindCardDisk(char letter, int& diskNumber, uint32_t& partition) {
    m_lease = DiskLease::ForLetter(letter);
    if (!m_lease.Held()) SetLastSystemError(ENOENT);  // no such drive
    DiskHandle volume;
    if (!m_lease.Held() || !volume.OpenVolume(letter, DiskAccess::Read)) {
        NoteFailure("opening the card", LastSystemError());
        m_lease.Release();
        return false;
    }
    DeviceNumber number;
    if (!volume.QueryDeviceNumber(number)) {
        NoteFailure("finding the card's device", LastSystemError());
        m_lease.Release();
        return false;
    }
    diskNumber = static_cast<int>(number.deviceNumber);
    partition = number.partitionNumber;
    return true;
}

bool CDiskSystem::IdentifyCard(char letter, bool minimum, int& diskNumber, uint32_t& partition,
                               uint64_t& cardSectors, int32_t& code) {
    code = -1;
    if (!FindCardDisk(letter, diskNumber, partition)) return false;
    // The card's size is the whole disk's, also when the volume is a partition.
    DiskHandle disk;
    uint64_t bytes = 0;
    if (!disk.OpenDisk(diskNumber, DiskAccess::Read) || !disk.QuerySizeBytes(bytes)) {
        NoteFailure("opening the card's disk", LastSystemError());
        m_lease.Release();
        return false;
    }
    cardSectors = bytes / kSector;
    if (minimum && cardSectors <= kMinimumCardSectors) {
        m_lease.Release();
        NoteFailure("it holds " + std::to_string(cardSectors) +
                        " sectors; the recorder's layout needs more than " +
                        std::to_string(kMinimumCardSectors) + " (2 GiB)",
                    0);
        code = -8;
        return false;
    }
    code = 0;
    return true;
}

bool CDiskSystem::GetGeometry(uint64_t n, uint16_t& sectorsPerTrack, uint16_t& heads,
                              uint16_t& cylinders) {
    if ((n >> 32) != 0 || n > kMaxVolumeSectors) return false;
    for (const auto& row : kGeometry) {
        if (n > row.maxSectors) continue;
        sectorsPerTrack = row.sectorsPerTrack;
        heads = row.heads;
        cylinders = static_cast<uint16_t>(n / row.heads / row.sectorsPerTrack);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- volumes

bool CDiskSystem::WriteFatCopies(uint64_t fatStartSector, uint32_t fatSectors, uint32_t fatCount,
                                 uint32_t reserved, uint32_t totalForProgress,
                                 ProgressCallback progress, void* user) {
    // One reused piece buffer: only the first piece of each FAT carries entries.
    std::vector<uint8_t> piece(kFatPieceSectors * kSector, 0);
    uint64_t written = reserved;
    for (uint32_t f = 0; f < fatCount; ++f) {
        const uint64_t fatStart = fatStartSector + uint64_t{f} * fatSectors;
        for (uint32_t done = 0; done < fatSectors;) {
            const uint32_t count = std::min(kFatPieceSectors, fatSectors - done);
            std::fill(piece.begin(), piece.end(), 0);
            if (done == 0) {
                PutLe32(&piece[0], 0x0FFFFFF8);
                PutLe32(&piece[4], 0x0FFFFFFF);
                PutLe32(&piece[8], 0x0FFFFFFF);  // the root cluster
            }
            if (!WriteAt((fatStart + done) * kSector, piece.data(), count * kSector)) return false;
            done += count;
            written += count;
            if (progress) progress(user, static_cast<int>(written * 100 / totalForProgress));
        }
    }
    return true;
}

bool CDiskSystem::CreateVolume(uint64_t cardSectors, int kind, ProgressCallback progress,
                               void* user) {
    if (kind != kKindPc && kind != kKindZrfs) return false;
    const bool zrfs = kind == kKindZrfs;
    if (zrfs && cardSectors <= kZrfsStartSector) return false;
    const uint64_t start = zrfs ? kZrfsStartSector : 0;
    const uint64_t n = cardSectors - start;
    const uint32_t spc = zrfs ? 64 : 8;
    const uint32_t fats = zrfs ? 1 : 2;
    uint16_t spt = 0, heads = 0, cylinders = 0;
    if (!GetGeometry(n, spt, heads, cylinders)) return false;
    const uint32_t totSec = uint32_t{cylinders} * heads * spt;
    const uint32_t fatSz = static_cast<uint32_t>((uint64_t{totSec / spc} * 32) / 4096 + 1);
    const uint32_t l = fats * fatSz + 1 + 6 + 0;
    uint32_t reserved = 1 + 6 + spc - (l % spc);
    if (l < 2 * spc) reserved += spc;

    std::vector<uint8_t> area(size_t{reserved} * kSector, 0);
    uint8_t* b = area.data();
    b[0] = 0xE9;
    PutLe16(b + 11, kSector);
    b[13] = static_cast<uint8_t>(spc);
    PutLe16(b + 14, static_cast<uint16_t>(reserved));
    b[16] = static_cast<uint8_t>(fats);
    b[21] = 0xF8;
    PutLe16(b + 24, spt);
    PutLe16(b + 26, heads);
    PutLe32(b + 32, totSec);
    PutLe32(b + 36, fatSz);
    PutLe32(b + 44, 2);  // root cluster
    PutLe16(b + 48, 1);  // FSInfo sector
    PutLe16(b + 50, 6);  // backup boot sector
    b[66] = 0x29;
    PutLe32(b + 67, 0x12345678);
    // The slot volume keeps the recorder's zero-padded label; the PC volume
    // gets the blank-padded one that PC checkers accept as "no label".
    std::memcpy(b + 71, zrfs ? "NO NAME\0\0\0\0" : "NO NAME    ", 11);
    std::memcpy(b + 82, zrfs ? "ZRFS    " : "FAT32   ", 8);
    PutLe16(b + 510, zrfs::kBootSignature);
    uint8_t* info = b + kSector;
    PutLe32(info, 0x41615252);
    PutLe32(info + 484, 0x61417272);
    PutLe32(info + 488, 0xFFFFFFFF);
    PutLe32(info + 492, 2);
    PutLe16(info + 510, zrfs::kBootSignature);
    std::memcpy(b + 6 * kSector, b, 2 * kSector);
    // Until the end, sector 0 is no valid volume: an interrupted run leaves none.
    b[13] = 0;
    b[510] = b[511] = 0;
    const uint64_t base = start * kSector;
    if (!WriteAt(base, area.data(), static_cast<uint32_t>(area.size()))) return false;

    const uint32_t firstData = reserved + fats * fatSz;
    const uint32_t progressTotal = reserved + fats * fatSz + spc;
    if (!WriteFatCopies(start + reserved, fatSz, fats, reserved, progressTotal,
                        zrfs ? nullptr : progress, user))
        return false;
    // The root cluster: on the recorder's volume the slot table, lock map,
    // information and settings sectors.
    const std::vector<uint8_t> cluster(size_t{spc} * kSector, 0);
    if (!WriteAt(base + uint64_t{firstData} * kSector, cluster.data(),
                 static_cast<uint32_t>(cluster.size())))
        return false;
    uint8_t boot[kSector];
    if (!ReadAt(base, boot, kSector)) return false;
    boot[13] = static_cast<uint8_t>(spc);
    PutLe16(boot + 510, zrfs::kBootSignature);
    if (!WriteAt(base, boot, kSector)) return false;
    if (!zrfs && progress) progress(user, 100);
    return true;
}

uint32_t CDiskSystem::BuildSlotTable(uint64_t cardSectors, bool create) {
    m_slotCount = 0;
    m_layoutProblem.clear();
    uint8_t s[kSector];
    if (!ReadAt(kZrfsOffset, s, kSector)) return 0;
    // The same check of the slot volume as the mount's: nothing is written
    // where a damaged boot record points (the FAT area, a recording).
    const uint64_t tableOffset = ZrfsVolumeCheck::TableOffset(s, cardSectors, &m_layoutProblem);
    if (tableOffset == 0) {
        ZR_TRACE("CDiskSystem::BuildSlotTable - %s\n", m_layoutProblem.c_str());
        return 0;
    }
    uint8_t fatStart[kSector];
    if (!ReadAt(ZrfsVolumeCheck::FirstFatOffset(s), fatStart, kSector) ||
        !ZrfsVolumeCheck::FatStartsRight(s, fatStart, &m_layoutProblem)) {
        ZR_TRACE("CDiskSystem::BuildSlotTable - %s\n", m_layoutProblem.c_str());
        return 0;
    }
    const int type = ClassifyVolume(s);
    const uint64_t spc = s[13];
    const uint64_t reserved = Le16(s + 14);
    const uint64_t fats = s[16];
    const uint64_t rootSecs = (uint64_t{Le16(s + 17)} * 32 + kSector - 1) / kSector;
    uint64_t fatSz = type == 3 ? Le32(s + 36) : Le16(s + 22);
    if (type == 3 && fatSz > 0xFFFFF) return 0;
    const uint64_t totSec = Le16(s + 19) != 0 ? Le16(s + 19) : Le32(s + 32);
    const uint64_t first = reserved + fats * fatSz;
    if (first + rootSecs < 2 * spc) return 0;
    const auto d = static_cast<uint32_t>(tableOffset - kZrfsOffset);
    if (!create) return d;
    // An interrupted format leaves 0 sectors per cluster: nothing to count with.
    if (spc == 0 || totSec < rootSecs + first) return 0;

    const uint64_t clusters = (totSec - rootSecs - fats * fatSz - reserved) / spc;
    uint64_t slots =
        clusters + 2 >= 0xFFFFFF ? (clusters / 2) * spc / 131072 : clusters * spc / 2 / 131072;
    slots = std::min<uint64_t>(slots, kMaxSlots);
    const uint64_t tableBase = kZrfsOffset + d;

    const size_t tableSectors = (slots * 32 + kSector - 1) / kSector;
    std::vector<uint8_t> table(tableSectors * kSector, 0);
    for (uint32_t n = 1; n <= slots; ++n) {
        uint8_t* e = &table[(n - 1) * 32];
        char name[16];
        std::snprintf(name, sizeof name, "PICT%04u", n);
        std::memcpy(e, name, 8);
        std::memcpy(e + 8, "AVI", 3);
        e[11] = 0x20;
        const uint32_t cluster = 3 + zrfs::kClustersPerSlot * (n - 1);
        PutLe16(e + 20, static_cast<uint16_t>(cluster >> 16));
        PutLe16(e + 26, static_cast<uint16_t>(cluster & 0xFFFF));
        PutLe32(e + 28, zrfs::kSlotSize);
    }
    if (!table.empty() && !WriteAt(tableBase, table.data(), static_cast<uint32_t>(table.size())))
        return 0;

    uint8_t info[kSector] = {};
    info[0] = 'Z';
    info[1] = 'R';
    PutLe32(info + 2, static_cast<uint32_t>(cardSectors - kZrfsStartSector));
    info[6] = 0xAA;
    info[7] = 0x55;
    if (!WriteAt(tableBase + zrfs::kInfoSectorOffset, info, kSector)) return 0;

    // Each slot is one chain of 4096 clusters from cluster 3 + 4096 (n - 1).
    std::vector<uint8_t> fat(slots * 16384 + kSector);
    const uint64_t fatBase = kZrfsOffset + reserved * kSector;
    if (!ReadAt(fatBase, fat.data(), static_cast<uint32_t>(fat.size()))) return 0;
    for (uint64_t n = 0; n < slots; ++n) {
        const uint64_t firstCluster = 3 + n * zrfs::kClustersPerSlot;
        for (uint64_t k = 0; k < zrfs::kClustersPerSlot; ++k) {
            const uint64_t c = firstCluster + k;
            const uint32_t next =
                k + 1 < zrfs::kClustersPerSlot ? static_cast<uint32_t>(c + 1) : 0x0FFFFFFF;
            PutLe32(&fat[c * 4], next);
        }
    }
    if (!WriteAt(fatBase, fat.data(), static_cast<uint32_t>(fat.size()))) return 0;
    m_slotCount = static_cast<uint32_t>(slots);
    return d;
}

// ---------------------------------------------------------------- format

bool CDiskSystem::ReadProgram(uint64_t capacity, std::vector<uint8_t>& program,
                              std::string& name) const {
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(m_programPath, ec);
    name = ec ? std::filesystem::path(m_programPath).filename().string()
              : resolved.filename().string();
    if (name.empty()) name = "zurizo";
    const uint64_t size = std::filesystem::file_size(m_programPath, ec);
    if (ec || size > capacity) return false;
    std::ifstream in(m_programPath, std::ios::binary);
    if (!in) return false;
    program.resize(size);
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(program.data()), static_cast<std::streamsize>(size)));
}

bool CDiskSystem::CopyProgram(const std::vector<uint8_t>& program, const std::string& name) {
    // The header volume's room ends where firmware area A begins.
    CFat16FileWriter writer(*this, 0, static_cast<uint32_t>(zrfs::kFirmwareAreaA / kSector));
    if (writer.WriteFile(name, program)) return true;
    ZR_TRACE("CDiskSystem::Format - copying %s to the card failed\n", name.c_str());
    return false;
}

bool CDiskSystem::ClearSlotStarts(uint32_t d, ProgressCallback progress, void* user) {
    std::vector<uint8_t> table(zrfs::kTableBytes);
    const uint64_t tableBase = kZrfsOffset + d;
    if (!ReadAt(tableBase, table.data(), zrfs::kTableBytes)) return false;
    const uint8_t zeros[kSector] = {};
    const double step = m_slotCount ? 93.0 / m_slotCount : 0;
    double percent = 5;
    for (uint32_t i = 0; i < zrfs::kTableEntries; ++i) {
        const uint8_t* e = &table[i * 32];
        if (e[0] == 'D' || e[0] == 0xE5) continue;
        if (e[0] == 0) break;
        if (e[0] != 'P') {
            ZR_TRACE("CDiskSystem::Format - unexpected table entry %u\n", i);
            return false;
        }
        const uint64_t cluster = uint64_t{Le16(e + 20)} << 16 | Le16(e + 26);
        // Only the slot's first sector: an empty slot to the recorder, and a
        // format that writes a few MiB instead of the whole card.
        if (cluster < 2 || !WriteAt(tableBase + (cluster - 2) * zrfs::kClusterSize, zeros, kSector))
            return false;
        if (progress) progress(user, static_cast<int>(percent));
        percent += step;
    }
    return true;
}

bool CDiskSystem::WriteSettingsZone(uint32_t d) {
    CSettingsSector settings;
    const uint64_t at = kZrfsOffset + d + zrfs::kSettingsSectorOffset;
    if (!ReadAt(at, settings.Data(), kSector)) return false;
    settings.bytes[CSettingsSector::kZoneValid] = CSettingsSector::kValid;
    settings.bytes[CSettingsSector::kZone] = static_cast<uint8_t>(PcTimeZoneHours());
    return WriteAt(at, settings.Data(), kSector);
}

bool CDiskSystem::WriteFirmwareHeadersBlank() {
    std::vector<uint8_t> blank(kSector, 0xFF);  // no firmware waiting
    return WriteAt(zrfs::kFirmwareAreaA, blank.data(), kSector) &&
           WriteAt(zrfs::kFirmwareAreaB, blank.data(), kSector);
}

bool CDiskSystem::Format(const std::string& drive, const uint8_t* headerTemplate, uint32_t length,
                         ProgressCallback progress, void* user, int32_t& code) {
    const LetterHold hold(m_lease);
    code = -1;
    ResetRefusal();
    if (drive.empty() || headerTemplate == nullptr || length < kSector) return false;
    int disk = -1;
    uint32_t partition = 0;
    uint64_t cardSectors = 0;
    if (!IdentifyCard(drive[0], true, disk, partition, cardSectors, code)) {
        if (code == -8) m_refusal = -8;
        return false;
    }
    code = -1;
    // Every refusal comes before the first unmount and the first write: the
    // slot volume of a larger card has no geometry row, and the card would
    // be left without its own boot records.
    uint16_t spt = 0, heads = 0, cylinders = 0;
    if (cardSectors > kMaxFormatSectors ||
        !GetGeometry(cardSectors - kZrfsStartSector, spt, heads, cylinders)) {
        ZR_TRACE("CDiskSystem::Format - %llu sectors: too large for the recorder's layout\n",
                 static_cast<unsigned long long>(cardSectors));
        code = m_refusal = kCardTooLarge;
        return false;
    }
    if (!m_volume.OpenVolume(drive[0], DiskAccess::Read)) {
        NoteFailure("opening the card's volume", LastSystemError());
        return false;
    }
    if (!OpenDevice(disk, DiskAccess::ReadWrite)) {
        NoteFailure("opening the card for writing", LastSystemError());
        CloseAllHandles();
        return false;
    }
    // The program is read before anything is written: it may live on this card.
    std::vector<uint8_t> program;
    std::string programName;
    if (!m_programPath.empty()) {
        CFat16FileWriter::Layout layout;
        if (!CFat16FileWriter::ParseBootSector(headerTemplate, layout) ||
            !ReadProgram(layout.CapacityBytes(), program, programName)) {
            ZR_TRACE("CDiskSystem::Format - program %s cannot be copied\n", m_programPath.c_str());
            NoteFailure("reading the program to copy onto the card (" + m_programPath + ")",
                        LastSystemError());
            CloseAllHandles();
            return false;
        }
    }
    const auto stopped = [this, &code] {
        if (!m_stopRequest || !m_stopRequest->load()) return false;
        code = kStoppedBeforeWriting;
        CloseAllHandles();
        return true;
    };
    if (stopped()) return false;
    if (!DismountOrRefuse("Format")) {
        code = kCardInUse;
        CloseAllHandles();
        return false;
    }
    if (progress) progress(user, 5);
    // The last moment a stop leaves the card untouched.
    if (stopped()) return false;

    // The header volume's TotSec32 holds the card's whole sector count, as
    // the recorder may read it; its FATs still address only 7680 clusters,
    // which is all a PC's FAT driver uses of it.
    std::vector<uint8_t> header(headerTemplate, headerTemplate + length);
    PutLe32(header.data() + 32, static_cast<uint32_t>(cardSectors));
    // Until the last write of the layout the card carries the unfinished
    // mark in place of its boot sector: an interrupted format (a signal, a
    // pulled card, an I/O error) never looks freshly formatted and empty.
    std::vector<uint8_t> marked = header;
    MarkUnfinished(marked.data());
    if (!WriteAt(0, marked.data(), length)) {
        NoteFailure("writing the card's first sector", LastSystemError());
        CloseAllHandles();
        return false;
    }
    const uint32_t d = CreateVolume(cardSectors, kKindZrfs, nullptr, nullptr)
                           ? BuildSlotTable(cardSectors, true)
                           : 0;
    if (d == 0 || !ClearSlotStarts(d, progress, user) || !WriteSettingsZone(d) ||
        !WriteFirmwareHeadersBlank() || !WriteAt(0, header.data(), kSector) ||
        (!m_programPath.empty() && !CopyProgram(program, programName))) {
        NoteFailure("writing the card's layout (the card is marked unfinished: format it again)",
                    LastSystemError());
        CloseAllHandles();
        return false;
    }
    if (progress) progress(user, 100);
    CloseDevice();
    code = 0;
    if (!m_volume.Eject()) ZR_TRACE("CDiskSystem::Format - eject failed\n");
    m_volume.Close();
    return true;
}

void CDiskSystem::MarkUnfinished(uint8_t* sector0) {
    std::memcpy(sector0 + 3, kUnfinishedMark, 8);
    sector0[510] = sector0[511] = 0;  // no valid boot sector until the end
}

bool CDiskSystem::IsUnfinishedFormat(const uint8_t* sector0) {
    return std::memcmp(sector0 + 3, kUnfinishedMark, 8) == 0 && Le16(sector0 + 510) == 0;
}

bool CDiskSystem::RemoveFormat(const std::string& drive, ProgressCallback progress, void* user) {
    const LetterHold hold(m_lease);
    ResetRefusal();
    if (drive.empty()) return false;
    int disk = -1;
    uint32_t partition = 0;
    uint64_t cardSectors = 0;
    int32_t code = 0;
    if (!IdentifyCard(drive[0], false, disk, partition, cardSectors, code)) return false;
    // Too small for a FAT32 volume (an image cut short, a 511-byte file):
    // refused before anything is written, never grown to a volume's size.
    if (cardSectors < kMinimumRestoreSectors) {
        ZR_TRACE("CDiskSystem::RemoveFormat - %llu sectors: too small for a PC volume\n",
                 static_cast<unsigned long long>(cardSectors));
        m_refusal = kCardTooSmallToRestore;
        return false;
    }
    uint16_t spt = 0, heads = 0, cylinders = 0;
    if (!GetGeometry(cardSectors, spt, heads, cylinders)) {
        ZR_TRACE("CDiskSystem::RemoveFormat - %llu sectors: too large for the PC volume\n",
                 static_cast<unsigned long long>(cardSectors));
        m_refusal = kCardTooLarge;
        return false;
    }
    m_halfWritten = false;
    m_failureError = 0;
    if (!OpenDevice(disk, DiskAccess::ReadWrite) ||
        !m_volume.OpenVolume(drive[0], DiskAccess::Read)) {
        m_failureError = LastSystemError();
        NoteFailure("opening the card for writing (nothing was changed)", m_failureError);
        CloseAllHandles();
        return false;
    }
    if (!DismountOrRefuse("RemoveFormat")) {
        CloseAllHandles();
        return false;
    }
    // The new boot sector is written last: a failure on the way leaves a card
    // without a valid volume, which the caller must be told about.
    const bool ok = CreateVolume(cardSectors, kKindPc, progress, user);
    if (!ok) {
        m_failureError = LastSystemError();
        // The first write takes sector 0's signature away; when it failed,
        // the card is as it was.
        uint8_t s0[kSector];
        m_halfWritten = !ReadAt(0, s0, kSector) || Le16(s0 + 510) != zrfs::kBootSignature;
        NoteFailure(m_halfWritten ? "writing the PC volume (the card is half-written and holds "
                                    "neither the recorder's layout nor a PC volume now: restore "
                                    "or format it again)"
                                  : "writing the PC volume (nothing was changed)",
                    m_failureError);
    }
    if (ok && progress) progress(user, 100);
    CloseAllHandles();
    return ok;
}

bool CDiskSystem::FormatImageFile(const std::string& path, int32_t& code, bool copyProgram,
                                  ProgressCallback progress, void* user) {
    code = -1;
    const char letter = DiskTable::Instance().RegisterSource(path);
    if (letter == 0) return false;
    CDiskSystem disk;
    if (!copyProgram) disk.SetProgramPath("");
    const std::vector<uint8_t> header = CHeaderTemplate::Build();
    return disk.Format(DriveRoot(letter), header.data(), static_cast<uint32_t>(header.size()),
                       progress, user, code);
}

bool CDiskSystem::CreateFormattedImage(const std::string& path, uint64_t sizeBytes, int32_t& code) {
    code = -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(sizeBytes)) == 0;
    ::close(fd);
    return sized && FormatImageFile(path, code);
}

// ---------------------------------------------------------------- settings sector

int8_t CDiskSystem::PcTimeZoneHours() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<int8_t>(local.tm_gmtoff / 3600);  // truncated toward zero
}

void CDiskSystem::ResetRefusal() {
    m_refusal = 0;
    m_busyMountPoint.clear();
    m_failureReason.clear();
    m_writeRefusal = 0;
}

void CDiskSystem::NoteFailure(const std::string& step, int error) {
    if (!m_failureReason.empty()) return;
    const std::string why = SystemFailureText(error);
    m_failureReason = why.empty() ? step : step + ": " + why;
}

bool CDiskSystem::OpenForSettings(int disk) {
    if (OpenDevice(disk, DiskAccess::ReadWrite)) return true;
    const int refused = LastSystemError();
    if (IsWriteRefused(refused) && OpenDevice(disk, DiskAccess::Read)) {
        m_writeRefusal = refused;
        return true;
    }
    NoteFailure("opening the card", LastSystemError());
    return false;
}

bool CDiskSystem::DismountOrRefuse(const char* operation) {
    // Raw writes under a mounted file system would later be overwritten by
    // its cached metadata: refuse instead.
    if (m_volume.Dismount(&m_busyMountPoint)) return true;
    ZR_TRACE("CDiskSystem::%s - %s stays mounted: nothing written\n", operation,
             m_busyMountPoint.c_str());
    m_refusal = kCardInUse;
    return false;
}

bool CDiskSystem::CardSectorsOfOpenDevice(uint64_t& cardSectors) {
    uint64_t bytes = 0;
    if (!m_hDevice.QuerySizeBytes(bytes)) {
        NoteFailure("finding the card's size", LastSystemError());
        return false;
    }
    cardSectors = bytes / kSector;
    return true;
}

bool CDiskSystem::OpenAndDismountVolume(char letter) {
    if (!m_volume.OpenVolume(letter, DiskAccess::Read)) {
        NoteFailure("opening the card's volume", LastSystemError());
        return false;
    }
    return DismountOrRefuse("settings");
}

int32_t CDiskSystem::OpenSettings(char letter, bool forCheck, CSettingsSector& settings,
                                  uint64_t& offset) {
    ResetRefusal();
    int disk = -1;
    uint32_t partition = 0;
    uint64_t cardSectors = 0;
    int32_t code = -1;
    // The smallest card size matters to writing the layout; a password check
    // only reads, and a small card (or image) must still open and play. It
    // takes the size from the handle it reads with: on a slow card reader
    // every open is a round trip.
    const bool found = forCheck ? FindCardDisk(letter, disk, partition)
                                : IdentifyCard(letter, true, disk, partition, cardSectors, code);
    if (!found) {
        // A card the user may not read at all is refused for lack of rights,
        // not reported missing.
        return forCheck && IsAccessDenied(LastSystemError()) ? -13 : code;
    }
    // Reading the sector never needs write access: a write-protected card
    // opens read-only, and a later write to it fails and is reported.
    if (!OpenForSettings(disk)) return IsAccessDenied(LastSystemError()) ? -13 : -1;
    if (forCheck && !CardSectorsOfOpenDevice(cardSectors)) {
        CloseAllHandles();
        return -1;
    }
    const uint32_t d = BuildSlotTable(cardSectors, false);
    // On a card not in the recorder's layout (never formatted, or restored to
    // a PC volume that still holds the old slot volume's boot sector) the
    // sector lies in the user's data: never write there. Nor is it a
    // password: such a card has none (the mount then says what it is).
    if (d == 0 || !HasRecorderLayout()) {
        if (!forCheck) {
            NoteFailure("the card is not in the recorder's layout", 0);
            CloseAllHandles();
            return -1;
        }
        settings = CSettingsSector{};
        offset = 0;
        return 0;
    }
    offset = kZrfsOffset + d + zrfs::kSettingsSectorOffset;
    if (!ReadAt(offset, settings.Data(), kSector)) {
        NoteFailure("reading the settings sector", LastSystemError());
        CloseAllHandles();
        return -1;
    }
    return 0;
}

bool CDiskSystem::WriteSettings(uint64_t offset, CSettingsSector& settings) {
    if (WriteAt(offset, settings.Data(), kSector)) return true;
    // A device opened read-only fails with EBADF: the refusal that made it so
    // is the reason.
    NoteFailure("writing the settings sector", m_writeRefusal ? m_writeRefusal : LastSystemError());
    return false;
}

int32_t CDiskSystem::OpenSettingsForWrite(const std::string& drive, CSettingsSector& settings,
                                          uint64_t& offset) {
    if (drive.empty()) return -1;
    if (OpenSettings(drive[0], false, settings, offset) != 0 || !OpenAndDismountVolume(drive[0])) {
        CloseAllHandles();
        return m_refusal == kCardInUse ? kCardInUse : -1;
    }
    return 0;
}

int32_t CDiskSystem::ReadSettings(const std::string& drive, CSettingsSector& settings) {
    const LetterHold hold(m_lease);
    if (drive.empty()) return -1;
    uint64_t offset = 0;
    const int32_t result = OpenSettings(drive[0], false, settings, offset);
    CloseAllHandles();
    return result == 0 ? 0 : -1;
}

int32_t CDiskSystem::CheckPassword(const std::string& drive, const std::string& typed) {
    const LetterHold hold(m_lease);
    if (drive.empty()) return -1;
    CSettingsSector settings;
    uint64_t offset = 0;
    const int32_t opened = OpenSettings(drive[0], true, settings, offset);
    CloseAllHandles();
    if (opened != 0) return opened;
    if (!settings.HasPassword()) return 0;
    return settings.MatchesPassword(typed) ? 0 : -4;
}

int32_t CDiskSystem::SetPassword(const std::string& drive, const std::string& oldPassword,
                                 const std::string& newPassword) {
    const LetterHold hold(m_lease);
    CSettingsSector settings;
    uint64_t offset = 0;
    if (const int32_t refused = OpenSettingsForWrite(drive, settings, offset); refused != 0)
        return refused;
    int32_t result = 0;
    if (oldPassword.empty()) {
        if (settings.HasPassword() && !settings.MatchesPassword("")) result = -2;
    } else if (!settings.MatchesPassword(oldPassword)) {
        result = -3;
    }
    if (result == 0) {
        if (newPassword.empty())
            settings.ClearDigest();
        else
            settings.StoreDigest(Cmd5Capi::DigestA(newPassword));
        if (!WriteSettings(offset, settings)) result = -12;
    }
    CloseAllHandles();
    return result;
}

int32_t CDiskSystem::SetDeviceSettings(const std::string& drive, int resolution, int frameRate,
                                       int tvOut, int microphone, int x, int y, int z) {
    const LetterHold hold(m_lease);
    CSettingsSector settings;
    uint64_t offset = 0;
    if (const int32_t refused = OpenSettingsForWrite(drive, settings, offset); refused != 0)
        return refused;
    settings.SetDeviceSettings(resolution, frameRate, tvOut, microphone, x, y, z);
    const bool written = WriteSettings(offset, settings);
    CloseAllHandles();
    return written ? 0 : -1;
}

int32_t CDiskSystem::SetTimeZone(const std::string& drive, int8_t hours) {
    const LetterHold hold(m_lease);
    CSettingsSector settings;
    uint64_t offset = 0;
    if (const int32_t refused = OpenSettingsForWrite(drive, settings, offset); refused != 0)
        return refused;
    const bool written = !settings.SetZone(hours) || WriteSettings(offset, settings);
    CloseAllHandles();
    return written ? static_cast<uint8_t>(hours) : -1;
}

// ---------------------------------------------------------------- firmware

bool CDiskSystem::HasRecorderLayout() {
    uint8_t boot[kSector];
    if (!ReadAt(0, boot, kSector) || Le16(boot + 510) != zrfs::kBootSignature) return false;
    if (Le32(boot + 32) == 0 && !ReadAt(kSector, boot, kSector)) return false;
    return HasText(boot + 43, "ZRFS");
}

bool CDiskSystem::WriteFirmware(uint64_t area, const uint8_t* image, uint32_t length,
                                uint32_t wholeSum) {
    // The recorder takes an image by its header: the image goes first, the
    // header last, so that a write failing half-way leaves no valid-looking
    // header over a truncated image. Until then the old header stays blank.
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[CFirmwareImage::kPieceSize]);
    if (!piece) return false;
    if (!SetDevicePointer64(static_cast<int64_t>(area + CFirmwareImage::kHeaderSize), 0))
        return false;
    const uint64_t pieces = CFirmwareImage::PieceCount(length);
    for (uint64_t p = 0; p < pieces; ++p) {
        const uint64_t from = p * CFirmwareImage::kPieceSize;
        const size_t bytes =
            from < length ? std::min<uint64_t>(CFirmwareImage::kPieceSize, length - from) : 0;
        std::memset(piece.get(), 0, CFirmwareImage::kPieceSize);
        if (bytes) std::memcpy(piece.get(), image + from, bytes);
        if (!WriteDevice(piece.get(), CFirmwareImage::kPieceSize)) return false;
    }
    const auto header = CFirmwareImage::BuildHeader(wholeSum, length);
    return WriteAt(area, header.data(), CFirmwareImage::kHeaderSize);
}

int32_t CDiskSystem::UploadFirmware(const std::string& drive, const uint8_t* image, uint32_t length,
                                    uint32_t wholeSum, uint32_t bodySum, uint32_t areaMiB) {
    const LetterHold hold(m_lease);
    ResetRefusal();
    if (drive.empty() || image == nullptr) return -1;
    int disk = -1;
    uint32_t partition = 0;
    uint64_t cardSectors = 0;
    int32_t code = -1;
    if (!IdentifyCard(drive[0], true, disk, partition, cardSectors, code)) return -1;
    const uint64_t area =
        areaMiB != 0 ? uint64_t{areaMiB} * 1048576 : CFirmwareImage::AutomaticArea(image, length);
    // An image whose padded pieces reach 128 MiB would overwrite the slot
    // volume's boot sector: refused like an invalid file.
    if (!CFirmwareImage::IsValid(image, length, bodySum) ||
        CFirmwareImage::WrittenEnd(area, length) > kZrfsOffset)
        return -5;
    // The checks that can refuse (a device that is no card, a card not in
    // the recorder's layout) come before the card's file systems are unmounted.
    if (!OpenDevice(disk, DiskAccess::ReadWrite)) {
        NoteFailure("opening the card for writing", LastSystemError());
        return -1;
    }
    // The upload ends by writing the time zone into the settings sector: a
    // card whose slot volume is damaged is refused before anything is written.
    if (!HasRecorderLayout() || BuildSlotTable(cardSectors, false) == 0) {
        if (m_layoutProblem.empty()) m_layoutProblem = "the card is not in the recorder's layout";
        CloseAllHandles();
        return -7;
    }
    if (!m_volume.OpenVolume(drive[0], DiskAccess::Read)) {
        NoteFailure("opening the card's volume", LastSystemError());
        CloseAllHandles();
        return -1;
    }
    if (!DismountOrRefuse("UploadFirmware")) {
        const int32_t result = m_refusal == kCardInUse ? kCardInUse : -1;
        CloseAllHandles();
        return result;
    }
    const bool written = WriteFirmware(area, image, length, wholeSum);
    if (!written) NoteFailure("writing the firmware", LastSystemError());
    CloseAllHandles();
    if (!written) return -1;
    m_firmwareArea = area;
    SetTimeZone(drive, PcTimeZoneHours());
    return 0;
}

// ---------------------------------------------------------------- speed test

SpeedTestPlan CDiskSystem::PlanSpeedTest(uint64_t cardSectors) {
    SpeedTestPlan plan;
    plan.readStart = (cardSectors - kZrfsStartSector) * kSector;
    plan.writeStart = plan.readStart + uint64_t{kSpeedReadBlocks} * kSpeedBlock;
    plan.writeEnd = plan.writeStart + uint64_t{kSpeedWriteBlocks} * kSpeedBlock;
    return plan;
}

double CDiskSystem::ReadSpeed(uint64_t readMs) {
    // A read faster than the clock's resolution counts as 1 ms.
    return 1000.0 / static_cast<double>(std::max<uint64_t>(readMs, 1)) * 64 * kSpeedReadBlocks;
}

uint32_t CDiskSystem::WriteSpeed(uint64_t writeMs) {
    return static_cast<uint32_t>(kSpeedWriteBytes / std::max<uint64_t>(writeMs, 1));
}

std::string CDiskSystem::SpeedMessage(const std::string& readLabel, double readSpeed,
                                      const std::string& writeLabel, uint32_t writeSpeed) {
    char text[256];
    std::snprintf(text, sizeof text, "%s%d kB/sec  %s%d kB/sec", readLabel.c_str(),
                  static_cast<int>(readSpeed), writeLabel.c_str(), static_cast<int>(writeSpeed));
    return text;
}

int32_t CDiskSystem::RunSpeedTest(uint64_t cardSectors, ProgressCallback progress, void* user,
                                  SpeedTestResult& result) {
    AlignedBuffer readBuffer = AllocateAligned(kSpeedBlock);
    AlignedBuffer copyBuffer = AllocateAligned(kSpeedBlock);
    AlignedBuffer sector0 = AllocateAligned(4096);
    if (!readBuffer || !copyBuffer || !sector0) return -1;
    const SpeedTestPlan plan = PlanSpeedTest(cardSectors);
    const bool direct = m_hDevice.IsDirect();
    if (!direct) {
        // Buffered fallback: drop what the cache holds so the reads reach the medium.
        ::fdatasync(m_hDevice.Fd());
        ::posix_fadvise(m_hDevice.Fd(), static_cast<off_t>(plan.readStart),
                        static_cast<off_t>(plan.writeEnd - plan.readStart), POSIX_FADV_DONTNEED);
    }
    uint64_t o = plan.readStart;
    const uint64_t t0 = TickCountMs();
    for (int i = 0; i < kSpeedReadBlocks; ++i, o += kSpeedBlock)
        if (!ReadAt(o, readBuffer.get(), kSpeedBlock)) return -1;
    const uint64_t r = TickCountMs() - t0;

    const uint64_t t1 = TickCountMs();
    for (int j = 0; j < kSpeedWriteBlocks; ++j, o += kSpeedBlock) {
        if (!ReadAt(o, copyBuffer.get(), kSpeedBlock) || !WriteAt(o, copyBuffer.get(), kSpeedBlock))
            return -1;
        if (progress) progress(user, j / 20 + 1);
    }
    if (!ReadAt(0, sector0.get(), kSector) || !WriteAt(0, sector0.get(), kSector)) return -1;
    // Buffered writes count only once they are on the medium.
    if (!direct && ::fdatasync(m_hDevice.Fd()) != 0) return -1;
    const uint64_t w = TickCountMs() - t1;

    result.readMs = r;
    result.writeMs = w;
    result.readSpeed = ReadSpeed(r);
    result.writeSpeed = WriteSpeed(w);
    result.direct = direct;
    result.message =
        SpeedMessage("Read speed :", result.readSpeed, "Write speed :", result.writeSpeed);
    return 0;
}

int32_t CDiskSystem::SpeedTest(const std::string& drive, ProgressCallback progress, void* user,
                               SpeedTestResult* result) {
    const LetterHold hold(m_lease);
    ResetRefusal();
    if (drive.empty()) return -1;
    int disk = -1;
    uint32_t partition = 0;
    uint64_t cardSectors = 0;
    int32_t code = -1;
    if (!IdentifyCard(drive[0], true, disk, partition, cardSectors, code)) return -1;
    const auto entry = DiskTable::Instance().FindByDisk(disk);
    // Measured transfers bypass the page cache where the device allows it.
    if (!entry || !m_hDevice.OpenPathDirect(entry->diskPath, DiskAccess::ReadWrite) ||
        !OpenAndDismountVolume(drive[0])) {
        CloseAllHandles();
        return m_refusal == kCardInUse ? kCardInUse : -1;
    }
    SpeedTestResult local;
    const int32_t outcome = RunSpeedTest(cardSectors, progress, user, local);
    CloseAllHandles();
    if (outcome != 0) return -1;
    ZR_TRACE("CDiskSystem::SpeedTest - %s\n", local.message.c_str());
    if (result) *result = local;
    return 0;
}

}  // namespace zr
