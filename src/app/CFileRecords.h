#pragma once
// The window's table of file records: one per loaded recording, in
// catalogue order, grouped into clips by the core's clip builder, plus the
// current recording and how the last change moved it. No Qt and no widgets:
// the list and the grid read it, the window drives it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ZRFileInfo.h"
#include "player/ClipBuilder.h"

namespace zr::app {

class CFileRecords {
  public:
    enum MoveMode { kMoveNone = 0, kMoveSame = 1, kMoveBackward = 2, kMoveForward = 3 };

    // Builds the records from the facade's catalogue (First/Next). False
    // when the catalogue is empty; the table is then empty too.
    bool FillFromCatalogue();
    // Builds the records from catalogue entries (also what FillFromCatalogue uses).
    bool Fill(const std::vector<ZRFileInfo>& entries);
    // A reset: no records, no current recording.
    void Clear();

    int Count() const { return static_cast<int>(m_clips.records.size()); }
    bool Empty() const { return m_clips.records.empty(); }
    // Number of recordings - 1; -1 when nothing is loaded.
    int LastIndex() const { return Count() - 1; }
    const FileRecord& Record(int index) const {
        return m_clips.records.at(static_cast<size_t>(index));
    }
    const std::vector<FileRecord>& Records() const { return m_clips.records; }
    const ClipList& Clips() const { return m_clips; }
    int RowCount() const { return static_cast<int>(m_clips.rows.size()); }
    const ClipRow& Row(int row) const { return m_clips.rows.at(static_cast<size_t>(row)); }
    const std::vector<ClipRow>& Rows() const { return m_clips.rows; }

    // List row (clip) of recording `index`, -1 when out of range.
    int RowOfRecord(int index) const;
    // First recording (0-based) of list row `row`, -1 when out of range.
    int FirstRecordOfRow(int row) const;
    // Whether recordings a and b (0-based) belong to different clips.
    bool OtherClip(int a, int b) const;

    // 1-based current recording, 0 when none (1 after every fill).
    int CurFile() const { return m_curFile; }
    int MoveMode() const { return m_moveMode; }
    int MoveStep() const { return m_moveStep; }
    // Makes the 1-based recording `index` current; only when a recording is
    // current and index >= 0. Returns whether it did.
    bool CheckGridFileIndx(int index);
    // The engine moved on to recording `index` (0-based). Returns the old
    // 1-based current recording (0 when there was none, and nothing changed).
    int OnPlayNext(int index);
    // Moves the current recording on by one (UpdateFileFocus with advance).
    void Advance();

    // Texts of the list and the grid. The locked and damaged suffixes come
    // from the string table.
    static std::string IdText(const ClipRow& row, const std::string& lockedSuffix,
                              const std::string& damagedSuffix);
    static int ListPicture(const ClipRow& row);
    static std::string ResolutionText(const ClipRow& row);
    static std::string StartText(const ClipRow& row);
    // "%02d:%02d:%02d"; "" for a negative length.
    static std::string LengthText(int64_t seconds);
    // "%d MB", "1 MB" for 0; "" for a negative size.
    static std::string SizeText(int64_t megabytes);
    // "G%d-%d": clip + 1, position inside the clip.
    static std::string GridLabel(const FileRecord& r);
    // Start time; eight leading blanks leave room for the picture of
    // unmarked recordings.
    static std::string GridTimeText(const FileRecord& r);
    // Picture of a grid time cell (bitmap 165), -1 for none.
    static int GridPicture(const FileRecord& r);
    // "%Y/%m/%d %H:%M:%S" of a time in seconds, local time.
    static std::string FormatTime(int64_t seconds, const char* format = "%Y/%m/%d %H:%M:%S")
        __attribute__((format(strftime, 2, 0)));

  private:
    ClipList m_clips;
    int m_curFile = 0;
    int m_moveMode = kMoveNone;
    int m_moveStep = 0;
};

}  // namespace zr::app
