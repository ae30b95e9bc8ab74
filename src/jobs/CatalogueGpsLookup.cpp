#include "jobs/CatalogueGpsLookup.h"

#include "container/ZRAVICodec.h"
#include "container/ZRCardAVICodec.h"
#include "engine/RecordingCatalogue.h"

namespace zr {

CatalogueGpsLookup::CatalogueGpsLookup(const RecordingCatalogue& catalogue)
    : m_catalogue(catalogue) {}

CatalogueGpsLookup::~CatalogueGpsLookup() {
    Release();
}

void CatalogueGpsLookup::Prepare() {
    m_card = m_catalogue.Kind() == RecordingCatalogue::kCard;
    m_cardSystem = m_catalogue.Card();
    m_paths.clear();
    for (const ZRFileInfo& entry : m_catalogue.Entries()) m_paths.push_back(entry.Path);
}

bool CatalogueGpsLookup::ReadGpsBlock(int index, std::vector<uint8_t>& block) {
    block.clear();
    if (index < 0 || static_cast<size_t>(index) >= m_paths.size()) return false;
    ZRCodecInstance* codec = nullptr;
    if (m_card) {
        if (!m_cardCodec) m_cardCodec = std::make_unique<ZRCardAVICodec>(m_cardSystem);
        if (m_cardCodec->Open(m_paths[static_cast<size_t>(index)], true) == 0)
            codec = m_cardCodec.get();
    } else {
        if (!m_pcCodec) m_pcCodec = std::make_unique<ZRAVICodec>();
        if (m_pcCodec->Open(m_paths[static_cast<size_t>(index)], true) == 0)
            codec = m_pcCodec.get();
    }
    if (!codec) return false;
    uint32_t size = 0;
    uint8_t* data = codec->ReadGPSData(&size);
    if (data) {
        block.assign(data, data + size);
        codec->FreeData(data);
    }
    // Closed at once: the card may be written or unmounted between entries.
    Release();
    return true;
}

void CatalogueGpsLookup::Release() {
    if (m_pcCodec) m_pcCodec->Close();
    if (m_cardCodec) m_cardCodec->Close();
}

}  // namespace zr
