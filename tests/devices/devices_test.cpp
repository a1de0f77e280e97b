/*
 * Checks the device table, its name lookup, and the assembler header made from a row, partly
 * against fixed values and partly against a gpasm run through the shell. The plain tests compare
 * rows, family names and header text with literals. The gpasm tests either compare the table with
 * the output of gpasm -l, or put a header ahead of a hand-written listing, assemble it in a
 * scratch folder and decode the hex file into a map of bytes. That map must equal one built from
 * the expected words, so a missing byte, an extra byte and a wrong value all fail. Without gpasm
 * on the path, those tests skip.
 */
#include "devices/devices.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_kestavo.h"

namespace {

// Works on a copy and returns it. Used to show that findDevice ignores case across the whole
// table.
std::string upperCase(std::string_view text) {
    std::string upper(text);
    // The cast to unsigned char is required: toupper is undefined for negative values other than
    // EOF, which a signed char can hold.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

struct nameCase {
    const char *given;
    const char *found; // canonical name, or nullptr for an unknown name
};

// A prefix is dropped at most once, and only if what remains is a name: "picps500" gives "ps500",
// while "ps500" is found whole and "s500" is unknown. Spaces and suffixes are not trimmed.
TEST(FindDevice, NameFormsCaseAndPrefixes) {
    const nameCase cases[] = {
        {"16f877a", "16f877a"},
        {"PIC16F877A", "16f877a"},
        {"p16f877a", "16f877a"},
        {"P16F877A", "16f877a"},
        {"Pic16f877A", "16f877a"},
        {"pic18f4550", "18f4550"},
        {"16F18446", "16f18446"},
        {"p16lf18313", "16lf18313"},
        {"PIC12LF1840T39A", "12lf1840t39a"},
        {"rf675k", "rf675k"},
        {"14000", "14000"},
        {"p16cxx", "16cxx"},
        {"16f87", "16f87"}, // the start of 16f877a, and a part of its own
        // gpasm's names that begin with a p of their own.
        {"ps500", "ps500"},
        {"PPS810", "ps810"},
        {"picps500", "ps500"},
        {"s500", nullptr},
        // Unknown: no such part, a prefix alone or twice, stray characters, parts of a
        // family kestavo does not list, a name longer than any in the table.
        {"16f877b", nullptr},
        {"", nullptr},
        {"p", nullptr},
        {"pic", nullptr},
        {"pp16f877a", nullptr},
        {"picpic16f877a", nullptr},
        {"16f877a ", nullptr},
        {" 16f877a", nullptr},
        {"16f877a.inc", nullptr},
        {"sx28", nullptr},
        {"17c42", nullptr},
        {"eeprom8", nullptr},
        {"pic16f877a16f877a16f877a", nullptr},
    };
    for (const nameCase &c : cases) {
        const picDevice *device = findDevice(c.given);
        if (c.found == nullptr) {
            EXPECT_EQ(device, nullptr) << '"' << c.given << '"';
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences the pointer. A failure
            // here ends the whole test, so later cases do not run.
            ASSERT_NE(device, nullptr) << '"' << c.given << '"';
            EXPECT_EQ(device->name, c.found) << '"' << c.given << '"';
        }
    }
}

// Compares addresses, not names, so the lookup must return the row itself. Two rows with the same
// name would fail here, since one lookup cannot return both.
TEST(FindDevice, EveryRowByEachFormOfItsName) {
    for (const picDevice &row : deviceTable()) {
        const std::string name(row.name);
        EXPECT_EQ(findDevice(name), &row) << name;
        EXPECT_EQ(findDevice("p" + name), &row) << name;
        EXPECT_EQ(findDevice("PIC" + upperCase(name)), &row) << name;
    }
}

struct familyCase {
    const char *name;
    deviceFamily family;
    // Must match what the installed gpasm lists: AgreesWithGpasmList splits the table by this flag
    // and checks both halves.
    bool knownToGpasm;
    // Set only for PIC18 parts that have the extended instructions: 18f4550 has them, 18f452 does
    // not.
    bool extendedSet;
};

// Picks parts on either side of each family boundary, where the name alone misleads: 12f519 is
// plain Baseline but 12f529t39a is extended, and 16f18855 is enhanced but 16f18857 is enhanced64.
TEST(DeviceTable, FamiliesOfKnownParts) {
    const familyCase cases[] = {
        {"16f57", deviceFamily::baseline, true, false},
        {"10f200", deviceFamily::baseline, true, false},
        // gpasm's class PIC12E: the extended Baseline set.
        {"12f529t39a", deviceFamily::baselineExtended, true, false},
        {"12f529t48a", deviceFamily::baselineExtended, true, false},
        {"16f527", deviceFamily::baselineExtended, true, false},
        {"16f570", deviceFamily::baselineExtended, true, false},
        // Class PIC12, with EECON in bank 1 as on the extended parts: the Baseline set.
        {"12f519", deviceFamily::baseline, true, false},
        {"16f877a", deviceFamily::midrange, true, false},
        {"12f675", deviceFamily::midrange, true, false},
        {"16f1939", deviceFamily::enhanced, true, false},
        {"12f1822", deviceFamily::enhanced, true, false},
        // gpasm gives these two 32 banks: they are not among the 64-bank parts.
        {"16lf18313", deviceFamily::enhanced, true, false},
        {"16f18446", deviceFamily::enhanced64, false, false},
        // gpasm knows none of the 16F1885x parts: 32 banks but for 16F18857 and 16F18877.
        {"16f18855", deviceFamily::enhanced, false, false},
        {"16lf18876", deviceFamily::enhanced, false, false},
        {"16f18857", deviceFamily::enhanced64, false, false},
        {"16lf18877", deviceFamily::enhanced64, false, false},
        {"16lf19197", deviceFamily::enhanced64, false, false},
        {"16f18146", deviceFamily::enhanced64, false, false},
        {"16f17576", deviceFamily::enhanced64, false, false},
        {"18f4550", deviceFamily::pic18, true, true},
        {"18f45k22", deviceFamily::pic18, true, true},
        {"18f452", deviceFamily::pic18, true, false},
    };
    for (const familyCase &c : cases) {
        const picDevice *device = findDevice(c.name);
        ASSERT_NE(device, nullptr) << c.name;
        EXPECT_EQ(device->family, c.family) << c.name;
        EXPECT_EQ(device->knownToGpasm, c.knownToGpasm) << c.name;
        EXPECT_EQ(device->extendedSet, c.extendedSet) << c.name;
    }
}

TEST(DeviceTable, FamilyNamesAreTheSetNames) {
    EXPECT_EQ(familyName(deviceFamily::baseline), "baseline");
    EXPECT_EQ(familyName(deviceFamily::baselineExtended), "baseline-extended");
    EXPECT_EQ(familyName(deviceFamily::midrange), "midrange");
    EXPECT_EQ(familyName(deviceFamily::enhanced), "enhanced");
    EXPECT_EQ(familyName(deviceFamily::enhanced64), "enhanced64");
    EXPECT_EQ(familyName(deviceFamily::pic18), "pic18");
}

// Walks the list and the table in step, so order counts as well as content.
TEST(DeviceTable, NameListIsTheTableOneNameALine) {
    const std::string list = deviceNameList();
    std::istringstream lines(list);
    std::string line;
    std::size_t i = 0;
    const auto table = deviceTable();
    while (std::getline(lines, line)) {
        // Stops before table[i] reads past the end if the list has more lines than the table has
        // rows.
        ASSERT_LT(i, table.size());
        EXPECT_EQ(line, table[i].name);
        ++i;
    }
    // Catches a list that ends early, which the loop alone would accept.
    EXPECT_EQ(i, table.size());
    EXPECT_TRUE(list.starts_with("10f200\n"));
    // getline returns a last line with or without its newline, so the closing newline needs a
    // check of its own.
    EXPECT_TRUE(list.ends_with("\n"));
}

// Three things vary: -224 is added for midrange and the enhanced families, the enhanced families
// also get equ lines for the names that moviw, movwi and addfsr take, and the extended set
// replaces the processor line with list pe=.
TEST(AssemblerHeader, TextPerFamily) {
    EXPECT_EQ(assemblerHeader(*findDevice("16f57")),
              "\tprocessor 16f57\n\tradix dec\n\terrorlevel -205, -220\n");
    EXPECT_EQ(assemblerHeader(*findDevice("PIC16F877A")),
              "\tprocessor 16f877a\n\tradix dec\n\terrorlevel -205, -220, -224\n");
    EXPECT_EQ(assemblerHeader(*findDevice("16f1939")),
              "\tprocessor 16f1939\n\tradix dec\n\terrorlevel -205, -220, -224\n"
              "INDF0\tequ 0\nINDF1\tequ 1\nFSR0\tequ 4\nFSR1\tequ 6\n");
    EXPECT_EQ(assemblerHeader(*findDevice("16f18446")),
              "\tprocessor 16f18446\n\tradix dec\n\terrorlevel -205, -220, -224\n"
              "INDF0\tequ 0\nINDF1\tequ 1\nFSR0\tequ 4\nFSR1\tequ 6\n");
    EXPECT_EQ(assemblerHeader(*findDevice("18f4550")),
              "\tprocessor 18f4550\n\tradix dec\n\terrorlevel -205, -220\n");
    EXPECT_EQ(assemblerHeader(*findDevice("18f45k22"), true),
              "\tlist pe=18f45k22\n\tradix dec\n\terrorlevel -205, -220\n");
    // The extended set means nothing outside PIC18.
    EXPECT_EQ(assemblerHeader(*findDevice("16f877a"), true),
              assemblerHeader(*findDevice("16f877a")));
}

// gpasm is run through the shell; the tests that need it skip where it is missing.
bool haveGpasm() {
    // system returns the shell's status, which is nonzero both when the command is not found and
    // when it fails.
    return std::system("gpasm -v > /dev/null 2>&1") == 0;
}

// Returns what the command writes to standard output. If the pipe cannot be opened the result is
// empty, and the command's exit status is not reported.
std::string commandOutput(const std::string &command) {
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// Checks both directions: rows flagged as known must equal gpasm's filtered list, and the other
// rows must be absent from the unfiltered one.
TEST(DeviceTable, AgreesWithGpasmList) {
    if (!haveGpasm()) GTEST_SKIP() << "gpasm is not installed";
    std::istringstream words(commandOutput("gpasm -l"));
    std::vector<std::string> listed;
    std::set<std::string> listedSet;
    for (std::string word; words >> word;) {
        // gpasm writes most names with a p ahead of the digits.
        if (word.size() > 1 && word[0] == 'p' && std::isdigit(static_cast<unsigned char>(word[1])))
            word.erase(0, 1);
        listed.push_back(word);
        listedSet.insert(word);
    }
    // Ends the test early if gpasm printed little or nothing, before the comparisons report a long
    // list of differences.
    ASSERT_GT(listed.size(), 600u);

    // The rows gpasm knows are gpasm's names in gpasm's order, less the families kestavo
    // does not list (17Cxx, SX, the EEPROM and generic targets).
    std::vector<std::string> expected;
    for (const std::string &name : listed) {
        if (name.starts_with("17c") || name.starts_with("sx") || name.starts_with("eeprom") ||
            name == "gen")
            continue;
        expected.push_back(name);
    }
    std::vector<std::string> known;
    for (const picDevice &row : deviceTable()) {
        if (row.knownToGpasm) {
            known.emplace_back(row.name);
        } else {
            // A gpasm that has learned one of these parts fails here, which shows that the row's
            // flag no longer fits that gpasm.
            EXPECT_FALSE(listedSet.contains(std::string(row.name)))
                << row.name << " is listed by gpasm -l";
        }
    }
    // Compares the vectors element by element, so a row out of gpasm's order fails just as a
    // missing one does.
    EXPECT_EQ(known, expected);
}

// Byte address to byte, as gpasm writes an image.
using image = std::map<unsigned, unsigned>;

// Keeps data records (type 0) and upper-address records (type 4); other types, such as the end
// record, add nothing. Addresses absent from the file stay absent from the map rather than reading
// as zero.
image readIntelHex(const std::string &text) {
    image bytes;
    unsigned upper = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Eleven characters is the shortest record: the colon and two digits each for the count,
        // two address bytes, the type and the checksum.
        if (line.size() < 11 || line[0] != ':') continue;
        // Counts in bytes after the colon, so byte 3, the type, is the two digits at position 7.
        // Data starts at byte 4.
        auto byteAt = [&](std::size_t i) {
            return std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16);
        };
        const unsigned count = byteAt(0), address = byteAt(1) << 8 | byteAt(2), type = byteAt(3);
        if (type == 0) {
            for (unsigned i = 0; i < count; ++i)
                bytes[upper + address + i] = byteAt(4 + i);
        } else if (type == 4) {
            // Holds for the data records that follow until the next type 4. Bytes 0x00 0x30 give
            // 0x300000, so a record at 0x0001 lands on 0x300001, where the PIC18 configuration
            // bytes below begin.
            upper = (byteAt(4) << 8 | byteAt(5)) << 16;
        }
    }
    return bytes;
}

// 12- and 14-bit words at a word address, low byte first.
void placeWords(image &bytes, unsigned wordAddress, std::initializer_list<unsigned> words) {
    for (unsigned word : words) {
        // Word 0x3F72 at word address 0x2007 becomes 0x72 at byte 0x400E and 0x3F at 0x400F.
        bytes[2 * wordAddress] = word & 0xFF;
        bytes[2 * wordAddress + 1] = word >> 8;
        ++wordAddress;
    }
}

// For PIC18, whose addresses already count bytes, so nothing is doubled; callers give each word
// low byte first.
void placeBytes(image &bytes, unsigned address, std::initializer_list<unsigned> values) {
    for (unsigned value : values)
        bytes[address++] = value;
}

struct assembly {
    std::string messages;
    // The raw value from std::system, of which only zero or nonzero matters here.
    int status;
    image bytes;
};

// Each call has its own scratch folder, so no hex file from an earlier program can be read as this
// one's. Both output streams go to prog.out, and the files are read before the folder goes out of
// scope.
assembly assembleBare(const std::string &source) {
    scratchFolder folder;
    writeFile(folder.path / "prog.asm", source);
    const std::string command =
        "cd '" + folder.path.string() + "' && gpasm -o prog.hex prog.asm > prog.out 2>&1";
    const int status = std::system(command.c_str());
    return {readFile(folder.path / "prog.out"), status,
            readIntelHex(readFile(folder.path / "prog.hex"))};
}

// A program per family, written as label mode writes it: org and end in column 1, a label
// on every line, decimal offsets, configuration and EEPROM words beyond program memory,
// tris and option, a label defined by equ. With the header ahead of it, a bare gpasm must
// take it without a word and give back these words.
struct headerCase {
    const char *device;
    bool extendedSet;
    // Without the header, which the tests put in front; it must fit expected word for word.
    const char *listing;
    image expected;
};

// Each case pairs an image with its listing in the same order, so an instruction added to one
// needs its word in the other, and the labels and branch words after it shift.
std::vector<headerCase> headerCases() {
    std::vector<headerCase> cases;

    image baseline;
    // "bcf 0x03, 5" is 0x400 | 5 << 5 | 3 = 0x4A3. "movlw 65" is 0xC41 only if 65 is read as
    // decimal; as hex it would be 0xC65.
    placeWords(baseline, 0, {0x002, 0x006, 0xC12, 0xC41, 0x4A3, 0x903, 0xA00, 0x040});
    placeWords(baseline, 0x7FF, {0xFFA});
    placeWords(baseline, 0xFFF, {0xFEA});
    cases.push_back({"16f57", false,
                     "\norg 0x000\n"
                     "L000\toption \n"
                     "L001\ttris 6\n"
                     "L002\tmovlw 0x12\n"
                     "L003\tmovlw 65\n"
                     "L004\tbcf 0x03, 5\n"
                     "L005\tcall L003\n"
                     "L006\tgoto L000\n"
                     "L007\tdata 0x040\t; clrw\n"
                     "\norg 0x7FF\n"
                     "L7FF\txorlw 0xFA\n"
                     "\norg 0xFFF\n"
                     "LFFF\tdata 0xFEA\t; xorlw 0xEA\n"
                     "end\n",
                     baseline});

    // The extended Baseline set's own instructions, beside option and tris.
    image baselineExtended;
    placeWords(baselineExtended, 0,
               {0x002, 0x006, 0x010, 0x017, 0x01E, 0x01F, 0xC41, 0x903, 0xA00});
    placeWords(baselineExtended, 0xFFF, {0xFEA});
    cases.push_back({"16f527", false,
                     "\norg 0x000\n"
                     "L000\toption \n"
                     "L001\ttris 6\n"
                     "L002\tmovlb 0x0\n"
                     "L003\tmovlb 0x7\n"
                     "L004\treturn \n"
                     "L005\tretfie \n"
                     "L006\tmovlw 65\n"
                     "L007\tcall L003\n"
                     "L008\tgoto L000\n"
                     "\norg 0xFFF\n"
                     "LFFF\tdata 0xFEA\t; xorlw 0xEA\n"
                     "end\n",
                     baselineExtended});

    image midrange;
    // L3FF has no line of its own in the listing, so an equ after its use defines it, and the call
    // becomes 0x2000 | 0x3FF = 0x23FF.
    placeWords(midrange, 0, {0x0062, 0x0066, 0x3041, 0x23FF, 0x2800, 0x0100, 0x1683});
    placeWords(midrange, 0x2007, {0x3F72});
    placeWords(midrange, 0x2100, {0x0020, 0x0040, 0x0060});
    cases.push_back({"16f877a", false,
                     "\norg 0x000\n"
                     "L000\toption \n"
                     "L001\ttris 6\n"
                     "L002\tmovlw 65\n"
                     "L003\tcall L3FF\n"
                     "L004\tgoto L000\n"
                     "L005\tdata 0x0100\t; clrw\n"
                     "L006\tbsf 0x03, 5\n"
                     "\norg 0x2007\n"
                     "L2007\tdata 0x3F72\t; addlw 0x72\n"
                     "\norg 0x2100\n"
                     "L2100\tdata 0x0020\t; nop\n"
                     "L2101\tdata 0x0040\t; nop\n"
                     "L2102\tdata 0x0060\t; nop\n"
                     "L3FF\tequ 0x3FF\n"
                     "end\n",
                     midrange});

    image enhanced;
    // Negative operands are cut to their field: -28[INDF1] is 0x3F40 | 0x24 = 0x3F64. The bra at
    // 0x00D counts from 0x00E, so its offset is -14, nine bits 0x1F2, giving 0x33F2.
    placeWords(enhanced, 0,
               {0x0010, 0x0015, 0x0012, 0x0017, 0x0019, 0x001E, 0x3F64, 0x3FFF, 0x3F9F, 0x317D,
                0x311F, 0x3160, 0x003F, 0x33F2, 0x0062, 0x0066});
    // These words use all 16 bits, and placeWords keeps the full high byte. Byte address 0x1000E
    // is above 64 KiB, so the reader's upper address is needed here too.
    placeWords(enhanced, 0x8007, {0xFFE4, 0xFFFF});
    cases.push_back({"16f1939", false,
                     "\norg 0x000\n"
                     "L000\tmoviw ++INDF0\n"
                     "L001\tmoviw --INDF1\n"
                     "L002\tmoviw INDF0++\n"
                     "L003\tmoviw INDF1--\n"
                     "L004\tmovwi --INDF0\n"
                     "L005\tmovwi INDF1++\n"
                     "L006\tmoviw -28[INDF1]\n"
                     "L007\tmovwi -1[INDF1]\n"
                     "L008\tmovwi 31[INDF0]\n"
                     "L009\taddfsr FSR1, -3\n"
                     "L00A\taddfsr FSR0, 31\n"
                     "L00B\taddfsr FSR1, -32\n"
                     "L00C\tmovlb 31\n"
                     "L00D\tbra L000  \t; 0x0\n"
                     "L00E\toption \n"
                     "L00F\ttris 6\n"
                     "\norg 0x8007\n"
                     "L8007\tdata 0xFFE4\n"
                     "L8008\tdata 0xFFFF\n"
                     "end\n",
                     enhanced});

    image pic18;
    // The two-word instructions take four bytes, so the labels jump from L000004 to L000008. The
    // bra at 0x14 counts from 0x16: -22 bytes is -11 words, 0x7F5 in eleven bits, giving 0xD7F5,
    // stored as 0xF5, 0xD7.
    placeBytes(pic18, 0, {0x20, 0x24, 0x80, 0x27, 0x23, 0xC1, 0x56, 0xF4, 0x23, 0xEE, 0x45, 0xF0,
                          0x00, 0xED, 0x00, 0xF0, 0x00, 0xEF, 0x00, 0xF0, 0xF5, 0xD7, 0x11, 0x00,
                          0x23, 0xF1, 0x05, 0x01, 0x20, 0x86, 0x12, 0x00, 0x41, 0x0E});
    // Starts at an odd address with no entry for 0x300000, so a padding byte from gpasm would fail
    // the comparison.
    placeBytes(pic18, 0x300001, {0xFA, 0x1F});
    placeBytes(pic18, 0xF00000, {0x12});
    cases.push_back({"18f4550", false,
                     "\norg 0x000000\n"
                     "L000000\taddwf 0x20, W, A\n"
                     "L000002\taddwf 0x80, F, B\n"
                     "L000004\tmovff 0x123, 0x456\n"
                     "L000008\tlfsr 2, 0x345\n"
                     "L00000C\tcall L000000, 1\n"
                     "L000010\tgoto L000000\n"
                     "L000014\tbra L000000\n"
                     "L000016\tretfie 1\n"
                     "L000018\tdata 0xF123\n"
                     "L00001A\tmovlb 5\n"
                     "L00001C\tbsf 0x20, 3, A\n"
                     "L00001E\treturn 0\n"
                     "L000020\tmovlw 65\n"
                     "\norg 0x300001\n"
                     "L300001\tdb 0xFA\n"
                     "L300002\tdb 0x1F\n"
                     "\norg 0xF00000\n"
                     "LF00000\tdb 0x12\n"
                     "end\n",
                     pic18});

    image extended;
    // "[0x10]" and "0x60, W, A" give 0x2410 and 0x2460, both with the access bit clear. With the
    // extended set on, such offsets below 0x60 are relative to FSR2, which the brackets express.
    placeBytes(extended, 0, {0xC5, 0xE8, 0xAB, 0xEA, 0x12, 0xEB, 0x23, 0xF1, 0x10, 0x24, 0xBF,
                             0xE8, 0x14, 0x00, 0x92, 0xEB, 0x45, 0xF0, 0x60, 0x24, 0xFF, 0xE9});
    cases.push_back({"18f45k22", true,
                     "\norg 0x000000\n"
                     "L000000\taddulnk 5\n"
                     "L000002\tpushl 0xAB\n"
                     "L000004\tmovsf [0x12], 0x123\n"
                     "L000008\taddwf [0x10], W\n"
                     "L00000A\taddfsr 2, 63\n"
                     "L00000C\tcallw \n"
                     "L00000E\tmovss [0x12], [0x45]\n"
                     "L000012\taddwf 0x60, W, A\n"
                     "L000014\tsubulnk 63\n"
                     "end\n",
                     extended});
    return cases;
}

TEST(AssemblerHeader, BareGpasmAssemblesEachFamily) {
    if (!haveGpasm()) GTEST_SKIP() << "gpasm is not installed";
    for (const headerCase &c : headerCases()) {
        const picDevice *device = findDevice(c.device);
        ASSERT_NE(device, nullptr) << c.device;
        const assembly result = assembleBare(assemblerHeader(*device, c.extendedSet) + c.listing);
        EXPECT_EQ(result.status, 0) << c.device << '\n' << result.messages;
        // Checked apart from the status, since gpasm can print warnings and still exit with 0.
        EXPECT_EQ(result.messages, "") << c.device;
        EXPECT_EQ(result.bytes, c.expected) << c.device;
    }
}

// The programs above need the header: with the processor line alone gpasm reads decimal
// literals as hex, misses the names, or writes warnings.
TEST(AssemblerHeader, ProgramsFailWithTheProcessorLineAlone) {
    if (!haveGpasm()) GTEST_SKIP() << "gpasm is not installed";
    for (const headerCase &c : headerCases()) {
        const picDevice *device = findDevice(c.device);
        const std::string header = assemblerHeader(*device, c.extendedSet);
        // Keeps the newline so the listing starts on a line of its own. For the extended case this
        // line is list pe=, so the part and its set are still selected.
        const std::string firstLine = header.substr(0, header.find('\n') + 1);
        const assembly bare = assembleBare(firstLine + c.listing);
        // Either outcome will do: gpasm may reject the program, or accept it and assemble other
        // bytes.
        EXPECT_TRUE(bare.status != 0 || bare.bytes != c.expected) << c.device;
        EXPECT_NE(bare.messages, "") << c.device;
    }
}

} // namespace
