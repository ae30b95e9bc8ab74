/*
 * Keeps one counted hold on a disk table entry and gives it back exactly once. Take asks the table
 * to count a holder and copies the entry. Release clears the table pointer before handing back
 * letter and generation, so a moved-from or already released lease does nothing.
 */
#include "platform/DiskLease.h"

#include <utility>

namespace zr {

DiskLease::DiskLease(DiskLease&& other) noexcept
    : m_table(std::exchange(other.m_table, nullptr)), m_entry(std::move(other.m_entry)) {}

DiskLease& DiskLease::operator=(DiskLease&& other) noexcept {
    if (this != &other) {
        // The old hold is given back before taking the other's, so no entry stays counted with no
        // lease left to release it.
        Release();
        m_table = std::exchange(other.m_table, nullptr);
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

DiskLease DiskLease::Take(DiskTable& table, char letter, int diskNumber) {
    DiskLease lease;
    // The table is set only when Hold found an entry, so an unknown letter or number yields a
    // lease whose Held() is false.
    if (table.Hold(letter, diskNumber, lease.m_entry)) lease.m_table = &table;
    return lease;
}

DiskLease DiskLease::ForLetter(char letter, DiskTable& table) {
    if (letter == 0) return DiskLease();
    return Take(table, letter, -1);
}

DiskLease DiskLease::ForDisk(int diskNumber, DiskTable& table) {
    if (diskNumber < 0) return DiskLease();
    return Take(table, 0, diskNumber);
}

void DiskLease::Release() {
    if (DiskTable* table = std::exchange(m_table, nullptr))
        table->Release(m_entry.letter, m_entry.generation);
    m_entry = DiskEntry();
}

}  // namespace zr
