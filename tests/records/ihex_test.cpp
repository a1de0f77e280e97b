// Intel HEX8 records: the tables of cases the shared record-module tests run over.
#include "records/ihex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_module_tests.h"

namespace {

using namespace std::string_literals;

// The longest record: 255 bytes 00..FE at address FFFF (checksum worked out by hand).
const std::string longestLine = ":FFFFFF00" + hexOf(bytesFrom(0, 255)) + "82";
// The shortest record, 11 characters: count 00, address 0000, type 01 and the checksum 0xFF, which
// is 0x100 - 0x01. Cases that append text to it expect the fault from column 12, so they depend on
// this length.
const std::string eofRecord = ":00000001FF";

// Maps the functions of the HEX8 module to the names the shared suite calls. Everything is static
// because the suite uses the struct only as a type parameter and never makes an object of it.
struct ihexFormat {
    using Record = IHexRecord;
    static int32_t read(Record *rec, std::FILE *in, recordFault *fault) {
        return Read_IHexRecord(rec, in, fault);
    }
    // Unlike the overload on a stream, this one is handed the same recordInput on each call of a
    // test, so lines must come out in order across calls.
    static int32_t readFrom(Record *rec, recordInput &input, recordFault *fault) {
        return Read_IHexRecord(rec, input, fault);
    }
    // The suite passes addresses as 32 bits. The cast drops the high half before the builder sees
    // it, so the tables here must stay within 0xFFFF or the comparison with the built record
    // fails.
    static int32_t build(int32_t type, uint32_t address, const uint8_t *data, int32_t dataLen,
                         Record *rec) {
        return New_IHexRecord(type, static_cast<uint16_t>(address), data, dataLen, rec);
    }
    static int32_t write(const Record *rec, std::FILE *out) { return Write_IHexRecord(rec, out); }
    static uint8_t checksum(const Record *rec) { return Checksum_IHexRecord(rec); }
    static void print(const Record *rec) { Print_IHexRecord(rec); }

    // Must be the type of the first record in twoRecords. It differs from type 1 of the second
    // one, so a call that wrongly consumed a record shows up as type 1 where 6 is expected.
    static constexpr int32_t firstType = 6;
    static std::string twoRecords() { return ":00000006FA\n" + eofRecord + "\n"; }
    // The checksum of 0 is only a filler: the suite builds the record from the other fields and
    // the builder works out the checksum.
    static Fields sampleRecord() { return {0, 0x0100, {0x21, 0x46}, 0}; }
    // Must be exactly what the writer makes of sampleRecord, CR LF included, as the suite compares
    // it whole and cut off after each character. The checksum is 0x100 - (0x02 + 0x01 + 0x00 +
    // 0x00 + 0x21 + 0x46) = 0x96.
    static std::string sampleLine() { return ":02010000214696\r\n"; }

    // Fields left out, or given as {}, mean that the record is not looked at afterwards. The two
    // cases with a wrong checksum do give fields: the record is expected to be filled, with the
    // checksum as read, although the result is an error. The lengths in the reasons follow from 11
    // + 2 * count characters, so count 0x02 needs 15 and count 0xFF needs 521. The line of 800
    // zeros also lacks the ':', and its expected reason shows that the length is judged before the
    // start character.
    static const std::vector<ReadCase> &readCases() {
        // Built on the first call, when a test is running and the strings above are already set.
        // Literals with a NUL inside need the s suffix, since a plain literal would end at the
        // NUL. The one followed by "1FF" is also split in two, because "\01" would be read as a
        // single octal escape.
        static const std::vector<ReadCase> table = {
            {"end-of-file record", eofRecord, RECORD_OK, Fields{1, 0, {}, 0xFF}},
            {"with LF", eofRecord + "\n", RECORD_OK, Fields{1, 0, {}, 0xFF}},
            {"with CR LF", eofRecord + "\r\n", RECORD_OK, Fields{1, 0, {}, 0xFF}},
            {"CR at the end of the input", eofRecord + "\r", RECORD_OK, Fields{1, 0, {}, 0xFF}},
            {"data record", ":02010000214696\r\n", RECORD_OK,
             Fields{0, 0x0100, {0x21, 0x46}, 0x96}},
            {"four bytes", ":0412340000308A00FC\n", RECORD_OK,
             Fields{0, 0x1234, {0x00, 0x30, 0x8A, 0x00}, 0xFC}},
            {"lower-case digits", ":02010000abcd85\n", RECORD_OK,
             Fields{0, 0x0100, {0xAB, 0xCD}, 0x85}},
            {"type not validated", ":00000006FA\n", RECORD_OK, Fields{6, 0, {}, 0xFA}},
            {"longest record, 521 characters", longestLine + "\r\n", RECORD_OK,
             Fields{0, 0xFFFF, bytesFrom(0, 255), 0x82}},
            {"LF only", "\n", RECORD_ERROR_BLANK_LINE},
            {"CR LF only", "\r\n", RECORD_ERROR_BLANK_LINE},

            {"text in place of the fields",
             ":hello, world\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'h' is not a hexadecimal digit (column 2)"},
            {"a minus sign in the count",
             ":-5000000\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'-' is not a hexadecimal digit (column 2)"},
            {"a minus sign in the type",
             ":000000-101\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'-' is not a hexadecimal digit (column 8)"},
            {"0x in the address",
             ":000x1200EE\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'x' is not a hexadecimal digit (column 5)"},
            {"a data byte that is no hex",
             ":01000000G1FF\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'G' is not a hexadecimal digit (column 10)"},
            {"white space in a field",
             ": 100000000FF\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "' ' is not a hexadecimal digit (column 2)"},
            {"CR inside the line",
             ":0000\r0001FF\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'\\x0D' is not a hexadecimal digit (column 6)"},
            {"NUL inside the line",
             ":0000000\0"s
             "1FF\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'\\x00' is not a hexadecimal digit (column 9)"},
            {"text after the checksum",
             eofRecord + " junk 123\r\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "characters after the checksum, from column 12"},
            {"CR and text after the checksum",
             eofRecord + "\rjunk\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "characters after the checksum, from column 12"},
            {"NUL after the checksum",
             eofRecord + "\0junk\n"s,
             RECORD_ERROR_INVALID_RECORD,
             {},
             "characters after the checksum, from column 12"},
            {"checksum one off", ":00000001FE\n", RECORD_ERROR_INVALID_RECORD,
             Fields{1, 0, {}, 0xFE}, "checksum is 0xFE, the record needs 0xFF"},
            {"data checksum one off", ":02010000214697\n", RECORD_ERROR_INVALID_RECORD,
             Fields{0, 0x0100, {0x21, 0x46}, 0x97}, "checksum is 0x97, the record needs 0x96"},
            {"spaces",
             "           \n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line starts with ' ', not with ':'"},
            {"NUL first",
             "\0:00000001FF\n"s,
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line starts with '\\x00', not with ':'"},
            {"Ctrl-Z",
             "\x1A",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line starts with '\\x1A', not with ':'"},
            {"leading space",
             " :00000001FF\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line starts with ' ', not with ':'"},
            {"a comment line",
             ";PIC16F877A\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line starts with ';', not with ':'"},
            {"S-Record",
             "S9030000FC\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line starts with 'S', not with ':'"},
            {"start character alone",
             ":\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 1 character, a record needs at least 11"},
            {"ends in the count",
             ":0\r\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 2 characters, a record needs at least 11"},
            {"8 characters",
             ":0000000\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 8 characters, its count 0x00 needs 11"},
            {"10 characters",
             ":00000001F\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 10 characters, its count 0x00 needs 11"},
            {"shorter than its count",
             ":0201000021469\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 14 characters, its count 0x02 needs 15"},
            {"longest record less one character",
             longestLine.substr(0, 520) + "\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 520 characters, its count 0xFF needs 521"},
            {"a line too long",
             std::string(800, '0') + "\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line is longer than 767 characters"},
        };
        return table;
    }

    // The suite passes no fault here, so only the result codes count. What matters is where the
    // next call starts: a bad or overlong line must be used up whole, and a blank line takes a
    // call of its own.
    static const std::vector<SequenceCase> &sequenceCases() {
        // At 767 characters this is the longest line that is not too long, but it is still invalid
        // for the zeros after its checksum. One more character changes the reason and not the
        // result code.
        const std::string padding = eofRecord + std::string(756, '0'); // 767 characters
        // The empty input asks twice, so the end of the input must be reported again on a repeated
        // call. In the overlong line a valid type 6 record starts right after character 767: a
        // reader that stopped there and went on from that point would return RECORD_OK for it.
        // With CR LF the padding takes 769 bytes, which is also one of the stream buffer sizes the
        // suite tries.
        static const std::vector<SequenceCase> table = {
            {"empty input", "", {RECORD_ERROR_EOF, RECORD_ERROR_EOF}},
            {"last line without line end",
             ":02010000214696\n" + eofRecord,
             {RECORD_OK, RECORD_OK, RECORD_ERROR_EOF}},
            {"blank lines between records",
             "\n" + eofRecord + "\r\n\r\n\n" + eofRecord + "\n",
             {RECORD_ERROR_BLANK_LINE, RECORD_OK, RECORD_ERROR_BLANK_LINE, RECORD_ERROR_BLANK_LINE,
              RECORD_OK, RECORD_ERROR_EOF}},
            {"767 characters and CR LF are one line",
             padding + "\r\n" + eofRecord,
             {RECORD_ERROR_INVALID_RECORD, RECORD_OK, RECORD_ERROR_EOF}},
            {"768 characters and LF are one line",
             padding + "0\n" + eofRecord,
             {RECORD_ERROR_INVALID_RECORD, RECORD_OK, RECORD_ERROR_EOF}},
            {"a record in the middle of an overlong line is not read",
             padding + ":00000006FA" + std::string(2000, ' ') + "\n" + eofRecord,
             {RECORD_ERROR_INVALID_RECORD, RECORD_OK, RECORD_ERROR_EOF}},
            {"an overlong last line without line end",
             eofRecord + "\n" + std::string(3000, 'x'),
             {RECORD_OK, RECORD_ERROR_INVALID_RECORD, RECORD_ERROR_EOF}},
        };
        return table;
    }

    // Both sides of each limit: data lengths 0 to 256 and types 0 to 255 are accepted, one step
    // beyond is refused. A length of 256 can be built although the two count digits end at 0xFF;
    // unwritableCases expects the writer to refuse it.
    static const std::vector<BuildCase> &buildCases() {
        static const std::vector<BuildCase> table = {
            {0, 0x4321, 0, RECORD_OK},
            {0, 0x4321, 256, RECORD_OK},
            {255, 0x4321, 1, RECORD_OK},
            {0, 0x4321, -1, RECORD_ERROR_INVALID_ARGUMENTS},
            {0, 0x4321, 257, RECORD_ERROR_INVALID_ARGUMENTS},
            {-1, 0x4321, 1, RECORD_ERROR_INVALID_ARGUMENTS},
            {256, 0x4321, 1, RECORD_ERROR_INVALID_ARGUMENTS}};
        return table;
    }

    // Each line is compared with the output and then read back, so it has to be in the writer's
    // own form: upper-case digits and CR LF. For type 0xAB the bytes 01, BE, EF, AB and CD add up
    // to 0x326, and 0x100 - 0x26 gives the checksum 0xDA.
    static const std::vector<WriteCase> &writeCases() {
        static const std::vector<WriteCase> table = {
            {"two bytes", 0, 0x0100, {0x21, 0x46}, ":02010000214696\r\n"},
            {"four bytes", 0, 0x1234, {0x00, 0x30, 0x8A, 0x00}, ":0412340000308A00FC\r\n"},
            {"end of file", 1, 0, {}, ":00000001FF\r\n"},
            {"upper case, high type", 0xAB, 0xBEEF, {0xCD}, ":01BEEFABCDDA\r\n"},
            {"255 bytes", 0, 0xFFFF, bytesFrom(0, 255), longestLine + "\r\n"},
        };
        return table;
    }

    // Lengths and types just outside what two hex digits can hold. The length 1 << 30 would give
    // 2^31 digits, more than an int32_t can count, so the writer has to check the length before it
    // computes with it or touches the data.
    static const std::vector<UnwritableCase> &unwritableCases() {
        static const std::vector<UnwritableCase> table = {
            {0, 0, 256}, {0, 0, -1}, {256, 0, 0}, {-1, 0, 0}, {0, 0, 1 << 30}};
        return table;
    }

    // The second and third checksums are deliberately not the right ones: type 1 with no data
    // would need 0xFF, not 0x0A. A dump that worked out the checksum afresh would fail. The type
    // -2 must come out as a signed decimal number, and empty data as {}.
    static const std::vector<DumpCase> &dumpCases() {
        static const std::vector<DumpCase> table = {
            {0,
             0x0100,
             {0x21, 0x46},
             0x96,
             "Intel HEX8 Record Type: \t0\n"
             "Intel HEX8 Record Address: \t0x0100\n"
             "Intel HEX8 Record Data: \t{0x21, 0x46}\n"
             "Intel HEX8 Record Checksum: \t0x96\n"},
            {1,
             0,
             {},
             0x0A,
             "Intel HEX8 Record Type: \t1\n"
             "Intel HEX8 Record Address: \t0x0000\n"
             "Intel HEX8 Record Data: \t{}\n"
             "Intel HEX8 Record Checksum: \t0x0A\n"},
            {-2,
             0xBEEF,
             {0x07},
             0x47,
             "Intel HEX8 Record Type: \t-2\n"
             "Intel HEX8 Record Address: \t0xBEEF\n"
             "Intel HEX8 Record Data: \t{0x07}\n"
             "Intel HEX8 Record Checksum: \t0x47\n"},
        };
        return table;
    }
};

// Creates the shared tests for this format; the tables above are only run through this line.
INSTANTIATE_TYPED_TEST_SUITE_P(IHex, RecordModule, ihexFormat);

TEST(IHexChecksum, TwosComplementOfTheFieldsWithoutTheStoredChecksum) {
    IHexRecord rec;
    // Null data is accepted as long as the length is 0.
    ASSERT_EQ(New_IHexRecord(0x12, 0xABCD, nullptr, 0, &rec), RECORD_OK);
    EXPECT_EQ(rec.checksum, 0x76); // 0x100 - (0x12 + 0xAB + 0xCD) % 0x100
    const std::vector<uint8_t> data = bytesFrom(0, 255);
    ASSERT_EQ(New_IHexRecord(0, 0xFFFF, data.data(), 255, &rec), RECORD_OK);
    // The count, both address bytes and the type add up to 0x2FD, the data 0 to 254 to 0x7E81. The
    // low byte of the total is 0x7E, and 0x100 - 0x7E = 0x82.
    EXPECT_EQ(rec.checksum, 0x82);
    // With 0 stored, a result of 0x82 can only come from the fields, not from handing back the
    // stored byte.
    rec.checksum = 0;
    EXPECT_EQ(Checksum_IHexRecord(&rec), 0x82);
}

} // namespace
