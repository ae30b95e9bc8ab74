/*
 * Builds the demo outputs. MakeCard deletes any old image and formats a new one. It mounts the
 * image the way the player does to read the slot table, then writes one recording per plan into
 * the slots in table order through CardRecordingWriter. Finally it sets the lock flags in the lock
 * map. MakeFiles writes each plan as its own PC file with PcRecordingWriter. Both stop at the
 * first failed recording, and the report keeps every result up to and including that one.
 */
#include "sim/DemoMaker.h"

#include <cstdio>
#include <filesystem>

#include "platform/DiskHandle.h"
#include "platform/DiskTable.h"
#include "sim/PcRecordingWriter.h"
#include "storage/CDiskSystem.h"
#include "storage/QDiskSystem.h"
#include "storage/ZrfsLayout.h"

namespace zr::sim {
namespace {

struct CardSlots {
    // The card offset of the slot table. Slot bases and the lock map are both found from it.
    uint64_t tableOffset = 0;
    std::vector<DirFileEntry> entries;
};

// Mounts the freshly formatted image the way the player does, to learn where
// its slots lie.
bool ReadSlots(const std::string& image, CardSlots& slots, std::string& error) {
    // A zero letter means the image could not be registered.
    const char letter = DiskTable::Instance().RegisterSource(image);
    if (!letter) {
        error = image + ": cannot be registered as a card";
        return false;
    }
    QDiskSystem card;
    // 0 means the card mounted. Any other code is put into the error text.
    const int32_t mounted = card.Init(letter);
    if (mounted != 0) {
        error = "the formatted card does not mount (" + std::to_string(mounted) + ")";
        return false;
    }
    slots.tableOffset = card.TableOffset();
    slots.entries = card.GetEntryList();
    // The mount is closed before the image is opened again for writing.
    card.CloseAll();
    return true;
}

}  // namespace

bool DemoMaker::SetLockMap(const std::string& image, uint64_t tableOffset,
                           const std::vector<RecordingPlan>& plans, std::string& error) {
    DiskHandle card;
    uint8_t lockMap[zrfs::kSectorSize];
    const auto offset = static_cast<int64_t>(tableOffset + zrfs::kLockMapOffset);
    // Reads the one sector that holds the lock map.
    if (!card.OpenPath(image, DiskAccess::ReadWrite) || !card.Seek(offset, 0) ||
        !card.Read(lockMap, sizeof lockMap)) {
        error = "cannot read the lock map";
        return false;
    }
    // Only the odd bytes are changed, one per plan: plan 0 sets byte 1, plan 3 sets byte 7. The
    // bound stops at the end of the sector, and the even bytes keep what was read.
    for (size_t i = 0; i < plans.size() && 2 * i + 1 < sizeof lockMap; ++i)
        lockMap[2 * i + 1] = plans[i].lockFlags;
    if (!card.Seek(offset, 0) || !card.Write(lockMap, sizeof lockMap) || !card.Flush()) {
        error = "cannot write the lock map";
        return false;
    }
    return true;
}

bool DemoMaker::MakeCard(const std::string& image, uint64_t sizeBytes,
                         const std::vector<RecordingPlan>& plans, DemoReport& report) {
    // A fresh image: old recordings must not shine through the new slots.
    std::error_code ec;
    // The error is ignored, so a missing image is not a failure.
    std::filesystem::remove(image, ec);
    int32_t code = 0;
    if (!CDiskSystem::CreateFormattedImage(image, sizeBytes, code)) {
        report.error = "format failed (" + std::to_string(code) + ")";
        return false;
    }
    CardSlots slots;
    if (!ReadSlots(image, slots, report.error)) return false;
    report.slotCount = static_cast<uint32_t>(slots.entries.size());
    // Checked before any recording is written.
    if (plans.size() > slots.entries.size()) {
        report.error = "the card has " + std::to_string(slots.entries.size()) +
                       " slots, too few for " + std::to_string(plans.size()) + " recordings";
        return false;
    }
    DiskHandle card;
    if (!card.OpenPath(image, DiskAccess::ReadWrite)) {
        report.error = "cannot open " + image;
        return false;
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        const DirFileEntry& entry = slots.entries[i];
        CardRecordingWriter writer(card, entry.SlotBase(slots.tableOffset));
        // The name keeps at most the first 8 characters of the slot entry's name.
        DemoRecording rec{entry.Name().substr(0, 8), plans[i], writer.Record(plans[i])};
        const bool ok = rec.result.ok;
        // The error is set before the move, with the slot name in front.
        if (!ok) report.error = rec.name + ": " + rec.result.error;
        report.recordings.push_back(std::move(rec));
        if (!ok) return false;
    }
    // The recordings are flushed before this handle closes and SetLockMap opens the image again.
    if (!card.Flush()) {
        report.error = "cannot flush " + image;
        return false;
    }
    card.Close();
    return SetLockMap(image, slots.tableOffset, plans, report.error);
}

bool DemoMaker::MakeFiles(const std::string& folder, const std::vector<RecordingPlan>& plans,
                          DemoReport& report) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        report.error = folder + ": " + ec.message();
        return false;
    }
    for (size_t i = 0; i < plans.size(); ++i) {
        char name[32];
        // Numbered from 1: plan 0 becomes "PICT0001.avi".
        std::snprintf(name, sizeof name, "PICT%04zu.avi", i + 1);
        PcRecordingWriter writer;
        const std::string path = (std::filesystem::path(folder) / name).string();
        DemoRecording rec{name, plans[i], writer.Write(path, plans[i])};
        const bool ok = rec.result.ok;
        if (!ok) report.error = rec.result.error;
        report.recordings.push_back(std::move(rec));
        if (!ok) return false;
    }
    return true;
}

}  // namespace zr::sim
