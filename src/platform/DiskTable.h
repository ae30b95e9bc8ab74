#pragma once
// The disks the program knows: removable block devices found under /sys/block
// and card image files the user opened. Each gets a drive letter (D, E, ...)
// and a one-digit physical disk number. A device keeps its letter for as long
// as the program runs. An image keeps its letter while anything holds it (a
// DiskLease: the mounted card, a job's card, a card operation, the player's
// card source); once nobody does, the letter may pass to another image when
// all ten are taken, so a session can go through any number of card images.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/SysBlock.h"

namespace zr {

enum class DriveType { Removable, Fixed, Ram, Other };

struct DiskEntry {
    char letter = 0;
    int diskNumber = -1;
    std::string diskPath;     // the whole device, or the image file
    std::string volumePath;   // first partition, or the whole device/image without a table
    int partitionNumber = 0;  // 0: the volume is the whole disk
    bool isImage = false;
    bool present = true;  // false once a device vanished (its letter stays reserved)
    DriveType type = DriveType::Removable;
    std::string label;  // model text for display
    // Counts the times the letter passed to another image: a lease taken
    // under one generation never reaches the file of a later one.
    uint32_t generation = 0;
    int holders = 0;  // leases held on the entry
};

class DiskTable {
  public:
    static constexpr char kFirstLetter = 'D';
    static constexpr char kLastLetter = 'Z';
    static constexpr int kMaxDisks = 10;

    static DiskTable& Instance();

    explicit DiskTable(std::string sysRoot = "/sys", std::string devRoot = "/dev");

    // Enumerates removable block devices; known ones keep letter and number.
    // Returns the letters of the devices that were present and are gone.
    std::vector<char> Refresh();
    // Why RegisterSource gave no letter.
    enum class Refusal { None, NotADisk, AllInUse };
    // Registers an image file or a block device by path; returns its letter,
    // or 0 when the path is neither or all letters are in use (every one a
    // device, or an image somebody holds).
    char RegisterSource(const std::string& path, Refusal* refusal = nullptr);

    std::optional<DiskEntry> FindByLetter(char letter) const;
    std::optional<DiskEntry> FindByDisk(int diskNumber) const;
    std::vector<DiskEntry> Entries() const;

  private:
    friend class DiskLease;
    // Holds the entry (see DiskLease): false when there is none.
    bool Hold(char letter, int diskNumber, DiskEntry& held);
    void Release(char letter, uint32_t generation);

    char RegisterPath(const std::string& path, Refusal& why);
    char RegisterImageLocked(const std::string& canonical);
    char RegisterBlockDeviceLocked(const std::string& disk);
    DiskEntry* FindByPathLocked(const std::string& diskPath);
    // Places a new entry: a free letter, else the letter of the image that
    // nobody holds and that was used longest ago. Null when all are in use.
    DiskEntry* AssignLocked(DiskEntry entry);
    DiskEntry* ReclaimableLocked();
    void TouchLocked(DiskEntry& entry);

    SysBlock m_sys;
    std::string m_devRoot;
    mutable std::mutex m_mutex;
    std::vector<DiskEntry> m_entries;
    std::vector<uint64_t> m_lastUse;  // per entry, in m_entries order
    uint64_t m_useClock = 0;
};

}  // namespace zr
