// The text primitives of the listing: decimal, binary and escaped characters. The
// hexadecimal writers are in the header, where their callers can inline them.
#include "listing/text.h"

#include <algorithm>
#include <bit>

char *writeBinary8(char *to, uint32_t value) {
    for (int bit = 7; bit >= 0; --bit)
        *to++ = ((value >> bit) & 1) != 0 ? '1' : '0';
    return to;
}

char *writeBinary(char *to, uint32_t value) {
    for (int bit = std::max(static_cast<int>(std::bit_width(value)), 8) - 1; bit >= 0; --bit)
        *to++ = ((value >> bit) & 1) != 0 ? '1' : '0';
    return to;
}

char *writeEscapedCharacter(char *to, uint8_t c) {
    if (c >= 0x20 && c <= 0x7E) {
        *to++ = static_cast<char>(c);
        return to;
    }
    *to++ = '\\';
    switch (c) {
    case 0x00:
        *to++ = '0';
        break;
    case 0x07:
        *to++ = 'a';
        break;
    case 0x08:
        *to++ = 'b';
        break;
    case 0x09:
        *to++ = 't';
        break;
    case 0x0A:
        *to++ = 'n';
        break;
    case 0x0B:
        *to++ = 'v';
        break;
    case 0x0C:
        *to++ = 'f';
        break;
    case 0x0D:
        *to++ = 'r';
        break;
    default:
        *to++ = 'x';
        to = writeHexPair(to, c);
        break;
    }
    return to;
}
