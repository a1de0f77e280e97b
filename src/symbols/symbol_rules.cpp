/*
 * Checks the facts of a symbols file, once read, against the listing they are meant for: the
 * limits of program and data memory, the address unit of the instruction set, and the names that
 * already mean something there. checkSymbols walks the facts kind by kind, putting each address
 * through a range check and each name through refusedName. What either finds goes to one
 * collector, which keeps a single fault, the earliest by file and line, so the order of the walk
 * does not decide which line is named. The symbols themselves are not changed.
 */
#include "symbols/symbol_rules.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace {

// Folds ASCII letters alone, so the answer does not depend on the locale. The sizes are compared
// first, which keeps b[i] in range.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The assembler's words that a listing or its header may write, which no name may be.
constexpr std::array<std::string_view, 34> directives = {
    "org",     "equ",     "end",   "data",   "db",        "dw",       "da",
    "dt",      "de",      "list",  "nolist", "processor", "radix",    "errorlevel",
    "include", "cblock",  "endc",  "set",    "variable",  "constant", "res",
    "banksel", "pagesel", "macro", "endm",   "local",     "if",       "else",
    "endif",   "while",   "endw",  "config", "__config",  "__idlocs"};

// The longest result, 0xFFFFFFFF, takes 10 characters and a terminator, so it fits the 16.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Why name cannot stand for a program address (isBit false, register false), a register or a
// bit: empty when it can. value is the address, or the register and bit as register * 8 + bit.
std::string refusedName(const std::string &name, const symbolContext &c, bool isRegister,
                        bool isBit, uint32_t address, uint32_t bit) {
    const std::string quoted = "'" + name + "'";
    // Mnemonics and directives are matched without regard to case, so Org is refused as well as
    // org; the header's and device's names below must match exactly. Without an instruction set
    // the loop does not run.
    for (int32_t r = 0; c.set != nullptr && r < c.set->numInstructions; ++r)
        if (sameIgnoringCase(name, mnemonicText(c.set->instructionSet[r])))
            return quoted + " is a mnemonic of the instruction set";
    for (std::string_view directive : directives)
        if (sameIgnoringCase(name, directive)) return quoted + " is a word of the assembler";
    if (!c.labelPrefix.empty() && !nameUsableWithLabels(name, c.labelPrefix))
        return quoted + " has the form of a generated label (" + c.labelPrefix +
               " and hexadecimal digits)";
    // A register may repeat a header name whose value is its own address, as both then say the
    // same. A label or bit of that name is refused whatever the value.
    for (const headerName &h : c.predefined)
        if (h.name == name && (isBit || !isRegister || h.value != address))
            return quoted + " is defined by the listing's header as " + hex(h.value);
    // If the device has STATUS at 0x03, a register line naming 0x03 STATUS passes; the same name
    // for register 0x20, for a label or for a bit is refused.
    if (c.device != nullptr) {
        // Those of every bank by their offset, and those a known bank gives by full address.
        for (const auto *registers : {&c.device->registers, &c.device->bankedRegisters})
            for (const registerNameEntry &r : *registers)
                if (r.name == name && (isBit || !isRegister || r.address != address))
                    return quoted + " is the device's register at " + hex(r.address);
        // A bit passes when register and bit number both agree with the device's; a label or
        // register with a device bit's name is refused at any address.
        for (const auto *bits : {&c.device->bits, &c.device->bankedBits})
            for (const bitNameEntry &b : *bits)
                if (b.name == name && (!isBit || b.address != address || b.bit != bit))
                    return quoted + " is the device's bit " + std::to_string(b.bit) +
                           " of the register at " + hex(b.address);
    }
    return {};
}

} // namespace

std::optional<placedSymbolFault> checkSymbols(const symbolFile &symbols, const symbolContext &c) {
    std::optional<placedSymbolFault> first;
    const auto fault = [&](uint32_t file, uint32_t line, std::string reason) {
        if (!first || file < first->file || (file == first->file && line < first->fault.line))
            first = placedSymbolFault{file, {line, std::move(reason)}};
    };
    // With a unit of 1 the word test below cannot fail, as any address modulo 1 is 0.
    const uint32_t unit = c.set != nullptr ? c.set->addressUnit : 1;
    const auto program = [&](uint32_t file, uint32_t line, uint32_t address) {
        if (address >= c.programEnd)
            fault(file, line,
                  hex(address) + " is outside program memory (below " + hex(c.programEnd) + ")");
        else if (address % unit != 0)
            fault(file, line, hex(address) + " is not the address of a word (an even address)");
    };
    const auto fileRegister = [&](uint32_t file, uint32_t line, uint32_t address) {
        if (!c.registerNamesUsed)
            fault(file, line, "register and bit names are used with -n only: give -n and -p");
        else if (address >= c.registerEnd)
            fault(file, line,
                  hex(address) + " is outside data memory (below " + hex(c.registerEnd) + ")");
    };
    // entries and entryPlaces run in parallel; an entry without a place has no line to report and
    // is passed over.
    for (std::size_t i = 0; i < symbols.entryPlaces.size() && i < symbols.entries.size(); ++i)
        program(symbols.entryPlaces[i].first, symbols.entryPlaces[i].second, symbols.entries[i]);
    for (const symbolRange &r : symbols.ranges) {
        program(r.file, r.line, r.first);
        // The last address may be the second byte of a word, so it is rounded down first: with a
        // unit of 2, 0x1FF is checked as 0x1FE and not refused for being odd.
        program(r.file, r.line, r.last - r.last % unit);
    }
    for (const symbolName &l : symbols.labels) {
        program(l.file, l.line, l.address);
        if (std::string why = refusedName(l.name, c, false, false, l.address, 0); !why.empty())
            fault(l.file, l.line, why);
    }
    for (const symbolName &r : symbols.registers) {
        fileRegister(r.file, r.line, r.address);
        if (std::string why = refusedName(r.name, c, true, false, r.address, 0); !why.empty())
            fault(r.file, r.line, why);
    }
    for (const symbolBitName &b : symbols.bits) {
        fileRegister(b.file, b.line, b.address);
        if (std::string why = refusedName(b.name, c, false, true, b.address, b.bit); !why.empty())
            fault(b.file, b.line, why);
    }
    for (const auto *comments : {&symbols.comments, &symbols.notes})
        for (const symbolComment &m : *comments)
            program(m.file, m.line, m.address);
    return first;
}
