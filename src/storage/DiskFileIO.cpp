#include "storage/DiskFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FaultInjection.h"

namespace zr {
namespace {

// Only the stdio mode letters are passed on; anything else is not a mode.
bool IsStdioMode(const std::string& mode) {
    if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
    return mode.find_first_not_of("rwab+") == std::string::npos;
}

constexpr size_t kMaxSlicesPerCall = 1024;  // the kernel's limit for one writev

int Whence(int origin) {
    return origin == FileIOInstance::kCurrent ? SEEK_CUR
           : origin == FileIOInstance::kEnd   ? SEEK_END
                                              : SEEK_SET;
}

// open(2) flags of a stdio mode.
int OpenFlags(const std::string& mode) {
    const bool update = mode.find('+') != std::string::npos;
    int flags = update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    return flags | O_CLOEXEC;
}

// Opens a regular file only. The open does not wait (a FIFO named like a
// recording would block it for ever); blocking mode returns once the file is
// known to be regular.
int OpenRegular(const std::string& path, const std::string& mode) {
    const auto op = mode[0] == 'r' && mode.find('+') == std::string::npos
                        ? FaultInjection::Op::OpenRead
                        : FaultInjection::Op::OpenWrite;
    if (const int fault = FaultInjection::Check(op, path, 0)) {
        errno = fault;
        return -1;
    }
    const int fd = ::open(path.c_str(), OpenFlags(mode) | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    // Recordings are read from regular files only; a writer may also be
    // given a device (/dev/full in tests), never a FIFO or a folder.
    struct stat st {};
    const bool reading = op == FaultInjection::Op::OpenRead;
    if (::fstat(fd, &st) != 0 || (reading && !S_ISREG(st.st_mode)) || S_ISFIFO(st.st_mode) ||
        S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

DiskFileIO::~DiskFileIO() {
    Close();
}

bool DiskFileIO::Open(const std::string& path, const std::string& mode) {
    Close();
    if (!IsStdioMode(mode)) return false;
    const int fd = OpenRegular(path, mode);
    m_stream = fd >= 0 ? ::fdopen(fd, mode.c_str()) : nullptr;
    if (fd >= 0 && !m_stream) ::close(fd);
    if (!m_stream) {
        std::fprintf(stderr, "open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    m_path = path;
    // A writer's every Write reaches the file at once (a crash leaves what
    // was written); unbuffered, each one is a single system call from the
    // caller's buffer instead of a stdio copy split into several.
    if (mode.find_first_of("wa+") != std::string::npos) std::setvbuf(m_stream, nullptr, _IONBF, 0);
    return true;
}

bool DiskFileIO::InjectedWriteFault() {
    const int fault = FaultInjection::Check(FaultInjection::Op::Write, m_path,
                                            static_cast<uint64_t>(ftello(m_stream)));
    if (fault == 0) return false;
    errno = fault;
    std::fprintf(stderr, "write %s: %s\n", m_path.c_str(), std::strerror(errno));
    return true;
}

int32_t DiskFileIO::Read(void* buffer, uint32_t count) {
    if (!m_stream || count == 0) return 0;
    if (const int fault = FaultInjection::Check(FaultInjection::Op::Read, m_path,
                                                static_cast<uint64_t>(ftello(m_stream)))) {
        errno = fault;
        return 0;
    }
    return std::fread(buffer, 1, count, m_stream) == count ? static_cast<int32_t>(count) : 0;
}

int32_t DiskFileIO::Write(const void* buffer, uint32_t count) {
    if (!m_stream || count == 0) return 0;
    if (InjectedWriteFault()) return -1;
    if (std::fwrite(buffer, 1, count, m_stream) != count || std::fflush(m_stream) != 0) {
        std::fprintf(stderr, "write %s: %s\n", m_path.c_str(), std::strerror(errno));
        return -1;
    }
    return static_cast<int32_t>(count);
}

int64_t DiskFileIO::WriteGather(const Slice* slices, int count) {
    if (!m_stream || count < 0) return -1;
    if (std::fflush(m_stream) != 0 || InjectedWriteFault()) return -1;
    const int fd = fileno(m_stream);
    std::vector<iovec> pieces;
    pieces.reserve(static_cast<size_t>(count));
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        if (slices[i].size == 0) continue;
        pieces.push_back({const_cast<void*>(slices[i].data), slices[i].size});
        total += slices[i].size;
    }
    size_t first = 0;
    bool ok = true;
    while (first < pieces.size()) {
        const int n = static_cast<int>(std::min<size_t>(pieces.size() - first, kMaxSlicesPerCall));
        const ssize_t written = ::writev(fd, pieces.data() + first, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            std::fprintf(stderr, "write %s: %s\n", m_path.c_str(),
                         std::strerror(written < 0 ? errno : ENOSPC));
            ok = false;
            break;
        }
        // Past the slices written whole, then into a partly written one.
        auto left = static_cast<size_t>(written);
        while (first < pieces.size() && left >= pieces[first].iov_len)
            left -= pieces[first++].iov_len;
        if (left > 0) {
            pieces[first].iov_base = static_cast<uint8_t*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    // The stream keeps its own idea of the position: bring it to the file's.
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0 || fseeko(m_stream, here, SEEK_SET) != 0) return -1;
    return ok ? total : -1;
}

int64_t DiskFileIO::Seek(int64_t offset, int origin) {
    if (!m_stream) return -1;
    if (fseeko(m_stream, static_cast<off_t>(offset), Whence(origin)) != 0) return -1;
    return ftello(m_stream);
}

int64_t DiskFileIO::Position(int origin) {
    if (!m_stream) return -1;
    if (origin != kEnd) return ftello(m_stream);
    const off_t here = ftello(m_stream);
    if (fseeko(m_stream, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(m_stream);
    fseeko(m_stream, here, SEEK_SET);
    return size;
}

int32_t DiskFileIO::Close() {
    if (!m_stream) return 0;
    const int result = std::fclose(m_stream);
    m_stream = nullptr;
    return result;
}

int64_t DiskFileIO::Tell() {
    return m_stream ? ftello(m_stream) : -1;
}
int32_t DiskFileIO::Error() {
    return m_stream ? std::ferror(m_stream) : 0;
}
int64_t DiskFileIO::Eof() {
    return m_stream ? std::feof(m_stream) : 0;
}

}  // namespace zr
