/*
 * Maps a --channel word to the recorder's channel number; on any other word it returns false and
 * leaves value unchanged.
 */
#include "cli/ChannelOption.h"

namespace zr::cli {

bool ParseChannel(const std::string& text, int32_t& value) {
    if (text == "both")
        value = 0;
    else if (text == "left")
        value = 1;
    else if (text == "right")
        value = 2;
    else
        return false;
    return true;
}

}  // namespace zr::cli
