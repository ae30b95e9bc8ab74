/*
 * Checks a SOURCE path with stat before registering it in the DiskTable. It refuses, with letter 0
 * and a reason, a path that cannot be examined, a folder, anything other than a regular file or
 * block device, or an empty image file.
 */
#include "cli/CardSource.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/DiskTable.h"

namespace zr::cli {

char RegisterCardSource(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + ": is a folder, not a card image or device";
        return 0;
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        error = path + ": not a card image or block device";
        return 0;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        error = path + ": the image is empty";
        return 0;
    }
    const char letter = DiskTable::Instance().RegisterSource(path);
    if (letter == 0) error = path + ": cannot be registered as a card (no free drive letter)";
    return letter;
}

}  // namespace zr::cli
