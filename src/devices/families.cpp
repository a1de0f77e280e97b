// The family table: a row per device family.
#include "devices/families.h"

#include <cstddef>
#include <tuple>

#include "isa/pic_instructionset.h"
#include "listing/text.h"

namespace {

using familyData::enhancedRegisters;
using familyData::familyRows;

// Upper bound for the set numbers in the rows: instructionSet and extendedSet index this tuple,
// and tableSound keeps one counter for each of its sets.
constexpr std::size_t setCount = std::tuple_size_v<decltype(allInstructionSets)>;

// The usage text's column of -a names.
constexpr std::size_t nameColumn = 32;

// Both ends of a range count as inside; an empty list holds no offset.
constexpr bool inSet(std::span<const offsetRange> ranges, uint32_t offset) {
    for (const offsetRange &range : ranges)
        if (offset >= range.first && offset <= range.last) return true;
    return false;
}

constexpr bool rowSound(const familyInfo &row) {
    // The 2 is the indent appendUsageLine writes. A title of 29 characters ends at column 31 and
    // still gets a tab before the name; one of 30 would reach column 32 and get none.
    if (row.name.empty() || row.title.empty() || row.title.size() + 2 >= nameColumn) return false;
    if (row.instructionSet < 0 || static_cast<std::size_t>(row.instructionSet) >= setCount)
        return false;
    // The extended name, title and set number come together or not at all; a negative number means
    // the family has no extended set.
    if (row.extendedName.empty() != (row.extendedSet < 0) ||
        row.extendedName.empty() != row.extendedTitle.empty() ||
        row.extendedTitle.size() + 2 >= nameColumn ||
        (row.extendedSet >= 0 && static_cast<std::size_t>(row.extendedSet) >= setCount))
        return false;
    // x & (x - 1) is 0 for a power of two but also for 0, so bankSize needs its own zero test,
    // while a pageSize of 0 passes here and stands for a family without pages.
    if (row.wordBits < 12 || row.wordBits > 16 || row.bankSize == 0 ||
        (row.bankSize & (row.bankSize - 1)) != 0 || (row.pageSize & (row.pageSize - 1)) != 0)
        return false;
    // A word-addressed family counts a word an address; PIC18 two bytes.
    if ((row.unit == addressUnit::byte) != (row.wordBits == 16)) return false;
    if (row.resetAtLastWord && row.resetVector != 0) return false;
    // The address space holds whole pages, and the vectors (in the family's unit).
    const uint32_t unitBytes = row.unit == addressUnit::byte ? 2 : 1;
    // Both sizes being powers of two, a page no larger than the memory divides it evenly.
    if (row.programWords == 0 || (row.programWords & (row.programWords - 1)) != 0 ||
        row.pageSize > row.programWords || row.resetVector >= row.programWords * unitBytes)
        return false;
    for (uint32_t vector : row.interruptVectors)
        if (vector != noVector && vector >= row.programWords * unitBytes) return false;
    // Pages where the page size says so; the page bits in PCLATH where the core registers
    // have it, in STATUS where they do not.
    bool pclath = false;
    for (const coreRegister &r : row.coreRegisters)
        pclath = pclath || r.name == "PCLATH";
    if ((row.pageSelect == pageSelectRule::none) != (row.pageSize == 0)) return false;
    if (row.pageSelect != pageSelectRule::none &&
        pclath != (row.pageSelect == pageSelectRule::pclathBits))
        return false;
    for (const offsetRange &range : row.mirroredInEveryBank)
        if (range.first > range.last || range.last >= row.bankSize) return false;
    for (std::size_t i = 0; i < row.coreRegisters.size(); ++i) {
        const coreRegister &r = row.coreRegisters[i];
        // sharedInEveryBank looks only at the mirrored ranges, so a core register outside them
        // would not count as shared.
        if (r.name.empty() || !inSet(row.mirroredInEveryBank, r.address)) return false;
        // Strictly rising addresses also rule out listing a register twice.
        if (i > 0 && row.coreRegisters[i - 1].address >= r.address) return false;
    }
    for (std::size_t i = 0; i < row.coreBits.size(); ++i) {
        const coreBit &b = row.coreBits[i];
        if (b.bit > 7 || b.name.empty()) return false;
        // Bits rise by register, then by bit: after bit 2 of address 3 may come bit 5 of address 3
        // or bit 0 of address 4, but not bit 2 of address 3 again.
        if (i > 0 &&
            (row.coreBits[i - 1].address > b.address ||
             (row.coreBits[i - 1].address == b.address && row.coreBits[i - 1].bit >= b.bit)))
            return false;
        bool onCore = false;
        for (const coreRegister &r : row.coreRegisters)
            onCore = onCore || r.address == b.address;
        if (!onCore) return false;
    }
    return true;
}

// Rows in the enum's order, each sound; every set is run by one family, and -a names each
// set once.
constexpr bool tableSound() {
    std::array<int, setCount> runs{};
    for (std::size_t i = 0; i < std::size(familyRows); ++i) {
        const familyInfo &row = familyRows[i];
        // rowSound must pass before the counters below are touched, because it proves the set
        // numbers are valid indexes into runs.
        if (static_cast<std::size_t>(row.family) != i || !rowSound(row)) return false;
        ++runs[static_cast<std::size_t>(row.instructionSet)];
        if (row.extendedSet >= 0) ++runs[static_cast<std::size_t>(row.extendedSet)];
        // Comparing with the earlier rows covers each pair of rows once. Empty extended names are
        // skipped, since several families may have none.
        for (std::size_t j = 0; j < i; ++j)
            for (std::string_view name : {row.name, row.extendedName})
                if (!name.empty() &&
                    (name == familyRows[j].name || name == familyRows[j].extendedName))
                    return false;
    }
    // A count of 0 is a set that no family runs, 2 or more a set with several names;
    // architectureName could then not give one answer.
    for (int n : runs)
        if (n != 1) return false;
    // Relies on pic18 being the last enumerator; a family added after it must take its place here.
    return std::size(familyRows) == static_cast<std::size_t>(deviceFamily::pic18) + 1;
}
static_assert(tableSound(), "one sound row per family, in the enum's order; "
                            "every instruction set runs in exactly one family, under one name");

// With addresses strictly rising, twelve entries that end at 0x0B can only be 0x00 to 0x0B without
// a gap.
static_assert(std::size(enhancedRegisters) == 12 && enhancedRegisters[11].address == 0x0B,
              "Enhanced core registers are 0x00 to 0x0B, one each");

void appendUsageLine(std::string &text, std::string_view title, std::string_view name,
                     bool isDefault) {
    text += "  ";
    text += title;
    // Each tab moves to the next multiple of 8: a title of 10 characters ends at column 12, and
    // three tabs lead through 16 and 24 to 32.
    for (std::size_t column = 2 + title.size(); column < nameColumn; column = (column / 8 + 1) * 8)
        text += '\t';
    text += name;
    if (isDefault) text += " (default)";
    text += '\n';
}

} // namespace

std::string_view familyName(deviceFamily family) {
    return familyOf(family).name;
}

std::optional<architectureChoice> findArchitecture(std::string_view name) {
    for (const familyInfo &row : familyRows) {
        if (equalsIgnoringCase(name, row.name)) return architectureChoice{&row, row.instructionSet};
        // Without the empty test, an empty name would match a family that has no extended set and
        // return its negative set number.
        if (!row.extendedName.empty() && equalsIgnoringCase(name, row.extendedName))
            return architectureChoice{&row, row.extendedSet};
    }
    return std::nullopt;
}

std::string_view architectureName(int32_t instructionSet) {
    for (const familyInfo &row : familyRows) {
        if (row.instructionSet == instructionSet) return row.name;
        // A negative number can match only here, on a row without an extended set, and so yields
        // the same empty name as an unknown set.
        if (row.extendedSet == instructionSet) return row.extendedName;
    }
    return {};
}

std::string architectureList() {
    std::string text = "Supported 8-bit PIC Architectures:\n";
    for (const familyInfo &row : familyRows) {
        appendUsageLine(text, row.title, row.name, row.family == defaultFamily);
        // The extended set gets its own line below its family and is never marked as the default.
        if (!row.extendedName.empty())
            appendUsageLine(text, row.extendedTitle, row.extendedName, false);
    }
    text += '\n';
    return text;
}
