#include "jobs/JobProgress.h"

#include <algorithm>

namespace zr {

int JobProgress::Begin(uint64_t total) {
    m_total = total;
    m_done = 0;
    m_percent = 0;
    return 0;
}

int JobProgress::Advance(uint64_t units) {
    return Reach(m_done + units);
}

int JobProgress::Reach(uint64_t done) {
    m_done = std::max(m_done, done);
    // Past the announced total (a recording longer than its header said)
    // the bar stays full.
    const uint64_t percent = m_total == 0 ? 100 : std::min<uint64_t>(100, m_done * 100 / m_total);
    if (static_cast<int>(percent) <= m_percent) return kNone;
    m_percent = static_cast<int>(percent);
    return m_percent;
}

}  // namespace zr
