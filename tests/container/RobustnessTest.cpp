// Damaged and hostile recordings: the reader ends the walk or yields empty
// chunks, and never reads outside the file, allocates hugely or loops.
#include <gtest/gtest.h>

#include <cstring>

#include "ContainerTestUtil.h"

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

// Reads everything the reader offers, bounded so a faulty reader fails
// instead of hanging; returns the frames read.
int DrainFrames(ZRAVICodec& codec, int limit = 100000) {
    AVIVideoFrame* frame = nullptr;
    int n = 0;
    while (n < limit && codec.ReadVideo(&frame, 0)) ++n;
    codec.FreeVideo(frame);
    AVIAudioChunk* audio = nullptr;
    for (int i = 0; i < limit && codec.ReadAudio(&audio); ++i) {
    }
    codec.FreeAudio(audio);
    AVIChunk* chunk = nullptr;
    for (int i = 0; i < limit && codec.ReadNextChunk(&chunk); ++i) {
    }
    codec.FreeChunk(chunk);
    return n;
}

TEST(ReaderRobustness, IndexLargerThanTheFileIsCut) {
    auto bytes = AviFileBuilder().Seconds(2, 30).BuildPc();
    const size_t idx1 = Find(bytes, "idx1");
    ASSERT_NE(idx1, std::string::npos);
    Put32(bytes, idx1 + 4, 0xFFFFFFF0);
    auto r = OpenBytes(bytes);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r->ReadState()->index.size(), 62u);
    EXPECT_EQ(DrainFrames(*r.codec), 60);
}

TEST(ReaderRobustness, EntryPointingOutsideTheFileGivesAnEmptyFrame) {
    auto bytes = AviFileBuilder().Seconds(1, 30).BuildPc();
    const size_t idx1 = Find(bytes, "idx1");
    Put32(bytes, idx1 + 8 + 5 * 16 + 8, 0x7FFFFF00);  // entry 5: offset far away
    auto r = OpenBytes(bytes);
    ASSERT_EQ(r.result, 0);
    AVIVideoFrame* frame = nullptr;
    for (int n = 0; n < 5; ++n) ASSERT_NE(r->ReadVideo(&frame, 0), nullptr);
    for (int n = 5; n < 8; ++n) {
        ASSERT_NE(r->ReadVideo(&frame, 0), nullptr);
        EXPECT_EQ(frame->Size, 0);  // the cursor stays on the bad entry
        EXPECT_EQ(frame->FrameNumber, n);
    }
    EXPECT_EQ(r->ReadVideo(&frame, 3), nullptr);  // cannot skip past it
    r->FreeVideo(frame);
}

TEST(ReaderRobustness, HugeSizesInTheIndexYieldEmptyChunks) {
    auto bytes = AviFileBuilder().Seconds(1, 30).BuildPc();
    const size_t idx1 = Find(bytes, "idx1");
    Put32(bytes, idx1 + 8 + 0 * 16 + 12, 0xFFFFFFFF);   // frame 0
    Put32(bytes, idx1 + 8 + 30 * 16 + 12, 0x7FFFFFFF);  // the audio chunk
    auto r = OpenBytes(bytes);
    ASSERT_EQ(r.result, 0);
    AVIVideoFrame* frame = nullptr;
    ASSERT_NE(r->ReadVideo(&frame, 0), nullptr);
    EXPECT_EQ(frame->Size, 0);
    EXPECT_LE(frame->Capacity, 320u * 240 * 3);
    r->FreeVideo(frame);
    AVIAudioChunk* audio = nullptr;
    ASSERT_NE(r->ReadAudio(&audio), nullptr);
    EXPECT_EQ(audio->Size, 0);
    EXPECT_EQ(audio->Capacity, 0u);
    r->FreeAudio(audio);
}

TEST(ReaderRobustness, SequentialChunkSizesBeyondTheFileEndTheRead) {
    AviFileBuilder b;
    b.Seconds(1, 30).NoIndex();
    auto bytes = b.BuildPc();
    const size_t movi = Find(bytes, "movi");
    const size_t third = Find(bytes, "00dc", movi + 4 + 2 * (8 + 600));
    Put32(bytes, third + 4, 0xFFFFFFF8);
    auto r = OpenBytes(bytes);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(DrainFrames(*r.codec), 3);  // the third is empty, nothing follows it
}

TEST(ReaderRobustness, ListsNestedWithoutEndDoNotExhaustTheStack) {
    const int depth = 20000;
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    for (int i = 0; i < depth; ++i) {
        const uint8_t list[12] = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'x', 'x', 'x', 'x'};
        bytes.insert(bytes.end(), list, list + 12);
    }
    for (int i = 0; i <= depth; ++i) {
        const uint32_t size = static_cast<uint32_t>(bytes.size() - 8 - 12 * i);
        Put32(bytes, 12 * i + 4, size);
    }
    auto r = OpenBytes(bytes);
    EXPECT_EQ(r.result, 1);  // no movie data found, but the walk ended
}

TEST(ReaderRobustness, SelfContainingListSizesEndTheWalk) {
    auto bytes = AviFileBuilder().Seconds(1, 30).BuildPc();
    Put32(bytes, 4, 0xFFFFFFFF);                        // RIFF far past the file
    Put32(bytes, Find(bytes, "LIST") + 4, 0xFFFFFFF0);  // hdrl too
    auto r = OpenBytes(bytes);
    ASSERT_EQ(r.result, 0);  // the hdrl list swallows the rest, the movie list included
    EXPECT_EQ(DrainFrames(*r.codec), 30);
}

TEST(ReaderRobustness, TruncatedRecordingsReadWhatIsThere) {
    const auto full = AviFileBuilder().Seconds(3, 30, 700, 4096).BuildPc();
    for (size_t cut : {full.size() - 10, full.size() / 2, size_t{700}, size_t{20}}) {
        std::vector<uint8_t> bytes(full.begin(), full.begin() + cut);
        auto r = OpenBytes(bytes);
        if (r.result != 0) continue;
        EXPECT_LE(DrainFrames(*r.codec), 90) << cut;
        EXPECT_LE(r->SeekVideo(45), 90) << cut;
    }
}

TEST(ReaderRobustness, HugePictureSizeDoesNotAllocateHugely) {
    AviFileBuilder::Format f;
    f.width = 0x7FFFFFFF;
    f.height = 0x7FFFFFFF;
    auto r = OpenPc(AviFileBuilder(f).Seconds(1, 30));
    ASSERT_EQ(r.result, 0);
    AVIVideoFrame* frame = nullptr;
    ASSERT_NE(r->ReadVideo(&frame, 0), nullptr);
    EXPECT_LE(frame->Capacity, AVIDec::kMaxFrameBytes);
    r->FreeVideo(frame);
}

TEST(ReaderRobustness, ZeroScaleAndHugeFrameCountsStayDefined) {
    auto bytes = AviFileBuilder().Seconds(2, 30).BuildPc();
    const size_t strh = Find(bytes, "strh");
    Put32(bytes, strh + 8 + 20, 0);                          // scale 0
    Put32(bytes, Find(bytes, "avih") + 8 + 16, 0xFFFFFFFF);  // total frames
    Put32(bytes, Find(bytes, "avih") + 8, 0xFFFFFFFF);       // microseconds per frame
    auto r = OpenBytes(bytes);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r->GetFrameRate(), 0);
    EXPECT_EQ(r->SeekVideo(1000), 30);  // beyond the last second: its first frame
    EXPECT_EQ(DrainFrames(*r.codec), 30);
}

}  // namespace
}  // namespace zr::test
