#pragma once
// A stretch of a clip's time line as the frame ranges of its recordings,
// for the MP4 export: [from, to) in seconds from the clip's start, which may
// span several recordings.
#include <vector>

#include "jobs/ExportRequest.h"
#include "player/ClipBuilder.h"

namespace zr {

class ExportRange {
  public:
    // The length of a clip in seconds on its gap-free time line.
    static double ClipSeconds(const ClipList& clips, int clip);
    // Pieces of clip `clip` (0-based) for [from, to); `to` below 0 means the
    // clip's end. Empty when the clip does not exist or the range is empty.
    static std::vector<ExportPiece> Pieces(const ClipList& clips, int clip, double from, double to);
    // The clip time of frame `frame` of recording `recording`.
    static double ClipTime(const ClipList& clips, int recording, int frame);
};

}  // namespace zr
