// A small card recorded by the simulator, read back raw at the fixed offsets
// and through the player's own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "container/CardAviLayout.h"
#include "container/GpsConversion.h"
#include "container/ZRCardAVICodec.h"
#include "present/ImaAdpcm.h"
#include "sim/DemoMaker.h"
#include "sim/MjpegTestDecoder.h"
#include "sim/RecorderJpeg.h"
#include "sim/RecordingSource.h"
#include "sim/SideDataGenerator.h"
#include "storage/QDiskSystem.h"
#include "storage/ZrfsLayout.h"
#include "support/ProcessImages.h"

namespace zr::sim {
namespace {

using zrfs::Le32;

// Builds six recordings that cover each picture kind, a locked pair in group 2, one hard-braking
// recording, the 8080 Hz audio rate and, last, a power loss. Each gets a distinct seed and a start
// time ten seconds after the one before.
std::vector<RecordingPlan> SmallCardPlans() {
    std::vector<RecordingPlan> plans;
    auto add = [&](PictureKind kind, uint32_t seconds, uint8_t group) {
        RecordingPlan p = RecordingPlan::ForKind(kind);
        p.seconds = seconds;
        p.groupKey = group;
        p.seed = static_cast<uint32_t>(plans.size() + 3);
        p.startTime = RecordingPlan::AddSeconds({24, 3, 15, 8, 30, 0}, 10 * plans.size());
        plans.push_back(p);
        // The returned pointer lets a caller set one more field in the same statement. It is used
        // only before the next push_back, which may reallocate the vector.
        return &plans.back();
    };
    add(PictureKind::Hd720, 2, 1);
    add(PictureKind::TwoChannel, 3, 2)->lockFlags = 0x08;
    RecordingPlan* braking = add(PictureKind::TwoChannel, 3, 2);
    braking->lockFlags = 0x02;
    braking->hardBraking = true;
    add(PictureKind::HalfHeightNtsc, 2, 3)->audioRate = 8080;
    add(PictureKind::HalfHeightPal, 2, 4);
    add(PictureKind::HalfHeightNtsc, 3, 5)->powerLoss = true;
    return plans;
}

class SimCardTest : public testing::Test {
  protected:
    // One 3 GiB card image is made for the whole suite and shared by every test. The plans and
    // report live on the heap so they outlive each test, and TearDownTestSuite frees them.
    static void SetUpTestSuite() {
        s_plans = new std::vector<RecordingPlan>(SmallCardPlans());
        s_report = new DemoReport;
        s_made =
            DemoMaker::MakeCard(zr::test::ProcessImagePath(0), 3ull << 30, *s_plans, *s_report);
    }
    static void TearDownTestSuite() {
        delete s_plans;
        delete s_report;
    }
    void SetUp() override {
        // A failed MakeCard stops each test here with the maker's error, instead of a later
        // failure on a missing slot.
        ASSERT_TRUE(s_made) << s_report->error;
        // Mounts the image through the player's card reader. The tests take entry i to be plan i's
        // recording.
        ASSERT_EQ(m_card.Init(zr::test::RegisterProcessImage(0)), 0);
        m_entries = m_card.GetEntryList();
        m_image.open(zr::test::ProcessImagePath(0), std::ios::binary);
    }
    void TearDown() override { m_card.CloseAll(); }

    // Reads raw bytes at an offset inside a slot, bypassing the reader so the tests see what is on
    // the image. The slot's base comes from the entry and the card's table offset.
    std::vector<uint8_t> ReadSlot(size_t slot, uint64_t offset, size_t size) {
        std::vector<uint8_t> bytes(size);
        m_image.seekg(
            static_cast<std::streamoff>(m_entries[slot].SlotBase(m_card.TableOffset()) + offset));
        m_image.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        return bytes;
    }
    const RecordingPlan& Plan(size_t i) const { return (*s_plans)[i]; }
    const RecordingResult& Result(size_t i) const { return s_report->recordings[i].result; }

    static std::vector<RecordingPlan>* s_plans;
    static DemoReport* s_report;
    static bool s_made;
    QDiskSystem m_card;
    std::vector<DirFileEntry> m_entries;
    std::ifstream m_image;
};

std::vector<RecordingPlan>* SimCardTest::s_plans = nullptr;
DemoReport* SimCardTest::s_report = nullptr;
bool SimCardTest::s_made = false;

TEST_F(SimCardTest, HeaderFieldsSitAtTheFixedOffsets) {
    for (size_t i = 0; i < s_plans->size(); ++i) {
        SCOPED_TRACE(i);
        const RecordingPlan& p = Plan(i);
        const auto h = ReadSlot(i, 0, 512);
        EXPECT_EQ(std::memcmp(h.data(), "RIFF", 4), 0);
        EXPECT_EQ(std::memcmp(h.data() + 8, "AVI ", 4), 0);
        // A power-loss recording reads 0 frames here. A closed one reads seconds times fps, such
        // as 60 for 2 s at 30 fps.
        EXPECT_EQ(Le32(&h[cardavi::kTotalFramesOffset]), p.powerLoss ? 0 : p.seconds * p.fps);
        EXPECT_EQ(Le32(&h[cardavi::kWidthOffset]), p.width);
        EXPECT_EQ(Le32(&h[cardavi::kHeightOffset]), p.height);
        EXPECT_EQ(h[cardavi::kFrameRateOffset], p.fps);
        EXPECT_EQ(std::memcmp(&h[cardavi::kStartTimeOffset], p.startTime.data(), 6), 0);
        EXPECT_EQ(h[cardavi::kGroupKeyOffset], p.groupKey);
        const uint8_t axis[3] = {2, 2, 2};
        EXPECT_EQ(std::memcmp(&h[cardavi::kAxisBytesOffset], axis, 3), 0);
        // The strd chunk's size sits 4 bytes after its tag, and its data starts with kStrdMagic.
        EXPECT_EQ(Le32(&h[cardavi::kStrdChunkOffset + 4]), cardavi::kStrdSize);
        EXPECT_EQ(Le32(&h[cardavi::kStrdDataOffset]), cardavi::kStrdMagic);
        EXPECT_EQ(std::memcmp(&h[cardavi::kMoviListOffset], "LIST", 4), 0);
        EXPECT_EQ(std::memcmp(&h[cardavi::kMoviFourccOffset], "movi", 4), 0);
        const uint32_t moviSize = Le32(&h[cardavi::kMoviSizeOffset]);
        EXPECT_EQ(moviSize % 512, 12u);  // the index sector is sector aligned
        EXPECT_EQ(moviSize, Result(i).moviSize);
        // The audio stream counts 256-byte blocks: the recorder's 32 a second.
        EXPECT_EQ(Le32(&h[cardavi::kAudioLengthOffset]),
                  p.powerLoss ? 0 : p.seconds * p.AudioChunkBytes() / 256);
    }
}

TEST_F(SimCardTest, IndexEntriesPointAtAlignedChunks) {
    for (size_t i = 0; i < s_plans->size(); ++i) {
        const RecordingPlan& p = Plan(i);
        if (p.powerLoss) continue;
        SCOPED_TRACE(i);
        const uint32_t moviSize = Le32(&ReadSlot(i, 0, 512)[cardavi::kMoviSizeOffset]);
        // The index sector opens with a 00dc tag and the value 16, then the idx1 tag with the
        // index's byte count at byte 12. Entries start 16 bytes in.
        const auto sector = ReadSlot(i, cardavi::IndexSectorOffset(moviSize), 16);
        EXPECT_EQ(std::memcmp(sector.data(), "00dc", 4), 0);
        EXPECT_EQ(Le32(&sector[4]), 16u);
        EXPECT_EQ(std::memcmp(&sector[8], "idx1", 4), 0);
        const uint32_t bytes = Le32(&sector[12]);
        // There is one entry per frame plus one audio entry per second, so 3 s at 30 fps gives 93
        // entries and 1488 bytes.
        const uint32_t entries = p.seconds * (p.fps + 1);
        ASSERT_EQ(bytes, entries * 16);
        const auto index = ReadSlot(i, cardavi::IndexSectorOffset(moviSize) + 16, bytes);
        for (uint32_t e = 0; e < entries; ++e) {
            const uint8_t* entry = &index[e * 16];
            // With fps+1 entries a second, every (fps+1)th entry is audio: at 30 fps these are
            // entries 30, 61 and 92.
            const bool audio = (e + 1) % (p.fps + 1) == 0;  // fps frames, then the second's sound
            ASSERT_EQ(std::memcmp(entry, audio ? "01wb" : "00dc", 4), 0) << e;
            ASSERT_EQ(Le32(entry + 4), 16u);
            const uint32_t offset = Le32(entry + 8), size = Le32(entry + 12);
            // Index offsets count from the movi fourcc, so adding its place in the slot gives the
            // chunk's position, which must start a 512-byte sector.
            ASSERT_EQ((offset + cardavi::kMoviFourccOffset) % 512, 0u) << e;
            ASSERT_LT(offset + size, moviSize);
            const auto chunk = ReadSlot(i, cardavi::kMoviFourccOffset + offset, 8 + 20);
            // The chunk's own tag and size must repeat the index entry's. A video chunk's data
            // must begin with the recorder JPEG head.
            ASSERT_EQ(std::memcmp(chunk.data(), entry, 4), 0) << e;
            ASSERT_EQ(Le32(&chunk[4]), size) << e;
            if (audio) {
                ASSERT_EQ(size, p.AudioChunkBytes());
            } else {
                ASSERT_EQ(std::memcmp(&chunk[8], RecorderJpeg::Head(), RecorderJpeg::kHeadSize), 0);
            }
        }
    }
}

TEST_F(SimCardTest, ThePlayersReaderReadsEveryRecording) {
    test::MjpegTestDecoder decoder;
    for (size_t i = 0; i < s_plans->size(); ++i) {
        const RecordingPlan& p = Plan(i);
        SCOPED_TRACE(i);
        ZRCardAVICodec codec(&m_card);
        ASSERT_EQ(codec.Open(m_entries[i].Name(), true), 0);
        uint32_t size = 0;
        ZRAVIHeader* h = codec.ReadHeader(&size);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->ResolutionCode, ResolutionCodeFor(p.width, p.height));
        EXPECT_EQ(h->FrameRate, p.fps);
        EXPECT_EQ(h->GroupKey, p.groupKey);
        // Damaged is 1 only for the power-loss recording, whose header the reader still returns.
        EXPECT_EQ(h->Damaged, p.powerLoss ? 1 : 0);
        EXPECT_EQ(h->TotalFrames, p.powerLoss ? 0 : p.seconds * p.fps);
        codec.FreeData(h);
        // A power-loss recording has no index, so frames and sound are read only for closed
        // recordings. The cut recording's movie data is walked raw in the last test.
        if (p.powerLoss) continue;
        EXPECT_TRUE(codec.IndexMode());
        EXPECT_EQ(codec.GetAudioFormat()->Rate, static_cast<int32_t>(p.audioRate));

        AVIVideoFrame* frame = nullptr;
        AVIAudioChunk* audio = nullptr;
        uint32_t frames = 0, bright = 0;
        for (uint32_t s = 0; s < p.seconds; ++s) {
            for (uint32_t f = 0; f < p.fps; ++f, ++frames) {
                ASSERT_NE(codec.ReadVideo(&frame, 0), nullptr) << frames;
                // Video timestamps start at 0 and step by the codec's frame duration, so frame n
                // sits at n durations.
                EXPECT_EQ(frame->Pts, int64_t{frames} * codec.GetFrameDuration());
                test::DecodedPicture picture;
                ASSERT_TRUE(decoder.Decode(frame->Data, frame->Size, picture)) << frames;
                ASSERT_EQ(picture.width, static_cast<int>(p.width));
                ASSERT_EQ(picture.height, static_cast<int>(p.height));
                // A mean luma over 200 marks a flash frame. Only the first frame of each second
                // should be one, so bright ends up equal to the number of seconds.
                const bool flash = picture.meanLuma > 200;
                EXPECT_EQ(flash, f == 0) << frames;
                bright += flash;
            }
            ASSERT_NE(codec.ReadAudio(&audio), nullptr) << s;
            // Audio timestamps are in nanoseconds, so chunk s starts at s seconds.
            EXPECT_EQ(audio->Pts, int64_t{s} * 1000000000);
            ASSERT_EQ(audio->Size, static_cast<int32_t>(p.AudioChunkBytes()));
            const auto pcm = ImaAdpcm::Decode(audio->Data, audio->Size);
            ASSERT_EQ(pcm.size(), p.audioRate);  // 16160 or 8080 samples: one second
            EXPECT_GT(std::abs(pcm[0]), 20000);  // the click marks the second's start
            // Half a second after the click the sound must be quiet, which shows the loud sample
            // belongs to the second's start.
            EXPECT_LT(std::abs(pcm[p.audioRate / 2]), 6000);
            // The user block for a second depends only on s and the seed. If it has bytes,
            // UserDataSize must be its size plus 6, and the user data must match the block's bytes
            // after its first six.
            const auto block = RecordingSource::UserBlock(s, p.seed);
            EXPECT_EQ(audio->UserDataSize,
                      block.empty() ? 0 : static_cast<int32_t>(block.size() + 6));
            if (!block.empty()) {
                EXPECT_EQ(std::memcmp(audio->UserDataBytes(), block.data() + 6, block.size() - 6),
                          0);
            }
        }
        // After the last second's audio no video remains. The pointer from the last successful
        // read is what FreeVideo then receives.
        EXPECT_EQ(codec.ReadVideo(&frame, 0), nullptr);
        EXPECT_EQ(bright, p.seconds);
        codec.FreeVideo(frame);
        codec.FreeAudio(audio);
    }
}

TEST_F(SimCardTest, SideBlocksCarryTheDrive) {
    for (size_t i = 0; i < s_plans->size(); ++i) {
        const RecordingPlan& p = Plan(i);
        SCOPED_TRACE(i);
        ZRCardAVICodec codec(&m_card);
        ASSERT_EQ(codec.Open(m_entries[i].Name(), false), 0);
        uint32_t gpsSize = 0, gsSize = 0, iqSize = 0;
        GSensorHead gsHead{};
        IqHead iqHead{};
        uint8_t* gps = codec.ReadGPSData(&gpsSize);
        uint8_t* gs = codec.ReadGSensorData(&gsSize, &gsHead);
        uint8_t* iq = codec.ReadIQData(&iqSize, &iqHead);
        if (p.powerLoss) {
            // The recorder writes the side blocks when it closes the recording.
            EXPECT_EQ(gps, nullptr);
            EXPECT_EQ(gs, nullptr);
            EXPECT_EQ(iq, nullptr);
            continue;
        }
        // The GPS block holds one GpsRecord per second, and converting it gives one point per
        // second.
        ASSERT_EQ(gpsSize, p.seconds * sizeof(GpsRecord));
        const auto points = ConvertGpsBlock(gps, gpsSize);
        ASSERT_EQ(points.size(), p.seconds);
        for (uint32_t s = 0; s < p.seconds; ++s) {
            // Each point carries the number of the first frame of its second, s times fps.
            EXPECT_EQ(points[s].FrameNumber, static_cast<int32_t>(s * p.fps));
            // Invalid fixes are skipped, since only valid ones carry a position and speed to
            // check.
            if (!points[s].Valid) continue;
            EXPECT_NEAR(points[s].Latitude, 25.05, 0.1);
            EXPECT_NEAR(points[s].Longitude, 121.6, 0.1);
            EXPECT_GT(points[s].Speed, 3.0);
            EXPECT_LT(points[s].Speed, 70.0);
        }
        ASSERT_EQ(gsSize, p.seconds * SideDataGenerator::kGSensorRate * sizeof(GSensorSample));
        EXPECT_EQ(uint32_t{gsHead.DataLength}, gsSize);  // packed: compare a copy
        int16_t minX = 0;
        // Samples are 8 bytes each and are copied out with memcpy rather than cast, since the byte
        // buffer need not be aligned for GSensorSample.
        for (uint32_t k = 0; k < gsSize / 8; ++k) {
            GSensorSample sample;
            std::memcpy(&sample, gs + 8 * k, 8);
            minX = std::min<int16_t>(minX, int16_t{sample.X});
            EXPECT_NEAR(sample.Z, SideDataGenerator::kOneG, 8);
        }
        // minX starts at 0, so a recording without negative X ends at 0. Only the hard-braking
        // recording may have an X sample below -500.
        EXPECT_EQ(minX < -500, p.hardBraking);
        EXPECT_EQ(iqSize, p.seconds * SideDataGenerator::kIqRecordSize);
        EXPECT_EQ(std::memcmp(iqHead.Bytes, "ZRIQ", 4), 0);
        // The IQ head starts with its ZRIQ tag, followed at byte 4 by the IQ data length.
        EXPECT_EQ(Le32(iqHead.Bytes + 4), iqSize);
        codec.FreeData(gps);
        codec.FreeData(gs);
        codec.FreeData(iq);
    }
}

TEST_F(SimCardTest, GpsMixesEveryRecordKind) {
    std::string statuses;
    for (size_t i = 0; i < s_plans->size(); ++i) {
        // Reads each slot's GPS block raw, 8 bytes past the block offset, as 32-byte records, one
        // per second. The status character is at byte 2 of each record.
        const auto data = ReadSlot(i, cardavi::kGpsBlockOffset + 8, Plan(i).seconds * 32);
        for (uint32_t s = 0; s < Plan(i).seconds; ++s)
            statuses += static_cast<char>(data[32 * s + 2]);
    }
    // Across all six recordings each of A, B, C and V must occur at least once.
    for (char c : std::string("ABCV")) EXPECT_NE(statuses.find(c), std::string::npos) << c;
}

TEST_F(SimCardTest, LockMapMarksTheLockedGroup) {
    ASSERT_GE(m_entries.size(), s_plans->size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Entries past the six plans are unused slots and must stay unlocked. A plan's recording
        // is locked exactly when its plan sets lock flags.
        const bool locked = i < s_plans->size() && Plan(i).lockFlags != 0;
        EXPECT_EQ(m_entries[i].IsLocked(), locked) << i;
    }
    // Entry 2 is the hard-braking recording, and its flag value 0x02 must be kept as written.
    EXPECT_EQ(m_entries[2].LockFlags(), 0x02);
}

// The power loss leaves movie data that a repair can index: whole chunk runs
// from byte 512 up to the movie-list end, the last frame cut short, nothing
// after it and no index.
TEST_F(SimCardTest, PowerLossLeavesMovieDataWithoutIndex) {
    const size_t i = s_plans->size() - 1;
    const RecordingPlan& p = Plan(i);
    ASSERT_TRUE(p.powerLoss);
    const uint32_t moviSize = Le32(&ReadSlot(i, 0, 512)[cardavi::kMoviSizeOffset]);
    // The walk starts at the first chunk and steps by each chunk's aligned size. It ends at the
    // first head that is neither a video tag nor an audio tag.
    uint64_t pos = cardavi::kMovieDataOffset;
    uint32_t video = 0, audio = 0;
    for (;;) {
        const auto head = ReadSlot(i, pos, 8);
        const bool isVideo = std::memcmp(head.data(), "00dc", 4) == 0;
        if (!isVideo && std::memcmp(head.data(), "01wb", 4) != 0) break;
        (isVideo ? video : audio) += 1;
        pos += cardavi::AlignedChunkBytes(Le32(&head[4]));
    }
    // The walk must stop exactly where the index sector would begin, so the chunks fill the movie
    // list to its end.
    EXPECT_EQ(pos, cardavi::IndexSectorOffset(moviSize));
    EXPECT_EQ(audio, p.seconds - 1);
    // Video chunks are all frames of the seconds before the cut, then fps/2 + 1 in the last. At 30
    // fps over 3 s that is 2 × 30 + 16 = 76, and Result counts 75 because the last frame is
    // incomplete.
    EXPECT_EQ(video, (p.seconds - 1) * p.fps + p.fps / 2 + 1);
    EXPECT_EQ(video - 1, Result(i).frames);  // the cut frame is not a whole one
    // The cut frame's tail never reached the card.
    const auto tail = ReadSlot(i, pos - 512, 512);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), 0), 512);
    // The sector where an index would begin is all zeros: no index was written.
    const auto indexSector = ReadSlot(i, pos, 512);
    EXPECT_EQ(std::count(indexSector.begin(), indexSector.end(), 0), 512);
}

}  // namespace
}  // namespace zr::sim
