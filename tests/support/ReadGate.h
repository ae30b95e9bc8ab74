#pragma once
// A card reader that has not answered yet: every read of one file waits
// until the test opens the gate (or a minute passes, so that a read on the
// wrong thread shows as a failure, not as a hang). Files read through the
// recording reader are held at their opening (`op` OpenRead).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/FaultInjection.h"

namespace zr::test {

class ReadGate {
  public:
    explicit ReadGate(std::string path, FaultInjection::Op held = FaultInjection::Op::Read)
        : m_path(std::move(path)),
          m_held(held),
          m_fault([this](FaultInjection::Op op, const std::string& file, uint64_t) {
              if (file != m_path || op != m_held) return 0;
              std::unique_lock<std::mutex> lock(m_mutex);
              m_waiting = true;
              m_cv.notify_all();
              m_cv.wait_for(lock, std::chrono::minutes(1), [this] { return m_open; });
              return 0;
          }) {}
    ~ReadGate() { Open(); }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    // Returns once a read waits at the gate (false after a minute without).
    bool WaitForAReader() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::minutes(1), [this] { return m_waiting; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

  private:
    std::string m_path;
    FaultInjection::Op m_held;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_waiting = false;
    bool m_open = false;
    ScopedFault m_fault;  // last: its hook uses the members above
};

}  // namespace zr::test
