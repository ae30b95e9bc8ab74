#include "app/CX11SharedPixels.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace zr::app {

CX11SharedPixels::~CX11SharedPixels() {
    std::lock_guard guard(m_mutex);
    for (const auto& block : m_blocks) shmdt(block.first);
}

void* CX11SharedPixels::Allocate(size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* at = shmat(id, nullptr, 0);
    // Removed at once: the server may still attach it (as Linux allows), and
    // nothing is left behind when the last holder lets go.
    shmctl(id, IPC_RMID, nullptr);
    if (at == reinterpret_cast<void*>(-1)) return nullptr;
    std::lock_guard guard(m_mutex);
    m_blocks.emplace(at, id);
    return at;
}

bool CX11SharedPixels::Free(void* p, size_t) {
    {
        std::lock_guard guard(m_mutex);
        if (!m_blocks.erase(p)) return false;
    }
    shmdt(p);
    return true;
}

int CX11SharedPixels::SegmentAt(const void* p) const {
    std::lock_guard guard(m_mutex);
    const auto it = m_blocks.find(p);
    return it == m_blocks.end() ? -1 : it->second;
}

bool CX11SharedPixels::Holds(int id) const {
    std::lock_guard guard(m_mutex);
    for (const auto& block : m_blocks)
        if (block.second == id) return true;
    return false;
}

}  // namespace zr::app
