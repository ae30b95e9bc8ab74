/*
 * Builds a small sysfs-style block tree under a temporary root so disk-detection code can run
 * without real hardware. Each disk is a folder under root/block holding one-line attribute files,
 * and each partition is a subfolder with its number and its own dev file. One minor counter per
 * FakeSys gives every disk and partition added through that object a distinct major-8 number, in
 * call order. Mapper disks are ordinary disks plus a dm/name file and a slaves folder.
 */
#pragma once
// A fake /sys/block tree with the attributes the disk code reads.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zr::test {

class FakeSys {
  public:
    explicit FakeSys(const std::filesystem::path& root) : m_root(root) {}

    // Adds a disk (major 8, minors in order); returns its "major:minor".
    std::string AddDisk(const std::string& name, bool removable, uint64_t sectors,
                        const std::vector<std::string>& partitions = {}) {
        const auto dir = m_root / "block" / name;
        std::filesystem::create_directories(dir);
        Write(dir / "removable", removable ? "1" : "0");
        Write(dir / "size", std::to_string(sectors));
        // The disk takes the next minor before its partitions do. For example, sda with two
        // partitions and then sdb gives 8:0, 8:1, 8:2 and 8:3.
        const std::string dev = "8:" + std::to_string(m_minor++);
        Write(dir / "dev", dev);
        int number = 1;
        for (const auto& p : partitions) {
            std::filesystem::create_directories(dir / p);
            Write(dir / p / "partition", std::to_string(number++));
            Write(dir / p / "dev", "8:" + std::to_string(m_minor++));
        }
        return dev;
    }
    // device/type of an SD/MMC device: "SD" or "MMC".
    void SetMmcType(const std::string& name, const std::string& type) {
        const auto dir = m_root / "block" / name / "device";
        std::filesystem::create_directories(dir);
        Write(dir / "type", type);
    }
    // A device-mapper disk over partitions of other disks.
    std::string AddMapper(const std::string& name, const std::string& dmName,
                          const std::vector<std::string>& slaves) {
        const std::string dev = AddDisk(name, false, 1000);
        const auto dir = m_root / "block" / name;
        std::filesystem::create_directories(dir / "dm");
        Write(dir / "dm" / "name", dmName);
        std::filesystem::create_directories(dir / "slaves");
        // Slave entries are empty files, because only their names matter.
        for (const auto& s : slaves) Write(dir / "slaves" / s, "");
        return dev;
    }
    // "major:minor" of a partition.
    std::string DevOf(const std::string& disk, const std::string& part = {}) const {
        // With the default empty part, the path falls back to the disk's own dev file. A missing
        // file leaves the line empty, so the result is an empty string.
        std::ifstream in(m_root / "block" / disk / part / "dev");
        std::string line;
        std::getline(in, line);
        return line;
    }
    void Remove(const std::string& name) { std::filesystem::remove_all(m_root / "block" / name); }

    static void Write(const std::filesystem::path& p, const std::string& text) {
        // Every value ends in a newline, as sysfs attributes do.
        std::ofstream(p) << text << "\n";
    }

  private:
    std::filesystem::path m_root;
    int m_minor = 0;
};

}  // namespace zr::test
