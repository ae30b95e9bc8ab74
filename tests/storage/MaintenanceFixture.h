#pragma once
// Shared set-up of the card maintenance tests: sparse card images at the
// process's fixed image paths, a progress recorder, and a file-size limit
// that makes writes beyond an offset fail (to provoke write errors).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/DiskTable.h"
#include "storage/CDiskSystem.h"
#include "storage/CHeaderTemplate.h"
#include "support/ProcessImages.h"

namespace zr::test {

inline void RecordProgress(void* user, int percent) {
    static_cast<std::vector<int>*>(user)->push_back(percent);
}

// Writes at or beyond `limit` bytes fail with EFBIG while it lives.
class WriteLimit {
  public:
    explicit WriteLimit(uint64_t limit) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lower = m_saved;
        lower.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~WriteLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }

  private:
    rlimit m_saved{};
};

// Sets the process's time zone (POSIX TZ text) while it lives.
class ZoneOverride {
  public:
    explicit ZoneOverride(const char* tz) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old) m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ZoneOverride() {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    bool m_had = false;
    std::string m_old;
};

class MaintenanceTest : public ::testing::Test {
  protected:
    static constexpr uint64_t kExampleSectors = 15523840;
    static constexpr uint64_t kZrfs = 0x8000000;

    // An empty sparse card image of this many sectors at image slot n.
    std::string MakeImage(uint64_t sectors, int n = 0) {
        const std::string path = ProcessImagePath(n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(sectors * 512)), 0);
        ::close(fd);
        m_letter = RegisterProcessImage(n);
        EXPECT_NE(m_letter, 0);
        return path;
    }
    std::string Drive() const { return CDiskSystem::DriveRoot(m_letter); }
    int DiskNumber() const {
        const auto entry = DiskTable::Instance().FindByLetter(m_letter);
        return entry ? entry->diskNumber : -1;
    }
    // Formats the current image without a program copy.
    void FormatCard() {
        CDiskSystem disk;
        disk.SetProgramPath("");
        const auto header = CHeaderTemplate::Build();
        int32_t code = 1;
        ASSERT_TRUE(disk.Format(Drive(), header.data(), static_cast<uint32_t>(header.size()),
                                nullptr, nullptr, code));
        ASSERT_EQ(code, 0);
    }

    char m_letter = 0;
};

}  // namespace zr::test
