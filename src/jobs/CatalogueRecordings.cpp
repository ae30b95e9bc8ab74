/*
 * Keeps a copy of a catalogue's entries and opens one at a time through a codec made on first use:
 * a card catalogue uses the card codec on the catalogue's disk system, any other the PC codec.
 * Each Open closes both codecs first.
 */
#include "jobs/CatalogueRecordings.h"

#include "container/ZRAVICodec.h"
#include "container/ZRCardAVICodec.h"
#include "engine/RecordingCatalogue.h"

namespace zr {

CatalogueRecordings::CatalogueRecordings() = default;

CatalogueRecordings::~CatalogueRecordings() {
    Close();
}

void CatalogueRecordings::Prepare(const RecordingCatalogue& catalogue) {
    Close();
    // The kind is fixed at Prepare; a later catalogue change does not alter which codec opens
    // entries.
    m_card = catalogue.Kind() == RecordingCatalogue::kCard;
    m_cardSystem = catalogue.Card();
    m_entries = catalogue.Entries();
}

CatalogueRecordings::Opened CatalogueRecordings::Open(int index) {
    Close();
    // An index outside the copied list gives an empty Opened.
    if (index < 0 || index >= Count()) return {};
    const std::string& path = m_entries[static_cast<size_t>(index)].Path;
    if (m_card) {
        if (!m_cardCodec) m_cardCodec = std::make_unique<ZRCardAVICodec>(m_cardSystem);
        // An Open result of 0 counts as success; the one codec serves as both the media and the
        // vendor pointer.
        if (m_cardCodec->Open(path, true) == 0) return {m_cardCodec.get(), m_cardCodec.get()};
    } else {
        if (!m_pcCodec) m_pcCodec = std::make_unique<ZRAVICodec>();
        if (m_pcCodec->Open(path, true) == 0) return {m_pcCodec.get(), m_pcCodec.get()};
    }
    return {};
}

void CatalogueRecordings::Close() {
    if (m_pcCodec) m_pcCodec->Close();
    if (m_cardCodec) m_cardCodec->Close();
}

}  // namespace zr
