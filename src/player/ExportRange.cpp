/*
 * Maps clip time to recording frames. A record's place in its clip is its chainStart minus the
 * row's, plus frame / rate, with 30 used for a rate of 0. Pieces cuts [from, to) into
 * per-recording frame ranges using that mapping.
 */
#include "player/ExportRange.h"

#include <algorithm>
#include <cmath>

namespace zr {
namespace {

int RateOf(const FileRecord& r) {
    return r.frameRate > 0 ? r.frameRate : 30;
}

// Seconds of recording `r` from its clip's start.
double Offset(const ClipList& clips, const FileRecord& r) {
    return static_cast<double>(r.chainStart - clips.rows[static_cast<size_t>(r.clip)].chainStart);
}

}  // namespace

double ExportRange::ClipSeconds(const ClipList& clips, int clip) {
    if (clip < 0 || clip >= static_cast<int>(clips.rows.size())) return 0;
    const ClipRow& row = clips.rows[static_cast<size_t>(clip)];
    if (row.recordCount <= 0) return 0;
    const FileRecord& last =
        clips.records[static_cast<size_t>(row.firstRecord + row.recordCount - 1)];
    // Uses the last record's exact frame length rather than its whole-second chainEnd.
    return Offset(clips, last) + static_cast<double>(last.frames) / RateOf(last);
}

double ExportRange::ClipTime(const ClipList& clips, int recording, int frame) {
    if (recording < 0 || recording >= static_cast<int>(clips.records.size())) return 0;
    const FileRecord& r = clips.records[static_cast<size_t>(recording)];
    return Offset(clips, r) + static_cast<double>(frame) / RateOf(r);
}

std::vector<ExportPiece> ExportRange::Pieces(const ClipList& clips, int clip, double from,
                                             double to) {
    std::vector<ExportPiece> pieces;
    if (clip < 0 || clip >= static_cast<int>(clips.rows.size())) return pieces;
    if (to < 0) to = ClipSeconds(clips, clip);
    from = std::max(0.0, from);
    // This test also rejects a NaN bound.
    if (!(to > from)) return pieces;
    const ClipRow& row = clips.rows[static_cast<size_t>(clip)];
    for (int i = row.firstRecord; i < row.firstRecord + row.recordCount; ++i) {
        const FileRecord& r = clips.records[static_cast<size_t>(i)];
        const int rate = RateOf(r);
        const double offset = Offset(clips, r);
        // Frame f shows clip time offset + f / rate; take the frames whose
        // time lies in [from, to).
        const double first = std::ceil((from - offset) * rate - 1e-6);
        const double end = std::ceil((to - offset) * rate - 1e-6);
        const auto lo =
            static_cast<uint32_t>(std::clamp(first, 0.0, static_cast<double>(r.frames)));
        const auto hi = static_cast<uint32_t>(std::clamp(end, 0.0, static_cast<double>(r.frames)));
        // Records outside the range clamp to an empty range and add no piece.
        if (hi > lo) pieces.push_back({i, lo, hi});
    }
    return pieces;
}

}  // namespace zr
