// The field converter of the record readers against the C library's base-16 conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/hexfield.h"

namespace {

// What strtoll makes of the field: its first len characters (at most eight), up to a NUL.
int64_t standardValue(const std::string &text, std::size_t len) {
    std::string field = text.substr(0, std::min({len, maxHexFieldLength, text.size()}));
    return std::strtoll(field.c_str(), nullptr, 16);
}

struct FieldCase {
    std::string text;
    std::size_t len;
    int64_t value;
};

TEST(HexField, TableOfFieldsReadsAsStrtoll) {
    using namespace std::string_literals;
    const FieldCase cases[] = {
        {"00", 2, 0x00},
        {"FF", 2, 0xFF},
        {"ff", 2, 0xFF},
        {"aF", 2, 0xAF},
        {"12345678", 8, 0x12345678},
        {"FFFFFFFF", 8, 0xFFFFFFFF},
        {"123456789", 9, 0x12345678},     // at most eight characters count
        {"1234", 2, 0x12},                // nothing beyond the field is read
        {"", 0, 0},
        {"AB", 0, 0},
        {" 1", 2, 0x1},                   // leading white space
        {"\t\n\v\f\r7", 6, 0x7},
        {"  ", 2, 0},
        {"+5", 2, 0x5},
        {"-1", 2, -1},
        {"-FFFFFFF", 8, -0xFFFFFFF},
        {"- 1", 3, 0},                    // no blank after the sign
        {"+-1", 3, 0},
        {"0x1F", 4, 0x1F},
        {"0X1f", 4, 0x1F},
        {"0x", 2, 0},                     // 0x with no digit after it: the 0 alone
        {"0xG", 3, 0},
        {"-0x10", 5, -0x10},
        {" +0xA", 5, 0xA},
        {"x1", 2, 0},
        {"1x", 2, 0x1},                   // leading digits only
        {"1G", 2, 0x1},
        {"G1", 2, 0},
        {"12 4", 4, 0x12},
        {"1\0"s "2", 3, 0x1},             // a NUL ends the text
        {"\0"s "12", 3, 0},
        {"\xC0\x80", 2, 0},
    };
    for (const FieldCase &c : cases) {
        SCOPED_TRACE("field \"" + c.text + "\", length " + std::to_string(c.len));
        EXPECT_EQ(hexFieldValue(c.text.data(), c.len), c.value);
        EXPECT_EQ(hexFieldValue(c.text.data(), c.len), standardValue(c.text, c.len));
    }
}

// Every two-character field, and every three-character field over the characters that the
// conversion treats specially, reads as strtoll reads it.
TEST(HexField, EveryShortFieldReadsAsStrtoll) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string text{static_cast<char>(first), static_cast<char>(second)};
            ASSERT_EQ(hexFieldValue(text.data(), 2), standardValue(text, 2))
                << "characters " << first << ", " << second;
        }
    }
    const std::string special = std::string("09afAFgxX +-\t\n", 14) + '\0';
    for (char a : special)
        for (char b : special)
            for (char c : special) {
                const std::string text{a, b, c, '7'};
                ASSERT_EQ(hexFieldValue(text.data(), 3), standardValue(text, 3)) << text;
                ASSERT_EQ(hexFieldValue(text.data(), 4), standardValue(text, 4)) << text;
            }
}

} // namespace

namespace {

// Lines read the same whatever part of them the stream's buffer holds: a line wholly in
// the buffer is taken from it, any other is read by fgets.
TEST(RecordLine, ReadsTheSameWhateverTheBufferHolds) {
    using namespace std::string_literals;
    const std::string input = ":0300300002337A1E\r\n\n" + std::string(767, 'y') + "\n" +
                              std::string(770, 'x') + "\nshort\0z\nlast"s;
    struct Line {
        int32_t result;
        std::string text;
    };
    const std::vector<Line> expected = {
        {RECORD_OK, ":0300300002337A1E"}, {RECORD_ERROR_BLANK_LINE, ""},
        {RECORD_OK, std::string(767, 'y')}, {RECORD_ERROR_BLANK_LINE, ""},  // the line feed alone
        {RECORD_OK, std::string(767, 'x')}, {RECORD_OK, "xxx"},
        {RECORD_OK, "short"}, {RECORD_OK, "last"},
        {RECORD_ERROR_EOF, ""}, {RECORD_ERROR_EOF, ""},
    };
    for (std::size_t bufferSize : {1, 2, 5, 7, 16, 19, 20, 21, 64, 767, 768, 4096}) {
        SCOPED_TRACE("buffer of " + std::to_string(bufferSize));
        std::FILE *in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::vector<char> buffer(bufferSize);
        ASSERT_EQ(std::setvbuf(in, buffer.data(), _IOFBF, buffer.size()), 0);
        std::fwrite(input.data(), 1, input.size(), in);
        std::rewind(in);
        for (const Line &line : expected) {
            char text[recordLineSize];
            std::size_t len = 0;
            ASSERT_EQ(readRecordLine(text, in, &len), line.result) << line.text;
            if (line.result == RECORD_OK) {
                EXPECT_EQ(std::string(text, len), line.text);
            }
        }
        std::fclose(in);
    }
}

} // namespace
