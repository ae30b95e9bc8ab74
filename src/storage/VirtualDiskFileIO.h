/*
 * Declares an in-memory file of fixed capacity behind the FileIOInstance interface, exposing its
 * bytes, size and name to callers that read back what was written.
 */
#pragma once
#include <vector>

#include "storage/FileIOInstance.h"

namespace zr {

// A file held in a buffer of fixed capacity.
class VirtualDiskFileIO : public FileIOInstance {
  public:
    // A capacity of 0 leaves the file never open: Open fails, reads and writes return 0, and seeks
    // and positions return -1.
    explicit VirtualDiskFileIO(uint32_t capacity);

    bool Open(const std::string& path, const std::string& mode) override;
    int32_t Read(void* buffer, uint32_t count) override;
    int32_t Write(const void* buffer, uint32_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Position(int origin) override;
    int32_t Close() override;
    // Open and Close do not change this; only the capacity does.
    bool IsOpen() const override { return !m_buffer.empty(); }
    int64_t Tell() override { return m_position; }
    int32_t Error() override { return 0; }
    int64_t Eof() override;

    const uint8_t* Data() const { return m_buffer.data(); }
    uint32_t Size() const { return m_size; }
    uint32_t Capacity() const { return static_cast<uint32_t>(m_buffer.size()); }
    const std::string& Name() const { return m_name; }
    const std::string& Mode() const { return m_mode; }

  private:
    std::vector<uint8_t> m_buffer;
    std::string m_name;
    std::string m_mode;
    uint32_t m_size = 0;
    int64_t m_position = 0;
};

}  // namespace zr
