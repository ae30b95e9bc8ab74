/*
 * Reads block-device facts from attribute files below the sysfs root given at construction, each
 * query reading one file's first line through ReadAttr. A missing attribute reads as "", which
 * callers turn into false, 0, a skipped entry or a fallback name. DiskOfDevice chains ListDisks,
 * Partitions and DeviceNumbers to map a device number back to its disk.
 */
#include "platform/SysBlock.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zr {
namespace fs = std::filesystem;

SysBlock::SysBlock(std::string sysRoot) : m_root(std::move(sysRoot)) {}

// A file that cannot be opened or is empty gives ""; trailing spaces are cut so that tests such as
// == "1" match.
std::string SysBlock::ReadAttr(const std::string& relPath) const {
    std::ifstream in(m_root + "/" + relPath);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

bool SysBlock::ParseDev(const std::string& text, dev_t& dev) {
    unsigned maj = 0, min = 0;
    // Text "8:17" gives makedev(8, 17); without both numbers dev stays untouched and false is
    // returned.
    if (std::sscanf(text.c_str(), "%u:%u", &maj, &min) != 2) return false;
    dev = makedev(maj, min);
    return true;
}

std::vector<std::string> SysBlock::ListDisks() const {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing block folder gives an empty list rather than an exception.
    for (const auto& e : fs::directory_iterator(m_root + "/block", ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool SysBlock::IsVirtualOrOptical(const std::string& disk) {
    static const char* const kPrefixes[] = {"loop", "ram", "zram", "dm-", "md", "sr", "nbd"};
    // Prefix match only: "dm-0" and "sr0" count, "sda" does not.
    for (const char* p : kPrefixes)
        if (disk.rfind(p, 0) == 0) return true;
    return false;
}

bool SysBlock::IsRemovable(const std::string& disk) const {
    if (ReadAttr("block/" + disk + "/removable") == "1") return true;
    // An SD slot reports removable 0 although its card comes and goes; an
    // eMMC chip (type "MMC") is a soldered system disk that must never count.
    return disk.rfind("mmcblk", 0) == 0 && disk.find("boot") == std::string::npos &&
           disk.find("rpmb") == std::string::npos &&
           ReadAttr("block/" + disk + "/device/type") == "SD";
}

std::vector<SysBlock::Partition> SysBlock::Partitions(const std::string& disk) const {
    std::vector<Partition> parts;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(m_root + "/block/" + disk, ec)) {
        const std::string name = e.path().filename().string();
        const std::string number = ReadAttr("block/" + disk + "/" + name + "/partition");
        if (number.empty()) continue;
        parts.push_back({name, std::atoi(number.c_str())});
    }
    // Sorted by number, not by name: sdb1, sdb10, sdb2 come out as 1, 2, 10. Entries without a
    // partition attribute were skipped above.
    std::sort(parts.begin(), parts.end(),
              [](const Partition& a, const Partition& b) { return a.number < b.number; });
    return parts;
}

std::vector<dev_t> SysBlock::DeviceNumbers(const std::string& disk) const {
    std::vector<dev_t> devs;
    dev_t dev;
    // The disk comes first, then its partitions in number order; an unparsable dev file leaves
    // that device out.
    if (ParseDev(ReadAttr("block/" + disk + "/dev"), dev)) devs.push_back(dev);
    for (const auto& p : Partitions(disk))
        if (ParseDev(ReadAttr("block/" + disk + "/" + p.name + "/dev"), dev)) devs.push_back(dev);
    return devs;
}

std::string SysBlock::DiskOfDevice(dev_t dev) const {
    for (const auto& disk : ListDisks()) {
        const auto devs = DeviceNumbers(disk);
        // The first disk in sorted order that holds dev wins; each call rescans sysfs.
        if (std::find(devs.begin(), devs.end(), dev) != devs.end()) return disk;
    }
    return {};
}

std::string SysBlock::Model(const std::string& disk) const {
    std::string vendor = ReadAttr("block/" + disk + "/device/vendor");
    std::string model = ReadAttr("block/" + disk + "/device/model");
    if (model.empty()) model = ReadAttr("block/" + disk + "/device/name");  // mmc cards
    // Vendor "V" and model "M" give "V M". Without a vendor the result is just the model, and with
    // neither it is the disk name.
    std::string text = vendor.empty() ? model : vendor + " " + model;
    return text.empty() ? disk : text;
}

std::string SysBlock::LoopBackingFile(const std::string& disk) const {
    return ReadAttr("block/" + disk + "/loop/backing_file");
}

uint64_t SysBlock::SizeBytes(const std::string& disk) const {
    const std::string sectors = ReadAttr("block/" + disk + "/size");
    // The attribute counts 512-byte sectors: "31116288" gives 15931539456 bytes; a missing
    // attribute gives 0.
    return sectors.empty() ? 0 : std::strtoull(sectors.c_str(), nullptr, 10) * 512ull;
}

}  // namespace zr
