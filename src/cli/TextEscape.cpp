/*
 * Makes outside text printable by walking it one UTF-8 sequence at a time. Utf8SequenceAt decides
 * whether a well-formed sequence starts at a position. EscapeControls uses that length to copy
 * valid multi-byte characters unchanged. It writes C1 controls, the named whitespace, backslash,
 * other C0 controls, DEL and stray bytes as escapes.
 */
#include "cli/TextEscape.h"

#include <cstdio>

namespace zr::cli {

size_t Utf8SequenceAt(const std::string& text, size_t at) {
    // byte(i) does no bounds check, and only byte(0) is read before the length test below, so at
    // must be below text.size().
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // With lead F0, a second byte below 0x90 would be an overlong four-byte form. With lead
        // F4, a second byte above 0x8F would go past U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Continuation bytes 80..BF, the overlong leads C0/C1 and F5..FF start no sequence.
        return 0;
    }
    // A sequence cut off by the end of the string counts as invalid, so each of its bytes is
    // escaped on its own.
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

std::string EscapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto hex = [&out](unsigned char byte) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02X", byte);
        out += buf;
    };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const size_t length = Utf8SequenceAt(text, i);
        // An invalid byte is escaped alone and the scan resumes at the next byte, so one bad byte
        // does not swallow the valid text after it.
        if (length == 0) {
            hex(byte);
            ++i;
            continue;
        }
        if (length > 1) {
            // C1 controls (U+0080..U+009F) are C2 80..C2 9F.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // For example, U+0085 arrives as C2 85 and comes out as "\xC2\x85".
            if (byte == 0xC2 && second < 0xA0) {
                hex(byte);
                hex(second);
            } else {
                out.append(text, i, length);
            }
            i += length;
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // For example, ESC (0x1B) becomes "\x1B".
                if (byte < 0x20 || byte == 0x7F)
                    hex(byte);
                else
                    out += c;
        }
        ++i;
    }
    return out;
}

}  // namespace zr::cli
