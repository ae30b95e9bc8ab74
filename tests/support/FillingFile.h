#pragma once
// A file on a disk that fills up: its writes fail once `budget` bytes are
// written, like a full disk.
#include <cstdint>

#include "storage/DiskFileIO.h"

namespace zr::test {

class FillingFile : public DiskFileIO {
  public:
    explicit FillingFile(int64_t budget) : m_budget(budget) {}
    int32_t Write(const void* buffer, uint32_t count) override {
        if (m_budget < count) return -1;
        m_budget -= count;
        return DiskFileIO::Write(buffer, count);
    }
    int64_t WriteGather(const Slice* slices, int count) override {
        int64_t bytes = 0;
        for (int i = 0; i < count; ++i) bytes += slices[i].size;
        if (m_budget < bytes) return -1;
        m_budget -= bytes;
        return DiskFileIO::WriteGather(slices, count);
    }

  private:
    int64_t m_budget;
};

}  // namespace zr::test
