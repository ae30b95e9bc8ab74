#pragma once
// The list of recordings the user can play: built from one PC file, a folder
// or list of PC files, or the card's file table; ordered by start time and
// group key. Entries are plain values; the pointers First and Next hand out
// stay valid until the next load or kind change. UI thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ZRFileInfo.h"

namespace zr {

struct DirFileEntry;
class QDiskSystem;
class ZRAVICodec;
class ZRCardAVICodec;
class ZRCodecInstance;

class RecordingCatalogue {
  public:
    static constexpr int kPcFiles = 1;
    static constexpr int kCard = 2;
    static constexpr uint8_t kReadOnlyFlag = 0x02;
    static constexpr uint8_t kSystemFlag = 0x08;
    // Slots of a card catalogued at once (each reader keeps one request in
    // the card reader's queue).
    static constexpr size_t kCardSlotReaders = 16;

    // card: the mounted card that card loads read (the process's own when null).
    explicit RecordingCatalogue(QDiskSystem* card = nullptr);
    ~RecordingCatalogue();
    RecordingCatalogue(const RecordingCatalogue&) = delete;
    RecordingCatalogue& operator=(const RecordingCatalogue&) = delete;

    // Any value other than 2 counts as PC files. Clears the catalogue.
    void SetKind(int kind);
    int Kind() const { return m_kind; }
    void Clear();

    // Why a PC file is not listed (the system's error, not an AVI, no
    // recorder header); empty when it would be.
    static std::string WhyNotListed(const std::string& path);
    // Entry counts. LoadFile: one recording; LoadFileList(folder): a PC folder,
    // or the card for the card kind; LoadFileList(paths): PC files only.
    int LoadFile(const std::string& path);
    int LoadFileList(const std::string& folder);
    int LoadFileList(const std::vector<std::string>& paths);
    // The catalogue read again after a job changed its source: a card's
    // file table first (lock flags, deleted recordings), then its entries;
    // PC files from `pcFiles` (a folder or files, as LoadFileList takes
    // them). The entry count, or -1 (an empty catalogue) when the card's
    // table could not be read.
    int Reload(const std::vector<std::string>& pcFiles);

    ZRFileInfo* First(int* status);
    // The entry after the given one; continues from the cursor when the entry
    // is the one there, else looks it up from the start.
    ZRFileInfo* Next(const ZRFileInfo* entry);

    // Opens entry i in this kind's lookup codec (closing what it had open).
    ZRCodecInstance* OpenForLookup(int index);
    // Closes the lookup codec (of either kind) behind the interface; any
    // other pointer is ignored.
    void CloseLookup(ZRCodecInstance* codec);

    const std::vector<ZRFileInfo>& Entries() const { return m_entries; }
    int Count() const { return static_cast<int>(m_entries.size()); }
    // The mounted card that card loads read (null: the process's own).
    QDiskSystem* Card() const { return m_card; }
    std::vector<ListFileInfo> Playlist() const;

    // Whether a path of a name list names a folder: no "." after the last
    // separator. A bare name without either is a folder only if one exists.
    static bool NamesFolder(const std::string& path);
    // Lock flags of a PC file picked by name; false when it is not taken
    // (missing, or not a regular file).
    static bool FileLockFlags(const std::string& path, uint8_t& flags);

  private:
    struct Candidate {
        std::string path;
        uint64_t size;
        uint8_t lockFlags;
    };

    int LoadFolder(const std::string& folder);
    int LoadCard();
    std::optional<ZRFileInfo> ReadCardEntry(ZRCardAVICodec& codec, const DirFileEntry& e) const;
    void AddPcFile(const Candidate& file);
    void Order();

    QDiskSystem* m_card;
    int m_kind = kPcFiles;
    std::vector<ZRFileInfo> m_entries;
    size_t m_cursor = 0;
    std::unique_ptr<ZRAVICodec> m_pcLookup;
    std::unique_ptr<ZRCardAVICodec> m_cardLookup;
};

}  // namespace zr
