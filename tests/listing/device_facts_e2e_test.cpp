// The listing end to end where the device table's facts decide it: the bank count of the
// Enhanced Mid-Range parts gpasm does not know, the PIC18 access split, the Baseline registers
// of every bank, the include gpasm reads, and, with -p, ID locations, configuration words and
// EEPROM data as their exact words with what they are.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices/device_names.h"
#include "support/run_kestavo.h"

namespace {

// movlw 0x3E as 0x003E: movlb 0x1E on 32 banks, no instruction on 64; clrf 0x38.
const std::string movlb1E = ":040000003E00B80105\n:00000001FF\n";

// clrf 0x7E, A; clrf 0xFE, A.
const std::string clrfAccess = ":040000007E6AFE6AAC\n:00000001FF\n";

// Built for 12F509: movf 0x01, W; movwf 0x06; movwf 0x05; bsf 0x06, 1; the ID word 0xE01 at
// 0x400 and the configuration word 0xFEA.
const std::string baseline509 = ":020000040000FA\n:0800000001022600250026057F\n"
                                ":02080000010EE7\n:021FFE00EA0FE8\n:00000001FF\n";

// Built for 12F519: movf 0x01, W; movwf 0x06; flash data 0x012 at 0x400, ID word 3 at 0x440.
const std::string baseline519 =
    ":020000040000FA\n:0400000001022600D3\n:020800001200E4\n:02088000030073\n:00000001FF\n";

// Built for 16F877A: movlw 0x41; ID words 1 and 2; configuration word 0x3F72; EEPROM 0x20, 0xFF.
const std::string midrange877 = ":020000040000FA\n:0200000041308D\n:0440000001000200B9\n"
                                ":02400E00723FFF\n:044200002000FF009B\n:00000001FF\n";

// Built for 16F1829: movlb 3; configuration words 0x3FE4, 0x1FFF; EEPROM 0x55 at 0xF000.
const std::string enhanced1829 = ":020000040000FA\n:020000002300DB\n:020000040001F9\n"
                                 ":02000E00E43FCD\n:02001000FF1FD0\n:02E000005500C9\n:00000001FF\n";

// Built for 18F24J10: clrf 0x7E, A; at 0x3FF6 the first word of a movff, then the
// configuration words 0xF456 and 0xF7FF at the top of flash.
const std::string pic18j =
    ":020000040000FA\n:020000007E6A16\n:063FF60023C156F4FFF7A1\n:00000001FF\n";

struct factsCase {
    const char *name;
    std::string image;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
    const char *needs = ""; // the installed include the case reads, if any
};

void PrintTo(const factsCase &c, std::ostream *os) {
    *os << c.name;
}

bool installed(const std::string &include) {
    std::string path(deviceIncludeFolder());
    path += '/';
    path += include;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

class DeviceFacts : public testing::TestWithParam<factsCase> {};

TEST_P(DeviceFacts, WritesExactlyThis) {
    const factsCase &c = GetParam();
    if (*c.needs != '\0' && !installed(c.needs)) GTEST_SKIP() << c.needs << " is not installed";
    scratchFolder folder;
    writeFile(folder.path / "prog.hex", c.image);
    std::vector<std::string> args = c.args;
    args.push_back("prog.hex");
    kestavoRun run = runKestavo(folder, args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

const std::string names509 = "   0:\tmovf TMR0, W\n"
                             "   1:\tmovwf GPIO\n"
                             "   2:\tmovwf OSCCAL\n"
                             "   3:\tbsf GPIO, GP1\n";

INSTANTIATE_TEST_SUITE_P(
    Listings, DeviceFacts,
    testing::Values(
        // The 16F1885x parts have 32 banks, but 16F18857 and 16F18877 have 64.
        factsCase{"BanksOf16F18855",
                  movlb1E,
                  {"-p", "16f18855"},
                  "   0:\tmovlb 0x1E\n   1:\tclrf 0x38\n",
                  "",
                  0},
        factsCase{"BanksOf16LF18876",
                  movlb1E,
                  {"-p", "16lf18876"},
                  "   0:\tmovlb 0x1E\n   1:\tclrf 0x38\n",
                  "",
                  0},
        factsCase{"BanksOf16F18857",
                  movlb1E,
                  {"-p", "16f18857"},
                  "   0:\tdata 0x03E\n   1:\tclrf 0x38\n",
                  "",
                  0},
        // The 64-bank parts gpasm does not know: movlb 0x3F is 0x017F.
        factsCase{"BanksOf16F18146",
                  ":020000007F017E\n:00000001FF\n",
                  {"-p", "16f18146"},
                  "   0:\tmovlb 0x3F\n",
                  "",
                  0},
        factsCase{"BanksOf16F17576",
                  ":020000007F017E\n:00000001FF\n",
                  {"-p", "16f17576", "-l", "L"},
                  "\tprocessor 16f17576\n\tradix dec\n\terrorlevel -205, -220, -224\n"
                  "INDF0\tequ 0\nINDF1\tequ 1\nFSR0\tequ 4\nFSR1\tequ 6\n"
                  "\norg 0x000\nL000\tmovlb 0x3F\nend\n",
                  "",
                  0},
        // PIC18 access split: 0x60 on 18F14K50, where 0x7E is ANSEL; 0x80 on 18F452.
        factsCase{"AccessSplit0x60",
                  clrfAccess,
                  {"-p", "18f14k50", "-n"},
                  "   0:\tclrf ANSEL, A\n   2:\tclrf TOSH, A\n",
                  "",
                  0,
                  "p18f14k50.inc"},
        factsCase{"AccessSplit0x80",
                  clrfAccess,
                  {"-p", "18f452", "-n"},
                  "   0:\tclrf 0x7E, A\n   2:\tclrf TOSH, A\n",
                  "",
                  0,
                  "p18f452.inc"},
        // Baseline: what every bank has is named (12F509: 0x00-0x0F; 10F200: one bank); on
        // 12F519 TMR0 and GPIO are not in bank 1.
        factsCase{"Baseline12F509",
                  baseline509,
                  {"-p", "12f509", "-n"},
                  names509 + " 400:\tdata 0xE01\t; ID location\n"
                             " FFF:\tdata 0xFEA\t; OSC=IntRC WDT=OFF CP=OFF MCLRE=OFF\n",
                  "",
                  0,
                  "p12f509.inc"},
        factsCase{"Baseline12F509LabelMode",
                  baseline509,
                  {"-p", "12f509", "-n", "-l", "L"},
                  "\tprocessor 12f509\n\tradix dec\n\terrorlevel -205, -220\n"
                  "\norg 0x000\nL000\tmovf TMR0, W\nL001\tmovwf GPIO\nL002\tmovwf OSCCAL\n"
                  "L003\tbsf GPIO, GP1\n"
                  "\norg 0x400\nL400\tdata 0xE01\t; ID location\n"
                  "\norg 0xFFF\nLFFF\tdata 0xFEA\t; OSC=IntRC WDT=OFF CP=OFF MCLRE=OFF\n"
                  "TMR0\tequ 0x01\nOSCCAL\tequ 0x05\nGPIO\tequ 0x06\nGP1\tequ 1\nend\n",
                  "",
                  0,
                  "p12f509.inc"},
        factsCase{"BaselineOneBank10F200",
                  ":0400000001022600D3\n:00000001FF\n",
                  {"-p", "10f200", "-n"},
                  "   0:\tmovf TMR0, W\n   1:\tmovwf GPIO\n",
                  "",
                  0,
                  "p10f200.inc"},
        factsCase{"Baseline12F519",
                  baseline519,
                  {"-p", "12f519", "-n"},
                  "   0:\tmovf 0x01, W\n   1:\tmovwf 0x06\n"
                  " 400:\tdata 0x012\t; EEPROM data\n 440:\tdata 0x003\t; ID location\n",
                  "",
                  0,
                  "p12f519.inc"},
        // The include gpasm reads: rf509af.inc, without the p; pmcv08a.inc for the MCV08A,
        // where gpasm names none.
        factsCase{"IncludeWithoutP",
                  baseline509,
                  {"-p", "rf509af", "-n", "--no-addresses"},
                  "movf TMR0, W\nmovwf GPIO\nmovwf OSCCAL\nbsf GPIO, GP1\n"
                  "data 0xE01\t; ID location\n"
                  "data 0xFEA\t; OSC=IntRC WDT=OFF CP=OFF MCLRE=OFF\n",
                  "",
                  0,
                  "rf509af.inc"},
        factsCase{"McvIncludeByTheUsualName",
                  baseline509,
                  {"-p", "mcv08a", "-n", "--no-addresses"},
                  "movf TMR0, W\nmovwf GPIO\nmovwf OSCCAL\nbsf GPIO, GP1\n"
                  "data 0xE01\t; ID location\n"
                  "data 0xFEA\t; OSC=IntRC WDT=OFF CP=OFF MCLRE=OFF IOSCFS=ON\n",
                  "",
                  0,
                  "pmcv08a.inc"},
        // With -p: ID locations, the configuration word and EEPROM data as exact data lines,
        // in every listing; without -p the listing stays as it was.
        factsCase{"MemoriesOf16F877A",
                  midrange877,
                  {"-p", "16f877a"},
                  "   0:\tmovlw 0x41\n"
                  "2000:\tdata 0x001\t; ID location\n"
                  "2001:\tdata 0x002\t; ID location\n"
                  "2007:\tdata 0x3F72\t; configuration word\n"
                  "2100:\tdata 0x020\t; EEPROM data\n"
                  "2101:\tdata 0x0FF\t; EEPROM data\n",
                  "",
                  0},
        factsCase{"MemoriesWithOpcodes",
                  midrange877,
                  {"-p", "16f877a", "--original"},
                  "   0:\t30 41\t\tmovlw 0x41\n"
                  "2000:\t00 01\t\tdata 0x001\t; ID location\n"
                  "2001:\t00 02\t\tdata 0x002\t; ID location\n"
                  "2007:\t3F 72\t\tdata 0x3F72\t; configuration word\n"
                  "2100:\t00 20\t\tdata 0x020\t; EEPROM data\n"
                  "2101:\t00 FF\t\tdata 0x0FF\t; EEPROM data\n",
                  "",
                  0},
        factsCase{"MemoriesInLabelMode",
                  midrange877,
                  {"-p", "16f877a", "-l", "L"},
                  "\tprocessor 16f877a\n\tradix dec\n\terrorlevel -205, -220, -224\n"
                  "\norg 0x000\nL000\tmovlw 0x41\n"
                  "\norg 0x2000\nL2000\tdata 0x001\t; ID location\n"
                  "L2001\tdata 0x002\t; ID location\n"
                  "\norg 0x2007\nL2007\tdata 0x3F72\t; configuration word\n"
                  "\norg 0x2100\nL2100\tdata 0x020\t; EEPROM data\n"
                  "L2101\tdata 0x0FF\t; EEPROM data\nend\n",
                  "",
                  0},
        factsCase{"MemoriesWithSettings",
                  midrange877,
                  {"-p", "16f877a", "-n", "--no-addresses"},
                  "movlw 0x41\ndata 0x001\t; ID location\ndata 0x002\t; ID location\n"
                  "data 0x3F72\t; FOSC=HS WDTE=OFF PWRTE=ON BOREN=ON LVP=OFF CPD=OFF WRT=OFF "
                  "DEBUG=OFF CP=OFF\n"
                  "data 0x020\t; EEPROM data\ndata 0x0FF\t; EEPROM data\n",
                  "",
                  0,
                  "p16f877a.inc"},
        factsCase{"MemoriesWithoutTheProcessor",
                  midrange877,
                  {"-a", "midrange"},
                  "   0:\tmovlw 0x41\n2000:\tdata 0x001\n2001:\tdata 0x002\n2007:\taddlw 0x72\n"
                  "2100:\tnop \n2101:\tmovwf 0x7F\n",
                  "",
                  0},
        factsCase{"MemoriesOfEnhanced",
                  enhanced1829,
                  {"-p", "16f1829"},
                  "   0:\tmovlb 0x3\n"
                  "8007:\tdata 0x3FE4\t; configuration word\n"
                  "8008:\tdata 0x1FFF\t; configuration word\n"
                  "F000:\tdata 0x055\t; EEPROM data\n",
                  "",
                  0},
        // PIC18 J parts keep their configuration at the top of flash: words there are no
        // instructions, and a first word held for its partner before them is listed as data.
        factsCase{"ConfigurationAtTheTopOfFlash",
                  pic18j,
                  {"-p", "18f24j10"},
                  "   0:\tclrf 0x7E, A\n"
                  "3FF6:\tdata 0xC123\n"
                  "3FF8:\tdata 0xF456\t; configuration word\n"
                  "3FFA:\tdata 0xF7FF\t; configuration word\n",
                  "",
                  0},
        factsCase{"ConfigurationAtTheTopOfFlashWithoutTheProcessor",
                  pic18j,
                  {"-a", "pic18"},
                  "   0:\tclrf 0x7E, A\n"
                  "3FF6:\tmovff 0x123, 0x456\n"
                  "3FFA:\tdata 0xF7FF\n",
                  "",
                  0}),
    [](const testing::TestParamInfo<factsCase> &info) { return info.param.name; });

} // namespace
