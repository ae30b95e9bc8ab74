#include "engine/RecordingCatalogue.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "container/ZRAVICodec.h"
#include "container/ZRCardAVICodec.h"
#include "engine/RecordingTime.h"
#include "platform/Trace.h"
#include "storage/QDiskSystem.h"

namespace zr {
namespace fs = std::filesystem;
namespace {

bool HasAviExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".avi";
}

// Reads the header through an open codec; returns its size (0 when missing).
uint32_t ReadHeaderInto(ZRCodecInstance& codec, ZRAVIHeader& header) {
    uint32_t size = 0;
    ZRAVIHeader* h = codec.ReadHeader(&size);
    if (!h) return 0;
    std::memcpy(&header, h, sizeof header);
    codec.FreeData(h);
    return size;
}

// A start time the recorder's clock cannot hold is damage, not a date: the
// recording is marked damaged (its time is shown as unknown).
void MarkImpossibleStart(ZRAVIHeader& header) {
    if (!IsRecorderDate(header.StartTime)) header.Damaged = 1;
}

// Whether the first RIFF of a file carries an "idx1" chunk among its top-level
// chunks (a few chunk headers are read, not the index).
bool HasLegacyIndex(const std::string& path, uint64_t fileSize) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    avi::ChunkHeader riff{};
    bool found = false;
    if (std::fread(&riff, sizeof riff, 1, f) == 1 && riff.id == avi::kRiff) {
        const uint64_t end = std::min<uint64_t>(fileSize, uint64_t{riff.size} + 8);
        for (uint64_t at = 12; !found && at + sizeof riff <= end;) {
            avi::ChunkHeader h{};
            if (fseeko(f, static_cast<off_t>(at), SEEK_SET) != 0 ||
                std::fread(&h, sizeof h, 1, f) != 1)
                break;
            found = h.id == avi::kIdx1 && h.size >= sizeof(avi::IndexEntry);
            at += 8 + uint64_t{h.size} + (h.size & 1u);
        }
    }
    std::fclose(f);
    return found;
}

// A PC recording holds at most one frame per 24 bytes (an 8-byte chunk
// header and a 16-byte index entry). A header claiming more does not add up:
// the recording is damaged and its length is the video frames its index lists.
// A recording without an index (cut by a power loss) lists none: the player
// cannot seek in it, so it is damaged with no length.
void BoundPcFrames(const std::string& path, uint64_t fileSize, ZRAVIHeader& header) {
    if (!HasLegacyIndex(path, fileSize)) {
        header.Damaged = 1;
        header.TotalFrames = 0;
        return;
    }
    if (header.TotalFrames <= fileSize / 24) return;
    header.Damaged = 1;
    header.TotalFrames = 0;
    ZRAVICodec codec;
    if (codec.Open(path, true) != 0) return;
    uint32_t frames = 0;
    for (const avi::IndexEntry& e : codec.ReadState()->index)
        if (e.id == avi::kVideoCompressed || e.id == avi::kVideoUncompressed) ++frames;
    codec.Close();
    header.TotalFrames = frames;
}

}  // namespace

RecordingCatalogue::RecordingCatalogue(QDiskSystem* card)
    : m_card(card ? card : &QDiskSystem::Instance()),
      m_pcLookup(std::make_unique<ZRAVICodec>()),
      m_cardLookup(std::make_unique<ZRCardAVICodec>(m_card)) {}

RecordingCatalogue::~RecordingCatalogue() = default;

void RecordingCatalogue::SetKind(int kind) {
    Clear();
    m_kind = kind == kCard ? kCard : kPcFiles;
}

void RecordingCatalogue::Clear() {
    m_entries.clear();
    m_cursor = 0;
}

int RecordingCatalogue::LoadFile(const std::string& path) {
    Clear();
    ZRAVIHeader header{};
    if (m_kind == kCard) {
        ZRCardAVICodec codec(m_card);
        if (codec.Open(path, true) != 0) return 0;
        if (ReadHeaderInto(codec, header) == kZRAVIHeaderSize) {
            MarkImpossibleStart(header);
            m_entries.push_back({header, path, static_cast<uint64_t>(header.SizeMB) << 20});
        } else {
            ZR_LOG("%s is not ZR AVI format \n", path.c_str());
        }
        codec.Close();
        return Count();
    }
    ZRAVICodec codec;
    if (codec.Open(path, true) != 0) return 0;
    const uint32_t size = ReadHeaderInto(codec, header);
    if (size > 0 && size < kZRAVIHeaderSize) {
        ZR_LOG("MediaPlayCtrl::LoadFile - %s is Old ZR AVI Header Format \n", path.c_str());
    } else if (size == kZRAVIHeaderSize) {
        const uint32_t low = static_cast<uint32_t>(codec.ReadState()->fileSize);
        header.SizeMB = static_cast<uint16_t>(low >> 20);
        header.LockFlags = 0;
        MarkImpossibleStart(header);
        const uint64_t fileSize = codec.ReadState()->fileSize;
        codec.Close();
        BoundPcFrames(path, fileSize, header);
        m_entries.push_back({header, path, static_cast<uint64_t>(low >> 20)});
    }
    codec.Close();
    return Count();
}

std::string RecordingCatalogue::WhyNotListed(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return ec ? ec.message() : "not a regular file";
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
    } else {
        return std::strerror(errno);
    }
    ZRAVICodec codec;
    if (codec.Open(path, true) != 0) return "not a readable AVI file (no RIFF \"AVI \" structure)";
    ZRAVIHeader header{};
    const uint32_t size = ReadHeaderInto(codec, header);
    codec.Close();
    if (size == 0) return "an AVI file without the recorder's header";
    if (size < kZRAVIHeaderSize) return "the recorder's old header format";
    return "";
}

int RecordingCatalogue::LoadFileList(const std::string& folder) {
    Clear();
    if (m_kind == kCard) return LoadCard();
    return LoadFolder(folder);
}

int RecordingCatalogue::LoadFolder(const std::string& folder) {
    std::vector<Candidate> files;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder.substr(0, 260)), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code sec;
        if (it->is_directory(sec) || !HasAviExtension(it->path())) continue;
        const uint64_t size = it->file_size(sec);
        files.push_back({it->path().string(), sec ? 0 : size, 0});
    }
    // Directory order is arbitrary; a stable scan order keeps equal start
    // times in a repeatable order.
    std::sort(files.begin(), files.end(),
              [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
    for (const auto& f : files) AddPcFile(f);
    Order();
    return Count();
}

void RecordingCatalogue::AddPcFile(const Candidate& file) {
    ZRAVICodec codec;
    if (codec.Open(file.path, false) != 0) return;
    ZRAVIHeader header{};
    const uint32_t size = ReadHeaderInto(codec, header);
    codec.Close();
    if (size == 0) {
        ZR_LOG("MediaPlayCtrl::LoadFileList - %s doesn't have ZR AVI header \n", file.path.c_str());
        return;
    }
    if (size < kZRAVIHeaderSize) {
        ZR_LOG("MediaPlayCtrl::LoadFileList - %s is Old ZR AVI Header Format \n",
               file.path.c_str());
        return;
    }
    // Two-channel recordings are listed like any other: the backup writes
    // them in this form, and a file the program writes it must open again.
    header.SizeMB = static_cast<uint16_t>(file.size >> 20);
    header.LockFlags = file.lockFlags;
    header.GroupKey = 0;
    MarkImpossibleStart(header);
    BoundPcFrames(file.path, file.size, header);
    m_entries.push_back({header, file.path, file.size});
}

// The catalogue entry of one card slot, or nothing when the slot holds no
// recording this player can list.
std::optional<ZRFileInfo> RecordingCatalogue::ReadCardEntry(ZRCardAVICodec& codec,
                                                            const DirFileEntry& e) const {
    const std::string name = e.Name();
    if (codec.Open(name, false) != 0) return std::nullopt;
    ZRAVIHeader header{};
    const uint32_t size = ReadHeaderInto(codec, header);
    codec.Close();
    if (size != kZRAVIHeaderSize) {
        ZR_LOG("MediaPlayCtrl::LoadFileList - %s is not ZR AVI format \n", name.c_str());
        return std::nullopt;
    }
    header.SlotIndex = e.ListIndex();
    header.LockFlags = e.LockFlags();
    MarkImpossibleStart(header);
    // A card image cut short inside the recording holds only its start.
    if (m_card->BytesPastCardEnd(e) > 0) header.Damaged = 1;
    return ZRFileInfo{header, name, e.FileSize()};
}

// Slots lie 128 MiB apart, so every recording costs its own round trips to
// the reader. A few readers, each with one handle kept for all its slots
// (a duplicate of the card's, so none opens the device), keep several
// requests in the reader's queue at once; the entries are then taken in
// table order, as one reader would have found them.
int RecordingCatalogue::LoadCard() {
    const std::vector<DirFileEntry> slots = m_card->GetEntryList();
    std::vector<std::optional<ZRFileInfo>> found(slots.size());
    std::vector<std::unique_ptr<ZRCardAVICodec>> codecs;
    for (size_t r = 0; r < std::min<size_t>(kCardSlotReaders, slots.size()); ++r) {
        codecs.push_back(std::make_unique<ZRCardAVICodec>(m_card));
        codecs.back()->KeepHandleBetweenSlots(true);
    }
    std::atomic<size_t> next{0};
    auto readSlots = [&](ZRCardAVICodec& codec) {
        for (size_t i = next++; i < slots.size(); i = next++)
            found[i] = ReadCardEntry(codec, slots[i]);
    };
    std::vector<std::thread> helpers;
    for (size_t r = 1; r < codecs.size(); ++r)
        helpers.emplace_back(readSlots, std::ref(*codecs[r]));
    if (!codecs.empty()) readSlots(*codecs[0]);
    for (auto& t : helpers) t.join();
    for (auto& entry : found)
        if (entry) m_entries.push_back(std::move(*entry));
    Order();
    return Count();
}

int RecordingCatalogue::Reload(const std::vector<std::string>& pcFiles) {
    if (m_kind != kCard) return LoadFileList(pcFiles);
    if (m_card->LoadFileEntry() != 0) {
        Clear();
        return -1;
    }
    return LoadFileList(std::string());
}

int RecordingCatalogue::LoadFileList(const std::vector<std::string>& paths) {
    Clear();
    if (m_kind == kCard) return 0;
    if (paths.size() == 1 && NamesFolder(paths[0])) return LoadFolder(paths[0]);
    for (const auto& path : paths) {
        uint8_t flags = 0;
        if (!FileLockFlags(path, flags)) continue;
        std::error_code ec;
        const uint64_t size = fs::file_size(path, ec);
        AddPcFile({path, ec ? 0 : size, flags});
    }
    Order();
    return Count();
}

bool RecordingCatalogue::NamesFolder(const std::string& path) {
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (*it == '.') return false;
        if (*it == '/' || *it == '\\') return true;
    }
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool RecordingCatalogue::FileLockFlags(const std::string& path, uint8_t& flags) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    flags = 0;
    // Read-only is a file its owner may not write; the sticky bit stands for
    // the system attribute.
    if (!(st.st_mode & S_IWUSR)) flags |= kReadOnlyFlag;
    if (st.st_mode & S_ISVTX) flags |= kSystemFlag;
    return true;
}

void RecordingCatalogue::Order() {
    m_cursor = 0;
    if (m_entries.empty()) return;
    std::vector<std::pair<int64_t, size_t>> keyed;
    keyed.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        keyed.emplace_back(LocalTimeFromBytes(m_entries[i].Header.StartTime), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ZRFileInfo> sorted;
    sorted.reserve(m_entries.size());
    for (const auto& k : keyed) sorted.push_back(std::move(m_entries[k.second]));

    // Groups in the order of their earliest recording, each in time order.
    std::vector<ZRFileInfo> grouped;
    grouped.reserve(sorted.size());
    std::vector<bool> taken(sorted.size(), false);
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (taken[i]) continue;
        const uint16_t key = sorted[i].Header.GroupKey;
        for (size_t j = i; j < sorted.size(); ++j) {
            if (!taken[j] && sorted[j].Header.GroupKey == key) {
                taken[j] = true;
                grouped.push_back(std::move(sorted[j]));
            }
        }
    }
    m_entries = std::move(grouped);
}

std::vector<ListFileInfo> RecordingCatalogue::Playlist() const {
    std::vector<ListFileInfo> list;
    list.reserve(m_entries.size());
    for (const auto& e : m_entries) list.push_back({e.Path, e.Size});
    return list;
}

ZRFileInfo* RecordingCatalogue::First(int* status) {
    if (status) *status = 0;
    m_cursor = 0;
    return m_entries.empty() ? nullptr : &m_entries[0];
}

ZRFileInfo* RecordingCatalogue::Next(const ZRFileInfo* entry) {
    if (!entry) return nullptr;
    size_t at = m_cursor;
    if (at >= m_entries.size() || &m_entries[at] != entry) {
        at = m_entries.size();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (&m_entries[i] == entry) {
                at = i;
                break;
            }
        }
        if (at == m_entries.size()) return nullptr;
    }
    if (at + 1 >= m_entries.size()) return nullptr;
    m_cursor = at + 1;
    return &m_entries[m_cursor];
}

ZRCodecInstance* RecordingCatalogue::OpenForLookup(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    const std::string path = m_entries[static_cast<size_t>(index)].Path;
    if (m_kind == kCard) {
        m_cardLookup->Close();
        return m_cardLookup->Open(path, true) == 0 ? m_cardLookup.get() : nullptr;
    }
    m_pcLookup->Close();
    return m_pcLookup->Open(path, true) == 0 ? m_pcLookup.get() : nullptr;
}

void RecordingCatalogue::CloseLookup(ZRCodecInstance* codec) {
    if (codec == static_cast<ZRCodecInstance*>(m_pcLookup.get())) m_pcLookup->Close();
    if (codec == static_cast<ZRCodecInstance*>(m_cardLookup.get())) m_cardLookup->Close();
}

}  // namespace zr
