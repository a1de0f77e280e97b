// Motorola S-Records: reading lines, building, writing, dumping.
#include "records/srecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "record_streams.h"

namespace {

struct Fields {
    int32_t type;
    uint32_t address;
    std::vector<uint8_t> data;
    uint8_t checksum;
};

// 32 data bytes with a four-digit address (74 characters) and with an eight-digit one
// (78 characters, the longest valid record); checksums worked out by hand.
const std::string line74 = "S1231234" + hexOf(bytesFrom(0, 32)) + "A6";
const std::string line78 = "S325FFFFFFFF" + hexOf(bytesFrom(0xE0, 32)) + "EE";

// One line, one call of the reader.
struct ReadCase {
    const char *what;
    std::string line;
    int32_t result;
    std::optional<Fields> fields; // what the record holds afterwards, where it matters
    std::optional<int32_t> typeAfterFailure;
};

const std::vector<ReadCase> readCases = {
    {"S9", "S9030000FC", RECORD_OK, Fields{9, 0, {}, 0xFC}, {}},
    {"S9 with LF", "S9030000FC\n", RECORD_OK, Fields{9, 0, {}, 0xFC}, {}},
    {"S9 with CR LF", "S9030000FC\r\n", RECORD_OK, Fields{9, 0, {}, 0xFC}, {}},
    {"trailing matter ignored", "S9030000FCjunk 12\r\n", RECORD_OK, Fields{9, 0, {}, 0xFC}, {}},
    {"S1 with data", "S1061234010203AD\n", RECORD_OK, Fields{1, 0x1234, {1, 2, 3}, 0xAD}, {}},
    {"S0 header", "S00600004844521B\n", RECORD_OK, Fields{0, 0, {0x48, 0x44, 0x52}, 0x1B}, {}},
    {"S2, six digits", "S20401234592\n", RECORD_OK, Fields{2, 0x012345, {}, 0x92}, {}},
    {"S3, top half of the range",
     "S30680000000AACF\n",
     RECORD_OK,
     Fields{3, 0x80000000, {0xAA}, 0xCF},
     {}},
    {"S4 has eight digits",
     "S40612345678AB3A\n",
     RECORD_OK,
     Fields{4, 0x12345678, {0xAB}, 0x3A},
     {}},
    {"S8 has six digits", "S805123456ABB3\n", RECORD_OK, Fields{8, 0x123456, {0xAB}, 0xB3}, {}},
    {"S7, highest address", "S705FFFFFFFFFE\n", RECORD_OK, Fields{7, 0xFFFFFFFF, {}, 0xFE}, {}},
    {"minus in the address wraps modulo 2^32",
     "S305-0000001FE\n",
     RECORD_OK,
     Fields{3, 0xFFFFFFFF, {}, 0xFE},
     {}},
    {"lower-case digits",
     "S1061234abcdef4C\n",
     RECORD_OK,
     Fields{1, 0x1234, {0xAB, 0xCD, 0xEF}, 0x4C},
     {}},
    {"non-hex type converts to 0", "SX030000FC\n", RECORD_OK, Fields{0, 0, {}, 0xFC}, {}},
    {"non-hex data field converts to 0",
     "S1040000G1FB\n",
     RECORD_OK,
     Fields{1, 0, {0x00}, 0xFB},
     {}},
    {"count 23: 32 bytes, 74 characters",
     line74,
     RECORD_OK,
     Fields{1, 0x1234, bytesFrom(0, 32), 0xA6},
     {}},
    {"count 25 with S3: 78 characters",
     line78 + "\r\n",
     RECORD_OK,
     Fields{3, 0xFFFFFFFF, bytesFrom(0xE0, 32), 0xEE},
     {}},
    {"checksum one off", "S9030000FD\n", RECORD_ERROR_INVALID_RECORD, Fields{9, 0, {}, 0xFD}, {}},
    {"data checksum one off",
     "S1061234010203AC\n",
     RECORD_ERROR_INVALID_RECORD,
     Fields{1, 0x1234, {1, 2, 3}, 0xAC},
     {}},
    {"LF only", "\n", RECORD_ERROR_BLANK_LINE, {}, {}},
    {"CR LF only", "\r\n", RECORD_ERROR_BLANK_LINE, {}, {}},
    {"S alone", "S\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"S1 alone", "S1\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"three characters", "S10\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"lower-case s", "s9030000FC\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"leading space", " S9030000FC\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"Intel HEX", ":00000001FF\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"type A", "SA030000FC\n", RECORD_ERROR_INVALID_RECORD, {}, 10},
    {"type F", "SF030000FC\n", RECORD_ERROR_INVALID_RECORD, {}, 15},
    {"type a", "Sa030000FC\n", RECORD_ERROR_INVALID_RECORD, {}, 10},
    {"type f", "Sf030000FC\n", RECORD_ERROR_INVALID_RECORD, {}, 15},
    {"shorter than the address", "S903000\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"S3 shorter than its address", "S3050000000\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"count 02: data length -2", "S1021234B7\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"count with minus", "S1-11234B7\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"count 24: 33 bytes of data",
     "S1241234" + hexOf(bytesFrom(0, 33)) + "00\n",
     RECORD_ERROR_INVALID_RECORD,
     {},
     {}},
    {"count 26 with S3: 33 bytes of data",
     "S326FFFFFFFF" + hexOf(bytesFrom(0xE0, 33)) + "00\n",
     RECORD_ERROR_INVALID_RECORD,
     {},
     {}},
    {"shorter than its count", "S1061234010203\n", RECORD_ERROR_INVALID_RECORD, {}, {}},
    {"74-character record less one",
     line74.substr(0, 73) + "\n",
     RECORD_ERROR_INVALID_RECORD,
     {},
     {}},
    {"NUL ends the text", std::string("S9030000\0FC\n", 12), RECORD_ERROR_INVALID_RECORD, {}, {}},
};

TEST(SRecordRead, LinesGiveResultAndFields) {
    for (const ReadCase &c : readCases) {
        SCOPED_TRACE(c.what);
        File in = inputStream(c.line);
        ASSERT_NE(in, nullptr);
        SRecord rec = filledRecord<SRecord>(0x5A);
        EXPECT_EQ(Read_SRecord(&rec, in.get()), c.result);
        if (c.fields) expectFields(rec, *c.fields);
        if (c.typeAfterFailure) {
            EXPECT_EQ(rec.type, *c.typeAfterFailure);
        }
    }
}

// Whole inputs, one reader call after another, down to the end of the input.
struct SequenceCase {
    const char *what;
    std::string input;
    std::vector<int32_t> results;
};

const std::string s9 = "S9030000FC";

const std::vector<SequenceCase> sequenceCases = {
    {"empty input", "", {RECORD_ERROR_EOF, RECORD_ERROR_EOF}},
    {"last line without line end",
     "S1061234010203AD\n" + s9,
     {RECORD_OK, RECORD_OK, RECORD_ERROR_EOF}},
    {"blank lines between records",
     "\n" + s9 + "\r\n\r\n\n" + s9 + "\n",
     {RECORD_ERROR_BLANK_LINE, RECORD_OK, RECORD_ERROR_BLANK_LINE, RECORD_ERROR_BLANK_LINE,
      RECORD_OK, RECORD_ERROR_EOF}},
    {"767 characters, then the line feed alone",
     s9 + std::string(757, 'x') + "\n",
     {RECORD_OK, RECORD_ERROR_BLANK_LINE, RECORD_ERROR_EOF}},
    {"767 characters, then CR LF",
     s9 + std::string(757, 'x') + "\r\n",
     {RECORD_OK, RECORD_ERROR_BLANK_LINE, RECORD_ERROR_EOF}},
    {"766 characters: one call", s9 + std::string(756, 'x') + "\n", {RECORD_OK, RECORD_ERROR_EOF}},
    {"overlong rest is invalid",
     s9 + std::string(758, 'x') + "\n",
     {RECORD_OK, RECORD_ERROR_INVALID_RECORD, RECORD_ERROR_EOF}},
    {"overlong rest is a record of its own",
     s9 + std::string(757, 'x') + "S1061234010203AD\n",
     {RECORD_OK, RECORD_OK, RECORD_ERROR_EOF}},
};

TEST(SRecordRead, InputsGiveResultsCallByCall) {
    for (const SequenceCase &c : sequenceCases) {
        SCOPED_TRACE(c.what);
        File in = inputStream(c.input);
        ASSERT_NE(in, nullptr);
        for (std::size_t call = 0; call < c.results.size(); ++call) {
            SCOPED_TRACE(call);
            SRecord rec;
            EXPECT_EQ(Read_SRecord(&rec, in.get()), c.results[call]);
        }
    }
}

TEST(SRecordRead, NullArgumentsConsumeNothing) {
    File in = inputStream("S1061234010203AD\nS9030000FC\n");
    SRecord rec;
    EXPECT_EQ(Read_SRecord(nullptr, in.get()), RECORD_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(Read_SRecord(&rec, nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
    ASSERT_EQ(Read_SRecord(&rec, in.get()), RECORD_OK);
    EXPECT_EQ(rec.type, 1);
}

TEST(SRecordRead, ReadFailureIsNotEndOfInput) {
    File in = failingReadStream();
    ASSERT_NE(in, nullptr);
    SRecord rec;
    EXPECT_EQ(Read_SRecord(&rec, in.get()), RECORD_ERROR_FILE);
}

// Builder.
TEST(SRecordNew, LimitsOfLengthTypeAndAddress) {
    const std::vector<uint8_t> data = bytesFrom(0x10, 33);
    struct Case {
        int32_t type;
        uint32_t address;
        int32_t dataLen;
        int32_t result;
    };
    for (const Case &c : std::vector<Case>{{1, 0, 0, RECORD_OK},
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
                                           {4, 0xFFFFFFFF, 1, RECORD_OK}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", address " << c.address
                                        << ", dataLen " << c.dataLen);
        SRecord rec = filledRecord<SRecord>(0xA5);
        const SRecord before = rec;
        ASSERT_EQ(New_SRecord(c.type, c.address, data.data(), c.dataLen, &rec), c.result);
        if (c.result == RECORD_OK) {
            EXPECT_EQ(rec.type, c.type);
            EXPECT_EQ(rec.address, c.address);
            EXPECT_EQ(rec.dataLen, c.dataLen);
            EXPECT_EQ(0, std::memcmp(rec.data, data.data(), static_cast<std::size_t>(c.dataLen)));
            EXPECT_EQ(rec.checksum, Checksum_SRecord(&rec));
        } else {
            EXPECT_EQ(0, std::memcmp(&rec, &before, sizeof rec));
        }
    }
    EXPECT_EQ(New_SRecord(1, 0, data.data(), 1, nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
}

TEST(SRecordChecksum, CountsAllAddressBytesAndIgnoresStoredField) {
    SRecord rec;
    ASSERT_EQ(New_SRecord(3, 0x80000000, nullptr, 0, &rec), RECORD_OK);
    EXPECT_EQ(rec.checksum, 0x7A); // ~(5 + 0x80)
    rec.checksum = 0;
    EXPECT_EQ(Checksum_SRecord(&rec), 0x7A);
}

// A type outside the table counts as an address length of 0.
TEST(SRecordChecksum, TypeOutsideTableCountsNoAddressLength) {
    for (int32_t type : {-1, 10, 15, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(type);
        SRecord rec = filledRecord<SRecord>(0);
        rec.type = type;
        rec.address = 0x01020304;
        rec.dataLen = 1;
        rec.data[0] = 0x10;
        EXPECT_EQ(Checksum_SRecord(&rec), 0xE3); // ~(2 + 1 + 2 + 3 + 4 + 0x10)
    }
}

// Writer.
struct WriteCase {
    const char *what;
    int32_t type;
    uint32_t address;
    std::vector<uint8_t> data;
    std::string line;
};

const std::vector<WriteCase> writeCases = {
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

TEST(SRecordWrite, RecordsGiveLines) {
    for (const WriteCase &c : writeCases) {
        SCOPED_TRACE(c.what);
        SRecord rec;
        ASSERT_EQ(New_SRecord(c.type, c.address, c.data.data(), static_cast<int32_t>(c.data.size()),
                              &rec),
                  RECORD_OK);
        File out = outputStream();
        ASSERT_EQ(Write_SRecord(&rec, out.get()), RECORD_OK);
        EXPECT_EQ(writtenText(out.get()), c.line);
        // The line reads back as the same record.
        File in = inputStream(c.line);
        SRecord back;
        ASSERT_EQ(Read_SRecord(&back, in.get()), RECORD_OK);
        expectFields(back, Fields{c.type, c.address, c.data, rec.checksum});
    }
}

TEST(SRecordWrite, WrongStoredChecksumIsWrittenCorrectly) {
    SRecord rec;
    const uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(New_SRecord(1, 0x1234, data, 3, &rec), RECORD_OK);
    rec.checksum = 0x11;
    File out = outputStream();
    ASSERT_EQ(Write_SRecord(&rec, out.get()), RECORD_OK);
    EXPECT_EQ(writtenText(out.get()), "S1061234010203AD\r\n");
}

TEST(SRecordWrite, UnwritableRecordsWriteNothing) {
    struct Case {
        int32_t type;
        uint32_t address;
        int32_t dataLen;
    };
    for (const Case &c : std::vector<Case>{{10, 0, 0},
                                           {-1, 0, 0},
                                           {INT32_MAX, 0, 0},
                                           {1, 0, 33},
                                           {1, 0, -1},
                                           {1, 0x10000, 0},
                                           {9, 0x10000, 0},
                                           {2, 0x1000000, 0},
                                           {8, 0x1000000, 0}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", address " << c.address
                                        << ", dataLen " << c.dataLen);
        SRecord rec = filledRecord<SRecord>(0);
        rec.type = c.type;
        rec.address = c.address;
        rec.dataLen = c.dataLen;
        File out = outputStream();
        EXPECT_EQ(Write_SRecord(&rec, out.get()), RECORD_ERROR_INVALID_RECORD);
        EXPECT_EQ(writtenText(out.get()), "");
    }
}

TEST(SRecordWrite, NullArguments) {
    SRecord rec;
    ASSERT_EQ(New_SRecord(9, 0, nullptr, 0, &rec), RECORD_OK);
    File out = outputStream();
    EXPECT_EQ(Write_SRecord(nullptr, out.get()), RECORD_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(Write_SRecord(&rec, nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(writtenText(out.get()), "");
}

// A failing write ends the line with a file error; what went out before it stays.
TEST(SRecordWrite, FailedWriteIsFileError) {
    SRecord rec;
    const uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(New_SRecord(1, 0x1234, data, 3, &rec), RECORD_OK);
    const std::string line = "S1061234010203AD\r\n";
    for (std::size_t accepted : {0u, 4u, 6u, 8u, 12u, 16u, 17u}) {
        SCOPED_TRACE(accepted);
        LimitedSink sink{"", accepted};
        File out = limitedWriteStream(&sink);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Write_SRecord(&rec, out.get()), RECORD_ERROR_FILE);
        EXPECT_EQ(sink.text, line.substr(0, accepted));
    }
    LimitedSink roomy{"", line.size()};
    File out = limitedWriteStream(&roomy);
    EXPECT_EQ(Write_SRecord(&rec, out.get()), RECORD_OK);
    EXPECT_EQ(roomy.text, line);
}

// Dump.
std::string dumpOf(const SRecord &rec) {
    testing::internal::CaptureStdout();
    Print_SRecord(&rec);
    return testing::internal::GetCapturedStdout();
}

TEST(SRecordPrint, DumpText) {
    SRecord rec;
    ASSERT_EQ(New_SRecord(9, 0, nullptr, 0, &rec), RECORD_OK);
    EXPECT_EQ(dumpOf(rec), "S-Record Type: \t\tS9\n"
                           "S-Record Address: \t0x00000000\n"
                           "S-Record Data: \t\t{}\n"
                           "S-Record Checksum: \t0xFC\n");

    const uint8_t data[] = {0x01, 0xAB, 0x03};
    ASSERT_EQ(New_SRecord(3, 0xDEADBEEF, data, 3, &rec), RECORD_OK);
    rec.checksum = 0x0B; // the stored checksum is shown, not a fresh one
    EXPECT_EQ(dumpOf(rec), "S-Record Type: \t\tS3\n"
                           "S-Record Address: \t0xDEADBEEF\n"
                           "S-Record Data: \t\t{0x01, 0xAB, 0x03}\n"
                           "S-Record Checksum: \t0x0B\n");

    const uint8_t one[] = {0x7F};
    ASSERT_EQ(New_SRecord(1, 0x00AB, one, 1, &rec), RECORD_OK);
    EXPECT_EQ(dumpOf(rec), "S-Record Type: \t\tS1\n"
                           "S-Record Address: \t0x000000AB\n"
                           "S-Record Data: \t\t{0x7F}\n"
                           "S-Record Checksum: \t0xD1\n");
}

} // namespace
