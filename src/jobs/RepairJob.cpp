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
constexpr uint32_t kEntriesPerSector = kSector / sizeof(avi::IndexEntry);  // 32
constexpr uint32_t kIndexFlags = avi::kIndexKeyFrame;                      // 16
constexpr uint32_t kFirstMovieOffset = 4;  // chunk at byte 512, counted from "movi"
constexpr uint32_t kRecordingFrameRate = 30;
constexpr uint32_t kAudioBlocksPerSecond = 32;

// Collects index entries sector by sector and writes each full sector at the
// next index position. Slot 0 of the first sector is kept for the pseudo-entry.
class IndexSectorWriter {
  public:
    IndexSectorWriter(CJobCard& card, uint64_t firstSector, uint64_t limit)
        : m_card(card), m_position(firstSector), m_limit(limit) {}

    bool Add(const avi::IndexEntry& e) {
        std::memcpy(m_sector + m_used * sizeof e, &e, sizeof e);
        ++m_entries;
        return ++m_used < kEntriesPerSector || Flush();
    }
    // Writes the sector in progress; later slots of it stay zero.
    bool Flush() {
        if (m_position + kSector > m_limit) {
            ZR_TRACE("RepairJob - the index would reach the side blocks");
            return false;
        }
        if (!m_card.WriteAt(m_position, m_sector, kSector)) return false;
        m_position += kSector;
        m_used = 0;
        std::memset(m_sector, 0, sizeof m_sector);
        return true;
    }
    bool HasUnwritten() const { return m_used > 0; }
    uint32_t Entries() const { return m_entries; }

  private:
    CJobCard& m_card;
    uint64_t m_position;
    uint64_t m_limit;
    uint8_t m_sector[kSector] = {};
    uint32_t m_used = 1;  // the pseudo-entry's place
    uint32_t m_entries = 0;
};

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
    runner.Post(msg::kJobProgress);
    CardVolumeGuard volume;
    if (!volume.OpenAndDismount(runner.Host().DevicePath())) return false;
    if (!runner.Card().IsOpen()) {
        ZR_TRACE("RepairJob - the card is not open");
        return false;
    }
    bool stopped = false;
    for (const JobRecording& rec : runner.PlayList()) {
        ZR_TRACE("CSourceBoxCtx:%s", rec.Name.c_str());
        for (const JobEntry& entry : runner.Jobs()) {
            if (!rec.Located || entry.Slot != rec.SlotIndex) continue;
            if (!runner.IsRunning()) {
                stopped = true;
                break;
            }
            Repaired result;
            const Step step = RepairRecording(runner, rec, result);
            if (step == Step::DeviceFailed) {
                runner.Card().Close();
                return false;
            }
            if (step == Step::Ok) {
                std::lock_guard<std::mutex> lock(m_resultsMutex);
                m_results.push_back(result);
            }
            runner.AddRecordingDone();
            runner.Post(msg::kJobProgress);
        }
        if (stopped) break;
    }
    volume.Close();
    runner.SetOutcome(stopped ? JobOutcome::Stopped : JobOutcome::Succeeded);
    runner.Post(msg::kRepairDone);
    runner.FinishJob();
    return true;
}

RepairJob::Step RepairJob::RepairRecording(CSourceBoxCtx& runner, const JobRecording& rec,
                                           Repaired& result) {
    CJobCard& card = runner.Card();
    const uint64_t s = rec.SlotBase;
    uint8_t header[kSector];
    if (!card.ReadAt(s, header, kSector)) return Step::DeviceFailed;
    const uint32_t moviSize = zrfs::Le32(header + cardavi::kMoviSizeOffset);
    if (!MoviSizeUsable(moviSize)) {
        ZR_TRACE("RepairJob - %s: movie list size %u leaves no room for an index", rec.Name.c_str(),
                 moviSize);
        return Step::Skipped;
    }
    // The G-sensor block may hold a slot's earlier recording: not this one's.
    uint8_t* zeros = runner.ChunkBuffer();
    std::memset(zeros, 0, kGSensorBlockBytes);
    if (!card.WriteAt(s + cardavi::kGSensorBlockOffset, zeros, kGSensorBlockBytes))
        return Step::DeviceFailed;
    runner.AddProgress(kSector, kGSensorBlockBytes);

    // Chunks must end before the index sector, which the new index overwrites.
    const uint64_t indexSector = s + cardavi::IndexSectorOffset(moviSize);
    IndexSectorWriter index(card, indexSector, s + cardavi::kIqBlockOffset);
    std::vector<avi::IndexEntry> pending;
    const uint32_t frameRate = rec.Header.FrameRate;
    uint32_t movieOffset = kFirstMovieOffset;
    uint64_t scan = s + cardavi::kMovieDataOffset;
    result.Name = rec.Name;
    result.SlotIndex = rec.SlotIndex;

    const auto flushPending = [&]() {
        for (const avi::IndexEntry& e : pending)
            if (!index.Add(e)) return false;
        pending.clear();
        return true;
    };
    for (;;) {
        uint8_t chunk[kSector];
        uint32_t id = 0, size = 0;
        if (scan + kSector <= indexSector) {
            if (!card.ReadAt(scan, chunk, kSector)) return Step::DeviceFailed;
            runner.AddProgress(kSector, 0);
            id = zrfs::Le32(chunk);
            size = zrfs::Le32(chunk + 4);
        }
        const uint64_t step = ChunkStep(size);
        const bool known = id == avi::kVideoCompressed || id == avi::kAudio;
        if (!known || scan + step > indexSector) {
            ZR_TRACE("Not Find AVI_HEADER_VIDEO AND AVI_HEADER_AUDIO");
            // The last frame before the end was being written when power failed.
            if (!pending.empty() && pending.back().id == avi::kVideoCompressed) {
                pending.pop_back();
                result.VideoFrames -= 1;
            }
            if (!flushPending() || (index.HasUnwritten() && !index.Flush()))
                return Step::DeviceFailed;
            break;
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
            if (!flushPending()) return Step::DeviceFailed;
        }
        movieOffset += static_cast<uint32_t>(step);
        scan += step;
    }
    result.IndexEntries = index.Entries();

    // The pseudo-entry heads the index: its last 8 bytes are the "idx1" chunk header.
    uint8_t first[kSector];
    if (!card.ReadAt(indexSector, first, kSector)) return Step::DeviceFailed;
    const avi::IndexEntry pseudo{avi::kVideoCompressed, kIndexFlags, avi::kIdx1,
                                 result.IndexEntries * 16};
    std::memcpy(first, &pseudo, sizeof pseudo);
    if (!card.WriteAt(indexSector, first, kSector)) return Step::DeviceFailed;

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
    runner.AddProgress(2 * kSector, (result.IndexEntries + 1) * 16 + 2 * kSector);
    ZR_TRACE("RepairJob - %s: %u frames, %u audio chunks, %u index entries", rec.Name.c_str(),
             result.VideoFrames, result.AudioChunks, result.IndexEntries);
    return Step::Ok;
}

}  // namespace zr
