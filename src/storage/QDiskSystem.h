#pragma once
// The mounted card: finds the disk behind a drive letter, checks its boot
// records and layout, reads the slot table and lock map into the entry list,
// opens recording windows by name and watches for the card's removal.
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DiskLease.h"
#include "platform/TaskThread.h"
#include "storage/DirFileEntry.h"
#include "storage/QDiskFileIO.h"
#include "storage/SlotTable.h"

namespace zr {

class QDiskSystem : public QDiskFileIO, private TaskThread<QDiskSystem> {
  public:
    using RemovalCallback = std::function<void(int)>;

    // The process's mounted card.
    static QDiskSystem& Instance();

    QDiskSystem();
    ~QDiskSystem() override;

    // Init result beyond the mount's codes: the card's last format was
    // interrupted (it is to be formatted again).
    static constexpr int32_t kUnfinishedFormat = -9;

    int32_t Init(char letter);
    void CloseAll();
    int32_t LoadMBR();
    int32_t LoadVBR();
    int32_t LoadFileEntry();

    std::vector<DirFileEntry> GetEntryList() const;
    // Table entries the list leaves out, and why (damage, duplicates).
    std::vector<SlotTable::SkippedEntry> SkippedEntries() const;
    bool IsMounted() const { return m_physicalDisk.load() != -1; }
    // Bytes of the entry's recording that lie past the card's end (a card
    // image cut short); 0 when the whole recording is on the card.
    uint64_t BytesPastCardEnd(const DirFileEntry& entry) const;
    // Device reads through the card's windows that failed since the last
    // Init, and the system error of the last one (any thread).
    void NoteReadFailure(int err);
    uint32_t ReadFailures() const { return m_readFailures.load(); }
    int LastReadError() const { return m_lastReadError.load(); }
    void SetRemovalCallback(RemovalCallback callback);

    // Recording windows (opened through QDiskFileIO::Open).
    int32_t OpenFile(const std::string& name, QDiskFileIO* window, char mode);
    int32_t CloseFile(QDiskFileIO* window);

    // 0x8000000 + D from the ZRFS boot sector, or 0 when the sector is damaged
    // (ZrfsVolumeCheck) or D cannot be had.
    uint64_t ComputeTableOffset() const;
    uint64_t TableOffset() const { return m_tableOffset; }
    // What is wrong with the slot volume's boot record when the table could
    // not be located; empty otherwise.
    const std::string& LayoutProblem() const { return m_layoutProblem; }
    int PhysicalDiskNumber() const { return m_physicalDisk.load(); }
    uint32_t PartitionNumber() const { return m_partitionNumber; }
    char DriveLetter() const { return m_letter; }
    uint64_t DeviceSectors() const { return m_deviceSectors; }
    char FirstType() const { return m_firstType; }
    char SecondType() const { return m_secondType; }
    int32_t WriterCount() const;
    size_t OpenWindowCount() const;
    bool MonitorRunning() const { return IsRunning(); }

  private:
    struct IoListRecord {
        QDiskFileIO* window;
        char mode;
    };
    using Sector = std::array<uint8_t, 512>;

    void Run(QDiskSystem*) override;  // the presence monitor
    bool ProbeCard() const;
    uint32_t SlotWindowSize(const DirFileEntry& entry) const;
    int32_t FailInit(int32_t result);
    char ClassifyBootRecord(const Sector& record, bool second) const;
    bool CheckSignature(const Sector& record, char type, int which);

    Sector m_sector0{};
    Sector m_firstBoot{};
    Sector m_secondBoot{};
    char m_firstType = '0';
    char m_secondType = '0';
    bool m_sector0Valid = false;
    std::atomic<int> m_physicalDisk{-1};
    std::atomic<uint32_t> m_readFailures{0};
    std::atomic<int> m_lastReadError{0};
    uint32_t m_partitionNumber = 0;
    char m_letter = 0;
    // Keeps the letter on this card's image while mounted: the windows and
    // the presence monitor reach the disk by its number.
    DiskLease m_lease;
    uint64_t m_tableOffset = 0;
    std::string m_layoutProblem;
    uint64_t m_deviceSectors = 0;

    mutable std::mutex m_listMutex;  // entries, open windows, writer count
    std::vector<DirFileEntry> m_entries;
    std::vector<SlotTable::SkippedEntry> m_skipped;
    std::vector<IoListRecord> m_openWindows;
    int32_t m_writerCount = 0;

    std::mutex m_callbackMutex;
    RemovalCallback m_removalCallback;
};

}  // namespace zr
