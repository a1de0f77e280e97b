// Register, bit and configuration names: the built-in core names and the include reader.
#include "devices/device_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <utility>

#include "listing/text.h"

#ifndef KESTAVO_GPUTILS_HEADER_DIR
#define KESTAVO_GPUTILS_HEADER_DIR "/usr/share/gputils/header"
#endif

namespace {

// The core registers of a family, the same in every bank, and their built-in bits.
struct coreTables {
    std::span<const coreRegister> registers;
    std::span<const coreBit> bits;
};

coreTables coreTablesOf(deviceFamily family) {
    const familyInfo &row = familyOf(family);
    return {row.coreRegisters, row.coreBits};
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct equLine {
    std::string_view name;
    uint32_t value;
};

// NAME  EQU  H'0086'  ; comment — the one form the includes use for names and options.
std::optional<equLine> parseEquLine(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    std::size_t nameStart = i;
    while (i < line.size() && isNameChar(line[i]))
        ++i;
    std::string_view name = line.substr(nameStart, i - nameStart);
    std::string_view rest = trim(line.substr(i));
    if (name.empty() || rest.size() < 4 || !equalsIgnoringCase(rest.substr(0, 3), "EQU") ||
        (rest[3] != ' ' && rest[3] != '\t'))
        return std::nullopt;
    rest = trim(rest.substr(3));
    if (rest.size() < 3 || (rest[0] != 'H' && rest[0] != 'h') || rest[1] != '\'')
        return std::nullopt;
    uint32_t value = 0;
    std::size_t digits = 0;
    for (i = 2; i < rest.size() && rest[i] != '\''; ++i, ++digits) {
        int d = hexDigitValue(rest[i]);
        if (d < 0 || digits == 8) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    if (i == rest.size() || digits == 0) return std::nullopt;
    return equLine{name, value};
}

// The title of a ";----- Register Files -----" or ";-----Bank1-----" line.
std::string_view sectionTitle(std::string_view line) {
    line.remove_prefix(1);
    while (!line.empty() && line.front() == '-')
        line.remove_prefix(1);
    while (!line.empty() &&
           (line.back() == '-' || line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return trim(line);
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// What one pass over the include collects, before it is sorted into deviceNames.
struct includeContents {
    std::vector<equLine> registers;
    struct bit {
        std::string_view registerName;
        equLine line;
    };
    std::vector<bit> bits;
    std::vector<equLine> configAddresses; // CONFIG1H from _CONFIG1H, ...
    struct optionGroup {
        std::string_view config; // the section: CONFIG, CONFIG2, CONFIG1H ...
        std::vector<equLine> options;
    };
    std::vector<optionGroup> groups;
};

includeContents scanInclude(std::string_view text) {
    enum class section { none, registers, bits, options };
    includeContents found;
    section current = section::none;
    std::string_view bitsOf;
    std::string_view optionsOf;
    bool groupOpen = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string_view trimmed = trim(line);
        if (trimmed.empty()) {
            groupOpen = false; // a blank line closes an option group
            continue;
        }
        if (trimmed.starts_with(";-----")) {
            std::string_view title = sectionTitle(trimmed);
            groupOpen = false;
            if (title == "Register Files")
                current = section::registers;
            else if (current == section::registers && title.starts_with("Bank"))
                continue;
            else if (endsWith(title, " Bits")) {
                current = section::bits;
                bitsOf = trim(title.substr(0, title.size() - 5));
            } else if (endsWith(title, " Options")) {
                current = section::options;
                optionsOf = trim(title.substr(0, title.size() - 8));
            } else
                current = section::none;
            continue;
        }
        if (trimmed.starts_with(";=")) { // the frame of the next part of the file
            current = section::none;
            continue;
        }
        if (trimmed.front() == ';') continue;
        std::optional<equLine> equ = parseEquLine(line);
        if (!equ) continue;
        if (current != section::options && equ->name.starts_with("_CONFIG")) {
            found.configAddresses.push_back({equ->name.substr(1), equ->value});
            continue;
        }
        switch (current) {
        case section::none:
            break;
        case section::registers:
            found.registers.push_back(*equ);
            break;
        case section::bits:
            found.bits.push_back({bitsOf, *equ});
            break;
        case section::options:
            if (!groupOpen) found.groups.push_back({optionsOf, {}});
            groupOpen = true;
            found.groups.back().options.push_back(*equ);
            break;
        }
    }
    return found;
}

// An option name without its leading '_' and, on PIC18, without the byte it belongs to
// (_OSCS_ON_1H in CONFIG1H is OSCS_ON).
std::string_view optionStem(std::string_view name, std::string_view config) {
    if (name.starts_with('_')) name.remove_prefix(1);
    std::string_view tag = config.substr(std::min<std::size_t>(config.size(), 6));
    if (!tag.empty() && (tag.back() == 'L' || tag.back() == 'H') && name.size() > tag.size() + 1 &&
        endsWith(name, tag) && name[name.size() - tag.size() - 1] == '_')
        name.remove_suffix(tag.size() + 1);
    return name;
}

// How a setting's options are spelt: SETTING_VALUE, or the legacy VALUE_SETTING (_LP_OSC).
enum class optionSpelling { settingFirst, valueFirst };

std::optional<std::pair<std::string_view, std::string_view>> splitOption(std::string_view stem,
                                                                         optionSpelling spelling) {
    std::size_t at = spelling == optionSpelling::settingFirst ? stem.find('_') : stem.rfind('_');
    if (at == std::string_view::npos || at == 0 || at + 1 == stem.size()) return std::nullopt;
    if (spelling == optionSpelling::settingFirst)
        return std::pair{stem.substr(0, at), stem.substr(at + 1)};
    return std::pair{stem.substr(at + 1), stem.substr(0, at)};
}

// The setting of one option group and its options, one name per value. A group may mix
// spellings (_FOSC_HS beside its legacy alias _HS_OSC): the setting is the first setting-first
// name that names every value of the group, else a value-first name that does, else the first
// name with only the values it names. Within the setting, the first name of a value wins
// (_CP_ON before _CP_ALL). Measured on the installed includes against the assembler's own
// config table, this gives its setting and option names for all but a handful of settings.
configSetting decodeGroup(const includeContents::optionGroup &group, uint32_t address,
                          uint32_t unitMask) {
    configSetting setting{address, 0, {}, {}};
    std::vector<uint32_t> values;
    for (const equLine &o : group.options) {
        setting.mask |= ~o.value & unitMask;
        if (std::find(values.begin(), values.end(), o.value) == values.end())
            values.push_back(o.value);
    }
    auto optionsOf = [&](std::string_view name, optionSpelling spelling) {
        std::vector<configOption> options;
        for (uint32_t v : values)
            for (const equLine &o : group.options) {
                auto parts = splitOption(optionStem(o.name, group.config), spelling);
                if (o.value == v && parts && parts->first == name) {
                    options.push_back({v & setting.mask, std::string(parts->second)});
                    break;
                }
            }
        return options;
    };
    std::optional<std::string_view> partial;
    for (optionSpelling spelling : {optionSpelling::settingFirst, optionSpelling::valueFirst})
        for (const equLine &o : group.options) {
            auto parts = splitOption(optionStem(o.name, group.config), spelling);
            if (!parts) continue;
            if (!partial && spelling == optionSpelling::settingFirst) partial = parts->first;
            std::vector<configOption> options = optionsOf(parts->first, spelling);
            if (options.size() == values.size()) {
                setting.name = parts->first;
                setting.options = std::move(options);
                return setting;
            }
        }
    if (partial) {
        setting.name = *partial;
        setting.options = optionsOf(*partial, optionSpelling::settingFirst);
    }
    return setting;
}

// Baseline: whether the register at address is in bank 0 at an offset the device has in
// every bank (sameInEveryBank is 0 on the other families).
bool inEveryBank(const deviceNames &names, uint32_t address) {
    return address < 0x20 && (names.sameInEveryBank >> address & 1) != 0;
}

// Whether the register at address is the same whatever the bank.
bool isCoreAddress(const deviceNames &names, uint32_t address) {
    for (const coreRegister &r : coreTablesOf(names.family).registers)
        if (r.address == address) return true;
    return inEveryBank(names, address);
}

// Baseline: an offset the device shares between its banks stops being shared where the
// include names a register of a higher bank at it, which the device's facts did not foresee.
void dropContradictedOffsets(deviceNames &names, const includeContents &found) {
    for (const equLine &r : found.registers)
        if (r.value >= 0x20 && r.value < 0x100)
            names.sameInEveryBank &= ~(uint32_t{1} << (r.value & 0x1F));
}

// A name given two values (by a register and a bit, or twice) could not be defined by one equ
// line: such a name is not used at all.
void dropNamesWithTwoValues(deviceNames &names) {
    std::vector<std::pair<std::string_view, uint32_t>> all;
    for (const registerNameEntry &r : names.registers)
        all.push_back({r.name, r.address});
    for (const bitNameEntry &b : names.bits)
        all.push_back({b.name, b.bit});
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::vector<std::string> twice;
    for (std::size_t i = 1; i < all.size(); ++i)
        if (all[i].first == all[i - 1].first && (twice.empty() || twice.back() != all[i].first))
            twice.emplace_back(all[i].first);
    if (twice.empty()) return;
    auto hasTwoValues = [&](const std::string &name) {
        return std::binary_search(twice.begin(), twice.end(), name);
    };
    std::erase_if(names.registers,
                  [&](const registerNameEntry &r) { return hasTwoValues(r.name); });
    std::erase_if(names.bits, [&](const bitNameEntry &b) { return hasTwoValues(b.name); });
}

void addIncludeRegisters(deviceNames &names, const includeContents &found) {
    // Outside PIC18 only the Baseline offsets that the device has in every bank are certain.
    if (names.family != deviceFamily::pic18) {
        dropContradictedOffsets(names, found);
        for (const equLine &r : found.registers)
            if (inEveryBank(names, r.value))
                names.registers.push_back({r.value, std::string(r.name)});
        if (names.sameInEveryBank == 0) return;
    } else {
        for (const equLine &r : found.registers)
            names.registers.push_back({r.value, std::string(r.name)});
    }
    // Where several names share an address the last is kept: the includes list a byte's own
    // name after the 16-bit pair's (TMR1, TMR1L; PC, PCL) and the current name after the
    // legacy one (DDRB, TRISB).
    std::stable_sort(names.registers.begin(), names.registers.end(),
                     [](const registerNameEntry &a, const registerNameEntry &b) {
                         return a.address < b.address;
                     });
    std::vector<registerNameEntry> kept;
    for (registerNameEntry &r : names.registers) {
        if (!kept.empty() && kept.back().address == r.address)
            kept.back() = std::move(r);
        else
            kept.push_back(std::move(r));
    }
    names.registers = std::move(kept);
}

void addIncludeBits(deviceNames &names, const includeContents &found) {
    std::vector<equLine> byName = found.registers;
    std::stable_sort(byName.begin(), byName.end(),
                     [](const equLine &a, const equLine &b) { return a.name < b.name; });
    for (const includeContents::bit &b : found.bits) {
        if (b.line.value > 7) continue;
        auto reg =
            std::lower_bound(byName.begin(), byName.end(), b.registerName,
                             [](const equLine &r, std::string_view name) { return r.name < name; });
        if (reg == byName.end() || reg->name != b.registerName) continue;
        if (names.family != deviceFamily::pic18 && !isCoreAddress(names, reg->value)) continue;
        names.bits.push_back(
            {reg->value, static_cast<uint8_t>(b.line.value), std::string(b.line.name)});
    }
    // The first name of a bit wins, the built-in ones before any; a register listed twice
    // (INTCON and INTCON1) keeps the bits of its first section.
    auto before = [](const bitNameEntry &a, const bitNameEntry &b) {
        return a.address != b.address ? a.address < b.address : a.bit < b.bit;
    };
    std::stable_sort(names.bits.begin(), names.bits.end(), before);
    auto sameBit = [](const bitNameEntry &a, const bitNameEntry &b) {
        return a.address == b.address && a.bit == b.bit;
    };
    names.bits.erase(std::unique(names.bits.begin(), names.bits.end(), sameBit), names.bits.end());
}

// Mid-Range and Enhanced: the include's registers that are not the same in every bank, by
// their full address, and their bits, for the names a known bank gives. A name that would
// need two values (twice in the include, or beside a name the listing writes otherwise
// with another value) is not kept.
void addBankedNames(deviceNames &names, const includeContents &found) {
    if (names.family != deviceFamily::midrange && names.family != deviceFamily::enhanced &&
        names.family != deviceFamily::enhanced64)
        return;
    const uint32_t offsetMask = familyOf(names.family).bankSize - 1;
    std::vector<registerNameEntry> registers;
    for (const equLine &r : found.registers)
        if (!isCoreAddress(names, r.value & offsetMask))
            registers.push_back({r.value, std::string(r.name)});
    // As for the registers of every bank: the last name of an address is kept.
    std::stable_sort(registers.begin(), registers.end(),
                     [](const registerNameEntry &a, const registerNameEntry &b) {
                         return a.address < b.address;
                     });
    std::vector<registerNameEntry> kept;
    for (registerNameEntry &r : registers) {
        if (!kept.empty() && kept.back().address == r.address)
            kept.back() = std::move(r);
        else
            kept.push_back(std::move(r));
    }
    std::vector<bitNameEntry> bits;
    for (const includeContents::bit &b : found.bits) {
        if (b.line.value > 7) continue;
        auto reg = std::find_if(kept.begin(), kept.end(), [&](const registerNameEntry &r) {
            return r.name == b.registerName;
        });
        if (reg == kept.end()) continue;
        bits.push_back(
            {reg->address, static_cast<uint8_t>(b.line.value), std::string(b.line.name)});
    }
    auto before = [](const bitNameEntry &a, const bitNameEntry &b) {
        return a.address != b.address ? a.address < b.address : a.bit < b.bit;
    };
    std::stable_sort(bits.begin(), bits.end(), before);
    bits.erase(std::unique(bits.begin(), bits.end(),
                           [](const bitNameEntry &a, const bitNameEntry &b) {
                               return a.address == b.address && a.bit == b.bit;
                           }),
               bits.end());

    // Every name with its value, its kind and its id: first those of registers and bits.
    struct nameValue {
        uint32_t value;
        bool bit;
        uint32_t id;
        bool twoValues;
    };
    std::map<std::string, nameValue, std::less<>> byName;
    const auto firstBanked = static_cast<uint32_t>(names.registers.size() + names.bits.size());
    for (std::size_t i = 0; i < names.registers.size(); ++i)
        byName.try_emplace(names.registers[i].name, nameValue{names.registers[i].address, false,
                                                              static_cast<uint32_t>(i), false});
    for (std::size_t i = 0; i < names.bits.size(); ++i)
        byName.try_emplace(names.bits[i].name,
                           nameValue{names.bits[i].bit, true,
                                     static_cast<uint32_t>(names.registers.size() + i), false});
    auto note = [&](std::string_view name, uint32_t value, bool bit, uint32_t &next) {
        auto [at, fresh] =
            byName.try_emplace(std::string(name), nameValue{value, bit, next, false});
        if (fresh)
            ++next;
        else if (at->second.bit != bit || at->second.value != value)
            at->second.twoValues = true;
    };
    uint32_t next = firstBanked;
    for (const registerNameEntry &r : kept)
        note(r.name, r.address, false, next);
    for (const bitNameEntry &b : bits)
        note(b.name, b.bit, true, next);
    auto hasTwoValues = [&](const std::string &name) { return byName.at(name).twoValues; };
    // The ids again, without the names that are not kept, so that they run without gaps.
    std::vector<std::string> dropped;
    for (const registerNameEntry &r : kept)
        if (hasTwoValues(r.name)) dropped.push_back(r.name);
    for (const bitNameEntry &b : bits)
        if (hasTwoValues(b.name)) dropped.push_back(b.name);
    std::erase_if(kept, [&](const registerNameEntry &r) { return hasTwoValues(r.name); });
    std::erase_if(bits, [&](const bitNameEntry &b) { return hasTwoValues(b.name); });
    byName.clear();
    for (std::size_t i = 0; i < names.registers.size(); ++i)
        byName.try_emplace(names.registers[i].name, nameValue{names.registers[i].address, false,
                                                              static_cast<uint32_t>(i), false});
    for (std::size_t i = 0; i < names.bits.size(); ++i)
        byName.try_emplace(names.bits[i].name,
                           nameValue{names.bits[i].bit, true,
                                     static_cast<uint32_t>(names.registers.size() + i), false});
    next = firstBanked;
    names.bankedRegisters = std::move(kept);
    names.bankedBits = std::move(bits);
    names.bankedIds.clear();
    for (const registerNameEntry &r : names.bankedRegisters) {
        note(r.name, r.address, false, next);
        names.bankedIds.push_back(byName.at(r.name).id);
    }
    for (const bitNameEntry &b : names.bankedBits) {
        note(b.name, b.bit, true, next);
        names.bankedIds.push_back(byName.at(b.name).id);
    }
}

void addIncludeSettings(deviceNames &names, const includeContents &found) {
    // The include writes its options as 16-bit words whatever the width of the unit.
    uint32_t unitMask = configUnitMask(familyOf(names.family));
    for (const includeContents::optionGroup &g : found.groups) {
        auto at = std::find_if(found.configAddresses.begin(), found.configAddresses.end(),
                               [&](const equLine &a) { return a.name == g.config; });
        if (at == found.configAddresses.end()) continue;
        configSetting s = decodeGroup(g, at->value, unitMask);
        if (s.mask != 0 && !s.name.empty()) names.settings.push_back(std::move(s));
    }
}

std::optional<std::string> readWholeFile(const std::string &path, std::string &error) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read device include " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    std::array<char, 16384> block;
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), f)) > 0)
        text.append(block.data(), got);
    bool failed = std::ferror(f) != 0;
    int readErrno = errno;
    std::fclose(f);
    if (failed) {
        error = "cannot read device include " + path + ": " + std::strerror(readErrno);
        return std::nullopt;
    }
    return text;
}

std::optional<uint32_t> fileAddress(const deviceNames &names, fileAddressKind kind, uint32_t f) {
    bool pic18 = names.family == deviceFamily::pic18;
    switch (kind) {
    case fileAddressKind::bankOffset:
        if (pic18) return std::nullopt;
        return f & (familyOf(names.family).bankSize - 1);
    case fileAddressKind::accessBank:
        if (!pic18 || (f & 0xFF) < names.accessSplit) return std::nullopt;
        return 0xF00 | (f & 0xFF);
    case fileAddressKind::bsrBank:
        return std::nullopt;
    case fileAddressKind::fullAddress:
        if (!pic18) return std::nullopt;
        return f & 0xFFF;
    }
    return std::nullopt;
}

std::string hexNumber(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

} // namespace

deviceNames coreDeviceNames(deviceFamily family, uint32_t accessSplit) {
    deviceNames names;
    names.family = family;
    names.accessSplit = accessSplit;
    coreTables core = coreTablesOf(family);
    for (const coreRegister &r : core.registers)
        names.registers.push_back({r.address, std::string(r.name)});
    for (const coreBit &b : core.bits)
        names.bits.push_back({b.address, b.bit, std::string(b.name)});
    return names;
}

std::string_view deviceIncludeFolder() {
    return KESTAVO_GPUTILS_HEADER_DIR;
}

std::string deviceIncludePath(std::string_view device) {
    std::string lower;
    for (char c : device)
        lower += asciiLower(c);
    std::string_view stem = lower;
    if (stem.starts_with("pic"))
        stem.remove_prefix(3);
    else if (stem.starts_with("p"))
        stem.remove_prefix(1);
    std::string path(deviceIncludeFolder());
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "p" + std::string(stem) + ".inc";
}

std::string readDeviceInclude(deviceNames &names, const std::string &path) {
    std::string error;
    std::optional<std::string> text = readWholeFile(path, error);
    if (!text) return error;
    includeContents found = scanInclude(*text);
    if (found.registers.empty() && found.groups.empty())
        return "no register or configuration names in device include " + path;
    addIncludeRegisters(names, found);
    addIncludeBits(names, found);
    addIncludeSettings(names, found);
    dropNamesWithTwoValues(names);
    addBankedNames(names, found);
    return {};
}

std::string deviceIncludePath(const picDevice &device) {
    std::string path(deviceIncludeFolder());
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(device.include);
}

deviceNames loadDeviceNames(const picDevice &device, std::string_view includePath,
                            std::string &error) {
    deviceNames names = coreDeviceNames(
        device.family, device.accessSplit != 0 ? device.accessSplit : PIC18_DEFAULT_ACCESS_SPLIT);
    names.sameInEveryBank = device.sameInEveryBank;
    names.banks = device.banks;
    error.clear();
    if (!includePath.empty())
        error = readDeviceInclude(names, std::string(includePath));
    else
        error = readDeviceInclude(names, deviceIncludePath(device));
    return names;
}

deviceNames loadDeviceNames(deviceFamily family, std::string_view device,
                            std::string_view includePath, std::string &error,
                            uint32_t accessSplit) {
    deviceNames names = coreDeviceNames(family, accessSplit);
    error.clear();
    if (!includePath.empty())
        error = readDeviceInclude(names, std::string(includePath));
    else if (!device.empty())
        error = readDeviceInclude(names, deviceIncludePath(device));
    return names;
}

std::optional<deviceSymbol> registerName(const deviceNames &names, fileAddressKind kind,
                                         uint32_t f) {
    std::optional<uint32_t> address = fileAddress(names, kind, f);
    if (!address) return std::nullopt;
    auto at =
        std::lower_bound(names.registers.begin(), names.registers.end(), *address,
                         [](const registerNameEntry &e, uint32_t a) { return e.address < a; });
    if (at == names.registers.end() || at->address != *address) return std::nullopt;
    return deviceSymbol{at->name, at->address, static_cast<uint32_t>(at - names.registers.begin())};
}

std::optional<deviceSymbol> bitName(const deviceNames &names, fileAddressKind kind, uint32_t f,
                                    uint32_t bit) {
    std::optional<deviceSymbol> reg = registerName(names, kind, f);
    if (!reg || bit > 7) return std::nullopt;
    auto at = std::lower_bound(names.bits.begin(), names.bits.end(), std::pair{reg->value, bit},
                               [](const bitNameEntry &e, std::pair<uint32_t, uint32_t> key) {
                                   return e.address != key.first ? e.address < key.first
                                                                 : e.bit < key.second;
                               });
    if (at == names.bits.end() || at->address != reg->value || at->bit != bit) return std::nullopt;
    auto id = static_cast<uint32_t>(names.registers.size() +
                                    static_cast<std::size_t>(at - names.bits.begin()));
    return deviceSymbol{at->name, at->bit, id, true};
}

namespace {

// The index of the include's register at every full address the known bank bits allow for
// operand f, when it is one register: of bankedRegisters, or on PIC18 of registers. With
// any, the first register at one of those addresses.
std::optional<std::size_t> bankedRegisterIndex(const deviceNames &names, uint32_t f,
                                               uint8_t bankKnown, uint8_t bankValue,
                                               bool any = false) {
    const familyInfo &family = familyOf(names.family);
    const bool pic18 = names.family == deviceFamily::pic18;
    if (!pic18 && names.family != deviceFamily::midrange &&
        names.family != deviceFamily::enhanced && names.family != deviceFamily::enhanced64)
        return std::nullopt;
    if (f >= family.bankSize) return std::nullopt;
    const std::vector<registerNameEntry> &table = pic18 ? names.registers : names.bankedRegisters;
    const uint32_t selectable = 1u << family.bankSelectBits;
    // A part with fewer banks than its bits select decodes only the bits it has.
    const uint32_t banks = names.banks != 0 && names.banks < selectable ? names.banks : selectable;
    std::optional<std::size_t> found;
    for (uint32_t bank = 0; bank < banks; ++bank) {
        if ((bank & bankKnown) != (bankValue & bankKnown)) continue;
        const uint32_t address = bank * family.bankSize + f;
        auto at =
            std::lower_bound(table.begin(), table.end(), address,
                             [](const registerNameEntry &e, uint32_t a) { return e.address < a; });
        const bool here = at != table.end() && at->address == address;
        if (any && here) return static_cast<std::size_t>(at - table.begin());
        if (any) continue;
        if (!here) return std::nullopt;
        const auto index = static_cast<std::size_t>(at - table.begin());
        // Names stand once: another address is another name.
        if (found && *found != index) return std::nullopt;
        found = index;
    }
    return found;
}

} // namespace

std::optional<deviceSymbol> bankedRegisterName(const deviceNames &names, uint32_t f,
                                               uint8_t bankKnown, uint8_t bankValue) {
    const std::optional<std::size_t> index = bankedRegisterIndex(names, f, bankKnown, bankValue);
    if (!index) return std::nullopt;
    if (names.family == deviceFamily::pic18)
        return deviceSymbol{names.registers[*index].name, names.registers[*index].address,
                            static_cast<uint32_t>(*index)};
    const registerNameEntry &r = names.bankedRegisters[*index];
    return deviceSymbol{r.name, r.address, names.bankedIds[*index]};
}

bool bankedNameInSomeBank(const deviceNames &names, uint32_t f, uint8_t bankKnown,
                          uint8_t bankValue) {
    return bankedRegisterIndex(names, f, bankKnown, bankValue, true).has_value();
}

std::optional<deviceSymbol> bankedBitName(const deviceNames &names, uint32_t f, uint8_t bankKnown,
                                          uint8_t bankValue, uint32_t bit) {
    if (bit > 7) return std::nullopt;
    const std::optional<std::size_t> index = bankedRegisterIndex(names, f, bankKnown, bankValue);
    if (!index) return std::nullopt;
    const bool pic18 = names.family == deviceFamily::pic18;
    const std::vector<bitNameEntry> &table = pic18 ? names.bits : names.bankedBits;
    const uint32_t address =
        pic18 ? names.registers[*index].address : names.bankedRegisters[*index].address;
    auto at = std::lower_bound(table.begin(), table.end(), std::pair{address, bit},
                               [](const bitNameEntry &e, std::pair<uint32_t, uint32_t> key) {
                                   return e.address != key.first ? e.address < key.first
                                                                 : e.bit < key.second;
                               });
    if (at == table.end() || at->address != address || at->bit != bit) return std::nullopt;
    const auto i = static_cast<std::size_t>(at - table.begin());
    const uint32_t id = pic18 ? static_cast<uint32_t>(names.registers.size() + i)
                              : names.bankedIds[names.bankedRegisters.size() + i];
    return deviceSymbol{at->name, at->bit, id, true};
}

std::string configSettings(const deviceNames &names, uint32_t address, uint32_t value) {
    std::string text;
    for (const configSetting &s : names.settings) {
        if (s.address != address) continue;
        uint32_t field = value & s.mask;
        auto option = std::find_if(s.options.begin(), s.options.end(),
                                   [&](const configOption &o) { return o.value == field; });
        if (!text.empty()) text += ' ';
        text += s.name;
        text += '=';
        text += option != s.options.end() ? option->name : hexNumber(field);
    }
    return text;
}

std::string configWordSettings(const deviceNames &names, uint32_t address, uint32_t word) {
    if (names.family != deviceFamily::pic18) return configSettings(names, address, word);
    std::string low = configSettings(names, address, word & 0xFF);
    std::string high = configSettings(names, address + 1, word >> 8 & 0xFF);
    if (low.empty()) return high;
    if (high.empty()) return low;
    return low + ' ' + high;
}

bool nameUsableWithLabels(std::string_view name, std::string_view labelPrefix) {
    if (name.size() <= labelPrefix.size() ||
        !equalsIgnoringCase(name.substr(0, labelPrefix.size()), labelPrefix))
        return true;
    std::string_view digits = name.substr(labelPrefix.size());
    return !std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigitValue(c) >= 0; });
}

void markNameUsed(usedNames &used, const deviceSymbol &symbol) {
    if (symbol.id >= used.used.size()) used.used.resize(symbol.id + 1);
    used.used[symbol.id] = true;
}

std::vector<deviceSymbol> usedSymbols(const deviceNames &names, const usedNames &used) {
    std::vector<deviceSymbol> symbols;
    auto isUsed = [&](std::size_t id) { return id < used.used.size() && used.used[id]; };
    for (std::size_t i = 0; i < names.registers.size(); ++i)
        if (isUsed(i))
            symbols.push_back(
                {names.registers[i].name, names.registers[i].address, static_cast<uint32_t>(i)});
    for (std::size_t i = 0; i < names.bits.size(); ++i) {
        std::size_t id = names.registers.size() + i;
        if (isUsed(id))
            symbols.push_back(
                {names.bits[i].name, names.bits[i].bit, static_cast<uint32_t>(id), true});
    }
    // The names a known bank gives, once each: registers, then bits.
    const std::size_t firstBanked = names.registers.size() + names.bits.size();
    std::vector<bool> written;
    for (std::size_t i = 0; i < names.bankedIds.size(); ++i) {
        const uint32_t id = names.bankedIds[i];
        if (id < firstBanked || !isUsed(id)) continue;
        if (id - firstBanked >= written.size()) written.resize(id - firstBanked + 1);
        if (written[id - firstBanked]) continue;
        written[id - firstBanked] = true;
        if (i < names.bankedRegisters.size())
            symbols.push_back(
                {names.bankedRegisters[i].name, names.bankedRegisters[i].address, id});
        else {
            const bitNameEntry &b = names.bankedBits[i - names.bankedRegisters.size()];
            symbols.push_back({b.name, b.bit, id, true});
        }
    }
    return symbols;
}
