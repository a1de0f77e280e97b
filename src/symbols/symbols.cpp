/*
 * Turns the text of symbols files into a symbolFile, answers questions about it and writes it back
 * in a settled form. readSymbols cuts the text into lines and gives each one to a lineReader,
 * which parses the fields, asks the nameIndex whether a name may be given, and then appends the
 * fact. Several files can be read into one symbolFile, one after the other; the index is rebuilt
 * from it each time, so names are held unique across them. Facts are stored in the order read, and
 * where ranges overlap or comments share an address the later one wins, which resolvedRanges,
 * commentAt and writeSymbols each apply when they are called.
 */
#include "symbols/symbols.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The result is a view into the caller's text. A carriage return is dropped at the end alone,
// which lets lines ending in CR LF read like those ending in LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The next blank-separated field of rest, taken off its front; empty at the end of the
// fields, which a '#' starts as well.
std::string_view nextField(std::string_view &rest) {
    // A '#' ends the fields only where a field would start: "a#b" is one field. It is left in
    // rest, so further calls return empty too.
    rest = trimmed(rest);
    if (rest.empty() || rest.front() == '#') return {};
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end]))
        ++end;
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Decimal unless 0x leads, so 010 is ten. A bare "0x" is too short for the prefix test and fails
// as decimal, because the parse stops at the x. A sign, trailing characters or a value above
// 0xFFFFFFFF give no number.
std::optional<uint32_t> numberOf(std::string_view field) {
    int base = 10;
    if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
        field.remove_prefix(2);
        base = 16;
    }
    if (field.empty() || field.front() == '+' || field.front() == '-') return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, base);
    if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// Writes at least the given number of digits, and more when the value needs them: with 4 digits,
// 0x5 becomes 0x0005 and 0x12345 stays 0x12345. A leading zero is skipped while its position lies
// above the minimum width.
std::string hexAddress(uint32_t address, int digits) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = (address >> shift) & 0xF;
        if (digit != 0 || !text.empty() || shift < 4 * digits) text += hexDigits[digit];
    }
    return "0x" + text;
}

// Where each name and each named place was first given, for the rule that a name is given
// once: built from what a symbolFile already holds, then kept up to date line by line.
struct nameIndex {
    std::unordered_map<std::string, std::string> placeOfName; // name -> "the register 0x20"
    std::unordered_map<std::string, std::string> whereOfName; // name -> "FILE:LINE"
    // Place -> the name it has and the "FILE:LINE" that gave it.
    std::unordered_map<std::string, std::pair<std::string, std::string>> nameOfPlace;

    // An error text, or empty when the name may stand for the place; where is "FILE:LINE".
    std::string give(const std::string &name, const std::string &place, const std::string &where) {
        // The place is looked up first, so repeating the same name for the same place is accepted,
        // and the first "FILE:LINE" is kept for messages. A second name for the place, or the name
        // at another place, is refused and leaves the maps as they were.
        if (const auto given = nameOfPlace.find(place); given != nameOfPlace.end()) {
            if (given->second.first == name) return {};
            return place + " already has the name " + quoted(given->second.first) + " (" +
                   given->second.second + ")";
        }
        if (const auto used = placeOfName.find(name); used != placeOfName.end())
            return "the name " + quoted(name) + " is already given to " + used->second + " (" +
                   whereOfName[name] + ")";
        placeOfName.emplace(name, place);
        whereOfName.emplace(name, where);
        nameOfPlace.emplace(place, std::make_pair(name, where));
        return {};
    }
};

// The place texts serve both as map keys and as wording for faults. Since they are built from the
// number, 32 and 0x20 in a file give the same key, while the leading words keep address 0x20 and
// register 0x20 apart.
std::string labelPlace(uint32_t address) {
    return "the address " + hexAddress(address, 4);
}
std::string registerPlace(uint32_t address) {
    return "the register " + hexAddress(address, 2);
}
std::string bitPlace(uint32_t address, uint8_t bit) {
    return "bit " + std::to_string(bit) + " of the register " + hexAddress(address, 2);
}

// file has to be an index into symbols.files already; it is not checked here.
std::string whereOf(const symbolFile &symbols, uint32_t file, uint32_t line) {
    return symbols.files[file] + ":" + std::to_string(line);
}

// What give returns is dropped: where stored facts disagree, the earlier one stays in the index.
nameIndex indexOf(const symbolFile &symbols) {
    nameIndex index;
    for (const symbolName &label : symbols.labels)
        index.give(label.name, labelPlace(label.address), whereOf(symbols, label.file, label.line));
    for (const symbolName &reg : symbols.registers)
        index.give(reg.name, registerPlace(reg.address), whereOf(symbols, reg.file, reg.line));
    for (const symbolBitName &bit : symbols.bits)
        index.give(bit.name, bitPlace(bit.address, bit.bit), whereOf(symbols, bit.file, bit.line));
    return index;
}

// The fields a line of each keyword takes after the keyword.
struct lineReader {
    // A reader lives for one line, but symbols and names are references, so what it adds is there
    // for the lines after it. rest shrinks from the front as fields are taken; fault is filled
    // whenever a method returns false.
    symbolFile &symbols;
    nameIndex &names;
    uint32_t line;
    uint32_t file;
    std::string_view rest;
    std::string fault;

    // Returns false so that a check can report and stop in one expression, as in "extra.empty() ||
    // fail(...)".
    bool fail(std::string reason) {
        fault = std::move(reason);
        return false;
    }

    bool address(std::string_view what, uint32_t &value) {
        const std::string_view field = nextField(rest);
        if (field.empty()) return fail("the " + std::string(what) + " is missing");
        const std::optional<uint32_t> number = numberOf(field);
        if (!number)
            return fail(quoted(field) +
                        " is not an address (0x and hexadecimal digits, or decimal digits)");
        value = *number;
        return true;
    }

    bool name(std::string &value) {
        const std::string_view field = nextField(rest);
        if (field.empty()) return fail("the name is missing");
        if (!isSymbolName(field))
            return fail(quoted(field) +
                        " is not a name (a letter or '_', then letters, digits and '_', at most " +
                        std::to_string(maxSymbolNameLength) + " characters)");
        value = std::string(field);
        return true;
    }

    // A '#' remark after the last field passes, as nextField gives it back as empty.
    bool endOfFields() {
        const std::string_view extra = nextField(rest);
        return extra.empty() || fail("unexpected " + quoted(extra) + " at the end of the line");
    }

    // Takes the whole remainder and does not go through nextField, so a '#' is part of the text:
    // "comment 0x10 add #5" stores "add #5".
    bool text(std::string &value) {
        value = std::string(trimmed(rest));
        return !value.empty() || fail("the text is missing");
    }

    // Has to come before the fact is stored, so that a refused name does not get into symbols.
    bool given(const std::string &name, const std::string &place) {
        std::string refused = names.give(name, place, whereOf(symbols, file, line));
        return refused.empty() || fail(std::move(refused));
    }

    bool entry() {
        uint32_t at = 0;
        if (!address("address", at) || !endOfFields()) return false;
        // Both lists grow together, so that entryPlaces[i] tells where entries[i] was given.
        symbols.entries.push_back(at);
        symbols.entryPlaces.emplace_back(file, line);
        return true;
    }

    bool range(symbolRangeKind kind) {
        uint32_t first = 0, last = 0;
        if (!address("first address", first) || !address("last address", last) || !endOfFields())
            return false;
        // Both ends are inclusive, so first equal to last is a range of one address.
        // resolvedRanges relies on ranges that do not run backwards. Overlap with earlier ranges
        // is allowed here and settled there.
        if (last < first)
            return fail("the range runs backwards: " + hexAddress(last, 4) + " is below " +
                        hexAddress(first, 4));
        symbols.ranges.push_back({first, last, kind, line, file});
        return true;
    }

    bool label() {
        uint32_t at = 0;
        std::string text;
        // The line is parsed to its end before the name is claimed; a line with stray fields
        // leaves no name in the index.
        if (!address("address", at) || !name(text) || !endOfFields()) return false;
        if (!given(text, labelPlace(at))) return false;
        symbols.labels.push_back({at, std::move(text), line, file});
        return true;
    }

    bool fileRegister() {
        uint32_t at = 0;
        std::string text;
        if (!address("register address", at) || !name(text) || !endOfFields()) return false;
        if (!given(text, registerPlace(at))) return false;
        symbols.registers.push_back({at, std::move(text), line, file});
        return true;
    }

    bool bit() {
        uint32_t at = 0;
        std::string text;
        if (!address("register address", at)) return false;
        const std::string_view field = nextField(rest);
        // The field must be one character, so "07" and "0x1" are refused although numberOf would
        // take them.
        if (field.size() != 1 || field[0] < '0' || field[0] > '7')
            return fail(field.empty() ? std::string("the bit number is missing")
                                      : quoted(field) + " is not a bit number (0 to 7)");
        const auto number = static_cast<uint8_t>(field[0] - '0');
        if (!name(text) || !endOfFields()) return false;
        if (!given(text, bitPlace(at, number))) return false;
        symbols.bits.push_back({at, number, std::move(text), line, file});
        return true;
    }

    // A second text for the same address is no fault; it is appended, and the lookups prefer the
    // later one.
    bool comment(std::vector<symbolComment> &to) {
        uint32_t at = 0;
        std::string written;
        if (!address("address", at) || !text(written)) return false;
        to.push_back({at, std::move(written), line, file});
        return true;
    }

    // Keywords are matched exactly, lower case included; a line of another kind is a fault and is
    // not skipped.
    bool read(std::string_view keyword) {
        if (keyword == "entry") return entry();
        if (keyword == "code") return range(symbolRangeKind::code);
        if (keyword == "data") return range(symbolRangeKind::data);
        if (keyword == "label") return label();
        if (keyword == "register") return fileRegister();
        if (keyword == "bit") return bit();
        if (keyword == "comment") return comment(symbols.comments);
        if (keyword == "note") return comment(symbols.notes);
        return fail(
            quoted(keyword) +
            " is not a kind of line (entry, code, data, label, register, bit, comment, note)");
    }
};

// The last fact of each key, in key order.
template <typename T, typename Key>
std::vector<T> lastOfEach(const std::vector<T> &facts, Key key) {
    // The stable sort keeps facts of equal key in the order given, so the last of each run is the
    // latest. Facts at 0x20 (a), 0x10 (b) and 0x20 (c) give b, then c.
    std::vector<T> sorted = facts;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const T &a, const T &b) { return key(a) < key(b); });
    std::vector<T> kept;
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (i + 1 == sorted.size() || key(sorted[i]) != key(sorted[i + 1]))
            kept.push_back(sorted[i]);
    return kept;
}

} // namespace

bool isSymbolName(std::string_view text) {
    // The empty test also guards the look at text[0] below.
    if (text.empty() || text.size() > maxSymbolNameLength) return false;
    if (!isLetter(text[0]) && text[0] != '_') return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isLetter(c) || isDigit(c) || c == '_'; });
}

// Stops at the first fault. The facts of the lines before it, and the file's name, stay in
// symbols, so a caller that needs all or nothing has to read into a copy.
std::optional<symbolFault> readSymbols(std::string_view text, std::string_view fileName,
                                       symbolFile &symbols) {
    nameIndex names = indexOf(symbols);
    // The size before the name is added is the index of this file. The name has to be in place
    // before any line is read, because whereOf looks it up.
    const auto file = static_cast<uint32_t>(symbols.files.size());
    symbols.files.emplace_back(fileName);
    uint32_t line = 0;
    while (!text.empty()) {
        ++line;
        const std::size_t end = text.find('\n');
        // On a last line without a newline end is npos: substr then takes all that is left, and
        // the next step empties text, which ends the loop.
        std::string_view rest = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view keyword = nextField(rest);
        // Blank lines and '#' lines are skipped after being counted, so the line numbers in faults
        // match the file.
        if (keyword.empty()) continue;
        lineReader reader{symbols, names, line, file, rest, {}};
        if (!reader.read(keyword)) return symbolFault{line, std::move(reader.fault)};
    }
    return std::nullopt;
}

std::vector<symbolRange> resolvedRanges(const symbolFile &symbols) {
    // Apart pieces by their first address; each later range cuts what it covers out of them.
    std::map<uint32_t, symbolRange> pieces;
    for (const symbolRange &range : symbols.ranges) {
        // upper_bound gives the first piece that starts after range.first. The piece before it may
        // still reach into the range, and is then the first to be cut.
        auto at = pieces.upper_bound(range.first);
        if (at != pieces.begin() && std::prev(at)->second.last >= range.first) --at;
        while (at != pieces.end() && at->second.first <= range.last) {
            // A copy, because erase destroys the piece whose ends are still needed. With code 0x00
            // to 0xFF and then data 0x40 to 0x4F, the code is taken out and goes back as 0x00 to
            // 0x3F and 0x50 to 0xFF.
            const symbolRange cut = at->second;
            at = pieces.erase(at);
            if (cut.first < range.first) {
                symbolRange before = cut;
                // Cannot wrap below 0: range.first is above cut.first here. In the same way,
                // range.last + 1 below cannot overflow, as cut.last is larger.
                before.last = range.first - 1;
                pieces.emplace(before.first, before);
            }
            if (cut.last > range.last) {
                symbolRange after = cut;
                after.first = range.last + 1;
                at = pieces.emplace(after.first, after).first;
                ++at;
            }
        }
        // By now any piece starting at range.first has been erased; emplace would otherwise keep
        // the old one and lose the new.
        pieces.emplace(range.first, range);
    }
    std::vector<symbolRange> resolved;
    for (const auto &[first, piece] : pieces) {
        // Neighbours of one kind that touch are joined: code 0x00 to 0x0F and 0x10 to 0x1F become
        // 0x00 to 0x1F, with the file and line of the first. A last of 0xFFFFFFFF wraps to 0 in
        // the sum, but no piece can follow it.
        if (!resolved.empty() && resolved.back().kind == piece.kind &&
            resolved.back().last + 1 == piece.first)
            resolved.back().last = piece.last;
        else
            resolved.push_back(piece);
    }
    return resolved;
}

std::optional<symbolRangeKind> rangeKindAt(const std::vector<symbolRange> &resolved,
                                           uint32_t address) {
    // Needs ranges in ascending order that do not overlap, as resolvedRanges returns them. The
    // search finds the first range starting beyond address, so the one before it is the sole
    // candidate, and address lies in it unless it ends earlier.
    const auto after = std::upper_bound(
        resolved.begin(), resolved.end(), address,
        [](uint32_t value, const symbolRange &range) { return value < range.first; });
    if (after == resolved.begin() || std::prev(after)->last < address) return std::nullopt;
    return std::prev(after)->kind;
}

const symbolComment *commentAt(const std::vector<symbolComment> &comments, uint32_t address) {
    // Searched from the back, so the latest text for an address is found, the same one that
    // writeSymbols writes. The pointer is into the vector and holds until that is changed.
    for (auto comment = comments.rbegin(); comment != comments.rend(); ++comment)
        if (comment->address == address) return &*comment;
    return nullptr;
}

// Lines come out grouped by kind and sorted by address, whatever order they were read in; '#'
// remarks are not stored and so do not return. addressDigits is the minimum width for program
// addresses, while registers get at least two digits regardless.
std::string writeSymbols(const symbolFile &symbols, std::string_view heading, int addressDigits) {
    std::string text;
    if (!heading.empty()) text += "# " + std::string(heading) + "\n";
    const auto hex = [&](uint32_t address) { return hexAddress(address, addressDigits); };

    std::vector<uint32_t> entries = symbols.entries;
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (uint32_t entry : entries)
        text += "entry " + hex(entry) + "\n";
    // The resolved ranges are written, not those given, so the output has no overlaps and its
    // order no longer matters when it is read again.
    for (const symbolRange &range : resolvedRanges(symbols))
        text += std::string(range.kind == symbolRangeKind::code ? "code " : "data ") +
                hex(range.first) + " " + hex(range.last) + "\n";

    const auto address = [](const symbolName &name) { return name.address; };
    for (const symbolName &label : lastOfEach(symbols.labels, address))
        text += "label " + hex(label.address) + " " + label.name + "\n";
    for (const symbolName &reg : lastOfEach(symbols.registers, address))
        text += "register " + hexAddress(reg.address, 2) + " " + reg.name + "\n";
    // The pair sorts by register and then by bit, and keeps names of different bits in one
    // register from replacing each other.
    const auto place = [](const symbolBitName &bit) {
        return std::make_pair(bit.address, bit.bit);
    };
    for (const symbolBitName &bit : lastOfEach(symbols.bits, place))
        text += "bit " + hexAddress(bit.address, 2) + " " + std::to_string(bit.bit) + " " +
                bit.name + "\n";

    const auto commentAddress = [](const symbolComment &comment) { return comment.address; };
    for (const symbolComment &comment : lastOfEach(symbols.comments, commentAddress))
        text += "comment " + hex(comment.address) + " " + comment.text + "\n";
    for (const symbolComment &note : lastOfEach(symbols.notes, commentAddress))
        text += "note " + hex(note.address) + " " + note.text + "\n";
    return text;
}
