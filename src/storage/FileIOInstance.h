#pragma once
// A byte-stream file. The recording reader and writer reach every recording
// through it, so the same parsing code runs on a PC file, on a slot of the raw
// card and on a file held in memory. Positions are 64-bit: backups and card
// images pass 2 GiB.
#include <cstdint>
#include <string>

namespace zr {

class FileIOInstance {
  public:
    enum Origin { kBegin = 0, kCurrent = 1, kEnd = 2 };

    virtual ~FileIOInstance() = default;

    // Opens the named file; a mode beginning with 'r' reads, with 'w' writes.
    virtual bool Open(const std::string& path, const std::string& mode) = 0;
    // Reads count bytes at the position and advances it; see each class for
    // what a short read returns.
    virtual int32_t Read(void* buffer, uint32_t count) = 0;
    virtual int32_t Write(const void* buffer, uint32_t count) = 0;
    // Returns the new position, or -1.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    // kEnd: the size of the file; otherwise the current position.
    virtual int64_t Position(int origin) = 0;
    virtual int32_t Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int64_t Tell() = 0;
    virtual int32_t Error() = 0;
    virtual int64_t Eof() = 0;

    // One piece of a gathered write.
    struct Slice {
        const void* data;
        uint32_t size;
    };
    // Writes the slices one after the other as if each were written in
    // turn; returns the bytes written, -1 on a failure. Files that can hand
    // them to the system in one call override it.
    virtual int64_t WriteGather(const Slice* slices, int count) {
        int64_t total = 0;
        for (int i = 0; i < count; ++i) {
            if (slices[i].size == 0) continue;
            if (Write(slices[i].data, slices[i].size) != static_cast<int32_t>(slices[i].size))
                return -1;
            total += slices[i].size;
        }
        return total;
    }
};

}  // namespace zr
