#include "jobs/RepairJob.h"

#include <cstring>

#include "container/CardAviLayout.h"
#include "jobs/CSourceBoxCtx.h"
#include "jobs/CardVolumeGuard.h"
#include "platform/Trace.h"
#include "storage/ZrfsLayout.h"

namespace zr {
namespace {

constexpr uint32_t kSector = CJobCard::kSectorSize;
constexpr uint32_t kIndexFlags = avi::kIndexKeyFrame;  // 16
constexpr uint32_t kFirstMovieOffset = 4;              // chunk at byte 512, counted from "movi"
constexpr uint32_t kRecordingFrameRate = 30;
constexpr uint32_t kAudioBlocksPerSecond = 32;

// Whether H leaves the index sector on a sector boundary between the movie
// data and the side blocks; anything else would make the index land inside
// other data.
bool MoviSizeUsable(uint32_t moviSize) {
    const uint64_t indexSector = cardavi::IndexSectorOffset(moviSize);
    return moviSize >= 12 && indexSector % kSector == 0 &&
           indexSector + kSector <= cardavi::kIqBlockOffset;
}

}  // namespace

uint64_t RepairJob::ChunkStep(uint32_t size) {
    return (static_cast<uint64_t>(size) + 8 + kSector - 1) / kSector * kSector;
}

std::vector<uint32_t> RepairJob::SpreadOverSecond(uint32_t pending, uint32_t frameRate) {
    std::vector<uint32_t> slots;
    if (pending == 0 || pending >= frameRate) {
        for (uint32_t i = 0; i < pending; ++i) slots.push_back(i);
        return slots;
    }
    const uint64_t missing = frameRate - pending;
    // The running sum after r repeats is r x pending / missing; the source
    // moves on while the sum is beyond its (1-based) position, else it is
    // repeated and the sum grows. Kept in integers to stay exact.
    uint64_t repeats = 1;
    uint32_t source = 0;
    for (uint32_t slot = 0; slot < frameRate; ++slot) {
        slots.push_back(source);
        const uint32_t slotsLeft = frameRate - slot - 1;
        const uint32_t sourcesLeft = pending - source - 1;
        bool repeat = (static_cast<uint64_t>(source) + 1) * missing >= repeats * pending;
        if (sourcesLeft == 0) repeat = true;
        if (slotsLeft == sourcesLeft) repeat = false;
        if (repeat)
            ++repeats;
        else
            ++source;
    }
    return slots;
}

std::vector<RepairJob::Repaired> RepairJob::Results() const {
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    return m_results;
}

bool RepairJob::Run(CSourceBoxCtx& runner) {
    {
        std::lock_guard<std::mutex> lock(m_resultsMutex);
        m_results.clear();
    }
    // One unit per recording an entry names by its slot.
    uint64_t chosen = 0;
    for (const JobRecording& rec : runner.PlayList())
        for (const JobEntry& entry : runner.Jobs())
            if (rec.Located && entry.Slot == rec.SlotIndex) ++chosen;
    runner.BeginProgress(chosen);
    CardVolumeGuard volume;
    if (!volume.OpenAndDismount(runner.Host().DevicePath())) return false;
    if (!runner.Card().IsOpen()) {
        ZR_TRACE("RepairJob - the card is not open");
        return false;
    }
    bool stopped = false;
    uint32_t skipped = 0;
    for (const JobRecording& rec : runner.PlayList()) {
        ZR_TRACE("CSourceBoxCtx:%s", rec.Name.c_str());
        for (const JobEntry& entry : runner.Jobs()) {
            if (!rec.Located || entry.Slot != rec.SlotIndex) continue;
            if (!runner.IsRunning()) {
                stopped = true;
                break;
            }
            Repaired result;
            std::string why;
            const Step step = RepairRecording(runner, rec, result, why);
            if (step == Step::DeviceFailed) {
                runner.AddProblem(rec.Name + ": the card failed while it was repaired");
                runner.Card().Close();
                return false;
            }
            if (step == Step::Ok) {
                std::lock_guard<std::mutex> lock(m_resultsMutex);
                m_results.push_back(result);
            } else {
                runner.AddProblem(rec.Name + ": not repaired, nothing written: " + why);
                ++skipped;
            }
            runner.AddRecordingDone();
            runner.AdvanceProgress();
        }
        if (stopped) break;
    }
    volume.Close();
    // "Repair complete" only when every chosen recording was repaired.
    if (stopped) {
        runner.SetOutcome(JobOutcome::Stopped);
    } else if (skipped > 0) {
        runner.SetOutcome(JobOutcome::Incomplete);
    } else {
        runner.SetOutcome(JobOutcome::Succeeded);
        runner.Post(msg::kRepairDone);
    }
    runner.FinishJob();
    return true;
}

RepairJob::Step RepairJob::RepairRecording(CSourceBoxCtx& runner, const JobRecording& rec,
                                           Repaired& result, std::string& why) {
    CJobCard& card = runner.Card();
    const uint64_t s = rec.SlotBase;
    uint8_t header[kSector];
    if (!card.ReadAt(s, header, kSector)) return Step::DeviceFailed;
    const uint32_t moviSize = zrfs::Le32(header + cardavi::kMoviSizeOffset);
    if (!MoviSizeUsable(moviSize)) {
        why = "its movie list size " + std::to_string(moviSize) + " leaves no room for an index";
        return Step::Skipped;
    }
    result.Name = rec.Name;
    result.SlotIndex = rec.SlotIndex;
    // Only read until the whole index is known: a recording that yields no
    // frame, or whose index would not fit, is left exactly as it was.
    const uint64_t indexSector = s + cardavi::IndexSectorOffset(moviSize);
    std::vector<avi::IndexEntry> entries;
    if (!ScanMovieData(runner, rec, indexSector, entries, result)) return Step::DeviceFailed;
    if (result.VideoFrames == 0) {
        why = "no frame found in its movie data";
        return Step::Skipped;
    }
    result.IndexEntries = static_cast<uint32_t>(entries.size());
    const uint64_t indexBytes = 16ull * (entries.size() + 1);
    const uint64_t indexSectors = (indexBytes + kSector - 1) / kSector;
    if (indexSector + indexSectors * kSector > s + cardavi::kIqBlockOffset) {
        why = "its index would reach the side blocks";
        return Step::Skipped;
    }

    // What makes the recording valid again comes last: first the index
    // (behind the movie data, where no data are), then the stale G-sensor
    // block, then the header with the frame count. The GPS track stays.
    std::vector<uint8_t> index(indexSectors * kSector, 0);
    const avi::IndexEntry pseudo{avi::kVideoCompressed, kIndexFlags, avi::kIdx1,
                                 result.IndexEntries * 16};
    std::memcpy(index.data(), &pseudo, sizeof pseudo);
    std::memcpy(index.data() + sizeof pseudo, entries.data(), entries.size() * sizeof pseudo);
    for (uint64_t at = 0; at < index.size(); at += kSector)
        if (!card.WriteAt(indexSector + at, index.data() + at, kSector)) return Step::DeviceFailed;
    // The G-sensor block may hold a slot's earlier recording: not this one's.
    uint8_t* zeros = runner.ChunkBuffer();
    std::memset(zeros, 0, kGSensorBlockBytes);
    if (!card.WriteAt(s + cardavi::kGSensorBlockOffset, zeros, kGSensorBlockBytes))
        return Step::DeviceFailed;

    if (!card.ReadAt(s, header, kSector)) return Step::DeviceFailed;
    zrfs::PutLe32(header + cardavi::kTotalFramesOffset, result.VideoFrames);
    zrfs::PutLe32(header + cardavi::kVideoLengthOffset, result.VideoFrames);
    // The audio stream's length in ADPCM blocks, as the recorder counts them.
    const auto blocks = static_cast<uint64_t>(static_cast<double>(result.VideoFrames) /
                                              kRecordingFrameRate * kAudioBlocksPerSecond);
    for (int i = 0; i < 8; ++i)
        header[cardavi::kAudioLengthOffset + i] = static_cast<uint8_t>(blocks >> (8 * i));
    // A recording cut by a power loss has a RIFF chunk that ends with its
    // movie list; readers find the index only inside it.
    const uint64_t indexEnd =
        cardavi::IndexChunkOffset(moviSize) + 8ull + 16ull * result.IndexEntries;
    if (zrfs::Le32(header + cardavi::kRiffSizeOffset) < indexEnd - 8)
        zrfs::PutLe32(header + cardavi::kRiffSizeOffset, static_cast<uint32_t>(indexEnd - 8));
    if (!card.WriteAt(s, header, kSector)) return Step::DeviceFailed;
    runner.AddProgress(2 * kSector, index.size() + kGSensorBlockBytes + kSector);
    ZR_TRACE("RepairJob - %s: %u frames, %u audio chunks, %u index entries", rec.Name.c_str(),
             result.VideoFrames, result.AudioChunks, result.IndexEntries);
    return Step::Ok;
}

bool RepairJob::ScanMovieData(CSourceBoxCtx& runner, const JobRecording& rec, uint64_t indexSector,
                              std::vector<avi::IndexEntry>& entries, Repaired& result) {
    CJobCard& card = runner.Card();
    std::vector<avi::IndexEntry> pending;
    const uint32_t frameRate = rec.Header.FrameRate;
    uint32_t movieOffset = kFirstMovieOffset;
    uint64_t scan = rec.SlotBase + cardavi::kMovieDataOffset;
    const auto flushPending = [&]() {
        entries.insert(entries.end(), pending.begin(), pending.end());
        pending.clear();
    };
    for (;;) {
        uint8_t chunk[kSector];
        uint32_t id = 0, size = 0;
        if (scan + kSector <= indexSector) {
            if (!card.ReadAt(scan, chunk, kSector)) return false;
            runner.AddProgress(kSector, 0);
            id = zrfs::Le32(chunk);
            size = zrfs::Le32(chunk + 4);
        }
        const uint64_t step = ChunkStep(size);
        const bool known = id == avi::kVideoCompressed || id == avi::kAudio;
        // Chunks must end before the index sector, which the new index overwrites.
        if (!known || scan + step > indexSector) {
            ZR_TRACE("Not Find AVI_HEADER_VIDEO AND AVI_HEADER_AUDIO");
            // The last frame before the end was being written when power failed.
            if (!pending.empty() && pending.back().id == avi::kVideoCompressed) {
                pending.pop_back();
                result.VideoFrames -= 1;
            }
            flushPending();
            return true;
        }
        if (id == avi::kVideoCompressed) {
            pending.push_back({avi::kVideoCompressed, kIndexFlags, movieOffset, size});
            result.VideoFrames += 1;
        } else {
            if (frameRate >= kMinPaddedFrameRate && pending.size() < frameRate) {
                const auto slots =
                    SpreadOverSecond(static_cast<uint32_t>(pending.size()), frameRate);
                std::vector<avi::IndexEntry> padded;
                padded.reserve(slots.size());
                for (uint32_t from : slots) padded.push_back(pending[from]);
                result.VideoFrames += static_cast<uint32_t>(padded.size() - pending.size());
                pending = std::move(padded);
            }
            pending.push_back({avi::kAudio, kIndexFlags, movieOffset, size});
            result.AudioChunks += 1;
            result.AudioBytes += size;
            flushPending();
        }
        movieOffset += static_cast<uint32_t>(step);
        scan += step;
    }
}

}  // namespace zr
