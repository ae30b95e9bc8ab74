#pragma once
// A file held in memory that already has its content when a reader opens it
// (VirtualDiskFileIO::Open starts an empty file). Used to feed recordings
// from memory to the reader in tests, fuzz targets and benchmarks.
#include <cstdint>
#include <string>

#include "storage/VirtualDiskFileIO.h"

namespace zr::test {

class PreloadedFile : public VirtualDiskFileIO {
  public:
    PreloadedFile(const uint8_t* data, size_t size)
        : VirtualDiskFileIO(static_cast<uint32_t>(size ? size : 1)) {
        VirtualDiskFileIO::Open("memory", "wb");
        if (size) VirtualDiskFileIO::Write(data, static_cast<uint32_t>(size));
        VirtualDiskFileIO::Seek(0, kBegin);
    }
    // Opening keeps the content; only the position starts over.
    bool Open(const std::string&, const std::string& mode) override {
        if (mode.empty() || mode[0] != 'r') return false;
        Seek(0, kBegin);
        return IsOpen();
    }
    // Closing keeps the content too, so the file can be opened again.
    int32_t Close() override { return 0; }
};

}  // namespace zr::test
