#pragma once
// The recordings that the grid and the file list both show: the window's
// file records and the clips marked for the group commands. The views read
// it and build their rows again when it announces new records; the marks
// live here rather than in a view, so the list, the group commands and the
// assistive tools all read the same ones.
#include <QObject>
#include <vector>

#include "engine/ZRFileInfo.h"

namespace zr::app {

class CFileRecords;

class CRecordModel : public QObject {
    Q_OBJECT
  public:
    explicit CRecordModel(CFileRecords& records, QObject* parent = nullptr);

    const CFileRecords& Records() const { return m_records; }

    // Builds the records from the facade's catalogue (First/Next); false
    // when it is empty, and the records are then empty too. No clip is marked.
    bool FillFromCatalogue();
    // Builds the records from catalogue entries.
    bool Fill(const std::vector<ZRFileInfo>& entries);
    // A reset: no records, no marks.
    void Clear();
    // The same records shown again (their texts in another language); the
    // marks stay.
    void Refresh();

    // Marks of the clips (list rows) for the group commands.
    bool Checked(int row) const;
    void SetChecked(int row, bool checked);
    std::vector<int> CheckedRows() const;

  signals:
    // The records were built again or cleared: the views rebuild their rows.
    void reset();
    // The mark of clip `row` changed.
    void checkChanged(int row, bool checked);

  private:
    void Rebuilt();

    CFileRecords& m_records;
    std::vector<bool> m_checked;
};

}  // namespace zr::app
