/*
 * Writes one recording into a card slot through a DiskHandle, at slot-relative offsets that
 * WriteAt turns into card offsets. Record resets the position to the start of movie data, then
 * records whole seconds, then the cut second if the plan asks for one, and finally calls Close.
 * The chain stops at the first step that fails, and that step's error is left in the result.
 * AppendChunk is the only code that advances m_pos and adds index entries, so the index written at
 * the close matches the runs on the card. The header sector is written last.
 */
#include "sim/CardRecordingWriter.h"

#include <algorithm>
#include <cstring>

#include "container/CardAviLayout.h"
#include "platform/DiskHandle.h"
#include "sim/AviHeaderBuilder.h"
#include "sim/RecordingSource.h"
#include "sim/SideDataGenerator.h"

namespace zr::sim {
namespace {

constexpr uint32_t kIndexFlags = avi::kIndexKeyFrame;  // the recorder marks every chunk 16
constexpr const char* kWriteError = "write to the card failed";

// Rounds up to whole alignment units. With 512: 700 gives 1024, 512 stays 512 and 0 stays 0.
uint64_t AlignUp(uint64_t n) {
    return (n + cardavi::kChunkAlignment - 1) / cardavi::kChunkAlignment * cardavi::kChunkAlignment;
}

}  // namespace

CardRecordingWriter::CardRecordingWriter(DiskHandle& card, uint64_t slotBase)
    : m_card(card), m_base(slotBase) {}

bool CardRecordingWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
    // The seek is from the start of the card. No write happens if the seek fails.
    return m_card.Seek(static_cast<int64_t>(m_base + offset), 0) && m_card.Write(data, size);
}

bool CardRecordingWriter::AppendChunk(uint32_t id, const std::vector<uint8_t>& data,
                                      const std::vector<uint8_t>& userBlock, size_t writeBytes) {
    // The user data sit directly behind the sound, inside the chunk's run.
    const uint64_t run = AlignUp(8 + data.size() + userBlock.size());
    // m_run is reused for every chunk, and assign zero-fills it, so the padding after the data is
    // always zero.
    m_run.assign(run, 0);
    // The declared chunk size counts only the data, so the user block lies past the chunk but
    // inside its run.
    const avi::ChunkHeader head{id, static_cast<uint32_t>(data.size())};
    std::memcpy(m_run.data(), &head, sizeof head);
    std::memcpy(m_run.data() + 8, data.data(), data.size());
    if (!userBlock.empty())
        std::memcpy(m_run.data() + 8 + data.size(), userBlock.data(), userBlock.size());
    // A cut write still covers whole sectors, as the card is written.
    const size_t toWrite = std::min<uint64_t>(run, AlignUp(std::min<uint64_t>(writeBytes, run)));
    if (!WriteAt(m_pos, m_run.data(), toWrite)) return false;
    // idx1 offsets are measured from the movi fourcc. A chunk that was only partly written still
    // gets an entry.
    m_index.push_back({id, kIndexFlags, static_cast<uint32_t>(m_pos - cardavi::kMoviFourccOffset),
                       static_cast<uint32_t>(data.size())});
    // The position moves by the full run even after a partial write, so the index sector lands
    // after the whole run.
    m_pos += run;
    return true;
}

bool CardRecordingWriter::FitsAnotherSecond(uint64_t secondBytes, uint32_t fps) const {
    // Counts the current entries plus fps + 2 more, and 16 bytes for the pseudo-entry that heads
    // the index.
    const uint64_t indexBytes = (m_index.size() + fps + 2) * sizeof(avi::IndexEntry) + 16;
    // The second, and then the index, must end at or before the IQ block, which is where the side
    // blocks begin.
    return m_pos + secondBytes + AlignUp(indexBytes) <= cardavi::kIqBlockOffset;
}

bool CardRecordingWriter::WriteIndex() {
    // The index sector begins with the pseudo-entry ("00dc", 16, "idx1", size):
    // its last 8 bytes are the "idx1" chunk head, the entries follow.
    const auto bytes = static_cast<uint32_t>(m_index.size() * sizeof(avi::IndexEntry));
    // Padded with zeros to whole sectors.
    std::vector<uint8_t> sectors(AlignUp(16 + bytes), 0);
    const avi::IndexEntry pseudo{avi::kVideoCompressed, kIndexFlags, avi::kIdx1, bytes};
    std::memcpy(sectors.data(), &pseudo, sizeof pseudo);
    std::memcpy(sectors.data() + 16, m_index.data(), bytes);
    // The index goes at m_pos without advancing it. Close relies on this when it works out where
    // the recording ends.
    return WriteAt(m_pos, sectors.data(), sectors.size());
}

bool CardRecordingWriter::WriteBlock(uint32_t offset, uint32_t magic, const uint8_t* head,
                                     uint32_t headSize, const std::vector<uint8_t>& data,
                                     uint32_t room) {
    // The data is cut to the room left after the head, so room must be at least headSize.
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(data.size(), room - headSize));
    std::vector<uint8_t> block(AlignUp(headSize + length), 0);
    std::memcpy(block.data(), &magic, 4);
    std::memcpy(block.data() + 4, &length, 4);
    // The first 8 bytes of head are replaced by the magic and length. With headSize 8 nothing else
    // is copied, so head may be null.
    if (headSize > 8) std::memcpy(block.data() + 8, head + 8, headSize - 8);
    std::memcpy(block.data() + headSize, data.data(), length);
    return WriteAt(offset, block.data(), block.size());
}

bool CardRecordingWriter::WriteSideBlocks(const RecordingPlan& plan, uint32_t seconds) {
    // Side data is generated for the whole seconds recorded. The three blocks are written in
    // order, stopping at the first failure.
    const SideData side = SideDataGenerator(plan).Generate(seconds);
    return WriteBlock(cardavi::kIqBlockOffset, cardavi::kIqMagic, side.iqHead.Bytes,
                      cardavi::kIqBlockHeadSize, side.iq, cardavi::kIqBlockRoom) &&
           WriteBlock(cardavi::kGSensorBlockOffset, cardavi::kGSensorMagic, nullptr,
                      cardavi::kBlockHeadSize, side.gsensor, cardavi::kGSensorBlockRoom) &&
           WriteBlock(cardavi::kGpsBlockOffset, cardavi::kGpsMagic, nullptr,
                      cardavi::kBlockHeadSize, side.gps, cardavi::kGpsBlockRoom);
}

bool CardRecordingWriter::RecordSeconds(const RecordingPlan& plan, RecordingSource& source,
                                        uint32_t seconds, RecordingResult& result) {
    RecordedSecond second;
    for (uint32_t s = 0; s < seconds; ++s) {
        if (!source.Second(s, second)) return Fail(result, "frame encoding failed");
        // The size of the whole second is measured first, so a second is written in full or not at
        // all.
        uint64_t bytes = AlignUp(8 + second.audio.size() + second.userBlock.size());
        for (const auto& f : second.frames) bytes += AlignUp(8 + f.size());
        // Leaving here returns true, so the recording closes normally with fewer seconds than
        // planned.
        if (!FitsAnotherSecond(bytes, plan.fps)) break;  // the slot is full: the recorder closes
        for (const auto& f : second.frames) {
            if (!AppendChunk(avi::kVideoCompressed, f, {})) return Fail(result, kWriteError);
            result.maxFrameBytes = std::max<uint32_t>(result.maxFrameBytes, f.size());
        }
        if (!AppendChunk(avi::kAudio, second.audio, second.userBlock))
            return Fail(result, kWriteError);
        result.frames += plan.fps;
        result.audioChunks += 1;
        result.seconds += 1;
    }
    return true;
}

bool CardRecordingWriter::RecordCutSecond(const RecordingPlan& plan, RecordingSource& source,
                                          RecordingResult& result) {
    // Half the second's frames, then one whose data only partly reached the card.
    const uint32_t half = std::max(plan.fps / 2, 1u);
    RecordedSecond second;
    if (!source.Second(result.seconds, second, half + 1))
        return Fail(result, "frame encoding failed");
    for (uint32_t i = 0; i < half; ++i) {
        if (!AppendChunk(avi::kVideoCompressed, second.frames[i], {}))
            return Fail(result, kWriteError);
        result.maxFrameBytes = std::max<uint32_t>(result.maxFrameBytes, second.frames[i].size());
    }
    // The cut frame is counted neither in frames nor in maxFrameBytes. No audio chunk is written
    // and seconds does not grow.
    result.frames += half;
    const auto& cut = second.frames[half];
    // Only the 8-byte head and a third of the data are asked for, rounded up to whole sectors.
    if (!AppendChunk(avi::kVideoCompressed, cut, {}, 8 + cut.size() / 3))
        return Fail(result, kWriteError);
    return true;
}

bool CardRecordingWriter::Close(const RecordingPlan& plan, RecordingResult& result) {
    // Measured from the list start, not from after its size field, so the list reaches 8 bytes
    // past the last run. That is exactly where the idx1 head inside the pseudo-entry begins.
    result.moviSize = static_cast<uint32_t>(m_pos - cardavi::kMoviListOffset);
    AviStreamInfo info;
    info.width = plan.width;
    info.height = plan.height;
    info.fps = plan.fps;
    info.audioRate = plan.audioRate;
    info.audioChunkBytes = plan.AudioChunkBytes();
    info.maxFrameBytes = result.maxFrameBytes;
    info.startTime = plan.startTime;
    info.groupKey = plan.groupKey;
    // The axis bytes come from side data generated for zero seconds.
    info.axis = SideDataGenerator(plan).Generate(0).axis;
    // After a power loss the totals stay 0 and the header has no index flag.
    uint64_t end = m_pos + 8;  // the movi list ends 8 bytes into the sector after the data
    if (!plan.powerLoss) {
        if (!WriteIndex() || !WriteSideBlocks(plan, result.seconds))
            return Fail(result, kWriteError);
        result.indexEntries = static_cast<uint32_t>(m_index.size());
        info.totalFrames = result.frames;
        info.audioChunks = result.audioChunks;
        info.hasIndex = true;
        // The recording ends with the last index entry. For example, 10 seconds at 25 fps give 260
        // entries, so it ends at m_pos + 16 + 260 x 16.
        end = m_pos + 16 + result.indexEntries * sizeof(avi::IndexEntry);
    }
    // The header goes last: until then the slot holds no finished recording.
    const auto header =
        AviHeaderBuilder::Build(info, static_cast<uint32_t>(end - 8), result.moviSize);
    if (!WriteAt(0, header.data(), header.size())) return Fail(result, kWriteError);
    result.bytes = end;
    return true;
}

bool CardRecordingWriter::Fail(RecordingResult& result, const char* error) {
    // Returns false so callers can return its result directly.
    result.error = error;
    return false;
}

RecordingResult CardRecordingWriter::Record(const RecordingPlan& plan) {
    RecordingResult result;
    // Resetting the position and index lets one writer record again from a clean start.
    m_pos = cardavi::kMovieDataOffset;
    m_index.clear();
    RecordingSource source(plan);
    if (!source.Open()) {
        Fail(result, "cannot open the MJPEG encoder");
        return result;
    }
    // With a power loss the last planned second becomes the cut one: 10 seconds give 9 whole
    // seconds. A plan of 0 seconds gives 0 whole seconds.
    const uint32_t wholeSeconds = plan.powerLoss ? std::max(plan.seconds, 1u) - 1 : plan.seconds;
    // The && chain runs the steps in order and skips Close once any earlier step fails.
    result.ok = RecordSeconds(plan, source, wholeSeconds, result) &&
                (!plan.powerLoss || RecordCutSecond(plan, source, result)) && Close(plan, result);
    return result;
}

}  // namespace zr::sim
