// The command line, end to end: options, streams, failures in their order, exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_kestavo.h"

namespace {

// Starts with the blank after the program's name, because the name printed is the one the program
// was started by. Tabs and trailing blanks count, as the whole text is compared.
const std::string usageAfterName =
    " <option(s)> <file>\n"
    " Disassembles PIC program file <file>. Use - for standard input.\n"
    " Written by the Kestavo developers <kestavo-devel@example.org>.\n"
    "\n"
    " Additional Options:\n"
    "  -o, --out-file <output file>\tWrite to output file instead of standard output.\n"
    "  -a, --arch <architecture>\tSpecify the 8-bit PIC architecture to use\n"
    "\t\t\t\tduring disassembly.\n"
    "  -t, --file-type <type>\tSpecify the file type of the object file.\n"
    "  -l, --address-label <prefix> \tCreate ghetto address labels with \n"
    "\t\t\t\tthe specified label prefix.\n"
    "  --original                    Print original opcode data alongside\n"
    "\t\t\t\tdisassembly.\n"
    "  --no-addresses\t\tDo not display the address alongside\n"
    "\t\t\t\tdisassembly.\n"
    "  --no-destination-comments\tDo not display the destination address\n"
    "\t\t\t\tcomments of relative branch instructions.\n"
    "  --literal-hex\t\t\tRepresent literals in hexadecimal (default)\n"
    "  --literal-bin\t\t\tRepresent literals in binary\n"
    "  --literal-dec\t\t\tRepresent literals in decimal\n"
    "  --literal-ascii\t\tShow ASCII value of literal operands in a\n"
    "\t\t\t\tcomment\n"
    "  -h, --help\t\t\tDisplay this usage/help.\n"
    "  -v, --version\t\t\tDisplay the program's version.\n"
    "\n"
    "Supported 8-bit PIC Architectures:\n"
    "  Baseline \t\t\tbaseline\n"
    "  Mid-Range\t\t\tmidrange (default)\n"
    "  Enhanced Mid-Range\t\tenhanced\n"
    "\n"
    "Supported file types:\n"
    "  Intel HEX8 \t\t\tihex\n"
    "  Motorola S-Record \t\tsrecord\n"
    "\n";
// The usage for the default name. It goes to standard error for -h and for a missing operand, but
// to standard output when an option is not recognized or lacks its argument; then standard error
// holds just the message.
const std::string usage = "Usage: kestavo" + usageAfterName;
// Printed on standard error, with exit status 0.
const std::string version = "Kestavo version 1.3 - 04/03/2011.\n"
                            "Written by the Kestavo developers <kestavo-devel@example.org>.\n";

// movlw 0x55; goto 5; 0x3205 (movlw 5, or in Enhanced Mid-Range bra .+5); movlw 0x0A
const std::string program = ":080000005530052805320A30D5\n:00000001FF\n";
// Given when the first character fits no known type, which includes an input with no characters at
// all.
const std::string noFileType = "Unable to auto-recognize file type by first character.\n"
                               "Please specify file type with -t,--file-type option.\n";

// Filled by position: name, arguments, expected output, expected error text, exit status.
struct commandCase {
    // Also the name of the test in gtest, through the lambda at the end of the instantiation, so
    // it must be unique and made of letters, digits and underscores.
    const char *name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// commandCase. Without it, a failure would show the bytes of the struct instead of the name.
void PrintTo(const commandCase &c, std::ostream *os) { *os << c.name; }

// The cases run as Options/CommandLine. The plain TESTs further down have the suite name
// CommandLine without the prefix, which is why gtest accepts them without this fixture.
class CommandLine : public testing::TestWithParam<commandCase> {};

// Every case finds the file prog (the program above) in its working folder, and the same
// text on standard input.
TEST_P(CommandLine, WritesExactlyThis) {
    // The reference stays good for the whole test, as gtest owns the parameter.
    const commandCase &c = GetParam();
    scratchFolder folder;
    // The name has no extension, so the type can be told from the content alone.
    writeFile(folder.path / "prog", program);
    writeFile(folder.path / "comment", "# not a hex file\n");
    // A complete S-Record end line, with a right checksum, FC, for 03 00 00. The small s is all
    // that keeps it from being detected.
    writeFile(folder.path / "lower", "s9030000FC\n");
    writeFile(folder.path / "empty", "");
    // The program is offered on standard input in each case, but it matters only where the operand
    // is "-".
    kestavoRun run = runKestavo(folder, c.args, program);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

// Mid-Range ignores the two low bits of the opcode byte in movlw, so 0x3205 lists as movlw 0x5,
// just as 0x3005 would.
const std::string listing = "   0:\tmovlw 0x55\n   1:\tgoto 0x005\n   2:\tmovlw 0x5\n"
                            "   3:\tmovlw 0xA\n";

// The enhanced branch at 2 shows how a target is counted: the next address, 3, plus 5 gives 8. A
// prefix may have 7 characters, and the eighth is refused. The failure cases carry a second
// mistake that would be found later, and the expected message shows which comes first: "-a x" with
// a missing file reports the file, and "-a pic18 -t y" reports the architecture.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(
        commandCase{"Defaults", {"prog"}, listing, "", 0},
        commandCase{"StandardInput", {"-"}, listing, "", 0},
        commandCase{"OutputToStandardOutputByDash", {"-o", "-", "prog"}, listing, "", 0},
        commandCase{"ASecondOperandIsIgnored", {"prog", "missing"}, listing, "", 0},
        commandCase{"NoAddresses", {"--no-addresses", "prog"},
                    "movlw 0x55\ngoto 0x005\nmovlw 0x5\nmovlw 0xA\n", "", 0},
        commandCase{"NoAddressesWithOriginalOpcodes", {"--no-addresses", "--original", "prog"},
                    "30 55\t\tmovlw 0x55\n28 05\t\tgoto 0x005\n32 05\t\tmovlw 0x5\n"
                    "30 0A\t\tmovlw 0xA\n",
                    "", 0},
        commandCase{"EnhancedWithDestinationComments", {"-a", "Enhanced", "prog"},
                    "   0:\tmovlw 0x55\n   1:\tgoto 0x005\n   2:\tbra .+5  \t; 0x8\n"
                    "   3:\tmovlw 0xA\n",
                    "", 0},
        commandCase{"NoDestinationComments", {"--no-destination-comments", "-a", "ENHANCED", "prog"},
                    "   0:\tmovlw 0x55\n   1:\tgoto 0x005\n   2:\tbra .+5\n   3:\tmovlw 0xA\n", "",
                    0},
        commandCase{"LabelModeWithEnhancedBranch", {"-l", "L", "-a", "enhanced", "prog"},
                    "\norg 0x000\nL000\tmovlw 0x55\nL001\tgoto L005\nL002\tbra L008  \t; 0x8\n"
                    "L003\tmovlw 0xA\nend\n",
                    "", 0},
        commandCase{"LabelModeWithAnEmptyPrefix", {"--address-label=", "prog"},
                    "\norg 0x000\n000\tmovlw 0x55\n001\tgoto 005\n002\tmovlw 0x5\n"
                    "003\tmovlw 0xA\nend\n",
                    "", 0},
        commandCase{"LiteralsInBinary", {"--literal-bin", "prog"},
                    "   0:\tmovlw b'01010101'\n   1:\tgoto 0x005\n   2:\tmovlw b'00000101'\n"
                    "   3:\tmovlw b'00001010'\n",
                    "", 0},
        commandCase{"TheLastLiteralOptionWins", {"--literal-bin", "--literal-dec", "--literal-hex",
                                                 "prog"},
                    listing, "", 0},
        commandCase{"LiteralsInDecimalWithCharacters", {"--literal-dec", "--literal-ascii", "prog"},
                    "   0:\tmovlw 85 \t; 'U'\n   1:\tgoto 0x005\n   2:\tmovlw 5 \t; '\\x05'\n"
                    "   3:\tmovlw 10 \t; '\\n'\n",
                    "", 0},
        commandCase{"TypeAndArchitectureInAnyCase", {"-t", "IHex", "-a", "MidRange", "prog"},
                    listing, "", 0},
        commandCase{"GivenTypeSkipsDetection", {"-t", "ihex", "comment"}, "",
                    "Invalid Intel HEX formatted file!\n", 1},
        commandCase{"AnEmptyTypeMeansDetection", {"-t", "", "lower"}, "", noFileType, 1},
        commandCase{"Help", {"-o", "/nonexistent/out", "-h", "prog"}, "", usage, 0},
        commandCase{"Version", {"--version"}, "", version, 0},
        commandCase{"UnrecognizedOption", {"--bogus", "prog"}, usage,
                    "kestavo: unrecognized option '--bogus'\n", 1},
        commandCase{"MissingOptionArgument", {"prog", "-a"}, usage,
                    "kestavo: option requires an argument -- 'a'\n", 1},
        commandCase{"LabelPrefixTooLong", {"-l", "ABCDEFGH", "prog"}, "",
                    "Error: Address label prefix is longer than 7 characters.\n", 1},
        commandCase{"SevenCharacterPrefix", {"-l", "ABCDEFG", "-t", "ihex", "-"},
                    "\norg 0x000\nABCDEFG000\tmovlw 0x55\nABCDEFG001\tgoto ABCDEFG005\n"
                    "ABCDEFG002\tmovlw 0x5\nABCDEFG003\tmovlw 0xA\nend\n",
                    "", 0},
        // Failures in their order: output, operand, input file, detection, arch, type.
        commandCase{"OutputFileCannotBeOpened", {"-o", "/nonexistent/out", "-a", "x", "-t", "y"}, "",
                    "Error: Cannot open output file for writing: No such file or directory\n", 1},
        commandCase{"NoFileOperand", {"-a", "x"}, "",
                    "Error: No program file specified! Use - for standard input.\n\n" + usage, 1},
        commandCase{"InputFileCannotBeOpened", {"-a", "x", "missing"}, "",
                    "Error: Cannot open program file for disassembly: No such file or directory\n",
                    1},
        commandCase{"FirstCharacterUnknownBeforeArchitecture", {"-a", "x", "comment"}, "", noFileType,
                    1},
        commandCase{"LowerCaseSIsNotDetected", {"lower"}, "", noFileType, 1},
        commandCase{"EmptyInputIsNotDetected", {"empty"}, "", noFileType, 1},
        commandCase{"UnknownArchitecture", {"-a", "pic18", "-t", "y", "prog"}, "",
                    "Unknown 8-bit PIC architecture pic18.\n"
                    "See program help/usage for supported PIC architectures.\n",
                    1},
        commandCase{"UnknownFileType", {"-t", "srecordsrecord", "prog"}, "",
                    "Unknown file type srecordsrecord.\n"
                    "See program help/usage for supported file types.\n",
                    1},
        commandCase{"ArchitectureNameTooLongIsNamedInFull", {"-a", "enhancedx", "prog"}, "",
                    "Unknown 8-bit PIC architecture enhancedx.\n"
                    "See program help/usage for supported PIC architectures.\n",
                    1},
        commandCase{"UnwritableOutput", {"-o", "/dev/full", "prog"}, "",
                    "Error writing formatted disassembly to file!\n", 1}),
    [](const testing::TestParamInfo<commandCase> &info) { return std::string(info.param.name); });

TEST(CommandLine, NoArgumentsAtAll) {
    scratchFolder folder;
    // No operand is not taken as standard input; that has to be asked for with "-".
    kestavoRun run = runKestavo(folder, {});
    EXPECT_EQ(run.out, "");
    // The message, a blank line, then the usage, all on standard error.
    EXPECT_EQ(run.err, "Error: No program file specified! Use - for standard input.\n\n" + usage);
    EXPECT_EQ(run.status, 1);
}

TEST(CommandLine, UsageNamesTheProgramAsItWasStarted) {
    scratchFolder folder;
    // The third argument is the text for standard input, empty here, and the fourth is the name
    // the program is started by.
    kestavoRun run = runKestavo(folder, {"-h"}, "", "/usr/local/bin/kestavo");
    // The name appears as given, path included, and is not cut down to its last part.
    EXPECT_EQ(run.err, "Usage: /usr/local/bin/kestavo" + usageAfterName);
    EXPECT_EQ(run.out, "");
}

TEST(CommandLine, OutputFileSequences) {
    // One folder for all the runs below. Each run writes to names of its own, a.asm to e.asm, so
    // that no result can come from an earlier run.
    scratchFolder folder;
    writeFile(folder.path / "prog", program);

    // A file, then -o -: the listing still goes to the file.
    kestavoRun run = runKestavo(folder, {"-o", "a.asm", "-o", "-", "prog"});
    EXPECT_EQ(run.out, "");
    // Once a file has been chosen, "-" does not lead back to standard output; alone, as in
    // OutputToStandardOutputByDash, it means just that.
    EXPECT_EQ(readFile(folder.path / "a.asm"), listing);

    // An unopenable file, then a good one: the good one, and no word about the first.
    run = runKestavo(folder, {"-o", "/nonexistent/out", "-o", "b.asm", "prog"});
    // The same unopenable path is an error when nothing better follows it, as in
    // OutputFileCannotBeOpened.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(folder.path / "b.asm"), listing);

    // Two files: the first is created (or emptied) and receives nothing.
    writeFile(folder.path / "c.asm", "old");
    run = runKestavo(folder, {"-o", "c.asm", "-o", "d.asm", "prog"});
    EXPECT_EQ(readFile(folder.path / "c.asm"), "");
    EXPECT_EQ(readFile(folder.path / "d.asm"), listing);

    // A file, then -v: the file is emptied and stays empty.
    writeFile(folder.path / "e.asm", "old");
    // -o takes effect as soon as it is read, before -v ends the run, so asking for the version
    // still costs the file its contents.
    run = runKestavo(folder, {"-o", "e.asm", "-v", "prog"});
    EXPECT_EQ(run.err, version);
    EXPECT_EQ(run.status, 0);
    // Asked separately, so that the empty text below speaks of a file that was emptied and not of
    // one that is gone.
    EXPECT_TRUE(std::filesystem::exists(folder.path / "e.asm"));
    EXPECT_EQ(readFile(folder.path / "e.asm"), "");
}

// A listing larger than the output buffer fails in the middle of the run, not only when
// the output is closed: the failure is reported once, and the run ends there.
TEST(CommandLine, AWriteFailureMidListingIsReportedOnce) {
    scratchFolder folder;
    std::string image;
    // 0x8000 bytes in records of 16 make 2048 records of eight words, 16384 in all. Each word is
    // 0x0008, a return, and lists as one line, so even at ten characters a line the listing passes
    // 160000 bytes.
    for (unsigned address = 0; address < 0x8000; address += 16)
        image += ihexLine(0, address, {0x08, 0, 0x08, 0, 0x08, 0, 0x08, 0, 0x08, 0, 0x08, 0,
                                       0x08, 0, 0x08, 0});
    writeFile(folder.path / "big", image);
    // Opening /dev/full works and writing to it fails for lack of space, so the error first
    // appears when buffered text is passed on.
    kestavoRun run = runKestavo(folder, {"-o", "/dev/full", "big"});
    EXPECT_EQ(run.out, "");
    // Compared as a whole, so a second report, from a later line or from closing the file, would
    // fail here.
    EXPECT_EQ(run.err, "Error writing formatted disassembly to file!\n");
    EXPECT_EQ(run.status, 1);
}

TEST(CommandLine, ExampleProgramListsAsCommitted) {
    scratchFolder folder;
    // The directory comes from the build as a string literal and is joined to the rest at compile
    // time. It must hold from the scratch folder too, where the program runs, and not just from
    // the folder of the test, where readFile uses it.
    kestavoRun run = runKestavo(folder, {KESTAVO_TEST_DATA_DIR "/../examples/blink.hex"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // The expected text is a file kept beside the example, so a wanted change to the listing's
    // form means renewing blink.dis as well.
    EXPECT_EQ(run.out, readFile(KESTAVO_TEST_DATA_DIR "/../examples/blink.dis"));
}

} // namespace
