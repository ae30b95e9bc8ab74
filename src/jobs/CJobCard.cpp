#include "jobs/CJobCard.h"

#include <algorithm>
#include <cstring>

#include "container/CardAviLayout.h"
#include "container/ZRCardAVICodec.h"
#include "engine/RecordingTime.h"
#include "jobs/JobSlotFile.h"
#include "platform/SystemError.h"
#include "platform/Trace.h"
#include "storage/DirFileEntry.h"
#include "storage/SlotTable.h"
#include "storage/ZrfsLayout.h"
#include "storage/ZrfsVolumeCheck.h"

namespace zr {
namespace {

using Sector = uint8_t[CJobCard::kSectorSize];

bool HasText(const uint8_t* sector, size_t at, const char* text) {
    return std::memcmp(sector + at, text, std::strlen(text)) == 0;
}

}  // namespace

int32_t CJobCard::Open(int diskNumber) {
    Close();
    m_lease = DiskLease::ForDisk(diskNumber);
    if (!m_lease.Held()) return kDeviceFailed;
    // Backups and exports only read: a write-protected card opens read-only,
    // and the jobs that change it fail on their first write.
    if (!m_reader.OpenDevice(diskNumber, DiskAccess::ReadWrite) &&
        !(IsWriteRefused(LastSystemError()) && m_reader.OpenDevice(diskNumber, DiskAccess::Read)))
        return Close(), kDeviceFailed;
    return CheckLayout();
}

void CJobCard::Close() {
    m_reader.CloseDevice();
    m_lease.Release();
}

int32_t CJobCard::OpenPath(const std::string& path) {
    Close();
    if (!m_reader.OpenFile(path, DiskAccess::ReadWrite) &&
        !(IsWriteRefused(LastSystemError()) && m_reader.OpenFile(path, DiskAccess::Read)))
        return kDeviceFailed;
    return CheckLayout();
}

uint64_t CJobCard::SlotBase(uint32_t firstCluster) const {
    return m_recordingArea + (static_cast<uint64_t>(firstCluster) - 2) * zrfs::kClusterSize;
}

bool CJobCard::ReadAt(uint64_t offset, void* buffer, uint32_t bytes) {
    return m_reader.SetDevicePointer64(static_cast<int64_t>(offset), 0) &&
           m_reader.ReadDevice(buffer, bytes);
}

bool CJobCard::WriteAt(uint64_t offset, const void* buffer, uint32_t bytes) {
    return m_reader.SetDevicePointer64(static_cast<int64_t>(offset), 0) &&
           m_reader.WriteDevice(buffer, bytes);
}

// Sector 0 must be a boot record whose label (in sector 0, or in sector 1 when
// sector 0 has no 32-bit sector count) names the recorder's layout; the ZRFS
// boot sector at 128 MiB gives the size of its reserved area and FATs.
int32_t CJobCard::CheckLayout() {
    Sector s0{}, label{};
    if (!ReadAt(0, s0, kSectorSize)) return Close(), kDeviceFailed;
    const uint8_t* labelSector = s0;
    if (zrfs::Le32(s0 + 32) == 0) {
        if (!ReadAt(kSectorSize, label, kSectorSize)) return Close(), kDeviceFailed;
        labelSector = label;
    }
    if (zrfs::Le16(s0 + 510) != zrfs::kBootSignature || !HasText(labelSector, 43, "ZRFS"))
        return Close(), kNotZrfs;

    Sector boot{};
    if (!ReadAt(zrfs::kSecondVolumeOffset, boot, kSectorSize)) return Close(), kDeviceFailed;
    // The same check of the slot volume as the mount's: a job never writes
    // where a damaged boot record points.
    m_layoutProblem.clear();
    if (!m_reader.Device().QuerySizeBytes(m_cardBytes)) m_cardBytes = 0;
    m_recordingArea =
        ZrfsVolumeCheck::TableOffset(boot, m_cardBytes / kSectorSize, &m_layoutProblem);
    if (m_recordingArea == 0) {
        ZR_TRACE("CJobCard - %s\n", m_layoutProblem.c_str());
        Close();
        return kNotZrfs;
    }
    return kOk;
}

bool CJobCard::ReadTable(std::vector<JobRecording>& out) {
    out.clear();
    std::vector<uint8_t> table(zrfs::kTableBytes);
    Sector lockMap{};
    if (!ReadAt(m_recordingArea, table.data(), zrfs::kTableBytes)) return false;
    const bool lockRead = ReadAt(m_recordingArea + zrfs::kLockMapOffset, lockMap, kSectorSize);
    const SlotTable slots = SlotTable::Parse(table.data(), lockRead ? lockMap : nullptr,
                                             SlotTable::ClusterLimit(m_recordingArea, m_cardBytes));
    for (const DirFileEntry& entry : slots.Recordings()) {
        Sector head{};
        JobRecording r;
        r.Name = entry.Name();
        r.SlotIndex = entry.ListIndex();
        r.FirstCluster = entry.FirstCluster();
        r.SlotBase = SlotBase(r.FirstCluster);
        if (!ReadAt(r.SlotBase, head, kSectorSize) || zrfs::Le32(head) != avi::kRiff) continue;
        ReadHeader(entry, r.SlotBase, r.Header);
        r.Located = true;
        out.push_back(r);
    }
    return true;
}

// The header as the catalogue lists it, read by the card reader through the
// slot: a frame count beyond what the recording's index holds is bounded and
// marks it damaged, as do a start time no recorder clock holds and a slot the
// card's end cuts short. Jobs then act on the values the user was shown. A
// slot the reader cannot open as a recording is damaged with no frames.
void CJobCard::ReadHeader(const DirFileEntry& entry, uint64_t slotBase, ZRAVIHeader& header) {
    header = ZRAVIHeader{};
    std::memcpy(header.Tag, kCardHeaderTag, 4);
    header.Damaged = 1;
    const uint64_t whole = std::min<uint64_t>(entry.FileSize(), zrfs::kSlotSize);
    const uint64_t onCard =
        m_cardBytes == 0 ? whole : (m_cardBytes > slotBase ? m_cardBytes - slotBase : 0);
    JobSlotFile slot(*this, slotBase, std::min(whole, onCard));
    ZRCardAVICodec codec(&slot);
    if (codec.Open(entry.Name(), false) == 0) {
        uint32_t size = 0;
        if (ZRAVIHeader* read = codec.ReadHeader(&size)) {
            if (size == kZRAVIHeaderSize) std::memcpy(&header, read, sizeof header);
            codec.FreeData(read);
        }
        codec.Close();
    }
    header.SlotIndex = static_cast<uint8_t>(entry.ListIndex());
    header.LockFlags = entry.LockFlags();
    if (!IsRecorderDate(header.StartTime) || onCard < whole) header.Damaged = 1;
}

}  // namespace zr
