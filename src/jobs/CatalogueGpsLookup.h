#pragma once
// GPS blocks of the recordings a catalogue lists (card slots or PC files),
// read by the job's own codecs from a copy of the list taken when the job
// starts: the user interface may load another list or look up GPS data
// through the catalogue's codecs meanwhile.
#include <memory>
#include <string>
#include <vector>

#include "jobs/GpsBlockLookup.h"

namespace zr {

class QDiskSystem;
class RecordingCatalogue;
class ZRAVICodec;
class ZRCardAVICodec;

class CatalogueGpsLookup : public GpsBlockLookup {
  public:
    explicit CatalogueGpsLookup(const RecordingCatalogue& catalogue);
    ~CatalogueGpsLookup() override;

    void Prepare() override;
    bool ReadGpsBlock(int index, std::vector<uint8_t>& block) override;
    void Release() override;

  private:
    const RecordingCatalogue& m_catalogue;
    // Taken by Prepare (starting thread), read by the job's thread after.
    bool m_card = false;
    QDiskSystem* m_cardSystem = nullptr;
    std::vector<std::string> m_paths;
    std::unique_ptr<ZRAVICodec> m_pcCodec;
    std::unique_ptr<ZRCardAVICodec> m_cardCodec;
};

}  // namespace zr
