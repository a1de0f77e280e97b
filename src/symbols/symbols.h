// The symbols file: what the user knows about a program, one fact a line, read with
// --symbols and written back with --write-symbols.
//
//     # a comment runs from '#' to the end of the line
//     entry    0x0123                   an entry point for the trace
//     code     0x0100 0x01FF            words that are code (first and last address)
//     data     0x0113 0x0119            words that are data: never followed as code
//     label    0x0923 far_routine       the name of a program address
//     register 0x00A0 counter           the name of a file register (its full address)
//     bit      0x00A0 3 ready           the name of one bit of a file register
//     comment  0x0100 checksum loop     a comment on the line of that address
//     note     0x0100 reads the table   a comment line ahead of the line of that address
//
// Addresses are in the listing's unit (words; bytes on PIC18), in hexadecimal with 0x or in
// decimal. The text of a comment or a note is the rest of its line as written, '#' included.
// Later lines win: a later range over an earlier one, a later comment for the same address.
// A name is given once: a second, different name for an address, or one name for two
// addresses, is an error, reported with the line that gave it first.
//
// This module reads and writes the text; it knows no device. What a name may not be (a
// mnemonic, a device's register, a generated label) and how far addresses may go are
// checked by the caller, which knows the instruction set and the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class symbolRangeKind : uint8_t { code, data };

struct symbolRange {
    uint32_t first; // the first and last address, first <= last
    uint32_t last;
    symbolRangeKind kind;
    uint32_t line; // the line of the file that gave it, from 1
    uint32_t file; // which file: an index into symbolFile::files
};

// A name with the address it belongs to: a program address (label) or a file register.
struct symbolName {
    uint32_t address;
    std::string name;
    uint32_t line;
    uint32_t file;
};

struct symbolBitName {
    uint32_t address; // the full address of the file register
    uint8_t bit;      // 0 to 7
    std::string name;
    uint32_t line;
    uint32_t file;
};

struct symbolComment {
    uint32_t address;
    std::string text;
    uint32_t line;
    uint32_t file;
};

// Every fact of one or more files, in the order they were read. A file read after another
// adds to the same value, so that its lines count as later lines.
struct symbolFile {
    std::vector<std::string> files; // the names of the files read, in order
    std::vector<uint32_t> entries;
    // The file and line of each entry read, beside entries (an entry added otherwise has none).
    std::vector<std::pair<uint32_t, uint32_t>> entryPlaces;
    std::vector<symbolRange> ranges;
    std::vector<symbolName> labels;
    std::vector<symbolName> registers;
    std::vector<symbolBitName> bits;
    std::vector<symbolComment> comments; // on the line
    std::vector<symbolComment> notes;    // a comment line ahead of the line
};

// Why a line was refused: its number in the file, from 1, and the reason, one line of text
// ("'L12' is not a name: ...").
struct symbolFault {
    uint32_t line;
    std::string reason;
};

// Whether text is a name an assembler takes as an identifier: a letter or '_' first, then
// letters, digits and '_', at most maxSymbolNameLength characters.
inline constexpr std::size_t maxSymbolNameLength = 63;
bool isSymbolName(std::string_view text);

// Reads the lines of text, the file fileName, into symbols, after what it already holds.
// Stops at the first line that breaks a rule and says which; the lines before it have been
// added. A reason that points at an earlier line names it as FILE:LINE.
std::optional<symbolFault> readSymbols(std::string_view text, std::string_view fileName,
                                       symbolFile &symbols);

// The ranges as they stand once later lines have won: apart, in address order, neighbours of
// one kind joined. Each keeps the line of the range that gave its first address.
std::vector<symbolRange> resolvedRanges(const symbolFile &symbols);

// Whether an address is code or data by the resolved ranges; nullopt where none holds it.
std::optional<symbolRangeKind> rangeKindAt(const std::vector<symbolRange> &resolved,
                                           uint32_t address);

// The last comment (or note) given for the address, or nullptr.
const symbolComment *commentAt(const std::vector<symbolComment> &comments, uint32_t address);

// The facts in the form readSymbols() takes, one a line, in a fixed order (entries, ranges,
// labels, registers, bits, comments, notes; each by address), each fact once: the earlier of
// two overlapping ranges keeps only what the later leaves, the last comment of an address
// stands. Reading the text back and writing it again gives the same text. addressDigits is
// the least number of hexadecimal digits of an address. The first line is heading, as a
// comment, when it is not empty.
std::string writeSymbols(const symbolFile &symbols, std::string_view heading,
                         int addressDigits = 4);
