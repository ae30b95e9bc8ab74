/*
 * Finds the processes using a mount point by scanning the numeric folders under m_procRoot and
 * reading each one's cwd, root and fd links. A link that cannot be read yields an empty path,
 * which never counts as under the mount.
 */
#include "platform/MountHolders.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace zr {

namespace {

namespace fs = std::filesystem;

std::string LinkTarget(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.string();
}

bool IsNumber(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

MountHolders::MountHolders(std::string procRoot) : m_procRoot(std::move(procRoot)) {}

bool MountHolders::IsUnder(const std::string& path, const std::string& mountPoint) {
    // A prefix match is not enough, since /mnt/ab is not under /mnt/a: the next character must be
    // a slash unless the mount point is the root, so /mnt/a/x is under /mnt/a.
    if (mountPoint.empty() || path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
    if (path.size() == mountPoint.size()) return true;
    return mountPoint == "/" || path[mountPoint.size()] == '/';
}

bool MountHolders::Holds(const std::string& processDir, const std::string& mountPoint) const {
    for (const char* link : {"cwd", "root"})
        if (IsUnder(LinkTarget(fs::path(processDir) / link), mountPoint)) return true;
    std::error_code ec;
    // An fd folder that cannot be read ends the loop with no match instead of failing.
    for (fs::directory_iterator fd(fs::path(processDir) / "fd", ec), end; !ec && fd != end;
         fd.increment(ec)) {
        if (IsUnder(LinkTarget(fd->path()), mountPoint)) return true;
    }
    return false;
}

std::vector<MountHolders::Holder> MountHolders::Of(const std::string& mountPoint) const {
    std::vector<Holder> holders;
    std::error_code ec;
    for (fs::directory_iterator entry(m_procRoot, ec), end; !ec && entry != end;
         entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        // Only numeric names are process folders; names such as self are skipped.
        if (!IsNumber(name) || !Holds(entry->path().string(), mountPoint)) continue;
        Holder h;
        h.pid = std::stoi(name);
        std::ifstream comm(entry->path() / "comm");
        std::getline(comm, h.program);
        // An unreadable or empty comm gives "?", so Describe still shows a name.
        if (h.program.empty()) h.program = "?";
        holders.push_back(std::move(h));
    }
    return holders;
}

std::string MountHolders::Describe(const std::vector<Holder>& holders) {
    std::string text;
    for (const Holder& h : holders) {
        if (!text.empty()) text += ", ";
        text += h.program + " (pid " + std::to_string(h.pid) + ")";
    }
    return text;
}

}  // namespace zr
