#pragma once
// Everything the reader knows about one opened recording. Created zero-filled
// by AVIDec::Open, freed by Close.
#include <cstdint>
#include <vector>

#include "container/AviLayout.h"
#include "container/MediaFormat.h"

namespace zr {

class FileIOInstance;

struct AVIReadState {
    struct MovieList {
        uint64_t offset = 0;  // first data byte (after the "movi" fourcc)
        uint64_t size = 0;    // list size - 4
    };

    FileIOInstance* file = nullptr;
    uint64_t fileSize = 0;
    uint32_t formType = 0;
    uint32_t lastStreamType = 0;
    avi::MainHeader mainHeader{};
    uint32_t frameMicros = 0;             // checked duration of a frame (see AVIDec::Open)
    avi::StreamHeaderCore videoHeader{};  // as read (the frame rectangle is not kept)
    avi::StreamHeaderCore audioHeader{};
    avi::BitmapInfoHeader bitmapInfo{};
    avi::WaveFormat waveFormat{};
    uint32_t odmlFrames = 0;
    std::vector<MovieList> movieLists;
    uint64_t waveDataOffset = 0;
    uint64_t waveDataSize = 0;
    VideoFormat videoFormat{};
    AudioFormat audioFormat{};

    // Read positions (byte offsets) for audio, video and sequential reading.
    uint64_t audioPos = 0;
    uint64_t videoPos = 0;
    uint64_t seqPos = 0;
    int32_t currentFrame = 0;
    int32_t dummyFrames = 0;
    int32_t audioCounter = 0;
    uint64_t audioBytes = 0;

    // The legacy index, held whole in memory, followed by the entries of the
    // extension RIFFs of a file larger than its first RIFF. Entries from
    // indexSegments[i].firstEntry on are relative to the movie list
    // indexSegments[i].movieList (before the first segment: list 0).
    struct IndexSegment {
        size_t firstEntry = 0;
        size_t movieList = 0;
    };
    struct ChunkPlace {
        uint64_t offset = 0;
        uint32_t size = 0;
    };
    std::vector<IndexSegment> indexSegments;
    std::vector<ChunkPlace> superIndexes;  // the streams' "indx" chunks
    bool hasIndex = false;                 // an "idx1" chunk was found (it may be empty)
    std::vector<avi::IndexEntry> index;
    uint64_t indexOffset = 0;
    uint32_t indexBytes = 0;
    size_t audioCursor = 0;
    size_t videoCursor = 0;
    size_t seqCursor = 0;

    bool hasStrd = false;
    uint8_t strd[136] = {};
};

}  // namespace zr
