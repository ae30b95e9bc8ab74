// Writes the seed corpus of the fuzz targets: small recordings in both forms
// and GPS and G-sensor blocks, into DIR/<target>/.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "container/CardAviLayout.h"
#include "container/GSensorRecord.h"
#include "container/GpsRecord.h"
#include "container/ZRAVIHeader.h"
#include "support/AviFileBuilder.h"
#include "support/CardImageBuilder.h"

namespace {

using zr::test::AviFileBuilder;
using Bytes = std::vector<uint8_t>;

void Write(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The buffer is zero-filled beforehand, so a range past the end of the file comes back padded with
// zeros rather than shorter.
Bytes ReadAt(const std::string& path, uint64_t offset, size_t size) {
    Bytes bytes(size);
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
}

// Builds four records with frames 0, 30, 60 and 90 and a different status letter each. Only record
// 1 has the short integers 25 and 121.
Bytes GpsBlock() {
    std::vector<zr::GpsRecord> records(4);
    const char status[4] = {'A', 'B', 'C', 'V'};
    for (int i = 0; i < 4; ++i) {
        zr::GpsRecord& r = records[i];
        // Zeroing the whole record first also fixes any padding bytes, so the block is identical
        // on every run.
        std::memset(&r, 0, sizeof r);
        r.FrameNumber = static_cast<uint16_t>(30 * i);
        r.Status = status[i];
        r.LatInteger = i == 1 ? 25 : 2502;
        r.LatFraction = 3456;
        r.LatDigits = 4;
        r.LatHemisphere = 'N';
        r.LonInteger = i == 1 ? 121 : 12130;
        r.LonFraction = 5;
        r.LonDigits = 1;
        r.LonHemisphere = 'E';
        r.SpeedInteger = 10;
        r.SpeedFraction = 5;
        r.SpeedDigits = 1;
        r.Direction = 90;
    }
    Bytes bytes(records.size() * sizeof(zr::GpsRecord));
    std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

Bytes GSensorSamples() {
    std::vector<zr::GSensorSample> samples = {
        {0, 10, -20, 1000}, {1, 600, -1200, 0}, {2, -1023, 5, 7}};
    Bytes bytes(samples.size() * sizeof(zr::GSensorSample));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Builds five video frames and two audio chunks, the first chunk carrying UserData(3, {1, 2, 3}).
// With index false the builder is told NoIndex.
AviFileBuilder SmallRecording(bool index) {
    AviFileBuilder b;
    b.Video(40).Video(41).Video(42).Audio(64, AviFileBuilder::UserData(3, {1, 2, 3}));
    b.Video(43).Video(44).Audio(64);
    if (!index) b.NoIndex();
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // The header chunk body is 36 bytes: "0400" followed by 32 zero bytes.
    Bytes header(36, 0);
    std::memcpy(header.data(), "0400", 4);

    const Bytes gps = GpsBlock();
    const Bytes gsensor = GSensorSamples();
    // The first byte is the G-sensor block's size in bytes, cut to one byte, followed by three
    // zeros and then 1, 2, 3.
    const Bytes gsrh = {static_cast<uint8_t>(gsensor.size()), 0, 0, 0, 1, 2, 3};

    Write(out / "fuzz_pc_reader", "indexed.avi", SmallRecording(true).BuildPc());
    Write(out / "fuzz_pc_reader", "sequential.avi", SmallRecording(false).BuildPc());
    Write(out / "fuzz_pc_reader", "vendor.avi",
          SmallRecording(true)
              .VendorChunk(zr::vendor::kHeaderChunk, header)
              .VendorChunk(zr::vendor::kGpsChunk, gps)
              .VendorChunk(zr::vendor::kGSensorHeadChunk, gsrh)
              .VendorChunk(zr::vendor::kGSensorChunk, gsensor)
              .VendorChunk(zr::vendor::kIqHeadChunk, Bytes(12, 9))
              .VendorChunk(zr::vendor::kIqChunk, Bytes(24, 8))
              .BuildPc());

    const Bytes sep = {'#', 'Z', 'R', '#'};
    // Each card seed is the slot head followed by the GPS, G-sensor and IQ blocks, the order in
    // which fuzz_card_reader places its pieces at offset 0 and the three block offsets. The
    // indexed form becomes slot.bin.
    for (bool index : {true, false}) {
        Bytes card = SmallRecording(index).BuildCard();
        for (const Bytes& block :
             {AviFileBuilder::CardBlock(zr::cardavi::kGpsMagic, gps),
              AviFileBuilder::CardBlock(zr::cardavi::kGSensorMagic, gsensor),
              AviFileBuilder::CardBlock(zr::cardavi::kIqMagic, Bytes(24, 5), true)}) {
            card.insert(card.end(), sep.begin(), sep.end());
            card.insert(card.end(), block.begin(), block.end());
        }
        Write(out / "fuzz_card_reader", index ? "slot.bin" : "damaged-slot.bin", card);
    }

    // The round trip and the folder catalogue start from the PC recordings.
    Write(out / "fuzz_roundtrip", "indexed.avi", SmallRecording(true).BuildPc());
    Write(out / "fuzz_roundtrip", "sequential.avi", SmallRecording(false).BuildPc());
    {
        // The first file is indexed and carries the header chunk, while the second has no index,
        // so one input holds both forms.
        Bytes two = SmallRecording(true).VendorChunk(zr::vendor::kHeaderChunk, header).BuildPc();
        const Bytes second = SmallRecording(false).BuildPc();
        two.insert(two.end(), sep.begin(), sep.end());
        two.insert(two.end(), second.begin(), second.end());
        Write(out / "fuzz_catalogue", "two-files.bin", two);
    }

    // A card: sector 0 and 1, the ZRFS boot sector, the table with its lock
    // map, and a recording head for the first slots.
    {
        // A scratch image in the output folder, removed afterwards whether or not the builder
        // managed to write it.
        const std::string image = (out / "card.tmp").string();
        zr::test::CardImageBuilder builder(4194304 + 8);
        builder.StandardSlots(3).Lock(0, 0x08);
        if (builder.Write(image)) {
            // Sectors 0 and 1, the 1024 bytes that fuzz_card_mount writes back at offset 0.
            Bytes card = ReadAt(image, 0, 1024);
            // The boot sector, the table and a card recording follow as pieces 1 to 3. Each is cut
            // to 4096 bytes, the most that fuzz_card_mount copies to a recording head.
            for (const Bytes& piece :
                 {ReadAt(image, 0x8000000, 512), ReadAt(image, builder.TableOffset(), 8192 + 512),
                  Bytes(SmallRecording(true).BuildCard())}) {
                card.insert(card.end(), sep.begin(), sep.end());
                card.insert(card.end(), piece.begin(),
                            piece.begin() + std::min<size_t>(piece.size(), 4096));
            }
            Write(out / "fuzz_card_mount", "card.bin", card);
        }
        std::filesystem::remove(image);
    }

    // Firmware: the size word picks the image size; then the three places.
    {
        // On a little-endian host these four bytes read as 0x01000000, so fuzz_firmware computes
        // (pick >> 24) % 7 = 1 and builds an image of kMinSize bytes.
        Bytes firmware = {0, 0, 0, 1};
        // Of these 96 bytes, fuzz_firmware copies 33 to the start, 22 to the check word and 14 to
        // the area probe, leaving 27 unused.
        for (int i = 0; i < 96; ++i) firmware.push_back(static_cast<uint8_t>(i * 13 + 5));
        Write(out / "fuzz_firmware", "pieces.bin", firmware);
    }

    Write(out / "fuzz_gps", "block.bin", gps);
    // The axis bytes 4, 5, 20 come before the samples. fuzz_gsensor draws the graph 1 + 4 * 8 = 33
    // pixels wide and uses a threshold of 0.05 + 5 / 64, about 0.128.
    Bytes gsensorInput = {4, 5, 20};
    gsensorInput.insert(gsensorInput.end(), gsensor.begin(), gsensor.end());
    Write(out / "fuzz_gsensor", "samples.bin", gsensorInput);
    return 0;
}
