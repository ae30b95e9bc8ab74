#include "container/AVIEnc.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "container/AviLayout.h"
#include "platform/Trace.h"

namespace zr {
namespace {

#pragma pack(push, 1)
struct MainBlock {  // file offsets 0..87
    uint32_t riff, riffSize, form;
    uint32_t list, hdrlSize, hdrl;
    uint32_t avih, avihSize;
    avi::MainHeader main;
};
static_assert(sizeof(MainBlock) == 88);

struct VideoList {
    uint32_t list, listSize, strl;
    uint32_t strh, strhSize;
    avi::StreamHeaderCore header;
    uint32_t strf, strfSize;
    avi::BitmapInfoHeader format;
};
static_assert(sizeof(VideoList) == 116);

struct AudioList {
    uint32_t list, listSize, strl;
    uint32_t strh, strhSize;
    avi::StreamHeaderCore header;
    uint32_t strf, strfSize;
    avi::WaveFormat format;
};
static_assert(sizeof(AudioList) == 92);

struct OdmlList {
    uint32_t list, listSize, odml;
    uint32_t dmlh, dmlhSize;
    uint32_t totalFrames;
};
static_assert(sizeof(OdmlList) == 24);

struct MoviHead {
    uint32_t list, size, movi;
};

// One stream's OpenDML super index: where each RIFF's standard index chunk
// lies. The space is reserved in the stream list at Open and holds a JUNK
// chunk until the file outgrows its first RIFF.
struct SuperIndexEntry {
    uint64_t offset;    // file offset of the standard index chunk
    uint32_t size;      // its size, chunk head included
    uint32_t duration;  // stream units it covers (frames, or audio blocks)
};
struct SuperIndex {
    uint32_t id, size;
    uint16_t longsPerEntry;
    uint8_t subType, type;
    uint32_t entriesInUse;
    uint32_t chunkId;
    uint32_t reserved[3];
    SuperIndexEntry entries[AVIEnc::kSuperIndexEntries];
};
static_assert(sizeof(SuperIndex) == 32 + 16 * AVIEnc::kSuperIndexEntries);

// Head of a standard index chunk ("ix00", "ix01"): entries follow, each the
// data offset from `base` and the data size (bit 31 set: not a key frame).
struct StandardIndexHead {
    uint32_t id, size;
    uint16_t longsPerEntry;
    uint8_t subType, type;
    uint32_t entriesInUse;
    uint32_t chunkId;
    uint64_t base;
    uint32_t reserved;
};
static_assert(sizeof(StandardIndexHead) == 32);

struct StandardIndexEntry {
    uint32_t offset;
    uint32_t size;
};

struct ExtensionHead {
    uint32_t riff, riffSize, form;
    uint32_t list, listSize, movi;
};
static_assert(sizeof(ExtensionHead) == 24);
#pragma pack(pop)

constexpr uint32_t kVideoIndexFlags = 0x12;  // key frame (0x10) and bit 0x02
constexpr uint32_t kIdx1Flag = 0x10;         // main header flag: the file has "idx1"
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;

uint32_t Code(const char* four) {
    uint32_t v;
    std::memcpy(&v, four, 4);
    return v;
}

bool WritesCompressed(int32_t formatId) {
    return formatId == kVideoMjpeg || formatId == kVideoJpeg || formatId == kVideoH264;
}

}  // namespace

struct AVIWriteState {
    std::string fileName;
    int32_t videoFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t audioFormat = 0;
    int32_t audioRate = 0;
    uint32_t blockAlign = 0;

    MainBlock mainBlock{};
    ExtensionHead extensionHead{};
    OdmlList odml{};
    AudioList audioList{};
    VideoList videoList{};
    MoviHead moviHead{};
    avi::ChunkHeader videoChunk{};
    avi::ChunkHeader audioChunk{};
    avi::ChunkHeader indexChunk{};

    uint32_t firstRiffFrames = 0;
    uint32_t H = 0;
    uint64_t firstRiffAudioBytes = 0;
    uint32_t M = 4;
    uint32_t extensions = 0;
    uint32_t extensionFrames = 0;
    int64_t extensionHeadOffset = 0;
    uint32_t E = 0;
    uint32_t totalFrames = 0;
    std::vector<avi::IndexEntry> index;
    uint64_t position = 0;  // file offset of the next chunk of the first RIFF
    uint32_t I = 0;
    bool finished = false;
    bool writeFailed = false;  // any write failed, checked or not
    // Chunks waiting to be written: the file flushes every write, so chunks
    // are gathered and written together (one system call per
    // kWriteBehindBytes instead of one per chunk). Flushed before any seek,
    // at Flush and at Close. A piece is either copied into `owned` or, for
    // shared frames, the caller's own bytes.
    struct Piece {
        const uint8_t* shared;  // null: `size` bytes of owned at ownedAt
        size_t ownedAt;
        uint32_t size;
    };
    std::vector<uint8_t> owned;
    std::vector<Piece> pieces;
    uint64_t pendingBytes = 0;
    uint64_t totalAudioBytes = 0;

    // The OpenDML index, per stream (0 video, 1 audio): the super index
    // images and the current RIFF's standard index entries.
    struct StreamIndex {
        SuperIndex super{};
        std::vector<StandardIndexEntry> entries;
        uint32_t duration = 0;  // stream units of the current RIFF
    };
    StreamIndex odmlIndex[2];
    uint64_t segmentBase = 0;  // file offset of the current RIFF's "movi" fourcc

    bool HasVideo() const { return videoFormat != 0; }
    bool HasAudio() const { return audioFormat != 0; }
    bool InExtension() const { return extensions > 0; }
};

AVIEnc::AVIEnc(FileIOInstance* file) : m_file(file) {}

AVIEnc::~AVIEnc() {
    Close();
}

uint32_t AVIEnc::HeaderLength() const {
    return m_state ? m_state->H : 0;
}
uint32_t AVIEnc::TotalFrames() const {
    return m_state ? m_state->totalFrames : 0;
}
uint32_t AVIEnc::ExtensionCount() const {
    return m_state ? m_state->extensions : 0;
}
const std::string& AVIEnc::FileName() const {
    return m_state ? m_state->fileName : m_noName;
}

void AVIEnc::FillInitialImages(const VideoFormat* video, const CodecDescription* codec,
                               int32_t frameRate, const AudioFormat* audio) {
    AVIWriteState& s = *m_state;
    s.videoFormat = video ? video->FormatId : 0;
    s.width = video ? video->Width : 0;
    s.height = video ? video->Height : 0;
    s.audioFormat = audio ? audio->FormatId : 0;
    s.audioRate = audio ? audio->Rate : 0;

    MainBlock& m = s.mainBlock;
    m.riff = avi::kRiff;
    m.form = avi::kFormAvi;
    m.list = avi::kList;
    m.hdrl = avi::kHdrl;
    m.avih = avi::kAvih;
    m.avihSize = sizeof(avi::MainHeader);

    VideoList& v = s.videoList;
    v.list = avi::kList;
    v.listSize = sizeof(VideoList) - 8;
    v.strl = avi::kStrl;
    v.strh = avi::kStrh;
    v.strhSize = sizeof(avi::StreamHeaderCore);
    v.strf = avi::kStrf;
    v.strfSize = sizeof(avi::BitmapInfoHeader);

    AudioList& a = s.audioList;
    a.list = avi::kList;
    a.listSize = sizeof(AudioList) - 8;
    a.strl = avi::kStrl;
    a.strh = avi::kStrh;
    a.strhSize = sizeof(avi::StreamHeaderCore);
    a.strf = avi::kStrf;
    a.strfSize = sizeof(avi::WaveFormat);

    s.odml = OdmlList{avi::kList, 16, avi::kOdml, avi::kDmlh, 4, 0};
    const uint32_t chunkIds[2] = {avi::kVideoUncompressed, avi::kAudio};
    for (int i = 0; i < 2; ++i) {
        SuperIndex& x = s.odmlIndex[i].super;
        x.id = avi::kJunk;
        x.size = sizeof(SuperIndex) - 8;
        x.longsPerEntry = 4;
        x.type = kIndexOfIndexes;
        x.chunkId = chunkIds[i];
    }
    s.moviHead = MoviHead{avi::kList, 0, avi::kMovi};
    s.extensionHead = ExtensionHead{avi::kRiff, 0, avi::kFormAvix, avi::kList, 0, avi::kMovi};
    s.videoChunk = avi::ChunkHeader{avi::kVideoUncompressed, 0};
    s.audioChunk = avi::ChunkHeader{avi::kAudio, 0};
    s.indexChunk = avi::ChunkHeader{avi::kIdx1, 0};

    // Stream contents.
    const uint32_t microSecPerFrame = 1000000u / static_cast<uint32_t>(frameRate);
    const int32_t bytesPerPixel = codec ? codec->BytesPerPixel : 0;
    m.main.microSecPerFrame = microSecPerFrame;
    if (s.HasVideo()) {
        m.main.width = static_cast<uint32_t>(s.width);
        m.main.height = static_cast<uint32_t>(s.height);
        m.main.maxBytesPerSec = static_cast<uint32_t>(bytesPerPixel * frameRate / 1000);
        m.main.streams += 1;
        v.header.type = avi::kVids;
        v.header.handler = codec ? Code(codec->Handler) : 0;
        v.header.scale = microSecPerFrame;
        v.header.rate = 1000000;
        v.format.size = sizeof(avi::BitmapInfoHeader);
        v.format.width = s.width;
        v.format.height = s.height;
        v.format.planes = 1;
        const int32_t bits = VideoFormatBits(s.videoFormat);
        v.format.bitCount = static_cast<uint16_t>(bits ? bits : 24);
        v.format.compression = codec ? Code(codec->Compression) : 0;
        // Open has checked the picture size, so this cannot overflow.
        v.format.sizeImage = static_cast<uint32_t>(int64_t{bytesPerPixel} * s.width * s.height);
    }
    // Only files with video can outgrow their first RIFF.
    if (s.HasVideo()) {
        v.listSize += sizeof(SuperIndex);
        a.listSize += sizeof(SuperIndex);
    }
    if (s.HasAudio()) {
        const uint32_t channels = static_cast<uint32_t>(AudioFormatChannels(s.audioFormat));
        const uint32_t bits = static_cast<uint32_t>(AudioFormatBits(s.audioFormat));
        const uint32_t bytesPerSec = channels * static_cast<uint32_t>(s.audioRate) * bits / 8;
        s.blockAlign = channels * bits / 8;
        m.main.maxBytesPerSec += bytesPerSec;
        m.main.streams += 1;
        a.header.type = avi::kAuds;
        a.header.scale = s.blockAlign;
        a.header.rate = bytesPerSec;
        a.header.sampleSize = s.blockAlign;
        a.format.formatTag = 1;  // PCM, whatever the id
        a.format.channels = static_cast<uint16_t>(channels);
        a.format.samplesPerSec = static_cast<uint32_t>(s.audioRate);
        a.format.avgBytesPerSec = bytesPerSec;
        a.format.blockAlign = static_cast<uint16_t>(s.blockAlign);
        a.format.bitsPerSample = static_cast<uint16_t>(bits);
    }
}

int32_t AVIEnc::Open(const std::string& path, int32_t, const VideoFormat* video,
                     const CodecDescription* codec, int32_t frameRate, const AudioFormat* audio,
                     int32_t) {
    assert(!m_state && "AVIEnc::Open on an open writer");
    Close();
    m_state.reset(new (std::nothrow) AVIWriteState);
    if (!m_state) {
        ZR_TRACE("AVIEnc::avi_open_write - malloc memory failed \n");
        return 1;
    }
    if (path.empty()) {
        ZR_TRACE("AVIEnc::avi_open_write - Filename is NULL \n");
        m_state.reset();
        return 1;
    }
    if (frameRate < 1 || !m_file) {
        m_state.reset();
        return 1;
    }
    // A picture size no AVI reader accepts (a damaged recording's header)
    // would make a file that only looks like a backup.
    if (video && video->FormatId != 0 &&
        !ValidPictureSize(static_cast<uint32_t>(video->Width),
                          static_cast<uint32_t>(video->Height))) {
        ZR_TRACE("AVIEnc::avi_open_write - picture size %d x %d is not valid \n", video->Width,
                 video->Height);
        m_state.reset();
        return 1;
    }
    FillInitialImages(video, codec, frameRate, audio);
    m_state->fileName = path;
    if (!m_file->Open(path, "w+b")) {
        const char* why = std::strerror(errno);
        ZR_TRACE("AVIEnc::avi_open_write - Open %s failed: %s \n", path.c_str(), why);
        m_state.reset();
        return 1;
    }
    AVIWriteState& s = *m_state;
    bool ok = WriteAll(&s.mainBlock, sizeof s.mainBlock);
    s.H = sizeof s.mainBlock;
    if (s.HasVideo()) {
        ok = ok && WriteAll(&s.videoList, sizeof s.videoList);
        ok = ok && WriteAll(&s.odmlIndex[0].super, sizeof(SuperIndex));
        s.H += sizeof s.videoList + sizeof(SuperIndex);
    }
    if (s.HasAudio()) {
        ok = ok && WriteAll(&s.audioList, sizeof s.audioList);
        s.H += sizeof s.audioList;
        if (s.HasVideo()) {
            ok = ok && WriteAll(&s.odmlIndex[1].super, sizeof(SuperIndex));
            s.H += sizeof(SuperIndex);
        }
    }
    if (s.HasVideo()) {
        ok = ok && WriteAll(&s.odml, sizeof s.odml);
        s.H += sizeof s.odml;
    }
    ok = ok && WriteAll(&s.moviHead, sizeof s.moviHead) && FlushPending();
    if (!ok) {
        ZR_TRACE("AVIEnc::avi_open_write - Write %s failed: %s \n", path.c_str(),
                 std::strerror(errno));
        m_file->Close();
        m_state.reset();
        return 1;
    }
    s.position = s.H + 12;
    s.M = 4;
    s.segmentBase = s.H + 8;
    s.index.reserve(kIndexGrowth);
    s.owned.reserve(kWriteBehindBytes);
    RewriteHeader();  // on disk at once: an unfinished file starts consistent
    return 0;
}

bool AVIEnc::WriteAll(const void* data, uint32_t size) {
    if (size == 0) return true;
    if (!m_state) return m_file->Write(data, size) == static_cast<int32_t>(size);
    if (!MakeRoom(size)) return false;
    if (size >= kWriteBehindBytes) return WriteNow(data, size);
    AVIWriteState& s = *m_state;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t at = s.owned.size();
    s.owned.insert(s.owned.end(), bytes, bytes + size);
    if (!s.pieces.empty() && !s.pieces.back().shared &&
        s.pieces.back().ownedAt + s.pieces.back().size == at)
        s.pieces.back().size += size;
    else
        s.pieces.push_back({nullptr, at, size});
    s.pendingBytes += size;
    return true;
}

bool AVIEnc::Share(const uint8_t* data, uint32_t size) {
    if (size == 0) return true;
    if (!MakeRoom(size)) return false;
    m_state->pieces.push_back({data, 0, size});
    m_state->pendingBytes += size;
    return true;
}

// Writes what is gathered when `size` more bytes would pass the limit.
bool AVIEnc::MakeRoom(uint32_t size) {
    const AVIWriteState& s = *m_state;
    if (s.pendingBytes + size <= kWriteBehindBytes && s.pieces.size() < kMaxPieces) return true;
    return FlushPending();
}

bool AVIEnc::WriteNow(const void* data, uint32_t size) {
    const bool ok = m_file->Write(data, size) == static_cast<int32_t>(size);
    if (!ok) m_state->writeFailed = true;
    return ok;
}

bool AVIEnc::FlushPending() {
    if (!m_state || m_state->pieces.empty()) return true;
    AVIWriteState& s = *m_state;
    std::vector<FileIOInstance::Slice> slices;
    slices.reserve(s.pieces.size());
    for (const auto& p : s.pieces)
        slices.push_back({p.shared ? p.shared : s.owned.data() + p.ownedAt, p.size});
    const bool ok = m_file->WriteGather(slices.data(), static_cast<int>(slices.size())) ==
                    static_cast<int64_t>(s.pendingBytes);
    if (!ok) s.writeFailed = true;
    s.owned.clear();
    s.pieces.clear();
    s.pendingBytes = 0;
    return ok;
}

bool AVIEnc::Flush() {
    if (!m_state) return false;
    if (!FlushPending()) ReportWriteFailure();
    return !m_state->writeFailed;
}

bool AVIEnc::AppendBytes(const void* data, uint32_t size) {
    return m_state && WriteAll(data, size);
}

int64_t AVIEnc::FilePosition() {
    FlushPending();
    return m_file->Seek(0, FileIOInstance::kCurrent);
}

bool AVIEnc::WriteFailed() const {
    return m_state && m_state->writeFailed;
}

void AVIEnc::ReportWriteFailure() {
    std::fprintf(stderr, "write %s: %s\n", m_state->fileName.c_str(), std::strerror(errno));
}

bool AVIEnc::AppendIndex(uint32_t id, uint32_t flags, uint32_t offset, uint32_t size) {
    std::vector<avi::IndexEntry>& index = m_state->index;
    if (index.size() == index.capacity()) index.reserve(index.capacity() + kIndexGrowth);
    index.push_back(avi::IndexEntry{id, flags, offset, size});
    return true;
}

// Writes one video chunk of `size` data bytes padded to a multiple of 4 and
// counts it; the pad is zeros rather than bytes read past the caller's data.
bool AVIEnc::WriteVideoChunk(const uint8_t* data, uint32_t size, bool shared) {
    AVIWriteState& s = *m_state;
    static constexpr uint8_t kPad[4] = {0, 0, 0, 0};
    const uint32_t padded = (size + 3) & ~3u;
    const uint64_t at = NextChunkOffset();
    s.videoChunk.size = padded;
    if (!WriteAll(&s.videoChunk, sizeof s.videoChunk) ||
        !(shared ? Share(data, size) : WriteAll(data, size)) || !WriteAll(kPad, padded - size)) {
        ReportWriteFailure();
        return false;
    }
    s.totalFrames += 1;
    NoteChunk(0, at, padded, 1);
    if (!s.InExtension()) {
        AppendIndex(avi::kVideoUncompressed, kVideoIndexFlags,
                    static_cast<uint32_t>(s.position - s.H - 8), padded);
        s.position += padded + 8;
        s.M += padded + 8;
        s.firstRiffFrames += 1;
    } else {
        s.E += padded + 8;
        s.extensionFrames += 1;
    }
    if ((s.InExtension() ? s.E : s.M) > m_extensionLimit) StartExtension();
    return true;
}

int32_t AVIEnc::WriteVideo(const AVIVideoFrame* frame) {
    return WriteVideoFrame(frame, false);
}

int32_t AVIEnc::WriteVideoShared(const AVIVideoFrame* frame) {
    return WriteVideoFrame(frame, true);
}

int32_t AVIEnc::WriteVideoFrame(const AVIVideoFrame* frame, bool shared) {
    if (!m_state || !frame) return -1;
    assert(frame->FormatId != kVideoRgb15 && frame->FormatId != kVideoBgr24 &&
           "uncompressed video is not written");
    if (!WritesCompressed(frame->FormatId) || frame->Size < 0 || (frame->Size && !frame->Data))
        return -1;
    return WriteVideoChunk(frame->Data, static_cast<uint32_t>(frame->Size), shared) ? 0 : -1;
}

int32_t AVIEnc::WriteAudio(const AVIAudioChunk* chunk) {
    if (!m_state || !chunk || chunk->Size < 0 || (chunk->Size && !chunk->Data)) return -1;
    AVIWriteState& s = *m_state;
    const uint32_t size = static_cast<uint32_t>(chunk->Size);
    const uint32_t userSize =
        chunk->UserData && chunk->UserDataSize > 0 ? static_cast<uint32_t>(chunk->UserDataSize) : 0;
    s.audioChunk.size = size;
    s.totalAudioBytes += size;
    const uint64_t at = NextChunkOffset();
    if (!WriteAll(&s.audioChunk, sizeof s.audioChunk) || !WriteAll(chunk->Data, size) ||
        !WriteAll(chunk->UserData, userSize)) {
        ReportWriteFailure();
        return -1;
    }
    NoteChunk(1, at, size, s.blockAlign ? size / s.blockAlign : 0);
    if (!s.InExtension()) {
        AppendIndex(avi::kAudio, 0, static_cast<uint32_t>(s.position - s.H - 8), size);
        s.position += size + userSize + 8;
        s.M += size + userSize + 8;
        s.firstRiffAudioBytes += size;
    } else {
        s.E += size + userSize + 8;
    }
    return 0;
}

// The repeat is an index entry pointing at the previous frame's data, as
// index-driven readers expect, plus an empty "00db" chunk in the movie data:
// the AVI null frame, which tells readers that walk the chunks in order
// (FFmpeg among them) to keep the previous picture for one frame time.
// Extension RIFFs have no legacy index and get the null frame only.
int32_t AVIEnc::RepeatLastVideo() {
    if (!m_state) return -1;
    AVIWriteState& s = *m_state;
    const avi::IndexEntry* last = nullptr;
    for (auto it = s.index.rbegin(); it != s.index.rend() && !last; ++it)
        if (it->id == avi::kVideoUncompressed) last = &*it;
    if (!last && !(s.InExtension() && s.totalFrames > 0)) return -1;
    const avi::IndexEntry copy = last ? *last : avi::IndexEntry{};
    const avi::ChunkHeader nullFrame{avi::kVideoUncompressed, 0};
    const uint64_t at = NextChunkOffset();
    if (!WriteAll(&nullFrame, sizeof nullFrame)) {
        ReportWriteFailure();
        return -1;
    }
    s.totalFrames += 1;
    NoteChunk(0, at, 0, 1);
    if (s.InExtension()) {
        s.E += sizeof nullFrame;
        s.extensionFrames += 1;
        return 0;
    }
    s.position += sizeof nullFrame;
    s.M += sizeof nullFrame;
    AppendIndex(copy.id, copy.flags, copy.offset, copy.size);
    s.firstRiffFrames += 1;
    return 0;
}

uint64_t AVIEnc::NextChunkOffset() const {
    const AVIWriteState& s = *m_state;
    return s.segmentBase + (s.InExtension() ? 4 + uint64_t{s.E} : uint64_t{s.M});
}

void AVIEnc::NoteChunk(int stream, uint64_t at, uint32_t size, uint32_t units) {
    AVIWriteState& s = *m_state;
    if (!s.HasVideo()) return;
    AVIWriteState::StreamIndex& x = s.odmlIndex[stream];
    // Every chunk is a key frame: MJPEG pictures stand alone.
    x.entries.push_back({static_cast<uint32_t>(at + 8 - s.segmentBase), size});
    x.duration += units;
}

void AVIEnc::WriteStandardIndexes() {
    AVIWriteState& s = *m_state;
    static constexpr uint32_t kIds[2] = {FourCC("ix00"), FourCC("ix01")};
    for (int i = 0; i < 2; ++i) {
        AVIWriteState::StreamIndex& x = s.odmlIndex[i];
        if (x.entries.empty()) continue;
        const uint32_t entryBytes =
            static_cast<uint32_t>(x.entries.size() * sizeof(StandardIndexEntry));
        StandardIndexHead head{};
        head.id = kIds[i];
        head.size = sizeof head - 8 + entryBytes;
        head.longsPerEntry = 2;
        head.type = kIndexOfChunks;
        head.entriesInUse = static_cast<uint32_t>(x.entries.size());
        head.chunkId = x.super.chunkId;
        head.base = s.segmentBase;
        const uint64_t at = NextChunkOffset();
        WriteAll(&head, sizeof head);
        WriteAll(x.entries.data(), entryBytes);
        const uint32_t bytes = sizeof head + entryBytes;
        if (s.InExtension()) {
            s.E += bytes;
        } else {
            s.M += bytes;
            s.position += bytes;
        }
        if (x.super.entriesInUse < kSuperIndexEntries)
            x.super.entries[x.super.entriesInUse++] = {at, bytes, x.duration};
        else
            ZR_TRACE("AVIEnc: super index full, RIFF at %llu not indexed\n",
                     static_cast<unsigned long long>(s.segmentBase));
        x.entries.clear();
        x.duration = 0;
    }
}

// Closes the current extension RIFF: its standard indexes end its movie
// list, then its head gets the final sizes.
void AVIEnc::CloseExtension() {
    AVIWriteState& s = *m_state;
    if (!s.InExtension()) return;
    WriteStandardIndexes();
    const int64_t here = FilePosition();
    s.extensionHead.riffSize = s.E + 16;
    s.extensionHead.listSize = s.E + 4;
    m_file->Seek(s.extensionHeadOffset, FileIOInstance::kBegin);
    WriteAll(&s.extensionHead, sizeof s.extensionHead);
    FlushPending();
    m_file->Seek(here, FileIOInstance::kBegin);
    s.extensionHeadOffset = here;
}

// The first RIFF ends with its standard indexes in the movie list and the
// legacy index behind it, for readers that know no OpenDML.
void AVIEnc::StartExtension() {
    AVIWriteState& s = *m_state;
    if (s.InExtension()) {
        CloseExtension();
    } else {
        WriteStandardIndexes();
        WriteLegacyIndex();
        s.extensionHeadOffset = FilePosition();
    }
    s.extensions += 1;
    s.extensionFrames = 0;
    s.E = 0;
    s.segmentBase = static_cast<uint64_t>(s.extensionHeadOffset) + 20;
    s.extensionHead.riffSize = 0;
    s.extensionHead.listSize = 0;
    WriteAll(&s.extensionHead, sizeof s.extensionHead);
}

void AVIEnc::WriteLegacyIndex() {
    AVIWriteState& s = *m_state;
    const uint32_t bytes = static_cast<uint32_t>(s.index.size() * sizeof(avi::IndexEntry));
    s.indexChunk.size = bytes;
    WriteAll(&s.indexChunk, sizeof s.indexChunk);
    WriteAll(s.index.data(), bytes);
    s.mainBlock.main.flags |= kIdx1Flag;
    s.I = bytes + 8;
}

int32_t AVIEnc::FinishStreams() {
    if (!m_state) return 0;
    AVIWriteState& s = *m_state;
    if (!s.HasVideo() || s.finished) return 0;
    s.finished = true;
    if (s.InExtension())
        CloseExtension();
    else
        WriteLegacyIndex();
    return 0;
}

void AVIEnc::RewriteHeader() {
    AVIWriteState& s = *m_state;
    s.mainBlock.hdrlSize = s.H - 20;
    s.mainBlock.riffSize = s.H + s.M + s.I;
    s.mainBlock.main.totalFrames = s.firstRiffFrames;
    // The stream lengths count the whole file, as OpenDML defines them, so
    // that readers which walk on into the extension RIFFs report the right
    // length; the main header counts the first RIFF only.
    if (s.HasVideo()) {
        s.videoList.header.length = s.totalFrames;
        s.odml.totalFrames = s.totalFrames;
    }
    if (s.HasAudio() && s.blockAlign)
        s.audioList.header.length = static_cast<uint32_t>(s.totalAudioBytes / s.blockAlign);
    s.moviHead.size = s.M;
    // The reserved super index space is JUNK until a file has RIFFs to index.
    for (auto& x : s.odmlIndex) x.super.id = s.InExtension() ? FourCC("indx") : avi::kJunk;

    const int64_t here = FilePosition();
    m_file->Seek(0, FileIOInstance::kBegin);
    WriteAll(&s.mainBlock, sizeof s.mainBlock);
    if (s.HasVideo()) {
        WriteAll(&s.videoList, sizeof s.videoList);
        WriteAll(&s.odmlIndex[0].super, sizeof(SuperIndex));
    }
    if (s.HasAudio()) {
        WriteAll(&s.audioList, sizeof s.audioList);
        if (s.HasVideo()) WriteAll(&s.odmlIndex[1].super, sizeof(SuperIndex));
    }
    if (s.HasVideo()) WriteAll(&s.odml, sizeof s.odml);
    WriteAll(&s.moviHead, sizeof s.moviHead);
    FlushPending();
    if (here >= 0) m_file->Seek(here, FileIOInstance::kBegin);
}

void AVIEnc::Close() {
    if (!m_state) return;
    RewriteHeader();
    m_file->Close();
    m_state.reset();
}

}  // namespace zr
