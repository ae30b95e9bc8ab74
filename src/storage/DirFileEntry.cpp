/*
 * Reads the name field, bytes 0..10, ending early at the first zero byte.
 */
#include "storage/DirFileEntry.h"

#include <algorithm>

namespace zr {

std::string DirFileEntry::Name() const {
    const auto end = std::find(bytes.begin(), bytes.begin() + 11, uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace zr
