// The listing as the drivers and the program write it: the label prefix of the command
// line, and what stands in the output when the listing cannot be written or the input
// breaks off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing/file.h"
#include "listing/format.h"
#include "support/limited_stream.h"
#include "support/run_kestavo.h"

namespace {

const std::string eofRecord = ":00000001FF\n";
const std::string writeError = "Error writing formatted disassembly to file!\n";

// Intel HEX data records of 16 bytes each from byte address 0, holding the words
// 0, 1, 2, ... of a Mid-Range program (below 0x4000), within the first 64 KiB.
std::string manyRecords(int records) {
    std::string hex;
    char field[8];
    for (int r = 0; r < records; ++r) {
        const unsigned address = static_cast<unsigned>(r) * 16;
        std::snprintf(field, sizeof field, ":10%04X", address & 0xFFFF);
        hex += field;
        hex += "00";
        unsigned sum = 0x10 + (address >> 8 & 0xFF) + (address & 0xFF);
        for (int i = 0; i < 8; ++i) {
            const unsigned word = (static_cast<unsigned>(r) * 8 + i) & 0x3FFF;
            std::snprintf(field, sizeof field, "%02X%02X", word & 0xFF, word >> 8);
            hex += field;
            sum += (word & 0xFF) + (word >> 8);
        }
        std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        hex += field;
    }
    return hex;
}

TEST(LabelPrefix, ALaterShorterPrefixReplacesTheEarlierOneWhole) {
    scratchFolder folder;
    writeFile(folder.path / "prog", ":04000000553005284A\n" + eofRecord);
    const kestavoRun shorter = runKestavo(folder, {"-l", "LONGPFX", "-l", "L", "prog"});
    EXPECT_EQ(shorter.out,
              "\norg 0x000\nL000\tmovlw 0x55\nL001\tgoto L005\nL005\tequ 0x005\nend\n");
    EXPECT_EQ(shorter.err, "");
    EXPECT_EQ(shorter.status, 0);
    const kestavoRun empty = runKestavo(folder, {"-l", "LONGPFX", "-l", "", "prog"});
    EXPECT_EQ(empty.out, "\norg 0x000\n000\tmovlw 0x55\n001\tgoto 005\n005\tequ 0x005\nend\n");
    EXPECT_EQ(empty.err, "");
    EXPECT_EQ(empty.status, 0);
}

// A listing of many times the buffer: the first refused write is reported once, and the
// run fails.
TEST(ListingOutput, AFullDeviceIsReportedOnceForAListingOfManyBuffers) {
    scratchFolder folder;
    writeFile(folder.path / "prog", manyRecords(2048) + eofRecord);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-o", "/dev/full", "prog"},
          {"-l", "L", "-o", "/dev/full", "prog"}}) {
        const kestavoRun run = runKestavo(folder, args);
        EXPECT_EQ(run.err, writeError);
        EXPECT_EQ(run.status, 1);
    }
}

// An invalid record after more lines than the buffer holds: every line before it stands
// in the output, as it does in the listing of the records before it alone.
TEST(ListingOutput, AnInvalidRecordAfterManyBuffersKeepsEveryEarlierLine) {
    scratchFolder folder;
    const std::string records = manyRecords(1500);
    writeFile(folder.path / "good", records + eofRecord);
    writeFile(folder.path / "bad", records + ":10000000ZZ\n" + manyRecords(10) + eofRecord);
    for (const std::string option : {"--original", "-l"}) {
        std::vector<std::string> good = {option, "good"}, bad = {option, "bad"};
        if (option == "-l") {
            good = {"-l", "L", "good"};
            bad = {"-l", "L", "bad"};
        }
        const kestavoRun whole = runKestavo(folder, good);
        const kestavoRun cut = runKestavo(folder, bad);
        ASSERT_EQ(whole.status, 0);
        ASSERT_GT(whole.out.size(), 4 * listingBuffer::capacity);
        // Label mode ends a whole listing with "end", which a listing cut short has not.
        const std::string expected =
            option == "-l" ? whole.out.substr(0, whole.out.size() - 4) : whole.out;
        EXPECT_EQ(cut.out, expected);
        EXPECT_EQ(cut.err, "Invalid Intel HEX formatted file!\n"
                           "kestavo: bad:1501: 'Z' is not a hexadecimal digit (column 10)\n");
        EXPECT_EQ(cut.status, 1);
    }
}

struct DriverRun {
    int32_t status;
    std::string err;
};

// Lists the Intel HEX text input to out with the driver, in label mode, as the program does.
DriverRun listTo(std::FILE *out, std::string input) {
    std::FILE *in = fmemopen(input.data(), input.size(), "r");
    EXPECT_NE(in, nullptr);
    formattingOptions fOptions{};
    fOptions.options = FORMAT_OPTION_ADDRESS_LABEL | FORMAT_OPTION_ADDRESS |
                       FORMAT_OPTION_DESTINATION_COMMENT | FORMAT_OPTION_LITERAL_HEX |
                       FORMAT_OPTION_LITERAL_ASCII;
    fOptions.addressLabelPrefix[0] = 'L';
    fOptions.addressFieldWidth = 3;
    testing::internal::CaptureStderr();
    const int32_t status = disassembleIHexFile(out, in, fOptions, PIC_MIDRANGE);
    const std::string err = testing::internal::GetCapturedStderr();
    std::fclose(in);
    return {status, err};
}

// Wherever the stream stops taking characters, before, at or after a flush of the buffer,
// the output holds exactly the start of the listing that it took, and the failure is
// reported once.
TEST(ListingOutput, AStreamThatStopsTakingCharactersHoldsTheStartOfTheListing) {
    // Two runs of words with a gap between them, for the org lines.
    const std::string input =
        manyRecords(1200) + ihexLine(0, 0x9000, {0x55, 0x30, 0x05, 0x28}) + eofRecord;
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *memory = open_memstream(&text, &size);
    ASSERT_NE(memory, nullptr);
    const DriverRun whole = listTo(memory, input);
    std::fclose(memory);
    const std::string listing(text, size);
    std::free(text);
    ASSERT_EQ(whole.status, DISASM_OK);
    ASSERT_EQ(whole.err, "");
    ASSERT_GT(listing.size(), 3 * listingBuffer::capacity);
    ASSERT_EQ(listing.substr(listing.size() - 4), "end\n");

    const std::size_t capacity = listingBuffer::capacity;
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1}, std::size_t{500}, capacity - 1, capacity, capacity + 1,
          2 * capacity + 77, listing.size() - 1}) {
        SCOPED_TRACE(testing::Message()
                     << "the stream takes " << limit << " of " << listing.size());
        LimitedSink sink{limit, {}};
        std::FILE *out = limitedStream(sink);
        ASSERT_NE(out, nullptr);
        const DriverRun cut = listTo(out, input);
        std::fclose(out);
        EXPECT_EQ(cut.status, DISASM_ERROR_WRITE);
        EXPECT_EQ(cut.err, writeError);
        EXPECT_EQ(sink.accepted, listing.substr(0, limit));
    }
}

} // namespace
