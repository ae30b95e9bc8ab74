#include "container/AVIDec.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "container/AviExtensionIndex.h"
#include "platform/Trace.h"
#include "storage/FileIOInstance.h"

namespace zr {
namespace {

bool IsVideoId(uint32_t id) {
    return id == avi::kVideoCompressed || id == avi::kVideoUncompressed;
}
bool IsAudioId(uint32_t id) {
    return id == avi::kAudio;
}
bool IsStreamId(uint32_t id) {
    return IsVideoId(id) || IsAudioId(id);
}

// Sizes above this are not chunks but damage (other than the known ids).
constexpr uint32_t kMaxPlainChunkSize = 0x77FFFFFF;
constexpr int64_t kNanosPerSecond = 1000000000;

// frames x microseconds per frame in nanoseconds; damaged headers saturate
// instead of overflowing.
int64_t FrameNanos(int64_t frames, uint32_t microSecPerFrame) {
    const __int128 nanos = static_cast<__int128>(frames) * microSecPerFrame * 1000;
    constexpr int64_t kMax = INT64_MAX;
    if (nanos > kMax) return kMax;
    if (nanos < -kMax) return -kMax;
    return static_cast<int64_t>(nanos);
}

bool FormatCarriesData(int32_t id) {
    return id == kVideoMjpeg || id == kVideoJpeg || id == kVideoH264;
}

// Key-frame flag of an H.264 frame from the first NAL unit that decides it.
uint32_t H264KeyFlags(const uint8_t* data, uint32_t size) {
    for (uint32_t i = 0; i + 4 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 0 || data[i + 3] != 1) continue;
        const uint8_t nal = data[i + 4];
        if (nal & 0x80) return 0;
        const uint8_t type = nal & 0x1F;
        if (type == 5 && (nal & 0x60) != 0) return avi::kIndexKeyFrame;
        if (type == 1) return 0;
    }
    return 0;
}

}  // namespace

AVIDec::AVIDec(FileIOInstance* file) : m_file(file) {}

AVIDec::~AVIDec() {
    AVIDec::Close();
}

// Nothing is read past the recording: on a card that would be the next
// slot's bytes, or a failing read past the card's end.
bool AVIDec::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
    if (m_state && offset + count > m_state->fileSize) return false;
    if (m_file->Seek(static_cast<int64_t>(offset), FileIOInstance::kBegin) < 0) return false;
    return count == 0 || m_file->Read(buffer, count) == static_cast<int32_t>(count);
}

int32_t AVIDec::Open(const std::string& path, bool parse) {
    assert(!m_state && "opening an open decoder");
    if (m_state) Close();
    auto state = std::make_unique<AVIReadState>();
    state->file = m_file;
    // The file says why it cannot be opened ("open %s: %s"), once.
    if (!m_file->Open(path, "rb")) return 1;
    const int64_t size = m_file->Position(FileIOInstance::kEnd);
    state->fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;

    avi::ChunkHeader riff{};
    uint32_t form = 0;
    if (!ReadAt(0, &riff, sizeof riff) || m_file->Read(&form, 4) != 4 || riff.id != avi::kRiff ||
        (form != avi::kFormAvi && form != avi::kFormAvix)) {
        m_file->Close();
        return 1;
    }
    state->formType = form;
    m_state = std::move(state);
    if (!parse) return 0;

    WalkChunk(0, 0);
    ReadExtensionRiffs(8 + uint64_t{riff.size} + (riff.size & 1));
    AVIReadState& s = *m_state;
    if (s.mainHeader.totalFrames == 0 || s.index.empty()) {
        ZR_TRACE("AVIDec::avi_open_read - totoal frame == %d index count %d \n",
                 static_cast<int>(s.mainHeader.totalFrames), static_cast<int>(s.index.size()));
    }
    if (s.movieLists.empty()) {
        ZR_TRACE("AVIDec::avi_open_read - no movi chunk");
        Close();
        return 1;
    }
    ResetReadPositions();
    ResolveFormats();
    ResolveFrameDuration();
    return 0;
}

// The main header's microseconds per frame, or the video stream's rate when
// that field is damaged. A duration outside 1..1000 frames per second is not
// a recording: players would sleep for an hour per frame.
void AVIDec::ResolveFrameDuration() {
    AVIReadState& s = *m_state;
    const uint32_t main = s.mainHeader.microSecPerFrame;
    if (main >= kMinFrameMicros && main <= kMaxFrameMicros) {
        s.frameMicros = main;
        return;
    }
    const avi::StreamHeaderCore& v = s.videoHeader;
    if (v.type == avi::kVids && v.rate != 0 && v.scale != 0) {
        const uint64_t micros = uint64_t{v.scale} * 1000000u / v.rate;
        if (micros >= kMinFrameMicros && micros <= kMaxFrameMicros) {
            s.frameMicros = static_cast<uint32_t>(micros);
            return;
        }
    }
    // Neither field holds a duration: the frames are shown at the recorder's
    // usual 30 per second rather than at a rate read from damage.
    ZR_TRACE("AVIDec: frame duration %u us out of range; 30 frames per second taken\n", main);
    s.frameMicros = kDefaultFrameMicros;
}

void AVIDec::Close() {
    if (!m_state) return;
    m_state.reset();
    m_file->Close();
}

// Walks one chunk; returns the bytes it takes (8 + size), or -1 when the
// enclosing list cannot go on.
int64_t AVIDec::WalkChunk(uint64_t offset, int depth) {
    AVIReadState& s = *m_state;
    avi::ChunkHeader h{};
    if (!ReadAt(offset, &h, sizeof h)) return -1;
    const uint64_t end = offset + 8 + h.size;

    switch (h.id) {
        case avi::kRiff:
        case avi::kList: {
            uint32_t type = 0;
            if (m_file->Read(&type, 4) != 4) return -1;
            if (h.id == avi::kRiff) s.formType = type;
            if (type == avi::kMovi) {
                // A movie list never reaches past the file (or the card slot).
                const uint64_t first = offset + 12;
                const uint64_t room = s.fileSize > first ? s.fileSize - first : 0;
                const uint64_t size = std::min<uint64_t>(h.size >= 4 ? h.size - 4u : 0u, room);
                if (s.movieLists.size() < kMaxMovieLists) s.movieLists.push_back({first, size});
            } else if (depth < kMaxListDepth) {
                WalkList(offset + 12, end, depth + 1);
            } else {
                ZR_TRACE("AVIDec: lists nested deeper than %d at %llu are not entered\n",
                         kMaxListDepth, static_cast<unsigned long long>(offset));
            }
            break;
        }
        case avi::kAvih:
            ReadAt(offset + 8, &s.mainHeader, sizeof s.mainHeader);
            break;
        case avi::kStrh: {
            avi::StreamHeaderCore header{};
            ReadAt(offset + 8, &header, sizeof header);
            s.lastStreamType = header.type;
            if (header.type == avi::kAuds) s.audioHeader = header;
            if (header.type == avi::kVids) s.videoHeader = header;
            break;
        }
        case avi::kStrf:
            if (s.lastStreamType == avi::kAuds)
                ReadAt(offset + 8, &s.waveFormat, sizeof s.waveFormat);
            if (s.lastStreamType == avi::kVids)
                ReadAt(offset + 8, &s.bitmapInfo, sizeof s.bitmapInfo);
            break;
        case avi::kStrd:
            if (h.size == sizeof s.strd) s.hasStrd = ReadAt(offset + 8, s.strd, sizeof s.strd);
            break;
        case avi::kDmlh:
            ReadAt(offset + 8, &s.odmlFrames, 4);
            break;
        case avi::kIdx1:
            LoadIndex(offset, h.size);
            break;
        case avi::kIndx:
            if (s.superIndexes.size() < kMaxSuperIndexes)
                s.superIndexes.push_back({offset, h.size});
            break;
        case avi::kFmt:
            if (s.formType == avi::kFormWave)
                ReadAt(offset + 8, &s.waveFormat, sizeof s.waveFormat);
            break;
        case avi::kData:
            if (s.formType == avi::kFormWave) {
                s.waveDataOffset = offset + 8;
                s.waveDataSize = h.size >= 4 ? h.size - 4u : 0u;
            }
            break;
        default:
            if (h.size == 0 || h.size > kMaxPlainChunkSize) return -1;
            break;
    }
    return static_cast<int64_t>(end - offset);
}

// Children of a list one after another; a child that cannot be walked ends
// the list. Every child takes at least 8 bytes and the walk never passes the
// file's end, so damaged sizes cannot make it loop.
void AVIDec::WalkList(uint64_t first, uint64_t end, int depth) {
    const uint64_t stop = std::min(end, m_state->fileSize);
    for (uint64_t position = first; position < stop;) {
        const int64_t taken = WalkChunk(position, depth);
        if (taken <= 0) break;
        position += static_cast<uint64_t>(taken);
    }
}

// Loads the whole legacy index. An index that claims more than the file
// holds is cut to the entries that are really there, and to the chunks the
// movie list can hold (each takes at least a chunk header), so a damaged size
// field in a sparse file cannot make us allocate gigabytes.
void AVIDec::LoadIndex(uint64_t offset, uint32_t size) {
    AVIReadState& s = *m_state;
    const uint64_t available = s.fileSize > offset + 8 ? s.fileSize - offset - 8 : 0;
    uint64_t entries = std::min<uint64_t>(size, available) / sizeof(avi::IndexEntry);
    if (!s.movieLists.empty()) {
        uint64_t movieBytes = 0;
        for (const auto& l : s.movieLists) movieBytes += l.size;
        entries = std::min<uint64_t>(entries, movieBytes / sizeof(avi::ChunkHeader) + 1);
    }
    if (entries > kMaxIndexEntries) {
        ZR_TRACE("AVIDec: index of %u bytes cut to %u entries\n", size,
                 static_cast<unsigned>(kMaxIndexEntries));
        entries = kMaxIndexEntries;
    }
    s.index.clear();
    s.index.resize(static_cast<size_t>(entries));
    s.hasIndex = true;
    s.indexOffset = offset;
    s.indexBytes = size;
    const uint32_t readBytes = static_cast<uint32_t>(s.index.size() * sizeof(avi::IndexEntry));
    if (!s.index.empty() && !ReadAt(offset + 8, s.index.data(), readBytes)) s.index.clear();
}

// A file past its first RIFF goes on in extension RIFFs ("AVIX"), each
// holding a movie list; their chunks join the index behind the first RIFF's.
void AVIDec::ReadExtensionRiffs(uint64_t firstRiffEnd) {
    AVIReadState& s = *m_state;
    const size_t firstLists = s.movieLists.size();
    for (uint64_t at = firstRiffEnd;
         at + 12 <= s.fileSize && s.movieLists.size() < kMaxMovieLists;) {
        avi::ChunkHeader h{};
        uint32_t form = 0;
        if (!ReadAt(at, &h, sizeof h) || m_file->Read(&form, 4) != 4 || h.id != avi::kRiff ||
            form != avi::kFormAvix)
            break;
        WalkList(at + 12, at + 8 + h.size, 1);
        at += 8 + uint64_t{h.size} + (h.size & 1);
    }
    if (s.movieLists.size() > firstLists && firstLists > 0 && !s.index.empty())
        AppendExtensionEntries(firstLists);
}

// The extension RIFFs' entries, from their standard indexes or their chunk
// headers. The main header counts the first RIFF's frames only; the frame
// count becomes the video entries of the whole index.
void AVIDec::AppendExtensionEntries(size_t firstExtensionList) {
    AVIReadState& s = *m_state;
    AviExtensionIndex extensions([this](uint64_t offset, void* buffer,
                                        uint32_t count) { return ReadAt(offset, buffer, count); },
                                 s.fileSize);
    for (const auto& place : s.superIndexes) extensions.ReadSuperIndex(place.offset, place.size);
    for (size_t k = firstExtensionList; k < s.movieLists.size(); ++k) {
        const uint64_t room =
            kMaxIndexEntries - std::min<uint64_t>(kMaxIndexEntries, s.index.size());
        const auto entries =
            extensions.EntriesOf(s.movieLists[k].offset, s.movieLists[k].size, room);
        if (entries.empty()) continue;
        s.indexSegments.push_back({s.index.size(), k});
        s.index.insert(s.index.end(), entries.begin(), entries.end());
    }
    if (s.indexSegments.empty()) return;
    const auto frames = std::count_if(s.index.begin(), s.index.end(),
                                      [](const avi::IndexEntry& e) { return IsVideoId(e.id); });
    s.mainHeader.totalFrames = std::max<uint32_t>(
        s.mainHeader.totalFrames, static_cast<uint32_t>(std::min<int64_t>(frames, INT32_MAX)));
}

const AVIReadState::MovieList& AVIDec::ListOfEntry(size_t entry) const {
    const auto& segments = m_state->indexSegments;
    const auto after = std::upper_bound(
        segments.begin(), segments.end(), entry,
        [](size_t e, const AVIReadState::IndexSegment& g) { return e < g.firstEntry; });
    return m_state->movieLists[after == segments.begin() ? 0 : std::prev(after)->movieList];
}

void AVIDec::ResolveFormats() {
    AVIReadState& s = *m_state;
    if (s.audioHeader.type == avi::kAuds || s.formType == avi::kFormWave) {
        const avi::WaveFormat& w = s.waveFormat;
        int32_t id = kAudioNone;
        if (w.formatTag == 1 || w.formatTag == 2) {
            if (w.bitsPerSample == 8) id = kAudio8Mono;
            if (w.bitsPerSample == 16) id = kAudio16Mono;
        } else if (w.formatTag == 17) {
            if (w.bitsPerSample == 4) id = kAudio8Mono;
            if (w.bitsPerSample == 8) id = kAudio16Mono;
        }
        if (id != kAudioNone && w.channels > 1) ++id;
        s.audioFormat.FormatId = id;
        s.audioFormat.Rate = static_cast<int32_t>(w.samplesPerSec);
    }
    if (s.videoHeader.type == avi::kVids) {
        int32_t id = kVideoNone;
        if (s.videoHeader.handler == avi::kMjpg) {
            id = kVideoMjpeg;
        } else if (s.videoHeader.handler == avi::kH264) {
            id = kVideoH264;
        } else if (s.videoHeader.handler == 0) {
            if (s.bitmapInfo.bitCount == 15) id = kVideoRgb15;
            if (s.bitmapInfo.bitCount == 24) id = kVideoBgr24;
        }
        s.videoFormat.FormatId = id;
        if (id != kVideoNone) {
            s.videoFormat.Width = s.bitmapInfo.width;
            s.videoFormat.Height = s.bitmapInfo.height;
            s.videoFormat.BytesPerLine = static_cast<int32_t>(
                static_cast<int64_t>(s.bitmapInfo.width) * VideoFormatBits(id) / 8);
        }
    }
}

void AVIDec::ResetReadPositions() {
    AVIReadState& s = *m_state;
    const uint64_t start = s.movieLists.empty() ? 0 : s.movieLists[0].offset;
    s.audioPos = s.videoPos = s.seqPos = start;
    s.audioCursor = s.videoCursor = s.seqCursor = 0;
}

bool AVIDec::IndexMode() const {
    return m_state && !m_state->index.empty() && m_state->mainHeader.totalFrames != 0;
}

const VideoFormat* AVIDec::GetVideoFormat() const {
    return m_state ? &m_state->videoFormat : nullptr;
}

const AudioFormat* AVIDec::GetAudioFormat() const {
    return m_state && m_state->audioFormat.FormatId != kAudioNone ? &m_state->audioFormat : nullptr;
}

const avi::WaveFormat* AVIDec::GetWaveFormat() const {
    return m_state ? &m_state->waveFormat : nullptr;
}

// Next accepted entry from the cursor. An entry whose chunk lies beyond the
// movie list or the file yields an empty chunk and keeps the cursor on
// it, so the caller's frame count ends the recording.
bool AVIDec::FindIndexed(IdFilter accept, size_t& cursor, FoundChunk& out) {
    AVIReadState& s = *m_state;
    for (size_t c = cursor; c < s.index.size(); ++c) {
        const avi::IndexEntry& e = s.index[c];
        if (!accept(e.id)) continue;
        const AVIReadState::MovieList& movi = ListOfEntry(c);
        const int64_t limit = static_cast<int64_t>(movi.offset + movi.size) - e.size;
        const uint64_t data = movi.offset + e.offset + 4;
        out = FoundChunk{e.id, 0, 0, e.flags, true};
        if (static_cast<int64_t>(e.offset) > limit || data + e.size > s.fileSize) {
            cursor = c;
            return true;
        }
        cursor = c + 1;
        out.size = e.size;
        out.dataOffset = data;
        out.empty = false;
        return true;
    }
    return false;
}

// Next accepted chunk through the movie lists from the position; the
// position moves past every chunk looked at.
bool AVIDec::FindSequential(IdFilter accept, uint64_t& position, FoundChunk& out) {
    AVIReadState& s = *m_state;
    for (;;) {
        const AVIReadState::MovieList* list = nullptr;
        for (const auto& l : s.movieLists) {
            if (position < l.offset + l.size) {
                list = &l;
                break;
            }
        }
        if (!list) return false;
        if (position < list->offset) position = list->offset;
        avi::ChunkHeader h{};
        if (position >= s.fileSize || !ReadAt(position, &h, sizeof h)) return false;
        if (h.id == 0 && h.size == 0) {
            // Zero padding (card chunks start on sectors): go on at the next sector.
            position = (position / kPaddingAlignment + 1) * kPaddingAlignment;
            continue;
        }
        const uint64_t data = position + 8;
        position = data + h.size;
        if (!accept(h.id)) continue;
        out = FoundChunk{h.id, h.size, data, 0, false};
        if (data + h.size > s.fileSize) out = FoundChunk{h.id, 0, 0, 0, true};
        return true;
    }
}

bool AVIDec::FindVideo(FoundChunk& out) {
    AVIReadState& s = *m_state;
    return IndexMode() ? FindIndexed(IsVideoId, s.videoCursor, out)
                       : FindSequential(IsVideoId, s.videoPos, out);
}

// One second of video lies between two audio chunks, so the entry one frame
// rate after the previous audio chunk is tried before searching.
bool AVIDec::FindAudio(FoundChunk& out) {
    AVIReadState& s = *m_state;
    if (!IndexMode()) return FindSequential(IsAudioId, s.audioPos, out);
    const int32_t fps = GetFrameRate();
    const size_t guess = s.audioCursor + static_cast<size_t>(std::max(fps, 0));
    if (fps > 0 && guess < s.index.size() && IsAudioId(s.index[guess].id)) s.audioCursor = guess;
    return FindIndexed(IsAudioId, s.audioCursor, out);
}

uint32_t AVIDec::InitialFrameCapacity(uint32_t atLeast) const {
    const VideoFormat& f = m_state->videoFormat;
    // Each side is capped first so that damaged sizes cannot overflow the product.
    const uint64_t width = static_cast<uint64_t>(std::clamp<int32_t>(f.Width, 0, 1 << 16));
    const uint64_t height = static_cast<uint64_t>(std::clamp<int32_t>(f.Height, 0, 1 << 16));
    const uint32_t capped =
        static_cast<uint32_t>(std::min<uint64_t>(width * height * 3, kMaxFrameBytes));
    return std::max(capped, atLeast);
}

AVIVideoFrame* AVIDec::ReadVideoImpl(AVIVideoFrame** pp, AVIVideoFrame* into, int32_t skip) {
    if (!m_state) return nullptr;
    AVIReadState& s = *m_state;
    if (s.mainHeader.totalFrames == 0 && s.currentFrame > 0) return nullptr;
    FoundChunk chunk;
    // An empty chunk keeps the cursor on its entry: nothing lies beyond it.
    for (int32_t i = 0; i < skip; ++i) {
        if (!FindVideo(chunk) || chunk.empty) return nullptr;
        ++s.currentFrame;
    }
    if (!FindVideo(chunk)) return nullptr;

    const int32_t format = s.videoFormat.FormatId;
    uint32_t size = chunk.size;
    if (size > kMaxFrameBytes) {
        ZR_TRACE("AVIDec: frame %d of %u bytes is not read\n", s.currentFrame, size);
        size = 0;
    }
    const bool carriesData = FormatCarriesData(format);
    AVIVideoFrame* frame = into ? into : *pp;
    if (!frame) {
        frame = AVIVideoFrame::Create(InitialFrameCapacity(carriesData ? size : 0));
        if (!frame) return nullptr;
        *pp = frame;
    }
    // A frame larger than the record's buffer grows it once; later frames reuse it.
    if (carriesData && size > frame->Capacity && !frame->Reserve(size)) return nullptr;
    frame->CopyFormat(s.videoFormat);
    frame->Size = static_cast<int32_t>(size);
    if (carriesData && size && !ReadAt(chunk.dataOffset, frame->Data, size)) return nullptr;

    frame->FrameNumber = s.currentFrame;
    frame->Zero[0] = frame->Zero[1] = 0;
    frame->ZeroByte = 0;
    if (format == kVideoH264)
        frame->Flags = H264KeyFlags(frame->Data, size);
    else
        frame->Flags = chunk.flags;
    frame->Pts = FrameNanos(static_cast<int64_t>(s.dummyFrames) + s.currentFrame, s.frameMicros);
    ++s.currentFrame;
    return frame;
}

AVIVideoFrame* AVIDec::ReadVideoInto(AVIVideoFrame* frame, int32_t skip) {
    if (!frame || !frame->Data) return nullptr;
    return ReadVideoImpl(nullptr, frame, skip);
}

AVIVideoFrame* AVIDec::ReadVideo(AVIVideoFrame** pp, int32_t skip) {
    if (!pp) return nullptr;
    return ReadVideoImpl(pp, *pp, skip);
}

void AVIDec::SkipVideo(int32_t n) {
    if (!m_state) return;
    FoundChunk chunk;
    for (int32_t i = 0; i < n && FindVideo(chunk) && !chunk.empty; ++i) ++m_state->currentFrame;
}

AVIAudioChunk* AVIDec::ReadAudioImpl(AVIAudioChunk** pp, AVIAudioChunk* into) {
    if (!m_state) return nullptr;
    AVIReadState& s = *m_state;
    if (s.mainHeader.totalFrames == 0) return nullptr;
    FoundChunk chunk;
    if (!FindAudio(chunk)) return nullptr;

    uint32_t size = chunk.size;
    if (size > kMaxAudioBytes) {
        ZR_TRACE("AVIDec: audio chunk %d of %u bytes is not read\n", s.audioCounter, size);
        chunk.empty = true;
        size = 0;
    }
    AVIAudioChunk* record = into;
    if (!record) {
        record = AVIAudioChunk::Grow(*pp, size);
        if (!record) return nullptr;
        *pp = record;
    } else if (size > record->Capacity) {
        // Reading into a caller's record never allocates: the excess is dropped.
        ZR_TRACE("AVIDec: audio chunk %d cut from %u to %u bytes\n", s.audioCounter, size,
                 record->Capacity);
        size = record->Capacity;
    }
    record->CopyFormat(s.audioFormat);
    record->Size = static_cast<int32_t>(size);
    record->Reserved0 = record->Reserved1 = record->Reserved2 = 0;
    record->UserData = nullptr;
    record->UserDataSize = 0;

    if (!chunk.empty) {
        // The stored header must agree with the index, else the second is silence.
        avi::ChunkHeader h{};
        const bool agrees = ReadAt(chunk.dataOffset - 8, &h, sizeof h) && h.size == chunk.size;
        if (!agrees || (size && m_file->Read(record->Data, size) != static_cast<int32_t>(size)))
            std::memset(record->Data, 0, size);
        ReadUserData(*record, chunk.dataOffset + chunk.size);
    }
    record->Pts = static_cast<int64_t>(s.audioCounter) * kNanosPerSecond;
    s.audioBytes += size;
    ++s.audioCounter;
    return record;
}

// "USR1", uint16 length (1..498), bytes, directly after the audio data.
void AVIDec::ReadUserData(AVIAudioChunk& chunk, uint64_t offset) {
    uint8_t head[avi::kUserDataHeadSize];
    if (!ReadAt(offset, head, sizeof head)) return;
    uint32_t tag = 0;
    std::memcpy(&tag, head, 4);
    const uint32_t length = static_cast<uint32_t>(head[4] | head[5] << 8);
    if (tag != avi::kUserDataTag || length < 1 || length > avi::kMaxUserDataLength) return;
    chunk.PlaceUserData(m_state->audioCounter, length);
    if (m_file->Read(chunk.UserDataBytes(), length) != static_cast<int32_t>(length)) {
        chunk.UserData = nullptr;
        chunk.UserDataSize = 0;
    }
}

AVIAudioChunk* AVIDec::ReadAudioInto(AVIAudioChunk* chunk) {
    if (!chunk) return nullptr;
    return ReadAudioImpl(nullptr, chunk);
}

AVIAudioChunk* AVIDec::ReadAudio(AVIAudioChunk** pp) {
    if (!pp) return nullptr;
    return ReadAudioImpl(pp, nullptr);
}

void AVIDec::SkipAudio() {
    if (!m_state) return;
    FoundChunk chunk;
    if (FindAudio(chunk)) ++m_state->audioCounter;
}

AVIChunk* AVIDec::ReadNextChunk(AVIChunk** pp) {
    if (!m_state || !pp) return nullptr;
    AVIReadState& s = *m_state;
    FoundChunk found;
    bool haveChunk = false;
    if (IndexMode()) {
        while (!haveChunk && s.seqCursor < s.index.size()) {
            const AVIReadState::MovieList& movi = ListOfEntry(s.seqCursor);
            const avi::IndexEntry& e = s.index[s.seqCursor++];
            const int64_t limit = static_cast<int64_t>(movi.offset + movi.size) - e.size;
            if (static_cast<int64_t>(e.offset) > limit) {
                if (!IsStreamId(e.id)) continue;
                found = FoundChunk{e.id, 0, 0, e.flags, true};
                haveChunk = true;
                break;
            }
            avi::ChunkHeader h{};
            const uint64_t header = movi.offset + e.offset - 4;
            if (!ReadAt(header, &h, sizeof h) || !IsStreamId(h.id)) continue;
            found = FoundChunk{h.id, h.size, header + 8, e.flags, false};
            haveChunk = true;
        }
    } else {
        haveChunk = FindSequential(IsStreamId, s.seqPos, found);
    }
    if (!haveChunk) return nullptr;
    if (!found.empty && (found.size > kMaxFrameBytes || found.dataOffset + found.size > s.fileSize))
        found.empty = true;
    const uint32_t size = found.empty ? 0 : found.size;

    AVIChunk* chunk = *pp;
    if (!chunk) {
        chunk = new (std::nothrow) AVIChunk;
        if (!chunk) return nullptr;
        *pp = chunk;
    }
    const uint32_t want = chunk->Data ? size : InitialFrameCapacity(size);
    if (!chunk->Data || want > chunk->Capacity) {
        auto* data = new (std::nothrow) uint8_t[want];
        if (!data) return nullptr;
        delete[] chunk->Data;
        chunk->Data = data;
        chunk->Capacity = want;
    }
    chunk->Id = found.id;
    chunk->Size = static_cast<int32_t>(size);
    if (size && !ReadAt(found.dataOffset, chunk->Data, size)) chunk->Size = 0;
    if (IsVideoId(found.id))
        ++s.currentFrame;
    else
        ++s.audioCounter;
    return chunk;
}

void AVIDec::FreeChunk(AVIChunk* chunk) {
    if (!chunk) return;
    delete[] chunk->Data;
    delete chunk;
}

void AVIDec::FreeVideo(AVIVideoFrame* frame) {
    if (frame) frame->Unref();
}

void AVIDec::FreeAudio(AVIAudioChunk* chunk) {
    AVIAudioChunk::Free(chunk);
}

int64_t AVIDec::GetFrameDuration() const {
    return m_state ? static_cast<int64_t>(m_state->frameMicros) * 1000 : 0;
}

int32_t AVIDec::GetFrameRate() const {
    if (!m_state || m_state->videoHeader.scale == 0) return 0;
    return static_cast<int32_t>(m_state->videoHeader.rate / m_state->videoHeader.scale);
}

int32_t AVIDec::GetTotalFrames() const {
    return m_state ? static_cast<int32_t>(m_state->mainHeader.totalFrames) : 0;
}

int64_t AVIDec::GetCurrentTime() const {
    if (!m_state) return 0;
    return FrameNanos(m_state->currentFrame, m_state->frameMicros);
}

int32_t AVIDec::GetCurrentFrame() const {
    return m_state ? m_state->currentFrame : 0;
}

// A position always starts at the first frame after an audio chunk (a whole
// second). The walk keeps that candidate and stops at the first audio chunk
// after the wanted frame; a recording without sound stops 61 frames past it.
int32_t AVIDec::SeekVideo(uint32_t frame) {
    if (!m_state) return -1;
    AVIReadState& s = *m_state;
    const int32_t fps = GetFrameRate();
    const uint32_t total = s.mainHeader.totalFrames;
    if (total != 0 && frame >= total) return -1;

    s.currentFrame = s.dummyFrames = s.audioCounter = 0;
    s.audioBytes = 0;
    ResetReadPositions();
    if (!s.hasIndex || total == 0) return -1;
    if (s.index.empty()) return 0;

    const int64_t wanted = frame;
    int64_t i = 0;
    bool reached = false;
    bool afterAudio = true;
    bool haveCandidate = false;
    int64_t candidateFrame = 0;
    size_t candidateCursor = 0;
    for (size_t pos = 0; pos < s.index.size(); ++pos) {
        const avi::IndexEntry& e = s.index[pos];
        if (IsVideoId(e.id)) {
            if (afterAudio) {
                haveCandidate = true;
                candidateFrame = i;
                candidateCursor = pos;
                afterAudio = false;
            }
            if (i >= wanted) {
                reached = true;
                if (i > wanted + 60) {
                    candidateFrame = i;
                    candidateCursor = pos;
                    break;
                }
            }
            ++i;
        } else if (IsAudioId(e.id)) {
            afterAudio = true;
            s.audioBytes += e.size;
            s.audioPos = ListOfEntry(pos).offset + e.offset - 4;
            s.audioCursor = pos;
            if (reached) break;
            ++s.audioCounter;
        } else {
            ZR_TRACE("AVIDec::SeekVideo data error index %d \n", static_cast<int>(pos));
        }
    }
    if (!haveCandidate) return s.currentFrame;

    s.currentFrame = static_cast<int32_t>(candidateFrame);
    s.videoCursor = s.audioCursor = s.seqCursor = candidateCursor;
    s.videoPos = s.seqPos =
        ListOfEntry(candidateCursor).offset + s.index[candidateCursor].offset - 4;
    return AlignSeekToSecond(fps);
}

// Pairs the landing frame with its second's audio chunk: a frame that is not
// at a whole second, or an audio count that disagrees, shifts the time stamps
// of the following frames by dummy frames.
int32_t AVIDec::AlignSeekToSecond(int32_t fps) {
    AVIReadState& s = *m_state;
    if (fps <= 0) return s.currentFrame;
    int32_t m = s.currentFrame / fps;
    if (m == s.audioCounter && s.currentFrame % fps == 0) return s.currentFrame;
    if (s.currentFrame % fps != 0) {
        s.dummyFrames = fps - s.currentFrame % fps;
        ZR_TRACE("AVIDec::SeekVideo - Add dummy frames %d \n", s.dummyFrames);
        m += 1;
    }
    if (m != s.audioCounter) {
        ZR_TRACE(
            "AVIDec::SeekVideo - audio data does not match video data, video frames %d, "
            "time %d , audio count %d \n",
            s.currentFrame, m, s.audioCounter);
        if (s.audioCounter < m) {
            ZR_TRACE("AVIDec::SeekVideo - update audio from %d to %d \n", s.audioCounter, m);
            s.audioCounter = m;
        } else {
            const int64_t dummies = s.dummyFrames + static_cast<int64_t>(s.audioCounter - m) * fps;
            s.dummyFrames = static_cast<int32_t>(std::min<int64_t>(dummies, INT32_MAX));
            ZR_TRACE("AVIDec::SeekVideo - Add dummy frames %d again \n", s.dummyFrames);
        }
    }
    return s.currentFrame;
}

}  // namespace zr
