#pragma once
// The recordings of a catalogue (card slots or PC files) opened one at a
// time by a job's own codecs, from a copy of the list taken when the job
// starts: the user interface may load another list meanwhile.
#include <memory>
#include <string>
#include <vector>

#include "engine/ZRFileInfo.h"

namespace zr {

class AVIDec;
class QDiskSystem;
class RecordingCatalogue;
class ZRAVICodec;
class ZRCardAVICodec;
class ZRCodecInstance;

class CatalogueRecordings {
  public:
    struct Opened {
        AVIDec* media = nullptr;            // frames and sound
        ZRCodecInstance* vendor = nullptr;  // GPS, G-sensor, header
        explicit operator bool() const { return media != nullptr; }
    };

    CatalogueRecordings();
    ~CatalogueRecordings();

    // On the thread that starts the job: takes the list as it is now.
    void Prepare(const RecordingCatalogue& catalogue);
    int Count() const { return static_cast<int>(m_entries.size()); }
    const ZRFileInfo& Entry(int index) const { return m_entries[static_cast<size_t>(index)]; }
    // Opens entry `index`, closing the one open before; empty on failure.
    Opened Open(int index);
    void Close();

  private:
    bool m_card = false;
    QDiskSystem* m_cardSystem = nullptr;
    std::vector<ZRFileInfo> m_entries;
    std::unique_ptr<ZRAVICodec> m_pcCodec;
    std::unique_ptr<ZRCardAVICodec> m_cardCodec;
};

}  // namespace zr
