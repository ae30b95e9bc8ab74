// Header and size fields set to hostile values: the reader bounds every size
// by what the file or card slot holds and every duration by a sane range, and
// the writer refuses a picture size no reader accepts.
#include <gtest/gtest.h>

#include <cstring>

#include "ContainerTestUtil.h"
#include "container/AVIEnc.h"
#include "container/CardAviLayout.h"
#include "storage/VirtualDiskFileIO.h"

namespace zr::test {
namespace {

size_t Find(const std::vector<uint8_t>& bytes, const char* text, size_t from = 0) {
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], text, 4) == 0) return i;
    return std::string::npos;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

// A file of `size` bytes holding `head` at 0 and `tail` at `tailAt`, zeros
// elsewhere, counting the bytes read (a sparse PC file or a card slot).
class SparseFile : public FileIOInstance {
  public:
    SparseFile(std::vector<uint8_t> head, uint64_t size) : m_head(std::move(head)), m_size(size) {}
    uint64_t bytesRead = 0;
    bool Open(const std::string&, const std::string&) override { return m_open = true; }
    int32_t Read(void* buffer, uint32_t count) override {
        if (!m_open || m_position + count > m_size) return 0;
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, count);
        if (m_position < m_head.size()) {
            const uint64_t n = std::min<uint64_t>(count, m_head.size() - m_position);
            std::memcpy(out, m_head.data() + m_position, n);
        }
        m_position += count;
        bytesRead += count;
        return static_cast<int32_t>(count);
    }
    int32_t Write(const void*, uint32_t) override { return -1; }
    int64_t Seek(int64_t offset, int origin) override {
        if (origin == kEnd) return static_cast<int64_t>(m_size);
        m_position = static_cast<uint64_t>(origin == kCurrent ? m_position + offset : offset);
        return static_cast<int64_t>(m_position);
    }
    int64_t Position(int origin) override {
        return origin == kEnd ? static_cast<int64_t>(m_size) : static_cast<int64_t>(m_position);
    }
    int32_t Close() override { return m_open = false, 0; }
    bool IsOpen() const override { return m_open; }
    int64_t Tell() override { return static_cast<int64_t>(m_position); }
    int32_t Error() override { return 0; }
    int64_t Eof() override { return m_position >= m_size; }

  private:
    std::vector<uint8_t> m_head;
    uint64_t m_size;
    uint64_t m_position = 0;
    bool m_open = false;
};

struct DurationCase {
    uint32_t mainMicros;
    bool opens;
    int64_t durationNs;
};

class FrameDuration : public ::testing::TestWithParam<DurationCase> {};

// Microseconds per frame of 0xFFFFFFFF made players sleep for an hour per
// frame: such a recording takes the video stream's rate (30 fps here) and
// stays within 1..1000 frames per second.
TEST_P(FrameDuration, IsTakenFromTheStreamWhenTheMainHeaderIsOutOfRange) {
    auto bytes = AviFileBuilder().Seconds(1, 30).BuildPc();
    const size_t avih = Find(bytes, "avih");
    ASSERT_NE(avih, std::string::npos);
    Put32(bytes, avih + 8, GetParam().mainMicros);
    auto r = OpenBytes(bytes);
    ASSERT_EQ(r.result, GetParam().opens ? 0 : 1);
    if (!GetParam().opens) return;
    EXPECT_EQ(r->GetFrameDuration(), GetParam().durationNs);
    AVIVideoFrame* frame = nullptr;
    ASSERT_NE(r->ReadVideo(&frame, 5), nullptr);
    EXPECT_EQ(frame->Pts, 5 * GetParam().durationNs);
    r->FreeVideo(frame);
}

INSTANTIATE_TEST_SUITE_P(Hostile, FrameDuration,
                         ::testing::Values(DurationCase{33333, true, 33333000},
                                           DurationCase{0xFFFFFFFF, true, 33333000},
                                           DurationCase{0x80000000, true, 33333000},
                                           DurationCase{1, true, 33333000},
                                           DurationCase{0, true, 33333000}));

TEST(FrameDurationHostile, RecordingWithoutAnySaneDurationIsRefused) {
    auto bytes = AviFileBuilder().Seconds(1, 30).BuildPc();
    Put32(bytes, Find(bytes, "avih") + 8, 0xFFFFFFFF);
    const size_t strh = Find(bytes, "strh");
    Put32(bytes, strh + 8 + 20, 1);           // scale
    Put32(bytes, strh + 8 + 24, 0xFFFFFFFF);  // rate: 4 billion frames per second
    EXPECT_EQ(OpenBytes(bytes).result, 1);
}

// A card slot whose movie list claims 4 GiB: the reader walks no further
// than the slot, and zero padding costs one read per sector, not per 8 bytes.
TEST(SlotBounds, MovieListLargerThanTheSlotIsCutToTheSlot) {
    auto bytes = AviFileBuilder().Seconds(1, 30).NoIndex().BuildCard();
    Put32(bytes, cardavi::kMoviSizeOffset, 0xFFFFFFFF);
    SparseFile slot(bytes, 8u << 20);  // 8 MiB of slot, the rest zeros
    ZRCardAVICodec codec(&slot);
    ASSERT_EQ(codec.Open("PICT0001AVI", true), 0);
    ASSERT_EQ(codec.ReadState()->movieLists.size(), 1u);
    EXPECT_LE(codec.ReadState()->movieLists[0].offset + codec.ReadState()->movieLists[0].size,
              8u << 20);
    AVIVideoFrame* frame = nullptr;
    int frames = 0;
    while (frames < 1000 && codec.ReadVideo(&frame, 0)) ++frames;
    codec.FreeVideo(frame);
    EXPECT_EQ(frames, 30);
    // 8 MiB of zeros in 512-byte steps: 16 Ki reads of 8 bytes at most.
    EXPECT_LT(slot.bytesRead, (8u << 20) / 2);
}

// The index size 0xFFFFFFF0 of a sparse 4 GiB PC file (4 KiB on disk) had
// 4.2 GB allocated and read: the index can list no more chunks than the
// movie list holds.
TEST(SlotBounds, IndexOfASparseFileIsBoundByTheMovieList) {
    auto bytes = AviFileBuilder().Seconds(1, 30).BuildPc();
    const size_t idx1 = Find(bytes, "idx1");
    Put32(bytes, idx1 + 4, 0xFFFFFFF0);
    SparseFile file(bytes, 0xFFFFFFFFull);
    ZRAVICodec codec(&file);
    ASSERT_EQ(codec.Open("sparse.avi", true), 0);
    const auto& movi = codec.ReadState()->movieLists.at(0);
    EXPECT_LE(codec.ReadState()->index.size(), movi.size / 8 + 1);
    EXPECT_LT(file.bytesRead, 1u << 20);
}

struct PictureSize {
    int32_t width;
    int32_t height;
    bool valid;
};

class WriterPictureSize : public ::testing::TestWithParam<PictureSize> {};

// Width and height words of 0xFFFFFFFF and 0x80000000 overflowed the image
// size and gave an AVI that ffprobe rejects: the writer refuses them.
TEST_P(WriterPictureSize, OnlySizesReadersAcceptOpen) {
    VirtualDiskFileIO file(1u << 20);
    AVIEnc enc(&file);
    const VideoFormat video{kVideoMjpeg, GetParam().width, GetParam().height, 0};
    const AudioFormat audio{kAudio16Mono, 16160};
    const CodecDescription codes{{'M', 'J', 'P', 'G'}, {'M', 'J', 'P', 'G'}, 3};
    EXPECT_EQ(enc.Open("out.avi", 0, &video, &codes, 30, &audio, 0), GetParam().valid ? 0 : 1);
    EXPECT_EQ(enc.IsOpen(), GetParam().valid ? 1 : 0);
    enc.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, WriterPictureSize,
    ::testing::Values(PictureSize{1280, 720, true}, PictureSize{1, 1, true},
                      PictureSize{16384, 16384, true}, PictureSize{-1, -1, false},
                      PictureSize{INT32_MIN, 720, false}, PictureSize{1280, INT32_MIN, false},
                      PictureSize{0, 720, false}, PictureSize{16385, 480, false}));

}  // namespace
}  // namespace zr::test
