#pragma once
// Collects the trace lines emitted while it lives.
#include <mutex>
#include <string>
#include <vector>

#include "platform/Trace.h"

namespace zr::test {

class TraceCapture {
  public:
    TraceCapture();
    ~TraceCapture();

    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    Trace::Sink m_previous;
};

}  // namespace zr::test
