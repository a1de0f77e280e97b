// The memory facts of the device table, row by row from device_facts_cases.txt, and the
// memory the listing asks the table about.
#include "devices/devices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct factsCase {
    int line;
    std::string text;
    std::string part, family, include;
    unsigned banks, split, program, page, pages;
    addressRange id, config, eeprom;
    uint32_t shared;
};

addressRange rangeOf(const std::string &field) {
    if (field == "-") return {};
    const std::size_t dash = field.find('-');
    return {static_cast<uint32_t>(std::stoul(field.substr(0, dash), nullptr, 0)),
            static_cast<uint32_t>(std::stoul(field.substr(dash + 1), nullptr, 0))};
}

std::vector<factsCase> loadCases() {
    std::ifstream in(KESTAVO_TEST_DATA_DIR "/devices/device_facts_cases.txt");
    std::vector<factsCase> cases;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        factsCase c{line, text, {}, {}, {}, 0, 0, 0, 0, 0, {}, {}, {}, 0};
        std::string split, id, config, eeprom, shared;
        fields >> c.part >> c.family >> c.include >> c.banks >> split >> c.program >> c.page >>
            c.pages >> id >> config >> eeprom >> shared;
        if (!fields) {
            ADD_FAILURE() << "device_facts_cases.txt:" << line << ": too few fields: " << text;
            continue;
        }
        if (c.include == "-") c.include.clear();
        c.split = static_cast<unsigned>(std::stoul(split, nullptr, 0));
        c.id = rangeOf(id);
        c.config = rangeOf(config);
        c.eeprom = rangeOf(eeprom);
        c.shared = static_cast<uint32_t>(std::stoul(shared, nullptr, 0));
        cases.push_back(c);
    }
    return cases;
}

void expectRange(const addressRange &got, const addressRange &want, const char *what) {
    if (want.empty()) {
        EXPECT_TRUE(got.empty()) << what << " " << got.first << "-" << got.last;
    } else {
        EXPECT_EQ(got.first, want.first) << what;
        EXPECT_EQ(got.last, want.last) << what;
    }
}

TEST(DeviceFacts, EveryCaseAsGpasmGivesIt) {
    const std::vector<factsCase> cases = loadCases();
    ASSERT_GT(cases.size(), 30u) << "the case table could not be read";
    for (const factsCase &c : cases) {
        SCOPED_TRACE("device_facts_cases.txt:" + std::to_string(c.line) + ": " + c.text);
        const picDevice *device = findDevice(c.part);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(familyName(device->family), c.family);
        EXPECT_EQ(device->include, c.include);
        EXPECT_EQ(device->banks, c.banks);
        EXPECT_EQ(device->accessSplit, c.split);
        EXPECT_EQ(device->programSize, c.program);
        EXPECT_EQ(device->pageSize, c.page);
        EXPECT_EQ(device->pages, c.pages);
        expectRange(device->idLocations, c.id, "ID locations");
        expectRange(device->configWords, c.config, "configuration");
        expectRange(device->eepromData, c.eeprom, "EEPROM");
        EXPECT_EQ(device->sameInEveryBank, c.shared);
    }
}

// Facts that hold for every row, whatever the part.
TEST(DeviceFacts, EveryRowFitsItsFamily) {
    for (const picDevice &row : deviceTable()) {
        SCOPED_TRACE(std::string(row.name));
        if (row.knownToGpasm && row.family == deviceFamily::pic18) {
            EXPECT_TRUE(row.accessSplit == 0x60 || row.accessSplit == 0x80 || row.accessSplit == 0);
        }
        if (!row.knownToGpasm) {
            // The parts gpasm does not know are Enhanced Mid-Range, with their bank count
            // and the usual include name only.
            EXPECT_TRUE(row.family == deviceFamily::enhanced ||
                        row.family == deviceFamily::enhanced64);
            std::string include = "p";
            include.append(row.name).append(".inc");
            EXPECT_EQ(row.include, include);
            EXPECT_EQ(row.programSize, 0u);
            EXPECT_TRUE(row.configWords.empty() && row.idLocations.empty() &&
                        row.eepromData.empty());
        }
        // The ranges lie beyond program memory, apart from PIC18's configuration at the top
        // of its flash.
        if (row.programSize != 0 && row.family != deviceFamily::pic18) {
            EXPECT_TRUE(row.idLocations.empty() || row.idLocations.first >= row.programSize);
            EXPECT_TRUE(row.configWords.empty() || row.configWords.first >= row.programSize);
        }
        if (row.pages != 0) {
            EXPECT_GE(uint64_t{row.pageSize} * row.pages, row.programSize);
        }
    }
}

TEST(DeviceFacts, CountsOfTheTable) {
    std::size_t split60 = 0, split80 = 0, pic18 = 0, unknown32 = 0, unknown64 = 0;
    for (const picDevice &row : deviceTable()) {
        if (row.family == deviceFamily::pic18) {
            ++pic18;
            split60 += row.accessSplit == 0x60;
            split80 += row.accessSplit == 0x80;
        }
        if (!row.knownToGpasm) {
            unknown32 += row.banks == 32;
            unknown64 += row.banks == 64;
        }
    }
    // gpasm 1.4.0: 0x60 on 240 of its 301 PIC18 parts, 0x80 on 56, none on 5.
    EXPECT_EQ(pic18, 301u);
    EXPECT_EQ(split60, 240u);
    EXPECT_EQ(split80, 56u);
    EXPECT_EQ(unknown32, 10u);
    EXPECT_EQ(unknown64, 143u);
}

struct memoryCase {
    const char *part;
    uint32_t address;
    memoryKind kind;
};

TEST(DeviceFacts, MemoryOfAnAddress) {
    const memoryCase cases[] = {
        {"16f877a", 0x0000, memoryKind::program},
        {"16f877a", 0x1FFF, memoryKind::program},
        {"16f877a", 0x2000, memoryKind::idLocation},
        {"16f877a", 0x2003, memoryKind::idLocation},
        {"16f877a", 0x2004, memoryKind::program}, // nothing the part has: listed as today
        {"16f877a", 0x2007, memoryKind::configuration},
        {"16f877a", 0x2008, memoryKind::program},
        {"16f877a", 0x2100, memoryKind::eeprom},
        {"16f877a", 0x21FF, memoryKind::eeprom},
        {"16f877a", 0x2200, memoryKind::program},
        {"12f509", 0x0400, memoryKind::idLocation},
        {"12f509", 0x0FFF, memoryKind::configuration},
        {"12f519", 0x0400, memoryKind::eeprom},
        {"12f519", 0x0440, memoryKind::idLocation},
        {"16f1829", 0x8008, memoryKind::configuration},
        {"16f1829", 0xF000, memoryKind::eeprom},
        {"18f452", 0x200000, memoryKind::idLocation},
        {"18f452", 0x300001, memoryKind::configuration},
        {"18f452", 0xF00000, memoryKind::eeprom},
        {"18f24j10", 0x3FF8, memoryKind::configuration},
        {"18f24j10", 0x3FF6, memoryKind::program},
        {"16f18855", 0x8007, memoryKind::program}, // its ranges are not known
        {"16c5x", 0x0FFF, memoryKind::program},
    };
    for (const memoryCase &c : cases) {
        const picDevice *device = findDevice(c.part);
        ASSERT_NE(device, nullptr) << c.part;
        EXPECT_EQ(memoryAt(*device, c.address), c.kind) << c.part << " 0x" << std::hex << c.address;
    }
}

} // namespace
