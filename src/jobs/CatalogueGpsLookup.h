#pragma once
// GPS blocks through a recording catalogue's lookup codec (card slots or PC
// files, whichever the catalogue lists).
#include "jobs/GpsBlockLookup.h"

namespace zr {

class RecordingCatalogue;

class CatalogueGpsLookup : public GpsBlockLookup {
  public:
    explicit CatalogueGpsLookup(RecordingCatalogue& catalogue) : m_catalogue(catalogue) {}
    ~CatalogueGpsLookup() override { Release(); }

    bool ReadGpsBlock(int index, std::vector<uint8_t>& block) override;
    void Release() override;

  private:
    RecordingCatalogue& m_catalogue;
};

}  // namespace zr
