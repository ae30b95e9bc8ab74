#include "platform/PendingOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

namespace zr {
namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's file creation mask, read without changing it (umask() would
// set it for every thread for a moment). 022 where the kernel does not say.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

// Creates a new empty file "<folder>/.<name>.XXXXXX.part" and returns its path,
// or an empty text with err set.
std::string ReserveTempName(const std::string& finalPath, int& err) {
    const std::string folder = FolderOf(finalPath);
    std::string pattern = folder + "/." + NameOf(finalPath) + ".XXXXXX.part";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkstemps(buf.data(), 5);
    if (fd < 0) {
        err = errno;
        return {};
    }
    // mkstemps makes the file private (0600); the finished file is an ordinary
    // document of the user's, readable as the user's umask allows.
    (void)::fchmod(fd, 0666 & ~CurrentUmask());
    ::close(fd);
    return std::string(buf.data());
}

bool FlushFile(const std::string& path, int& err) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!ok) err = errno;
    ::close(fd);
    return ok;
}

// The rename itself is durable only once the folder is flushed; a folder that
// cannot be flushed (some network file systems) does not fail the commit.
void FlushFolder(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

PendingOutputFile::PendingOutputFile(std::string finalPath) : m_finalPath(std::move(finalPath)) {
    if (m_finalPath.empty() || m_finalPath.back() == '/') {
        m_error = EINVAL;
        return;
    }
    m_tempPath = ReserveTempName(m_finalPath, m_error);
}

PendingOutputFile::~PendingOutputFile() {
    Discard();
}

PendingOutputFile::PendingOutputFile(PendingOutputFile&& other) noexcept
    : m_finalPath(std::move(other.m_finalPath)),
      m_tempPath(std::exchange(other.m_tempPath, std::string())),
      m_committed(other.m_committed),
      m_error(other.m_error) {}

PendingOutputFile& PendingOutputFile::operator=(PendingOutputFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_finalPath = std::move(other.m_finalPath);
        m_tempPath = std::exchange(other.m_tempPath, std::string());
        m_committed = other.m_committed;
        m_error = other.m_error;
    }
    return *this;
}

bool PendingOutputFile::Commit() {
    if (m_committed) return true;
    if (m_tempPath.empty()) {
        if (m_error == 0) m_error = EINVAL;
        return false;
    }
    if (!FlushFile(m_tempPath, m_error) || ::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0) {
        if (m_error == 0) m_error = errno;
        Discard();
        return false;
    }
    m_tempPath.clear();
    m_committed = true;
    FlushFolder(m_finalPath);
    return true;
}

void PendingOutputFile::Discard() {
    if (m_tempPath.empty()) return;
    ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

}  // namespace zr
