#pragma once
// The last system error of the calling thread, as the disk services left it.
// Values are errno codes; 0 means none.
#include <string>

namespace zr {

int LastSystemError();
void SetLastSystemError(int err);
// EACCES and EPERM: the caller lacks the right to open the device.
bool IsAccessDenied(int err);
// Write access refused while reading would do: no right (EACCES, EPERM) or a
// write-protected card or read-only mount (EROFS).
bool IsWriteRefused(int err);
// The system error in words; a short read (ENODATA) says the image or device
// ends before the data; "" for none.
std::string SystemFailureText(int err);

}  // namespace zr
