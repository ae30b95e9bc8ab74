/*
 * Keeps one process-wide hook behind a mutex, with an atomic flag that lets Check skip the lock
 * entirely while no hook is installed.
 */
#include "platform/FaultInjection.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace zr {
namespace {

std::atomic<bool> g_installed{false};
std::mutex g_mutex;
std::shared_ptr<const FaultInjection::Hook> g_hook;

}  // namespace

void FaultInjection::Install(Hook hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hook = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
    g_installed.store(g_hook != nullptr);
}

int FaultInjection::Check(Op op, const std::string& path, uint64_t offset) {
    if (!g_installed.load(std::memory_order_relaxed)) return 0;
    std::shared_ptr<const Hook> hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A shared copy is taken under the lock and called outside it, so Install may replace the
        // hook while a call still runs the old one.
        hook = g_hook;
    }
    return hook ? (*hook)(op, path, offset) : 0;
}

}  // namespace zr
