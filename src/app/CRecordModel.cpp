/*
 * Wraps the window's CFileRecords so the views share one copy and one set of clip marks. Fills and
 * clears go through Rebuilt, which resizes the marks to RowCount() entries, all unmarked, before
 * emitting reset. As a result, the marks already match the new rows when the views rebuild.
 */
#include "app/CRecordModel.h"

#include "app/CFileRecords.h"

namespace zr::app {

CRecordModel::CRecordModel(CFileRecords& records, QObject* parent)
    : QObject(parent), m_records(records) {
    m_checked.assign(static_cast<size_t>(m_records.RowCount()), false);
}

bool CRecordModel::FillFromCatalogue() {
    const bool filled = m_records.FillFromCatalogue();
    Rebuilt();
    return filled;
}

bool CRecordModel::Fill(const std::vector<ZRFileInfo>& entries) {
    const bool filled = m_records.Fill(entries);
    Rebuilt();
    return filled;
}

void CRecordModel::Clear() {
    m_records.Clear();
    Rebuilt();
}

// Emits reset without touching the records or the marks.
void CRecordModel::Refresh() {
    emit reset();
}

void CRecordModel::Rebuilt() {
    m_checked.assign(static_cast<size_t>(m_records.RowCount()), false);
    emit reset();
}

bool CRecordModel::Checked(int row) const {
    return row >= 0 && row < static_cast<int>(m_checked.size()) &&
           m_checked[static_cast<size_t>(row)];
}

// Out-of-range rows and unchanged marks are ignored without a signal, so checkChanged fires only
// on a real change.
void CRecordModel::SetChecked(int row, bool checked) {
    if (row < 0 || row >= static_cast<int>(m_checked.size())) return;
    if (m_checked[static_cast<size_t>(row)] == checked) return;
    m_checked[static_cast<size_t>(row)] = checked;
    emit checkChanged(row, checked);
}

std::vector<int> CRecordModel::CheckedRows() const {
    std::vector<int> rows;
    for (size_t r = 0; r < m_checked.size(); ++r)
        if (m_checked[r]) rows.push_back(static_cast<int>(r));
    return rows;
}

}  // namespace zr::app
