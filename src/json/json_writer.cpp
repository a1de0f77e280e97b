// The JSON writer.
#include "json/json_writer.h"

namespace {

// Whether the byte stands for itself in a JSON string.
constexpr bool isPlain(uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
}

// The escape of a byte that does not stand for itself.
void appendEscape(std::string &out, uint8_t byte) {
    switch (byte) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        break;
    }
    constexpr char digits[] = "0123456789ABCDEF";
    const char escape[6] = {'\\', 'u', '0', '0', digits[byte >> 4], digits[byte & 0xF]};
    out.append(escape, sizeof escape);
}

} // namespace

void appendJsonString(std::string &out, std::string_view text) {
    out += '"';
    // Runs of plain characters are appended whole.
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (isPlain(byte)) continue;
        out.append(text.data() + plainFrom, i - plainFrom);
        appendEscape(out, byte);
        plainFrom = i + 1;
    }
    out.append(text.data() + plainFrom, text.size() - plainFrom);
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
