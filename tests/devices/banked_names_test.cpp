// Names from a known bank: a banked register is named where every bank the known bank bits
// allow gives its address one name in the include, and a name stands for one value only.
#include "devices/device_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

const std::string fixtures = std::string(KESTAVO_TEST_DATA_DIR) + "/devices/includes/";

// The names of a made-up include, the banked ones and their bits too, as with --trace -n.
deviceNames fromFixture(deviceFamily family, const char *file) {
    deviceNames names = coreDeviceNames(family);
    names.bankedNames = true;
    EXPECT_EQ(readDeviceInclude(names, fixtures + file), "");
    return names;
}

std::string nameOf(const std::optional<deviceSymbol> &symbol) {
    return symbol ? std::string(symbol->name) : std::string("(number)");
}

struct bankCase {
    uint32_t banks; // the device's, 0 not known
    uint32_t f;
    uint8_t known, value; // the bank select bits
    int32_t bit;          // -1: the register
    const char *name;
};

// The made-up 16KV87: QPORT 0x06, QTRIS 0x86 (after OLDTRIS), QDATA 0x10C, QCON 0x18C;
// QTWICE at 0x0D and 0x8D, GIE a register at 0x8E and a bit of INTCON, QX bit 1 of QTRIS
// and bit 2 of QCON, C bit 3 of QCON and bit 0 of STATUS: none of those four is a name.
const bankCase midRangeCases[] = {
    {0, 0x06, 3, 0, -1, "QPORT"},    {0, 0x06, 3, 1, -1, "QTRIS"},
    {0, 0x06, 3, 2, -1, "(number)"}, // 0x106: no register there
    {0, 0x06, 1, 0, -1, "(number)"}, // RP1 not known: 0x06 or 0x106
    {0, 0x06, 0, 0, -1, "(number)"}, // nothing known
    {2, 0x06, 1, 1, -1, "QTRIS"},    // a two-bank part decodes RP0 only
    {2, 0x06, 0, 0, -1, "(number)"}, // RP0 not known
    {0, 0x0C, 3, 2, -1, "QDATA"},    {0, 0x0C, 3, 3, -1, "QCON"},
    {0, 0x0C, 2, 2, -1, "(number)"}, // bank 2 or 3: two registers
    {0, 0x0D, 3, 0, -1, "(number)"}, // QTWICE stands at two addresses
    {0, 0x0D, 3, 1, -1, "(number)"}, {0, 0x0E, 3, 1, -1, "(number)"}, // GIE is a bit too
    {0, 0x03, 3, 1, -1, "(number)"}, // STATUS: named whatever the bank, not here
    {0, 0x86, 3, 0, -1, "(number)"}, // not an offset within a bank
    {0, 0x06, 3, 1, 0, "QTRIS0"},    {0, 0x06, 3, 1, 1, "(number)"}, // QX has two values
    {0, 0x0C, 3, 2, 0, "QRD"},       {0, 0x0C, 3, 3, 0, "QRD"},
    {0, 0x0C, 3, 3, 1, "QWR"},       {0, 0x0C, 3, 3, 3, "(number)"}, // C is STATUS bit 0
    {0, 0x0C, 2, 2, 0, "(number)"},                                  // the register is not known
};

TEST(BankedNames, MidRangeNamesWhereEveryAllowedBankGivesOneName) {
    deviceNames names = fromFixture(deviceFamily::midrange, "p16kv87.inc");
    for (const bankCase &c : midRangeCases) {
        names.banks = c.banks;
        const std::optional<deviceSymbol> symbol =
            c.bit < 0 ? bankedRegisterName(names, c.f, c.known, c.value)
                      : bankedBitName(names, c.f, c.known, c.value, static_cast<uint32_t>(c.bit));
        EXPECT_EQ(nameOf(symbol), c.name)
            << "banks " << c.banks << " f 0x" << std::hex << c.f << " known " << int{c.known}
            << " value " << int{c.value} << " bit " << std::dec << c.bit;
    }
}

TEST(BankedNames, TheNamesOfEveryBankAreUnchanged) {
    const deviceNames names = fromFixture(deviceFamily::midrange, "p16kv87.inc");
    EXPECT_EQ(nameOf(registerName(names, fileAddressKind::bankOffset, 0x06)), "(number)");
    EXPECT_EQ(nameOf(registerName(names, fileAddressKind::bankOffset, 0x0B)), "INTCON");
    EXPECT_EQ(nameOf(bitName(names, fileAddressKind::bankOffset, 0x0B, 7)), "GIE");
    EXPECT_EQ(nameOf(bitName(names, fileAddressKind::bankOffset, 0x03, 0)), "C");
}

TEST(BankedNames, EachNameUsedGetsOneEquLineWithItsFullAddress) {
    const deviceNames names = fromFixture(deviceFamily::midrange, "p16kv87.inc");
    usedNames used;
    for (auto symbol :
         {bankedRegisterName(names, 0x0C, 3, 3), bankedRegisterName(names, 0x06, 3, 1),
          bankedBitName(names, 0x0C, 3, 2, 0), bankedBitName(names, 0x0C, 3, 3, 0),
          bitName(names, fileAddressKind::bankOffset, 0x03, 5)}) {
        ASSERT_TRUE(symbol);
        markNameUsed(used, *symbol);
    }
    std::vector<std::string> lines;
    for (const deviceSymbol &s : usedSymbols(names, used))
        lines.push_back(std::string(s.name) + (s.bit ? " bit " : " at ") + std::to_string(s.value));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"RP0 bit 5", "QTRIS at 134", "QCON at 396", "QRD bit 0"}));
}

TEST(BankedNames, Pic18NamesABankedOperandByTheBsr) {
    const deviceNames names = fromFixture(deviceFamily::pic18, "p18kv20.inc");
    EXPECT_EQ(nameOf(bankedRegisterName(names, 0x1F, 0x0F, 0x0F)), "QBUF");
    EXPECT_EQ(nameOf(bankedRegisterName(names, 0x81, 0x0F, 0x0F)), "QPORTB");
    EXPECT_EQ(nameOf(bankedRegisterName(names, 0x1F, 0x0F, 0x0E)), "(number)");
    EXPECT_EQ(nameOf(bankedRegisterName(names, 0x1F, 0x0E, 0x0E)), "(number)"); // 14 or 15
    EXPECT_EQ(nameOf(bankedRegisterName(names, 0x1F, 0x00, 0x00)), "(number)");
    // The same symbol as the access bank's name of it.
    const auto banked = bankedRegisterName(names, 0x81, 0x0F, 0x0F);
    const auto access = registerName(names, fileAddressKind::accessBank, 0x81);
    ASSERT_TRUE(banked && access);
    EXPECT_EQ(banked->id, access->id);
}

TEST(BankedNames, BaselineIsNotNamedByBank) {
    const deviceNames names = fromFixture(deviceFamily::baseline, "p12kv09.inc");
    for (uint32_t f = 0; f < 0x20; ++f)
        EXPECT_FALSE(bankedRegisterName(names, f, 0xFF, 0)) << f;
}

// Where the user's names join the device's: by the offset where the register is the same in
// every bank, by full address where only a known bank tells it, nowhere beyond the part's
// banks or where the bank is not followed (Baseline).
enum class joined { everyBank, byBank, nowhere };

struct userNameCase {
    deviceFamily family;
    uint32_t banks; // the part's
    uint32_t address;
    joined where;
};

const userNameCase userNameCases[] = {
    {deviceFamily::midrange, 4, 0xA0, joined::byBank},
    {deviceFamily::midrange, 4, 0x18B, joined::everyBank}, // INTCON's offset: the user's wins
    {deviceFamily::midrange, 1, 0x20, joined::everyBank},  // a part of one bank
    {deviceFamily::midrange, 2, 0x120, joined::nowhere},   // beyond the part's two banks
    {deviceFamily::enhanced, 32, 0xFF1, joined::everyBank},
    {deviceFamily::enhanced, 32, 0xFA0, joined::byBank},
    {deviceFamily::enhanced, 32, 0x1F20, joined::nowhere},   // bank 62 of a 32-bank part
    {deviceFamily::enhanced64, 64, 0x70, joined::everyBank}, // common RAM on 64 banks too
    {deviceFamily::enhanced64, 64, 0x1FA0, joined::byBank},
    {deviceFamily::baselineExtended, 4, 0x2C, joined::everyBank}, // shared 0x0C to 0x0F
    {deviceFamily::baselineExtended, 4, 0x30, joined::nowhere},
    {deviceFamily::pic18, 0, 0x123, joined::byBank},
};

TEST(BankedNames, TheUsersNamesJoinByOffsetOrByBank) {
    for (const userNameCase &c : userNameCases) {
        deviceNames names = coreDeviceNames(c.family);
        names.banks = c.banks;
        names.bankedNames = true;
        const registerNameEntry reg{c.address, "mine"};
        const bitNameEntry bit{c.address, 1, "mybit"};
        joinUserNames(names, std::span(&reg, 1), std::span(&bit, 1));
        const uint32_t bankSize = familyOf(c.family).bankSize;
        const uint32_t f = c.address % bankSize;
        const auto bank = static_cast<uint8_t>(c.address / bankSize);
        const bool pic18 = c.family == deviceFamily::pic18;
        const fileAddressKind kind =
            pic18 ? fileAddressKind::fullAddress : fileAddressKind::bankOffset;
        const uint32_t operand = pic18 ? c.address : f;
        const bool everyBank = c.where == joined::everyBank;
        const bool byBank = c.where == joined::byBank;
        SCOPED_TRACE(testing::Message() << "address 0x" << std::hex << c.address);
        EXPECT_EQ(nameOf(registerName(names, kind, operand)),
                  everyBank || (pic18 && byBank) ? "mine" : "(number)");
        EXPECT_EQ(nameOf(bankedRegisterName(names, f, 0xFF, bank)), byBank ? "mine" : "(number)");
        EXPECT_EQ(nameOf(bankedBitName(names, f, 0xFF, bank, 1)), byBank ? "mybit" : "(number)");
        // Not when the bank is not known, unless the register is the same in all of them.
        EXPECT_EQ(nameOf(bankedRegisterName(names, f, 0, 0)), "(number)");
        EXPECT_EQ(nameOf(bitName(names, kind, operand, 1)),
                  everyBank || (pic18 && byBank) ? "mybit" : "(number)");
    }
}

// A user's name of a register the include names wins there; the include's bits of it stay,
// and the equ lines give each name used once, the user's at its full address.
TEST(BankedNames, TheUsersNameWinsOverTheIncludes) {
    deviceNames names = fromFixture(deviceFamily::midrange, "p16kv87.inc");
    const registerNameEntry registers[] = {{0x86, "mine"}, {0x20, "counter"}};
    const bitNameEntry bits[] = {{0x18C, 0, "myread"}};
    joinUserNames(names, registers, bits);
    EXPECT_EQ(nameOf(bankedRegisterName(names, 0x06, 3, 1)), "mine");
    EXPECT_EQ(nameOf(bankedBitName(names, 0x06, 3, 1, 0)), "QTRIS0");
    EXPECT_EQ(nameOf(bankedRegisterName(names, 0x0C, 3, 3)), "QCON");
    EXPECT_EQ(nameOf(bankedBitName(names, 0x0C, 3, 3, 0)), "myread");
    EXPECT_EQ(nameOf(bankedBitName(names, 0x0C, 3, 2, 0)), "QRD"); // QDATA's bit
    EXPECT_EQ(nameOf(bankedRegisterName(names, 0x20, 3, 0)), "counter");
    EXPECT_EQ(nameOf(bankedRegisterName(names, 0x20, 2, 0)), "(number)"); // 0x20 or 0xA0
    usedNames used;
    for (auto symbol :
         {bankedRegisterName(names, 0x06, 3, 1), bankedRegisterName(names, 0x20, 3, 0),
          bankedBitName(names, 0x0C, 3, 3, 0), bankedBitName(names, 0x06, 3, 1, 0),
          bankedRegisterName(names, 0x0C, 3, 2)}) {
        ASSERT_TRUE(symbol);
        markNameUsed(used, *symbol);
    }
    std::vector<std::string> lines;
    for (const deviceSymbol &s : usedSymbols(names, used))
        lines.push_back(std::string(s.name) + (s.bit ? " bit " : " at ") + std::to_string(s.value));
    EXPECT_EQ(lines, (std::vector<std::string>{"counter at 32", "mine at 134", "QDATA at 268",
                                               "QTRIS0 bit 0", "myread bit 0"}));
}

} // namespace
