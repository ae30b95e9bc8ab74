#pragma once
// The kernel's table of mounted file systems, as the card code needs it:
// which mount points sit on a disk (or on the loop devices of an image), and
// unmounting them. Replaceable as a whole so that tests can stand in for a
// system whose card is mounted or busy.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zr {

class MountTable {
  public:
    explicit MountTable(std::string mountInfoPath = "/proc/self/mountinfo",
                        std::string sysRoot = "/sys");
    virtual ~MountTable() = default;

    // The mount points of file systems on the disk behind `path` (a block
    // device with device number `rdev`, or an image file seen through loop
    // devices), innermost first.
    virtual std::vector<std::string> MountPointsOf(const std::string& path, bool isBlock,
                                                   dev_t rdev) const;
    // 0, or the errno of the refused unmount (EBUSY: a file on it is open).
    // When the user may not unmount it, udisks2 is asked to (polkit may ask
    // the user); EACCES when it refuses too.
    virtual int Unmount(const std::string& mountPoint);

    // A path field of the table as the kernel escapes it: "\040" for a
    // space, "\011" tab, "\012" newline, "\134" backslash (any three octal
    // digits); anything else is kept as it is.
    static std::string DecodeField(const std::string& field);

    // Every mount of the table: {device number, mount point}.
    struct Mount {
        dev_t device = 0;
        std::string point;
    };
    std::vector<Mount> Mounts() const;

    // The table the disk handles use; tests may put their own in place
    // (null restores the system's).
    static MountTable& Current();
    static void Replace(MountTable* table);

  private:
    std::string m_mountInfoPath;
    std::string m_sysRoot;
};

}  // namespace zr
