#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "devices/devices.h"
#include "devices/families.h"
#include "isa/pic_instructionset.h"

namespace {

bool haveGpasm() {
    return std::system("gpasm -v > /dev/null 2>&1") == 0;
}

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

// What "gpasm -p NAME -s" says of a part's banks and pages; a field it does not print is
// absent.
struct gpasmFacts {
    std::optional<unsigned long> bankSize, bankNumber, pageSize;
    std::optional<std::pair<uint32_t, uint32_t>> commonRam;
};

// The facts of every part, from one run of gpasm over all the names: "== name" and then the
// part's lines.
std::map<std::string, gpasmFacts> factsOf(const std::string &names) {
    std::string command = "for n in";
    command += names;
    command += "; do echo \"== $n\"; gpasm -p $n -s 2>/dev/null; done";
    std::istringstream lines(commandOutput(command));
    std::map<std::string, gpasmFacts> facts;
    gpasmFacts *current = nullptr;
    // "Bank Size      : 32 bytes", "Common RAM     : 0x0C - 0x0F"
    auto valueOf = [](const std::string &line,
                      std::string_view field) -> std::optional<std::string> {
        if (!line.starts_with(field)) return std::nullopt;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.find_first_not_of(' ', field.size()) != colon)
            return std::nullopt;
        return line.substr(colon + 1);
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("== ")) {
            current = &facts[line.substr(3)];
            continue;
        }
        if (current == nullptr) continue;
        if (auto v = valueOf(line, "Bank Size")) current->bankSize = std::stoul(*v);
        if (auto v = valueOf(line, "Bank Number")) current->bankNumber = std::stoul(*v);
        if (auto v = valueOf(line, "Page Size")) current->pageSize = std::stoul(*v);
        if (auto v = valueOf(line, "Common RAM")) {
            const std::size_t dash = v->find('-');
            current->commonRam = {
                static_cast<uint32_t>(std::stoul(v->substr(0, dash), nullptr, 16)),
                static_cast<uint32_t>(std::stoul(v->substr(dash + 1), nullptr, 16))};
        }
    }
    return facts;
}

bool isCoreRegister(const familyInfo &family, uint32_t offset) {
    for (const coreRegister &r : family.coreRegisters)
        if (r.address == offset) return true;
    return false;
}

// The bank size, page size and bank count of every part gpasm knows fit its family's row,
// and the shared RAM the row says every bank mirrors lies in gpasm's common RAM on every
// part with more than one bank.
TEST(FamilyTable, BanksAndPagesAgreeWithGpasmForEveryPart) {
    if (!haveGpasm()) GTEST_SKIP() << "gpasm is not installed";
    std::string names;
    for (const picDevice &device : deviceTable())
        if (device.knownToGpasm) {
            names += ' ';
            names += device.name;
        }
    const std::map<std::string, gpasmFacts> facts = factsOf(names);
    std::size_t checked = 0;
    for (const picDevice &device : deviceTable()) {
        if (!device.knownToGpasm) continue;
        SCOPED_TRACE(std::string(device.name));
        const familyInfo &family = familyOf(device.family);
        const auto found = facts.find(std::string(device.name));
        ASSERT_NE(found, facts.end());
        const gpasmFacts &part = found->second;
        if (!part.bankSize) continue; // a generic target (16c5x, 16cxx, 18cxx) has no facts
        EXPECT_EQ(*part.bankSize, family.bankSize);
        EXPECT_EQ(part.pageSize.value_or(0), family.pageSize);
        if (part.bankNumber) {
            EXPECT_LE(*part.bankNumber, 1u << family.bankSelectBits);
        }
        if (part.bankNumber.value_or(1) > 1) {
            for (const offsetRange &range : family.mirroredInEveryBank)
                for (uint32_t offset = range.first; offset <= range.last; ++offset) {
                    if (isCoreRegister(family, offset)) continue;
                    ASSERT_TRUE(part.commonRam.has_value()) << std::hex << offset;
                    EXPECT_TRUE(offset >= part.commonRam->first && offset <= part.commonRam->second)
                        << std::hex << offset;
                }
        }
        ++checked;
    }
    EXPECT_GT(checked, 600u);
}

// Where movlb writes the bank, its operand is as wide as the row's bank-select bits, in the
// family's set.
TEST(FamilyTable, MovlbTakesTheBankSelectBits) {
    for (const familyInfo &family : familyTable()) {
        SCOPED_TRACE(std::string(family.name));
        const instructionSetInfo &set = allInstructionSets[family.instructionSet];
        int movlbRows = 0;
        for (int32_t i = 0; i < set.numInstructions; ++i) {
            const instructionInfo &row = set.instructionSet[i];
            if (mnemonicText(row) != "movlb") continue;
            ++movlbRows;
            EXPECT_EQ(std::popcount(row.operandMasks[0]), family.bankSelectBits);
        }
        const bool movlbSelects = family.bankSelect == bankSelectRule::movlbBsr ||
                                  family.bankSelect == bankSelectRule::accessOrBsr;
        EXPECT_EQ(movlbRows, movlbSelects ? 1 : 0);
    }
}

// Each family's set counts addresses as the row says, in words of the row's width.
TEST(FamilyTable, SetsCountAddressesInTheFamilysUnit) {
    for (const familyInfo &family : familyTable()) {
        SCOPED_TRACE(std::string(family.name));
        for (int32_t index : {family.instructionSet, family.extendedSet}) {
            if (index < 0) continue;
            const instructionSetInfo &set = allInstructionSets[index];
            EXPECT_EQ(set.addressUnit, family.unit == addressUnit::byte ? 2u : 1u);
            EXPECT_EQ(set.indexedWordCount, family.wordBits == 16 ? indexedWords16 : indexedWords);
        }
    }
}

TEST(FamilyTable, ArchitectureNamesSelectTheirSetsInAnyCase) {
    for (const familyInfo &family : familyTable()) {
        for (const auto &[name, index] : {std::pair{family.name, family.instructionSet},
                                          std::pair{family.extendedName, family.extendedSet}}) {
            if (name.empty()) continue;
            std::string upper(name);
            for (char &c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (const std::string &given : {std::string(name), upper}) {
                const std::optional<architectureChoice> choice = findArchitecture(given);
                ASSERT_TRUE(choice.has_value()) << given;
                EXPECT_EQ(choice->family, &family) << given;
                EXPECT_EQ(choice->instructionSet, index) << given;
            }
            EXPECT_EQ(architectureName(index), name);
        }
    }
    for (const char *unknown : {"", "baseline-", "pic", "pic18 ", "midrange64"})
        EXPECT_FALSE(findArchitecture(unknown).has_value()) << unknown;
}

} // namespace
