// The text primitives of the listing, against printf where printf writes the same text.
#include "listing/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs write on a buffer that has marked characters beyond the room the text needs, and
// returns the text it wrote; a primitive that writes past the place it returns, or returns
// a place it did not write up to, fails.
template <class Write> std::string written(Write write) {
    char buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    const char *end = write(buffer);
    EXPECT_GE(end, buffer);
    // Holding the end to 48 of the 64 characters leaves at least 16 marked ones behind a text that
    // passes, so the loop below has marks to look at even after the longest one.
    EXPECT_LE(end, buffer + 48);
    for (const char *p = end; p < std::end(buffer); ++p)
        EXPECT_EQ(*p, '#') << "a character beyond the text, at " << (p - buffer);
    return std::string(static_cast<const char *>(buffer), end);
}

// snprintf returns the length the whole text needs, without the terminator and even if the buffer
// holds less. The string is built from that count, so what is printed here must stay below 64
// characters.
std::string printed(const char *format, auto... values) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Values around every count of hex digits and decimal digits, and the ends of the types.
std::vector<uint32_t> sampleValues() {
    std::vector<uint32_t> values;
    // 0x1100 is 4352, so this run alone goes through one to four digits in both hex and decimal.
    for (uint32_t v = 0; v <= 0x1100; ++v)
        values.push_back(v);
    // Each power of two comes with its neighbours, 4093 to 4098 for 12 bits. At 32 bits top itself
    // does not fit a uint32_t, so the 64-bit counter stops at UINT32_MAX after three values.
    for (int bits = 12; bits <= 32; ++bits) {
        const uint64_t top = uint64_t{1} << bits;
        for (uint64_t v = top - 3; v <= top + 2 && v <= UINT32_MAX; ++v)
            values.push_back(static_cast<uint32_t>(v));
    }
    // The last power that fits is 1000000000, and the next one ends the loop. That takes a 64-bit
    // counter, since a 32-bit one would wrap and go on.
    for (uint64_t ten = 10; ten <= UINT32_MAX; ten *= 10)
        for (uint64_t v = ten - 2; v <= ten + 1; ++v)
            values.push_back(static_cast<uint32_t>(v));
    values.push_back(0x80000000u);
    values.push_back(0xDEADBEEFu);
    values.push_back(UINT32_MAX);
    return values;
}

TEST(TextHex, EveryPairIsItsByteInTwoDigits) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(written([&](char *to) { return writeHexPair(to, static_cast<uint8_t>(byte)); }),
                  printed("%02X", byte));
}

TEST(TextHex, ZeroFilledToTheWidthAsPrintfDoes) {
    for (const uint32_t value : sampleValues()) {
        // The width is a minimum and cuts nothing: 0x1100 at width 2 stays 1100, while 5 at width
        // 11 gets ten zeros.
        for (int32_t width = -1; width <= 11; ++width) {
            SCOPED_TRACE(testing::Message()
                         << "value 0x" << std::hex << value << std::dec << ", width " << width);
            // printf reads a negative width as the '-' flag; the writer takes it as no fill.
            const std::string expected = printed("%0*X", width < 0 ? 0 : width, value);
            ASSERT_EQ(written([&](char *to) { return writeHex(to, value, width); }), expected);
        }
    }
}

TEST(TextHex, TheWidestFieldIsAllZerosAheadOfTheValue) {
    EXPECT_EQ(written([](char *to) { return writeHex(to, 0x5, 32); }), std::string(31, '0') + "5");
    EXPECT_EQ(written([](char *to) { return writeHex(to, UINT32_MAX, 32); }),
              std::string(24, '0') + "FFFFFFFF");
    EXPECT_EQ(written([](char *to) { return writeHex(to, 0xABC, 31); }),
              std::string(28, '0') + "ABC");
}

TEST(TextDecimal, AsPrintfDoes) {
    std::vector<int32_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1};
    for (const uint32_t v : sampleValues()) {
        values.push_back(static_cast<int32_t>(v));
        // Clearing the top bit first keeps the number within 0 to INT32_MAX, where negation cannot
        // overflow. INT32_MIN has no positive counterpart, so it cannot be reached this way.
        values.push_back(-static_cast<int32_t>(v & 0x7FFFFFFF));
    }
    for (const int32_t value : values)
        ASSERT_EQ(written([&](char *to) { return writeDecimal(to, value); }), printed("%d", value))
            << "value " << value;
}

TEST(TextBinary, EightDigitsOfTheLowByte) {
    for (uint32_t value = 0; value < 256; ++value) {
        std::string expected;
        for (int bit = 7; bit >= 0; --bit)
            expected += ((value >> bit) & 1) ? '1' : '0';
        EXPECT_EQ(written([&](char *to) { return writeBinary8(to, value); }), expected);
        EXPECT_EQ(written([&](char *to) { return writeBinary8(to, value | 0xFFFFFF00u); }),
                  expected)
            << "the bits above the low byte are not shown";
    }
}

TEST(TextCharacter, PrintableAsItselfAndTheRestAsEscapes) {
    // These take precedence over the general rule below. The quote and the backslash are listed,
    // though printable, to pin down that each is written as one bare character.
    const std::pair<uint8_t, std::string> named[] = {
        {0x00, "\\0"}, {0x07, "\\a"}, {0x08, "\\b"}, {0x09, "\\t"}, {0x0A, "\\n"},
        {0x0B, "\\v"}, {0x0C, "\\f"}, {0x0D, "\\r"}, {'\'', "'"},   {'\\', "\\"},
    };
    for (int c = 0; c < 256; ++c) {
        std::string expected;
        if (c >= 0x20 && c <= 0x7E) {
            expected = std::string(1, static_cast<char>(c));
        } else {
            expected = printed("\\x%02X", c);
        }
        // This has to come after the general rule, so that a named form replaces the hex one: 0x0A
        // is first expected as \x0A and then as \n.
        for (const auto &[byte, text] : named)
            if (byte == c) expected = text;
        const std::string text =
            written([&](char *to) { return writeEscapedCharacter(to, static_cast<uint8_t>(c)); });
        EXPECT_EQ(text, expected) << "byte " << c;
        EXPECT_LE(text.size(), maxEscapedCharacterLength);
    }
}

TEST(TextPlain, WritesTheTextAsItStands) {
    EXPECT_EQ(written([](char *to) { return writeText(to, ""); }), "");
    EXPECT_EQ(written([](char *to) { return writeText(to, "  \t; 0x"); }), "  \t; 0x");
    // The length is given because a view made from the bare literal would end at the NUL.
    EXPECT_EQ(written([](char *to) { return writeText(to, std::string_view("a\0b", 3)); }),
              std::string("a\0b", 3));
}

} // namespace
