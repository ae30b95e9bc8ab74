#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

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
std::string SystemFailureText(int err) {
    // A read that found the end of the image or device before the data.
    if (err == ENODATA) return "it ends before the data the card's layout puts there (short read)";
    return err ? std::strerror(err) : std::string();
}

}  // namespace zr
