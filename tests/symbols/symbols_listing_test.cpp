// Symbols files end to end: the built kestavo run with --symbols and --write-symbols on small
// images, its standard output, standard error and exit status compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_kestavo.h"

namespace {

// Mid-Range: goto 0x002; call 0x142 (never reached); call 0x004; goto 0x003; retlw 0x41
const std::string program =
    ihexLine(0, 0x0000, {0x02, 0x28, 0x42, 0x21, 0x04, 0x20, 0x03, 0x28, 0x41, 0x34}) +
    ":00000001FF\n";
// PIC18: movff 0x020, 0x021; bra 0x004
const std::string pic18Program =
    ihexLine(0, 0x0000, {0x20, 0xC0, 0x21, 0xF0, 0xFF, 0xD7}) + ":00000001FF\n";

// Enhanced Mid-Range: movwf 0x70; incf 0x71, F; bsf 0x70, 3; movwf 0x20; goto 0x004
const std::string enhancedProgram =
    ihexLine(0, 0x0000, {0xF0, 0x00, 0xF1, 0x0A, 0xF0, 0x15, 0xA0, 0x00, 0x04, 0x28}) +
    ":00000001FF\n";

// Mid-Range: bsf STATUS, RP0; clrf 0x06; bsf 0x06, 2; bsf 0x06, 3; goto 0x004
const std::string bankedProgram =
    ihexLine(0, 0x0000, {0x83, 0x16, 0x86, 0x01, 0x06, 0x15, 0x86, 0x15, 0x04, 0x28}) +
    ":00000001FF\n";

// The image has five words. Reset at 0 goes to 2, which calls 4; the return goes on to 3, which
// jumps to itself. So 0, 2, 3 and 4 are reached, 1 is jumped over, and 4 is the one subroutine.
// The text opens with a line break because a blank line sets the summary off from the listing.
// "end" is left to the case, since label mode prints it and the plain listing does not.
const std::string summaryOfFour =
    "\n; trace: words reached 4, not reached 1\n"
    "; trace: subroutines 1, tables 0, computed jumps with targets not known 0, targets with "
    "the page not known 0\n";

// Cases fill this by position, so a field put in the middle would shift the values of the cases
// below and of refused().
struct symbolsCase {
    const char *name;
    std::string symbols; // the text of s.sym
    // Passed to the program as written, --symbols included. s.sym lies in the folder for each
    // case, but it plays a part only if these arguments name it.
    std::vector<std::string> args;
    // Both hold the whole expected text, so an empty string claims that nothing at all was printed
    // on that stream.
    std::string out, err;
    int status;
};

// Two instantiations below feed this fixture, under the prefixes Names and Errors. They pass no
// name generator, so gtest numbers the cases by position:
// Errors/SymbolsListing.IsExactlyAsExpected/0 is AMnemonic, and a case put in front of others
// renumbers them in filters.
class SymbolsListing : public testing::TestWithParam<symbolsCase> {};

// One body serves listings and refusals alike, since both are settled by the same three results of
// a single run.
TEST_P(SymbolsListing, IsExactlyAsExpected) {
    const symbolsCase &c = GetParam();
    scratchFolder folder;
    // All four images are written for each case, so a case chooses its program simply by the file
    // name at the end of its arguments.
    writeFile(folder.path / "p.hex", program);
    writeFile(folder.path / "q.hex", pic18Program);
    writeFile(folder.path / "e.hex", enhancedProgram);
    writeFile(folder.path / "m.hex", bankedProgram);
    // Written even when the text is empty. That is why the case of a missing file has to name
    // another one, none.sym.
    writeFile(folder.path / "s.sym", c.symbols);
    // The arguments give bare file names, which are found because the program runs with the
    // scratch folder as its working folder.
    const kestavoRun run = runKestavo(folder, c.args);
    // EXPECT and not ASSERT: when the listing differs, the error text and the status are still
    // compared, and they often tell why.
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

// Shared by the first two cases, which differ only in label mode. A '#' ends a label line, so "#
// the routine" is dropped, but in a comment line it belongs to the text, so "fetch # the letter"
// reaches the listing whole.
const std::string userFacts = "label 4 letter   # the routine\n"
                              "label 3 idle\n"
                              "comment 2 fetch # the letter\n"
                              "note 4 gives A\n";

// An error: nothing on the standard output, the message, exit status 1.
symbolsCase refused(const char *name, std::string symbols, std::vector<std::string> options,
                    std::string message) {
    // The case gives just the options that matter to it, and the fixed ones go around them: {"-p",
    // "16f84a"} becomes --trace -p 16f84a --symbols s.sym p.hex. The program file comes last, as
    // the operand.
    options.insert(options.begin(), "--trace");
    options.push_back("--symbols");
    options.push_back("s.sym");
    options.push_back("p.hex");
    // The empty fourth value is a check of its own: a refused symbols file must stop the run
    // before any of the listing is printed.
    return {name, std::move(symbols), std::move(options), "", std::move(message), 1};
}

// With -l a name stands in the label column and in operands; without it the number stays and the
// name follows as a comment. In the equ case "data 2 4" stops the trace after the goto at 0, and
// "entry 1" adds word 1: two reached, three not. Register 0xF1 is count at 0x71, since 0xF1 less
// the bank part 0x80 is 0x71, in common RAM. In the last case RP0 selects bank 1, so operand 0x06
// means 0x80 + 0x06 = 0x86, and three operands are named.
INSTANTIATE_TEST_SUITE_P(
    Names, SymbolsListing,
    testing::Values(
        symbolsCase{"LabelsCommentsAndNotesInLabelMode",
                    userFacts,
                    {"--trace", "-l", "L", "--symbols", "s.sym", "p.hex"},
                    "\norg 0x000\n"
                    "; reset\n"
                    "L000\tgoto L002\n"
                    "\tdata 0x2142\t; not reached: call 0x142\n"
                    "L002\tcall letter\t; fetch # the letter\n"
                    "idle\tgoto idle\n"
                    "; gives A\n"
                    "; subroutine, called from 0x2\n"
                    "letter\tretlw 0x41\n" +
                        summaryOfFour + "end\n",
                    "",
                    0},
        symbolsCase{"TargetsNamedInACommentWithAddresses",
                    userFacts,
                    {"--trace", "--symbols", "s.sym", "p.hex"},
                    "; reset\n"
                    "   0:\tgoto 0x002\n"
                    "   1:\tdata 0x2142\t; not reached: call 0x142\n"
                    "   2:\tcall 0x004\t; letter\t; fetch # the letter\n"
                    "   3:\tgoto 0x003\t; idle\n"
                    "; gives A\n"
                    "; subroutine, called from 0x2\n"
                    "   4:\tretlw 0x41\n" +
                        summaryOfFour,
                    "",
                    0},
        // A name of an address no line defines gets an equ line; a data range is not followed.
        symbolsCase{"ANameWithoutItsLineIsAnEqu",
                    "label 0x142 far\nentry 1\ndata 2 4\n",
                    {"--trace", "-l", "L", "-p", "16f84a", "--symbols", "s.sym", "p.hex"},
                    "\tprocessor 16f84a\n\tradix dec\n\terrorlevel -205, -220, -224\n"
                    "\norg 0x000\n"
                    "; reset\n"
                    "L000\tgoto L002\n"
                    "; entry\n"
                    "L001\tcall far\n"
                    "\tdata 0x2004\t; not reached: call 0x004\n"
                    "\tdata 0x2803\t; not reached: goto 0x003\n"
                    "\tdata 0x3441\t; not reached: retlw 0x41\n"
                    "\n; trace: words reached 2, not reached 3\n"
                    "; trace: subroutines 0, tables 0, computed jumps with targets not known 0, "
                    "targets with the page not known 0\n"
                    "L002\tequ 0x002\n"
                    "far\tequ 0x142\n"
                    "end\n",
                    "",
                    0},
        symbolsCase{"RegisterNamesOnPic18",
                    "register 0x020 count\nregister 0x21 copy\nlabel 4 spin\n",
                    {"--trace", "-p", "18f452", "-n", "-l", "L", "--symbols", "s.sym", "q.hex"},
                    "\tprocessor 18f452\n\tradix dec\n\terrorlevel -205, -220\n"
                    "\terrorlevel -302\n"
                    "\norg 0x000\n"
                    "; reset\n"
                    "L000\tmovff count, copy\n"
                    "spin\tbra spin  \t; 0x4\n"
                    "\n; trace: words reached 3, not reached 0\n"
                    "; trace: subroutines 0, tables 0, computed jumps with targets not known 0, "
                    "targets with the page not known 0\n"
                    "; trace: banked register operands named 0, left as numbers 0, of them 0 "
                    "where the bank is not known\n"
                    "count\tequ 0x20\n"
                    "copy\tequ 0x21\n"
                    "end\n",
                    "",
                    0},
        // Common RAM is the same register in every bank (given at 0x70 or 0xF1); the user's
        // name of 0x20, a register of bank 0 only, is named where the bank is proven: at reset.
        symbolsCase{"RegisterAndBitNamesInCommonRam",
                    "register 0x70 flags\nregister 0xF1 count\nbit 0x70 3 ready\n"
                    "register 0x20 var\nlabel 4 loop\n",
                    {"--trace", "-p", "16f1847", "-n", "-l", "L", "--symbols", "s.sym", "e.hex"},
                    "\tprocessor 16f1847\n\tradix dec\n\terrorlevel -205, -220, -224\n"
                    "INDF0\tequ 0\nINDF1\tequ 1\nFSR0\tequ 4\nFSR1\tequ 6\n"
                    "\terrorlevel -302\n"
                    "\norg 0x000\n"
                    "; reset\n"
                    "L000\tmovwf flags\n"
                    "\tincf count, F\n"
                    "\tbsf flags, ready\n"
                    "\tmovwf var\n"
                    "loop\tgoto loop\n"
                    "\n; trace: words reached 5, not reached 0\n"
                    "; trace: subroutines 0, tables 0, computed jumps with targets not known 0, "
                    "targets with the page not known 0\n"
                    "; trace: banked register operands named 1, left as numbers 0, of them 0 "
                    "where the bank is not known\n"
                    "flags\tequ 0x70\ncount\tequ 0x71\nready\tequ 3\nvar\tequ 0x20\n"
                    "end\n",
                    "",
                    0},
        // Where the user and the include name one address (TRISB at 0x86), the user's name
        // wins, and its bit too; the include's other bits of it stay.
        symbolsCase{"TheUsersNameWinsInABankedRegister",
                    "register 0x86 dirB\nbit 0x86 2 lamp\n",
                    {"--trace", "-p", "16f877a", "-n", "-l", "L", "--symbols", "s.sym", "m.hex"},
                    "\tprocessor 16f877a\n\tradix dec\n\terrorlevel -205, -220, -224\n"
                    "\terrorlevel -302\n"
                    "\norg 0x000\n"
                    "; reset\n"
                    "L000\tbsf STATUS, RP0\n"
                    "\tclrf dirB\n"
                    "\tbsf dirB, lamp\n"
                    "\tbsf dirB, TRISB3\n"
                    "L004\tgoto L004\n"
                    "\n; trace: words reached 5, not reached 0\n"
                    "; trace: subroutines 0, tables 0, computed jumps with targets not known 0, "
                    "targets with the page not known 0\n"
                    "; trace: banked register operands named 3, left as numbers 0, of them 0 "
                    "where the bank is not known\n"
                    "STATUS\tequ 0x03\nRP0\tequ 5\ndirB\tequ 0x86\nlamp\tequ 2\nTRISB3\tequ 3\n"
                    "end\n",
                    "",
                    0}));

INSTANTIATE_TEST_SUITE_P(
    Errors, SymbolsListing,
    testing::Values(
        refused("AMnemonic", "label 1 goto\n", {},
                "kestavo: s.sym:1: 'goto' is a mnemonic of the instruction set\n"),
        refused("AWordOfTheAssembler", "label 1 ORG\n", {},
                "kestavo: s.sym:1: 'ORG' is a word of the assembler\n"),
        refused("AGeneratedLabel", "\nlabel 1 L001\n", {"-l", "L"},
                "kestavo: s.sym:2: 'L001' has the form of a generated label (L and hexadecimal "
                "digits)\n"),
        refused("AHeaderName", "label 1 INDF0\n", {"-p", "16f1827", "-l", "L"},
                "kestavo: s.sym:1: 'INDF0' is defined by the listing's header as 0x0\n"),
        refused("ADeviceRegisterElsewhere", "register 0x05 STATUS\n", {"-p", "16f84a", "-n"},
                "kestavo: s.sym:1: 'STATUS' is the device's register at 0x3\n"),
        refused("ADeviceBitElsewhere", "bit 0x03 1 C\n", {"-p", "16f84a", "-n"},
                "kestavo: s.sym:1: 'C' is the device's bit 0 of the register at 0x3\n"),
        refused("BeyondThePart", "entry 0x400\n", {"-p", "16f84a"},
                "kestavo: s.sym:1: 0x400 is outside program memory (below 0x400)\n"),
        refused("BeyondTheFamily", "label 2 x\ncomment 0x2000 far\n", {},
                "kestavo: s.sym:2: 0x2000 is outside program memory (below 0x2000)\n"),
        refused("AnOddPic18Address", "label 2 a\ncode 9 11\n", {"-a", "pic18"},
                "kestavo: s.sym:2: 0x9 is not the address of a word (an even address)\n"),
        refused("BeyondDataMemory", "register 0x200 counter\n", {"-p", "16f877a", "-n"},
                "kestavo: s.sym:1: 0x200 is outside data memory (below 0x200)\n"),
        // The banks of the part: four on the 16F527, an extended Baseline part; two on the 16F84A.
        refused("BeyondTheBanksOfTheExtendedBaseline", "register 0x80 counter\n",
                {"-p", "16f527", "-n"},
                "kestavo: s.sym:1: 0x80 is outside data memory (below 0x80)\n"),
        refused("BeyondTheBanksOfThePart", "register 0x100 counter\n", {"-p", "16f84a", "-n"},
                "kestavo: s.sym:1: 0x100 is outside data memory (below 0x100)\n"),
        // A name the include gives a register of another bank, or a bit of one.
        refused("ABankedDeviceRegisterElsewhere", "register 0x20 TRISB\n", {"-p", "16f877a", "-n"},
                "kestavo: s.sym:1: 'TRISB' is the device's register at 0x86\n"),
        refused("ABankedDeviceBitElsewhere", "bit 0x20 1 TRISB0\n", {"-p", "16f877a", "-n"},
                "kestavo: s.sym:1: 'TRISB0' is the device's bit 0 of the register at 0x86\n"),
        refused("ARegisterWithoutNames", "register 0x20 counter\n", {},
                "kestavo: s.sym:1: register and bit names are used with -n only: give -n and "
                "-p\n"),
        refused("ABackwardRange", "data 5 2\n", {},
                "kestavo: s.sym:1: the range runs backwards: 0x0002 is below 0x0005\n"),
        refused("TwoNamesForAnAddress", "label 1 a\nlabel 1 b\n", {},
                "kestavo: s.sym:2: the address 0x0001 already has the name 'a' (s.sym:1)\n"),
        refused("NotAKind", "frob 1\n", {},
                "kestavo: s.sym:1: 'frob' is not a kind of line (entry, code, data, label, "
                "register, bit, comment, note)\n"),
        symbolsCase{"AMissingFile",
                    "",
                    {"--trace", "--symbols", "none.sym", "p.hex"},
                    "",
                    "kestavo: none.sym: No such file or directory\n",
                    1},
        symbolsCase{"WithoutTheTrace",
                    "label 1 a\n",
                    {"--symbols", "s.sym", "p.hex"},
                    "",
                    "Error: --symbols and --write-symbols work with --trace only: give --trace "
                    "with them.\n",
                    1},
        symbolsCase{"NeverTheInput",
                    "",
                    {"--trace", "--write-symbols", "p.hex", "p.hex"},
                    "",
                    "Error: Symbols file p.hex is the program file or the output; it is not "
                    "overwritten.\n",
                    1}));

// A second file's lines come after the first's: a name the first gave is refused with the
// place it was given.
TEST(SymbolsFiles, ASecondFileIsLaterLines) {
    // This run needs two symbols files and an output file, which the table above has no place for.
    scratchFolder folder;
    writeFile(folder.path / "p.hex", program);
    writeFile(folder.path / "a.sym", "label 4 letter\n");
    writeFile(folder.path / "b.sym", "# more\nlabel 3 letter\n");
    // The order of the two --symbols options decides which file is first. Swapped, the complaint
    // would fall on a.sym instead.
    const kestavoRun run = runKestavo(
        folder, {"--trace", "--symbols", "a.sym", "--symbols", "b.sym", "-o", "out.dis", "p.hex"});
    // Both places are named: where the name is given again, and where it was given first.
    EXPECT_EQ(run.err, "kestavo: b.sym:2: the name 'letter' is already given to the address "
                       "0x0004 (a.sym:1)\n");
    EXPECT_EQ(run.status, 1);
    // A refused symbols file must not leave an output file behind, not even an empty one, although
    // -o was given.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "out.dis"));
}

// The symbols file is written only once the input has been read and listed.
TEST(SymbolsFiles, NotWrittenWhenTheInputFails) {
    scratchFolder folder;
    // The record announces two data bytes, but after the type 00 just one byte is left, where two
    // and a checksum are due. The input is therefore refused while it is being read.
    writeFile(folder.path / "bad.hex", ":0200000002\n");
    const kestavoRun run = runKestavo(folder, {"--trace", "--write-symbols", "w.sym", "bad.hex"});
    EXPECT_EQ(run.status, 1);
    // The wording of the message is left open here; what matters is that the failure is not
    // silent.
    EXPECT_FALSE(run.err.empty());
    // Checked by existence, since a file with just a heading would also be wrong.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "w.sym"));
}

// What one run writes, read by the next, gives the same listing and is written again as it
// was; a user's edit then shows in the listing.
TEST(SymbolsFiles, WrittenReadAndWrittenAgainIsTheSame) {
    // One folder serves both passes of the loop. The second pass finds w1.sym with the edited text
    // of the first, so its first run also shows that --write-symbols replaces a file that is
    // there.
    scratchFolder folder;
    writeFile(folder.path / "p.hex", program);
    // Label mode and the plain listing must lead to the same symbols files, since the expected
    // texts below do not depend on the mode.
    for (const std::vector<std::string> &mode :
         {std::vector<std::string>{"-l", "L"}, std::vector<std::string>{}}) {
        std::vector<std::string> first = {"--trace", "-p", "16f84a", "--write-symbols", "w1.sym"};
        // The mode's options go in before the operand, and for the empty mode this adds nothing.
        first.insert(first.end(), mode.begin(), mode.end());
        first.push_back("p.hex");
        const kestavoRun one = runKestavo(folder, first);
        // ASSERT, because the rest of the pass builds on w1.sym. It leaves the whole test, so a
        // failure in label mode also skips the plain mode.
        ASSERT_EQ(one.status, 0) << one.err;
        // Kept in memory because w1.sym is overwritten by the edit further down, while this text
        // is still needed to compare with w2.sym.
        const std::string written = readFile(folder.path / "w1.sym");
        // The trace turns its own findings into facts: word 1, which is never reached, becomes a
        // data range of one address, and the called address 4 gets the name sub_0004. The goto
        // targets 2 and 3 get no label line.
        EXPECT_EQ(written, "# kestavo symbols\n"
                           "data 0x0001 0x0001\n"
                           "label 0x0004 sub_0004\n");
        // Reads one file and writes another, so that the input of this run stays as it was for the
        // comparison.
        std::vector<std::string> second = {
            "--trace", "-p", "16f84a", "--symbols", "w1.sym", "--write-symbols", "w2.sym"};
        second.insert(second.end(), mode.begin(), mode.end());
        second.push_back("p.hex");
        const kestavoRun two = runKestavo(folder, second);
        // Facts the trace found by itself must change nothing when they come back as the user's.
        EXPECT_EQ(two.out, one.out);
        EXPECT_EQ(readFile(folder.path / "w2.sym"), written);

        // The user's edit: the routine's name, and the data range becomes code.
        writeFile(folder.path / "w1.sym",
                  "code 0x0001 0x0001\nlabel 0x0004 letter\ncomment 0x0001 far away\n");
        // The same arguments again: the edit shows solely because w1.sym now holds other text.
        const kestavoRun edited = runKestavo(folder, second);
        ASSERT_EQ(edited.status, 0) << edited.err;
        EXPECT_NE(edited.out.find("letter"), std::string::npos) << edited.out;
        // The user's name must replace the generated one everywhere, not stand beside it.
        EXPECT_EQ(edited.out.find("sub_0004"), std::string::npos) << edited.out;
        // The search starts at the digits 142, so it fits a target written as a number as well as
        // one written with the label prefix.
        EXPECT_NE(edited.out.find("142\t; far away\n"), std::string::npos) << edited.out;
        // The data line is gone because word 1 is now code. The call in it brings in 0x142, yet no
        // label line for that address is written; it lies beyond the five words of the image.
        EXPECT_EQ(readFile(folder.path / "w2.sym"), "# kestavo symbols\n"
                                                    "code 0x0001 0x0001\n"
                                                    "label 0x0004 letter\n"
                                                    "comment 0x0001 far away\n");
    }
}

} // namespace
