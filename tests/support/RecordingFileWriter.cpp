/*
 * Builds a whole recording in one memory buffer, then writes it to the file in a single pass. A
 * list starts with a zero size that EndList fills in once its contents are known, so each
 * BeginList needs an EndList in nesting order: stream lists inside hdrl, and hdrl and movi inside
 * RIFF. Index offsets are taken while the movi chunks are appended. The vendor chunks follow the
 * closed RIFF chunk, outside its size.
 */
#include "support/RecordingFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "container/AviLayout.h"
#include "container/ZRAVIHeader.h"

namespace zr::test {
namespace {

// Appends v least significant byte first, as RIFF stores numbers, whatever the host byte order.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBytes(std::vector<uint8_t>& b, const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}

// Returns the offset of the size placeholder, which EndList needs later.
size_t BeginList(std::vector<uint8_t>& b, uint32_t id, uint32_t type) {
    Put32(b, id);
    const size_t at = b.size();
    Put32(b, 0);
    Put32(b, type);
    return at;
}
// The size counts everything after the size field, including the type code: a list holding only
// its type gets 4.
void EndList(std::vector<uint8_t>& b, size_t at) {
    Set32(b, at, static_cast<uint32_t>(b.size() - at - 4));
}
// Odd-sized data gets one pad byte that the size field does not count, so the next chunk starts at
// an even offset: a 1001-byte frame takes 1010 bytes with its header.
void Chunk(std::vector<uint8_t>& b, uint32_t id, const void* data, uint32_t size) {
    Put32(b, id);
    Put32(b, size);
    PutBytes(b, data, size);
    if (size & 1) b.push_back(0);
}

std::vector<uint8_t> Frame(uint32_t number, uint32_t minBytes) {
    std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xFE, 0, 6};
    Put32(f, number);
    f.resize(std::max<size_t>(64 + (number % 7) * 2, minBytes > 2 ? minBytes - 2 : 0), 0x55);
    f.push_back(0xFF);
    f.push_back(0xD9);
    return f;
}

}  // namespace

// Reads the four bytes at offset 6, where Frame put the number; beyond the start marker, no other
// part of the frame is checked.
int32_t RecordingFileWriter::FrameNumberOf(const uint8_t* data, int32_t size) {
    if (!data || size < 10 || data[0] != 0xFF || data[1] != 0xD8) return -1;
    uint32_t n = 0;
    std::memcpy(&n, data + 6, 4);
    return static_cast<int32_t>(n);
}

bool RecordingFileWriter::Write(const std::string& path, const RecordingSpec& spec) {
    using namespace avi;
    // At 10 fps for 3 seconds this gives 30 frames, numbered 0 to 29 across all seconds, because
    // the frame counter is never reset.
    const uint32_t frames = spec.fps * spec.seconds;
    std::vector<uint8_t> b;
    const size_t riff = BeginList(b, kRiff, kFormAvi);
    const size_t hdrl = BeginList(b, kList, kHdrl);
    MainHeader mh{};
    mh.microSecPerFrame = 1000000 / spec.fps;
    mh.totalFrames = frames;
    mh.streams = spec.audio ? 2 : 1;
    mh.width = spec.width;
    mh.height = spec.height;
    Chunk(b, kAvih, &mh, sizeof mh);
    const size_t vstrl = BeginList(b, kList, kStrl);
    StreamHeader vh{};
    vh.type = kVids;
    vh.handler = spec.handler;
    vh.scale = 1;
    vh.rate = spec.fps;
    vh.length = frames;
    Chunk(b, kStrh, &vh, sizeof vh);
    BitmapInfoHeader bi{};
    bi.size = 40;
    bi.width = static_cast<int32_t>(spec.width);
    bi.height = static_cast<int32_t>(spec.height);
    bi.planes = 1;
    bi.bitCount = 24;
    bi.compression = spec.handler;
    Chunk(b, kStrf, &bi, sizeof bi);
    EndList(b, vstrl);
    if (spec.audio) {
        const size_t astrl = BeginList(b, kList, kStrl);
        StreamHeader ah{};
        ah.type = kAuds;
        ah.scale = 1;
        ah.rate = 8080;
        // Set to the number of seconds, matching the one audio chunk written per second.
        ah.length = spec.seconds;
        Chunk(b, kStrh, &ah, sizeof ah);
        WaveFormat wf{17, 1, 8080, spec.audioChunkBytes, 256, 4};
        Chunk(b, kStrf, &wf, sizeof wf);
        EndList(b, astrl);
    }
    EndList(b, hdrl);

    const size_t movi = BeginList(b, kList, kMovi);
    // Index offsets count from the movi type code, four bytes past the size field that BeginList
    // returned.
    const size_t moviFourcc = movi + 4;
    std::vector<IndexEntry> index;
    uint32_t frame = 0;
    for (uint32_t s = 0; s < spec.seconds; ++s) {
        if (spec.audio) {
            std::vector<uint8_t> sound(spec.audioChunkBytes, static_cast<uint8_t>(s));
            // The entry is taken before the chunk is appended, so its offset points at the chunk's
            // id.
            index.push_back({kAudio, kIndexKeyFrame, static_cast<uint32_t>(b.size() - moviFourcc),
                             spec.audioChunkBytes});
            Put32(b, kAudio);
            Put32(b, spec.audioChunkBytes);
            PutBytes(b, sound.data(), sound.size());
            for (uint32_t u : spec.userDataSeconds) {
                if (u != s) continue;
                // Read through the index only: it sits between two chunks.
                Put32(b, kUserDataTag);
                const char text[] = "user";
                // A length byte of 5 (four letters and the terminating zero) and a zero byte come
                // before the text. A pad byte follows when the record leaves the buffer at an odd
                // size.
                b.push_back(sizeof text);
                b.push_back(0);
                PutBytes(b, text, sizeof text);
                if (b.size() & 1) b.push_back(0);
            }
        }
        for (uint32_t i = 0; i < spec.fps; ++i, ++frame) {
            const auto f = Frame(frame, spec.frameBytes);
            index.push_back({kVideoCompressed, kIndexKeyFrame,
                             static_cast<uint32_t>(b.size() - moviFourcc),
                             static_cast<uint32_t>(f.size())});
            Chunk(b, kVideoCompressed, f.data(), static_cast<uint32_t>(f.size()));
        }
    }
    EndList(b, movi);
    if (spec.withIndex)
        Chunk(b, kIdx1, index.data(), static_cast<uint32_t>(index.size() * sizeof(IndexEntry)));
    // Closed after everything inside it, so the RIFF size covers the headers, movi and the index
    // but not the vendor chunks below.
    EndList(b, riff);

    if (spec.headerBytes) {
        ZRAVIHeader h{};
        std::memcpy(h.Tag, kBackupHeaderTag, 4);
        h.ResolutionCode = spec.resolutionCode;
        h.FrameRate = static_cast<uint8_t>(spec.fps);
        std::memcpy(h.StartTime, spec.startTime.data(), 6);
        h.GroupKey = spec.groupKey;
        h.TotalFrames = spec.headerFrames ? spec.headerFrames : frames;
        Put32(b, vendor::kHeaderChunk);
        Put32(b, spec.headerBytes);
        // Only the first headerBytes bytes of the struct are written, so 32 gives the shorter old
        // form.
        PutBytes(b, &h, spec.headerBytes);
    }
    if (!spec.gps.empty()) {
        Put32(b, vendor::kGpsChunk);
        // Two records give a 64-byte chunk; each record is copied as given.
        Put32(b, static_cast<uint32_t>(spec.gps.size() * 32));
        for (const auto& g : spec.gps) PutBytes(b, g.data(), g.size());
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose runs even after a short write, so the handle is released. A failing close, which may
    // flush buffered data, also counts as failure.
    return std::fclose(f) == 0 && ok;
}

}  // namespace zr::test
