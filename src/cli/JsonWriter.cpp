/*
 * Builds JSON text into one string through chained calls, and handles commas and nesting itself.
 * Every value call, and Key, first runs BeforeValue, which writes a comma unless the value is the
 * first in its container or follows a key. A stack of flags, one per open container, records
 * whether that container is still empty. Begin calls push a flag and End calls pop it, so each
 * Begin needs its matching End, in order. Strings and keys pass through Escape.
 */
#include "cli/JsonWriter.h"

#include <cmath>
#include <cstdio>

#include "cli/TextEscape.h"

namespace zr::cli {

std::string JsonWriter::Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8SequenceAt(text, i);
        if (length != 1) {
            // Valid UTF-8 goes as it is; a byte of a legacy code page (a card
            // name with 0xE5) becomes the character it stands for in Latin-1,
            // so the document stays valid UTF-8.
            if (length > 1) {
                out.append(text, i, length);
                i += length - 1;
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// Example: BeginObject, Key("a"), Int(1), Key("b"), Int(2) gives {"a":1,"b":2}. Key("a") finds the
// flag still true and writes no comma. Int(1) only clears m_afterKey. Key("b") finds the flag
// false and writes the comma.
void JsonWriter::BeforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back()) m_out += ',';
        m_first.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    m_out += '{';
    m_first.push_back(true);
    return *this;
}
// No BeforeValue here, because a closing bracket never takes a comma. Popping needs an open
// container, so calling EndObject with nothing open breaks the stack.
JsonWriter& JsonWriter::EndObject() {
    m_out += '}';
    m_first.pop_back();
    return *this;
}
JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    m_out += '[';
    m_first.push_back(true);
    return *this;
}
JsonWriter& JsonWriter::EndArray() {
    m_out += ']';
    m_first.pop_back();
    return *this;
}
JsonWriter& JsonWriter::Key(const std::string& key) {
    BeforeValue();
    m_out += '"' + Escape(key) + "\":";
    m_afterKey = true;
    return *this;
}
JsonWriter& JsonWriter::String(const std::string& value) {
    BeforeValue();
    m_out += '"' + Escape(value) + '"';
    return *this;
}
JsonWriter& JsonWriter::Int(int64_t value) {
    BeforeValue();
    m_out += std::to_string(value);
    return *this;
}
JsonWriter& JsonWriter::UInt(uint64_t value) {
    BeforeValue();
    m_out += std::to_string(value);
    return *this;
}
// JSON has no NaN or infinity, so those values go out as null. Otherwise the number is printed in
// fixed point, for example 1.5 with 3 decimals gives "1.500".
JsonWriter& JsonWriter::Double(double value, int decimals) {
    if (!std::isfinite(value)) return Null();
    BeforeValue();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    m_out += buf;
    return *this;
}
JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    m_out += value ? "true" : "false";
    return *this;
}
JsonWriter& JsonWriter::Null() {
    BeforeValue();
    m_out += "null";
    return *this;
}

}  // namespace zr::cli
