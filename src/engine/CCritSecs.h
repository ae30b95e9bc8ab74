#pragma once
// A critical section guarding one channel queue or presentation context.
#include <mutex>

namespace zr {

class CCritSecs {
  public:
    CCritSecs() = default;
    virtual ~CCritSecs();
    CCritSecs(const CCritSecs&) = delete;
    CCritSecs& operator=(const CCritSecs&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

  private:
    std::mutex m_mutex;
};

}  // namespace zr
