// -n/--names end to end: which operands get names, the settings of configuration words, the
// equ lines of label mode, and what happens without -p or without a readable include.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_kestavo.h"

namespace {

const std::string fixtures = KESTAVO_TEST_DATA_DIR "/devices/includes/";

// Mid-Range, listed with the made-up 16KV84 include, whose QPORT (0x06) and QTRIS (0x86)
// share an offset, whose QFLAGS is alone at 0x10, and whose INTCON bit 3 is LACE, a label
// with the prefix L:
//   bsf 0x03, 5; bcf 0x03, 6; clrf 0x06; movwf 0x03; bsf 0x06, 3;
//   bsf 0x0B, 3; bsf 0x0B, 7; movf 0x10, W; tris 6; incf 0x0A, F; goto 5
// and the configuration words 0x3FFE (QOSC has no option for 2) and 0x3FFD.
const std::string midrange = ":16000000831603138601830086158B158B17100866008A0A052815\n"
                             ":04400E00FE3FFD3F35\n:00000001FF\n";

// Enhanced Mid-Range, listed with the made-up 16KV18 include, whose INTCON bit 3 is named
// FSR0, which the header of label mode defines as 4:
//   movwf 0x00; movwf 0x01; bsf 0x0B, 3; bsf 0x0B, 7; movwf 0x05; rrf 0x0C, F; addfsr 0, 1;
//   return; configuration words 0x3FE4 and 0x1FFF.
const std::string enhanced = ":10000000800081008B158B1785008C0C0131080056\n:020000040001F9\n"
                             ":04000E00E43FFF1FAD\n:00000001FF\n";

// PIC18, listed with the made-up 18KV20 include (no built-in names on PIC18):
//   clrf 0x81, A; clrf 0x81, B (the BSR's bank); clrf 0x70, A (below a split of 0x80, above
//   one of 0x60);
//   bsf 0xA0, 7, A; bcf 0x81, 2, A (QTWICE has two values); movff 0xF1F, 0xF93;
//   movff 0x120, 0xFD8 (RAM); btfsc 0xD8, 2, A; configuration bytes 0xFA and 0xF6 (QBORV
//   has no option for 0x4).
const std::string pic18 = ":10000000816A816B706AA08E81941FCF93FF20C19B\n:04001000D8FFD8B489\n"
                          ":020000040030CA\n:02000100FAF60D\n:00000001FF\n";

const std::string midrangeListing = "   0:\tbsf STATUS, RP0\n"
                                    "   1:\tbcf STATUS, RP1\n"
                                    "   2:\tclrf 0x06\n"
                                    "   3:\tmovwf STATUS\n"
                                    "   4:\tbsf 0x06, 3\n"
                                    "   5:\tbsf INTCON, LACE\n"
                                    "   6:\tbsf INTCON, GIE\n"
                                    "   7:\tmovf 0x10, W\n"
                                    "   8:\ttris 0x06\n"
                                    "   9:\tincf PCLATH, F\n"
                                    "   A:\tgoto 0x005\n"
                                    "2007:\tdata 0x3FFE\t; QOSC=0x2 QDOG=ON QPROT=OFF\n"
                                    "2008:\taddlw 0xFD\t; QWRT=HALF QBOOT=ON\n";

const std::string midrangeHeader =
    "\tprocessor 16f877a\n\tradix dec\n\terrorlevel -205, -220, -224\n";

struct namesCase {
    const char *name;
    std::string image;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const namesCase &c, std::ostream *os) {
    *os << c.name;
}

class Names : public testing::TestWithParam<namesCase> {};

TEST_P(Names, WritesExactlyThis) {
    const namesCase &c = GetParam();
    scratchFolder folder;
    writeFile(folder.path / "prog.hex", c.image);
    std::vector<std::string> args = c.args;
    args.push_back("prog.hex");
    kestavoRun run = runKestavo(folder, args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, Names,
    testing::Values(
        // Core registers in any bank, their bits, and nothing that depends on the bank: the
        // offset QPORT and QTRIS share, QFLAGS alone at its offset, a bit of an unnamed
        // register, tris's port number.
        namesCase{"MidRangeCoreRegistersAndBits",
                  midrange,
                  {"-p", "16f877a", "-n", "--include", fixtures + "p16kv84.inc"},
                  midrangeListing,
                  "",
                  0},
        namesCase{"LongFormsOfTheOptions",
                  midrange,
                  {"--processor", "16f877a", "--names", "--include=" + fixtures + "p16kv84.inc"},
                  midrangeListing,
                  "",
                  0},
        // Label mode: LACE could be read as a label and stays a number; the configuration words
        // are their exact words with the settings as comment; every name written gets one equ
        // line, registers in hexadecimal by address, then bits in decimal.
        namesCase{"MidRangeLabelMode",
                  midrange,
                  {"-p", "16f877a", "-n", "--include", fixtures + "p16kv84.inc", "-l", "L"},
                  midrangeHeader + "\norg 0x000\n"
                                   "L000\tbsf STATUS, RP0\n"
                                   "L001\tbcf STATUS, RP1\n"
                                   "L002\tclrf 0x06\n"
                                   "L003\tmovwf STATUS\n"
                                   "L004\tbsf 0x06, 3\n"
                                   "L005\tbsf INTCON, 3\n"
                                   "L006\tbsf INTCON, GIE\n"
                                   "L007\tmovf 0x10, W\n"
                                   "L008\ttris 0x06\n"
                                   "L009\tincf PCLATH, F\n"
                                   "L00A\tgoto L005\n"
                                   "\norg 0x2007\n"
                                   "L2007\tdata 0x3FFE\t; QOSC=0x2 QDOG=ON QPROT=OFF\n"
                                   "L2008\tdata 0x3FFD\t; QWRT=HALF QBOOT=ON\n"
                                   "STATUS\tequ 0x03\n"
                                   "PCLATH\tequ 0x0A\n"
                                   "INTCON\tequ 0x0B\n"
                                   "RP0\tequ 5\n"
                                   "RP1\tequ 6\n"
                                   "GIE\tequ 7\n"
                                   "end\n",
                  "",
                  0},
        // With another prefix LACE is no label.
        namesCase{"ANameIsALabelOnlyForItsPrefix",
                  midrange,
                  {"-p", "16f877a", "-n", "--include", fixtures + "p16kv84.inc", "-l", "x"},
                  midrangeHeader + "\norg 0x000\n"
                                   "x000\tbsf STATUS, RP0\n"
                                   "x001\tbcf STATUS, RP1\n"
                                   "x002\tclrf 0x06\n"
                                   "x003\tmovwf STATUS\n"
                                   "x004\tbsf 0x06, 3\n"
                                   "x005\tbsf INTCON, LACE\n"
                                   "x006\tbsf INTCON, GIE\n"
                                   "x007\tmovf 0x10, W\n"
                                   "x008\ttris 0x06\n"
                                   "x009\tincf PCLATH, F\n"
                                   "x00A\tgoto x005\n"
                                   "\norg 0x2007\n"
                                   "x2007\tdata 0x3FFE\t; QOSC=0x2 QDOG=ON QPROT=OFF\n"
                                   "x2008\tdata 0x3FFD\t; QWRT=HALF QBOOT=ON\n"
                                   "STATUS\tequ 0x03\n"
                                   "PCLATH\tequ 0x0A\n"
                                   "INTCON\tequ 0x0B\n"
                                   "RP0\tequ 5\n"
                                   "RP1\tequ 6\n"
                                   "LACE\tequ 3\n"
                                   "GIE\tequ 7\n"
                                   "end\n",
                  "",
                  0},
        // Without a readable include: one warning, the core registers and the bits every
        // Mid-Range part has, no settings.
        namesCase{
            "AnIncludeThatCannotBeRead",
            midrange,
            {"-p", "16f877a", "-n", "--include", "nosuch.inc"},
            "   0:\tbsf STATUS, RP0\n"
            "   1:\tbcf STATUS, RP1\n"
            "   2:\tclrf 0x06\n"
            "   3:\tmovwf STATUS\n"
            "   4:\tbsf 0x06, 3\n"
            "   5:\tbsf INTCON, 3\n"
            "   6:\tbsf INTCON, GIE\n"
            "   7:\tmovf 0x10, W\n"
            "   8:\ttris 0x06\n"
            "   9:\tincf PCLATH, F\n"
            "   A:\tgoto 0x005\n"
            "2007:\tdata 0x3FFE\t; configuration word\n"
            "2008:\taddlw 0xFD\n",
            "Warning: cannot read device include nosuch.inc: No such file or directory; only the "
            "core registers are named.\n",
            0},
        namesCase{
            "AFileWithoutNames",
            midrange,
            {"-p", "16f877a", "-n", "--include", fixtures + "p16kv00.inc", "--no-addresses"},
            "bsf STATUS, RP0\nbcf STATUS, RP1\nclrf 0x06\nmovwf STATUS\nbsf 0x06, 3\nbsf INTCON, "
            "3\n"
            "bsf INTCON, GIE\nmovf 0x10, W\ntris 0x06\nincf PCLATH, F\ngoto 0x005\ndata 0x3FFE\t; "
            "configuration word\n"
            "addlw 0xFD\n",
            "Warning: no register or configuration names in device include " + fixtures +
                "p16kv00.inc; only the core registers are named.\n",
            0},
        // Enhanced Mid-Range in label mode: INDF0 and INDF1 are the header's own, with the
        // same value, and get no second equ line; FSR0 has another value there and is not used.
        namesCase{"EnhancedHeaderNames",
                  enhanced,
                  {"-p", "16f1939", "-n", "--include", fixtures + "p16kv18.inc", "-l", "L"},
                  "\tprocessor 16f1939\n\tradix dec\n\terrorlevel -205, -220, -224\nINDF0\tequ 0\n"
                  "INDF1\tequ 1\nFSR0\tequ 4\nFSR1\tequ 6\n"
                  "\norg 0x000\n"
                  "L000\tmovwf INDF0\n"
                  "L001\tmovwf INDF1\n"
                  "L002\tbsf INTCON, 3\n"
                  "L003\tbsf INTCON, GIE\n"
                  "L004\tmovwf FSR0H\n"
                  "L005\trrf 0x0C, F\n"
                  "L006\taddfsr FSR0, 1\n"
                  "L007\treturn \n"
                  "\norg 0x8007\n"
                  "L8007\tdata 0x3FE4\t; QOSC=INT QDOG=OFF\n"
                  "L8008\tdata 0x1FFF\t; QLVP=OFF\n"
                  "FSR0H\tequ 0x05\n"
                  "INTCON\tequ 0x0B\n"
                  "GIE\tequ 7\n"
                  "end\n",
                  "",
                  0},
        namesCase{"EnhancedOutsideLabelMode",
                  enhanced,
                  {"-p", "16f1939", "-n", "--include", fixtures + "p16kv18.inc"},
                  "   0:\tmovwf INDF0\n"
                  "   1:\tmovwf INDF1\n"
                  "   2:\tbsf INTCON, FSR0\n"
                  "   3:\tbsf INTCON, GIE\n"
                  "   4:\tmovwf FSR0H\n"
                  "   5:\trrf 0x0C, F\n"
                  "   6:\taddfsr 0, 1\n"
                  "   7:\treturn \n"
                  "8007:\tdata 0x3FE4\t; QOSC=INT QDOG=OFF\n"
                  "8008:\tdata 0x1FFF\t; QLVP=OFF\n",
                  "",
                  0},
        // A call or goto at a configuration address names no label once it is listed as its
        // word: no equ line for L005.
        namesCase{"AConfigurationWordNamesNoLabel",
                  ihexLine(0, 0x400E, {0x05, 0x28}) + ":00000001FF\n",
                  {"-p", "16f877a", "-n", "--include", fixtures + "p16kv84.inc", "-l", "L"},
                  midrangeHeader +
                      "\norg 0x2007\nL2007\tdata 0x2805\t; QOSC=XT QDOG=ON QPROT=OFF\nend\n",
                  "",
                  0},
        // PIC18: an access-bank operand at or above the split (0x80 on 18F452) by name, the
        // BSR's bank and the access RAM as numbers; movff by name wherever the include names
        // the address.
        namesCase{"Pic18AccessBankAndMovff",
                  pic18,
                  {"-p", "18f452", "-n", "--include", fixtures + "p18kv20.inc"},
                  "   0:\tclrf QPORTB, A\n"
                  "   2:\tclrf 0x81, B\n"
                  "   4:\tclrf 0x70, A\n"
                  "   6:\tbsf QCTL1, QRUN_QHOLD, A\n"
                  "   8:\tbcf QPORTB, 2, A\n"
                  "   A:\tmovff QBUF, QTRISB\n"
                  "   E:\tmovff 0x120, STATUS\n"
                  "  12:\tbtfsc STATUS, Z, A\n"
                  "300001:\tdb 0xFA\t; QOSC=HS QSW=OFF\n"
                  "300002:\tdb 0xF6\t; QPWRT=ON QBORV=0x4\n",
                  "",
                  0},
        // In label mode the db lines stay as they are, with their settings; gpasm's note on
        // SFRs written by their full address is turned off. 18F4550 splits its access bank
        // at 0x60: 0x70 is an SFR there.
        namesCase{"Pic18LabelMode",
                  pic18,
                  {"-p", "18f4550", "-n", "--include", fixtures + "p18kv20.inc", "-l", "L"},
                  "\tprocessor 18f4550\n\tradix dec\n\terrorlevel -205, -220\n\terrorlevel -302\n"
                  "\norg 0x000\n"
                  "L000\tclrf QPORTB, A\n"
                  "L002\tclrf 0x81, B\n"
                  "L004\tclrf QSLOW, A\n"
                  "L006\tbsf QCTL1, QRUN_QHOLD, A\n"
                  "L008\tbcf QPORTB, 2, A\n"
                  "L00A\tmovff QBUF, QTRISB\n"
                  "L00E\tmovff 0x120, STATUS\n"
                  "L012\tbtfsc STATUS, Z, A\n"
                  "\norg 0x300001\n"
                  "L300001\tdb 0xFA\t; QOSC=HS QSW=OFF\n"
                  "L300002\tdb 0xF6\t; QPWRT=ON QBORV=0x4\n"
                  "QBUF\tequ 0xF1F\n"
                  "QSLOW\tequ 0xF70\n"
                  "QPORTB\tequ 0xF81\n"
                  "QTRISB\tequ 0xF93\n"
                  "QCTL1\tequ 0xFA0\n"
                  "STATUS\tequ 0xFD8\n"
                  "QRUN_QHOLD\tequ 7\n"
                  "Z\tequ 2\n"
                  "end\n",
                  "",
                  0},
        // Without its include PIC18 names nothing: every PIC18 name comes from the include.
        namesCase{
            "Pic18WithoutItsInclude",
            pic18,
            {"-p", "18f4550", "-n", "--include", "nosuch.inc", "--no-addresses"},
            "clrf 0x81, A\nclrf 0x81, B\nclrf 0x70, A\nbsf 0xA0, 7, A\nbcf 0x81, 2, A\n"
            "movff 0xF1F, 0xF93\nmovff 0x120, 0xFD8\nbtfsc 0xD8, 2, A\ndb 0xFA\ndb 0xF6\n",
            "Warning: cannot read device include nosuch.inc: No such file or directory; only the "
            "core registers are named.\n",
            0},
        namesCase{"NamesNeedTheProcessor",
                  midrange,
                  {"-n"},
                  "",
                  "Error: -n/--names needs the processor: give it with -p.\n",
                  1},
        namesCase{"TheIncludeNeedsNames",
                  midrange,
                  {"-p", "16f877a", "--include", "x.inc"},
                  "",
                  "Error: --include is read for -n/--names only: give -n with it.\n",
                  1}),
    [](const testing::TestParamInfo<namesCase> &info) { return info.param.name; });

// The listing without -n is the one with -n but without any name: every name stands where its
// number was.
TEST(Names, WithoutTheOptionEveryOperandStaysANumber) {
    scratchFolder folder;
    writeFile(folder.path / "prog.hex", midrange);
    kestavoRun run = runKestavo(folder, {"-p", "16f877a", "-l", "L", "prog.hex"});
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("L000\tbsf 0x03, 5\n"), std::string::npos);
    EXPECT_NE(run.out.find("L2007\tdata 0x3FFE\t; configuration word\n"), std::string::npos);
    EXPECT_EQ(run.out.find("equ"), std::string::npos);
}

} // namespace
