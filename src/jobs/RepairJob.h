#pragma once
// Repair by group: rebuilds the index of card recordings from their movie
// data (a recording whose index was never written because the recorder lost
// power). For every recording of the play list whose slot index is the slot
// number of a job entry: the G-sensor block is invalidated, the movie data
// are scanned chunk by chunk from byte 512, seconds with fewer video frames
// than the frame rate are padded with repeated entries, the index is written
// after the movie list with its "idx1" pseudo-entry, and the header gets the
// frame count. Ends with 8033 ("Repair complete!!") and 8025.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "container/AviLayout.h"
#include "container/CardAviLayout.h"
#include "jobs/GroupJob.h"
#include "jobs/JobRecording.h"

namespace zr {

class CJobCard;

class RepairJob : public GroupJob {
  public:
    // Seconds are padded to the frame rate only from this rate on.
    static constexpr uint32_t kMinPaddedFrameRate = 21;
    // The G-sensor block's room up to the GPS block: the GPS track stays.
    static constexpr uint32_t kGSensorBlockBytes = cardavi::kGSensorBlockRoom;

    struct Repaired {
        std::string Name;
        uint32_t SlotIndex = 0;
        uint32_t VideoFrames = 0;  // written as total frames, repeats included
        uint32_t AudioChunks = 0;
        uint64_t AudioBytes = 0;
        uint32_t IndexEntries = 0;  // without the pseudo-entry
    };

    int32_t EventCode() const override { return AVI_EVENT_REPAIR_BY_GROUP; }
    const char* EventName() const override { return "AVI_EVENT_REPAIR_BY_GROUP"; }
    bool Run(CSourceBoxCtx& runner) override;

    // The recordings the last job repaired (copy; any thread).
    std::vector<Repaired> Results() const;

    // For each of the `frameRate` entries of a second that has `pending`
    // video frames (fewer than the rate), the pending frame it repeats: the
    // frameRate - pending missing entries are spread evenly, a repeat after
    // every pending / missing frames. With no frame or enough frames the
    // pending entries stay as they are.
    static std::vector<uint32_t> SpreadOverSecond(uint32_t pending, uint32_t frameRate);
    // The movie data a chunk of `size` data bytes takes: header and data
    // rounded up to whole sectors.
    static uint64_t ChunkStep(uint32_t size);

  private:
    enum class Step { Ok, Skipped, DeviceFailed };
    // Skipped (with the reason in why) writes nothing.
    Step RepairRecording(CSourceBoxCtx& runner, const JobRecording& rec, Repaired& result,
                         std::string& why);
    // Reads the movie data up to the index sector and builds the index
    // entries (seconds padded to the frame rate); false on a read failure.
    bool ScanMovieData(CSourceBoxCtx& runner, const JobRecording& rec, uint64_t indexSector,
                       std::vector<avi::IndexEntry>& entries, Repaired& result);

    mutable std::mutex m_resultsMutex;
    std::vector<Repaired> m_results;
};

}  // namespace zr
