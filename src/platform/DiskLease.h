#pragma once
// A hold on one entry of the disk table, for as long as its owner reaches the
// disk by letter or number: while any lease holds it, the letter is never
// given to another image. Movable, released on destruction.
#include <cstdint>

#include "platform/DiskTable.h"

namespace zr {

class DiskLease {
  public:
    DiskLease() = default;
    ~DiskLease() { Release(); }
    DiskLease(const DiskLease&) = delete;
    DiskLease& operator=(const DiskLease&) = delete;
    DiskLease(DiskLease&& other) noexcept;
    DiskLease& operator=(DiskLease&& other) noexcept;

    // Holds the entry of the drive letter, or of the physical disk number; an
    // unknown one gives a lease that holds nothing.
    static DiskLease ForLetter(char letter, DiskTable& table = DiskTable::Instance());
    static DiskLease ForDisk(int diskNumber, DiskTable& table = DiskTable::Instance());

    bool Held() const { return m_table != nullptr; }
    char Letter() const { return m_entry.letter; }
    int DiskNumber() const { return m_entry.diskNumber; }
    // The entry as it was when taken; it stays so while held.
    const DiskEntry& Entry() const { return m_entry; }
    void Release();

  private:
    static DiskLease Take(DiskTable& table, char letter, int diskNumber);

    DiskTable* m_table = nullptr;
    DiskEntry m_entry;
};

}  // namespace zr
