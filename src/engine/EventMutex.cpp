/*
 * Counts every caller of lock, waiting or holding, so destruction while counted, or an unlock with
 * no matching lock, prints a message.
 */
#include "engine/EventMutex.h"

#include <cstdio>

namespace zr {

EventMutex::EventMutex(const std::string& name) : m_name(name.substr(0, 64)) {}

EventMutex::~EventMutex() {
    if (m_count.load() > 0) std::printf("mutex destroy error \n");
}

void EventMutex::lock() {
    m_count.fetch_add(1);
    m_event.Wait();
}

void EventMutex::unlock() {
    if (m_count.fetch_sub(1) <= 0) std::printf("mutex unlock error \n");
    m_event.Set();
}

}  // namespace zr
