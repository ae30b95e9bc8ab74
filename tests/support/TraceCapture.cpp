/*
 * Swaps in a sink that stores each trace text under a mutex, so Lines and Contains can run while
 * traces arrive.
 */
#include "support/TraceCapture.h"

namespace zr::test {

TraceCapture::TraceCapture() {
    m_previous = Trace::SetSink([this](const char*, int, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(text);
    });
}

TraceCapture::~TraceCapture() {
    // Puts back the sink that SetSink returned at construction, so nested captures unwind in
    // order.
    Trace::SetSink(std::move(m_previous));
}

std::vector<std::string> TraceCapture::Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

bool TraceCapture::Contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace zr::test
