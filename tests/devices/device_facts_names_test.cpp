// The names that follow from the device table's facts: the Baseline registers the part has in
// every bank, the PIC18 access split, and the include gpasm reads for the part.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "devices/device_names.h"
#include "devices/devices.h"

namespace {

const std::string fixtures = std::string(KESTAVO_TEST_DATA_DIR) + "/devices/includes/";

constexpr auto OFFSET = fileAddressKind::bankOffset;
constexpr auto ACCESS = fileAddressKind::accessBank;
constexpr int REGISTER = -1;

std::string nameText(const deviceNames &names, fileAddressKind kind, uint32_t f, int bit) {
    const std::optional<deviceSymbol> symbol =
        bit == REGISTER ? registerName(names, kind, f)
                        : bitName(names, kind, f, static_cast<uint32_t>(bit));
    return symbol ? std::string(symbol->name) : "(number)";
}

// A made-up Baseline part with the bank layout of a real one, read with the project's own
// include of the 12KV09 (QTMR at 0x01, QCAL 0x05, QPORT 0x06 and its bit QP0).
picDevice madeUpBaseline(uint8_t banks, uint32_t shared) {
    return {"12kv09", deviceFamily::baseline, false, false, "", banks, 0, 1024, 512, 2, {}, {}, {},
            shared};
}

struct layoutCase {
    const char *layout;
    uint8_t banks;
    uint32_t shared;
    uint32_t f;
    int bit;
    const char *name;
};

TEST(DeviceFactsNames, BaselineNamesWhatEveryBankHas) {
    const layoutCase cases[] = {
        // one bank: every register of the include
        {"one bank", 1, 0xFFFFFFFF, 0x01, REGISTER, "QTMR"},
        {"one bank", 1, 0xFFFFFFFF, 0x05, REGISTER, "QCAL"},
        {"one bank", 1, 0xFFFFFFFF, 0x06, REGISTER, "QPORT"},
        {"one bank", 1, 0xFFFFFFFF, 0x06, 0, "QP0"},
        {"one bank", 1, 0xFFFFFFFF, 0x03, 0, "C"},
        {"one bank", 1, 0xFFFFFFFF, 0x07, REGISTER, "(number)"}, // RAM: no name
        // two banks sharing 0x00-0x0F: the same, also from bank 1's f
        {"shared 0x00-0x0F", 2, 0xFFFF, 0x01, REGISTER, "QTMR"},
        {"shared 0x00-0x0F", 2, 0xFFFF, 0x06, 0, "QP0"},
        // banked SFRs (12F519): only the core registers
        {"shared 0x07-0x0F", 2, 0xFF80, 0x01, REGISTER, "(number)"},
        {"shared 0x07-0x0F", 2, 0xFF80, 0x06, REGISTER, "(number)"},
        {"shared 0x07-0x0F", 2, 0xFF80, 0x06, 0, "(number)"},
        {"shared 0x07-0x0F", 2, 0xFF80, 0x03, REGISTER, "STATUS"},
        {"shared 0x07-0x0F", 2, 0xFF80, 0x03, 4, "NOT_TO"},
        {"nothing shared", 4, 0, 0x05, REGISTER, "(number)"},
        {"nothing shared", 4, 0, 0x04, REGISTER, "FSR"},
        {"nothing shared", 4, 0, 0x00, REGISTER, "INDF"},
    };
    for (const layoutCase &c : cases) {
        std::string error;
        const deviceNames names =
            loadDeviceNames(madeUpBaseline(c.banks, c.shared), fixtures + "p12kv09.inc", error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(nameText(names, OFFSET, c.f, c.bit), c.name)
            << c.layout << " f=0x" << std::hex << c.f << " bit " << std::dec << c.bit;
    }
}

// An include that names a bank-1 register at an offset the layout says every bank shares
// (QEECON at 0x21 over QTMR at 0x01) is believed: that offset is no longer named, nor its bits.
TEST(DeviceFactsNames, ABank1RegisterUnsharesItsOffset) {
    std::string error;
    const deviceNames names =
        loadDeviceNames(madeUpBaseline(2, 0xFFFF), fixtures + "p12kv19.inc", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(nameText(names, OFFSET, 0x01, REGISTER), "(number)");
    EXPECT_EQ(nameText(names, OFFSET, 0x21, REGISTER), "(number)");
    EXPECT_EQ(nameText(names, OFFSET, 0x01, 0), "(number)");
    EXPECT_EQ(nameText(names, OFFSET, 0x06, REGISTER), "QPORT");
    EXPECT_EQ(nameText(names, OFFSET, 0x26, 0), "QP0");
    EXPECT_EQ(nameText(names, OFFSET, 0x05, REGISTER), "QCAL");
}

// Without the include, nothing the device's layout shares is named but the core registers.
TEST(DeviceFactsNames, SharedOffsetsNameNothingWithoutTheInclude) {
    std::string error;
    const deviceNames names =
        loadDeviceNames(madeUpBaseline(1, 0xFFFFFFFF), fixtures + "no-such.inc", error);
    EXPECT_NE(error, "");
    EXPECT_EQ(nameText(names, OFFSET, 0x01, REGISTER), "(number)");
    EXPECT_EQ(nameText(names, OFFSET, 0x03, REGISTER), "STATUS");
}

bool installed(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

struct partCase {
    const char *part;
    fileAddressKind kind;
    uint32_t f;
    int bit;
    const char *name;
};

// The installed includes of gputils, read as they are: skipped where they are missing.
TEST(DeviceFactsNamesInstalled, RealParts) {
    const partCase cases[] = {
        // one bank
        {"10f200", OFFSET, 0x06, REGISTER, "GPIO"},
        {"12f508", OFFSET, 0x01, REGISTER, "TMR0"},
        // banked, 0x00-0x0F in every bank
        {"12f509", OFFSET, 0x01, REGISTER, "TMR0"},
        {"12f509", OFFSET, 0x05, REGISTER, "OSCCAL"},
        {"12f509", OFFSET, 0x06, REGISTER, "GPIO"},
        {"12f509", OFFSET, 0x06, 1, "GP1"},
        {"16f505", OFFSET, 0x07, REGISTER, "PORTC"},
        {"16f57", OFFSET, 0x05, REGISTER, "PORTA"},
        {"16f59", OFFSET, 0x09, REGISTER, "PORTE"},
        // the include gpasm reads, without the p
        {"rf509af", OFFSET, 0x06, REGISTER, "GPIO"},
        // EECON, EEDATA and EEADR in bank 1: TMR0 and the ports are not in every bank
        {"12f519", OFFSET, 0x01, REGISTER, "(number)"},
        {"12f519", OFFSET, 0x06, REGISTER, "(number)"},
        {"12f519", OFFSET, 0x03, REGISTER, "STATUS"},
        {"12f520", OFFSET, 0x01, REGISTER, "(number)"},
        {"12f529t39a", OFFSET, 0x06, REGISTER, "(number)"},
        {"16f526", OFFSET, 0x06, REGISTER, "(number)"},
        {"16f527", OFFSET, 0x01, REGISTER, "(number)"},
        {"16f570", OFFSET, 0x01, REGISTER, "(number)"},
        // Mid-Range stays with its core registers
        {"16f877a", OFFSET, 0x06, REGISTER, "(number)"},
        {"16f877a", OFFSET, 0x03, REGISTER, "STATUS"},
        // PIC18: 0x60-0x7F are SFRs where the split is 0x60
        {"18f14k50", ACCESS, 0x7E, REGISTER, "ANSEL"},
        {"18f14k50", ACCESS, 0x62, REGISTER, "UIR"},
        {"18f2550", ACCESS, 0x68, REGISTER, "UIR"},
        {"18f2550", ACCESS, 0x6D, REGISTER, "UCON"},
        {"18f2550", ACCESS, 0x70, REGISTER, "UEP0"},
        {"18f2550", ACCESS, 0x5F, REGISTER, "(number)"},
        {"18f452", ACCESS, 0x7E, REGISTER, "(number)"},
        {"18f452", ACCESS, 0x80, REGISTER, "PORTA"},
    };
    for (const partCase &c : cases) {
        const picDevice *device = findDevice(c.part);
        ASSERT_NE(device, nullptr) << c.part;
        const std::string include = deviceIncludePath(*device);
        if (!installed(include)) GTEST_SKIP() << include << " is not installed";
        std::string error;
        const deviceNames names = loadDeviceNames(*device, "", error);
        EXPECT_EQ(error, "") << c.part;
        EXPECT_EQ(nameText(names, c.kind, c.f, c.bit), c.name)
            << c.part << " f=0x" << std::hex << c.f << " bit " << std::dec << c.bit;
    }
}

TEST(DeviceFactsNames, IncludeIsTheOneGpasmReads) {
    std::string folder(deviceIncludeFolder());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    EXPECT_EQ(deviceIncludePath(*findDevice("rf509af")), folder + "rf509af.inc");
    EXPECT_EQ(deviceIncludePath(*findDevice("rf675k")), folder + "rf675k.inc");
    EXPECT_EQ(deviceIncludePath(*findDevice("ps500")), folder + "ps500.inc");
    EXPECT_EQ(deviceIncludePath(*findDevice("PIC16F877A")), folder + "p16f877a.inc");
    EXPECT_EQ(deviceIncludePath(*findDevice("mcv08a")), folder + "pmcv08a.inc");
}

} // namespace
