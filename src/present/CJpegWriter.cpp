/*
 * Assembles snapshot JPEG files from a recorder frame and writes them. PayloadOffset finds where
 * the frame's coding segments begin, past SOI and the APPn and comment segments that follow it.
 * PlainBytes and ExifBytes replace that front part with a fixed SOI and APP0, and the Exif form
 * also adds the APP1 from CExifGpsBlock. When HasHuffmanTables finds no DHT, they insert the
 * standard tables that StandardDht builds once, then append the rest of the frame unchanged.
 * WriteFile writes through a PendingOutputFile and commits it only after the write, flush and
 * close have all succeeded.
 */
#include "present/CJpegWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/FaultInjection.h"
#include "platform/PendingOutputFile.h"
#include "present/CExifGpsBlock.h"

namespace zr {
namespace {

// ITU-T T.81 Annex K.3: code lengths (16 counts) and values of each table.
constexpr uint8_t kDcLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// Shared by both DC tables, and passed twice in StandardDht.
constexpr uint8_t kDcVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kDcChromBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kAcLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kAcLumVals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kAcChromBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChromVals[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// One table entry: its class and id byte, the 16 code-length counts, then `count` values (12 for
// DC tables, 162 for AC tables).
void AddTable(std::vector<uint8_t>& out, uint8_t classAndId, const uint8_t (&bits)[16],
              const uint8_t* vals, size_t count) {
    out.push_back(classAndId);
    out.insert(out.end(), bits, bits + 16);
    out.insert(out.end(), vals, vals + count);
}

void Append(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
    out.insert(out.end(), data, data + size);
}

constexpr uint8_t kSoiApp0Jfif[20] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                                      0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
// The Exif form's APP0 carries the identifier "JIJF", so that readers do not
// take the file for a JFIF file with an Exif block after it.
constexpr uint8_t kSoiApp0Exif[20] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'I',  'J',  'F',
                                      0x00, 0x01, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace

const std::vector<uint8_t>& CJpegWriter::StandardDht() {
    // Built on the first call and shared afterwards. Its length is 2 + 2 * (17 + 12) + 2 * (17 +
    // 162) = 418.
    static const std::vector<uint8_t> dht = [] {
        std::vector<uint8_t> d = {0xFF, 0xC4, 0x01, 0xA2};  // length 418
        AddTable(d, 0x00, kDcLumBits, kDcVals, 12);
        AddTable(d, 0x10, kAcLumBits, kAcLumVals, 162);
        AddTable(d, 0x01, kDcChromBits, kDcVals, 12);
        AddTable(d, 0x11, kAcChromBits, kAcChromVals, 162);
        return d;
    }();
    return dht;
}

std::vector<uint8_t> CJpegWriter::PlainHeader() {
    std::vector<uint8_t> h(kSoiApp0Jfif, kSoiApp0Jfif + sizeof kSoiApp0Jfif);
    const auto& dht = StandardDht();
    h.insert(h.end(), dht.begin(), dht.end());
    return h;
}

bool CJpegWriter::HasHuffmanTables(const uint8_t* data, size_t size) {
    // Segments are walked from just after SOI, and each step needs 4 bytes for the marker and the
    // length.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return false;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xC4) return true;
        // A scan or end-of-image marker before any DHT means the frame has no tables; a byte that
        // is not 0xFF also ends the walk with false.
        if (marker == 0xDA || marker == 0xD9) return false;
        // The big-endian length counts itself but not the marker. Example: an APP0 of length 16 at
        // offset 2 puts the next marker at 20.
        pos += 2 + ((static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3]);
    }
    return false;
}

size_t CJpegWriter::PayloadOffset(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
    size_t pos = 2;
    while (pos + 4 <= size && data[pos] == 0xFF &&
           ((data[pos + 1] >= 0xE0 && data[pos + 1] <= 0xEF) || data[pos + 1] == 0xFE)) {
        const size_t length = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
        // A length too short to count itself, or one that runs past the data, stops the walk at
        // that segment.
        if (length < 2 || pos + 2 + length > size) break;
        pos += 2 + length;
    }
    // For any data that starts with SOI the result is at least 2, so 0 can only mean that the data
    // is not a JPEG.
    return pos;
}

std::vector<uint8_t> CJpegWriter::PlainBytes(const uint8_t* data, size_t size) {
    const size_t payload = PayloadOffset(data, size);
    if (payload == 0) return {};
    std::vector<uint8_t> out(kSoiApp0Jfif, kSoiApp0Jfif + sizeof kSoiApp0Jfif);
    // The scan runs over the original data, but any DHT it finds lies at or after the payload
    // offset, so it is copied along with the payload.
    if (!HasHuffmanTables(data, size)) {
        const auto& dht = StandardDht();
        out.insert(out.end(), dht.begin(), dht.end());
    }
    Append(out, data + payload, size - payload);
    return out;
}

std::vector<uint8_t> CJpegWriter::ExifBytes(const uint8_t* data, size_t size,
                                            const ExifGpsValues& gps) {
    const size_t payload = PayloadOffset(data, size);
    if (payload == 0) return {};
    const std::vector<uint8_t> app1 = CExifGpsBlock::Build(gps);
    // A failed GPS block yields no bytes, so no file is written without it.
    if (app1.empty()) return {};
    std::vector<uint8_t> out(kSoiApp0Exif, kSoiApp0Exif + sizeof kSoiApp0Exif);
    out.insert(out.end(), app1.begin(), app1.end());
    if (!HasHuffmanTables(data, size)) {
        const auto& dht = StandardDht();
        out.insert(out.end(), dht.begin(), dht.end());
    }
    Append(out, data + payload, size - payload);
    return out;
}

// The picture goes to a side file that takes the name only once it is
// complete: a full disk or a pulled stick leaves no JPEG that looks finished.
bool CJpegWriter::WriteFile(const std::vector<uint8_t>& bytes, const std::string& path,
                            const char* who) {
    PendingOutputFile pending(path);
    // When the pending file could not be set up, the message reports its error rather than errno.
    FILE* f = pending.Ok() ? std::fopen(pending.TempPath().c_str(), "wb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "%sError creating file %s: %s\n", who, path.c_str(),
                     std::strerror(pending.Ok() ? errno : pending.Error()));
        return false;
    }
    // An injected fault (tests) stops the write half way, as a full disk would.
    const int fault = FaultInjection::Check(FaultInjection::Op::Write, path, 0);
    // Example: a 1000-byte file stops after 500 bytes.
    const size_t want = fault ? bytes.size() / 2 : bytes.size();
    bool ok = std::fwrite(bytes.data(), 1, want, f) == want && std::fflush(f) == 0;
    if (fault) {
        ok = false;
        errno = fault;
    }
    // errno is captured before fclose, which may change it. A failed close replaces it only when
    // the write itself succeeded, and a failed commit uses the pending file's own error.
    int err = errno;
    const bool closed = std::fclose(f) == 0;
    if (ok && !closed) err = errno;
    if (!ok || !closed || !pending.Commit()) {
        if (ok && closed) err = pending.Error();
        std::fprintf(stderr, "%sError writing to file %s: %s\n", who, path.c_str(),
                     std::strerror(err));
        return false;
    }
    return true;
}

bool CJpegWriter::SaveJPEG(const uint8_t* data, size_t size, const std::string& path) {
    // Data that is not a JPEG makes the bytes empty, so nothing is written or printed.
    const std::vector<uint8_t> bytes = PlainBytes(data, size);
    if (bytes.empty()) return false;
    return WriteFile(bytes, path, "SaveJPEG - ");
}

bool CJpegWriter::SaveJPEG2(const uint8_t* data, size_t size, const std::string& path) {
    // The bytes are written exactly as given; only null or empty data is refused.
    if (!data || size == 0) return false;
    return WriteFile(std::vector<uint8_t>(data, data + size), path, "SaveJPEG2 - ");
}

bool CJpegWriter::SaveJPEGExif(const uint8_t* data, size_t size, const ExifGpsValues& gps,
                               const std::string& path) {
    const std::vector<uint8_t> bytes = ExifBytes(data, size, gps);
    // Errors from this form carry no caller prefix, and it alone prints a line on success.
    if (bytes.empty() || !WriteFile(bytes, path, "")) return false;
    std::fprintf(stderr, "Wrote file %s\n", path.c_str());
    return true;
}

}  // namespace zr
