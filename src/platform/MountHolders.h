#pragma once
// Which programs keep a mounted file system busy: the processes with a file,
// a working folder or a root under its mount point (as far as /proc lets us
// see them: all of them for root, the user's own otherwise).
#include <string>
#include <vector>

namespace zr {

class MountHolders {
  public:
    struct Holder {
        int pid = 0;
        std::string program;  // the process's command name
    };

    explicit MountHolders(std::string procRoot = "/proc");

    std::vector<Holder> Of(const std::string& mountPoint) const;

    // "nautilus (pid 812), vlc (pid 4242)"; "" for none.
    static std::string Describe(const std::vector<Holder>& holders);
    // Whether `path` is the mount point or lies under it.
    static bool IsUnder(const std::string& path, const std::string& mountPoint);

  private:
    bool Holds(const std::string& processDir, const std::string& mountPoint) const;

    std::string m_procRoot;
};

}  // namespace zr
