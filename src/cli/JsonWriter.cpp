#include "cli/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace zr::cli {

std::string JsonWriter::Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (unsigned char c : text) {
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
