// The traced listing end to end: the built kestavo run on a small image, its standard
// output, standard error and exit status compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_kestavo.h"

namespace {

// goto 0x002; call 0x142 (never reached); call 0x004; goto 0x003; retlw 0x41
const std::string program =
    ihexLine(0, 0x0000, {0x02, 0x28, 0x42, 0x21, 0x04, 0x20, 0x03, 0x28, 0x41, 0x34}) +
    ":00000001FF\n";

// Shared by the two cases in which everything but the word at 1 is reached: four of the five
// words, with one subroutine at 4. It opens with a blank line and leaves out the closing "end",
// which the case with labels adds itself.
const std::string summaryOfFour =
    "\n; trace: words reached 4, not reached 1\n"
    "; trace: subroutines 1, tables 0, computed jumps with targets not known 0, targets with "
    "the page not known 0\n";

// One run of the program: its arguments and the three things it must leave behind. The name
// becomes part of the test's name, so it may hold only letters and digits and must differ from the
// others.
struct listingCase {
    const char *name;
    std::vector<std::string> args;
    std::string out, err;
    int status;
};

class TracedListing : public testing::TestWithParam<listingCase> {};

TEST_P(TracedListing, IsExactlyAsExpected) {
    const listingCase &c = GetParam();
    scratchFolder folder;
    // The file has to exist before the run; the arguments name it as plain p.hex, relative to the
    // scratch folder.
    writeFile(folder.path / "p.hex", program);
    const kestavoRun run = runKestavo(folder, c.args);
    // All three are expectations, so when the output differs the error text and status are still
    // compared and shown.
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

// In the entry case the word at 1 is reached with its page unknown, so its call is not followed,
// but the trace goes on behind it. At 2 this path meets the one from reset and the page is lost
// there too: the call at 2 and the goto at 3 are not followed either. That makes three targets
// with an unknown page, no subroutine, and the retlw at 4 left as data.
INSTANTIATE_TEST_SUITE_P(
    Cases, TracedListing,
    testing::Values(
        listingCase{"Addresses",
                    {"--trace", "p.hex"},
                    "; reset\n"
                    "   0:\tgoto 0x002\n"
                    "   1:\tdata 0x2142\t; not reached: call 0x142\n"
                    "   2:\tcall 0x004\n"
                    "   3:\tgoto 0x003\n"
                    "; subroutine, called from 0x2\n"
                    "   4:\tretlw 0x41\n" +
                        summaryOfFour,
                    "",
                    0},
        listingCase{"LabelsOnlyWhereReachedCodeGoes",
                    {"-f", "-l", "L", "p.hex"},
                    "\norg 0x000\n"
                    "; reset\n"
                    "L000\tgoto L002\n"
                    "\tdata 0x2142\t; not reached: call 0x142\n"
                    "L002\tcall L004\n"
                    "L003\tgoto L003\n"
                    "; subroutine, called from 0x2\n"
                    "L004\tretlw 0x41\n" +
                        summaryOfFour + "end\n",
                    "",
                    0},
        listingCase{"AnEntryStartsWithNothingKnown",
                    {"--trace", "--entry", "1", "-l", "L", "p.hex"},
                    "\norg 0x000\n"
                    "; reset\n"
                    "L000\tgoto L002\n"
                    "; entry\n"
                    "L001\tcall 0x142\t; page not known\n"
                    "L002\tcall 0x004\t; page not known\n"
                    "\tgoto 0x003\t; page not known\n"
                    "\tdata 0x3441\t; not reached: retlw 0x41\n"
                    "\n; trace: words reached 4, not reached 1\n"
                    "; trace: subroutines 0, tables 0, computed jumps with targets not known 0, "
                    "targets with the page not known 3\n"
                    "end\n",
                    "",
                    0},
        listingCase{"EntryWithoutTrace",
                    {"--entry", "1", "p.hex"},
                    "",
                    "Error: --entry is followed by --trace only: give --trace with it.\n",
                    1},
        listingCase{"EntryNotAnAddress",
                    {"--trace", "--entry", "x1", "p.hex"},
                    "",
                    "Error: --entry takes an address, not 'x1'.\n",
                    1}),
    [](const testing::TestParamInfo<listingCase> &info) { return std::string(info.param.name); });

TEST(TracedListing, AnInputFailureStopsBeforeAnyLine) {
    scratchFolder folder;
    // Cuts the first record short. Ten data bytes need 1 + 2 + 4 + 2 + 20 + 2 = 31 characters, and
    // 20 are left.
    writeFile(folder.path / "p.hex", program.substr(0, 20));
    const kestavoRun run = runKestavo(folder, {"--trace", "p.hex"});
    // Standard output must stay empty, without even the "; reset" line, so a reader of the output
    // never takes a partial listing for a whole one.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Invalid Intel HEX formatted file!\n"
                       "kestavo: p.hex:1: the record has 20 characters, its count 0x0A needs 31\n");
    EXPECT_EQ(run.status, 1);
}

} // namespace
