/*
 * Builds recordings with AviFileBuilder, writes them into a slot-sized sparse file or a whole card
 * image, and checks what ZRCardAVICodec reads back: the summary header from ReadHeader, frames and
 * sound through the index, and the GPS, G-sensor and IQ side blocks found by their magic at fixed
 * offsets. Each CardSlotTest case runs WriteSlot, then any Poke calls, then Open, and every buffer
 * the codec hands out goes back through the matching Free call. The last test mounts a card image
 * with QDiskSystem and opens slots by name.
 */
#include "container/ZRCardAVICodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "ContainerTestUtil.h"
#include "container/CardAviLayout.h"
#include "storage/DiskFileIO.h"
#include "storage/QDiskSystem.h"
#include "support/CardImageBuilder.h"
#include "support/ProcessImages.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

using Format = AviFileBuilder::Format;

// Packs the vendor strd payload: the magic at byte 0, and the start time, the three axis bytes and
// the group key at the cardavi offsets; every other byte stays zero. ReadHeader reports the time
// and group from here, and ReadGSensorData takes its Axis values from the axis bytes.
std::array<uint8_t, 136> VendorData(const uint8_t time[6], const uint8_t axis[3], uint8_t group) {
    std::array<uint8_t, 136> strd{};
    const uint32_t magic = cardavi::kStrdMagic;
    std::memcpy(strd.data(), &magic, 4);
    std::memcpy(strd.data() + cardavi::kStrdStartTime, time, 6);
    std::memcpy(strd.data() + cardavi::kStrdAxisBytes, axis, 3);
    strd[cardavi::kStrdGroupKey] = group;
    return strd;
}

// A 128 MiB slot as a sparse file: recording head at 0, side blocks at their offsets.
class CardSlotTest : public ::testing::Test {
  protected:
    // Removes any earlier slot.bin first so bytes from a previous case or loop pass cannot
    // survive. It then writes the recording at offset 0 and grows the file to kSlotSize so the
    // side-block offsets fall inside it.
    std::string WriteSlot(const AviFileBuilder& builder) {
        const std::string path = m_dir.File("slot.bin");
        std::filesystem::remove(path);
        EXPECT_TRUE(AviFileBuilder::WriteAt(path, 0, builder.BuildCard()));
        std::filesystem::resize_file(path, zrfs::kSlotSize);
        return path;
    }
    void Poke(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(AviFileBuilder::WriteAt(path, offset, bytes));
    }
    // Each call replaces m_codec, dropping the codec from the previous call. Header and side-block
    // tests pass parse false; tests that read frames through the index pass true.
    int32_t Open(const std::string& path, bool parse = true) {
        m_codec = std::make_unique<ZRCardAVICodec>(&m_file);
        return m_codec->Open(path, parse);
    }

    // m_file is declared before m_codec, so the codec holding its address is destroyed first.
    TempDir m_dir;
    DiskFileIO m_file;
    std::unique_ptr<ZRCardAVICodec> m_codec;
};

TEST_F(CardSlotTest, HeaderOfASideBySideRecording) {
    Format f;
    f.width = 1440;
    f.height = 240;
    f.fps = 30;
    const uint8_t time[6] = {24, 5, 17, 8, 30, 15};
    const uint8_t axis[3] = {10, 20, 30};
    AviFileBuilder b(f);
    // Three seconds at 30 fps give 90 frames of 20000 bytes and one 8192-byte sound chunk per
    // second, in a 1440x240 picture that ReadHeader reports as resolution code 5.
    b.Seconds(3, 30, 20000, 8192).Strd(VendorData(time, axis, 77));
    const std::string path = WriteSlot(b);
    ASSERT_EQ(Open(path, false), 0);

    uint32_t size = 0;
    ZRAVIHeader* h = m_codec->ReadHeader(&size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(std::memcmp(h->Tag, "0040", 4), 0);
    EXPECT_EQ(h->ResolutionCode, 5);
    EXPECT_EQ(h->FrameRate, 30);
    EXPECT_EQ(std::memcmp(h->StartTime, time, 6), 0);
    EXPECT_EQ(h->GroupKey, 77);
    EXPECT_EQ(h->TotalFrames, 90u);
    EXPECT_EQ(h->Damaged, 0);
    EXPECT_EQ(h->SlotIndex, 0);
    EXPECT_EQ(h->LockFlags, 0);
    // Last chunk: the third audio chunk, 3 x (30 x 20480 + 8704) - 8704 bytes of runs in.
    const uint32_t lastOffset = 4 + 2 * (30 * 20480 + 8704) + 30 * 20480;
    // lastOffset is 1,860,612, so the last chunk ends at 1,868,804; adding 0x10200 gives
    // 1,934,852, which shifts down to 1.
    EXPECT_EQ(h->SizeMB, (lastOffset + 8192 + 0x10200) >> 20);
    m_codec->FreeData(h);
}

TEST_F(CardSlotTest, DamagedRecordingHasNoFramesAndNoSize) {
    struct Case {
        const char* name;
        uint32_t totalFrames;
    } cases[] = {{"frame count 0", 0}, {"no index after the movie data", 60}};
    for (const auto& c : cases) {
        AviFileBuilder b;
        // Both cases drop the index; without it, a header count of 0 and one of 60 are both
        // reported as damaged with zero frames and zero size.
        b.Seconds(2, 30).NoIndex().TotalFrames(c.totalFrames);
        ASSERT_EQ(Open(WriteSlot(b), false), 0);
        uint32_t size = 0;
        ZRAVIHeader* h = m_codec->ReadHeader(&size);
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(h->Damaged, 1) << c.name;
        EXPECT_EQ(h->SizeMB, 0) << c.name;
        EXPECT_EQ(h->TotalFrames, 0u) << c.name;
        m_codec->FreeData(h);
    }
}

// A frame count the slot's recording cannot hold (a 4-second recording whose
// header says 0xFFFFFFFF frames, i.e. 143,165,576 s) is not taken as its
// length: the recording is damaged and its length is the frames its index
// lists. A count the index does hold stays, undamaged.
TEST_F(CardSlotTest, AFrameCountBeyondWhatTheRecordingHoldsMarksItDamaged) {
    // headerFrames is what the header claims; damaged and frames are what ReadHeader must report,
    // while the index always lists the 120 frames of four seconds.
    struct Case {
        const char* name;
        uint32_t headerFrames;
        uint8_t damaged;
        uint32_t frames;
    } cases[] = {{"as written", 120, 0, 120},
                 {"0xFFFFFFFF", 0xFFFFFFFF, 1, 120},
                 {"more than the index entries", 200, 1, 120}};
    for (const auto& c : cases) {
        AviFileBuilder b;
        b.Seconds(4, 30).TotalFrames(c.headerFrames);
        ASSERT_EQ(Open(WriteSlot(b), false), 0);
        uint32_t size = 0;
        ZRAVIHeader* h = m_codec->ReadHeader(&size);
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(h->Damaged, c.damaged) << c.name;
        EXPECT_EQ(h->TotalFrames, c.frames) << c.name;
        // Even an absurd header count must not push SizeMB past the slot's size in MB.
        EXPECT_LE(h->SizeMB, zrfs::kSlotSize >> 20) << c.name;
        m_codec->FreeData(h);
    }
}

// The size comes from the index's last entry, whether the index fits in the
// read that fetches its first sector (a short recording) or runs beyond it
// (80 s at 30 frames: 2480 entries, about 39 KiB).
TEST_F(CardSlotTest, TheSizeComesFromTheLastIndexEntryForShortAndLongIndexes) {
    for (const int seconds : {3, 80}) {
        AviFileBuilder b;
        b.Seconds(seconds, 30, 1000, 8192);
        ASSERT_EQ(Open(WriteSlot(b), false), 0);
        uint32_t size = 0;
        ZRAVIHeader* h = m_codec->ReadHeader(&size);
        ASSERT_NE(h, nullptr) << seconds;
        // Each second: 30 frames in 1024-byte runs, then a sound chunk of
        // 8192 bytes in an 8704-byte run; the last entry is the last sound.
        const uint32_t second = 30 * 1024 + 8704;
        // For 3 s this is 4 + 2 x 39,424 + 30,720 = 109,572, which after adding 8192 and 0x10200
        // and shifting gives 0; for 80 s it is 3,145,220, which gives 3.
        const uint32_t lastOffset = 4 + (seconds - 1) * second + 30 * 1024;
        EXPECT_EQ(h->SizeMB, (lastOffset + 8192 + 0x10200) >> 20) << seconds;
        EXPECT_EQ(h->TotalFrames, static_cast<uint32_t>(seconds * 30)) << seconds;
        EXPECT_EQ(h->Damaged, 0) << seconds;
        m_codec->FreeData(h);
    }
}

TEST_F(CardSlotTest, ResolutionCodes) {
    struct Case {
        uint32_t w, h;
        uint8_t code;
    } cases[] = {{1280, 720, 1}, {1280, 480, 5}, {640, 480, 2},  {640, 390, 6},  {720, 240, 3},
                 {720, 288, 4},  {720, 576, 4},  {1440, 240, 5}, {1920, 1080, 0}};
    for (const auto& c : cases) EXPECT_EQ(ResolutionCodeFor(c.w, c.h), c.code) << c.w << "x" << c.h;
}

TEST_F(CardSlotTest, ReadsFramesThroughTheIndex) {
    AviFileBuilder b;
    for (int s = 0; s < 3; ++s) {
        // Frame i of second s is 1000 + 37i + s bytes, so no two of the 90 frames share a size and
        // a misordered read shows.
        for (int i = 0; i < 30; ++i) b.Video(1000 + 37 * i + s);
        b.Audio(8192);
    }
    ASSERT_EQ(Open(WriteSlot(b)), 0);
    EXPECT_TRUE(m_codec->IndexMode());
    // 93 index entries: 90 video frames and 3 sound chunks.
    EXPECT_EQ(m_codec->ReadState()->index.size(), 93u);
    AVIVideoFrame* frame = nullptr;
    for (int n = 0; n < 90; ++n) {
        ASSERT_NE(m_codec->ReadVideo(&frame, 0), nullptr) << n;
        EXPECT_EQ(frame->Size, 1000 + 37 * (n % 30) + n / 30);
        // The expected pattern is taken at n + n/30, frame n's position among all chunks once the
        // sound chunks of earlier seconds are counted.
        EXPECT_EQ(frame->Data[5], AviFileBuilder::PatternByte(n + n / 30, 5));
    }
    // After the 90th frame ReadVideo returns null, and frame is then passed once to FreeVideo.
    EXPECT_EQ(m_codec->ReadVideo(&frame, 0), nullptr);
    m_codec->FreeVideo(frame);
    AVIAudioChunk* audio = nullptr;
    for (int s = 0; s < 3; ++s) ASSERT_NE(m_codec->ReadAudio(&audio), nullptr);
    // After three reads audio holds the third chunk, the one for second 2.
    EXPECT_EQ(audio->Pts, 2000000000LL);
    m_codec->FreeAudio(audio);
    // Asking for frame 40 lands on 30, the first frame of the second second.
    EXPECT_EQ(m_codec->SeekVideo(40), 30);
}

TEST_F(CardSlotTest, SideBlocksByMagic) {
    AviFileBuilder b;
    const uint8_t time[6] = {24, 1, 2, 3, 4, 5};
    const uint8_t axis[3] = {4, 5, 6};
    b.Seconds(1, 30).Strd(VendorData(time, axis, 1));
    const std::string path = WriteSlot(b);
    std::vector<uint8_t> gps(70, 0x41), gsensor(800, 0x22), iq(600, 0x33);
    // Each side block is a magic, a length and the payload, poked at its fixed offset in the slot.
    Poke(path, cardavi::kGpsBlockOffset, AviFileBuilder::CardBlock(cardavi::kGpsMagic, gps));
    Poke(path, cardavi::kGSensorBlockOffset,
         AviFileBuilder::CardBlock(cardavi::kGSensorMagic, gsensor));
    Poke(path, cardavi::kIqBlockOffset, AviFileBuilder::CardBlock(cardavi::kIqMagic, iq, true));
    ASSERT_EQ(Open(path, false), 0);

    uint32_t size = 0;
    uint8_t* data = m_codec->ReadGPSData(&size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 70u);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), gps);
    m_codec->FreeData(data);

    GSensorHead head{};
    data = m_codec->ReadGSensorData(&size, &head);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 800u);
    // DataLength repeats the payload length, and the Axis values come from the strd axis bytes {4,
    // 5, 6}.
    EXPECT_EQ(head.DataLength, 800u);
    EXPECT_EQ(head.Axis[0], 4);
    EXPECT_EQ(head.Axis[2], 6);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), gsensor);
    m_codec->FreeData(data);

    IqHead iqHead{};
    data = m_codec->ReadIQData(&size, &iqHead);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 600u);
    EXPECT_EQ(std::memcmp(iqHead.Bytes, "ZRIQ", 4), 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), iq);
    m_codec->FreeData(data);

    // A wrong magic hides the block even though a length follows; so does length 0.
    auto bad = AviFileBuilder::CardBlock(FourCC("ZRGX"), gsensor);
    Poke(path, cardavi::kGSensorBlockOffset, bad);
    Poke(path, cardavi::kGpsBlockOffset, AviFileBuilder::CardBlock(cardavi::kGpsMagic, {}));
    // DataLength is preset to 99 to show that a failed read leaves the head as it was while size
    // drops to 0.
    head.DataLength = 99;
    EXPECT_EQ(m_codec->ReadGSensorData(&size, &head), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(head.DataLength, 99u);  // untouched without data
    EXPECT_EQ(m_codec->ReadGPSData(&size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(CardSlotTest, BlockLengthBeyondItsRoomIsCut) {
    AviFileBuilder b;
    b.Seconds(1, 30);
    const std::string path = WriteSlot(b);
    auto block = AviFileBuilder::CardBlock(cardavi::kGpsMagic, std::vector<uint8_t>(64, 7));
    const uint32_t huge = 0xFFFFFF00;
    // Bytes 4..7 of a block hold its length; 0xFFFFFF00 claims far more than the GPS room, so the
    // read is cut to kGpsBlockRoom less the 8 bytes of magic and length.
    std::memcpy(block.data() + 4, &huge, 4);
    Poke(path, cardavi::kGpsBlockOffset, block);
    ASSERT_EQ(Open(path, false), 0);
    uint32_t size = 0;
    uint8_t* data = m_codec->ReadGPSData(&size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, cardavi::kGpsBlockRoom - 8);
    m_codec->FreeData(data);
}

// The whole road: a card image mounted like a card, a slot opened by name.
TEST(CardMountTest, OpensSlotsByNameThroughTheMountedCard) {
    CardImageBuilder card(4 * 1024 * 1024);  // 2 GiB card
    card.StandardSlots(3);
    const std::string path = ProcessImagePath(3);
    ASSERT_TRUE(card.Write(path));
    Format f;
    f.width = 1280;
    f.height = 720;
    AviFileBuilder b(f);
    b.Seconds(2, 30, 3000, 8192);
    // The recording goes where the slot the name PICT0002AVI resolves to lies, so opening that
    // name below reads it.
    const uint64_t slot2 = card.TableOffset() + (3 + 4096 - 2) * uint64_t{zrfs::kClusterSize};
    ASSERT_TRUE(AviFileBuilder::WriteAt(path, slot2, b.BuildCard()));

    QDiskSystem mounted;
    ASSERT_EQ(mounted.Init(RegisterProcessImage(3)), 0);
    {
        // The codecs live in an inner scope so they are gone before CloseAll releases the mounted
        // image.
        ZRCardAVICodec codec(&mounted);
        ASSERT_EQ(codec.Open("PICT0002AVI", true), 0);
        EXPECT_EQ(codec.GetVideoFormat()->Width, 1280);
        // 2 seconds at 30 fps give 60 frames.
        EXPECT_EQ(codec.GetTotalFrames(), 60);
        AVIVideoFrame* frame = nullptr;
        int frames = 0;
        while (codec.ReadVideo(&frame, 0)) ++frames;
        EXPECT_EQ(frames, 60);
        codec.FreeVideo(frame);
        uint32_t size = 0;
        ZRAVIHeader* h = codec.ReadHeader(&size);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->ResolutionCode, 1);
        codec.FreeData(h);

        ZRCardAVICodec missing(&mounted);
        // A name with no slot behind it makes Open return 1 rather than 0.
        EXPECT_EQ(missing.Open("PICT0009AVI", true), 1);
    }
    mounted.CloseAll();
}

}  // namespace
}  // namespace zr::test
