#pragma once
#include <cstdio>
#include <string>

#include "storage/FileIOInstance.h"

namespace zr {

// A PC file through a C stream; other readers and writers may share the file.
class DiskFileIO : public FileIOInstance {
  public:
    DiskFileIO() = default;
    ~DiskFileIO() override;
    DiskFileIO(const DiskFileIO&) = delete;
    DiskFileIO& operator=(const DiskFileIO&) = delete;

    bool Open(const std::string& path, const std::string& mode) override;
    int32_t Read(void* buffer, uint32_t count) override;
    int32_t Write(const void* buffer, uint32_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Position(int origin) override;
    int32_t Close() override;
    bool IsOpen() const override { return m_stream != nullptr; }
    int64_t Tell() override;
    int32_t Error() override;
    int64_t Eof() override;
    // One writev for all slices (the stream is unbuffered when writing).
    int64_t WriteGather(const Slice* slices, int count) override;

  private:
    // A write fault installed by a test (see FaultInjection): errno set, true.
    bool InjectedWriteFault();
    FILE* m_stream = nullptr;
    std::string m_path;  // for the messages of failed writes and injected faults
};

}  // namespace zr
