/*
 * Converts a job entry's path between UTF-8 strings and its fixed array of UTF-16 code units,
 * which ends at the first zero unit or at kPathUnits. SetPath decodes the string one code point at
 * a time and splits those above U+FFFF into surrogate pairs. PathUtf8 joins such pairs again and
 * encodes each code point in one to four bytes.
 */
#include "jobs/JobEntry.h"

namespace zr {
namespace {

// Decodes one UTF-8 sequence at s[i]; U+FFFD for a malformed one.
char32_t NextCodePoint(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    // Only a lead of 0x80 to 0xBF gives extra -1, and so U+FFFD with one byte consumed. A sequence
    // cut short by the string's end consumes only its lead.
    const uint8_t lead = byte(i++);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + extra > s.size()) return 0xFFFD;
    // 0x3F >> extra keeps the lead's 5, 4 or 3 payload bits. For C3 A9 that is 0x03, then (0x03 <<
    // 6) | 0x29 = U+00E9.
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The bad byte is not consumed, so the next call decodes it afresh as a lead.
        if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool JobEntry::SetPath(const std::string& utf8) {
    char16_t units[kPathUnits] = {};
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, i);
        const size_t need = cp >= 0x10000 ? 2 : 1;
        // Using >= keeps at least one zero unit free as the terminator. An embedded NUL also
        // rejects the path.
        if (cp == 0 || n + need >= kPathUnits) {
            Path[0] = 0;
            return false;
        }
        if (need == 2) {
            // For U+1F600, 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives
            // 0xDE00.
            units[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units[n++] = static_cast<char16_t>(cp);
        }
    }
    // The whole array is copied, zeros included, so no tail of a longer earlier path remains.
    for (size_t k = 0; k < kPathUnits; ++k) Path[k] = units[k];
    return true;
}

std::string JobEntry::PathUtf8() const {
    std::string out;
    for (size_t i = 0; i < kPathUnits && Path[i]; ++i) {
        char32_t cp = Path[i];
        // Only a high surrogate followed by a low one is joined. Any other unit is encoded as it
        // stands.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < kPathUnits && Path[i + 1] >= 0xDC00 &&
            Path[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Path[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace zr
