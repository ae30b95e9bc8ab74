#include "jobs/CatalogueGpsLookup.h"

#include "container/ZRCodecInstance.h"
#include "engine/RecordingCatalogue.h"

namespace zr {

bool CatalogueGpsLookup::ReadGpsBlock(int index, std::vector<uint8_t>& block) {
    block.clear();
    ZRCodecInstance* codec = m_catalogue.OpenForLookup(index);
    if (!codec) return false;
    uint32_t size = 0;
    uint8_t* data = codec->ReadGPSData(&size);
    if (data) {
        block.assign(data, data + size);
        codec->FreeData(data);
    }
    // Closed at once: the card may be written or unmounted between entries.
    m_catalogue.CloseLookup(codec);
    return true;
}

void CatalogueGpsLookup::Release() {}

}  // namespace zr
