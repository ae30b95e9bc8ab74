#pragma once
// Faults injected under the disk and file services, for tests that must see
// how the system reports a read error, a full or read-only destination or a
// card that goes away. Without a hook installed every check is one atomic
// load and nothing changes.
#include <cstdint>
#include <functional>
#include <string>

namespace zr {

class FaultInjection {
  public:
    enum class Op { OpenRead, OpenWrite, Read, Write };
    // Returns 0 to let the operation run, or the errno it fails with.
    using Hook = std::function<int(Op op, const std::string& path, uint64_t offset)>;

    // Installs (or, with an empty hook, removes) the hook for the process.
    static void Install(Hook hook);
    // The errno the operation is to fail with, or 0.
    static int Check(Op op, const std::string& path, uint64_t offset);
};

// Installs a hook for the lifetime of a scope (tests).
class ScopedFault {
  public:
    explicit ScopedFault(FaultInjection::Hook hook) { FaultInjection::Install(std::move(hook)); }
    ~ScopedFault() { FaultInjection::Install({}); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace zr
