#pragma once
// GPS blocks of the recordings a catalogue lists (card slots or PC files),
// read by the job's own codecs from a copy of the list taken when the job
// starts: the user interface may load another list or look up GPS data
// through the catalogue's codecs meanwhile.
#include <vector>

#include "jobs/CatalogueRecordings.h"
#include "jobs/GpsBlockLookup.h"

namespace zr {

class RecordingCatalogue;

class CatalogueGpsLookup : public GpsBlockLookup {
  public:
    explicit CatalogueGpsLookup(const RecordingCatalogue& catalogue);
    ~CatalogueGpsLookup() override;

    void Prepare() override;
    bool ReadGpsBlock(int index, std::vector<uint8_t>& block) override;
    void Release() override;

  private:
    const RecordingCatalogue& m_catalogue;
    CatalogueRecordings m_recordings;
};

}  // namespace zr
