// make-hostile-set: writes the hostile cards, files and folders the reading
// commands are tried on (tests, fuzz seeds): simulator recordings with one
// field each set to a value that damaged or made-up media carry. Each item
// is named after what is wrong with it; MANIFEST lists them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandRegistry.h"
#include "container/CardAviLayout.h"
#include "jobs/CJobCard.h"
#include "sim/DemoMaker.h"
#include "storage/ZrfsLayout.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;

// Cards of more than 2 GiB can be formatted; the good card is then cut to
// exactly 2 GiB, the size that once could not be played.
constexpr uint64_t kCardBytes = (2ull << 30) + (1u << 20);
// kCardBytes is 2147483648 + 1048576 = 2148532224 bytes, and every image copy starts at that size.
// Only card-ok truncates its copy to kSmallCardBytes, which is 2147483648.
constexpr uint64_t kSmallCardBytes = 2ull << 30;

// Copies an image keeping its holes (a 2 GiB card holds a few MiB of data).
bool SparseCopy(const std::string& from, const std::string& to, std::string& error) {
    // If either open fails, ok is false before the loop and error is built from errno. ftruncate
    // first gives the target the source's full size, so ranges never written stay holes.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    struct stat st {};
    bool ok = in >= 0 && out >= 0 && ::fstat(in, &st) == 0 && ::ftruncate(out, st.st_size) == 0;
    std::vector<char> buffer(1 << 20);
    for (off_t data = 0; ok;) {
        // SEEK_DATA finds the next data at or after the current offset and fails past the last
        // data, which ends the loop. SEEK_HOLE then finds the end of that run, and the end of the
        // file counts as a hole.
        data = ::lseek(in, data, SEEK_DATA);
        if (data < 0) break;  // no more data
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        for (off_t at = data; ok && at < hole;) {
            // Data is copied in chunks of at most 1 MiB. A 2.5 MiB run goes as 1, 1 and 0.5 MiB.
            const size_t n = static_cast<size_t>(std::min<off_t>(hole - at, buffer.size()));
            ok = ::pread(in, buffer.data(), n, at) == static_cast<ssize_t>(n) &&
                 ::pwrite(out, buffer.data(), n, at) == static_cast<ssize_t>(n);
            at += static_cast<off_t>(n);
        }
        data = hole;
    }
    // error is only written here and is left as it was on success.
    if (!ok) error = to + ": " + std::strerror(errno);
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

// Bytes are overwritten in place and the file keeps its size. A failed close also makes the result
// false.
bool Poke(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                    static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

// Encodes little-endian, so 0x80000000 becomes 00 00 00 80.
std::vector<uint8_t> Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// b starts zeroed, so a short or failed read returns 0 for the missing bytes instead of failing.
// b[3] is widened before the shift so that a top byte of 0x80 or more cannot overflow int.
uint32_t ReadLe32(const std::string& path, uint64_t offset) {
    uint8_t b[4] = {};
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(b), 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Where the card's first recording and its table entry lie.
struct CardPlaces {
    // Absolute image offset of the first recording's slot, taken from the table's SlotBase.
    uint64_t slot = 0;
    // Absolute image offset of that recording's 32-byte entry in the recording area.
    uint64_t entry = 0;
};

// Fails when the card cannot be opened, has no table or an empty one, or has no entry bearing the
// name in the first 8192 bytes of the recording area.
bool FindPlaces(const std::string& image, CardPlaces& places) {
    CJobCard card;
    std::vector<JobRecording> table;
    if (card.OpenPath(image) != CJobCard::kOk || !card.ReadTable(table) || table.empty())
        return false;
    places.slot = table[0].SlotBase;
    // The table entry of that recording: the one carrying its name.
    uint8_t entries[8192];
    if (!card.ReadAt(card.RecordingArea(), entries, sizeof entries)) return false;
    // Steps through 256 entries of 32 bytes, comparing only their first 8 bytes with the name. The
    // first match wins.
    for (uint32_t at = 0; at < sizeof entries; at += 32) {
        if (std::memcmp(entries + at, table[0].Name.data(), 8) != 0) continue;
        places.entry = card.RecordingArea() + at;
        return true;
    }
    return false;
}

// 32-byte GPS records with a fix ('A') and positions no place has.
std::vector<uint8_t> GarbageGpsBlock() {
    // The block is the tag, a little-endian length of 256, then 8 records of 32 bytes, 264 bytes
    // in all. Every record byte is 0xA5 except byte 0, which holds the record number 0 to 7, and
    // byte 2.
    std::vector<uint8_t> block = {'Z', 'R', 'G', 'I'};
    std::vector<uint8_t> records(32 * 8, 0xA5);
    for (size_t r = 0; r < 8; ++r) {
        records[r * 32 + 2] = 'A';  // status
        records[r * 32] = static_cast<uint8_t>(r);
    }
    const auto length = Le32(static_cast<uint32_t>(records.size()));
    block.insert(block.end(), length.begin(), length.end());
    block.insert(block.end(), records.begin(), records.end());
    return block;
}

// name becomes the image's file name, "<name>.img". damage receives the fresh copy and the places
// found on the base image, and returns false on failure.
struct CardCase {
    const char* name;
    std::function<bool(const std::string& image, const CardPlaces& at)> damage;
};

std::vector<CardCase> CardCases() {
    using cardavi::kMoviSizeOffset;
    // Each case starts from its own fresh copy of the same base, so each image carries only its
    // own damage. Offsets are relative to the slot or the table entry, except card-not-zrfs, which
    // writes at an absolute offset.
    return {
        {"card-ok",
         [](const std::string& img, const CardPlaces&) {
             return ::truncate(img.c_str(), static_cast<off_t>(kSmallCardBytes)) == 0;
         }},
        {"card-audio-format-ffff",
         [](const std::string& img, const CardPlaces& at) {
             return Poke(img, at.slot + 442, std::vector<uint8_t>(6, 0xFF));
         }},
        {"card-picture-size-ffffffff",
         [](const std::string& img, const CardPlaces& at) {
             return Poke(img, at.slot + cardavi::kWidthOffset, Le32(0xFFFFFFFF)) &&
                    Poke(img, at.slot + cardavi::kHeightOffset, Le32(0x80000000));
         }},
        {"card-frame-duration-ffffffff",
         [](const std::string& img, const CardPlaces& at) {
             return Poke(img, at.slot + cardavi::kMainHeaderOffset, Le32(0xFFFFFFFF));
         }},
        {"card-movi-size-ffffffff",
         [](const std::string& img, const CardPlaces& at) {
             return Poke(img, at.slot + kMoviSizeOffset, Le32(0xFFFFFFFF));
         }},
        {"card-index-size-fffffff0",
         [](const std::string& img, const CardPlaces& at) {
             // The index chunk's place depends on the movi size stored in the slot, so that size
             // is read from the image first. In RIFF, +4 is the 32-bit chunk size that follows the
             // chunk's fourcc.
             const uint32_t movi = ReadLe32(img, at.slot + kMoviSizeOffset);
             return Poke(img, at.slot + cardavi::IndexChunkOffset(movi) + 4, Le32(0xFFFFFFF0));
         }},
        {"card-no-index",
         [](const std::string& img, const CardPlaces& at) {
             const uint32_t movi = ReadLe32(img, at.slot + kMoviSizeOffset);
             // Overwriting the chunk's fourcc leaves the index data in place but unrecognisable.
             return Poke(img, at.slot + cardavi::IndexChunkOffset(movi), {'x', 'x', 'x', 'x'});
         }},
        {"card-gps-garbage",
         [](const std::string& img, const CardPlaces& at) {
             return Poke(img, at.slot + cardavi::kGpsBlockOffset, GarbageGpsBlock());
         }},
        {"card-slot-size-ffffffff",
         [](const std::string& img, const CardPlaces& at) {
             return Poke(img, at.entry + 28, Le32(0xFFFFFFFF));
         }},
        {"card-cut-in-first-recording",
         [](const std::string& img, const CardPlaces& at) {
             // The image now ends 262144 bytes, 256 KiB, into the first recording's slot.
             return ::truncate(img.c_str(), static_cast<off_t>(at.slot + (256u << 10))) == 0;
         }},
        {"card-not-zrfs",
         [](const std::string& img, const CardPlaces&) {
             return Poke(img, 43, {'N', 'O', ' ', 'N'});
         }},
    };
}

struct FileCase {
    const char* name;
    // Offset found from a fourcc, bytes written there (from the fourcc on).
    const char* fourcc;
    // Examples: "avih" + 8 is the first field after that chunk's fourcc and size. -4 on "movi"
    // reaches the LIST size that precedes that list type in RIFF.
    int32_t past;  // bytes after the fourcc (negative: before it)
    std::vector<uint8_t> bytes;
    // Applied by truncate after writing. 0xFFFFF000 bytes is just under 4 GiB, so the file claims
    // that size while holding little data.
    uint64_t extendTo = 0;  // sparse size of the file (0: as it is)
};

std::vector<FileCase> FileCases() {
    return {
        {"file-ok.avi", "RIFF", 0, {'R', 'I', 'F', 'F'}},
        {"file-frame-duration-ffffffff.avi", "avih", 8, Le32(0xFFFFFFFF)},
        {"file-picture-size-ffffffff.avi", "strf", 12, Le32(0xFFFFFFFF)},
        {"file-audio-format-ffff.avi", "auds", 0, {}},  // handled below: strf after "auds"
        {"file-index-size-fffffff0-sparse.avi", "idx1", 4, Le32(0xFFFFFFF0), 0xFFFFF000ull},
        {"file-movi-size-ffffffff.avi", "movi", -4, Le32(0xFFFFFFFF)},
    };
}

// A linear search starting at from. It returns npos when the fourcc is absent or fewer than four
// bytes remain.
size_t FindFourcc(const std::vector<char>& bytes, const char* fourcc, size_t from = 0) {
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], fourcc, 4) == 0) return i;
    return std::string::npos;
}

// The source is read whole into memory, patched at one place and written to target. The match is
// always the first occurrence of the fourcc.
bool MakeFileCase(const std::string& source, const std::string& target, const FileCase& c) {
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = FindFourcc(bytes, c.fourcc);
    if (at == std::string::npos) return false;
    std::vector<uint8_t> patch = c.bytes;
    // The audio case is picked by name. Its place is the first "strf" after "auds". The + 8 skips
    // that chunk's fourcc and size, and the + 2 skips its first 2-byte field.
    if (std::string(c.name) == "file-audio-format-ffff.avi") {
        at = FindFourcc(bytes, "strf", at);  // the audio stream's format: from its channels on
        if (at == std::string::npos) return false;
        at += 8 + 2;
        patch.assign(6, 0xFF);
    } else {
        at = static_cast<size_t>(static_cast<int64_t>(at) + c.past);
    }
    // A patch running past the end fails the case instead of growing the file. file-ok writes
    // "RIFF" over "RIFF", so its copy matches the source byte for byte.
    if (at + patch.size() > bytes.size()) return false;
    std::memcpy(&bytes[at], patch.data(), patch.size());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // good() after close also covers buffered write errors. truncate runs only when extendTo is
    // set.
    return out.good() &&
           (c.extendTo == 0 || ::truncate(target.c_str(), static_cast<off_t>(c.extendTo)) == 0);
}

// Three two-second recordings, none cut by a power loss. Plans() is called separately for the card
// and for the files, each time with these same options.
std::vector<sim::RecordingPlan> Plans() {
    sim::DemoOptions options;
    options.recordings = 3;
    options.seconds = 2;
    options.withDamaged = false;
    return sim::DemoPlanner::Plan(options);
}

int RunMakeHostileSet(const Args& args) {
    if (args.Positional().size() != 1) {
        std::fprintf(stderr, "make-hostile-set: give one FOLDER\n");
        return 2;
    }
    const fs::path dir = args.Positional()[0];
    std::error_code ec;
    // remove_all deletes everything already in FOLDER, so each run starts from an empty folder.
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "work", ec);
    std::ofstream manifest(dir / "MANIFEST");
    sim::DemoReport report;
    const std::string base = (dir / "work" / "base.img").string();
    // Both makers share one report, so its error names whichever failed. MakeFiles runs only after
    // MakeCard succeeds.
    if (!sim::DemoMaker::MakeCard(base, kCardBytes, Plans(), report) ||
        !sim::DemoMaker::MakeFiles((dir / "work" / "files").string(), Plans(), report)) {
        std::fprintf(stderr, "make-hostile-set: %s\n", report.error.c_str());
        return 1;
    }
    CardPlaces places;
    // Places are found once on the base and reused for every case. Each copy starts byte-identical
    // to the base, so the offsets hold in all of them.
    if (!FindPlaces(base, places)) {
        std::fprintf(stderr, "make-hostile-set: the simulated card has no recordings\n");
        return 1;
    }
    std::string error;
    for (const CardCase& c : CardCases()) {
        const std::string image = (dir / (std::string(c.name) + ".img")).string();
        // Only SparseCopy fills error.
        if (!SparseCopy(base, image, error) || !c.damage(image, places)) {
            std::fprintf(stderr, "make-hostile-set: %s: %s\n", c.name, error.c_str());
            return 1;
        }
        manifest << "card\t" << c.name << ".img\n";
    }
    // Every file case and both folders are derived from PICT0001.avi, the first PC file the maker
    // wrote.
    const std::string pcSource = (dir / "work" / "files" / "PICT0001.avi").string();
    for (const FileCase& c : FileCases()) {
        if (!MakeFileCase(pcSource, (dir / c.name).string(), c)) {
            std::fprintf(stderr, "make-hostile-set: %s cannot be made\n", c.name);
            return 1;
        }
        manifest << "file\t" << c.name << "\n";
    }
    // A FIFO named like a recording beside a good one; a name with a newline.
    fs::create_directories(dir / "folder-fifo", ec);
    fs::copy_file(pcSource, dir / "folder-fifo" / "PICT0001.avi", ec);
    const std::string fifo = (dir / "folder-fifo" / "x.avi").string();
    fs::create_directories(dir / "folder-newline-name", ec);
    fs::copy_file(pcSource, dir / "folder-newline-name" / "a\nb.avi", ec);
    // Besides mkfifo, this check sees whatever the copy into folder-newline-name left in ec.
    if (::mkfifo(fifo.c_str(), 0644) != 0 || ec) {
        std::fprintf(stderr, "make-hostile-set: folders: %s\n", std::strerror(errno));
        return 1;
    }
    manifest << "folder\tfolder-fifo\nfolder\tfolder-newline-name\n";
    // Only base.img is deleted; the work folder and its PC files remain.
    fs::remove(base, ec);
    std::printf("%s\n", dir.string().c_str());
    // The exit is 1 if any manifest write failed, even when every item was made.
    return manifest.good() ? 0 : 1;
}

// As with make-demo-files, the registration takes no valued options beyond the positional FOLDER.
const CommandRegistrar kRegistrar{
    Command{"make-hostile-set",
            "make-hostile-set FOLDER",
            "write damaged and made-up cards, files and folders for robustness tests",
            {},
            RunMakeHostileSet,
            true}};

}  // namespace
}  // namespace zr::cli
