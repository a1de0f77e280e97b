// The command line, end to end: options, streams, failures in their order, exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_kestavo.h"

namespace {

// The usage text from just after the program's name. The name is left out because the program
// prints the one it was started under, and UsageNamesTheProgramAsItWasStarted puts a full path in
// front of the same text. The comparison is byte for byte, so the tabs, the space before a tab and
// the space before a line feed belong to the expectation: a changed option needs the same bytes
// here.
const std::string usageAfterName =
    " <option(s)> <file>\n"
    " Disassembles PIC program file <file>. Use - for standard input.\n"
    " Written by the Kestavo developers <kestavo-devel@example.org>.\n"
    "\n"
    " Additional Options:\n"
    "  -o, --out-file <output file>\tWrite to output file instead of standard output.\n"
    "  -a, --arch <architecture>\tSpecify the 8-bit PIC architecture to use\n"
    "\t\t\t\tduring disassembly.\n"
    "  -p, --processor <name>\tSpecify the PIC processor: it selects the\n"
    "\t\t\t\tarchitecture, and a label-mode listing starts\n"
    "\t\t\t\twith the lines gpasm needs to assemble it.\n"
    "  --list-processors\t\tList the known processor names.\n"
    "  -n, --names\t\t\tName the registers that are the same in every\n"
    "\t\t\t\tbank, their bits, and the settings of the\n"
    "\t\t\t\tconfiguration words (needs -p).\n"
    "  --include <file>\t\tRead the device's names from this include\n"
    "\t\t\t\tfile, not from p<processor>.inc in gputils'\n"
    "\t\t\t\theader folder.\n"
    "  -f, --trace\t\t\tFollow the program from its entry points: words\n"
    "\t\t\t\tnot reached, true targets, subroutines, tables.\n"
    "  --entry <address>\t\tWith --trace, one more entry point.\n"
    "  --symbols <file>\t\tWith --trace, read names, entries, code and data\n"
    "\t\t\t\tranges and comments from this symbols file.\n"
    "  --write-symbols <file>\tWith --trace, write what the run found and used\n"
    "\t\t\t\tas a symbols file.\n"
    "  --json\t\t\tWrite the listing as JSON Lines: one object a\n"
    "\t\t\t\tline, with its text and what it stands for.\n"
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
    "  Baseline extended\t\tbaseline-extended\n"
    "  Mid-Range\t\t\tmidrange (default)\n"
    "  Enhanced Mid-Range\t\tenhanced\n"
    "  Enhanced Mid-Range 64 banks\tenhanced64\n"
    "  PIC18\t\t\t\tpic18\n"
    "  PIC18 extended\t\tpic18-extended\n"
    "\n"
    "Supported file types:\n"
    "  Intel HEX8 \t\t\tihex\n"
    "  Motorola S-Record \t\tsrecord\n"
    "\n";
// Built from usageAfterName, which has to stay above it: strings at namespace scope are
// initialized in the order they are written. Where the text goes depends on the case: -h puts it
// on standard error with status 0, a bad option puts it on standard output with the complaint on
// standard error, and a missing operand puts it on standard error below the error line.
const std::string usage = "Usage: kestavo" + usageAfterName;
// Expected on standard error with status 0, like the text of -h; standard output stays empty.
const std::string version = "Kestavo version 1.3 - 04/03/2011.\n"
                            "Written by the Kestavo developers <kestavo-devel@example.org>.\n";

// movlw 0x55; goto 5; 0x3205 (movlw 5, or in Enhanced Mid-Range bra .+5); movlw 0x0A
const std::string program = ":080000005530052805320A30D5\n:00000001FF\n";
// movlb 0 and movlb 63 of the 64-bank parts (0x0140, 0x017F); 0x0120 and 0x0100, clrw as
// some compilers write it.
const std::string banks = ":0800000040017F012001000115\n:00000001FF\n";
// movlb 0, movlb 7, return, retfie of the extended Baseline set.
const std::string returns = ":08000000100017001E001F0094\n:00000001FF\n";
// Comes ahead of the listing's blank line and org, and only where -p and -l are given together:
// ProcessorSelectsTheSetOnly has -p alone and expects the bare listing. The errorlevel line is not
// the same for all sets. It has -224 here and in the enhanced header, but the cases for extended
// Baseline and PIC18 spell out a header without it.
const std::string midrangeHeader =
    "\tprocessor 16f877a\n\tradix dec\n\terrorlevel -205, -220, -224\n";
// Shared by the enhanced and the 64-bank devices. The processor line is left to the case, since it
// names the device: "\tprocessor 16f1939\n" goes in front for one and "\tprocessor 16f18877\n" for
// the other. The four equ lines stand after errorlevel and before the blank line that opens the
// listing.
const std::string enhancedHeaderAfterProcessor =
    "\tradix dec\n\terrorlevel -205, -220, -224\nINDF0\tequ 0\nINDF1\tequ 1\nFSR0\tequ 4\n"
    "FSR1\tequ 6\n";
// Also expected where -a names an unknown architecture too, which shows that the processor is
// looked up first and that the run stops at the first failure.
const std::string unknownProcessor =
    "Unknown PIC processor 16f999.\n"
    "See kestavo --list-processors for the known processor names.\n";
// The first line says what failed, the second gives the file and the system's reason. The name
// missing is part of the text, so it serves only cases whose operand is missing, a file that the
// test does not create.
const std::string noInput =
    "Error: Cannot open program file for disassembly: No such file or directory\n"
    "kestavo: missing: No such file or directory\n";
// The folder of the path must not exist on the machine that runs the tests. The same path also
// stands in cases that expect another message or none, where it shows that the output was not
// opened before the earlier step ended the run.
const std::string noOutputDirectory =
    "Error: Cannot open output file for writing: No such file or directory\n"
    "kestavo: /nonexistent/out: No such file or directory\n";
// Names the first operand too many and no other: with prog, missing and other on the command line
// the text is still this one.
const std::string extraOperand = "kestavo: extra operand 'missing'\n"
                                 "Try 'kestavo --help' for more information.\n";
// The messages of an input whose type is not recognized; where and why it was not.
std::string noFileType(const std::string &where) {
    // The argument is the place and the reason without a line feed, which is added here. For
    // example "empty:1: the input is empty" gives the two fixed lines and then "kestavo: empty:1:
    // the input is empty".
    return "Unable to auto-recognize file type by first character.\n"
           "Please specify file type with -t,--file-type option.\n"
           "kestavo: " +
           where + "\n";
}
// Starts with a space because it follows the quoted character, as in "in:1: 'h'" + startsNeither.
// A hint about the input, where there is one, is appended behind it and brings its own "; ".
const std::string startsNeither = " starts neither an Intel HEX record (':') nor an S-Record ('S')";

// One run of the program: its arguments and the exact text and status it must give. The cases are
// written as aggregates, so the order of the fields is the order of the values in the list below,
// and a field added in the middle shifts the values after it.
struct commandCase {
    // Becomes the last part of the test's name through the lambda at the end of the list, so it
    // must be unique within that list and made of letters, digits or underscores, as GoogleTest
    // requires.
    const char *name;
    // The arguments after the program's own name. File names are relative to the scratch folder,
    // which the test fills before the run.
    std::vector<std::string> args;
    // Standard output in full. It can be filled in a failing case too: after an unrecognized
    // option it holds the usage text.
    std::string out;
    // Standard error in full; an empty string demands that nothing was written there, so an
    // unexpected warning fails the case.
    std::string err;
    // 0 for a finished listing, for help and for the version; 1 for the failures listed here.
    int status;
};

// GoogleTest finds this overload through the namespace of commandCase and prints the name with a
// failed case. Without it the report would show the raw bytes of the struct. It has to stay in the
// same namespace as the type.
void PrintTo(const commandCase &c, std::ostream *os) {
    *os << c.name;
}

// Carries the parameter only; the files are made in the test body, so each case gets a fresh
// folder. The plain TEST(CommandLine, ...) tests further down do not use this class. They register
// under CommandLine, while the cases here register under Options/CommandLine, so the two groups
// stand side by side.
class CommandLine : public testing::TestWithParam<commandCase> {};

// Every case finds the file prog (the program above) in its working folder, and the same
// text on standard input.
TEST_P(CommandLine, WritesExactlyThis) {
    // The reference is to the parameter that GoogleTest holds for the duration of the test, so
    // nothing is copied.
    const commandCase &c = GetParam();
    scratchFolder folder;
    // The same four words serve several instruction sets. Baseline has 12-bit words, so 0x3055 and
    // the others come out as data. PIC18 counts addresses in bytes, so the lines are 0, 2, 4 and
    // 6, and 0x3055 reads as rrcf 0x55, W, A, while 0x3205 has the destination bit set and reads
    // as rrcf 0x05, F, A.
    writeFile(folder.path / "prog", program);
    // Opens and reads well but starts with '#': detection refuses it, and with -t ihex the reader
    // refuses the line instead, which separates the two messages.
    writeFile(folder.path / "comment", "# not a hex file\n");
    // A termination record but for its small 's'. Detection takes the capital letter only and adds
    // a hint about it.
    writeFile(folder.path / "lower", "s9030000FC\n");
    // No bytes at all, so detection has no first character to name and says that the input is
    // empty.
    writeFile(folder.path / "empty", "");
    // The 64-bank set reads movlb from 0x0140 up, so 0x017F is 0x0140 + 63 and lists as movlb
    // 0x3F. The 32-bank set reads the same four words as clrw. With labels the last two become
    // data with clrw in a comment, since assembling clrw again need not give back 0x0120 or
    // 0x0100.
    writeFile(folder.path / "banks", banks);
    // Words that only the extended Baseline set knows: 0x0010 and 0x0017 are movlb 0 and 7 there,
    // and plain Baseline lists all four as data, from 0x010 to 0x01F.
    writeFile(folder.path / "returns", returns);
    // A directory can be opened for reading, but reading from it fails. That gives a read error
    // apart from the open error of a missing file.
    std::filesystem::create_directory(folder.path / "folder");
    // The program's text also goes to standard input, so a case with "-" expects the same listing
    // as one with prog.
    kestavoRun run = runKestavo(folder, c.args, program);
    // The three checks do not stop the test, so a failure shows the output, the messages and the
    // status together.
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

// The program in the default set, Mid-Range. 0x2805 is goto with address 5, shown as 0x005. 0x3205
// reads as movlw 0x5 because two bits of movlw's opcode are ignored there; an assembler writes
// 0x3005 for it. That is why the label-mode cases expect "data 0x3205" with movlw 0x5 in a
// comment: assembling the listing must give the same word.
const std::string listing = "   0:\tmovlw 0x55\n   1:\tgoto 0x005\n   2:\tmovlw 0x5\n"
                            "   3:\tmovlw 0xA\n";

// Where several things are wrong, the expected message shows which check runs first: a processor
// comes after detection and before the architecture. The enhanced cases read 0x3205 at address 2
// as a branch of +5, counted from the next word, so the comment and the label are 2 + 1 + 5 = 8.
// An address that is a target but outside the listing, such as 5 or 8, gets an equ line before
// end. The lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(
        commandCase{"Defaults", {"prog"}, listing, "", 0},
        commandCase{"StandardInput", {"-"}, listing, "", 0},
        commandCase{"OutputToStandardOutputByDash", {"-o", "-", "prog"}, listing, "", 0},
        commandCase{"NoAddresses",
                    {"--no-addresses", "prog"},
                    "movlw 0x55\ngoto 0x005\nmovlw 0x5\nmovlw 0xA\n",
                    "",
                    0},
        commandCase{"NoAddressesWithOriginalOpcodes",
                    {"--no-addresses", "--original", "prog"},
                    "30 55\t\tmovlw 0x55\n28 05\t\tgoto 0x005\n32 05\t\tmovlw 0x5\n"
                    "30 0A\t\tmovlw 0xA\n",
                    "",
                    0},
        commandCase{"EnhancedWithDestinationComments",
                    {"-a", "Enhanced", "prog"},
                    "   0:\tmovlw 0x55\n   1:\tgoto 0x005\n   2:\tbra .+5  \t; 0x8\n"
                    "   3:\tmovlw 0xA\n",
                    "",
                    0},
        commandCase{"NoDestinationComments",
                    {"--no-destination-comments", "-a", "ENHANCED", "prog"},
                    "   0:\tmovlw 0x55\n   1:\tgoto 0x005\n   2:\tbra .+5\n   3:\tmovlw 0xA\n",
                    "",
                    0},
        commandCase{"LabelModeWithEnhancedBranch",
                    {"-l", "L", "-a", "enhanced", "prog"},
                    "\norg 0x000\nL000\tmovlw 0x55\nL001\tgoto L005\nL002\tbra L008  \t; 0x8\n"
                    "L003\tmovlw 0xA\nL005\tequ 0x005\nL008\tequ 0x008\nend\n",
                    "",
                    0},
        commandCase{"LabelModeWithAnEmptyPrefix",
                    {"--address-label=", "prog"},
                    "\norg 0x000\n000\tmovlw 0x55\n001\tgoto 005\n002\tdata 0x3205\t; movlw 0x5\n"
                    "003\tmovlw 0xA\n005\tequ 0x005\nend\n",
                    "",
                    0},
        commandCase{"LiteralsInBinary",
                    {"--literal-bin", "prog"},
                    "   0:\tmovlw b'01010101'\n   1:\tgoto 0x005\n   2:\tmovlw b'00000101'\n"
                    "   3:\tmovlw b'00001010'\n",
                    "",
                    0},
        commandCase{"TheLastLiteralOptionWins",
                    {"--literal-bin", "--literal-dec", "--literal-hex", "prog"},
                    listing,
                    "",
                    0},
        commandCase{"LiteralsInDecimalWithCharacters",
                    {"--literal-dec", "--literal-ascii", "prog"},
                    "   0:\tmovlw 85 \t; 'U'\n   1:\tgoto 0x005\n   2:\tmovlw 5 \t; '\\x05'\n"
                    "   3:\tmovlw 10 \t; '\\n'\n",
                    "",
                    0},
        commandCase{"TypeAndArchitectureInAnyCase",
                    {"-t", "IHex", "-a", "MidRange", "prog"},
                    listing,
                    "",
                    0},
        commandCase{"GivenTypeSkipsDetection",
                    {"-t", "ihex", "comment"},
                    "",
                    "Invalid Intel HEX formatted file!\n"
                    "kestavo: comment:1: the line starts with '#', not with ':'\n",
                    1},
        commandCase{
            "AnEmptyTypeMeansDetection",
            {"-t", "", "lower"},
            "",
            noFileType("lower:1: 's'" + startsNeither + "; an S-Record starts with a capital 'S'"),
            1},
        commandCase{"Help", {"-o", "/nonexistent/out", "-h", "prog"}, "", usage, 0},
        commandCase{"Version", {"--version"}, "", version, 0},
        commandCase{"UnrecognizedOption",
                    {"--bogus", "prog"},
                    usage,
                    "kestavo: unrecognized option '--bogus'\n",
                    1},
        commandCase{"MissingOptionArgument",
                    {"prog", "-a"},
                    usage,
                    "kestavo: option requires an argument -- 'a'\n",
                    1},
        commandCase{"LabelPrefixTooLong",
                    {"-l", "ABCDEFGH", "prog"},
                    "",
                    "Error: Address label prefix is longer than 7 characters.\n",
                    1},
        commandCase{"SevenCharacterPrefix",
                    {"-l", "ABCDEFG", "-t", "ihex", "-"},
                    "\norg 0x000\nABCDEFG000\tmovlw 0x55\nABCDEFG001\tgoto ABCDEFG005\n"
                    "ABCDEFG002\tdata 0x3205\t; movlw 0x5\nABCDEFG003\tmovlw 0xA\n"
                    "ABCDEFG005\tequ 0x005\nend\n",
                    "",
                    0},
        // Failures in their order: operand, input file, reading, detection, arch, type, output.
        commandCase{"NoFileOperand",
                    {"-o", "/nonexistent/out", "-a", "x"},
                    "",
                    "Error: No program file specified! Use - for standard input.\n\n" + usage,
                    1},
        // One program file: a second operand is refused before any file is opened.
        commandCase{"ASecondOperandIsRefused", {"prog", "missing"}, "", extraOperand, 1},
        commandCase{"AnExtraOperandBeforeAMissingInput",
                    {"-a", "x", "nosuch", "missing"},
                    "",
                    "kestavo: extra operand 'missing'\n"
                    "Try 'kestavo --help' for more information.\n",
                    1},
        commandCase{
            "OnlyTheFirstExtraOperandIsNamed", {"prog", "missing", "other"}, "", extraOperand, 1},
        commandCase{"AnOperandAfterDoubleDashIsAnOperandToo",
                    {"prog", "--", "missing"},
                    "",
                    extraOperand,
                    1},
        commandCase{"InputFileCannotBeOpened", {"-a", "x", "missing"}, "", noInput, 1},
        commandCase{"AnEmptyInputNameIsShownQuoted",
                    {""},
                    "",
                    "Error: Cannot open program file for disassembly: No such file or directory\n"
                    "kestavo: '': No such file or directory\n",
                    1},

        commandCase{"FirstCharacterUnknownBeforeArchitecture",
                    {"-a", "x", "comment"},
                    "",
                    noFileType("comment:1: '#'" + startsNeither),
                    1},
        commandCase{
            "LowerCaseSIsNotDetected",
            {"lower"},
            "",
            noFileType("lower:1: 's'" + startsNeither + "; an S-Record starts with a capital 'S'"),
            1},
        commandCase{
            "EmptyInputIsNotDetected", {"empty"}, "", noFileType("empty:1: the input is empty"), 1},
        commandCase{"UnknownArchitecture",
                    {"-a", "pic24", "-t", "y", "prog"},
                    "",
                    "Unknown 8-bit PIC architecture pic24.\n"
                    "See program help/usage for supported PIC architectures.\n",
                    1},
        commandCase{"UnknownFileType",
                    {"-o", "/nonexistent/out", "-t", "srecordsrecord", "prog"},
                    "",
                    "Unknown file type srecordsrecord.\n"
                    "See program help/usage for supported file types.\n",
                    1},
        commandCase{"OutputFileCannotBeOpened",
                    {"-o", "/nonexistent/out", "prog"},
                    "",
                    noOutputDirectory,
                    1},
        commandCase{"ADirectoryIsAReadError",
                    {"-a", "x", "folder"},
                    "",
                    "Error: Cannot read program file folder: Is a directory\n"
                    "kestavo: folder:1: Is a directory\n",
                    1},
        commandCase{"ADirectoryIsAReadErrorOfTheDriverWithAType",
                    {"-t", "srecord", "folder"},
                    "",
                    "Error reading Motorola S-Record formatted file: Is a directory\n"
                    "kestavo: folder:1: Is a directory\n",
                    1},
        commandCase{"ArchitectureNameTooLongIsNamedInFull",
                    {"-a", "enhancedx", "prog"},
                    "",
                    "Unknown 8-bit PIC architecture enhancedx.\n"
                    "See program help/usage for supported PIC architectures.\n",
                    1},
        commandCase{"UnwritableOutput",
                    {"-o", "/dev/full", "prog"},
                    "",
                    "Error writing formatted disassembly to file!\n",
                    1},
        // -p: the device selects the set; its header only in label mode.
        commandCase{"ProcessorSelectsTheSetOnly", {"-p", "16f877a", "prog"}, listing, "", 0},
        commandCase{"ProcessorInLabelModeWritesItsHeader",
                    {"-p", "PIC16F877A", "-l", "L", "prog"},
                    midrangeHeader +
                        "\norg 0x000\nL000\tmovlw 0x55\nL001\tgoto L005\n"
                        "L002\tdata 0x3205\t; movlw 0x5\nL003\tmovlw 0xA\nL005\tequ 0x005\nend\n",
                    "",
                    0},
        commandCase{"ProcessorWithPrefixSelectsBaseline",
                    {"-p", "p16F57", "prog"},
                    "   0:\tdata 0x3055\n   1:\tdata 0x2805\n   2:\tdata 0x3205\n"
                    "   3:\tdata 0x300A\n",
                    "",
                    0},
        commandCase{"EnhancedProcessorInLabelMode",
                    {"--processor=pic16f1939", "-l", "L", "prog"},
                    "\tprocessor 16f1939\n" + enhancedHeaderAfterProcessor +
                        "\norg 0x000\nL000\tmovlw 0x55\nL001\tgoto L005\nL002\tbra L008  \t; 0x8\n"
                        "L003\tmovlw 0xA\nL005\tequ 0x005\nL008\tequ 0x008\nend\n",
                    "",
                    0},
        commandCase{"ProcessorWithBanks64",
                    {"-p", "16f18877", "-l", "L", "banks"},
                    "\tprocessor 16f18877\n" + enhancedHeaderAfterProcessor +
                        "\norg 0x000\nL000\tmovlb 0x0\nL001\tmovlb 0x3F\n"
                        "L002\tdata 0x120\t; clrw \nL003\tdata 0x100\t; clrw \nend\n",
                    "",
                    0},
        commandCase{"Banks64WithoutLabels",
                    {"-a", "Enhanced64", "banks"},
                    "   0:\tmovlb 0x0\n   1:\tmovlb 0x3F\n   2:\tclrw \n   3:\tclrw \n",
                    "",
                    0},
        commandCase{"Banks32SeeNoMovlb",
                    {"-a", "enhanced", "banks"},
                    "   0:\tclrw \n   1:\tclrw \n   2:\tclrw \n   3:\tclrw \n",
                    "",
                    0},
        commandCase{"ExtendedBaselineProcessorSelectsItsSet",
                    {"-p", "16f527", "returns"},
                    "   0:\tmovlb 0x0\n   1:\tmovlb 0x7\n   2:\treturn \n   3:\tretfie \n",
                    "",
                    0},
        commandCase{"ExtendedBaselineProcessorInLabelMode",
                    {"-p", "16f570", "-l", "L", "returns"},
                    "\tprocessor 16f570\n\tradix dec\n\terrorlevel -205, -220\n"
                    "\norg 0x000\nL000\tmovlb 0x0\nL001\tmovlb 0x7\nL002\treturn \n"
                    "L003\tretfie \nend\n",
                    "",
                    0},
        commandCase{"BaselineSeesNoMovlbReturnOrRetfie",
                    {"-a", "baseline", "returns"},
                    "   0:\tdata 0x010\n   1:\tdata 0x017\n   2:\tdata 0x01E\n   3:\tdata 0x01F\n",
                    "",
                    0},
        commandCase{"BaselineContradictsAnExtendedBaselineProcessor",
                    {"-p", "12f529t39a", "-a", "baseline", "returns"},
                    "",
                    "Architecture baseline does not fit processor 12f529t39a, which runs "
                    "baseline-extended.\n"
                    "Leave out -a, or give the processor's own architecture.\n",
                    1},
        commandCase{"ArchitectureOfTheProcessorIsAccepted",
                    {"-p", "16f1939", "-a", "ENHANCED", "--original", "prog"},
                    "   0:\t30 55\t\tmovlw 0x55\n   1:\t28 05\t\tgoto 0x005\n"
                    "   2:\t32 05\t\tbra .+5  \t; 0x8\n   3:\t30 0A\t\tmovlw 0xA\n",
                    "",
                    0},
        commandCase{"ArchitectureContradictsTheProcessor",
                    {"-p", "16f877a", "-a", "baseline", "prog"},
                    "",
                    "Architecture baseline does not fit processor 16f877a, which runs midrange.\n"
                    "Leave out -a, or give the processor's own architecture.\n",
                    1},
        commandCase{"Enhanced64ContradictsA32BankProcessor",
                    {"-p", "16f1939", "-a", "enhanced64", "prog"},
                    "",
                    "Architecture enhanced64 does not fit processor 16f1939, which runs enhanced.\n"
                    "Leave out -a, or give the processor's own architecture.\n",
                    1},
        commandCase{
            "EnhancedContradictsA64BankProcessor",
            {"-p", "16f18446", "-a", "enhanced", "prog"},
            "",
            "Architecture enhanced does not fit processor 16f18446, which runs enhanced64.\n"
            "Leave out -a, or give the processor's own architecture.\n",
            1},
        commandCase{
            "UnknownProcessor", {"-p", "16f999", "-l", "L", "prog"}, "", unknownProcessor, 1},
        commandCase{"UnknownProcessorBeforeUnknownArchitecture",
                    {"-p", "16f999", "-a", "x", "prog"},
                    "",
                    unknownProcessor,
                    1},
        commandCase{"FirstCharacterUnknownBeforeProcessor",
                    {"-p", "16f999", "comment"},
                    "",
                    noFileType("comment:1: '#'" + startsNeither),
                    1},
        // A PIC18 device selects the standard set; the extended set where -a asks for it
        // and the device has it, with gpasm's "list pe=" in the header.
        commandCase{"PIC18ProcessorSelectsTheStandardSet",
                    {"-p", "18f452", "prog"},
                    "   0:\trrcf 0x55, W, A\n   2:\tincf 0x05, W, A\n   4:\trrcf 0x05, F, A\n"
                    "   6:\trrcf 0x0A, W, A\n",
                    "",
                    0},
        commandCase{
            "PIC18ProcessorInLabelMode",
            {"-p", "18f45k22", "-l", "L", "prog"},
            "\tprocessor 18f45k22\n\tradix dec\n\terrorlevel -205, -220\n"
            "\norg 0x000\nL000\trrcf 0x55, W, A\nL002\tincf 0x05, W, A\nL004\trrcf 0x05, F, A\n"
            "L006\trrcf 0x0A, W, A\nend\n",
            "",
            0},
        commandCase{
            "PIC18ExtendedSetInLabelMode",
            {"-p", "18f45k22", "-a", "pic18-extended", "-l", "L", "prog"},
            "\tlist pe=18f45k22\n\tradix dec\n\terrorlevel -205, -220\n"
            "\norg 0x000\nL000\trrcf [0x55], W\nL002\tincf [0x05], W\nL004\trrcf [0x05], F\n"
            "L006\trrcf [0x0A], W\nend\n",
            "",
            0},
        commandCase{"ExtendedSetOnAPIC18WithoutIt",
                    {"-p", "18f452", "-a", "pic18-extended", "prog"},
                    "",
                    "Architecture pic18-extended does not fit processor 18f452, which runs pic18.\n"
                    "Leave out -a, or give the processor's own architecture.\n",
                    1},
        commandCase{"MidRangeContradictsAPIC18Processor",
                    {"-p", "18f4550", "-a", "midrange", "prog"},
                    "",
                    "Architecture midrange does not fit processor 18f4550, which runs pic18.\n"
                    "Leave out -a, or give the processor's own architecture.\n",
                    1},
        commandCase{"ProcessorWithoutItsName",
                    {"prog", "-p"},
                    usage,
                    "kestavo: option requires an argument -- 'p'\n",
                    1}),
    [](const testing::TestParamInfo<commandCase> &info) { return std::string(info.param.name); });

// ---- The start of the input: detection and the readers pass over the same lines, and
// the line numbers count as an editor counts lines ----

struct inputCase {
    // Used as the test's name by the lambda below, under the same rules as in commandCase.
    const char *name;
    std::vector<std::string> args; // "in" is the input as a file; "-" the same text
    // A std::string and not a character pointer, because some inputs hold a NUL: std::string(1,
    // '\0') is one byte long, while a literal converted to a string would stop before it.
    std::string input;
    // A failing run can still have output here: the listing is written as records are read, so the
    // lines before a bad record or a missing end are expected.
    std::string out;
    // The message counts lines from 1 and names the input as it was given: "in:" for the file,
    // "-:" for standard input.
    std::string err;
    // 1 also where the whole listing came out but the end record is missing.
    int status;
};

// Needed once more for this type: it makes a failed case print its name in place of the struct's
// bytes.
void PrintTo(const inputCase &c, std::ostream *os) {
    *os << c.name;
}

// The suite for inputs that differ in their first lines or in how they end. The files that
// CommandLine sets up are not made here; a case has its own input and nothing else.
class InputStart : public testing::TestWithParam<inputCase> {};

// The text is given both as the file in and on standard input, and the case picks one through its
// arguments. Either way the bytes are the same, so the two differ only in the name that the
// messages carry.
TEST_P(InputStart, WritesExactlyThis) {
    const inputCase &c = GetParam();
    scratchFolder folder;
    // Written first so that the file exists when the program starts, even for a case that reads
    // "-".
    writeFile(folder.path / "in", c.input);
    kestavoRun run = runKestavo(folder, c.args, c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

const std::string byteOrderMark = "\xEF\xBB\xBF";
// movlw 0x55 as an S1 record, and an S9 record.
const std::string sRecords = "S1050000553075\nS9030000FC\n";
// Stands alone as the first line of the message; the case adds "kestavo: ", the input's name, the
// line and noEndReason. The listing is complete by then, since only the end is missing.
const std::string ihexNoEnd = "Intel HEX formatted file ends without an end-of-file record!\n";
// The S-Record counterpart. Its second line is written out in the cases because it names the
// records that could have ended the input: S7, S8 or S9.
const std::string srecNoEnd = "Motorola S-Record formatted file ends without a termination "
                              "record!\n";
// Starts with the colon that follows the line number, as in "kestavo: in:1" + noEndReason. It fits
// Intel HEX input only.
const std::string noEndReason = ": the input ends without an end-of-file record\n";
// The first line for a record that is there but wrong; the second line gives the place and the
// reason, for example a checksum of 0xFE where the bytes 00, 00, 00 and 01 need 0xFF.
const std::string invalidIHex = "Invalid Intel HEX formatted file!\n";
// The first record of program, without its line feed.
const std::string firstRecord = ":080000005530052805320A30D5";

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputStart,
    testing::Values(
        // What the readers pass over, detection passes over too.
        inputCase{"ABlankLineAheadOfTheFirstRecord", {"in"}, "\n" + program, listing, "", 0},
        inputCase{
            "CRLFBlankLinesAheadOfTheFirstRecord", {"-"}, "\r\n\r\n" + program, listing, "", 0},
        inputCase{"AByteOrderMark", {"in"}, byteOrderMark + program, listing, "", 0},
        inputCase{"AByteOrderMarkWithAType",
                  {"-t", "ihex", "in"},
                  byteOrderMark + program,
                  listing,
                  "",
                  0},
        inputCase{"AByteOrderMarkThenABlankLine",
                  {"-"},
                  byteOrderMark + "\r\n" + program,
                  listing,
                  "",
                  0},
        inputCase{"AByteOrderMarkOnSRecords",
                  {"in"},
                  byteOrderMark + sRecords,
                  "   0:\tmovlw 0x55\n",
                  "",
                  0},
        // A byte-order mark belongs at the start only, for detection and reader alike.
        inputCase{"AByteOrderMarkAfterABlankLine",
                  {"in"},
                  "\n" + byteOrderMark + program,
                  "",
                  noFileType("in:2: '\\xEF'" + startsNeither),
                  1},
        inputCase{"AByteOrderMarkAfterABlankLineWithAType",
                  {"-t", "ihex", "in"},
                  "\n" + byteOrderMark + program,
                  "",
                  invalidIHex + "kestavo: in:2: the line starts with '\\xEF', not with ':'\n",
                  1},
        // The lines detection read are counted by the reader.
        inputCase{"LinesAfterBlankLinesAreCounted",
                  {"in"},
                  "\n\r\n" + firstRecord + "\n:00000001FE\n",
                  "   0:\tmovlw 0x55\n   1:\tgoto 0x005\n   2:\tmovlw 0x5\n   3:\tmovlw 0xA\n",
                  invalidIHex + "kestavo: in:4: checksum is 0xFE, the record needs 0xFF\n",
                  1},
        inputCase{"LinesAfterBlankLinesAreCountedWithAType",
                  {"-t", "IHEX", "-"},
                  "\n\r\n" + firstRecord + "\n:00000001FE\n",
                  "   0:\tmovlw 0x55\n   1:\tgoto 0x005\n   2:\tmovlw 0x5\n   3:\tmovlw 0xA\n",
                  invalidIHex + "kestavo: -:4: checksum is 0xFE, the record needs 0xFF\n",
                  1},
        // The line of an input that ends early is its last line: an editor's count.
        inputCase{"AnInputWithoutAFinalLineFeed",
                  {"in"},
                  firstRecord,
                  listing,
                  ihexNoEnd + "kestavo: in:1" + noEndReason,
                  1},
        inputCase{"AnInputWithAFinalLineFeed",
                  {"in"},
                  firstRecord + "\n",
                  listing,
                  ihexNoEnd + "kestavo: in:1" + noEndReason,
                  1},
        inputCase{"CRLFLines",
                  {"-"},
                  firstRecord + "\r\n" + firstRecord + "\r\n",
                  listing + listing,
                  ihexNoEnd + "kestavo: -:2" + noEndReason,
                  1},
        inputCase{"ABlankLastLine",
                  {"in"},
                  firstRecord + "\n\n",
                  listing,
                  ihexNoEnd + "kestavo: in:2" + noEndReason,
                  1},
        inputCase{"SRecordsWithoutAFinalLineFeed",
                  {"in"},
                  "S1050000553075",
                  "   0:\tmovlw 0x55\n",
                  srecNoEnd +
                      "kestavo: in:1: the input ends without a termination record (S7, S8 or S9)\n",
                  1},
        inputCase{"ANulWithAType",
                  {"-t", "ihex", "-"},
                  std::string(1, '\0'),
                  "",
                  ihexNoEnd + "kestavo: -:1" + noEndReason,
                  1},
        inputCase{"ANulAfterTheLastRecord",
                  {"in"},
                  firstRecord + "\n" + std::string(1, '\0'),
                  listing,
                  ihexNoEnd + "kestavo: in:2" + noEndReason,
                  1},
        inputCase{"AnEmptyInputWithAType",
                  {"-t", "srecord", "-"},
                  "",
                  "",
                  srecNoEnd +
                      "kestavo: -:1: the input ends without a termination record (S7, S8 or S9)\n",
                  1},
        inputCase{"BlankLinesOnlyWithAType",
                  {"-t", "ihex", "in"},
                  "\n\r\n\n",
                  "",
                  ihexNoEnd + "kestavo: in:3" + noEndReason,
                  1},
        // When detection fails: what it saw, and what the input looks like where that is
        // cheap to tell.
        inputCase{"BlankLinesOnly",
                  {"in"},
                  "\n\r\n\n",
                  "",
                  noFileType("in:3: the input holds only blank lines"),
                  1},
        inputCase{"AnEmptyInput", {"-"}, "", "", noFileType("-:1: the input is empty"), 1},
        inputCase{"AnAssemblySourceComment",
                  {"in"},
                  "; blink.asm\n\tlist p=16f84a\n",
                  "",
                  noFileType("in:1: ';'" + startsNeither + "; it looks like an assembly source"),
                  1},
        inputCase{
            "AnAssemblySourceDirective",
            {"in"},
            "\n\tLIST P=16F84A\n",
            "",
            noFileType("in:2: '\\x09'" + startsNeither + "; it looks like an assembly source"),
            1},
        inputCase{"AnAssemblySourceInclude",
                  {"-"},
                  "#include <p16f84a.inc>\r\n",
                  "",
                  noFileType("-:1: '#'" + startsNeither + "; it looks like an assembly source"),
                  1},
        inputCase{"AnIndentedInstructionIsNoSourceLine",
                  {"in"},
                  "\tmovlw 5\n",
                  "",
                  noFileType("in:1: '\\x09'" + startsNeither),
                  1},
        inputCase{"ABinaryFile",
                  {"in"},
                  "\x7F"
                  "ELF\x02\x01",
                  "",
                  noFileType("in:1: '\\x7F'" + startsNeither + "; it looks like a binary file"),
                  1},
        inputCase{"ANul",
                  {"-"},
                  std::string(1, '\0'),
                  "",
                  noFileType("-:1: '\\x00'" + startsNeither + "; it looks like a binary file"),
                  1},
        inputCase{"UTF16Text",
                  {"in"},
                  "\xFF\xFE:",
                  "",
                  noFileType("in:1: '\\xFF'" + startsNeither +
                             "; it looks like UTF-16 text, and the records are ASCII"),
                  1},
        inputCase{"PlainText", {"in"}, "hello\n", "", noFileType("in:1: 'h'" + startsNeither), 1},
        inputCase{"ACarriageReturnAloneStartsALine",
                  {"in"},
                  "\r" + program,
                  "",
                  noFileType("in:1: '\\x0D'" + startsNeither),
                  1},
        inputCase{"ACarriageReturnAloneStartsALineWithAType",
                  {"-t", "ihex", "in"},
                  "\r" + program,
                  "",
                  invalidIHex + "kestavo: in:1: the line starts with '\\x0D', not with ':'\n",
                  1}),
    [](const testing::TestParamInfo<inputCase> &info) { return std::string(info.param.name); });

// With no operand the program does not fall back to standard input; it fails just as the case
// NoFileOperand does, where options are present.
TEST(CommandLine, NoArgumentsAtAll) {
    scratchFolder folder;
    kestavoRun run = runKestavo(folder, {});
    EXPECT_EQ(run.out, "");
    // The error line, an empty line, then the usage, all on standard error, so that a redirected
    // standard output stays empty.
    EXPECT_EQ(run.err, "Error: No program file specified! Use - for standard input.\n\n" + usage);
    EXPECT_EQ(run.status, 1);
}

// The known names, one a line, on standard output, whatever follows on the command line.
TEST(CommandLine, ListProcessorsPrintsTheDeviceNames) {
    scratchFolder folder;
    // The unknown architecture and the missing file would each fail a normal run. Status 0 and an
    // empty standard error show that the option ends the run before either is looked at.
    kestavoRun run = runKestavo(folder, {"--list-processors", "-a", "x", "missing"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // Stops the test here, because back() on an empty string is undefined.
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. The
    // first name needs it: it has no line feed in front, unlike the names searched for below.
    EXPECT_EQ(run.out.rfind("10f200\n", 0), 0u) << "gpasm's order: the first name it lists";
    // The line feeds on both sides make each search match a whole line: without them "16f57" would
    // also be found inside 16f570.
    for (const char *name :
         {"\n12f675\n", "\n16f57\n", "\n16f877a\n", "\n16f1939\n", "\n16f18446\n", "\n18f452\n"})
        EXPECT_NE(run.out.find(name), std::string::npos) << name;
    // The program accepts pic16f877a as an argument, as the processor cases show, but the list
    // gives the short form.
    EXPECT_EQ(run.out.find("pic16f877a"), std::string::npos) << "names without their prefix";
}

// The names on a full device: the refused write is reported, and the run fails.
TEST(CommandLine, ListProcessorsOnAFullDeviceFails) {
    // The device refuses each write as if the disk were full. It is a Linux device, so the test is
    // skipped on a system without it.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    scratchFolder folder;
    const std::filesystem::path err = folder.path / ".stderr";
    // Goes through the shell because standard output itself has to be /dev/full, which leaves only
    // standard error to be caught in a file.
    const std::string command =
        std::string(KESTAVO_BINARY) + " --list-processors >/dev/full 2>" + err.string();
    // The value is a wait status, not the exit status; it has to be taken apart with the macros
    // below.
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only if the process ended by itself, so the test stops here if it
    // did not.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // One line only: the failure must not be reported again when the stream is closed.
    EXPECT_EQ(readFile(err), "Error writing the processor names!\n");
}

TEST(CommandLine, UsageNamesTheProgramAsItWasStarted) {
    scratchFolder folder;
    // The third argument is the text for standard input, empty here; the fourth is the name the
    // program is started under, which the usage must repeat with its folders.
    kestavoRun run = runKestavo(folder, {"-h"}, "", "/usr/local/bin/kestavo");
    EXPECT_EQ(run.err, "Usage: /usr/local/bin/kestavo" + usageAfterName);
    EXPECT_EQ(run.out, "");
}

// ---- -o: the output file is opened only when the listing starts ----

// A file in the scratch folder and what it holds; absent where it must not exist.
struct folderFile {
    // Relative to the scratch folder, like the names in the arguments.
    std::string name;
    // No value and an empty string are different demands: the first means that the file must not
    // have been created, the second that it exists and holds nothing.
    std::optional<std::string> text;
};

// One run with -o and the files it must leave behind. There is no field for standard output,
// because the test demands that it is empty in each case: a listing goes to the named file, and
// messages, help and version go to standard error.
struct outputCase {
    const char *name;
    std::vector<std::string> args;
    // Standard error in full, as in the other suites. It stays empty where an earlier -o named a
    // file that could not be opened but a later one replaced it.
    std::string err;
    int status;
    std::vector<folderFile> after; // what the files hold when the run is over
};

void PrintTo(const outputCase &c, std::ostream *os) {
    *os << c.name;
}

// The suite looks at what is on the disk after the run, so that an output opened too early shows
// as an emptied old.asm or as a new.asm that should not exist.
class OutputFile : public testing::TestWithParam<outputCase> {};

// Every case starts with prog (the program), old.asm holding "old", a hard link
// hard.hex and a symbolic link soft.hex to prog, and the program on standard input.
TEST_P(OutputFile, IsWrittenOnlyWhenTheListingStarts) {
    const outputCase &c = GetParam();
    scratchFolder folder;
    writeFile(folder.path / "prog", program);
    // Three letters that no listing gives. If the output were opened, and so emptied, before a
    // later check failed, this text would be gone.
    writeFile(folder.path / "old.asm", "old");
    // A second name for the same file with nothing in the path to show it. Refusing it as output
    // takes a comparison of the files themselves and not of their names.
    std::filesystem::create_hard_link(folder.path / "prog", folder.path / "hard.hex");
    // The target is relative to the folder that holds the link, so it leads to the scratch
    // folder's prog wherever the test itself runs.
    std::filesystem::create_symlink("prog", folder.path / "soft.hex");
    // The text given here is also in the scratch folder as .stdin, which the last case names as
    // its output file.
    kestavoRun run = runKestavo(folder, c.args, program);
    // Holds for "-o -" as well: after a file name the dash does not switch back to standard
    // output, and the listing still goes to the file.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    // A case with an empty list demands only the message and the status.
    for (const folderFile &file : c.after) {
        // Adds the file's name to a failure inside the loop, which would otherwise not tell which
        // file of the case was wrong.
        SCOPED_TRACE(file.name);
        // Reads the file through its name in the folder; for the refused cases this shows that the
        // program image still has its contents.
        if (file.text) {
            EXPECT_EQ(readFile(folder.path / file.name), *file.text);
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder.path / file.name));
        }
    }
}

// The empty name is shown as '' so that the line does not read as if the name had been forgotten.
// The same form is used for an empty input name.
const std::string emptyOutputName =
    "Error: Cannot open output file for writing: No such file or directory\n"
    "kestavo: '': No such file or directory\n";
// Used both where prog is input and output and where the input is soft.hex: the message gives the
// output's name as typed, not the input's.
const std::string refusedProg =
    "Error: Output file prog is the program file; it is not overwritten.\n";

// The last -o counts, and the file is opened only once the operands, the input, the architecture
// and the type have passed. So old.asm keeps its text when a later name replaces it or the run
// fails early. In "-o prog" without an operand the option takes the image's name, and prog must
// survive. The refused cases reach the same file by its own name, by "./", by a hard link, by a
// symbolic link and through standard input.
INSTANTIATE_TEST_SUITE_P(
    Options, OutputFile,
    testing::Values(
        outputCase{"ALaterFileReplacesAnEarlierOneNeverOpened",
                   {"-o", "old.asm", "-o", "new.asm", "prog"},
                   "",
                   0,
                   {{"old.asm", "old"}, {"new.asm", listing}}},
        outputCase{"DashKeepsTheFileNamedBefore",
                   {"-o", "new.asm", "-o", "-", "prog"},
                   "",
                   0,
                   {{"new.asm", listing}}},
        outputCase{"AnUnopenableFileReplacedByAGoodOneIsNotMentioned",
                   {"-o", "/nonexistent/out", "-o", "new.asm", "prog"},
                   "",
                   0,
                   {{"new.asm", listing}}},
        outputCase{"VersionLeavesTheOutputAlone",
                   {"-o", "old.asm", "-o", "new.asm", "-v", "prog"},
                   version,
                   0,
                   {{"old.asm", "old"}, {"new.asm", std::nullopt}}},
        outputCase{
            "HelpLeavesTheOutputAlone", {"-o", "old.asm", "-h"}, usage, 0, {{"old.asm", "old"}}},
        outputCase{"AMissingInputLeavesTheOutputAlone",
                   {"-o", "old.asm", "nosuch.hex"},
                   "Error: Cannot open program file for disassembly: No such file or directory\n"
                   "kestavo: nosuch.hex: No such file or directory\n",
                   1,
                   {{"old.asm", "old"}}},
        outputCase{"AnExtraOperandLeavesTheOutputAlone",
                   {"-o", "old.asm", "prog", "new.asm"},
                   "kestavo: extra operand 'new.asm'\n"
                   "Try 'kestavo --help' for more information.\n",
                   1,
                   {{"old.asm", "old"}, {"new.asm", std::nullopt}}},
        // An empty name is no file: it cannot be opened, and nothing is written anywhere.
        outputCase{"AnEmptyNameIsAnOpenFailure",
                   {"-o", "", "prog"},
                   emptyOutputName,
                   1,
                   {{"prog", program}}},
        outputCase{"AnEmptyNameReplacesAnEarlierOne",
                   {"-o", "old.asm", "-o", "", "prog"},
                   emptyOutputName,
                   1,
                   {{"old.asm", "old"}}},
        outputCase{"DashKeepsAnEmptyName", {"-o", "", "-o", "-", "prog"}, emptyOutputName, 1, {}},
        outputCase{"ALaterNameReplacesAnEmptyOne",
                   {"-o", "", "-o", "new.asm", "prog"},
                   "",
                   0,
                   {{"new.asm", listing}}},
        outputCase{"AnUnopenableFileIsNamed",
                   {"-o", "folder/out", "prog"},
                   "Error: Cannot open output file for writing: No such file or directory\n"
                   "kestavo: folder/out: No such file or directory\n",
                   1,
                   {}},
        outputCase{"AForgottenListingNameLeavesTheImageAlone",
                   {"-o", "prog"},
                   "Error: No program file specified! Use - for standard input.\n\n" + usage,
                   1,
                   {{"prog", program}}},
        outputCase{"AnUnknownArchitectureLeavesTheOutputAlone",
                   {"-o", "old.asm", "-a", "pic24", "prog"},
                   "Unknown 8-bit PIC architecture pic24.\n"
                   "See program help/usage for supported PIC architectures.\n",
                   1,
                   {{"old.asm", "old"}}},
        outputCase{"TheInputIsRefused",
                   {"-t", "ihex", "-o", "prog", "prog"},
                   refusedProg,
                   1,
                   {{"prog", program}}},
        outputCase{"TheInputUnderAnotherPathIsRefused",
                   {"-o", "./prog", "prog"},
                   "Error: Output file ./prog is the program file; it is not overwritten.\n",
                   1,
                   {{"prog", program}}},
        outputCase{"AHardLinkToTheInputIsRefused",
                   {"-o", "hard.hex", "prog"},
                   "Error: Output file hard.hex is the program file; it is not overwritten.\n",
                   1,
                   {{"prog", program}}},
        outputCase{"ASymbolicLinkToTheInputIsRefused",
                   {"-o", "prog", "soft.hex"},
                   refusedProg,
                   1,
                   {{"prog", program}}},
        outputCase{"TheFileOnStandardInputIsRefused",
                   {"-o", ".stdin", "-"},
                   "Error: Output file .stdin is the program file; it is not overwritten.\n",
                   1,
                   {{".stdin", program}}}),
    [](const testing::TestParamInfo<outputCase> &info) { return std::string(info.param.name); });

// ---- Standard input that is no file ----

// Runs kestavo with args; standard input is closed when input is empty, else a pipe that
// the test writes input into a few characters at a time.
kestavoRun runWithStandardInput(const scratchFolder &folder, const std::vector<std::string> &args,
                                const std::string &input) {
    const std::filesystem::path out = folder.path / ".stdout", err = folder.path / ".stderr";
    int fds[2];
    // The pipe is made before the fork so that both processes have its ends. A status of -1 is no
    // exit status, so the caller's checks fail and show the reason.
    if (pipe(fds) != 0) return {"", "pipe failed", -1};
    pid_t pid = fork();
    if (pid == 0) {
        // The outputs first, so that neither takes the place of a closed standard input.
        int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // O_TRUNC empties the file on each run, so a test can use one folder for several runs
        // without seeing the text of the run before.
        int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit and not exit: the child is a copy of the test program and must not run its exit
        // handlers or flush its buffers a second time.
        if (fdOut < 0 || fdErr < 0) _exit(126);
        // From here the program's descriptors 1 and 2 lead to the two files; they stay in place
        // across execv.
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        // An empty input stands for a closed descriptor, not for a pipe without data, so reading
        // fails with "Bad file descriptor" and does not meet an end of file.
        if (input.empty()) {
            close(0);
        } else {
            dup2(fds[0], 0);
        }
        // The child's own copies have to go before execv. With its copy of the writing end still
        // open, the program would wait for more input and never reach the end of the file.
        close(fds[0]);
        close(fds[1]);
        // execv wants pointers to char that are not const but does not change the text. The
        // pointers lead into args, which stays alive until execv replaces the process.
        std::vector<char *> argv{const_cast<char *>("kestavo")};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // Returns only on failure, so the next line is reached only if the program could not be
        // started; 127 then sets that apart from the program's own 0 and 1.
        execv(KESTAVO_BINARY, argv.data());
        _exit(127);
    }
    // The parent only writes. After this the reading end belongs to the child alone.
    close(fds[0]);
    // Five characters do not line up with the records: the first piece of program is ":0800", so a
    // record arrives over several reads.
    for (std::size_t at = 0; at < input.size(); at += 5) {
        const std::string piece = input.substr(at, 5);
        // Stops feeding when a piece is not taken in full; the outputs and the status are still
        // collected below.
        if (write(fds[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
        // A pause of a millisecond gives the program time to read one piece before the next is
        // there; without it the pieces could pile up and arrive in one read.
        usleep(1000);
    }
    // Gives the program its end of file. It has to come before waitpid, or each process would wait
    // for the other.
    close(fds[1]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // The files are read after the child has ended, so they are complete. A child ended by a
    // signal gives -1.
    return {readFile(out), readFile(err), WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
}

TEST(StandardInput, FromAPipeThatDeliversAFewCharactersAtATime) {
    scratchFolder folder;
    // Without -t, so both detection and the reader have to work on text that comes in pieces.
    kestavoRun run = runWithStandardInput(folder, {"-l", "L", "-"}, program);
    EXPECT_EQ(run.out, "\norg 0x000\nL000\tmovlw 0x55\nL001\tgoto L005\n"
                       "L002\tdata 0x3205\t; movlw 0x5\nL003\tmovlw 0xA\nL005\tequ 0x005\nend\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(StandardInput, ClosedIsAReadError) {
    scratchFolder folder;
    // The empty input makes the helper close standard input, so the first read, here made by
    // detection, fails.
    kestavoRun run = runWithStandardInput(folder, {"-"}, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: Cannot read program file -: Bad file descriptor\n"
                       "kestavo: -:1: Bad file descriptor\n");
    EXPECT_EQ(run.status, 1);

    // With a type there is no detection, and the reader meets the same error. Its message names
    // the format in place of the file; the line below it is the same.
    run = runWithStandardInput(folder, {"-t", "ihex", "-"}, "");
    EXPECT_EQ(run.err, "Error reading Intel HEX formatted file: Bad file descriptor\n"
                       "kestavo: -:1: Bad file descriptor\n");
    EXPECT_EQ(run.status, 1);
}

// Detection reads a pipe as it comes: the blank lines it passes over are gone from the
// stream, and still counted.
TEST(StandardInput, BlankLinesAheadOfTheFirstRecordFromAPipe) {
    scratchFolder folder;
    // Two blank lines, one ending in a line feed and one in a carriage return and a line feed. A
    // pipe cannot be rewound, so the reader goes on from where detection stopped.
    kestavoRun run = runWithStandardInput(folder, {"-"}, "\n\r\n" + program);
    EXPECT_EQ(run.out, listing);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);

    run = runWithStandardInput(folder, {"-"}, "\n\r\n" + firstRecord + "\n");
    EXPECT_EQ(run.out, listing);
    EXPECT_EQ(run.err, ihexNoEnd + "kestavo: -:3" + noEndReason);
    EXPECT_EQ(run.status, 1);
}

// A listing larger than the output buffer fails in the middle of the run, not only when
// the output is closed: the failure is reported once, and the run ends there.
TEST(CommandLine, AWriteFailureMidListingIsReportedOnce) {
    scratchFolder folder;
    std::string image;
    // 0x8000 / 16 = 2048 records of 16 bytes, which makes 16384 words. The bytes 0x08, 0 are the
    // word 0x0008, low byte first, which is return in the Mid-Range set. With at least 14
    // characters a line the listing is well over 200,000 characters. The addresses stay below
    // 0x10000, so no record for an extended address is needed.
    for (unsigned address = 0; address < 0x8000; address += 16)
        image += ihexLine(0, address,
                          {0x08, 0, 0x08, 0, 0x08, 0, 0x08, 0, 0x08, 0, 0x08, 0, 0x08, 0, 0x08, 0});
    // Ends the image properly, so that the write failure is the only thing wrong with the run.
    image += ":00000001FF\n";
    writeFile(folder.path / "big", image);
    // Opening the device succeeds and the writes fail, so the message is the one for writing and
    // not the one for opening. In the case UnwritableOutput the listing is a few lines long and
    // the same message is expected.
    kestavoRun run = runKestavo(folder, {"-o", "/dev/full", "big"});
    EXPECT_EQ(run.out, "");
    // The exact comparison also catches a second copy of the message, from a later line or from
    // closing the file.
    EXPECT_EQ(run.err, "Error writing formatted disassembly to file!\n");
    EXPECT_EQ(run.status, 1);
}

TEST(CommandLine, ExampleProgramListsAsCommitted) {
    scratchFolder folder;
    // The macro is a string literal that the compiler joins with the rest of the path. Neither -a
    // nor -p is given, so the example is listed with the default set.
    kestavoRun run = runKestavo(folder, {KESTAVO_TEST_DATA_DIR "/../examples/blink.hex"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // Compares with a file kept beside the example, so a deliberate change to the default listing
    // has to be made in blink.dis as well.
    EXPECT_EQ(run.out, readFile(KESTAVO_TEST_DATA_DIR "/../examples/blink.dis"));
}

} // namespace
