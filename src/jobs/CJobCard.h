#pragma once
// The job runner's own raw access to the card: checks the recorder's layout,
// finds the recording area, rebuilds the list of recordings from the
// file-entry table and reads whole sectors at 64-bit offsets.
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/JobRecording.h"
#include "platform/DiskLease.h"
#include "storage/CStoReader.h"

namespace zr {

class DirFileEntry;

class CJobCard {
  public:
    static constexpr uint32_t kSectorSize = 512;

    // Open results.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kDeviceFailed = -1;
    static constexpr int32_t kNotZrfs = -7;

    // Opens the physical disk for reading and writing and checks its layout.
    int32_t Open(int diskNumber);
    // The same on an image or device path (tests, tools).
    int32_t OpenPath(const std::string& path);
    void Close();
    bool IsOpen() const { return m_reader.IsDeviceOpen(); }

    // Device offset of the file-entry table, the first slot's cluster 2.
    uint64_t RecordingArea() const { return m_recordingArea; }
    // The card's size in bytes (0: unknown).
    uint64_t CardBytes() const { return m_cardBytes; }
    uint64_t SlotBase(uint32_t firstCluster) const;

    // Reads `bytes` (a multiple of 512) at a sector-aligned offset.
    bool ReadAt(uint64_t offset, void* buffer, uint32_t bytes);
    bool WriteAt(uint64_t offset, const void* buffer, uint32_t bytes);

    // The recordings of the file-entry table in table order as the mounted
    // card lists them (SlotTable), each completed from its first sector;
    // false when the table can't be read.
    bool ReadTable(std::vector<JobRecording>& out);

    CStoReader& Reader() { return m_reader; }
    // Why the last open refused the slot volume (kNotZrfs), or empty.
    const std::string& LayoutProblem() const { return m_layoutProblem; }

  private:
    int32_t CheckLayout();
    void ReadHeader(const DirFileEntry& entry, uint64_t slotBase, ZRAVIHeader& header);

    CStoReader m_reader;
    DiskLease m_lease;  // the disk's letter stays on its image while open
    uint64_t m_recordingArea = 0;
    uint64_t m_cardBytes = 0;  // 0: unknown
    std::string m_layoutProblem;
};

}  // namespace zr
