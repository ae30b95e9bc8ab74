/*
 * Filters the disk table's entries down to the drives offered as cards and describes them for
 * display. The per-entry predicates Offered and SearchedAtStartUp hold the rules, and the list
 * forms apply them in the table's order. The Discover forms refresh the table first, so that their
 * lists show the drives present now. Sizes come from the image file or from /sys under the given
 * root.
 */
#include "platform/CardDrives.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace zr {
namespace {

// Strips whitespace at both ends: "  abc \n" gives "abc", and an all-blank text gives an empty
// string.
std::string Trimmed(const std::string& text) {
    const char* space = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

bool CardDrives::Offered(const DiskEntry& entry) {
    // An entry that isn't present, or has the letter A, is never offered, even as an image.
    if (!entry.present || entry.letter == 'A') return false;
    return entry.isImage || entry.type == DriveType::Removable || entry.type == DriveType::Ram;
}

bool CardDrives::SearchedAtStartUp(const DiskEntry& entry) {
    // Images are offered but left to the user's own choice.
    return Offered(entry) && !entry.isImage;
}

std::vector<DiskEntry> CardDrives::Offered(const std::vector<DiskEntry>& entries) {
    std::vector<DiskEntry> offered;
    for (const DiskEntry& e : entries)
        if (Offered(e)) offered.push_back(e);
    return offered;
}

std::vector<std::string> CardDrives::StartUpRoots(const std::vector<DiskEntry>& entries) {
    std::vector<std::string> roots;
    for (const DiskEntry& e : entries)
        if (SearchedAtStartUp(e)) roots.push_back(Root(e.letter));
    return roots;
}

std::vector<DiskEntry> CardDrives::Discover(DiskTable& table) {
    table.Refresh();
    return Offered(table.Entries());
}

std::vector<std::string> CardDrives::DiscoverForStartUp(DiskTable& table) {
    table.Refresh();
    return StartUpRoots(table.Entries());
}

std::string CardDrives::Root(char letter) {
    return std::string(1, letter) + ":";
}

uint64_t CardDrives::SizeBytes(const DiskEntry& entry, const std::string& sysRoot) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (entry.isImage) {
        // The error_code form makes a vanished or unreadable image give size 0 instead of
        // throwing.
        const uintmax_t size = fs::file_size(entry.diskPath, ec);
        return ec ? 0 : static_cast<uint64_t>(size);
    }
    // /sys is asked by the last part of the node's path: "/dev/sdb" is asked as "sdb".
    return SysBlock(sysRoot).SizeBytes(fs::path(entry.diskPath).filename().string());
}

std::string CardDrives::SizeText(uint64_t bytes) {
    char number[32];
    // 1,610,612,736 bytes is exactly 1.5 GiB and prints as "1.5 GiB"; to_chars does not depend on
    // the locale.
    const double gib = static_cast<double>(bytes) / (1ull << 30);
    const auto end =
        std::to_chars(number, number + sizeof number, gib, std::chars_format::fixed, 1);
    return std::string(number, end.ptr) + " GiB";
}

std::string CardDrives::Describe(const DiskEntry& entry, const std::string& sysRoot) {
    std::string text =
        entry.isImage ? std::filesystem::path(entry.diskPath).filename().string() : entry.diskPath;
    // A size of 0 (unknown) is left out rather than shown as "0.0 GiB".
    if (const uint64_t size = SizeBytes(entry, sysRoot)) text += "  " + SizeText(size);
    const std::string label = Trimmed(entry.label);
    // The label is shown only for devices, and only when it isn't blank after trimming.
    if (!entry.isImage && !label.empty()) text += "  " + label;
    return text;
}

}  // namespace zr
