/*
 * Turns the builder's chunk list into AVI byte images. The builder methods only append chunks or
 * set flags. HeaderLists writes the hdrl list after a 12-byte gap for the RIFF header. BuildPc or
 * BuildCard then add the movi list and the idx1 index, and they patch the RIFF header last, once
 * the total size is known. Bytes is a little-endian append buffer. Its Begin/End pair writes an id
 * with a size placeholder and later fills in the size of everything written between the two calls.
 */
#include "support/AviFileBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "container/CardAviLayout.h"

namespace zr::test {
namespace {

class Bytes {
  public:
    std::vector<uint8_t> v;
    size_t Size() const { return v.size(); }
    void U8(uint8_t x) { v.push_back(x); }
    void U16(uint16_t x) {
        U8(static_cast<uint8_t>(x));
        U8(static_cast<uint8_t>(x >> 8));
    }
    void U32(uint32_t x) {
        U16(static_cast<uint16_t>(x));
        U16(static_cast<uint16_t>(x >> 16));
    }
    void Append(const std::vector<uint8_t>& b) { v.insert(v.end(), b.begin(), b.end()); }
    void Zeros(size_t n) { v.resize(v.size() + n, 0); }
    void Patch32(size_t at, uint32_t x) {
        // Overwrites four existing bytes in place, low byte first; the buffer never grows, so at +
        // 3 must already lie inside v.
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
    // Writes id and a size placeholder; returns where the size goes.
    size_t Begin(uint32_t id) {
        U32(id);
        const size_t at = Size();
        U32(0);
        return at;
    }
    // The size counts only the bytes after the 4-byte size field: if Begin returned 16 and the
    // buffer is now 100 bytes long, the size is 100 - 16 - 4 = 80.
    void End(size_t sizeAt) { Patch32(sizeAt, static_cast<uint32_t>(Size() - sizeAt - 4)); }
};

}  // namespace

AviFileBuilder::AviFileBuilder() : AviFileBuilder(Format{}) {}

AviFileBuilder::AviFileBuilder(Format format) : m_format(format) {
    // With the default 30 fps this is 1000000 / 30 = 33333; with fps 0 the field stays 0 and
    // nothing is divided.
    if (m_format.microSecPerFrame == 0 && m_format.fps)
        m_format.microSecPerFrame = 1000000 / m_format.fps;
}

AviFileBuilder& AviFileBuilder::Add(Chunk chunk) {
    m_chunks.push_back(std::move(chunk));
    return *this;
}

AviFileBuilder& AviFileBuilder::Video(uint32_t size) {
    Chunk c;
    c.id = avi::kVideoCompressed;
    c.size = size;
    // n is the index this chunk will have, counted over all chunks and not only video ones; chunk
    // 2's first byte is therefore 2 * 7 + 0 = 14.
    const uint32_t n = static_cast<uint32_t>(m_chunks.size());
    c.data.resize(size);
    for (uint32_t i = 0; i < size; ++i) c.data[i] = PatternByte(n, i);
    return Add(std::move(c));
}

AviFileBuilder& AviFileBuilder::Audio(uint32_t size, std::vector<uint8_t> trailer) {
    Chunk c;
    c.id = avi::kAudio;
    c.size = size;
    const uint32_t n = static_cast<uint32_t>(m_chunks.size());
    c.data.resize(size);
    for (uint32_t i = 0; i < size; ++i) c.data[i] = PatternByte(n, i);
    c.trailer = std::move(trailer);
    return Add(std::move(c));
}

AviFileBuilder& AviFileBuilder::Seconds(int n, int frames, uint32_t frameSize, uint32_t audioSize) {
    // The chunks are interleaved per second: Seconds(2, 3) appends V V V A V V V A, eight chunks
    // in all.
    for (int s = 0; s < n; ++s) {
        for (int f = 0; f < frames; ++f) Video(frameSize);
        Audio(audioSize);
    }
    return *this;
}

AviFileBuilder& AviFileBuilder::TotalFrames(uint32_t frames) {
    m_totalFrames = frames;
    return *this;
}

AviFileBuilder& AviFileBuilder::NoIndex() {
    m_index = false;
    return *this;
}

AviFileBuilder& AviFileBuilder::Strd(const std::array<uint8_t, 136>& data) {
    m_strd = data;
    m_hasStrd = true;
    return *this;
}

AviFileBuilder& AviFileBuilder::VendorChunk(uint32_t tag, std::vector<uint8_t> data) {
    m_vendor.emplace_back(tag, std::move(data));
    return *this;
}

uint32_t AviFileBuilder::VideoChunkCount() const {
    uint32_t n = 0;
    for (const auto& c : m_chunks)
        if (c.id == avi::kVideoCompressed || c.id == avi::kVideoUncompressed) ++n;
    return n;
}

uint32_t AviFileBuilder::TotalFramesValue() const {
    // m_totalFrames stays -1 until TotalFrames is called; until then the video chunks are counted,
    // both compressed and uncompressed ones.
    return m_totalFrames >= 0 ? static_cast<uint32_t>(m_totalFrames) : VideoChunkCount();
}

// hdrl: avih, video strl (strh, strf, strd), audio strl. The card form pads
// the chain so that every field lies at the recorder's fixed offset.
std::vector<uint8_t> AviFileBuilder::HeaderLists(bool card) const {
    const Format& f = m_format;
    Bytes b;
    // These 12 bytes hold the RIFF id, size and form, which BuildPc and BuildCard patch once the
    // whole image is built.
    b.Zeros(12);  // RIFF header, written by the caller
    const size_t hdrl = b.Begin(avi::kList);
    b.U32(avi::kHdrl);
    b.U32(avi::kAvih);
    // The 56 bytes are the ten dwords that follow and the 16 trailing zero bytes; the stream count
    // is 2 with audio and 1 without.
    b.U32(56);
    b.U32(f.microSecPerFrame);
    b.U32(0);
    b.U32(0);
    b.U32(0x10);
    b.U32(TotalFramesValue());
    b.U32(0);
    b.U32(f.audio ? 2 : 1);
    b.U32(0);
    b.U32(f.width);
    b.U32(f.height);
    b.Zeros(16);

    const size_t strl = b.Begin(avi::kList);
    b.U32(avi::kStrl);
    b.U32(avi::kStrh);
    // This strh is 56 bytes: twelve dwords plus the four uint16 of the frame rectangle.
    b.U32(56);
    b.U32(avi::kVids);
    b.U32(f.videoHandler);
    b.U32(0);
    b.U32(0);
    b.U32(0);
    b.U32(1);      // scale
    b.U32(f.fps);  // rate
    b.U32(0);
    b.U32(TotalFramesValue());
    b.U32(0);
    b.U32(0xFFFFFFFF);
    b.U32(0);
    b.U16(0);
    b.U16(0);
    b.U16(static_cast<uint16_t>(f.width));
    b.U16(static_cast<uint16_t>(f.height));
    b.U32(avi::kStrf);
    b.U32(40);
    b.U32(40);
    b.U32(f.width);
    b.U32(f.height);
    b.U16(1);
    b.U16(f.bitCount);
    b.U32(f.videoHandler);
    // The image size always assumes 3 bytes per pixel, whatever bitCount says; at 320 x 240 it is
    // 230400.
    b.U32(f.width * f.height * 3);
    b.Zeros(16);
    // The card form always carries a strd chunk. When no Strd data was given, its 136-byte payload
    // is the card magic followed by 132 zero bytes.
    if (card || m_hasStrd) {
        b.U32(avi::kStrd);
        b.U32(136);
        if (m_hasStrd) {
            b.Append(std::vector<uint8_t>(m_strd.begin(), m_strd.end()));
        } else {
            b.U32(cardavi::kStrdMagic);
            b.Zeros(132);
        }
    }
    b.End(strl);

    // The card form keeps an audio strl even without audio, with a zero stream type, so that the
    // later fields stay at their fixed offsets.
    if (f.audio || card) {
        const size_t astrl = b.Begin(avi::kList);
        b.U32(avi::kStrl);
        b.U32(avi::kStrh);
        b.U32(56);
        b.U32(f.audio ? avi::kAuds : 0);
        b.U32(0);
        b.U32(0);
        b.U32(0);
        b.U32(0);
        b.U32(1);
        b.U32(f.sampleRate);
        b.U32(0);
        b.U32(0);
        // Nine dwords plus these 20 zero bytes make up the 56-byte strh.
        b.Zeros(20);
        b.U32(avi::kStrf);
        b.U32(16);
        b.U16(f.audioTag);
        b.U16(f.channels);
        b.U32(f.sampleRate);
        // The average bytes per second for the defaults is 8080 * 1 * 4 / 8 = 4040.
        b.U32(f.sampleRate * f.channels * f.bitsPerSample / 8);
        b.U16(256);
        b.U16(f.bitsPerSample);
        b.End(astrl);
    }
    if (card) {
        const size_t junk = b.Begin(avi::kJunk);
        // The JUNK chunk fills up to kMoviListOffset. This requires the header lists written so
        // far to end before that offset.
        b.Zeros(cardavi::kMoviListOffset - b.Size());
        b.End(junk);
    }
    // hdrl is closed after the JUNK chunk, so the padding counts as part of hdrl.
    b.End(hdrl);
    return b.v;
}

std::vector<uint8_t> AviFileBuilder::BuildPc() const {
    Bytes b;
    b.v = HeaderLists(false);
    const size_t movi = b.Begin(avi::kList);
    // Index offsets are measured from the movi fourcc, so the first chunk, which sits right after
    // it, gets offset 4.
    const size_t moviFourcc = b.Size();
    b.U32(avi::kMovi);
    std::vector<avi::IndexEntry> index;
    for (const auto& c : m_chunks) {
        index.push_back({c.id, c.flags, static_cast<uint32_t>(b.Size() - moviFourcc), c.size});
        b.U32(c.id);
        // storedSize lets a test put a wrong size in the chunk header while the data and the index
        // entry keep c.size.
        b.U32(c.storedSize >= 0 ? static_cast<uint32_t>(c.storedSize) : c.size);
        b.Append(c.data);
        b.Append(c.trailer);
    }
    b.End(movi);
    if (m_index) {
        b.U32(avi::kIdx1);
        b.U32(static_cast<uint32_t>(index.size() * 16));
        for (const auto& e : index) {
            b.U32(e.id);
            b.U32(e.flags);
            b.U32(e.offset);
            b.U32(e.size);
        }
    }
    b.Patch32(0, avi::kRiff);
    // The RIFF size is patched before the vendor chunks are appended, so those chunks lie outside
    // the RIFF chunk.
    b.Patch32(4, static_cast<uint32_t>(b.Size() - 8));
    b.Patch32(8, m_format.form);
    for (const auto& [tag, data] : m_vendor) {
        b.U32(tag);
        b.U32(static_cast<uint32_t>(data.size()));
        b.Append(data);
    }
    return b.v;
}

std::vector<uint8_t> AviFileBuilder::BuildCard() const {
    Bytes b;
    b.v = HeaderLists(true);
    b.U32(avi::kList);
    // The movi size is not a byte count but comes from MoviSizeForSectors, so it is patched at the
    // fixed kMoviSizeOffset instead of through Begin/End.
    b.U32(0);  // movi size H, patched below
    b.U32(avi::kMovi);
    std::vector<avi::IndexEntry> index;
    for (const auto& c : m_chunks) {
        const size_t start = b.Size();
        index.push_back(
            {c.id, c.flags, static_cast<uint32_t>(start - cardavi::kMoviFourccOffset), c.size});
        b.U32(c.id);
        b.U32(c.storedSize >= 0 ? static_cast<uint32_t>(c.storedSize) : c.size);
        b.Append(c.data);
        b.Append(c.trailer);
        const size_t used = b.Size() - start;
        // Each chunk is padded to a whole number of sectors: an 8-byte header and 600 bytes of
        // data use 608 bytes, which get 416 zero bytes to reach 1024.
        b.Zeros((used + 511) / 512 * 512 - used);
    }
    // The sectors are counted from kMovieDataOffset to the end of the last padded chunk; the index
    // sector is not yet written.
    const uint32_t sectors = static_cast<uint32_t>((b.Size() - cardavi::kMovieDataOffset) / 512);
    const uint32_t moviSize = cardavi::MoviSizeForSectors(sectors);
    b.Patch32(cardavi::kMoviSizeOffset, moviSize);
    if (m_index) {
        b.U32(avi::kVideoCompressed);
        b.U32(16);
        b.U32(avi::kIdx1);
        b.U32(static_cast<uint32_t>(index.size() * 16));
        for (const auto& e : index) {
            b.U32(e.id);
            b.U32(e.flags);
            b.U32(e.offset);
            b.U32(e.size);
        }
    } else {
        // Without an index, a zero sector takes the index's place.
        b.Zeros(512);
    }
    b.Patch32(0, avi::kRiff);
    b.Patch32(4, static_cast<uint32_t>(b.Size() - 8));
    b.Patch32(8, m_format.form);
    // The image always ends on a 512-byte boundary, after the RIFF size has been taken.
    b.v.resize((b.Size() + 511) / 512 * 512, 0);
    return b.v;
}

std::vector<uint8_t> AviFileBuilder::UserData(uint16_t length, const std::vector<uint8_t>& bytes) {
    Bytes b;
    b.U32(avi::kUserDataTag);
    b.U16(length);
    b.Append(bytes);
    return b.v;
}

std::vector<uint8_t> AviFileBuilder::CardBlock(uint32_t magic, const std::vector<uint8_t>& data,
                                               bool iq) {
    Bytes b;
    b.U32(magic);
    b.U32(static_cast<uint32_t>(data.size()));
    // An IQ block has an extra word between the length and the data; the length still counts only
    // the data.
    if (iq) b.U32(0x12345678);
    b.Append(data);
    return b.v;
}

bool AviFileBuilder::WriteAt(const std::string& path, uint64_t offset,
                             const std::vector<uint8_t>& bytes) {
    // There is no O_TRUNC, so bytes outside the written range keep their content, and a write past
    // the end leaves a hole. A short write returns false.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    ::close(fd);
    return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace zr::test
