#pragma once
// A card reader that has not answered yet: every read of one file waits
// until the test opens the gate (or a minute passes, so that a read on the
// wrong thread shows as a failure, not as a hang). Files read through the
// recording reader are held at their opening (`op` OpenRead); `at` holds
// only the reads at that byte offset (a card's slot table).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FaultInjection.h"

namespace zr::test {

class ReadGate {
  public:
    explicit ReadGate(std::string path, FaultInjection::Op held = FaultInjection::Op::Read,
                      std::optional<uint64_t> at = std::nullopt)
        : m_path(std::move(path)),
          m_held(held),
          m_at(at),
          m_fault([this](FaultInjection::Op op, const std::string& file, uint64_t offset) {
              if (file != m_path || op != m_held || (m_at && offset != *m_at)) return 0;
              std::unique_lock<std::mutex> lock(m_mutex);
              m_waiting = true;
              m_heldThreads.push_back(std::this_thread::get_id());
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
    // Whether a read waits (or waited) at the gate, without waiting for one
    // (a thread that must go on handling events).
    bool Reached() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }
    // Whether a read of thread `id` was held (the caller's own thread: the
    // read it should never do).
    bool HeldOn(std::thread::id id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_heldThreads.begin(), m_heldThreads.end(), id) != m_heldThreads.end();
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

  private:
    std::string m_path;
    FaultInjection::Op m_held;
    std::optional<uint64_t> m_at;
    std::vector<std::thread::id> m_heldThreads;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_waiting = false;
    bool m_open = false;
    ScopedFault m_fault;  // last: its hook uses the members above
};

}  // namespace zr::test
