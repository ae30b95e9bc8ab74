#pragma once
// The disks the program knows: removable block devices found under /sys/block
// and card image files the user opened. Each gets a drive letter (D, E, ...)
// and a one-digit physical disk number, kept for as long as the program runs.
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
    // Registers an image file or a block device by path; returns its letter,
    // or 0 when the path is neither or the table is full.
    char RegisterSource(const std::string& path);

    std::optional<DiskEntry> FindByLetter(char letter) const;
    std::optional<DiskEntry> FindByDisk(int diskNumber) const;
    std::vector<DiskEntry> Entries() const;

  private:
    char RegisterImageLocked(const std::string& canonical);
    char RegisterBlockDeviceLocked(const std::string& disk);
    DiskEntry* FindByPathLocked(const std::string& diskPath);
    bool AssignLocked(DiskEntry& entry);

    SysBlock m_sys;
    std::string m_devRoot;
    mutable std::mutex m_mutex;
    std::vector<DiskEntry> m_entries;
};

}  // namespace zr
