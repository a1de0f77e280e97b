// Device names: core registers by name in every bank, names from a device include only where
// they cannot be wrong, configuration words decoded without guessing.
#include "devices/device_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string fixtures = std::string(KESTAVO_TEST_DATA_DIR) + "/devices/includes/";

std::string nameOf(const std::optional<deviceSymbol> &symbol) {
    return symbol ? std::string(symbol->name) : std::string("(number)");
}

std::string registerText(const deviceNames &names, fileAddressKind kind, uint32_t f) {
    return nameOf(registerName(names, kind, f));
}

std::string bitText(const deviceNames &names, fileAddressKind kind, uint32_t f, uint32_t bit) {
    return nameOf(bitName(names, kind, f, bit));
}

deviceNames fromFixture(deviceFamily family, const char *file,
                        uint32_t accessSplit = PIC18_DEFAULT_ACCESS_SPLIT) {
    std::string error;
    deviceNames names = loadDeviceNames(family, "", fixtures + file, error, accessSplit);
    EXPECT_EQ(error, "");
    return names;
}

constexpr auto OFFSET = fileAddressKind::bankOffset;
constexpr auto ACCESS = fileAddressKind::accessBank;
constexpr auto BANKED = fileAddressKind::bsrBank;
constexpr auto FULL = fileAddressKind::fullAddress;

TEST(DeviceNamesCore, CoreRegistersAreNamedInEveryBankWithoutAFile) {
    struct Case {
        deviceFamily family;
        uint32_t f;
        std::string_view name;
    };
    const Case cases[] = {
        // Baseline: 5-bit f, so 0x23 is STATUS of bank 1 as the word step hands it over.
        {deviceFamily::baseline, 0x00, "INDF"},
        {deviceFamily::baseline, 0x02, "PCL"},
        {deviceFamily::baseline, 0x23, "STATUS"},
        {deviceFamily::baseline, 0x64, "FSR"},
        {deviceFamily::baseline, 0x01, "(number)"},
        {deviceFamily::baseline, 0x05, "(number)"},
        // Extended Baseline: the Baseline core; bank 1 has EECON where bank 0 has TMR0, and
        // EEDATA and EEADR at the offsets 0x05 and 0x06.
        {deviceFamily::baselineExtended, 0x00, "INDF"},
        {deviceFamily::baselineExtended, 0x22, "PCL"},
        {deviceFamily::baselineExtended, 0x43, "STATUS"},
        {deviceFamily::baselineExtended, 0x64, "FSR"},
        {deviceFamily::baselineExtended, 0x01, "(number)"},
        {deviceFamily::baselineExtended, 0x21, "(number)"},
        {deviceFamily::baselineExtended, 0x25, "(number)"},
        {deviceFamily::baselineExtended, 0x06, "(number)"},
        {deviceFamily::midrange, 0x03, "STATUS"},
        {deviceFamily::midrange, 0x83, "STATUS"},
        {deviceFamily::midrange, 0x103, "STATUS"},
        {deviceFamily::midrange, 0x18B, "INTCON"},
        {deviceFamily::midrange, 0x0A, "PCLATH"},
        {deviceFamily::midrange, 0x04, "FSR"},
        {deviceFamily::midrange, 0x01, "(number)"},
        {deviceFamily::midrange, 0x0C, "(number)"},
        {deviceFamily::midrange, 0x06, "(number)"},
        {deviceFamily::enhanced, 0x00, "INDF0"},
        {deviceFamily::enhanced, 0x01, "INDF1"},
        {deviceFamily::enhanced, 0x05, "FSR0H"},
        {deviceFamily::enhanced, 0x88, "BSR"},
        {deviceFamily::enhanced, 0x09, "WREG"},
        {deviceFamily::enhanced, 0xF8B, "INTCON"},
        {deviceFamily::enhanced, 0x0C, "(number)"},
        {deviceFamily::enhanced, 0x7F, "(number)"},
        // PIC18 names come only from the include.
        {deviceFamily::pic18, 0xD8, "(number)"},
    };
    for (const Case &c : cases) {
        deviceNames names = coreDeviceNames(c.family);
        EXPECT_EQ(registerText(names, c.family == deviceFamily::pic18 ? ACCESS : OFFSET, c.f),
                  c.name)
            << "family " << static_cast<int>(c.family) << " f 0x" << std::hex << c.f;
    }
}

TEST(DeviceNamesCore, BitsEveryPartOfTheFamilyHasAreBuiltIn) {
    deviceNames baseline = coreDeviceNames(deviceFamily::baseline);
    EXPECT_EQ(bitText(baseline, OFFSET, 0x03, 0), "C");
    EXPECT_EQ(bitText(baseline, OFFSET, 0x03, 4), "NOT_TO");
    EXPECT_EQ(bitText(baseline, OFFSET, 0x03, 5), "(number)"); // PA0 on some parts, not all

    deviceNames midrange = coreDeviceNames(deviceFamily::midrange);
    EXPECT_EQ(bitText(midrange, OFFSET, 0x83, 5), "RP0");
    EXPECT_EQ(bitText(midrange, OFFSET, 0x03, 6), "RP1");
    EXPECT_EQ(bitText(midrange, OFFSET, 0x03, 7), "IRP");
    EXPECT_EQ(bitText(midrange, OFFSET, 0x03, 3), "NOT_PD");
    EXPECT_EQ(bitText(midrange, OFFSET, 0x0B, 7), "GIE");
    EXPECT_EQ(bitText(midrange, OFFSET, 0x0B, 6), "(number)"); // PEIE, EEIE or ADIE by part
    EXPECT_EQ(bitText(midrange, OFFSET, 0x0B, 2), "(number)"); // T0IF or TMR0IF by part
    EXPECT_EQ(bitText(midrange, OFFSET, 0x02, 0), "(number)");
    EXPECT_EQ(bitText(midrange, OFFSET, 0x06, 0), "(number)");
    EXPECT_EQ(bitText(midrange, OFFSET, 0x03, 8), "(number)");

    deviceNames enhanced = coreDeviceNames(deviceFamily::enhanced);
    EXPECT_EQ(bitText(enhanced, OFFSET, 0x03, 2), "Z");
    EXPECT_EQ(bitText(enhanced, OFFSET, 0x03, 5), "(number)"); // no RP bits: the BSR banks
    EXPECT_EQ(bitText(enhanced, OFFSET, 0x0B, 6), "PEIE");
}

TEST(DeviceNamesMidRange, AnOffsetOfTwoBanksOrOfOneRegisterStaysANumber) {
    deviceNames names = fromFixture(deviceFamily::midrange, "p16kv84.inc");
    EXPECT_EQ(registerText(names, OFFSET, 0x06), "(number)"); // QPORT in bank 0, QTRIS in bank 1
    EXPECT_EQ(registerText(names, OFFSET, 0x86), "(number)");
    EXPECT_EQ(registerText(names, OFFSET, 0x10), "(number)"); // QFLAGS alone: RAM in other banks
    EXPECT_EQ(registerText(names, OFFSET, 0x0C), "(number)"); // QENABLE alone in bank 1
    EXPECT_EQ(registerText(names, OFFSET, 0x103), "STATUS");
    EXPECT_EQ(registerText(names, OFFSET, 0x8B), "INTCON");
    EXPECT_EQ(bitText(names, OFFSET, 0x06, 0),
              "(number)"); // QPORT's bits: the register is not known
    EXPECT_EQ(bitText(names, OFFSET, 0x86, 0), "(number)");
}

TEST(DeviceNamesMidRange, BitsOfCoreRegistersComeFromTheIncludeWhereTheyDiffer) {
    deviceNames names = fromFixture(deviceFamily::midrange, "p16kv84.inc");
    EXPECT_EQ(bitText(names, OFFSET, 0x0B, 0), "QIF");
    EXPECT_EQ(bitText(names, OFFSET, 0x8B, 6), "QPIE");
    EXPECT_EQ(bitText(names, OFFSET, 0x0B, 3), "LACE"); // the first name of the bit, not QIE
    EXPECT_EQ(bitText(names, OFFSET, 0x0B, 7), "GIE");
    EXPECT_EQ(bitText(names, OFFSET, 0x03, 0), "C"); // the built-in name, not CARRY
    EXPECT_EQ(bitText(names, OFFSET, 0x03, 5), "RP0");
}

TEST(DeviceNamesConfig, MidRangeWordsDecodeAndAFieldNoOptionMatchesStaysANumber) {
    deviceNames names = fromFixture(deviceFamily::midrange, "p16kv84.inc");
    struct Case {
        uint32_t address;
        uint32_t word;
        std::string_view settings;
    };
    const Case cases[] = {
        // Options are AND masks; the legacy spellings _LP_QOSC and _QPROT_ALL are not used.
        {0x2007, 0x1FF8, "QOSC=LP QDOG=OFF QPROT=ON"},
        {0x2007, 0x3FFF, "QOSC=RC QDOG=ON QPROT=OFF"},
        // 0b10 in QOSC has no option in the include: its bits, never a guess.
        {0x2007, 0x3FFE, "QOSC=0x2 QDOG=ON QPROT=OFF"},
        // Bits 3 to 12 belong to no setting and are not shown.
        {0x2007, 0x2001, "QOSC=XT QDOG=OFF QPROT=OFF"},
        // A note between two groups does not join them or end the section.
        {0x2008, 0x2FFD, "QWRT=HALF QBOOT=OFF"},
        {0x2008, 0x3FFE, "QWRT=0x2 QBOOT=ON"},
        {0x2006, 0x3FFF, ""},
        {0x2009, 0x3FFF, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(configSettings(names, c.address, c.word), c.settings)
            << std::hex << c.address << " = " << c.word;
    EXPECT_EQ(configWordSettings(names, 0x2007, 0x3FFE), "QOSC=0x2 QDOG=ON QPROT=OFF");
    EXPECT_EQ(configSettings(coreDeviceNames(deviceFamily::midrange), 0x2007, 0x3FFF), "");
}

TEST(DeviceNamesPic18, AccessBankOperandsNameTheSfrsAboveTheSplit) {
    deviceNames names = fromFixture(deviceFamily::pic18, "p18kv20.inc");
    struct Case {
        fileAddressKind kind;
        uint32_t f;
        std::string_view name;
    };
    const Case cases[] = {
        {ACCESS, 0x80, "QPORTA"},
        {ACCESS, 0x81, "QPORTB"},
        {ACCESS, 0xD8, "STATUS"},
        {ACCESS, 0xE8, "WREG"},
        // Several names at one address: the last, the current name after the legacy one and
        // the byte after the pair.
        {ACCESS, 0x93, "QTRISB"},
        {ACCESS, 0xA0, "QCTL1"},
        {ACCESS, 0xD6, "QTIML"},
        {ACCESS, 0x82, "(number)"}, // no register there
        {ACCESS, 0x70, "(number)"}, // access RAM below the split of 0x80
        {ACCESS, 0x1F, "(number)"},
        {BANKED, 0x81, "(number)"}, // a = 1: the BSR's bank is not known
        {OFFSET, 0x03, "(number)"},
        // movff and movsf: full addresses, bank 15 below the access bank included.
        {FULL, 0xF81, "QPORTB"},
        {FULL, 0xF1F, "QBUF"},
        {FULL, 0xF70, "QSLOW"},
        {FULL, 0x081, "(number)"},
        {FULL, 0x123, "(number)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(registerText(names, c.kind, c.f), c.name)
            << "kind " << static_cast<int>(c.kind) << " f 0x" << std::hex << c.f;
    std::optional<deviceSymbol> portb = registerName(names, ACCESS, 0x81);
    ASSERT_TRUE(portb);
    EXPECT_EQ(portb->value, 0xF81u);

    deviceNames split60 = fromFixture(deviceFamily::pic18, "p18kv20.inc", 0x60);
    EXPECT_EQ(registerText(split60, ACCESS, 0x70), "QSLOW");
    EXPECT_EQ(registerText(split60, ACCESS, 0x5F), "(number)");
}

TEST(DeviceNamesPic18, BitsOfNamedRegisters) {
    deviceNames names = fromFixture(deviceFamily::pic18, "p18kv20.inc");
    EXPECT_EQ(bitText(names, ACCESS, 0xD8, 4), "N");
    EXPECT_EQ(bitText(names, FULL, 0xFD8, 3), "OV");
    EXPECT_EQ(bitText(names, ACCESS, 0xA0, 7), "QRUN_QHOLD"); // the first name of the bit
    EXPECT_EQ(bitText(names, ACCESS, 0xA0, 1), "QSTEP");      // from the second section of 0xFA0
    EXPECT_EQ(bitText(names, BANKED, 0xD8, 4), "(number)");
    // QTWICE is bit 2 of one register and bit 5 of another: one equ line cannot define it.
    EXPECT_EQ(bitText(names, ACCESS, 0x81, 2), "(number)");
    EXPECT_EQ(bitText(names, FULL, 0xF70, 5), "(number)");
}

TEST(DeviceNamesConfig, Pic18BytesDecodeWithTheByteSuffixAndTheLegacySpelling) {
    deviceNames names = fromFixture(deviceFamily::pic18, "p18kv20.inc");
    // _LP_QOSC_1H: value first, byte last. The setting is the name every option shares.
    EXPECT_EQ(configSettings(names, 0x300001, 0xFA), "QOSC=HS QSW=OFF");
    EXPECT_EQ(configSettings(names, 0x300001, 0xDC), "QOSC=0x4 QSW=ON");
    EXPECT_EQ(configSettings(names, 0x300002, 0xF7), "QPWRT=OFF QBORV=0x4");
    EXPECT_EQ(configSettings(names, 0x300002, 0xF2), "QPWRT=ON QBORV=45");
    EXPECT_EQ(configSettings(names, 0x300000, 0x00), "");
    // A program word holds two bytes, the low one at the even address.
    EXPECT_EQ(configWordSettings(names, 0x300000, 0xF9FF), "QOSC=XT QSW=OFF");
    EXPECT_EQ(configWordSettings(names, 0x300002, 0xFFFB), "QPWRT=OFF QBORV=27");
}

TEST(DeviceNamesLabels, ANameThatReadsAsALabelIsNotUsable) {
    struct Case {
        std::string_view name;
        std::string_view prefix;
        bool usable;
    };
    const Case cases[] = {
        {"LACE", "L", false},    {"LCD", "L", false},     {"L0A", "L", false},
        {"lace", "L", false},    {"LACE", "l", false},    {"LATB", "L", true},
        {"L", "L", true},        {"STATUS", "L", true},   {"LACE", "lbl", true},
        {"lblF0", "lbl", false}, {"lbl_F0", "lbl", true}, {"FACE", "", false},
        {"GIE", "", true},       {"C", "", false},        {"Z", "", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nameUsableWithLabels(c.name, c.prefix), c.usable)
            << c.name << " with prefix " << c.prefix;

    // The fixture's INTCON bit 3 is named, and the listing with prefix L must not use it.
    deviceNames names = fromFixture(deviceFamily::midrange, "p16kv84.inc");
    std::optional<deviceSymbol> lace = bitName(names, OFFSET, 0x0B, 3);
    ASSERT_TRUE(lace);
    EXPECT_FALSE(nameUsableWithLabels(lace->name, "L"));
}

TEST(DeviceNamesLabels, UsedNamesAreListedOnceRegistersFirst) {
    deviceNames names = fromFixture(deviceFamily::midrange, "p16kv84.inc");
    usedNames used;
    EXPECT_TRUE(usedSymbols(names, used).empty());
    for (auto symbol : {bitName(names, OFFSET, 0x0B, 0), registerName(names, OFFSET, 0x8B),
                        bitName(names, OFFSET, 0x03, 5), registerName(names, OFFSET, 0x03),
                        registerName(names, OFFSET, 0x83), bitName(names, OFFSET, 0x83, 5)}) {
        ASSERT_TRUE(symbol);
        markNameUsed(used, *symbol);
    }
    std::string listed;
    for (const deviceSymbol &s : usedSymbols(names, used)) {
        char line[64];
        std::snprintf(line, sizeof line, "%.*s equ 0x%02X\n", static_cast<int>(s.name.size()),
                      s.name.data(), static_cast<unsigned>(s.value));
        listed += line;
    }
    EXPECT_EQ(listed, "STATUS equ 0x03\nINTCON equ 0x0B\nRP0 equ 0x05\nQIF equ 0x00\n");
}

TEST(DeviceNamesInclude, WithoutAReadableIncludeTheCoreNamesStayAndOneErrorIsGiven) {
    std::string error;
    deviceNames byDevice = loadDeviceNames(deviceFamily::midrange, "16KV99", "", error);
    EXPECT_EQ(error, "cannot read device include " + deviceIncludePath("16kv99") +
                         ": No such file or directory");
    EXPECT_EQ(registerText(byDevice, OFFSET, 0x83), "STATUS");
    EXPECT_EQ(bitText(byDevice, OFFSET, 0x83, 5), "RP0");
    EXPECT_EQ(bitText(byDevice, OFFSET, 0x0B, 0), "(number)");
    EXPECT_EQ(configSettings(byDevice, 0x2007, 0x3FFF), "");

    deviceNames byPath =
        loadDeviceNames(deviceFamily::enhanced, "", fixtures + "p16kv83.inc", error);
    EXPECT_EQ(error,
              "cannot read device include " + fixtures + "p16kv83.inc: No such file or directory");
    EXPECT_EQ(registerText(byPath, OFFSET, 0x09), "WREG");

    deviceNames notAnInclude =
        loadDeviceNames(deviceFamily::midrange, "", fixtures + "p16kv00.inc", error);
    EXPECT_EQ(error,
              "no register or configuration names in device include " + fixtures + "p16kv00.inc");
    EXPECT_EQ(registerText(notAnInclude, OFFSET, 0x0B), "INTCON");

    // Neither a device nor a path: the core names, and nothing to report.
    deviceNames none = loadDeviceNames(deviceFamily::baseline, "", "", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(registerText(none, OFFSET, 0x03), "STATUS");
}

TEST(DeviceNamesInclude, TheDeviceIsLookedForInTheFolderFixedAtBuildTime) {
    std::string folder(deviceIncludeFolder());
    ASSERT_FALSE(folder.empty());
    if (folder.back() != '/') folder += '/';
    EXPECT_EQ(deviceIncludePath("16F877A"), folder + "p16f877a.inc");
    EXPECT_EQ(deviceIncludePath("p16f877a"), folder + "p16f877a.inc");
    EXPECT_EQ(deviceIncludePath("PIC18F452"), folder + "p18f452.inc");
}

// The installed include files of the user's gputils, read as they are: skipped without them.
bool installed(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

TEST(DeviceNamesInstalled, RealIncludesDecodeTheirConfigurationWords) {
    struct Case {
        deviceFamily family;
        std::string_view device;
        uint32_t address;
        uint32_t word;
        std::string_view settings;
    };
    const Case cases[] = {
        {deviceFamily::midrange, "16f877a", 0x2007, 0x3F72,
         "FOSC=HS WDTE=OFF PWRTE=ON BOREN=ON LVP=OFF CPD=OFF WRT=OFF DEBUG=OFF CP=OFF"},
        {deviceFamily::enhanced, "16f1939", 0x8007, 0xFFE4,
         "FOSC=INTOSC WDTE=OFF PWRTE=OFF MCLRE=ON CP=OFF CPD=OFF BOREN=ON CLKOUTEN=OFF IESO=ON "
         "FCMEN=ON"},
    };
    for (const Case &c : cases) {
        if (!installed(deviceIncludePath(c.device)))
            GTEST_SKIP() << deviceIncludePath(c.device) << " is not installed";
        std::string error;
        deviceNames names = loadDeviceNames(c.family, c.device, "", error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(configSettings(names, c.address, c.word), c.settings) << c.device;
    }
}

TEST(DeviceNamesInstalled, RealIncludesNameCoreBitsAndPic18AccessRegisters) {
    if (!installed(deviceIncludePath("16f877a")) || !installed(deviceIncludePath("18f452")))
        GTEST_SKIP() << "the device includes are not installed";
    std::string error;
    deviceNames p877a = loadDeviceNames(deviceFamily::midrange, "16f877a", "", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(bitText(p877a, OFFSET, 0x0B, 6), "PEIE");
    EXPECT_EQ(registerText(p877a, OFFSET, 0x86), "(number)"); // TRISB, or PORTB in bank 0

    deviceNames p452 = loadDeviceNames(deviceFamily::pic18, "18f452", "", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(registerText(p452, ACCESS, 0x93), "TRISB");
    EXPECT_EQ(registerText(p452, ACCESS, 0xF9), "PCL");
    EXPECT_EQ(bitText(p452, ACCESS, 0xD8, 2), "Z");
    EXPECT_EQ(configWordSettings(p452, 0x300000, 0xFAFF), "OSC=HS OSCS=OFF");
}

// The include of an extended Baseline part names TMR0, OSCCAL and PORTA at 0x01, 0x05 and
// 0x06 of bank 0, and EECON, EEDATA and EEADR at the same offsets of bank 1: only the core
// registers and their bits are named.
TEST(DeviceNamesInstalled, ExtendedBaselinePartsNameOnlyWhatEveryBankShares) {
    if (!installed(deviceIncludePath("16f527"))) GTEST_SKIP() << "the includes are not installed";
    std::string error;
    deviceNames p527 = loadDeviceNames(deviceFamily::baselineExtended, "16f527", "", error);
    EXPECT_EQ(error, "");
    for (uint32_t f : {0x01u, 0x05u, 0x06u, 0x07u, 0x21u, 0x25u, 0x26u})
        EXPECT_EQ(registerText(p527, OFFSET, f), "(number)") << std::hex << f;
    EXPECT_EQ(registerText(p527, OFFSET, 0x23), "STATUS");
    EXPECT_EQ(bitText(p527, OFFSET, 0x03, 5), "PA0");
    EXPECT_EQ(bitText(p527, OFFSET, 0x01, 0), "(number)");
    EXPECT_EQ(configSettings(p527, 0xFFF, 0x3F4),
              "FOSC=INTRC_IO WDTE=OFF CP=OFF MCLRE=ON IOSCFS=8MHz CPSW=OFF BOREN=ON DRTEN=ON");
}

} // namespace
