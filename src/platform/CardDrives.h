#pragma once
// Which drives of the disk table count as cards to offer: the one rule behind
// the source dialog's and the toolbox's drive lists, the window's search for
// a card at start-up and the command line's `drives`.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DiskTable.h"

namespace zr {

class CardDrives {
  public:
    // Present removable card readers and RAM disks (never a drive A) and the
    // card images opened so far. A fixed disk opened by its path, a reader
    // without a card and a vanished device are left out.
    static bool Offered(const DiskEntry& entry);
    // The start-up search asks the offered readers only: an image is opened by
    // the user's own choice, never by the search.
    static bool SearchedAtStartUp(const DiskEntry& entry);

    // The offered entries of `entries`, in their order (the table's).
    static std::vector<DiskEntry> Offered(const std::vector<DiskEntry>& entries);
    // The drive roots ("E:") the start-up search asks, in the table's order.
    static std::vector<std::string> StartUpRoots(const std::vector<DiskEntry>& entries);

    // `table` refreshed, then its offered entries.
    static std::vector<DiskEntry> Discover(DiskTable& table = DiskTable::Instance());
    // `table` refreshed, then the roots the start-up search asks.
    static std::vector<std::string> DiscoverForStartUp(DiskTable& table = DiskTable::Instance());

    // "E:" for drive E.
    static std::string Root(char letter);
    // The medium's size: the image file's, or the device's as /sys tells it
    // under `sysRoot`; 0 when unknown.
    static uint64_t SizeBytes(const DiskEntry& entry, const std::string& sysRoot = "/sys");
    // "/dev/sdb  7.4 GiB  Model" or "card.img  8.0 GiB": the device or image
    // by its name (drive letters are internal), its size when known, and a
    // reader's model.
    static std::string Describe(const DiskEntry& entry, const std::string& sysRoot = "/sys");
    // "7.4 GiB": one decimal, a point whatever the locale.
    static std::string SizeText(uint64_t bytes);
};

}  // namespace zr
