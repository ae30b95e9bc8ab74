/*
 * Prepare copies the catalogue's list; each ReadGpsBlock opens one entry through
 * CatalogueRecordings, copies its GPS data and closes it again.
 */
#include "jobs/CatalogueGpsLookup.h"

#include "container/ZRCodecInstance.h"

namespace zr {

CatalogueGpsLookup::CatalogueGpsLookup(const RecordingCatalogue& catalogue)
    : m_catalogue(catalogue) {}

CatalogueGpsLookup::~CatalogueGpsLookup() {
    Release();
}

void CatalogueGpsLookup::Prepare() {
    m_recordings.Prepare(m_catalogue);
}

bool CatalogueGpsLookup::ReadGpsBlock(int index, std::vector<uint8_t>& block) {
    block.clear();
    const CatalogueRecordings::Opened rec = m_recordings.Open(index);
    // An index out of range or a failed open gives false with the block empty.
    if (!rec) return false;
    uint32_t size = 0;
    // When the codec returns no data, the block stays empty but the call still returns true;
    // returned data is freed through the codec after copying.
    if (uint8_t* data = rec.vendor->ReadGPSData(&size)) {
        block.assign(data, data + size);
        rec.vendor->FreeData(data);
    }
    // Closed at once: the card may be written or unmounted between entries.
    Release();
    return true;
}

void CatalogueGpsLookup::Release() {
    m_recordings.Close();
}

}  // namespace zr
