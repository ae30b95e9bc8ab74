/*
 * Turns a UTF-8 password into the two hex MD5 digests. ToUtf16 decodes it into UTF-16 units.
 * DigestA narrows each unit to one byte, while DigestW spells each unit as little-endian bytes and
 * then truncates the result. Both hash through HexDigest, which uses libavutil's MD5 and writes
 * lowercase hex.
 */
#include "storage/Cmd5Capi.h"

extern "C" {
#include <libavutil/md5.h>
}

namespace zr {

std::string Cmd5Capi::HexDigest(const uint8_t* data, size_t size) {
    uint8_t sum[16];
    av_md5_sum(sum, data, size);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(kDigestChars);
    for (uint8_t b : sum) {
        // The high nibble comes first, so the byte 0xA5 becomes "a5".
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

std::u16string Cmd5Capi::ToUtf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        // A lead byte that matches no pattern, or a sequence cut off by the end of the text,
        // becomes U+FFFD and uses up one byte; continuation bytes are not checked.
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < utf8.size()) {
            cp = ((c & 0x07) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) |
                 (utf8[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        // Code points above U+FFFF become a surrogate pair; U+1F600 gives 0xF600 after the
        // subtraction, which becomes D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Cmd5Capi::DigestA(const std::string& utf8Password) {
    std::string bytes;
    // "é" (U+00E9) becomes the byte 0xE9, while "€" (U+20AC) becomes '?'.
    for (char16_t u : ToUtf16(utf8Password)) bytes += u < 0x100 ? static_cast<char>(u) : '?';
    return HexDigest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Cmd5Capi::DigestW(const std::string& utf8Password) {
    const std::u16string units = ToUtf16(utf8Password);
    std::string bytes;
    for (char16_t u : units) {
        // The low byte comes first, giving the UTF-16LE form.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    bytes.resize(units.size());  // the recorder's own tool hashed only half of the text
    return HexDigest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace zr
