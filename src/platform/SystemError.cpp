#include "platform/SystemError.h"

#include <cerrno>

namespace zr {
namespace {
thread_local int t_lastError = 0;
}

int LastSystemError() {
    return t_lastError;
}
void SetLastSystemError(int err) {
    t_lastError = err;
}
bool IsAccessDenied(int err) {
    return err == EACCES || err == EPERM;
}
bool IsWriteRefused(int err) {
    return IsAccessDenied(err) || err == EROFS;
}

}  // namespace zr
