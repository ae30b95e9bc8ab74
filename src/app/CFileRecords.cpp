/*
 * Holds the clip list built from the recording catalogue and tracks the current recording as a
 * 1-based number in m_curFile, with 0 meaning none. Fill and Clear reset that number together with
 * the move mode and step, which CheckGridFileIndx, OnPlayNext and Advance then update. The static
 * helpers turn a clip row or a record into the texts and picture numbers that the file list and
 * the grid show.
 */
#include "app/CFileRecords.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "engine/RecordingTime.h"
#include "player/ZR.h"

namespace zr::app {

bool CFileRecords::FillFromCatalogue() {
    std::vector<ZRFileInfo> entries;
    int status = 0;
    // Each entry is copied into the vector before the walk moves to the next.
    for (const ZRFileInfo* e = facade::First(&status); e; e = facade::Next(e))
        entries.push_back(*e);
    return Fill(entries);
}

bool CFileRecords::Fill(const std::vector<ZRFileInfo>& entries) {
    m_clips = BuildClips(entries);
    m_moveMode = kMoveNone;
    m_moveStep = 0;
    // The first recording becomes current whenever there is any; an empty catalogue leaves none
    // and Fill returns false.
    m_curFile = m_clips.records.empty() ? 0 : 1;
    return !m_clips.records.empty();
}

void CFileRecords::Clear() {
    m_clips = ClipList{};
    m_curFile = 0;
    m_moveMode = kMoveNone;
    m_moveStep = 0;
}

int CFileRecords::RowOfRecord(int index) const {
    // Out-of-range indexes give -1 rather than reading past the table.
    if (index < 0 || index >= Count()) return -1;
    return Record(index).clip;
}

int CFileRecords::FirstRecordOfRow(int row) const {
    if (row < 0 || row >= RowCount()) return -1;
    return Row(row).firstRecord;
}

bool CFileRecords::OtherClip(int a, int b) const {
    // Any index outside the table makes the answer false, never an error.
    if (a < 0 || b < 0 || a >= Count() || b >= Count()) return false;
    return Record(a).clip != Record(b).clip;
}

bool CFileRecords::CheckGridFileIndx(int index) {
    // Does nothing and returns false while no recording is current.
    if (m_curFile == 0 || index < 0) return false;
    if (index == m_curFile) {
        m_moveMode = kMoveSame;
        m_moveStep = 0;
    } else if (index > m_curFile) {
        m_moveMode = kMoveForward;
        // Worked example: with m_curFile 3 and index 5, the mode is forward with step 2 and 5
        // becomes current.
        m_moveStep = index - m_curFile;
    } else {
        m_moveMode = kMoveBackward;
        m_moveStep = m_curFile - index;
    }
    m_curFile = index;
    return true;
}

int CFileRecords::OnPlayNext(int index) {
    const int old = m_curFile;
    // The engine only names recordings it has; a stale index of an earlier
    // list must not point past this table.
    if (old <= 0 || index < 0 || index >= Count()) return 0;
    // The 0-based index becomes the 1-based current number, so index 4 makes recording 5 current;
    // the previous number is returned.
    m_curFile = index + 1;
    return old;
}

void CFileRecords::Advance() {
    // Stops at the last record and does nothing while none is current.
    if (m_curFile >= 1 && m_curFile < Count()) ++m_curFile;
}

std::string CFileRecords::IdText(const ClipRow& row, const std::string& lockedSuffix,
                                 const std::string& damagedSuffix) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", row.clip + 1);
    // A locked row takes the locked suffix even if it is also damaged; clip 4 shows as "005" plus
    // the suffix.
    if (row.locked) return number + lockedSuffix;
    if (row.damaged) return number + damagedSuffix;
    return number;
}

int CFileRecords::ListPicture(const ClipRow& row) {
    if (row.locked) return 1;
    if (row.damaged) return 2;
    return 0;
}

std::string CFileRecords::ResolutionText(const ClipRow& row) {
    return ResolutionName(row.resolution);
}

std::string CFileRecords::StartText(const ClipRow& row) {
    return FormatTime(row.chainStart);
}

std::string CFileRecords::LengthText(int64_t seconds) {
    if (seconds < 0) return {};
    char text[48];
    // Hours are not wrapped, so 3725 seconds gives "01:02:05" and 90000 gives "25:00:00".
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d", seconds / 3600,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string CFileRecords::SizeText(int64_t megabytes) {
    if (megabytes < 0) return {};
    char text[32];
    // A size of 0 is shown as "1 MB"; negative sizes give an empty text.
    std::snprintf(text, sizeof text, "%" PRId64 " MB", megabytes == 0 ? int64_t{1} : megabytes);
    return text;
}

std::string CFileRecords::GridLabel(const FileRecord& r) {
    char text[32];
    std::snprintf(text, sizeof text, "G%d-%d", r.clip + 1, r.positionInClip);
    return text;
}

std::string CFileRecords::GridTimeText(const FileRecord& r) {
    const bool marked = r.Locked() || r.damaged;
    // Marked records get a single leading space, others eight, around the time written with two
    // spaces between date and clock.
    return (marked ? " " : "        ") + FormatTime(r.startTime, "%Y/%m/%d  %H:%M:%S") + " ";
}

int CFileRecords::GridPicture(const FileRecord& r) {
    const bool bit1 = (r.lockFlags & 0x02) != 0;
    const bool bit3 = (r.lockFlags & 0x08) != 0;
    // Both bits set give 5, one alone gives 3 or 4, and only then does damage give 2; -1 means no
    // picture.
    if (bit1 && bit3) return 5;
    if (bit1) return 3;
    if (bit3) return 4;
    if (r.damaged) return 2;
    return -1;
}

std::string CFileRecords::FormatTime(int64_t seconds, const char* format) {
    // The format is checked at the callers (the attribute on the declaration).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return FormatLocalTime(seconds, format);
#pragma GCC diagnostic pop
}

}  // namespace zr::app
