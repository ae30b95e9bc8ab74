/*
 * Tests the AVI reader against files that AviFileBuilder builds in memory: the open checks on the
 * RIFF form and the movie list, the mapping of stream headers to format ids, reading frames and
 * audio with and without an index, reuse of caller records, user data behind audio, and seeking to
 * second boundaries. FrameRef and AudioRef release what the reader hands out when a test's scope
 * ends. HasPattern checks a chunk's bytes against the builder's pattern, whose chunk number counts
 * every chunk in file order, video and audio together. The last test checks the one-line error
 * messages of the disk file layer.
 */
#include "container/AVIDec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "storage/DiskFileIO.h"

#include "ContainerTestUtil.h"

namespace zr::test {
namespace {

using Format = AviFileBuilder::Format;

// Holds the frame pointer that ReadVideo fills or reuses; the destructor drops its reference only
// if a frame was handed out.
struct FrameRef {
    AVIVideoFrame* frame = nullptr;
    ~FrameRef() {
        if (frame) frame->Unref();
    }
};

// Hands whatever ReadAudio or Create left in chunk to AVIAudioChunk::Free when the scope ends.
struct AudioRef {
    AVIAudioChunk* chunk = nullptr;
    ~AudioRef() { AVIAudioChunk::Free(chunk); }
};

// Compares every byte with the builder's pattern for that chunk number; a size of 0 always
// matches.
bool HasPattern(const uint8_t* data, uint32_t size, uint32_t chunkNumber) {
    for (uint32_t i = 0; i < size; ++i)
        if (data[i] != AviFileBuilder::PatternByte(chunkNumber, i)) return false;
    return true;
}

TEST(AVIDecOpen, AcceptsAviAndAvixFormsOnly) {
    struct Case {
        uint32_t form;
        int32_t result;
    } cases[] = {{avi::kFormAvi, 0}, {avi::kFormAvix, 0}, {avi::kFormWave, 1}, {FourCC("AVI2"), 1}};
    for (const auto& c : cases) {
        Format f;
        f.form = c.form;
        auto r = OpenPc(AviFileBuilder(f).Seconds(1, 30));
        EXPECT_EQ(r.result, c.result) << std::string(reinterpret_cast<const char*>(&c.form), 4);
        // IsOpen reports 1 only after a successful open.
        EXPECT_EQ(r->IsOpen(), c.result == 0 ? 1 : 0);
    }
}

TEST(AVIDecOpen, RefusesNonRiffAndRecordingsWithoutMovieList) {
    auto bytes = AviFileBuilder().Seconds(1, 30).BuildPc();
    // Overwrites the RIFF tag so the file no longer starts with one.
    std::memcpy(bytes.data(), "RIFX", 4);
    EXPECT_EQ(OpenBytes(bytes).result, 1);

    // Rename the movi list: the walk finds no movie data.
    auto noMovi = AviFileBuilder().Seconds(1, 30).BuildPc();
    // Renames only the first occurrence of the movi tag.
    for (size_t i = 0; i + 4 <= noMovi.size(); ++i) {
        if (std::memcmp(&noMovi[i], "movi", 4) == 0) {
            std::memcpy(&noMovi[i], "mov_", 4);
            break;
        }
    }
    EXPECT_EQ(OpenBytes(noMovi).result, 1);
    // Without parsing only the RIFF form is checked.
    EXPECT_EQ(OpenBytes(noMovi, false).result, 0);
}

TEST(AVIDecOpen, WithoutParseReadsVendorDataButNoStreams) {
    // A 36-byte vendor header whose byte 17 is read back as FrameRate below.
    std::vector<uint8_t> header(36, 0);
    std::memcpy(header.data(), "0400", 4);
    header[17] = 30;
    auto r = OpenPc(AviFileBuilder()
                        .Seconds(1, 30)
                        .VendorChunk(vendor::kHeaderChunk, header)
                        .VendorChunk(vendor::kGpsChunk, std::vector<uint8_t>(64, 1)),
                    false);
    ASSERT_EQ(r.result, 0);
    // Without parsing no stream is known: format id 0, no frames, and ReadVideo gives null.
    EXPECT_EQ(r->GetVideoFormat()->FormatId, 0);
    EXPECT_EQ(r->GetTotalFrames(), 0);
    AVIVideoFrame* frame = nullptr;
    EXPECT_EQ(r->ReadVideo(&frame, 0), nullptr);

    uint32_t size = 0;
    ZRAVIHeader* h = r->ReadHeader(&size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(h->FrameRate, 30);
    r->FreeData(h);
    uint8_t* gps = r->ReadGPSData(&size);
    ASSERT_NE(gps, nullptr);
    EXPECT_EQ(size, 64u);
    r->FreeData(gps);
}

// Two seconds at 30 fps give 60 frames; the frame duration is 33333 microseconds in nanoseconds,
// the same unit as the 1000000000 per second of audio Pts.
TEST(AVIDecOpen, ReportsFormatsRatesAndTimes) {
    Format f;
    f.width = 1280;
    f.height = 720;
    f.fps = 30;
    auto r = OpenPc(AviFileBuilder(f).Seconds(2, 30));
    ASSERT_EQ(r.result, 0);
    const VideoFormat* v = r->GetVideoFormat();
    EXPECT_EQ(v->FormatId, kVideoMjpeg);
    EXPECT_EQ(v->Width, 1280);
    EXPECT_EQ(v->Height, 720);
    EXPECT_EQ(v->BytesPerLine, 0);
    ASSERT_NE(r->GetAudioFormat(), nullptr);
    EXPECT_EQ(r->GetAudioFormat()->FormatId, kAudio8Mono);  // 4-bit IMA ADPCM
    EXPECT_EQ(r->GetAudioFormat()->Rate, 8080);
    EXPECT_EQ(r->GetWaveFormat()->formatTag, 17);
    EXPECT_EQ(r->GetFrameRate(), 30);
    EXPECT_EQ(r->GetFrameDuration(), 33333000);
    EXPECT_EQ(r->GetTotalFrames(), 60);
    EXPECT_EQ(r->GetCurrentFrame(), 0);
    EXPECT_TRUE(r->IndexMode());
    // After Close the format pointer is null and the duration and rate read 0.
    r->Close();
    EXPECT_EQ(r->GetVideoFormat(), nullptr);
    EXPECT_EQ(r->GetFrameDuration(), 0);
    EXPECT_EQ(r->GetFrameRate(), 0);
}

// Tag 1 maps by channels and bits; tag 2 mono 16 bits maps to 16-bit mono; tag 17 maps 4-bit mono
// to 8-bit mono and 8-bit stereo to 16-bit stereo; tag 17 at 16 bits and tag 85 map to no format,
// so GetAudioFormat is null.
TEST(AVIDecOpen, MapsWaveFormatsToAudioIds) {
    struct Case {
        uint16_t tag, channels, bits;
        int32_t id;
    } cases[] = {
        {1, 1, 8, kAudio8Mono},     {1, 2, 8, kAudio8Stereo}, {1, 1, 16, kAudio16Mono},
        {1, 2, 16, kAudio16Stereo}, {2, 1, 16, kAudio16Mono}, {17, 1, 4, kAudio8Mono},
        {17, 2, 8, kAudio16Stereo}, {17, 1, 16, kAudioNone},  {85, 2, 16, kAudioNone},
    };
    for (const auto& c : cases) {
        Format f;
        f.audioTag = c.tag;
        f.channels = c.channels;
        f.bitsPerSample = c.bits;
        auto r = OpenPc(AviFileBuilder(f).Seconds(1, 30));
        ASSERT_EQ(r.result, 0);
        const AudioFormat* a = r->GetAudioFormat();
        if (c.id == kAudioNone) {
            EXPECT_EQ(a, nullptr) << c.tag << "/" << c.bits;
        } else {
            ASSERT_NE(a, nullptr) << c.tag << "/" << c.bits;
            EXPECT_EQ(a->FormatId, c.id) << c.tag << "/" << c.channels << "/" << c.bits;
        }
    }
}

// MJPG and H264 handlers keep BytesPerLine 0; handler 0 is raw, 24 bits giving 320 × 3 = 960 bytes
// a line and 15 bits 320 × 2 = 640 at the default width; 32 bits and an unknown handler map to no
// format.
TEST(AVIDecOpen, MapsVideoHandlersToFormatIds) {
    struct Case {
        uint32_t handler;
        uint16_t bits;
        int32_t id;
        int32_t bytesPerLine;
    } cases[] = {{avi::kMjpg, 24, kVideoMjpeg, 0}, {avi::kH264, 24, kVideoH264, 0},
                 {0, 24, kVideoBgr24, 320 * 3},    {0, 15, kVideoRgb15, 320 * 2},
                 {0, 32, kVideoNone, 0},           {FourCC("XVID"), 24, kVideoNone, 0}};
    for (const auto& c : cases) {
        Format f;
        f.videoHandler = c.handler;
        f.bitCount = c.bits;
        auto r = OpenPc(AviFileBuilder(f).Seconds(1, 30));
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r->GetVideoFormat()->FormatId, c.id);
        EXPECT_EQ(r->GetVideoFormat()->BytesPerLine, c.bytesPerLine);
    }
}

// Reads every frame and audio chunk of 3 seconds in index and in sequential mode.
TEST(AVIDecRead, FramesAndAudioInBothModes) {
    for (bool index : {true, false}) {
        AviFileBuilder b;
        for (int s = 0; s < 3; ++s) {
            // Sizes 500 + n make each frame's size show its number.
            for (int f = 0; f < 30; ++f) b.Video(500 + s * 30 + f);
            b.Audio(4096);
        }
        if (!index) b.NoIndex();
        auto r = OpenPc(b);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r->IndexMode(), index);

        FrameRef ref;
        for (int n = 0; n < 90; ++n) {
            AVIVideoFrame* frame = r->ReadVideo(&ref.frame, 0);
            ASSERT_NE(frame, nullptr) << n;
            EXPECT_EQ(frame->Size, 500 + n);
            EXPECT_EQ(frame->FrameNumber, n);
            EXPECT_EQ(frame->Pts, n * 33333000LL);
            // Only index mode gives the key-frame flag, taken from the index entry.
            EXPECT_EQ(frame->Flags, index ? avi::kIndexKeyFrame : 0u);
            EXPECT_EQ(frame->FormatId, kVideoMjpeg);
            const uint32_t chunkNumber = n + n / 30;  // an audio chunk after every 30 frames
            EXPECT_TRUE(HasPattern(frame->Data, frame->Size, chunkNumber)) << n;
        }
        // The 91st read finds no frame and the frame counter stays at 90.
        EXPECT_EQ(r->ReadVideo(&ref.frame, 0), nullptr);
        EXPECT_EQ(r->GetCurrentFrame(), 90);

        AudioRef audio;
        for (int s = 0; s < 3; ++s) {
            AVIAudioChunk* chunk = r->ReadAudio(&audio.chunk);
            ASSERT_NE(chunk, nullptr);
            EXPECT_EQ(chunk->Size, 4096);
            EXPECT_EQ(chunk->Pts, s * 1000000000LL);
            EXPECT_EQ(chunk->UserDataSize, 0);
            // Each second is 30 frames and then one audio chunk, 31 chunks, so second s's audio is
            // chunk 30 + 31 s.
            EXPECT_TRUE(HasPattern(chunk->Data, 4096, 30 + s * 31));
        }
        EXPECT_EQ(r->ReadAudio(&audio.chunk), nullptr);
    }
}

// Reading with a skip of 5 gives frame 5; SkipVideo(10) passes frames 6 to 15, so the next is 16,
// whose chunk number is also 16 because no audio comes before it. SkipAudio passes the first audio
// chunk, so the next read is the second, chunk 30 + 31 = 61 with Pts of 1 second.
TEST(AVIDecRead, SkipsFramesAndAudio) {
    auto r = OpenPc(AviFileBuilder().Seconds(3, 30));
    ASSERT_EQ(r.result, 0);
    FrameRef ref;
    AVIVideoFrame* frame = r->ReadVideo(&ref.frame, 5);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FrameNumber, 5);
    r->SkipVideo(10);
    frame = r->ReadVideoFrame(&ref.frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FrameNumber, 16);
    EXPECT_TRUE(HasPattern(frame->Data, frame->Size, 16));

    r->SkipAudio();
    AudioRef audio;
    AVIAudioChunk* chunk = r->ReadAudio(&audio.chunk);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->Pts, 1000000000LL);
    EXPECT_TRUE(HasPattern(chunk->Data, chunk->Size, 61));
}

// Two seconds with 800-byte frames and 4096-byte audio; the first ReadVideo allocates a record
// with the full picture size 320 × 240 × 3, and each later ReadVideoInto fills that same record
// and buffer.
TEST(AVIDecRead, IntoVariantsReuseTheCallersRecordWithoutAllocating) {
    AviFileBuilder b;
    b.Seconds(2, 30, 800, 4096);
    auto r = OpenPc(b);
    ASSERT_EQ(r.result, 0);
    FrameRef ref;
    ASSERT_NE(r->ReadVideo(&ref.frame, 0), nullptr);
    uint8_t* const data = ref.frame->Data;
    EXPECT_EQ(ref.frame->Capacity, 320u * 240 * 3);
    for (int n = 1; n < 60; ++n) {
        AVIVideoFrame* frame = r->ReadVideoInto(ref.frame, 0);
        ASSERT_EQ(frame, ref.frame);
        EXPECT_EQ(frame->Data, data);
        EXPECT_EQ(frame->FrameNumber, n);
    }
    // After the 60th frame there is no more, and a null record also gives null.
    EXPECT_EQ(r->ReadVideoInto(ref.frame, 0), nullptr);
    EXPECT_EQ(r->ReadVideoInto(nullptr, 0), nullptr);

    AudioRef audio;
    // A record of 8192 bytes whose data starts right behind its header; two seconds give two
    // reads, the second at Pts 1 second, and the third gives null.
    audio.chunk = AVIAudioChunk::Create(8192);
    AVIAudioChunk* const record = audio.chunk;
    EXPECT_EQ(r->ReadAudioInto(record), record);
    EXPECT_EQ(r->ReadAudioInto(record), record);
    EXPECT_EQ(record->Data, reinterpret_cast<uint8_t*>(record + 1));
    EXPECT_EQ(record->Pts, 1000000000LL);
    EXPECT_EQ(r->ReadAudioInto(record), nullptr);
}

// The first frame's record holds 16 × 16 × 3 = 768 bytes; the 5000-byte frame makes it grow to at
// least 5000, and the next 200-byte frame, chunk 2, still reads correctly.
TEST(AVIDecRead, FrameLargerThanThePictureBufferGrowsIt) {
    Format f;
    f.width = 16;
    f.height = 16;  // 768-byte buffer
    AviFileBuilder b(f);
    b.Video(100).Video(5000).Video(200).Audio(4096);
    auto r = OpenPc(b);
    ASSERT_EQ(r.result, 0);
    FrameRef ref;
    ASSERT_NE(r->ReadVideo(&ref.frame, 0), nullptr);
    EXPECT_EQ(ref.frame->Capacity, 16u * 16 * 3);
    AVIVideoFrame* big = r->ReadVideoInto(ref.frame, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Size, 5000);
    EXPECT_GE(big->Capacity, 5000u);
    EXPECT_TRUE(HasPattern(big->Data, 5000, 1));
    ASSERT_NE(r->ReadVideoInto(ref.frame, 0), nullptr);
    EXPECT_TRUE(HasPattern(ref.frame->Data, 200, 2));
}

// A 1000-byte record takes only the first 1000 bytes of the 4096-byte chunk 30, and Size says
// 1000.
TEST(AVIDecRead, AudioIntoSmallRecordKeepsWithinItsBuffer) {
    auto r = OpenPc(AviFileBuilder().Seconds(1, 30, 100, 4096));
    ASSERT_EQ(r.result, 0);
    AudioRef audio;
    audio.chunk = AVIAudioChunk::Create(1000);
    AVIAudioChunk* chunk = r->ReadAudioInto(audio.chunk);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->Size, 1000);
    EXPECT_TRUE(HasPattern(chunk->Data, 1000, 30));
}

// The index says 4096 but the chunk's own header says 4000; the read gives 4096 zero bytes instead
// of the stored 0x55 bytes.
TEST(AVIDecRead, AudioWhoseStoredSizeDisagreesWithTheIndexIsSilence) {
    AviFileBuilder b;
    for (int i = 0; i < 30; ++i) b.Video(100);
    AviFileBuilder::Chunk audio;
    audio.id = avi::kAudio;
    audio.size = 4096;
    audio.storedSize = 4000;
    audio.data.assign(4096, 0x55);
    b.Add(audio);
    auto r = OpenPc(b);
    ASSERT_EQ(r.result, 0);
    AudioRef ref;
    AVIAudioChunk* chunk = r->ReadAudio(&ref.chunk);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->Size, 4096);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(chunk->Data[i], 0) << i;
}

// Lengths 1 to 498 are carried; 0 and 499 are not.
TEST(AVIDecRead, UserDataAfterAudioWithinLengthBounds) {
    struct Case {
        uint16_t length;
        bool carried;
    } cases[] = {{0, false}, {1, true}, {17, true}, {498, true}, {499, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(c.length);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 3 + 1);
        AviFileBuilder b;
        for (int i = 0; i < 30; ++i) b.Video(100);
        b.Audio(4096, AviFileBuilder::UserData(c.length, bytes));
        for (int i = 0; i < 30; ++i) b.Video(100);
        b.Audio(4096);
        auto r = OpenPc(b);
        ASSERT_EQ(r.result, 0);
        AudioRef ref;
        AVIAudioChunk* chunk = r->ReadAudio(&ref.chunk);
        ASSERT_NE(chunk, nullptr);
        EXPECT_TRUE(HasPattern(chunk->Data, 4096, 30));
        if (!c.carried) {
            EXPECT_EQ(chunk->UserData, nullptr) << c.length;
            EXPECT_EQ(chunk->UserDataSize, 0) << c.length;
            continue;
        }
        ASSERT_NE(chunk->UserData, nullptr) << c.length;
        // The user data sits right behind the 4096 audio bytes: a 12-byte head of three int32
        // words, then the bytes, so 17 bytes give 29.
        EXPECT_EQ(chunk->UserDataSize, 12 + c.length);
        EXPECT_EQ(chunk->UserData, chunk->Data + 4096);
        int32_t head[3];
        std::memcpy(head, chunk->UserData, sizeof head);
        EXPECT_EQ(head[0], 0);  // audio chunk number
        EXPECT_EQ(head[1], 12);
        EXPECT_EQ(head[2], c.length);
        EXPECT_EQ(std::memcmp(chunk->UserDataBytes(), bytes.data(), c.length), 0);
        // The next chunk has none.
        chunk = r->ReadAudio(&ref.chunk);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->UserDataSize, 0);
    }
}

// Two seconds of 3 frames of 300 bytes and 1000 bytes of audio make 8 chunks; ReadNextChunk
// returns them in file order in both modes, reusing the record in chunk, then null, with 6 video
// frames passed.
TEST(AVIDecRead, NextChunkWalksStreamChunksInFileOrder) {
    for (bool index : {true, false}) {
        AviFileBuilder b;
        b.Seconds(2, 3, 300, 1000);
        if (!index) b.NoIndex();
        auto r = OpenPc(b);
        ASSERT_EQ(r.result, 0);
        AVIChunk* chunk = nullptr;
        for (size_t i = 0; i < b.Chunks().size(); ++i) {
            ASSERT_EQ(r->ReadNextChunk(&chunk), chunk) << i;
            EXPECT_EQ(chunk->Id, b.Chunks()[i].id);
            EXPECT_EQ(chunk->Size, static_cast<int32_t>(b.Chunks()[i].size));
            EXPECT_TRUE(HasPattern(chunk->Data, chunk->Size, static_cast<uint32_t>(i)));
        }
        EXPECT_EQ(r->ReadNextChunk(&chunk), nullptr);
        EXPECT_EQ(r->GetCurrentFrame(), 6);
        r->FreeChunk(chunk);
    }
}

// With no frame count and no index the reader gives a single frame and no audio.
TEST(AVIDecRead, DamagedRecordingWithoutFrameCountReadsOneFrameAndNoAudio) {
    auto r = OpenPc(AviFileBuilder().Seconds(2, 30).TotalFrames(0).NoIndex());
    ASSERT_EQ(r.result, 0);
    EXPECT_FALSE(r->IndexMode());
    FrameRef ref;
    EXPECT_NE(r->ReadVideo(&ref.frame, 0), nullptr);
    EXPECT_EQ(r->ReadVideo(&ref.frame, 0), nullptr);
    AudioRef audio;
    EXPECT_EQ(r->ReadAudio(&audio.chunk), nullptr);
}

// --- SeekVideo ---

TEST(AVIDecSeek, LandsOnTheFirstFrameOfTheSecond) {
    // Frame 95 lies in second 3 (frames 90 to 119), so the seek lands on 90 with 3 audio chunks
    // before it. Frame 90's chunk number is 90 + 3 = 93.
    auto r = OpenPc(AviFileBuilder().Seconds(6, 30));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r->SeekVideo(95), 90);
    const AVIReadState* s = r->ReadState();
    EXPECT_EQ(s->dummyFrames, 0);
    EXPECT_EQ(s->audioCounter, 3);
    EXPECT_EQ(r->GetCurrentFrame(), 90);

    AudioRef audio;
    AVIAudioChunk* chunk = r->ReadAudio(&audio.chunk);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->Pts, 3000000000LL);
    EXPECT_TRUE(HasPattern(chunk->Data, chunk->Size, 4 * 31 - 1));  // the fourth audio chunk
    FrameRef ref;
    AVIVideoFrame* frame = r->ReadVideo(&ref.frame, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FrameNumber, 90);
    EXPECT_EQ(frame->Pts, 90 * r->GetFrameDuration());
    EXPECT_TRUE(HasPattern(frame->Data, frame->Size, 93));

    // Seek(0) resets the audio counter; frame 30 starts second 1, after one audio chunk.
    EXPECT_EQ(r->Seek(0), 0);
    EXPECT_EQ(r->ReadState()->audioCounter, 0);
    EXPECT_EQ(r->SeekVideo(30), 30);
    EXPECT_EQ(r->ReadState()->audioCounter, 1);
}

TEST(AVIDecSeek, ShortSecondAddsDummyFramesSoTimeStaysOnTheSecond) {
    AviFileBuilder b;
    b.Seconds(2, 30).Seconds(1, 29).Seconds(3, 30);  // 89 frames before the third audio chunk
    auto r = OpenPc(b);
    ASSERT_EQ(r.result, 0);
    // Seconds 0 and 1 hold 59 real frames; the one dummy frame gives frame 89 the Pts of frame 90,
    // so time lands on exactly 3 seconds.
    EXPECT_EQ(r->SeekVideo(95), 89);
    EXPECT_EQ(r->ReadState()->dummyFrames, 1);
    EXPECT_EQ(r->ReadState()->audioCounter, 3);
    FrameRef ref;
    AVIVideoFrame* frame = r->ReadVideo(&ref.frame, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FrameNumber, 89);
    EXPECT_EQ(frame->Pts, 90 * r->GetFrameDuration());
    AudioRef audio;
    ASSERT_NE(r->ReadAudio(&audio.chunk), nullptr);
    EXPECT_EQ(audio.chunk->Pts, 3000000000LL);
}

// Two audio chunks follow the first 30 frames; landing at frame 60 after 3 audio chunks means 3
// seconds, 90 frame slots, of which 60 are real, so 30 are dummy.
TEST(AVIDecSeek, ExtraAudioChunksShiftVideoByWholeSeconds) {
    AviFileBuilder b;
    b.Seconds(1, 30).Audio(4096).Seconds(3, 30);  // one second of sound without pictures
    auto r = OpenPc(b);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r->SeekVideo(65), 60);
    EXPECT_EQ(r->ReadState()->audioCounter, 3);
    EXPECT_EQ(r->ReadState()->dummyFrames, 30);
}

TEST(AVIDecSeek, RecordingWithoutAudioLandsSixtyOneFramesOn) {
    AviFileBuilder b;
    for (int i = 0; i < 200; ++i) b.Video(100);
    auto r = OpenPc(b);
    ASSERT_EQ(r.result, 0);
    // The seek lands 61 frames past the asked frame: 10 + 61 = 71.
    EXPECT_EQ(r->SeekVideo(10), 71);
    EXPECT_EQ(r->GetCurrentFrame(), 71);
    EXPECT_EQ(r->SeekVideo(150), 0);  // fewer than 61 frames follow: the first candidate
    EXPECT_EQ(r->GetCurrentFrame(), 0);
}

// Two seconds hold frames 0 to 59: 60 is out of range, 59 lands on 30, and a negative Seek fails.
TEST(AVIDecSeek, OutOfRangeAndWithoutIndexFails) {
    auto r = OpenPc(AviFileBuilder().Seconds(2, 30));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r->SeekVideo(60), -1);
    EXPECT_EQ(r->SeekVideo(59), 30);
    EXPECT_EQ(r->Seek(-1), -1);

    auto noIndex = OpenPc(AviFileBuilder().Seconds(2, 30).NoIndex());
    ASSERT_EQ(noIndex.result, 0);
    EXPECT_EQ(noIndex->SeekVideo(10), -1);

    // An idx1 chunk without entries: 0.
    auto bytes = AviFileBuilder().Seconds(2, 30).NoIndex().BuildPc();
    const uint32_t idx1[2] = {avi::kIdx1, 0};
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(idx1),
                 reinterpret_cast<const uint8_t*>(idx1) + 8);
    // Patches the RIFF size so it also covers the 8 appended bytes: the whole length less the
    // 8-byte RIFF header.
    const uint32_t riffSize = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(&bytes[4], &riffSize, 4);
    auto empty = OpenBytes(bytes);
    ASSERT_EQ(empty.result, 0);
    EXPECT_TRUE(empty->ReadState()->hasIndex);
    EXPECT_EQ(empty->SeekVideo(10), 0);
}

TEST(AVIDecSeek, ReadingAfterSeekContinuesFromTheLandingFrame) {
    // At 25 fps frame 60 lies in second 2, which starts at 50; reading continues there, the chunk
    // numbers being n plus one audio chunk per 25 frames.
    auto r = OpenPc(AviFileBuilder().Seconds(4, 25));
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r->SeekVideo(60), 50);
    FrameRef ref;
    for (int n = 50; n < 100; ++n) {
        ASSERT_NE(r->ReadVideo(&ref.frame, 0), nullptr);
        EXPECT_EQ(ref.frame->FrameNumber, n);
        EXPECT_TRUE(HasPattern(ref.frame->Data, ref.frame->Size, n + n / 25));
    }
    EXPECT_EQ(r->ReadVideo(&ref.frame, 0), nullptr);
}

}  // namespace
}  // namespace zr::test

namespace zr {
namespace {

// A file that cannot be opened or written is reported once, with its path.
TEST(FileErrorMessages, OneLineWithThePath) {
    // Each case's act fails exactly once and must print exactly one line, the operation, the path
    // and the system's error text.
    const std::string missing = "/nonexistent-zurizo-dir/clip.avi";
    const struct {
        const char* name;
        std::function<void()> act;
        std::string expected;
    } cases[] = {
        {"reader open",
         [&] {
             DiskFileIO file;
             AVIDec dec(&file);
             EXPECT_EQ(dec.Open(missing, true), 1);
         },
         "open " + missing + ": No such file or directory\n"},
        {"write",
         [] {
             DiskFileIO file;
             ASSERT_TRUE(file.Open("/dev/full", "wb"));
             const char data[64] = {};
             EXPECT_EQ(file.Write(data, sizeof data), -1);
         },
         "write /dev/full: No space left on device\n"},
        {"gathered write",
         [] {
             DiskFileIO file;
             ASSERT_TRUE(file.Open("/dev/full", "wb"));
             const char data[64] = {};
             const FileIOInstance::Slice slices[] = {{data, 32}, {data, 32}};
             EXPECT_EQ(file.WriteGather(slices, 2), -1);
         },
         "write /dev/full: No space left on device\n"},
    };
    // Stderr is captured around each act alone and compared whole, so a second or differently
    // worded message fails the case.
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        c.act();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zr
