// The include reader as a parser: the equ grammar line by line (include_lines.txt), the
// sections around the lines, the bounds on what is read, and the built-in bit names held
// against every installed include.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_names.h"
#include "devices/devices.h"
#include "support/run_kestavo.h"

namespace {

constexpr auto OFFSET = fileAddressKind::bankOffset;

std::string bitText(const deviceNames &names, uint32_t f, uint32_t bit) {
    std::optional<deviceSymbol> symbol = bitName(names, OFFSET, f, bit);
    return symbol ? std::string(symbol->name) : std::string("(number)");
}

struct lineCase {
    int line;
    std::string row;
    std::string text;   // the include line, escapes read
    bool read;          // else refused
    std::string name;   // when read
    uint32_t value = 0; // when read
};

std::string unescape(std::string_view s) {
    std::string text;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 't' || s[i + 1] == 'r')) {
            text += s[++i] == 't' ? '\t' : '\r';
        } else {
            text += s[i];
        }
    }
    return text;
}

std::vector<lineCase> readLineCases() {
    std::ifstream in(KESTAVO_TEST_DATA_DIR "/devices/include_lines.txt");
    std::vector<lineCase> cases;
    std::string row;
    for (int line = 1; std::getline(in, row); ++line) {
        if (row.empty() || row[0] == '#') continue;
        lineCase c{line, row, {}, false, {}, 0};
        std::size_t close = row.rfind("| -> ");
        if (row[0] != '|' || close == std::string::npos) {
            ADD_FAILURE() << "include_lines.txt:" << line << ": not |line| -> result: " << row;
            continue;
        }
        c.text = unescape(std::string_view(row).substr(1, close - 1));
        std::istringstream result(row.substr(close + 5));
        std::string value;
        result >> c.name >> value;
        c.read = c.name != "refused";
        if (c.read) c.value = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        cases.push_back(c);
    }
    return cases;
}

TEST(IncludeLines, EveryLineIsReadOrRefusedAsListed) {
    std::vector<lineCase> cases = readLineCases();
    ASSERT_GT(cases.size(), 50u);
    for (const lineCase &c : cases) {
        SCOPED_TRACE("include_lines.txt:" + std::to_string(c.line) + ": " + c.row);
        deviceNames names = coreDeviceNames(deviceFamily::pic18);
        std::string text = ";----- Register Files ------\n" + c.text + "\n";
        std::string error = addDeviceIncludeText(names, text, "line.inc");
        if (!c.read) {
            EXPECT_EQ(error, "no register or configuration names in device include line.inc");
            EXPECT_TRUE(names.registers.empty());
            continue;
        }
        EXPECT_EQ(error, "");
        ASSERT_EQ(names.registers.size(), 1u);
        EXPECT_EQ(names.registers[0].name, c.name);
        EXPECT_EQ(names.registers[0].address, c.value);
        // The same line without its newline, as the last line of a file.
        deviceNames last = coreDeviceNames(deviceFamily::pic18);
        EXPECT_EQ(addDeviceIncludeText(last, text.substr(0, text.size() - 1), "line.inc"), "");
        ASSERT_EQ(last.registers.size(), 1u);
        EXPECT_EQ(last.registers[0].name, c.name);
    }
}

deviceNames fromText(deviceFamily family, const std::string &text) {
    deviceNames names = coreDeviceNames(family);
    EXPECT_EQ(addDeviceIncludeText(names, text, "text.inc"), "");
    return names;
}

// A Mid-Range include in the form of the real ones, trimmed to what the cases need.
const std::string midrangeRegisters = ";----- Register Files -----\n"
                                      ";-----Bank0------\n"
                                      "STATUS           EQU  H'0003'\n"
                                      "PORTB            EQU  H'0006'\n"
                                      "INTCON           EQU  H'000B'\n";

TEST(IncludeSections, ABuiltInBitYieldsWhereTheIncludeNamesTheRegistersBits) {
    // INTCON's section names bits 7, 5 and 2 only (the 14000's): its built-in INTF (1) and
    // INTE (4) go; GIE stays, the include gives bit 7 that name. STATUS has no section and
    // keeps every built-in name.
    deviceNames names =
        fromText(deviceFamily::midrange, midrangeRegisters + ";----- INTCON Bits -----\n"
                                                             "GIE              EQU  H'0007'\n"
                                                             "T0IE             EQU  H'0005'\n"
                                                             "T0IF             EQU  H'0002'\n");
    EXPECT_EQ(bitText(names, 0x0B, 1), "(number)");
    EXPECT_EQ(bitText(names, 0x0B, 4), "(number)");
    EXPECT_EQ(bitText(names, 0x0B, 7), "GIE");
    EXPECT_EQ(bitText(names, 0x8B, 5), "T0IE");
    EXPECT_EQ(bitText(names, 0x0B, 2), "T0IF");
    EXPECT_EQ(bitText(names, 0x03, 5), "RP0");
    EXPECT_EQ(bitText(names, 0x03, 0), "C");

    // A bit the include names twice keeps the built-in name when the include gives it too,
    // whatever the order; a built-in bit the section leaves out goes (RP1 here).
    deviceNames status =
        fromText(deviceFamily::midrange, midrangeRegisters + ";----- STATUS Bits -----\n"
                                                             "CARRY            EQU  H'0000'\n"
                                                             "C                EQU  H'0000'\n"
                                                             "RP0              EQU  H'0005'\n"
                                                             "NOT_TO           EQU  H'0004'\n"
                                                             "TO_BAR           EQU  H'0004'\n");
    EXPECT_EQ(bitText(status, 0x03, 0), "C");
    EXPECT_EQ(bitText(status, 0x03, 5), "RP0");
    EXPECT_EQ(bitText(status, 0x03, 4), "NOT_TO");
    EXPECT_EQ(bitText(status, 0x03, 6), "(number)");
    EXPECT_EQ(bitText(status, 0x03, 2), "(number)");
    EXPECT_EQ(bitText(status, 0x0B, 7), "GIE"); // INTCON has no section here
}

TEST(IncludeSections, BitsOfARegisterNamedLaterAndConfigAddressesInPassedSections) {
    // The section of PORTB, which Mid-Range cannot name, is passed by, but the _CONFIG address
    // in it still counts; INTCON's bits come ahead of its register line and still name it.
    deviceNames names = fromText(deviceFamily::midrange, ";----- Register Files -----\n"
                                                         "PORTB            EQU  H'0006'\n"
                                                         ";----- PORTB Bits -----\n"
                                                         "RB0              EQU  H'0000'\n"
                                                         "_CONFIG          EQU  H'2007'\n"
                                                         ";----- INTCON Bits -----\n"
                                                         "RBIF             EQU  H'0000'\n"
                                                         "GIE              EQU  H'0007'\n"
                                                         ";----- Register Files -----\n"
                                                         "INTCON           EQU  H'000B'\n"
                                                         ";----- CONFIG Options -----\n"
                                                         "_WDT_ON          EQU  H'3FFF'\n"
                                                         "_WDT_OFF         EQU  H'3FFB'\n");
    EXPECT_EQ(bitText(names, 0x0B, 0), "RBIF");
    EXPECT_EQ(bitText(names, 0x0B, 7), "GIE");
    EXPECT_EQ(bitText(names, 0x0B, 1), "(number)");
    EXPECT_EQ(bitText(names, 0x06, 0), "(number)");
    EXPECT_EQ(configSettings(names, 0x2007, 0x3FFB), "WDT=OFF");

    // On PIC18 every register's bits are named.
    deviceNames pic18 = fromText(deviceFamily::pic18, ";----- Register Files -----\n"
                                                      "PORTB            EQU  H'0F81'\n"
                                                      ";----- PORTB Bits -----\n"
                                                      "RB0              EQU  H'0000'\n");
    std::optional<deviceSymbol> rb0 = bitName(pic18, fileAddressKind::accessBank, 0x81, 0);
    ASSERT_TRUE(rb0);
    EXPECT_EQ(rb0->name, "RB0");
}

TEST(IncludeText, ANulByteIsNotTextAndLineEndsMayBeCrLf) {
    deviceNames names = coreDeviceNames(deviceFamily::pic18);
    std::string text = ";----- Register Files -----\nPORTB EQU H'0F81'\n";
    EXPECT_EQ(addDeviceIncludeText(names, text + std::string(1, '\0'), "nul.inc"),
              "cannot read device include nul.inc: it holds a NUL byte, so it is not text");
    EXPECT_TRUE(names.registers.empty());

    deviceNames crlf =
        fromText(deviceFamily::pic18, ";----- Register Files -----\r\nPORTB EQU H'0F81'\r\n\r\n"
                                      ";----- PORTB Bits -----\r\nRB0 EQU H'0000'\r\n");
    ASSERT_EQ(crlf.registers.size(), 1u);
    EXPECT_EQ(crlf.registers[0].name, "PORTB");
    ASSERT_EQ(crlf.bits.size(), 1u);
    EXPECT_EQ(crlf.bits[0].name, "RB0");

    deviceNames empty = coreDeviceNames(deviceFamily::midrange);
    EXPECT_EQ(addDeviceIncludeText(empty, "", "empty.inc"),
              "no register or configuration names in device include empty.inc");
    EXPECT_EQ(empty.registers.size(), coreDeviceNames(deviceFamily::midrange).registers.size());
}

// The limit counts the bytes of the file: one at the limit is read, one a byte over is not.
TEST(IncludeFiles, AFileIsReadUpToTheLimitAndNoFurther) {
    scratchFolder folder;
    std::string head = ";----- Register Files -----\nPORTB EQU H'0F81'\n;";
    std::string atLimit = head + std::string(DEVICE_INCLUDE_LIMIT - head.size() - 1, 'x') + "\n";
    ASSERT_EQ(atLimit.size(), DEVICE_INCLUDE_LIMIT);
    writeFile(folder.path / "limit.inc", atLimit);
    writeFile(folder.path / "over.inc", atLimit + "\n");

    deviceNames names = coreDeviceNames(deviceFamily::pic18);
    EXPECT_EQ(readDeviceInclude(names, (folder.path / "limit.inc").string()), "");
    ASSERT_EQ(names.registers.size(), 1u);

    const std::string over = (folder.path / "over.inc").string();
    deviceNames refused = coreDeviceNames(deviceFamily::pic18);
    EXPECT_EQ(readDeviceInclude(refused, over),
              "cannot read device include " + over +
                  ": it holds more than 1 MiB, far more than any device include");
    EXPECT_TRUE(refused.registers.empty());

    // The same bytes from a pipe, whose size is not known ahead: read to the limit, no further.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t writer = fork();
    if (writer == 0) {
        close(fds[0]);
        std::string bytes = atLimit + "\n";
        for (std::size_t at = 0; at < bytes.size();) {
            ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0) _exit(0); // the reader stopped
            at += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    deviceNames piped = coreDeviceNames(deviceFamily::pic18);
    const std::string path = "/dev/fd/" + std::to_string(fds[0]);
    EXPECT_EQ(readDeviceInclude(piped, path),
              "cannot read device include " + path +
                  ": it holds more than 1 MiB, far more than any device include");
    close(fds[0]);
    waitpid(writer, nullptr, 0);
}

// What an installed include names, read as simply as the includes are written: the first
// address of each register of the register section, and the names of each bit of each bit
// section. Independent of the reader; skipped where an include is not installed.
struct plainInclude {
    std::map<std::string, uint32_t> registers;
    std::map<std::pair<uint32_t, uint32_t>, std::set<std::string>> bits; // (address, bit)
    std::set<uint32_t> registersWithBits;
};

bool plainEqu(const std::string &line, std::string &name, uint32_t &value) {
    std::istringstream words(line);
    std::string equ, number;
    if (!(words >> name >> equ >> number) || (equ != "EQU" && equ != "equ")) return false;
    if (number.size() < 4 || number.compare(0, 2, "H'") != 0 || number.back() != '\'') return false;
    value = static_cast<uint32_t>(std::stoul(number.substr(2, number.size() - 3), nullptr, 16));
    return true;
}

plainInclude readPlainly(const std::string &path) {
    std::ifstream in(path);
    plainInclude inc;
    std::vector<std::pair<std::string, std::pair<std::string, uint32_t>>> bits;
    std::string line, section;
    bool registerSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(";-----", 0) == 0) {
            std::size_t start = line.find_first_not_of("-; ");
            std::size_t end = line.find(" Bits");
            bool bank = line.find("Bank") != std::string::npos;
            if (line.find("Register Files") != std::string::npos) {
                registerSection = true;
                section.clear();
            } else if (!(registerSection && bank)) {
                registerSection = false;
                section = end != std::string::npos && start < end ? line.substr(start, end - start)
                                                                  : std::string();
            }
            continue;
        }
        if (line.rfind(";=", 0) == 0) {
            registerSection = false;
            section.clear();
        }
        std::string name;
        uint32_t value;
        if (!plainEqu(line, name, value)) continue;
        if (registerSection)
            inc.registers.emplace(name, value);
        else if (!section.empty())
            bits.push_back({section, {name, value}});
    }
    for (const auto &[reg, bit] : bits) {
        auto at = inc.registers.find(reg);
        if (at == inc.registers.end() || bit.second > 7) continue;
        inc.bits[{at->second, bit.second}].insert(bit.first);
        inc.registersWithBits.insert(at->second);
    }
    return inc;
}

bool installed(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Every bit of a core register that the listing names: where the include names bits of that
// register, a name the include gives that bit; elsewhere the built-in name.
TEST(InstalledIncludes, NoBuiltInBitNameContradictsTheDevicesInclude) {
    int parts = 0;
    std::vector<std::string> contradicted; // where the built-in names once differed
    for (const picDevice &device : deviceTable()) {
        if (device.family == deviceFamily::pic18) continue;
        const std::string path = deviceIncludePath(device.name);
        if (!installed(path)) continue;
        ++parts;
        SCOPED_TRACE(path);
        std::string error;
        deviceNames names = loadDeviceNames(device.family, device.name, "", error);
        ASSERT_EQ(error, "");
        plainInclude inc = readPlainly(path);
        deviceNames core = coreDeviceNames(device.family);
        bool differs = false;
        for (const registerNameEntry &r : core.registers)
            for (uint32_t bit = 0; bit < 8; ++bit) {
                std::string listed = bitText(names, r.address, bit);
                std::string builtIn = bitText(core, r.address, bit);
                auto given = inc.bits.find({r.address, bit});
                if (inc.registersWithBits.count(r.address) == 0) {
                    EXPECT_EQ(listed, builtIn) << r.name << " bit " << bit;
                    continue;
                }
                if (listed != "(number)") {
                    EXPECT_TRUE(given != inc.bits.end() && given->second.count(listed) == 1)
                        << r.name << " bit " << bit << " is " << listed;
                }
                if (builtIn != "(number)" &&
                    (given == inc.bits.end() || given->second.count(builtIn) == 0))
                    differs = true;
            }
        if (differs) contradicted.push_back(std::string(device.name));
    }
    if (parts == 0) GTEST_SKIP() << "no device include is installed in " << deviceIncludeFolder();
    EXPECT_GT(parts, 300);
    // The one part whose include contradicts a built-in name: 14000, INTCON bits 1 and 4.
    EXPECT_EQ(contradicted, std::vector<std::string>{"14000"});
}

TEST(InstalledIncludes, TheLargestIsFarBelowTheLimit) {
    std::size_t largest = 0;
    for (const picDevice &device : deviceTable()) {
        std::FILE *f = std::fopen(deviceIncludePath(device.name).c_str(), "rb");
        if (!f) continue;
        std::fseek(f, 0, SEEK_END);
        largest = std::max(largest, static_cast<std::size_t>(std::ftell(f)));
        std::fclose(f);
    }
    if (largest == 0) GTEST_SKIP() << "no device include is installed";
    EXPECT_LT(largest, DEVICE_INCLUDE_LIMIT / 4);
}

} // namespace
