// Motorola S-Records: the tables of cases the shared record-module tests run over, and the
// checksum of a type outside the address-length table.
#include "records/srecord.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "record_module_tests.h"

namespace {

using namespace std::string_literals;

// 32 data bytes with a four-digit address (74 characters) and with an eight-digit one
// (78 characters, the longest valid record); checksums worked out by hand.
const std::string line74 = "S1231234" + hexOf(bytesFrom(0, 32)) + "A6";
// The count 0x25 is 37: 4 address bytes, 32 data bytes and the checksum, which makes 4 + 2 * 37 =
// 78 characters. Count, address and data add up to 0x2211; the complement of the low byte 0x11 is
// 0xEE.
const std::string line78 = "S325FFFFFFFF" + hexOf(bytesFrom(0xE0, 32)) + "EE";
// The shortest record, 10 characters: the count 0x03 covers two address bytes and the checksum.
// The address is zero, so the sum is 3 and the checksum ~0x03 = 0xFC. There is no line end in it;
// each case appends the one it needs.
const std::string s9 = "S9030000FC";

// Fits the S-Record functions to the typed suite RecordModule: the record type, the calls under
// common names, and the tables of cases. Every member is static or a type, so the suite needs no
// object of it. The tables spell out limits and message texts, so a change to either in the
// S-Record functions has to be made here too.
struct srecordFormat {
    using Record = SRecord;
    static int32_t read(Record *rec, std::FILE *in, recordFault *fault) {
        return Read_SRecord(rec, in, fault);
    }
    // The same record read through a recordInput, by the other overload of Read_SRecord. The
    // separate name lets the suite pick the way of reading.
    static int32_t readFrom(Record *rec, recordInput &input, recordFault *fault) {
        return Read_SRecord(rec, input, fault);
    }
    static int32_t build(int32_t type, uint32_t address, const uint8_t *data, int32_t dataLen,
                         Record *rec) {
        return New_SRecord(type, address, data, dataLen, rec);
    }
    static int32_t write(const Record *rec, std::FILE *out) { return Write_SRecord(rec, out); }
    static uint8_t checksum(const Record *rec) { return Checksum_SRecord(rec); }
    static void print(const Record *rec) { Print_SRecord(rec); }

    static constexpr int32_t firstType = 1;
    static std::string twoRecords() { return "S1061234010203AD\n" + s9 + "\n"; }
    // Type, address, data and checksum, in that order. The checksum is left at 0, though the line
    // of this record ends in AD: 0x06 + 0x12 + 0x34 + 1 + 2 + 3 = 0x52, and ~0x52 is 0xAD.
    static Fields sampleRecord() { return {1, 0x1234, {1, 2, 3}, 0}; }
    // The line end is CR LF, as in every row of writeCases, while twoRecords uses a bare LF.
    static std::string sampleLine() { return "S1061234010203AD\r\n"; }

    // One line in each row, with the result it must give. Rows that succeed list the fields read;
    // rows that fail give the message instead. A wrong checksum gives both, because by then the
    // whole record has been taken apart. Columns in the messages count from 1: the 10 characters
    // of s9 are followed by junk "from column 11".
    static const std::vector<ReadCase> &readCases() {
        // Built on the first call and kept, so the returned reference stays valid. The length a
        // count needs is 4 + 2 * count: 0x03 needs 10 characters, 0x06 needs 16 and 0x23 needs 74.
        // The data bytes are the count less the address bytes and the checksum: 0x24 with S1 gives
        // 36 - 2 - 1 = 33, and 0x26 with S3 gives 38 - 4 - 1 = 33, both one too many. The least
        // count of S1 is therefore 3, which is why 0x02 is refused even though its line is long
        // enough.
        static const std::vector<ReadCase> table = {
            {"S9", s9, RECORD_OK, Fields{9, 0, {}, 0xFC}},
            {"S9 with LF", s9 + "\n", RECORD_OK, Fields{9, 0, {}, 0xFC}},
            {"S9 with CR LF", s9 + "\r\n", RECORD_OK, Fields{9, 0, {}, 0xFC}},
            {"S1 with data", "S1061234010203AD\n", RECORD_OK, Fields{1, 0x1234, {1, 2, 3}, 0xAD}},
            {"S0 header", "S00600004844521B\n", RECORD_OK, Fields{0, 0, {0x48, 0x44, 0x52}, 0x1B}},
            {"S2, six digits", "S20401234592\n", RECORD_OK, Fields{2, 0x012345, {}, 0x92}},
            {"S3, top half of the range", "S30680000000AACF\n", RECORD_OK,
             Fields{3, 0x80000000, {0xAA}, 0xCF}},
            {"S4 has eight digits", "S40612345678AB3A\n", RECORD_OK,
             Fields{4, 0x12345678, {0xAB}, 0x3A}},
            {"S5 counts records", "S5030003F9\n", RECORD_OK, Fields{5, 3, {}, 0xF9}},
            {"S8 has six digits", "S805123456ABB3\n", RECORD_OK, Fields{8, 0x123456, {0xAB}, 0xB3}},
            {"S7, highest address", "S705FFFFFFFFFE\n", RECORD_OK, Fields{7, 0xFFFFFFFF, {}, 0xFE}},
            {"lower-case digits", "S1061234abcdef4C\n", RECORD_OK,
             Fields{1, 0x1234, {0xAB, 0xCD, 0xEF}, 0x4C}},
            {"count 23: 32 bytes, 74 characters", line74, RECORD_OK,
             Fields{1, 0x1234, bytesFrom(0, 32), 0xA6}},
            {"count 25 with S3: 78 characters", line78 + "\r\n", RECORD_OK,
             Fields{3, 0xFFFFFFFF, bytesFrom(0xE0, 32), 0xEE}},
            {"LF only", "\n", RECORD_ERROR_BLANK_LINE},
            {"CR LF only", "\r\n", RECORD_ERROR_BLANK_LINE},

            {"text after the checksum",
             s9 + "junk 12\r\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "characters after the checksum, from column 11"},
            {"a minus sign in the address",
             "S305-0000001FE\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'-' is not a hexadecimal digit (column 5)"},
            {"a minus sign in the count",
             "S1-11234B7\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'-' is not a hexadecimal digit (column 3)"},
            {"a data byte that is no hex",
             "S1040000G1FB\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'G' is not a hexadecimal digit (column 9)"},
            {"NUL inside the line",
             "S9030000\0FC\n"s,
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'\\x00' is not a hexadecimal digit (column 9)"},
            {"type X",
             "SX030000FC\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'X' is not a record type, S0 to S9 (column 2)"},
            {"type A",
             "SA030000FC\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'A' is not a record type, S0 to S9 (column 2)"},
            {"type f",
             "Sf030000FC\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "'f' is not a record type, S0 to S9 (column 2)"},
            {"checksum one off", "S9030000FD\n", RECORD_ERROR_INVALID_RECORD,
             Fields{9, 0, {}, 0xFD}, "checksum is 0xFD, the record needs 0xFC"},
            {"data checksum one off", "S1061234010203AC\n", RECORD_ERROR_INVALID_RECORD,
             Fields{1, 0x1234, {1, 2, 3}, 0xAC}, "checksum is 0xAC, the record needs 0xAD"},
            {"lower-case s",
             "s9030000FC\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line starts with 's', not with 'S'"},
            {"leading space",
             " S9030000FC\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line starts with ' ', not with 'S'"},
            {"Intel HEX",
             ":00000001FF\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line starts with ':', not with 'S'"},
            {"S alone",
             "S\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 1 character, a record needs at least 10"},
            {"S1 alone",
             "S1\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 2 characters, a record needs at least 10"},
            {"shorter than the address",
             "S903000\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 7 characters, its count 0x03 needs 10"},
            {"S3 shorter than its address",
             "S3050000000\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 11 characters, its count 0x05 needs 14"},
            {"shorter than its count",
             "S1061234010203\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 14 characters, its count 0x06 needs 16"},
            {"74-character record less one",
             line74.substr(0, 73) + "\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the record has 73 characters, its count 0x23 needs 74"},
            {"count 02: no room for the address",
             "S1021234B7\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the count 0x02 is below 0x03, the least of this type"},
            {"count 24: 33 bytes of data",
             "S1241234" + hexOf(bytesFrom(0, 33)) + "00\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the count 0x24 gives 33 data bytes, more than the 32 a record holds"},
            {"count 26 with S3: 33 bytes of data",
             "S326FFFFFFFF" + hexOf(bytesFrom(0xE0, 33)) + "00\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the count 0x26 gives 33 data bytes, more than the 32 a record holds"},
            {"a line too long",
             "S1" + std::string(900, '0') + "\n",
             RECORD_ERROR_INVALID_RECORD,
             {},
             "the line is longer than 767 characters"},
        };
        return table;
    }

    // The results of one read after another on the same input. A blank line gives a result of its
    // own and does not stop the reading, and neither does an invalid record: the next read starts
    // at the following line. At the end of the input the result is RECORD_ERROR_EOF, and asking
    // again gives it again, as the empty input shows.
    static const std::vector<SequenceCase> &sequenceCases() {
        // A valid S9 with zeros behind its checksum, so the line is invalid although it fits the
        // limit. Text appended to it starts at character 768, past that limit.
        const std::string padding = s9 + std::string(757, '0'); // 767 characters
        // With CR LF after the padding, the second result must be that of s9; a line end left over
        // would show up as a blank line between them. In the last row the S1 record inside the
        // overlong line must give no result: the rest of the line, 2000 spaces included, is
        // dropped, and one error stands for all of it.
        static const std::vector<SequenceCase> table = {
            {"empty input", "", {RECORD_ERROR_EOF, RECORD_ERROR_EOF}},
            {"last line without line end",
             "S1061234010203AD\n" + s9,
             {RECORD_OK, RECORD_OK, RECORD_ERROR_EOF}},
            {"blank lines between records",
             "\n" + s9 + "\r\n\r\n\n" + s9 + "\n",
             {RECORD_ERROR_BLANK_LINE, RECORD_OK, RECORD_ERROR_BLANK_LINE, RECORD_ERROR_BLANK_LINE,
              RECORD_OK, RECORD_ERROR_EOF}},
            {"767 characters and CR LF are one line",
             padding + "\r\n" + s9,
             {RECORD_ERROR_INVALID_RECORD, RECORD_OK, RECORD_ERROR_EOF}},
            {"a record in the middle of an overlong line is not read",
             padding + "S1061234010203AD" + std::string(2000, ' ') + "\n" + s9,
             {RECORD_ERROR_INVALID_RECORD, RECORD_OK, RECORD_ERROR_EOF}},
        };
        return table;
    }

    // Type, address, data length and the result of building. The rows sit on both sides of each
    // limit: lengths 0 and 32 pass, -1 and 33 fail; types 0 and 9 pass, -1 and 10 fail. The
    // highest address depends on the type: 0xFFFF for S1, 0xFFFFFF for S2, and all 32 bits for S3
    // and S4.
    static const std::vector<BuildCase> &buildCases() {
        static const std::vector<BuildCase> table = {
            {1, 0, 0, RECORD_OK},
            {1, 0, 32, RECORD_OK},
            {1, 0, -1, RECORD_ERROR_INVALID_ARGUMENTS},
            {1, 0, 33, RECORD_ERROR_INVALID_ARGUMENTS},
            {0, 0, 1, RECORD_OK},
            {9, 0, 0, RECORD_OK},
            {-1, 0, 0, RECORD_ERROR_INVALID_ARGUMENTS},
            {10, 0, 0, RECORD_ERROR_INVALID_ARGUMENTS},
            {1, 0xFFFF, 1, RECORD_OK},
            {1, 0x10000, 1, RECORD_ERROR_INVALID_ARGUMENTS},
            {9, 0x10000, 0, RECORD_ERROR_INVALID_ARGUMENTS},
            {2, 0xFFFFFF, 1, RECORD_OK},
            {8, 0x1000000, 0, RECORD_ERROR_INVALID_ARGUMENTS},
            {3, 0xFFFFFFFF, 1, RECORD_OK},
            {4, 0xFFFFFFFF, 1, RECORD_OK}};
        return table;
    }

    // Type, address and data, and the exact line they must give, CR LF included. Types 0 and 4 to
    // 8 each have a row for the width of their address field. The type digit is not part of the
    // sum, so S6 and S8 with the same address and data both end in B3, and S4 and S7 both in 3A.
    // Address 5 in an S2 is padded to 000005: ~(4 + 5) = 0xF6.
    static const std::vector<WriteCase> &writeCases() {
        static const std::vector<WriteCase> table = {
            {"S1 with data", 1, 0x1234, {1, 2, 3}, "S1061234010203AD\r\n"},
            {"S2 without data", 2, 0x012345, {}, "S20401234592\r\n"},
            {"S3 with data", 3, 0x80000000, {0xAA}, "S30680000000AACF\r\n"},
            {"S9 without data", 9, 0, {}, "S9030000FC\r\n"},
            {"S0: four digits", 0, 0x1234, {0xAB}, "S0041234AB0A\r\n"},
            {"S4: eight digits", 4, 0x12345678, {0xAB}, "S40612345678AB3A\r\n"},
            {"S5: four digits", 5, 0x1234, {0xAB}, "S5041234AB0A\r\n"},
            {"S6: six digits", 6, 0x123456, {0xAB}, "S605123456ABB3\r\n"},
            {"S7: eight digits", 7, 0x12345678, {0xAB}, "S70612345678AB3A\r\n"},
            {"S8: six digits", 8, 0x123456, {0xAB}, "S805123456ABB3\r\n"},
            {"small address padded to the field", 2, 0x5, {}, "S204000005F6\r\n"},
            {"32 bytes, four digits", 1, 0x1234, bytesFrom(0, 32), line74 + "\r\n"},
            {"32 bytes, eight digits", 3, 0xFFFFFFFF, bytesFrom(0xE0, 32), line78 + "\r\n"},
        };
        return table;
    }

    // Type, address and data length of records that cannot be written, so there is no result
    // column. Each row breaks a single limit and keeps the others, so a check that is dropped
    // shows up in its own rows.
    static const std::vector<UnwritableCase> &unwritableCases() {
        static const std::vector<UnwritableCase> table = {
            {10, 0, 0},      {-1, 0, 0},      {INT32_MAX, 0, 0}, {1, 0, 33},       {1, 0, -1},
            {1, 0x10000, 0}, {9, 0x10000, 0}, {2, 0x1000000, 0}, {8, 0x1000000, 0}};
        return table;
    }

    // Type, address, data and checksum, then the exact text printed. The address has eight digits
    // whatever the type, so the S1 address 0x00AB appears as 0x000000AB. Without data the braces
    // are empty, and no comma follows the last byte.
    static const std::vector<DumpCase> &dumpCases() {
        static const std::vector<DumpCase> table = {
            {9,
             0,
             {},
             0xFC,
             "S-Record Type: \t\tS9\n"
             "S-Record Address: \t0x00000000\n"
             "S-Record Data: \t\t{}\n"
             "S-Record Checksum: \t0xFC\n"},
            {3,
             0xDEADBEEF,
             {0x01, 0xAB, 0x03},
             0x0B,
             "S-Record Type: \t\tS3\n"
             "S-Record Address: \t0xDEADBEEF\n"
             "S-Record Data: \t\t{0x01, 0xAB, 0x03}\n"
             "S-Record Checksum: \t0x0B\n"},
            {1,
             0x00AB,
             {0x7F},
             0xD1,
             "S-Record Type: \t\tS1\n"
             "S-Record Address: \t0x000000AB\n"
             "S-Record Data: \t\t{0x7F}\n"
             "S-Record Checksum: \t0xD1\n"},
        };
        return table;
    }
};

// Runs the tests of RecordModule with srecordFormat. A member that those tests use and the struct
// lacks is a compile error, not a skipped test.
INSTANTIATE_TYPED_TEST_SUITE_P(SRecord, RecordModule, srecordFormat);

TEST(SRecordChecksum, CountsAllAddressBytesAndIgnoresTheStoredField) {
    SRecord rec;
    // A null data pointer is accepted here together with length 0. The count is 4 + 0 + 1 = 5.
    ASSERT_EQ(New_SRecord(3, 0x80000000, nullptr, 0, &rec), RECORD_OK);
    EXPECT_EQ(rec.checksum, 0x7A); // ~(5 + 0x80)
    // A function that merely handed back the stored field would now give 0.
    rec.checksum = 0;
    EXPECT_EQ(Checksum_SRecord(&rec), 0x7A);
}

// A type outside the table counts as an address length of 0.
TEST(SRecordChecksum, TypeOutsideTheTableCountsNoAddressLength) {
    // The nearest values outside 0 to 9, one further up, and both ends of the range, where an
    // unchecked table index would go furthest astray.
    for (int32_t type : {-1, 10, 15, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(type);
        SRecord rec = filledRecord<SRecord>(0);
        // Set by hand, because New_SRecord refuses types such as -1 and 10.
        rec.type = type;
        // Four different nonzero bytes, so one left out of the sum changes the result. They all
        // count, even though the address length is taken as 0.
        rec.address = 0x01020304;
        rec.dataLen = 1;
        rec.data[0] = 0x10;
        EXPECT_EQ(Checksum_SRecord(&rec), 0xE3); // ~(2 + 1 + 2 + 3 + 4 + 0x10)
    }
}

} // namespace
