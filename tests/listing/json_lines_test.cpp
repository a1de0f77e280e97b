// The JSON Lines listing end to end: one object of each kind, field by field, and the option
// it cannot go with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_kestavo.h"

namespace {

// Runs the program with --json on small hex images and looks for one exact line of output per
// case. The images are built first as Intel HEX text, since the table of cases points at them and
// repeats a shared list of options. The first test walks that table: it writes the image and a
// symbol file to a scratch folder, runs the program there and searches standard output for the
// expected object. The second test gives --json together with --list-processors and expects an
// error and no output. The constants depend on the order they stand in, because later ones are
// built from earlier ones.
const std::string includes = std::string(KESTAVO_TEST_DATA_DIR) + "/devices/includes/";

// Word-addressed words, little-endian, each in a record of its own, as word: value.
std::string wordImage(std::initializer_list<std::pair<unsigned, unsigned>> words) {
    // Holds data records only. The end-of-file record, ihexLine(1, 0, {}), is left to the caller,
    // so that records for configuration or EEPROM words can still be added behind these.
    std::string text;
    // Intel HEX counts bytes, so a word address is doubled, and the low byte goes first: {5,
    // 0x30E9} becomes the bytes E9 30 at byte address 0x0A. The high byte is not masked, so a word
    // must fit in 16 bits. By the same doubling the configuration word at 0x2007 is written at
    // 0x400E in the image that has one.
    for (const auto &[address, word] : words)
        text +=
            ihexLine(0, address * 2, {static_cast<int>(word & 0xFF), static_cast<int>(word >> 8)});
    return text;
}

// Mid-Range: swapf STATUS, W; bsf STATUS, RP0; goto 5; movlw 0xE9; the configuration word;
// one EEPROM byte.
const std::string midrange = wordImage({{0, 0x0E03}, {1, 0x1683}, {2, 0x2805}, {5, 0x30E9}}) +
                             ihexLine(0, 0x400E, {0x72, 0x3F}) + ihexLine(0, 0x4200, {0x41, 0x00}) +
                             ihexLine(1, 0, {});

// For the trace: call 3; goto 1 (a loop); movlw 0xE9, never reached; return.
const std::string traced =
    wordImage({{0, 0x2003}, {1, 0x2801}, {2, 0x30E9}, {3, 0x0008}}) + ihexLine(1, 0, {});

// goto 0x10, where the image has no word.
const std::string jumpOut = wordImage({{0, 0x2810}}) + ihexLine(1, 0, {});

// bsf STATUS, RP0; bcf STATUS, RP1; clrf 0x06, in bank 1 only where the trace follows the
// bank; goto 3.
const std::string banked =
    wordImage({{0, 0x1683}, {1, 0x1303}, {2, 0x0186}, {3, 0x2803}}) + ihexLine(1, 0, {});

// Enhanced Mid-Range: moviw ++INDF0; moviw 5[INDF1]; bra .+2.
const std::string enhanced =
    wordImage({{0, 0x0010}, {1, 0x3F45}, {2, 0x3202}}) + ihexLine(1, 0, {});

// PIC18: addwf 0x12, W, A (the extended set's addwf [0x12], W); clrf 0xD8, A; a configuration
// byte; a lone byte of program memory; goto 0x004 in two words.
const std::string pic18 = ihexLine(0, 0, {0x12, 0x24}) + ihexLine(0, 2, {0xD8, 0x6A}) +
                          ihexLine(0, 6, {0x41}) + ihexLine(0, 8, {0x02, 0xEF, 0x00, 0xF0}) +
                          ihexLine(4, 0, {0x00, 0x30}) + ihexLine(0, 0, {0x24}) +
                          ihexLine(1, 0, {});

// The user's name of the subroutine, and a comment with a control character and bytes beyond
// ASCII.
const std::string symbols = "label 0x3 sub_three\ncomment 0x1 caf\xC3\xA9 \x01 loop\n";

// One run of the program and one line it must write. Several cases may share an image and differ
// only in their options, which shows how the same word changes with them.
struct jsonCase {
    const char *what;
    // Placed between --json and the name of the image. The names t.sym and t.hex are fixed by the
    // test, so a case that wants the symbols has to say t.sym.
    std::vector<std::string> args;
    // Points at one of the constants above, which live as long as the program. It is dereferenced
    // without a check, so a case must not leave it null.
    const std::string *image;
    // Compared as text and not parsed, so the order of the fields and the spacing count too. The
    // cases are raw strings: \t in them is a backslash and a t, the JSON escape, and not a tab.
    std::string object; // a whole line of the output
};

// Must stand below includes, whose value it copies, and above jsonCases, which copies it:
// constants of one source file are initialized from top to bottom.
const std::vector<std::string> named16f877a = {"-p", "16f877a", "-n", "--include",
                                               includes + "p16kv84.inc"};

// Takes its first list by value, so the shared options are extended in a copy and the constant
// stays as it is for the next case.
std::vector<std::string> with(std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Numbers in the fields are decimal while the text keeps the listing's own form: 0x1683 is 5763 in
// words. A field that does not apply is left out, not written empty: label without a label, name
// without a name, reached without --trace. A relative branch gives both its offset and its target:
// at address 2 with offset 2 it goes to 2 + 1 + 2 = 5. A banked register keeps the value from the
// instruction, 6, even where the name belongs to 0x86.
const jsonCase
    jsonCases[] =
        {
            {"a register and its bit named with -n -p", named16f877a, &midrange,
             R"({"kind":"instruction","address":1,"words":[5763],"mnemonic":"bsf","operands":[{"type":"register","value":3,"name":"STATUS"},{"type":"bit","value":5,"name":"RP0"}],"text":"   1:\tbsf STATUS, RP0"})"},
            {"a register without -n has no name",
             {"-a", "midrange"},
             &midrange,
             R"({"kind":"instruction","address":0,"words":[3587],"mnemonic":"swapf","operands":[{"type":"register","value":3},{"type":"destination","value":"W"}],"text":"   0:\tswapf 0x03, W"})"},
            {"a target with its label",
             {"-l", "L"},
             &midrange,
             R"({"kind":"instruction","address":2,"words":[10245],"label":"L002","mnemonic":"goto","operands":[{"type":"target","address":5,"label":"L005"}],"text":"L002\tgoto L005"})"},
            {"a target without labels",
             {},
             &midrange,
             R"({"kind":"instruction","address":2,"words":[10245],"mnemonic":"goto","operands":[{"type":"target","address":5}],"text":"   2:\tgoto 0x005"})"},
            {"a character comment of a byte beyond ASCII",
             {"--literal-ascii", "--literal-dec"},
             &midrange,
             R"({"kind":"instruction","address":5,"words":[12521],"mnemonic":"movlw","operands":[{"type":"literal","value":233}],"text":"   5:\tmovlw 233 \t; '\\xE9'"})"},
            {"the configuration word with -p", with(named16f877a, {"-l", "L"}), &midrange,
             R"({"kind":"configuration","address":8199,"words":[16242],"label":"L2007","mnemonic":"data","operands":[{"type":"word","value":16242}],"text":"L2007\tdata 0x3F72\t; QOSC=0x2 QDOG=OFF QPROT=OFF"})"},
            {"EEPROM data",
             {"-p", "16f877a", "--original"},
             &midrange,
             R"({"kind":"eeprom","address":8448,"words":[65],"mnemonic":"data","operands":[{"type":"word","value":65}],"text":"2100:\t00 41\t\tdata 0x041\t; EEPROM data"})"},
            {"the header's processor line",
             {"-p", "16f877a", "-l", "L"},
             &midrange,
             R"({"kind":"processor","text":"\tprocessor 16f877a"})"},
            {"the header's radix line",
             {"-p", "16f877a", "-l", "L"},
             &midrange,
             R"({"kind":"radix","text":"\tradix dec"})"},
            {"the header's errorlevel line",
             {"-p", "16f877a", "-l", "L"},
             &midrange,
             R"({"kind":"errorlevel","text":"\terrorlevel -205, -220, -224"})"},
            {"an org line",
             {"-l", "L"},
             &midrange,
             R"({"kind":"org","address":5,"text":"org 0x005"})"},
            {"the blank line ahead of it", {"-l", "L"}, &midrange, R"({"kind":"blank","text":""})"},
            {"an equ line of a device name", with(named16f877a, {"-l", "L"}), &midrange,
             R"({"kind":"equ","name":"RP0","value":5,"text":"RP0\tequ 5"})"},
            {"an equ line of a label no line defines",
             {"-l", "L"},
             &jumpOut,
             R"({"kind":"equ","name":"L010","value":16,"text":"L010\tequ 0x010"})"},
            {"the end line", {"-l", "L"}, &jumpOut, R"({"kind":"end","text":"end"})"},
            {"a word the trace did not reach",
             {"--trace", "--symbols", "t.sym"},
             &traced,
             R"({"kind":"instruction","address":2,"words":[12521],"mnemonic":"movlw","operands":[{"type":"literal","value":233}],"reached":false,"text":"   2:\tdata 0x30E9\t; not reached: movlw 0xE9"})"},
            {"the user's name of a target, in a comment",
             {"--trace", "--symbols", "t.sym"},
             &traced,
             R"({"kind":"instruction","address":0,"words":[8195],"mnemonic":"call","operands":[{"type":"target","address":3,"label":"sub_three"}],"reached":true,"text":"   0:\tcall 0x003\t; sub_three"})"},
            {"a comment with a control character and bytes beyond ASCII",
             {"--trace", "--symbols", "t.sym"},
             &traced,
             R"({"kind":"instruction","address":1,"words":[10241],"mnemonic":"goto","operands":[{"type":"target","address":1}],"reached":true,"text":"   1:\tgoto 0x001\t; caf\u00C3\u00A9 \u0001 loop"})"},
            {"the trace's comment line",
             {"--trace", "--symbols", "t.sym"},
             &traced,
             R"({"kind":"comment","text":"; subroutine, called from 0x0"})"},
            {"a label from the trace in label mode",
             {"--trace", "--symbols", "t.sym", "-l", "L"},
             &traced,
             R"({"kind":"instruction","address":3,"words":[8],"label":"sub_three","mnemonic":"return","operands":[],"reached":true,"text":"sub_three\treturn "})"},
            {"an FSR form with its increment",
             {"-a", "enhanced"},
             &enhanced,
             R"({"kind":"instruction","address":0,"words":[16],"mnemonic":"moviw","operands":[{"type":"fsr","fsr":0,"mode":"preincrement"}],"text":"   0:\tmoviw ++INDF0"})"},
            {"an FSR form with its offset",
             {"-a", "enhanced"},
             &enhanced,
             R"({"kind":"instruction","address":1,"words":[16197],"mnemonic":"moviw","operands":[{"type":"fsr","fsr":1,"offset":5}],"text":"   1:\tmoviw 5[INDF1]"})"},
            {"the indexed literal offset form",
             {"-a", "pic18-extended"},
             &pic18,
             R"({"kind":"instruction","address":0,"words":[9234],"mnemonic":"addwf","operands":[{"type":"fsr","fsr":2,"offset":18},{"type":"destination","value":"W"}],"text":"   0:\taddwf [0x12], W"})"},
            {"a PIC18 register by the access bank, named",
             {"-p", "18f4550", "-n", "--include", includes + "p18kv20.inc"},
             &pic18,
             R"({"kind":"instruction","address":2,"words":[27352],"mnemonic":"clrf","operands":[{"type":"register","value":216,"name":"STATUS"},{"type":"access","value":"A"}],"text":"   2:\tclrf STATUS, A"})"},
            {"a db line of configuration memory", {"-p", "18f4550", "-l", "L"}, &pic18, R"({"kind":"db","address":3145728,"bytes":[36],"memory":"configuration","label":"L300000","mnemonic":"db","operands":[{"type":"byte","value":36}],"text":"L300000\tdb 0x24"})"},
            {"a banked register named from the bank the trace proves",
             with(named16f877a, {"--trace"}), &banked,
             R"({"kind":"instruction","address":2,"words":[390],"mnemonic":"clrf","operands":[{"type":"register","value":6,"name":"QTRIS"}],"reached":true,"text":"   2:\tclrf QTRIS"})"},
            {"a banked register without the trace has no name", named16f877a, &banked,
             R"({"kind":"instruction","address":2,"words":[390],"mnemonic":"clrf","operands":[{"type":"register","value":6}],"text":"   2:\tclrf 0x06"})"},
            {"a two-word instruction",
             {"-a", "pic18"},
             &pic18,
             R"({"kind":"instruction","address":8,"words":[61186,61440],"mnemonic":"goto","operands":[{"type":"target","address":4}],"text":"   8:\tgoto 0x004"})"},
            {"a relative branch and its label",
             {"-a", "enhanced", "-l", "L"},
             &enhanced,
             R"({"kind":"instruction","address":2,"words":[12802],"label":"L002","mnemonic":"bra","operands":[{"type":"target","address":5,"offset":2,"label":"L005"}],"text":"L002\tbra L005  \t; 0x5"})"},
            {"a lone byte",
             {"-a", "pic18"},
             &pic18,
             R"({"kind":"data","address":6,"bytes":[65],"mnemonic":"data","operands":[{"type":"word","value":65345}],"text":"   6:\tdata 0xFF41\t; lone byte 0x41 at 0x0006: 0x0007 is not in the input, written as 0xFF"})"},
};

TEST(JsonLines, EachKindOfLineHasItsFields) {
    // The checks in the loop are EXPECT and not ASSERT, so a case that fails does not keep the
    // later ones from running. Each message carries c.what, as the cases are not separate tests.
    for (const jsonCase &c : jsonCases) {
        scratchFolder folder;
        writeFile(folder.path / "t.hex", *c.image);
        // Written for every case, but it matters only to those that pass --symbols t.sym.
        writeFile(folder.path / "t.sym", symbols);
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The image comes last, so a case's list must end with a complete option: after an -l
        // without its prefix, t.hex could be taken for the prefix.
        args.push_back("t.hex");
        const kestavoRun run = runKestavo(folder, args);
        // A warning fails the case even when the expected object is there, so the includes and
        // options used must be ones the program accepts silently.
        EXPECT_EQ(run.err, "") << c.what;
        EXPECT_EQ(run.status, 0) << c.what;
        // The newlines on both sides make this a match of a whole line, so an object inside a
        // longer line does not count. The one put ahead of the output lets its first line match as
        // well, and the last line needs its own newline. Where the line stands, and how often, is
        // not checked.
        EXPECT_NE(("\n" + run.out).find("\n" + c.object + "\n"), std::string::npos)
            << c.what << "\n"
            << run.out;
    }
}

// The names of the parts are no listing: standard output would hold no objects.
TEST(JsonLines, DoesNotGoWithTheListOfProcessors) {
    scratchFolder folder;
    // No image is given, so the refusal has to come from the two options alone.
    const kestavoRun run = runKestavo(folder, {"--json", "--list-processors"});
    EXPECT_EQ(run.out, "");
    // The whole of standard error is compared, so a change to the wording or to the hint about
    // --help has to be made here too.
    EXPECT_EQ(run.err, "kestavo: --json writes a listing, and --list-processors lists no "
                       "program: give one of them.\n"
                       "Try 'kestavo --help' for more information.\n");
    EXPECT_EQ(run.status, 1);
}

} // namespace
