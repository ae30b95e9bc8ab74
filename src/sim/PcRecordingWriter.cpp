/*
 * Writes a simulated recording to a PC AVI file in one pass. It writes a zeroed header
 * placeholder, then for each second the frame chunks and a sound chunk followed by its user block,
 * then idx1 unless the power is cut, then the vendor chunks. Last, it writes the real header over
 * the placeholder once all sizes are known. m_pos tracks the file offset through every Put, so the
 * index offsets and the RIFF and movi sizes come from it, and m_index gathers one entry per stream
 * chunk. Write resets both, so one writer can write several files in turn.
 */
#include "sim/PcRecordingWriter.h"

#include <algorithm>
#include <cstring>

#include "container/CardAviLayout.h"
#include "container/ZRAVIHeader.h"
#include "sim/AviHeaderBuilder.h"
#include "sim/RecordingSource.h"
#include "sim/SideDataGenerator.h"

namespace zr::sim {

PcRecordingWriter::~PcRecordingWriter() {
    if (m_file) std::fclose(m_file);
}

bool PcRecordingWriter::Put(const void* data, size_t size) {
    // A short write stops the whole && chain, and m_pos grows only after a successful write.
    if (size && std::fwrite(data, 1, size, m_file) != size) return false;
    m_pos += size;
    return true;
}

bool PcRecordingWriter::PutChunk(uint32_t id, const void* data, uint32_t size) {
    const avi::ChunkHeader head{id, size};
    return Put(&head, sizeof head) && Put(data, size);
}

bool PcRecordingWriter::AppendStreamChunk(uint32_t id, const std::vector<uint8_t>& data,
                                          uint32_t size, const std::vector<uint8_t>& userBlock) {
    // Index offsets are relative to the movi fourcc, and every chunk is flagged as a key frame.
    // The entry records the caller's `size`, which for frames is the padded length, while the
    // chunk header carries data.size().
    m_index.push_back(
        {id, avi::kIndexKeyFrame, static_cast<uint32_t>(m_pos - cardavi::kMoviFourccOffset), size});
    static const uint8_t kZeros[4] = {};
    // The zero bytes pad a frame up to `size`; for example, a 1001-byte frame with size 1004 gets
    // 3. Rounding to a multiple of 4 never adds more than 3, and kZeros holds 4. For sound the two
    // sizes are equal and nothing is added. The user block follows the chunk directly, outside its
    // declared size.
    return PutChunk(id, data.data(), static_cast<uint32_t>(data.size())) &&
           Put(kZeros, size - data.size()) && Put(userBlock.data(), userBlock.size());
}

bool PcRecordingWriter::WriteVendorChunks(const RecordingPlan& plan,
                                          const RecordingResult& result) {
    // Side data covers only the seconds actually completed, so in a power-cut file the GPS and
    // G-sensor records stop at its last whole second.
    const SideData side = SideDataGenerator(plan).Generate(result.seconds);
    ZRAVIHeader header{};
    std::memcpy(header.Tag, kBackupHeaderTag, 4);
    header.ResolutionCode = ResolutionCodeFor(plan.width, plan.height);
    header.FrameRate = static_cast<uint8_t>(plan.fps);
    std::memcpy(header.StartTime, plan.startTime.data(), 6);
    // The size in whole MiB, rounded down, of everything written so far: up to the end of idx1, or
    // of the movi data when the power was cut.
    header.SizeMB = static_cast<uint16_t>(m_pos >> 20);
    header.LockFlags = plan.lockFlags;
    // A file with no index is marked damaged and reports 0 total frames, the same rule the AVI
    // header below follows.
    header.Damaged = result.indexEntries == 0 ? 1 : 0;
    header.GroupKey = plan.groupKey;
    header.TotalFrames = result.indexEntries ? result.frames : 0;
    GSensorHead gsHead{static_cast<uint32_t>(side.gsensor.size()), {}};
    std::memcpy(gsHead.Axis, side.axis.data(), 3);
    auto size = [](const std::vector<uint8_t>& v) { return static_cast<uint32_t>(v.size()); };
    return PutChunk(vendor::kHeaderChunk, &header, sizeof header) &&
           PutChunk(vendor::kGpsChunk, side.gps.data(), size(side.gps)) &&
           PutChunk(vendor::kGSensorHeadChunk, &gsHead, sizeof gsHead) &&
           PutChunk(vendor::kGSensorChunk, side.gsensor.data(), size(side.gsensor)) &&
           PutChunk(vendor::kIqHeadChunk, side.iqHead.Bytes, sizeof side.iqHead.Bytes) &&
           PutChunk(vendor::kIqChunk, side.iq.data(), size(side.iq));
}

RecordingResult PcRecordingWriter::Write(const std::string& path, const RecordingPlan& plan) {
    RecordingResult result;
    m_index.clear();
    m_pos = 0;
    m_file = std::fopen(path.c_str(), "wb");
    RecordingSource source(plan);
    // If only the encoder fails to open, m_file stays open for the destructor to close, and an
    // empty file is left at `path`.
    if (!m_file || !source.Open()) {
        result.error = m_file ? "cannot open the MJPEG encoder" : "cannot create " + path;
        return result;
    }
    std::vector<uint8_t> header(AviHeaderBuilder::kHeaderBytes, 0);
    bool ok = Put(header.data(), header.size());
    // A file cut by a power loss ends in the middle of its last second.
    const uint32_t seconds = plan.powerLoss ? std::max(plan.seconds, 1u) - 1 : plan.seconds;
    RecordedSecond second;
    for (uint32_t s = 0; ok && s < seconds + (plan.powerLoss ? 1 : 0); ++s) {
        const bool cut = s == seconds;
        // A frameCount of 0 asks for a whole second. The cut second gets fps/2 frames, for example
        // 15 at 30 fps or 12 at 25, and never fewer than 1.
        ok = source.Second(s, second, cut ? std::max(plan.fps / 2, 1u) : 0);
        for (size_t i = 0; ok && i < second.frames.size(); ++i) {
            const auto& f = second.frames[i];
            // Rounded up to a multiple of 4, so 1001 becomes 1004; the largest padded size goes
            // into the stream info for the header.
            const auto padded = static_cast<uint32_t>((f.size() + 3) / 4 * 4);
            ok = AppendStreamChunk(avi::kVideoCompressed, f, padded, {});
            result.maxFrameBytes = std::max(result.maxFrameBytes, padded);
            result.frames += 1;
        }
        // The cut second stores no sound and does not count as a recorded second.
        if (ok && !cut) {
            ok = AppendStreamChunk(avi::kAudio, second.audio,
                                   static_cast<uint32_t>(second.audio.size()), second.userBlock);
            result.audioChunks += 1;
            result.seconds += 1;
        }
    }
    // Measured before idx1 is appended, so movi covers only the stream chunks.
    result.moviSize = static_cast<uint32_t>(m_pos - cardavi::kMoviFourccOffset);
    if (ok && !plan.powerLoss) {
        const auto bytes = static_cast<uint32_t>(m_index.size() * sizeof(avi::IndexEntry));
        ok = PutChunk(avi::kIdx1, m_index.data(), bytes);
        result.indexEntries = static_cast<uint32_t>(m_index.size());
    }
    // The RIFF chunk ends after idx1, and the vendor chunks follow outside it. The RIFF size
    // handed to the header is therefore this offset minus the 8-byte RIFF chunk header.
    const uint64_t riffEnd = m_pos;
    ok = ok && WriteVendorChunks(plan, result);

    AviStreamInfo info;
    info.width = plan.width;
    info.height = plan.height;
    info.fps = plan.fps;
    info.totalFrames = result.indexEntries ? result.frames : 0;
    info.audioRate = plan.audioRate;
    info.audioChunkBytes = plan.AudioChunkBytes();
    info.audioChunks = result.audioChunks;
    info.maxFrameBytes = result.maxFrameBytes;
    info.hasIndex = result.indexEntries != 0;
    info.sectorAligned = false;
    info.startTime = plan.startTime;
    info.groupKey = plan.groupKey;
    // Only the axis is needed here, and Generate(0) produces it without building any per-second
    // records.
    info.axis = SideDataGenerator(plan).Generate(0).axis;
    header = AviHeaderBuilder::Build(info, static_cast<uint32_t>(riffEnd - 8), result.moviSize);
    // Written last, over the zeroed placeholder at offset 0, once the RIFF and movi sizes and
    // counts are known.
    ok = ok && std::fseek(m_file, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), m_file) == header.size();
    // The file is closed even after a failure, and a failing close also fails the result. m_file
    // is cleared so the destructor does not close it a second time.
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    result.bytes = riffEnd;
    result.ok = ok;
    if (!ok) result.error = "write " + path + " failed";
    return result;
}

}  // namespace zr::sim
