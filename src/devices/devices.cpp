// The device table, and the assembler header of a device.
#include "devices/devices.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "listing/text.h"

namespace {

constexpr picDevice deviceRows[] = {
#include "device_table.inc"
};

// The longest name a row may have; "pic" ahead of it is the longest name a lookup reads.
constexpr std::size_t longestName = 15;

constexpr bool isCanonical(std::string_view name) {
    if (name.empty() || name.size() > longestName) return false;
    for (char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

constexpr bool rowsValid() {
    for (const picDevice &row : deviceRows) {
        if (!isCanonical(row.name) || !row.include.ends_with(".inc")) return false;
        if (row.extendedSet && familyOf(row.family).extendedSet < 0) return false;
        if (row.family == deviceFamily::enhanced64 && row.knownToGpasm) return false;
    }
    return true;
}

// The bank count is the BSR's width: 32 banks where movlb takes 5 bits, 64 where it takes 6
// (gpasm gives no facts for 16F1458 and 16LF1458, whose banks stay 0). Only PIC18 rows have an
// access split, only 12-bit rows offsets shared by every bank.
constexpr bool factsFitFamilies() {
    for (const picDevice &row : deviceRows) {
        if (row.family == deviceFamily::enhanced && row.banks != 32 && row.banks != 0) return false;
        if (row.family == deviceFamily::enhanced64 && row.banks != 64) return false;
        if (row.accessSplit != 0 && row.family != deviceFamily::pic18) return false;
        if (row.sameInEveryBank != 0 &&
            (row.family == deviceFamily::midrange || row.family == deviceFamily::enhanced ||
             row.family == deviceFamily::enhanced64 || row.family == deviceFamily::pic18))
            return false;
        if (row.banks == 1 && row.family == deviceFamily::baseline && row.sameInEveryBank != ~0u)
            return false;
    }
    return true;
}

constexpr bool namesUnique() {
    std::array<std::string_view, std::size(deviceRows)> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = deviceRows[i].name;
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) == names.end();
}

// A lookup reads a name with its prefix taken off only when the name as given is not in the
// table (gpasm's own ps500 and ps810 begin with a p); a row must not be found both ways.
constexpr bool prefixesUnambiguous() {
    for (const picDevice &row : deviceRows) {
        std::string_view rest = row.name;
        if (rest.starts_with("pic")) {
            rest.remove_prefix(3);
        } else if (rest.starts_with('p')) {
            rest.remove_prefix(1);
        } else {
            continue;
        }
        for (const picDevice &other : deviceRows) {
            if (other.name == rest) return false;
        }
    }
    return true;
}

constexpr std::size_t countFamily(deviceFamily family) {
    std::size_t n = 0;
    for (const picDevice &row : deviceRows)
        n += row.family == family;
    return n;
}

constexpr bool everyFamilyHasDevices() {
    for (const familyInfo &family : familyTable())
        if (countFamily(family.family) == 0) return false;
    return true;
}

static_assert(rowsValid(), "names are lowercase letters and digits; only a family with an "
                           "extended set has parts that run it; gpasm knows no 64-bank part");
static_assert(factsFitFamilies(), "a row's banks, access split or shared offsets do not fit its "
                                  "family");
static_assert(namesUnique(), "a device name is listed twice");
static_assert(prefixesUnambiguous(), "a name is another name with a p or pic prefix");
static_assert(everyFamilyHasDevices(), "every family has devices");

const picDevice *rowNamed(std::string_view name) {
    for (const picDevice &row : deviceRows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

} // namespace

std::span<const picDevice> deviceTable() {
    return deviceRows;
}

const picDevice *findDevice(std::string_view name) {
    // Lowercase into a buffer as long as the longest name with its prefix; anything longer
    // is unknown.
    std::array<char, longestName + 3> buffer{};
    std::size_t n = 0;
    for (char c : name) {
        if (n == buffer.size()) return nullptr;
        buffer[n++] = asciiLower(c);
    }
    std::string_view wanted(buffer.data(), n);
    if (const picDevice *row = rowNamed(wanted)) return row;
    if (wanted.starts_with("pic")) return rowNamed(wanted.substr(3));
    if (wanted.starts_with('p')) return rowNamed(wanted.substr(1));
    return nullptr;
}

std::string deviceNameList() {
    std::string text;
    for (const picDevice &row : deviceRows) {
        text += row.name;
        text += '\n';
    }
    return text;
}

std::span<const headerName> headerNames(const picDevice &device) {
    return familyOf(device.family).headerNames;
}

std::string assemblerHeader(const picDevice &device, bool extendedSet) {
    // list pe= names the processor and enables the extended set; gpasm wants it alone, with
    // no processor line beside it.
    const bool extended = extendedSet && familyOf(device.family).extendedSet >= 0;
    std::string text = extended ? "\tlist pe=" : "\tprocessor ";
    text += device.name;
    text += '\n';
    text += familyOf(device.family).headerLines;
    for (const headerName &name : headerNames(device)) {
        text += name.name;
        text += "\tequ ";
        text += std::to_string(name.value);
        text += '\n';
    }
    return text;
}
