/*
 * Compares sparse image files extent by extent. DataExtents lists the allocated byte ranges
 * through SEEK_DATA and SEEK_HOLE, and the other helpers read only those ranges, so large, mostly
 * empty images take few reads. ChangedRanges compares two images sector by sector over the union
 * of both files' extents. OutsideAllowed then prints the parts of those changes that no allowed
 * range covers, as text that stays empty when only allowed bytes changed.
 */
#include "support/ImageDiff.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace zr::test {
namespace {

class Fd {
  public:
    // After a failed open, get returns -1, and the destructor skips the close.
    Fd(const std::string& path, int flags) : m_fd(::open(path.c_str(), flags, 0644)) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// Sorts by begin and joins ranges that overlap or touch: [0, 512) and [512, 1024) become [0,
// 1024).
std::vector<ByteRange> Merge(std::vector<ByteRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    std::vector<ByteRange> out;
    for (const auto& r : ranges) {
        if (!out.empty() && r.begin <= out.back().end)
            out.back().end = std::max(out.back().end, r.end);
        else
            out.push_back(r);
    }
    return out;
}

}  // namespace

std::vector<ByteRange> DataExtents(const std::string& path) {
    std::vector<ByteRange> extents;
    Fd fd(path, O_RDONLY);
    if (fd.get() < 0) return extents;
    const off_t size = ::lseek(fd.get(), 0, SEEK_END);
    off_t at = 0;
    while (at < size) {
        const off_t data = ::lseek(fd.get(), at, SEEK_DATA);
        if (data < 0) break;
        off_t hole = ::lseek(fd.get(), data, SEEK_HOLE);
        // When SEEK_HOLE fails, the extent is taken to run to the end of the file.
        if (hole < 0) hole = size;
        extents.push_back({static_cast<uint64_t>(data), static_cast<uint64_t>(hole)});
        at = hole;
    }
    return extents;
}

int64_t FirstSectorStartingWith(const std::string& path, uint64_t from, const std::string& magic) {
    Fd fd(path, O_RDONLY);
    if (fd.get() < 0) return -1;
    std::vector<char> sector(512);
    for (const auto& e : DataExtents(path)) {
        if (e.end <= from) continue;
        // The scan starts on the sector that holds from: with from = 1000, the first sector
        // checked is at 512. It returns the first sector whose opening bytes equal magic, or -1.
        for (uint64_t at = std::max(e.begin, from) / 512 * 512; at < e.end; at += 512)
            if (::pread(fd.get(), sector.data(), 512, static_cast<off_t>(at)) == 512 &&
                std::memcmp(sector.data(), magic.data(), magic.size()) == 0)
                return static_cast<int64_t>(at);
    }
    return -1;
}

std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t offset, size_t size) {
    std::vector<uint8_t> data(size, 0);
    Fd fd(path, O_RDONLY);
    // A failed open or a short read, including a read past the end, returns an empty vector rather
    // than zero bytes.
    if (fd.get() < 0 || ::pread(fd.get(), data.data(), size, static_cast<off_t>(offset)) !=
                            static_cast<ssize_t>(size))
        return {};
    return data;
}

bool CopySparse(const std::string& from, const std::string& to) {
    Fd in(from, O_RDONLY);
    Fd out(to, O_WRONLY | O_CREAT | O_TRUNC);
    if (in.get() < 0 || out.get() < 0) return false;
    const off_t size = ::lseek(in.get(), 0, SEEK_END);
    // The output takes the input's size first, so the ranges that are never copied stay holes.
    if (::ftruncate(out.get(), size) != 0) return false;
    std::vector<uint8_t> buffer(1 << 20);
    for (const auto& e : DataExtents(from)) {
        for (uint64_t at = e.begin; at < e.end;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), e.end - at));
            if (::pread(in.get(), buffer.data(), n, static_cast<off_t>(at)) !=
                    static_cast<ssize_t>(n) ||
                ::pwrite(out.get(), buffer.data(), n, static_cast<off_t>(at)) !=
                    static_cast<ssize_t>(n))
                return false;
            at += n;
        }
    }
    return true;
}

bool PutMarkers(const std::string& path, const std::vector<uint64_t>& offsets) {
    Fd fd(path, O_WRONLY);
    if (fd.get() < 0) return false;
    uint8_t marker[512];
    // The pattern is not all zero, so a marked sector differs from a zero-filled or unwritten one.
    for (int i = 0; i < 512; ++i) marker[i] = static_cast<uint8_t>(0xA5 ^ i);
    for (uint64_t at : offsets)
        if (::pwrite(fd.get(), marker, sizeof marker, static_cast<off_t>(at)) != 512) return false;
    return true;
}

std::vector<ByteRange> ChangedRanges(const std::string& before, const std::string& after) {
    auto extents = DataExtents(before);
    const auto more = DataExtents(after);
    extents.insert(extents.end(), more.begin(), more.end());
    extents = Merge(extents);
    Fd a(before, O_RDONLY);
    Fd b(after, O_RDONLY);
    std::vector<ByteRange> changed;
    std::vector<uint8_t> bufA(1 << 20), bufB(1 << 20);
    for (auto e : extents) {
        // Extent starts are rounded down to a sector, so every comparison covers whole 512-byte
        // sectors of both files.
        e.begin &= ~uint64_t{511};
        for (uint64_t at = e.begin; at < e.end;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(bufA.size(), e.end - at));
            const ssize_t ra = ::pread(a.get(), bufA.data(), n, static_cast<off_t>(at));
            const ssize_t rb = ::pread(b.get(), bufB.data(), n, static_cast<off_t>(at));
            // When the read lengths differ, or a read fails or hits the end, the rest of this
            // chunk counts as changed and the extent is left.
            if (ra != rb || ra <= 0) {
                changed.push_back({at, at + n});
                break;
            }
            for (size_t s = 0; s < static_cast<size_t>(ra); s += 512) {
                const size_t len = std::min<size_t>(512, ra - s);
                // Each differing 512-byte piece becomes its own range, and the final Merge joins
                // neighbouring ones.
                if (std::memcmp(&bufA[s], &bufB[s], len) != 0)
                    changed.push_back({at + s, at + s + len});
            }
            at += static_cast<uint64_t>(ra);
        }
    }
    return Merge(changed);
}

std::string OutsideAllowed(const std::vector<ByteRange>& changed,
                           const std::vector<ByteRange>& allowed) {
    std::ostringstream text;
    for (const auto& c : changed) {
        // Walk the change through the allowed ranges; what remains is outside.
        uint64_t at = c.begin;
        bool progressed = true;
        while (at < c.end && progressed) {
            progressed = false;
            for (const auto& a : allowed) {
                if (a.begin <= at && at < a.end) {
                    // The allowed ranges may come in any order; at jumps to the end of each one
                    // that contains it. A change [0, 1024) with allowed [0, 512) and [512, 600)
                    // leaves "[600, 1024) ".
                    at = std::min(c.end, a.end);
                    progressed = true;
                }
            }
        }
        if (at < c.end) text << "[" << at << ", " << c.end << ") ";
    }
    return text.str();
}

}  // namespace zr::test
