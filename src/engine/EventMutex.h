#pragma once
// A lock built on an auto-reset event created signalled: lock waits for the
// event, unlock signals it. Unlike std::mutex it may be released by another
// thread than the one that took it.
#include <atomic>
#include <string>

#include "engine/SyncEvent.h"

namespace zr {

class EventMutex {
  public:
    explicit EventMutex(const std::string& name = "");
    ~EventMutex();
    EventMutex(const EventMutex&) = delete;
    EventMutex& operator=(const EventMutex&) = delete;

    void lock();
    void unlock();
    int LockCount() const { return m_count.load(); }
    const std::string& Name() const { return m_name; }

  private:
    SyncEvent m_event{true};
    std::string m_name;  // at most 64 characters
    std::atomic<int> m_count{0};
};

}  // namespace zr
