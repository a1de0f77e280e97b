// The JSON writer.
#include "json/json_writer.h"

void appendJsonString(std::string &out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        switch (byte) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
            continue;
        }
        constexpr char digits[] = "0123456789ABCDEF";
        const char escape[6] = {'\\', 'u', '0', '0', digits[byte >> 4], digits[byte & 0xF]};
        out.append(escape, sizeof escape);
    }
    out += '"';
}

jsonWriter &jsonWriter::key(std::string_view name) {
    next();
    appendJsonString(out, name);
    out += ':';
    return *this;
}

jsonWriter &jsonWriter::next() {
    if (!first) out += ',';
    first = false;
    return *this;
}
