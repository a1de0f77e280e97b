// Register, bit and configuration names: the built-in core names and the include reader.
#include "devices/device_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "listing/text.h"

#ifndef KESTAVO_GPUTILS_HEADER_DIR
#define KESTAVO_GPUTILS_HEADER_DIR "/usr/share/gputils/header"
#endif

namespace {

// The core registers of a family, the same in every bank, and their built-in bits. The
// device's include overrules the built-in bits where it names the register's bits (the 14000
// has no INTF or INTE).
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

// What each byte is to the equ grammar, from one table.
enum charClass : uint8_t {
    otherChar = 0,
    blankChar = 1,  // space, tab
    nameChar = 2,   // a letter or '_'
    digitChar = 4,  // 0-9
    returnChar = 8, // the carriage return of a line that ends in CR LF
    dashChar = 16,  // '-', which frames a section title
};

constexpr std::array<uint8_t, 256> makeCharClasses() {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (c == ' ' || c == '\t')
            classes[c] = blankChar;
        else if (c == '\r')
            classes[c] = returnChar;
        else if (c == '-')
            classes[c] = dashChar;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            classes[c] = nameChar;
        else if (c >= '0' && c <= '9')
            classes[c] = digitChar;
    }
    return classes;
}
constexpr std::array<uint8_t, 256> CHAR_CLASSES = makeCharClasses();

uint8_t classOf(char c) {
    return CHAR_CLASSES[static_cast<unsigned char>(c)];
}

// The value of each byte as a digit, up to hex; NOT_A_DIGIT for the others.
constexpr uint8_t NOT_A_DIGIT = 0xFF;

constexpr std::array<uint8_t, 256> makeDigitValues() {
    std::array<uint8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = c >= '0' && c <= '9'   ? static_cast<uint8_t>(c - '0')
                    : c >= 'A' && c <= 'F' ? static_cast<uint8_t>(c - 'A' + 10)
                    : c >= 'a' && c <= 'f' ? static_cast<uint8_t>(c - 'a' + 10)
                                           : NOT_A_DIGIT;
    return values;
}
constexpr std::array<uint8_t, 256> DIGIT_VALUES = makeDigitValues();

int hexDigitValue(char c) {
    uint8_t d = DIGIT_VALUES[static_cast<unsigned char>(c)];
    return d == NOT_A_DIGIT ? -1 : d;
}

struct equLine {
    std::string_view name;
    uint32_t value;
    uint32_t hash; // of the name, by nameHash
};

// FNV-1a: the hash a name is looked up by.
constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;

uint32_t hashStep(uint32_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * FNV_PRIME;
}

uint32_t nameHash(std::string_view name) {
    uint32_t hash = FNV_OFFSET;
    for (char c : name)
        hash = hashStep(hash, c);
    return hash;
}

// How a value is written: its radix and the most digits a 32-bit value takes in it.
struct radixForm {
    char prefix; // of the quoted form, X'digits', in either case
    uint32_t radix;
    std::size_t maxDigits;
};
constexpr radixForm RADIX_FORMS[] = {
    {'H', 16, 8},
    {'D', 10, 10},
    {'B', 2, 32},
    {'O', 8, 11},
};

// The text of an include is read as lines that each end in '\n': the buffer's last line
// too, which a '\n' after the text ends. So every scan of a line stops at its '\n' without
// counting, and a step past the line's end is never taken. Past that '\n' the buffer holds
// TEXT_PADDING more bytes, so that eight bytes may be read from anywhere in the text.
constexpr std::size_t TEXT_PADDING = 8;

// Digits of one radix from p on; the value, or nothing when there is none, there are more
// than a 32-bit value takes or, quoted, the next character is not the closing quote.
[[gnu::always_inline]] inline std::optional<uint32_t>
readDigits(const char *&p, uint32_t radix, std::size_t maxDigits, bool quoted) {
    const char *first = p;
    uint64_t value = 0; // wraps only past 16 digits, which are refused
    for (uint32_t d; (d = DIGIT_VALUES[static_cast<unsigned char>(*p)]) < radix; ++p)
        value = value * radix + d;
    auto digits = static_cast<std::size_t>(p - first);
    if (digits == 0 || digits > maxDigits || value > 0xFFFFFFFFu) return std::nullopt;
    if (quoted) {
        if (*p != '\'') return std::nullopt;
        ++p;
    }
    return static_cast<uint32_t>(value);
}

bool endsValue(char c) {
    return (classOf(c) & (blankChar | returnChar)) != 0 || c == ';' || c == '\n';
}

// The value after EQU: H'86', D'134', B'10000110', O'206', 0x86 or .134. A bare number's
// radix is the assembler's current one (hex by default), so only a digit 0-7, the same in
// every radix, is read bare.
std::optional<uint32_t> readValue(const char *&p) {
    if (p[0] != '\n' && p[1] == '\'') {
        char prefix = static_cast<char>(p[0] & ~0x20); // upper case
        for (const radixForm &form : RADIX_FORMS)
            if (form.prefix == prefix) {
                p += 2;
                return readDigits(p, form.radix, form.maxDigits, true);
            }
        return std::nullopt;
    }
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        return readDigits(p, 16, 8, false);
    }
    if (p[0] == '.') {
        ++p;
        return readDigits(p, 10, 10, false);
    }
    if (p[0] >= '0' && p[0] <= '7' && endsValue(p[1])) return static_cast<uint32_t>(*p++ - '0');
    return std::nullopt;
}

// The includes align their columns with runs of spaces: those are passed eight and four
// bytes at a time, which the bytes kept after the text allow.
const char *skipBlanks(const char *p) {
    constexpr uint64_t EIGHT_SPACES = 0x2020202020202020u;
    constexpr uint32_t FOUR_SPACES = 0x20202020u;
    uint64_t word;
    for (std::memcpy(&word, p, 8); word == EIGHT_SPACES; std::memcpy(&word, p, 8))
        p += 8;
    uint32_t half;
    std::memcpy(&half, p, 4);
    if (half == FOUR_SPACES) p += 4;
    while (classOf(*p) == blankChar)
        ++p;
    return p;
}

// NAME  EQU  H'0086'  ; comment: the one form the includes use for names and options. p is at
// the name, after any blanks that start the line; EQU is followed by a blank, and the value by
// blanks, a comment or the end of the line. Anything else (an expression, a quote left open, a
// value of more than 32 bits) is not a value this reader can be sure of, and the line is
// passed by. p is left within the line.
std::optional<equLine> parseEquLine(const char *&p) {
    const char *name = p;
    if (classOf(*p) != nameChar) return std::nullopt;
    uint32_t hash = FNV_OFFSET; // taken while the name is read, as the tables look it up
    while ((classOf(*p) & (nameChar | digitChar)) != 0)
        hash = hashStep(hash, *p++);
    const char *nameEnd = p;
    p = skipBlanks(p);
    if (p == nameEnd || (p[0] & ~0x20) != 'E' || (p[1] & ~0x20) != 'Q' || (p[2] & ~0x20) != 'U' ||
        classOf(p[3]) != blankChar)
        return std::nullopt;
    p = skipBlanks(p + 4);
    std::optional<uint32_t> value = readValue(p);
    if (!value) return std::nullopt;
    while ((classOf(*p) & (blankChar | returnChar)) != 0)
        ++p;
    if (*p != ';' && *p != '\n') return std::nullopt;
    return equLine{std::string_view(name, static_cast<std::size_t>(nameEnd - name)), *value, hash};
}

// The title of a ";----- Register Files -----" or ";-----Bank1-----" line.
std::string_view sectionTitle(std::string_view line) {
    std::size_t from = 1, to = line.size();
    while (from < to && line[from] == '-')
        ++from;
    constexpr uint64_t EIGHT_DASHES = 0x2D2D2D2D2D2D2D2Du; // the frame, eight at a time
    for (uint64_t word;
         to - from >= 8 && (std::memcpy(&word, line.data() + to - 8, 8), word == EIGHT_DASHES);)
        to -= 8;
    while (to > from && (classOf(line[to - 1]) & (dashChar | blankChar | returnChar)) != 0)
        --to;
    return trim(line.substr(from, to - from));
}

// The scan asks these of every line: built in, each a length test and one comparison of
// bytes whose count is known when compiling.
template <std::size_t n>
[[gnu::always_inline]] inline bool startsWith(std::string_view s, const char (&prefix)[n]) {
    return s.size() >= n - 1 && std::memcmp(s.data(), prefix, n - 1) == 0;
}

template <std::size_t n>
[[gnu::always_inline]] inline bool endsWith(std::string_view s, const char (&suffix)[n]) {
    return s.size() >= n - 1 && std::memcmp(s.data() + s.size() - (n - 1), suffix, n - 1) == 0;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Names looked up by their text: an open-addressing table of places in a list of entries,
// over a power of two of slots, which doubles when half full. The names point into text that
// outlives the table.
class nameTable {
  public:
    struct entry {
        std::string_view name;
        uint32_t hash;
        uint32_t value;
        bool twoValues; // added again with another value
    };

    explicit nameTable(std::size_t names) : slots_(slotsFor(names)) { entries_.reserve(names); }

    // The entry of name, made with value when there is none. It stays where it is while the
    // table holds no more names than it was made for.
    entry &add(std::string_view name, uint32_t hash, uint32_t value) {
        if (2 * (entries_.size() + 1) > slots_.size()) grow();
        uint32_t &slot = slotOf(name, hash);
        if (slot == 0) {
            entries_.push_back({name, hash, value, false});
            slot = static_cast<uint32_t>(entries_.size());
            return entries_.back();
        }
        entry &e = entries_[slot - 1];
        if (e.value != value) e.twoValues = true;
        return e;
    }

    const entry *find(std::string_view name, uint32_t hash) const {
        uint32_t slot = const_cast<nameTable *>(this)->slotOf(name, hash);
        return slot != 0 ? &entries_[slot - 1] : nullptr;
    }

  private:
    static std::size_t slotsFor(std::size_t names) {
        std::size_t size = 16;
        while (size < 2 * names)
            size *= 2;
        return size;
    }

    // The slot of name: its entry's place plus one, or 0 where it would go.
    uint32_t &slotOf(std::string_view name, uint32_t hash) {
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            uint32_t slot = slots_[i];
            if (slot == 0) return slots_[i];
            const entry &e = entries_[slot - 1];
            if (e.hash == hash && e.name == name) return slots_[i];
        }
    }

    void grow() {
        std::vector<uint32_t> larger(2 * slots_.size());
        std::size_t mask = larger.size() - 1;
        for (std::size_t place = 0; place < entries_.size(); ++place) {
            std::size_t i = entries_[place].hash & mask;
            while (larger[i] != 0)
                i = (i + 1) & mask;
            larger[i] = static_cast<uint32_t>(place + 1);
        }
        slots_ = std::move(larger);
    }

    std::vector<uint32_t> slots_;
    std::vector<entry> entries_;
};

constexpr uint32_t NO_ADDRESS = 0xFFFFFFFFu;

// What one pass over the include collects, before it is sorted into deviceNames. Every name
// points into the text, which outlives it.
struct includeContents {
    std::vector<equLine> registers;
    nameTable registerNamed{64}; // the first address of each register name
    struct bitSection {
        std::string_view registerName; // "STATUS" of ";----- STATUS Bits -----"
        uint32_t address;              // of that register, or NO_ADDRESS until it is known
    };
    std::vector<bitSection> bitSections;
    struct bit {
        uint32_t section; // into bitSections
        equLine line;
    };
    std::vector<bit> bits;
    std::vector<equLine> configAddresses; // CONFIG1H from _CONFIG1H, ...
    std::vector<equLine> options;         // of every group, in the include's order
    struct optionGroup {
        std::string_view config; // the section: CONFIG, CONFIG2, CONFIG1H ...
        std::size_t first;       // into options
        std::size_t count;
    };
    std::vector<optionGroup> groups;
};

// Whether the bits of the register at address can be named on the family: any register on
// PIC18, only the core registers elsewhere.
bool bitsNameable(const deviceNames &names, uint32_t address);

// One pass over the lines of text, which a '\n' after it ends. A bit section of a register already
// known, whose bits the family cannot name (PORTB on Mid-Range), is passed over without reading its
// equ lines.
includeContents scanInclude(std::string_view text, const deviceNames &names) {
    enum class section { none, registers, bits, unusedBits, options };
    includeContents found;
    // Room for every equ line at once: none is shorter than "A EQU 0\n".
    std::size_t equLines = text.size() / 8 + 1;
    found.registers.reserve(std::min<std::size_t>(equLines, 4096));
    found.bits.reserve(std::min<std::size_t>(equLines, 8192));
    section current = section::none;
    std::string_view optionsOf;
    bool groupOpen = false;
    const char *next = text.data();
    const char *const end = next + text.size(); // at the '\n' after the text
    auto lineEndFrom = [&](const char *p) {
        return *p == '\n' ? p
                          : static_cast<const char *>(
                                std::memchr(p, '\n', static_cast<std::size_t>(end + 1 - p)));
    };
    while (next < end) {
        const char *p = next;
        while ((classOf(*p) & (blankChar | returnChar)) != 0)
            ++p;
        if (*p == '\n') {
            next = p + 1;
            groupOpen = false; // a blank line closes an option group
            continue;
        }
        if (*p == ';') {
            const char *lineEnd = lineEndFrom(p);
            next = lineEnd + 1;
            std::string_view comment(p, static_cast<std::size_t>(lineEnd - p));
            if (startsWith(comment, ";-----")) {
                std::string_view title = sectionTitle(trim(comment));
                groupOpen = false;
                if (title == "Register Files") {
                    current = section::registers;
                } else if (current == section::registers && startsWith(title, "Bank")) {
                    continue;
                } else if (endsWith(title, " Bits")) {
                    std::string_view of = trim(title.substr(0, title.size() - 5));
                    const nameTable::entry *r = found.registerNamed.find(of, nameHash(of));
                    uint32_t address = r != nullptr ? r->value : NO_ADDRESS;
                    current =
                        address == NO_ADDRESS || names.bankedNames || bitsNameable(names, address)
                            ? section::bits
                            : section::unusedBits;
                    found.bitSections.push_back({of, address});
                } else if (endsWith(title, " Options")) {
                    current = section::options;
                    optionsOf = trim(title.substr(0, title.size() - 8));
                } else {
                    current = section::none;
                }
            } else if (startsWith(comment, ";=")) { // the frame of the next part of the file
                current = section::none;
            }
            continue;
        }
        // Only a _CONFIG address counts in a section of bits that are not used.
        if (current == section::unusedBits && *p != '_') {
            next = lineEndFrom(p) + 1;
            continue;
        }
        std::optional<equLine> equ = parseEquLine(p);
        next = lineEndFrom(p) + 1;
        if (!equ) continue;
        if (current != section::options && startsWith(equ->name, "_CONFIG")) {
            found.configAddresses.push_back({equ->name.substr(1), equ->value, 0});
            continue;
        }
        switch (current) {
        case section::none:
        case section::unusedBits:
            break;
        case section::registers:
            found.registers.push_back(*equ);
            found.registerNamed.add(equ->name, equ->hash, equ->value);
            break;
        case section::bits:
            found.bits.push_back({static_cast<uint32_t>(found.bitSections.size() - 1), *equ});
            break;
        case section::options:
            if (!groupOpen) found.groups.push_back({optionsOf, found.options.size(), 0});
            groupOpen = true;
            found.options.push_back(*equ);
            ++found.groups.back().count;
            break;
        }
    }
    // A register named after its bits: known only now.
    for (includeContents::bitSection &b : found.bitSections)
        if (b.address == NO_ADDRESS) {
            const nameTable::entry *r =
                found.registerNamed.find(b.registerName, nameHash(b.registerName));
            if (r != nullptr) b.address = r->value;
        }
    return found;
}

// An option name without its leading '_' and, on PIC18, without the byte it belongs to
// (_OSCS_ON_1H in CONFIG1H is OSCS_ON).
std::string_view optionStem(std::string_view name, std::string_view config) {
    if (name.starts_with('_')) name.remove_prefix(1);
    if (config.size() <= 6 || (config.back() != 'L' && config.back() != 'H')) return name;
    std::string_view tag = config.substr(6);
    if (name.size() > tag.size() + 1 && endsWith(name, tag) &&
        name[name.size() - tag.size() - 1] == '_')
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
// The working lists of decodeGroup, kept from one group to the next.
struct groupScratch {
    using optionParts = std::optional<std::pair<std::string_view, std::string_view>>;
    std::vector<uint32_t> values;
    std::vector<optionParts> split[2]; // each option's parts in each spelling
    std::vector<char> ofName;          // whether each option belongs to the setting tried
    std::vector<char> tried;           // whether a setting of its name was tried
};

configSetting decodeGroup(std::string_view config, std::span<const equLine> options,
                          uint32_t address, uint32_t unitMask, groupScratch &scratch) {
    using optionParts = groupScratch::optionParts;
    configSetting setting{address, 0, {}, {}};
    std::vector<uint32_t> &values = scratch.values;
    values.clear();
    for (const equLine &o : options) {
        setting.mask |= ~o.value & unitMask;
        if (std::find(values.begin(), values.end(), o.value) == values.end())
            values.push_back(o.value);
    }
    // Each option's parts in a spelling, split when the spelling is first tried.
    auto splitIn = [&](optionSpelling spelling) -> const std::vector<optionParts> & {
        std::vector<optionParts> &parts = scratch.split[static_cast<int>(spelling)];
        parts.clear();
        for (const equLine &o : options)
            parts.push_back(splitOption(optionStem(o.name, config), spelling));
        return parts;
    };
    std::vector<char> &ofName = scratch.ofName;
    // Marks the options of setting name; whether they name every value.
    auto markSetting = [&](std::string_view name, const std::vector<optionParts> &parts) {
        ofName.assign(options.size(), 0);
        for (std::size_t i = 0; i < options.size(); ++i)
            ofName[i] = parts[i] && parts[i]->first == name;
        return std::all_of(values.begin(), values.end(), [&](uint32_t v) {
            for (std::size_t i = 0; i < options.size(); ++i)
                if (ofName[i] && options[i].value == v) return true;
            return false;
        });
    };
    // The options of the marked setting, the first name of each value.
    auto markedOptions = [&](const std::vector<optionParts> &parts) {
        std::vector<configOption> named;
        named.reserve(values.size());
        for (uint32_t v : values)
            for (std::size_t i = 0; i < options.size(); ++i)
                if (ofName[i] && options[i].value == v) {
                    named.push_back({v & setting.mask, std::string(parts[i]->second)});
                    break;
                }
        return named;
    };
    std::optional<std::string_view> partial;
    for (optionSpelling spelling : {optionSpelling::settingFirst, optionSpelling::valueFirst}) {
        const std::vector<optionParts> &parts = splitIn(spelling);
        // An option whose setting was tried names it no better a second time.
        std::vector<char> &tried = scratch.tried;
        tried.assign(options.size(), 0);
        for (std::size_t c = 0; c < options.size(); ++c) {
            if (!parts[c] || tried[c]) continue;
            if (!partial && spelling == optionSpelling::settingFirst) partial = parts[c]->first;
            bool every = markSetting(parts[c]->first, parts);
            if (every) {
                setting.name = parts[c]->first;
                setting.options = markedOptions(parts);
                return setting;
            }
            for (std::size_t i = c; i < options.size(); ++i)
                tried[i] = tried[i] || ofName[i];
        }
    }
    if (partial) {
        const std::vector<optionParts> &parts =
            scratch.split[static_cast<int>(optionSpelling::settingFirst)];
        markSetting(*partial, parts);
        setting.name = *partial;
        setting.options = markedOptions(parts);
    }
    return setting;
}

// Whether the register at address is the same whatever the bank.
bool isCoreAddress(const deviceNames &names, uint32_t address) {
    for (const coreRegister &r : coreTablesOf(names.family).registers)
        if (r.address == address) return true;
    return partSharesOffset(names, address);
}

// Baseline: an offset the device shares between its banks stops being shared where the
// include names a register of a higher bank at it, which the device's facts did not foresee.
void dropContradictedOffsets(deviceNames &names, const includeContents &found) {
    for (const equLine &r : found.registers)
        if (r.value >= 0x20 && r.value < 0x100)
            names.sameInEveryBank &= ~(uint32_t{1} << (r.value & 0x1F));
}

// The hash of each name of deviceNames, in its order, as the include's names came with it.
struct nameHashes {
    std::vector<uint32_t> registers;
    std::vector<uint32_t> bits;
};

// A name given two values (by a register and a bit, or twice) could not be defined by one equ
// line: such a name is not used at all.
void dropNamesWithTwoValues(deviceNames &names, const nameHashes &hashes) {
    nameTable table(names.registers.size() + names.bits.size());
    std::vector<const nameTable::entry *> entries;
    entries.reserve(names.registers.size() + names.bits.size());
    bool twice = false;
    for (std::size_t i = 0; i < names.registers.size(); ++i) {
        const registerNameEntry &r = names.registers[i];
        entries.push_back(&table.add(r.name, hashes.registers[i], r.address));
        twice |= entries.back()->twoValues;
    }
    for (std::size_t i = 0; i < names.bits.size(); ++i) {
        const bitNameEntry &b = names.bits[i];
        entries.push_back(&table.add(b.name, hashes.bits[i], b.bit));
        twice |= entries.back()->twoValues;
    }
    if (!twice) return;
    // The entries point at the names as they stand: each is looked at before any moves.
    std::size_t at = 0;
    auto keepOnce = [&](auto &list) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i, ++at)
            if (!entries[at]->twoValues) {
                if (kept != i) list[kept] = std::move(list[i]);
                ++kept;
            }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
    };
    keepOnce(names.registers);
    keepOnce(names.bits);
}

// Sorts keys whose high half orders them and whose low half is their place in the include,
// unless they already stand in order, as they mostly do.
void sortKeys(std::vector<uint64_t> &keys) {
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
}

void addIncludeRegisters(deviceNames &names, const includeContents &found,
                         std::vector<uint32_t> &hashes) {
    // Outside PIC18 only the Baseline offsets that the device has in every bank are certain.
    const bool everyRegister = names.family == deviceFamily::pic18;
    if (!everyRegister) {
        dropContradictedOffsets(names, found);
        if (names.sameInEveryBank == 0) {
            for (const registerNameEntry &r : names.registers)
                hashes.push_back(nameHash(r.name));
            return;
        }
    }
    // Where several names share an address the last is kept: the includes list a byte's own
    // name after the 16-bit pair's (TMR1, TMR1L; PC, PCL) and the current name after the
    // legacy one (DDRB, TRISB).
    const std::size_t held = names.registers.size();
    std::vector<uint64_t> keys;
    keys.reserve(held + found.registers.size());
    for (std::size_t i = 0; i < held; ++i)
        keys.push_back(uint64_t{names.registers[i].address} << 32 | i);
    for (std::size_t i = 0; i < found.registers.size(); ++i)
        if (everyRegister || partSharesOffset(names, found.registers[i].value))
            keys.push_back(uint64_t{found.registers[i].value} << 32 | (held + i));
    sortKeys(keys);
    std::vector<registerNameEntry> kept;
    kept.reserve(keys.size());
    hashes.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k + 1 < keys.size() && keys[k + 1] >> 32 == keys[k] >> 32) continue;
        auto i = static_cast<std::size_t>(keys[k] & 0xFFFFFFFFu);
        if (i < held) {
            hashes.push_back(nameHash(names.registers[i].name));
            kept.push_back(std::move(names.registers[i]));
        } else {
            const equLine &r = found.registers[i - held];
            hashes.push_back(r.hash);
            kept.push_back({r.value, std::string(r.name)});
        }
    }
    names.registers = std::move(kept);
}

bool bitsNameable(const deviceNames &names, uint32_t address) {
    return names.family == deviceFamily::pic18 || isCoreAddress(names, address);
}

void addIncludeBits(deviceNames &names, const includeContents &found,
                    std::vector<uint32_t> &hashes) {
    // The register of each bit section, where its bits can be named.
    std::vector<uint32_t> sectionAddress;
    sectionAddress.reserve(found.bitSections.size());
    for (const includeContents::bitSection &b : found.bitSections)
        sectionAddress.push_back(
            b.address != NO_ADDRESS && bitsNameable(names, b.address) ? b.address : NO_ADDRESS);
    // Keys of (address, bit) and the place: the built-in bits first, then the include's. The
    // first name of each bit of a section is the one that can win; they go in bit order, so
    // that sections in the order of their addresses, as the includes have them, need no sort.
    // A run of sections next to each other of one register (DDRA, TRISA) is taken as one.
    const std::size_t held = names.bits.size();
    std::vector<uint64_t> keys;
    keys.reserve(held + found.bits.size());
    auto key = [](uint32_t address, uint32_t bit, std::size_t place) {
        return (uint64_t{address} << 3 | bit) << 32 | place;
    };
    constexpr std::size_t NO_BIT = SIZE_MAX;
    for (std::size_t i = 0, end = 0; i < found.bits.size(); i = end) {
        const uint32_t address = sectionAddress[found.bits[i].section];
        std::array<std::size_t, 8> first;
        first.fill(NO_BIT);
        for (end = i; end < found.bits.size() && sectionAddress[found.bits[end].section] == address;
             ++end) {
            uint32_t bit = found.bits[end].line.value;
            if (bit <= 7 && first[bit] == NO_BIT) first[bit] = end;
        }
        if (address == NO_ADDRESS) continue;
        for (uint32_t bit = 0; bit < 8; ++bit)
            if (first[bit] != NO_BIT) keys.push_back(key(address, bit, held + first[bit]));
    }
    // A built-in bit yields to the include wherever the include names bits of its register:
    // it stays only where the include gives the bit the same name.
    for (std::size_t i = 0; i < held; ++i) {
        const bitNameEntry &core = names.bits[i];
        bool registerNamed = false, bitNamedSo = false;
        for (const includeContents::bit &b : found.bits) {
            if (sectionAddress[b.section] != core.address || b.line.value > 7) continue;
            registerNamed = true;
            bitNamedSo = bitNamedSo || (b.line.value == core.bit && b.line.name == core.name);
        }
        if (!registerNamed || bitNamedSo) keys.push_back(key(core.address, core.bit, i));
    }
    // The first name of a bit wins, the built-in ones before any; a register listed twice
    // (INTCON and INTCON1) keeps the bits of its first section.
    sortKeys(keys);
    std::vector<bitNameEntry> kept;
    kept.reserve(keys.size());
    hashes.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k > 0 && keys[k - 1] >> 32 == keys[k] >> 32) continue;
        auto i = static_cast<std::size_t>(keys[k] & 0xFFFFFFFFu);
        if (i < held) {
            hashes.push_back(nameHash(names.bits[i].name));
            kept.push_back(std::move(names.bits[i]));
        } else {
            const includeContents::bit &b = found.bits[i - held];
            hashes.push_back(b.line.hash);
            kept.push_back({sectionAddress[b.section], static_cast<uint8_t>(b.line.value),
                            std::string(b.line.name)});
        }
    }
    names.bits = std::move(kept);
}

// The ids of the names a known bank gives (bankedIds), without the names that would need two
// values (twice among them, or beside a name the listing writes otherwise with another
// value): those are not kept. bankedRegisters and bankedBits stand sorted, one name an
// address (a bit).
void numberBankedNames(deviceNames &names) {
    std::vector<registerNameEntry> &kept = names.bankedRegisters;
    std::vector<bitNameEntry> &bits = names.bankedBits;
    // Every name with its value, its kind and its id: first those of registers and bits.
    struct nameValue {
        uint32_t value;
        bool bit;
        uint32_t id;
        bool twoValues;
    };
    std::map<std::string, nameValue, std::less<>> byName;
    const auto firstBanked = static_cast<uint32_t>(names.registers.size() + names.bits.size());
    // The names of registers and bits, by their ids.
    auto startWithDeviceNames = [&] {
        byName.clear();
        for (std::size_t i = 0; i < names.registers.size(); ++i)
            byName.try_emplace(names.registers[i].name, nameValue{names.registers[i].address, false,
                                                                  static_cast<uint32_t>(i), false});
        for (std::size_t i = 0; i < names.bits.size(); ++i)
            byName.try_emplace(names.bits[i].name,
                               nameValue{names.bits[i].bit, true,
                                         static_cast<uint32_t>(names.registers.size() + i), false});
    };
    startWithDeviceNames();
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
    startWithDeviceNames();
    next = firstBanked;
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

// Mid-Range and Enhanced: the include's registers that are not the same in every bank, by
// their full address, and their bits, for the names a known bank gives.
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
            return r.name == found.bitSections[b.section].registerName;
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

    names.bankedRegisters = std::move(kept);
    names.bankedBits = std::move(bits);
    numberBankedNames(names);
}

// Keeps the include's option groups that belong to a configuration address it names, for
// settingsOf to decode.
void keepOptionGroups(deviceNames &names, const includeContents &found) {
    includeOptionGroups &kept = names.optionGroups;
    auto keepName = [&](std::string_view name, uint32_t value) {
        includeOptionGroups::name n{static_cast<uint32_t>(kept.text.size()),
                                    static_cast<uint32_t>(name.size()), value};
        kept.text.append(name);
        return n;
    };
    for (const includeContents::optionGroup &g : found.groups) {
        auto at = std::find_if(found.configAddresses.begin(), found.configAddresses.end(),
                               [&](const equLine &a) { return a.name == g.config; });
        if (at == found.configAddresses.end()) continue;
        includeOptionGroups::group group{at->value, keepName(g.config, 0),
                                         static_cast<uint32_t>(kept.options.size()),
                                         static_cast<uint32_t>(g.count)};
        for (std::size_t i = g.first; i < g.first + g.count; ++i)
            kept.options.push_back(keepName(found.options[i].name, found.options[i].value));
        kept.groups.push_back(group);
    }
    names.settingsDecoded = false;
}

std::string cannotRead(const std::string &path, std::string_view reason) {
    return "cannot read device include " + path + ": " + std::string(reason);
}

// The bytes of a file, in a buffer of its own.
struct fileText {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// The file at path into text, when it is one and holds at most DEVICE_INCLUDE_LIMIT bytes;
// else what went wrong. No more than the limit and a byte is ever read, whatever the file.
std::string readBoundedFile(const std::string &path, fileText &text) {
    // Opened without waiting (a FIFO that no one writes would hold the open), then read
    // waiting for data as a file is.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return cannotRead(path, std::strerror(errno));
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        return cannotRead(path, std::strerror(error));
    }
    constexpr std::size_t limit = DEVICE_INCLUDE_LIMIT;
    auto tooLarge = [&] {
        return cannotRead(path, "it holds more than 1 MiB, far more than any device include");
    };
    const bool regular = S_ISREG(status.st_mode);
    if (regular && static_cast<uint64_t>(status.st_size) > limit) {
        ::close(fd);
        return tooLarge();
    }
    // A byte more than the file holds, or than the limit, to see the end.
    const std::size_t room = regular ? static_cast<std::size_t>(status.st_size) + 1 : limit + 1;
    text.bytes.reset(new char[room + TEXT_PADDING]); // left unset: the read fills it
    text.size = 0;
    while (text.size < room) {
        ssize_t n = ::read(fd, text.bytes.get() + text.size, room - text.size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            return cannotRead(path, std::strerror(error));
        }
        if (n == 0) break;
        text.size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that has grown since fstat, or a device without end.
    if (text.size == room)
        return regular && room <= limit ? cannotRead(path, "it grew while it was read")
                                        : tooLarge();
    return {};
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

namespace {

// What text holds, which a '\n' at text.data()[text.size()] follows.
std::string addIncludeLines(deviceNames &names, std::string_view text, const std::string &path) {
    if (std::memchr(text.data(), 0, text.size()) != nullptr)
        return cannotRead(path, "it holds a NUL byte, so it is not text");
    includeContents found = scanInclude(text, names);
    if (found.registers.empty() && found.groups.empty())
        return "no register or configuration names in device include " + path;
    nameHashes hashes;
    addIncludeRegisters(names, found, hashes.registers);
    addIncludeBits(names, found, hashes.bits);
    keepOptionGroups(names, found);
    dropNamesWithTwoValues(names, hashes);
    if (names.bankedNames) addBankedNames(names, found);
    return {};
}

} // namespace

std::string addDeviceIncludeText(deviceNames &names, std::string_view text,
                                 const std::string &path) {
    std::string lines;
    lines.reserve(text.size() + 1 + TEXT_PADDING);
    lines.append(text);
    lines.append(1 + TEXT_PADDING, '\n');
    return addIncludeLines(names, std::string_view(lines).substr(0, text.size()), path);
}

std::string readDeviceInclude(deviceNames &names, const std::string &path) {
    fileText text;
    std::string error = readBoundedFile(path, text);
    if (!error.empty()) return error;
    std::memset(text.bytes.get() + text.size, '\n', 1 + TEXT_PADDING); // room for them is kept
    return addIncludeLines(names, std::string_view(text.bytes.get(), text.size), path);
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

std::string deviceIncludePath(const picDevice &device) {
    std::string path(deviceIncludeFolder());
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(device.include);
}

deviceNames loadDeviceNames(const picDevice &device, std::string_view includePath,
                            std::string &error, bool bankedNames) {
    deviceNames names = coreDeviceNames(
        device.family, device.accessSplit != 0 ? device.accessSplit : PIC18_DEFAULT_ACCESS_SPLIT);
    names.sameInEveryBank = device.sameInEveryBank;
    names.banks = device.banks;
    names.bankedNames = bankedNames;
    error.clear();
    if (!includePath.empty())
        error = readDeviceInclude(names, std::string(includePath));
    else
        error = readDeviceInclude(names, deviceIncludePath(device));
    return names;
}

uint32_t dataAddressEnd(const deviceNames &names) {
    return decodedBanks(names) * familyOf(names.family).bankSize;
}

std::optional<uint32_t> everyBankAddress(const deviceNames &names, uint32_t address) {
    if (names.family == deviceFamily::pic18) return address;
    const uint32_t bankSize = familyOf(names.family).bankSize;
    const uint32_t offset = address & (bankSize - 1);
    if (names.banks == 1 && address < bankSize) return offset;
    if (sharedInEveryBank(names, offset)) return offset;
    return std::nullopt;
}

namespace {

bool registerBefore(const registerNameEntry &a, const registerNameEntry &b) {
    return a.address < b.address;
}

bool bitBefore(const bitNameEntry &a, const bitNameEntry &b) {
    return a.address != b.address ? a.address < b.address : a.bit < b.bit;
}

} // namespace

void joinUserNames(deviceNames &names, std::span<const registerNameEntry> registers,
                   std::span<const bitNameEntry> bits) {
    // The names a known bank gives (bankedRegisterName): Mid-Range and Enhanced Mid-Range
    // keep them apart; PIC18 keeps every name by its full address among registers and bits;
    // Baseline's bank is not followed.
    const bool banked = names.bankedNames && (names.family == deviceFamily::midrange ||
                                              names.family == deviceFamily::enhanced ||
                                              names.family == deviceFamily::enhanced64);
    const uint32_t end = dataAddressEnd(names);
    // Where a user's name goes: by its offset where the register is the same in every bank,
    // among the banked names by its full address where a known bank may name it, or nowhere.
    struct place {
        bool banked;
        uint32_t address;
    };
    auto placeOf = [&](uint32_t address) -> std::optional<place> {
        if (const std::optional<uint32_t> shared = everyBankAddress(names, address))
            return place{false, *shared};
        if (banked && address < end) return place{true, address};
        return std::nullopt;
    };
    for (const registerNameEntry &r : registers) {
        const std::optional<place> at = placeOf(r.address);
        if (!at) continue;
        std::vector<registerNameEntry> &list = at->banked ? names.bankedRegisters : names.registers;
        std::erase_if(list, [&](const registerNameEntry &e) { return e.address == at->address; });
        list.push_back({at->address, r.name});
    }
    for (const bitNameEntry &b : bits) {
        const std::optional<place> at = placeOf(b.address);
        if (!at) continue;
        std::vector<bitNameEntry> &list = at->banked ? names.bankedBits : names.bits;
        std::erase_if(list, [&](const bitNameEntry &e) {
            return e.address == at->address && e.bit == b.bit;
        });
        list.push_back({at->address, b.bit, b.name});
    }
    std::sort(names.registers.begin(), names.registers.end(), registerBefore);
    std::sort(names.bits.begin(), names.bits.end(), bitBefore);
    if (!banked) return;
    std::sort(names.bankedRegisters.begin(), names.bankedRegisters.end(), registerBefore);
    std::sort(names.bankedBits.begin(), names.bankedBits.end(), bitBefore);
    // The ids of the banked names follow those of registers and bits, which may have grown.
    numberBankedNames(names);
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
    const uint32_t banks = decodedBanks(names);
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

const std::vector<configSetting> &settingsOf(const deviceNames &names) {
    if (names.settingsDecoded) return names.decodedSettings;
    const includeOptionGroups &groups = names.optionGroups;
    auto view = [&](const includeOptionGroups::name &n) {
        return std::string_view(groups.text).substr(n.from, n.length);
    };
    std::vector<equLine> options;
    options.reserve(groups.options.size());
    for (const includeOptionGroups::name &o : groups.options)
        options.push_back({view(o), o.value, 0});
    // The include writes its options as 16-bit words whatever the width of the unit.
    const uint32_t unitMask = configUnitMask(familyOf(names.family));
    groupScratch scratch;
    std::vector<configSetting> &settings = names.decodedSettings;
    settings.clear();
    settings.reserve(groups.groups.size());
    for (const includeOptionGroups::group &g : groups.groups) {
        configSetting s = decodeGroup(view(g.config), std::span(options).subspan(g.first, g.count),
                                      g.address, unitMask, scratch);
        if (s.mask != 0 && !s.name.empty()) settings.push_back(std::move(s));
    }
    names.settingsDecoded = true;
    return settings;
}

std::string configSettings(const deviceNames &names, uint32_t address, uint32_t value) {
    std::string text;
    for (const configSetting &s : settingsOf(names)) {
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
