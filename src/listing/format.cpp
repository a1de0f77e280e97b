// The listing formatter: what a listing line looks like.
//
//   "   3:\tbsf 0x03, 5\n"                       address column, mnemonic, operands
//   "   1:\t30 41\t\tmovlw 0x41 \t; 'A'\n"       with the opcode bytes and the character comment
//   "L020\tbra L026  \t; 0x26\n"                 label column and the branch destination comment
//
// A line is written piece by piece into the listing's buffer, which has room for the longest
// line before the first piece is written (see listingBuffer). The numbers and characters come
// from the primitives of text.h.
#include "listing/format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string_view>

#include "listing/text.h"

namespace {

// Zero-filled fields never grow beyond this many columns: four times the digits of the
// widest 32-bit value. Widths below 1 add no fill.
constexpr int32_t maxFieldWidth = 32;

constexpr std::size_t maxPrefixLength = sizeof(formattingOptions::addressLabelPrefix) - 1;

// The longest operand text: a label, prefix and zero-filled address.
constexpr std::size_t maxOperandLength = maxPrefixLength + maxFieldWidth;

// The pieces of a line, by the longest text each can have.
constexpr std::size_t labelColumnLength = maxPrefixLength + maxFieldWidth + 1;    // "L010\t"
constexpr std::size_t addressColumnLength = 8 + 2;                                // "  10:\t"
constexpr std::size_t opcodeColumnLength = 12;                                    // "EF 00 F0 08\t"
constexpr std::size_t mnemonicLength = sizeof(instructionInfo::mnemonic) + 1;     // "movlw "
constexpr std::size_t separatorLength = 2;                                        // ", "
constexpr std::size_t characterCommentLength = 5 + maxEscapedCharacterLength + 1; // " \t; 'A'"
constexpr std::size_t destinationCommentLength = 7 + 8;                           // "  \t; 0x26"
constexpr std::size_t exactWordLength = 7 + maxFieldWidth + 3; // "data 0x3FE5\t; "
// "\t; lone byte 0x13 at 0x13E8: 0x13E9 is not in the input, written as 0xFF"
constexpr std::size_t loneByteCommentLength = 15 + 2 + 6 + 8 + 4 + 8 + 37;
constexpr std::size_t maxLineLength =
    std::max(labelColumnLength, addressColumnLength) + exactWordLength + opcodeColumnLength +
    mnemonicLength + 3 * maxOperandLength + 2 * separatorLength +
    std::max(characterCommentLength + destinationCommentLength, loneByteCommentLength) + 1;
constexpr std::size_t maxOrgLineLength = 7 + maxFieldWidth + 1; // "\norg 0x005\n"
constexpr std::size_t maxEquLineLength =
    labelColumnLength + 6 + maxFieldWidth + 1; // "L005\tequ 0x005\n"
static_assert(maxLineLength <= listingBuffer::capacity && maxOrgLineLength <= maxLineLength &&
              maxEquLineLength <= maxLineLength);

// The longest device name the listing writes in place of a number.
constexpr std::size_t maxNameLength = 32;
static_assert(maxNameLength <= maxOperandLength);
constexpr std::size_t maxNameEquLineLength = maxNameLength + 7 + 10 + 1; // "STATUS\tequ 0x03\n"
static_assert(maxNameEquLineLength <= maxLineLength);

// What the listing writes itself where an operand is no register: the destinations, and
// PIC18's access bit. A device name spelt so would read as one of them.
constexpr std::string_view listingOwnWords[] = {"W", "F", "A", "B"};

// A file-register operand is at least this wide; tris's port number is narrower and names
// no register of the bank.
constexpr int fileAddressBits = 5;

// The label prefix, written as the mnemonic is (see writeMnemonic): its whole field of 7
// characters copied, the line going on after the prefix's own length, up to its first NUL.
char *writeLabelPrefix(char *to, const formattingOptions &fOptions) {
    std::memcpy(to, fOptions.addressLabelPrefix, maxPrefixLength);
    std::size_t n = 0;
    while (n < maxPrefixLength && fOptions.addressLabelPrefix[n] != '\0')
        ++n;
    return to + n;
}

int32_t zeroFillWidth(const formattingOptions &fOptions) {
    return std::clamp(fOptions.addressFieldWidth, int32_t{0}, maxFieldWidth);
}

// Whether the listing may write symbol: not too long, not one of its own words, not a label
// of label mode, and not a name the header gives another value.
bool nameFits(const listingNames &names, const deviceSymbol &symbol,
              const formattingOptions &fOptions) {
    if (symbol.name.empty() || symbol.name.size() > maxNameLength) return false;
    for (std::string_view own : listingOwnWords)
        if (equalsIgnoringCase(symbol.name, own)) return false;
    if (isLabelMode(fOptions) && !nameUsableWithLabels(symbol.name, fOptions.addressLabelPrefix))
        return false;
    for (const headerName &defined : names.predefined)
        if (defined.name == symbol.name && defined.value != symbol.value) return false;
    return true;
}

// The symbol when the listing writes it, noted as used; nothing when it stays a number. Each
// name is judged once a listing.
std::optional<deviceSymbol> usedName(listingNames &names, std::optional<deviceSymbol> symbol,
                                     const formattingOptions &fOptions) {
    if (!symbol) return std::nullopt;
    if (symbol->id >= names.verdicts.size()) names.verdicts.resize(symbol->id + 1, 0);
    uint8_t &verdict = names.verdicts[symbol->id];
    if (verdict == 0) verdict = nameFits(names, *symbol, fOptions) ? 1 : 2;
    if (verdict != 1) return std::nullopt;
    markNameUsed(names.used, *symbol);
    return symbol;
}

// How the row's register operand selects its register: on PIC18 by the access bit, a = 0
// the access bank; elsewhere by the bank offset alone.
fileAddressKind fileAddressKindOf(const instructionInfo &row,
                                  const disassembledInstruction &dInstruction) {
    for (int32_t i = 0; i < row.numOperands; ++i)
        if (row.operandTypes[i] == OPERAND_ACCESS)
            return dInstruction.operands[i] == 0 ? fileAddressKind::accessBank
                                                 : fileAddressKind::bsrBank;
    return fileAddressKind::bankOffset;
}

// The name of register operand operandNum, when it is certain whatever the bank.
std::optional<deviceSymbol> registerOperandName(listingNames *names, int32_t operandNum,
                                                const disassembledInstruction &dInstruction,
                                                const formattingOptions &fOptions) {
    const instructionInfo &row = *dInstruction.instruction;
    if (names == nullptr || std::popcount(row.operandMasks[operandNum]) < fileAddressBits)
        return std::nullopt;
    return usedName(*names,
                    registerName(*names->device, fileAddressKindOf(row, dInstruction),
                                 static_cast<uint32_t>(dInstruction.operands[operandNum])),
                    fOptions);
}

// The name of bit operand operandNum, when the register the row's register operand names is
// certain.
std::optional<deviceSymbol> bitOperandName(listingNames *names, int32_t operandNum,
                                           const disassembledInstruction &dInstruction,
                                           const formattingOptions &fOptions) {
    const instructionInfo &row = *dInstruction.instruction;
    for (int32_t i = 0; i < row.numOperands; ++i) {
        if (row.operandTypes[i] != OPERAND_REGISTER) continue;
        if (names == nullptr || std::popcount(row.operandMasks[i]) < fileAddressBits)
            return std::nullopt;
        return usedName(*names,
                        bitName(*names->device, fileAddressKindOf(row, dInstruction),
                                static_cast<uint32_t>(dInstruction.operands[i]),
                                static_cast<uint32_t>(dInstruction.operands[operandNum])),
                        fOptions);
    }
    return std::nullopt;
}

// The name of a movff or movsf address.
std::optional<deviceSymbol> fullAddressName(listingNames *names, uint32_t address,
                                            const formattingOptions &fOptions) {
    if (names == nullptr) return std::nullopt;
    return usedName(*names, registerName(*names->device, fileAddressKind::fullAddress, address),
                    fOptions);
}

// The name of a register, bit or movff operand written at to, and the place after it; null
// where the operand stays a number. Out of the line's own code, which has none of this
// without -n.
[[gnu::noinline, gnu::cold]] char *writeRegisterName(char *to, listingNames *names,
                                                     int32_t operandNum,
                                                     const disassembledInstruction &dInstruction,
                                                     const formattingOptions &fOptions) {
    const std::optional<deviceSymbol> name =
        registerOperandName(names, operandNum, dInstruction, fOptions);
    return name ? writeText(to, name->name) : nullptr;
}

[[gnu::noinline, gnu::cold]] char *writeBitName(char *to, listingNames *names, int32_t operandNum,
                                                const disassembledInstruction &dInstruction,
                                                const formattingOptions &fOptions) {
    const std::optional<deviceSymbol> name =
        bitOperandName(names, operandNum, dInstruction, fOptions);
    return name ? writeText(to, name->name) : nullptr;
}

[[gnu::noinline, gnu::cold]] char *writeFullAddressName(char *to, listingNames *names,
                                                        uint32_t address,
                                                        const formattingOptions &fOptions) {
    const std::optional<deviceSymbol> name = fullAddressName(names, address, fOptions);
    return name ? writeText(to, name->name) : nullptr;
}

// The destination of a relative branch: the word after the branch plus the offset, in
// 32-bit arithmetic, never reduced to a memory size (0 - 2 + 1 is 0xFFFFFFFF); in the
// listing's address unit (PIC18: bytes).
uint32_t branchTargetWord(const disassembledInstruction &dInstruction, int32_t offset) {
    return dInstruction.address + static_cast<uint32_t>(offset) + 1u;
}

uint32_t branchTarget(const disassembledInstruction &dInstruction, int32_t offset) {
    return branchTargetWord(dInstruction, offset) * dInstruction.addressUnit;
}

// The mnemonic. Its field is copied whole, all 7 characters, a copy of a size known when
// compiling, which the compiler turns into a few moves. The line goes on after the
// mnemonic's own length, so that what follows writes over the characters beyond it; the
// line's room counts every mnemonic as 7 characters long.
char *writeMnemonic(char *to, const instructionInfo &row) {
    std::memcpy(to, row.mnemonic.data(), row.mnemonic.size());
    return to + mnemonicText(row).size();
}

// The address column, "%4X:\t": at least four columns, blank-filled. An address of up to
// four digits is written as two digit pairs, whose leading zeros, all but the last digit,
// then become blanks.
[[gnu::always_inline]] inline char *writeAddressColumn(char *to, uint32_t address) {
    if (address <= 0xFFFF) {
        writeHexPair(to, static_cast<uint8_t>(address >> 8));
        writeHexPair(to + 2, static_cast<uint8_t>(address));
        for (int i = 0; i < 3 && to[i] == '0'; ++i)
            to[i] = ' ';
        to += 4;
    } else {
        to = writeHex(to, address, 1);
    }
    return writeText(to, ":\t");
}

// Writes the text of operand operandNum at to and returns the place after it; returns to
// itself for an operand that has no text of its own (one that another operand shows), and
// null for an operand that cannot be shown. Every operand with a text has at least one
// character, so that writing nothing means no text. names are the device's names (-n), null
// for none.
[[gnu::always_inline]] inline char *writeOperand(char *to, int32_t operandNum,
                                                 const disassembledInstruction &dInstruction,
                                                 const formattingOptions &fOptions,
                                                 listingNames *names) {
    const instructionInfo &row = *dInstruction.instruction;
    const int32_t v = dInstruction.operands[operandNum];
    const auto unsignedV = static_cast<uint32_t>(v);

    switch (row.operandTypes[operandNum]) {
    case OPERAND_NONE:
    case OPERAND_INCREMENT_MODE: // shown by the OPERAND_INDF_INDEX ahead of it
        return to;

    case OPERAND_REGISTER:
        if ((fOptions.options & FORMAT_OPTION_NAMES) != 0) {
            if (char *const named =
                    writeRegisterName(to, names, operandNum, dInstruction, fOptions))
                return named;
        }
        to = writeText(to, "0x");
        return writeHex(to, unsignedV, 2);

    case OPERAND_DESTINATION:
        *to++ = v == 0 ? 'W' : 'F';
        return to;

    case OPERAND_BIT:
        if ((fOptions.options & FORMAT_OPTION_NAMES) != 0) {
            if (char *const named = writeBitName(to, names, operandNum, dInstruction, fOptions))
                return named;
        }
        return writeDecimal(to, v);

    case OPERAND_FSR:
        // The header of label mode defines FSR0 and FSR1 as the registers' addresses.
        if ((fOptions.options & FORMAT_OPTION_FSR_NAMES) != 0) to = writeText(to, "FSR");
        return writeDecimal(to, v);

    case OPERAND_FAST:
    case OPERAND_FSR_NUMBER:
        return writeDecimal(to, v);

    case OPERAND_ACCESS:
        *to++ = v == 0 ? 'A' : 'B';
        return to;

    case OPERAND_FULL_REGISTER:
    case OPERAND_FULL_DESTINATION:
        // movff and movsf carry the whole address: every SFR the include names is certain.
        if ((fOptions.options & FORMAT_OPTION_NAMES) != 0) {
            if (char *const named = writeFullAddressName(to, names, unsignedV, fOptions))
                return named;
        }
        to = writeText(to, "0x");
        return writeHex(to, unsignedV, 3);

    case OPERAND_RAW_BYTE:
        to = writeText(to, "0x");
        return writeHex(to, unsignedV, 2);

    case OPERAND_FSR2_OFFSET:
        to = writeText(to, "[0x");
        to = writeHex(to, unsignedV, 2);
        *to++ = ']';
        return to;

    case OPERAND_LITERAL:
        if ((fOptions.options & FORMAT_OPTION_LITERAL_BIN) != 0) {
            to = writeText(to, "b'");
            to = unsignedV <= 0xFF ? writeBinary8(to, unsignedV) : writeBinary(to, unsignedV);
            *to++ = '\'';
            return to;
        }
        if ((fOptions.options & FORMAT_OPTION_LITERAL_DEC) != 0) return writeDecimal(to, v);
        to = writeText(to, "0x");
        return writeHex(to, unsignedV, 1);

    case OPERAND_ABSOLUTE_ADDRESS:
        to = isLabelMode(fOptions) ? writeLabelPrefix(to, fOptions) : writeText(to, "0x");
        return writeHex(to, unsignedV * dInstruction.addressUnit, zeroFillWidth(fOptions));

    case OPERAND_RAW_WORD:
        to = writeText(to, "0x");
        return writeHex(to, unsignedV, zeroFillWidth(fOptions));

    case OPERAND_RELATIVE_ADDRESS:
        if (isLabelMode(fOptions)) {
            to = writeLabelPrefix(to, fOptions);
            return writeHex(to, branchTarget(dInstruction, v), zeroFillWidth(fOptions));
        }
        to = writeText(to, v > 0 ? ".+" : ".");
        return writeDecimal(to, v);

    case OPERAND_SIGNED_LITERAL:
        // The offset of addfsr, or the index of moviw/movwi, which operand 0 shows.
        if (operandNum != 1) return nullptr;
        if (row.operandTypes[0] == OPERAND_INDF_INDEX) return to;
        if (row.operandTypes[0] != OPERAND_FSR) return nullptr;
        return writeDecimal(to, v);

    case OPERAND_INDF_INDEX: {
        // The whole indirect operand of moviw/movwi: FSR n and, in operand 1, the
        // increment mode or the signed index.
        if (operandNum != 0 || row.numOperands != 2) return nullptr;
        const int32_t second = dInstruction.operands[1];
        if (row.operandTypes[1] == OPERAND_INCREMENT_MODE) {
            // Modes 0 to 3: pre-increment, pre-decrement, post-increment, post-decrement.
            static constexpr std::string_view ahead[4] = {"++", "--", "", ""};
            static constexpr std::string_view behind[4] = {"", "", "++", "--"};
            if (second < 0 || second > 3) return nullptr;
            to = writeText(to, ahead[second]);
            to = writeText(to, "INDF");
            to = writeDecimal(to, v);
            return writeText(to, behind[second]);
        }
        if (row.operandTypes[1] == OPERAND_SIGNED_LITERAL) {
            to = writeDecimal(to, second);
            to = writeText(to, "[INDF");
            to = writeDecimal(to, v);
            *to++ = ']';
            return to;
        }
        return nullptr;
    }
    }
    return nullptr; // a type beyond the known ones
}

// Ends the line at line with the settings of a configuration word, of any length, and its
// newline.
int32_t endLineWithSettings(listingBuffer &out, char *line, std::string_view settings) {
    out.commit(line);
    if (printText(out, settings) != DISASM_OK) return DISASM_ERROR_WRITE;
    return printText(out, "\n");
}

} // namespace

listingNames makeListingNames(const deviceNames &device, std::span<const headerName> predefined) {
    listingNames names;
    names.device = &device;
    names.predefined = predefined;
    names.verdicts.assign(device.registers.size() + device.bits.size(), 0);
    for (const configSetting &s : device.settings) {
        const bool first = names.firstConfig > names.lastConfig;
        names.firstConfig = first ? s.address : std::min(names.firstConfig, s.address);
        names.lastConfig = first ? s.address : std::max(names.lastConfig, s.address);
    }
    return names;
}

std::string configWordComment(const listingNames &names, uint32_t address, uint16_t word) {
    // A PIC18 word holds the bytes at address and address + 1.
    if (names.firstConfig > names.lastConfig || address > names.lastConfig ||
        address + 1 < names.firstConfig)
        return {};
    return configWordSettings(*names.device, address, word);
}

std::string configByteComment(const listingNames &names, uint32_t address, uint8_t value) {
    if (names.firstConfig > names.lastConfig || address > names.lastConfig ||
        address < names.firstConfig)
        return {};
    return configSettings(*names.device, address, value);
}

bool listsAsConfigWord(const disassembledInstruction &dInstruction, uint16_t word,
                       const formattingOptions &fOptions, const listingNames *names) {
    return (fOptions.options & FORMAT_OPTION_NAMES) != 0 && names != nullptr &&
           isLabelMode(fOptions) &&
           !configWordComment(*names, dInstruction.address * dInstruction.addressUnit, word)
                .empty();
}

int32_t printNameEquLines(listingBuffer &out, const listingNames &names) {
    const std::size_t registers = names.device->registers.size();
    for (const deviceSymbol &symbol : usedSymbols(*names.device, names.used)) {
        const bool predefined =
            std::any_of(names.predefined.begin(), names.predefined.end(),
                        [&](const headerName &defined) { return defined.name == symbol.name; });
        if (predefined) continue;
        char *line = out.room(maxNameEquLineLength);
        if (line == nullptr) return DISASM_ERROR_WRITE;
        line = writeText(line, symbol.name);
        if (symbol.id < registers) {
            line = writeText(line, "\tequ 0x");
            line = writeHex(line, symbol.value, 2);
        } else {
            line = writeText(line, "\tequ ");
            line = writeDecimal(line, static_cast<int32_t>(symbol.value));
        }
        *line++ = '\n';
        out.commit(line);
    }
    return DISASM_OK;
}

bool listingBuffer::flush() {
    if (!failed && size != 0 && std::fwrite(data, 1, size, out) != size) failed = true;
    size = 0;
    return !failed;
}

namespace {

// What a line shows besides its instruction: the bytes of its opcode column, high byte of
// each word first, the (first) word, whether label mode lists it as its exact word (see
// listsAsExactWord, decided by the caller), and the note of a lone byte.
struct lineExtras {
    uint8_t bytes[4];
    int32_t byteCount;
    const assembledInstruction *word; // null for a db or lone-byte line
    bool exactWord;                   // "data 0x3FE5\t; " ahead of the instruction
    const loneByte *lone;
    listingNames *names;              // the device's names (-n), null for none
    const traceLine *trace = nullptr; // with --trace
};

// The settings of the configuration word of a line, or of the byte of a db line, at address
// as the listing shows it, kept in names until the next line; empty for every other line.
// Out of the line's own code, which has none of this without -n. False when the text cannot
// be allocated.
[[gnu::noinline, gnu::cold]] bool configComment(listingNames &names, const lineExtras &extras,
                                                uint32_t address, std::string_view &settings) {
    try {
        if (extras.word != nullptr && extras.byteCount == 2)
            names.comment = configWordComment(names, address, extras.word->opcode);
        else if (extras.word == nullptr && extras.lone == nullptr && extras.byteCount == 1)
            names.comment = configByteComment(names, address, extras.bytes[0]);
        else
            names.comment.clear();
    } catch (const std::bad_alloc &) {
        return false;
    }
    settings = names.comment;
    return true;
}

// "\t; lone byte 0x13 at 0x13E8: 0x13E9 is not in the input, written as 0xFF"
char *writeLoneByteComment(char *to, const loneByte &lone) {
    to = writeText(to, "\t; lone byte 0x");
    to = writeHexPair(to, lone.value);
    to = writeText(to, " at 0x");
    to = writeHex(to, lone.byteAddress, 4);
    to = writeText(to, ": 0x");
    to = writeHex(to, lone.byteAddress ^ 1u, 4);
    return writeText(to, " is not in the input, written as 0xFF");
}

int32_t printConfigurationLine(listingBuffer &out, const lineExtras &extras,
                               const disassembledInstruction &dInstruction,
                               const formattingOptions &fOptions);

// The label column, "L010\t".
[[gnu::always_inline]] inline char *writeLabelColumn(char *to,
                                                     const disassembledInstruction &dInstruction,
                                                     const formattingOptions &fOptions) {
    to = writeLabelPrefix(to, fOptions);
    to = writeHex(to, dInstruction.address * dInstruction.addressUnit, zeroFillWidth(fOptions));
    *to++ = '\t';
    return to;
}

// A word listed as its exact word, "data 0x3FE5\t; ", ahead of the comment that follows.
[[gnu::always_inline]] inline char *writeExactWord(char *to, uint16_t word,
                                                   const formattingOptions &fOptions) {
    to = writeText(to, "data 0x");
    to = writeHex(to, word, zeroFillWidth(fOptions));
    return writeText(to, "\t; ");
}

// What the trace adds to a line at most: "not reached: " and the note, with its "\t; ".
constexpr std::size_t traceRoom = 13 + 3 + traceNoteLength + 3 + 2 + 8;

// An operand as the trace has it: a line not reached names no label; a target whose page is
// not known is the number encoded, one whose page is known the label of its true address.
[[gnu::noinline]] char *writeTracedOperand(char *to, int32_t operandNum,
                                           const disassembledInstruction &dInstruction,
                                           const traceLine &trace,
                                           const formattingOptions &fOptions, listingNames *names) {
    const bool address =
        dInstruction.instruction->operandTypes[operandNum] == OPERAND_ABSOLUTE_ADDRESS ||
        dInstruction.instruction->operandTypes[operandNum] == OPERAND_RELATIVE_ADDRESS;
    formattingOptions shown = fOptions;
    if (trace.notReached || (address && trace.plainTarget))
        shown.options &= ~FORMAT_OPTION_ADDRESS_LABEL;
    if (address && trace.retarget && isLabelMode(shown) &&
        dInstruction.instruction->operandTypes[operandNum] == OPERAND_ABSOLUTE_ADDRESS) {
        disassembledInstruction moved = dInstruction;
        moved.operands[operandNum] = static_cast<int32_t>(trace.target);
        return writeOperand(to, operandNum, moved, shown, names);
    }
    return writeOperand(to, operandNum, dInstruction, shown, names);
}

// The trace's comment at the end of a line: outside label mode the true target of a goto or
// call that the page bits send elsewhere, "\t; 0x923", as a destination comment, then the
// note.
[[gnu::noinline]] char *writeTraceComment(char *to, const traceLine &trace,
                                          const disassembledInstruction &dInstruction,
                                          const formattingOptions &fOptions) {
    if (trace.retarget && !isLabelMode(fOptions) &&
        (fOptions.options & FORMAT_OPTION_DESTINATION_COMMENT) != 0) {
        to = writeText(to, "\t; 0x");
        to = writeHex(to, trace.target * dInstruction.addressUnit, 1);
    }
    if (!trace.note.empty()) {
        to = writeText(to, "\t; ");
        to = writeText(to, trace.note.substr(0, traceNoteLength));
    }
    return to;
}

// The line; its row has at most 3 operands (the tables' rows do; rows from callers are
// checked where they come in).
[[gnu::always_inline]] inline int32_t printLine(listingBuffer &out, const lineExtras &extras,
                                                const disassembledInstruction &dInstruction,
                                                const formattingOptions &fOptions) {
    const instructionInfo &row = *dInstruction.instruction;
    const traceLine *const trace = extras.trace;
    char *line = out.room(maxLineLength + (trace != nullptr ? traceRoom : 0));
    if (line == nullptr) return DISASM_ERROR_WRITE;

    if (isLabelMode(fOptions)) {
        // The label column, "L010\t". A word that its instruction's line would not give back
        // comes next, "data 0x3FE5\t; ", and the instruction becomes a comment.
        if (trace != nullptr && !trace->label) [[unlikely]]
            *line++ = '\t';
        else
            line = writeLabelColumn(line, dInstruction, fOptions);
        if (extras.exactWord || (trace != nullptr && trace->notReached))
            line = writeExactWord(line, extras.word->opcode, fOptions);
    } else {
        // The address column, "  10:\t", with addresses.
        if ((fOptions.options & FORMAT_OPTION_ADDRESS) != 0)
            line = writeAddressColumn(line, dInstruction.address * dInstruction.addressUnit);
        // Opcode bytes, high byte first: "30 41\t\t", a two-word line's four "EF 00 F0 08\t",
        // a single byte "FA\t\t". Never beside a label.
        if ((fOptions.options & FORMAT_OPTION_ORIGINAL_OPCODE) != 0) {
            for (int32_t i = 0; i < extras.byteCount; ++i) {
                if (i > 0) *line++ = ' ';
                line = writeHexPair(line, extras.bytes[i]);
            }
            line = writeText(line, extras.byteCount > 2 ? "\t" : "\t\t");
        }
    }

    // A word the trace did not reach: its exact word, and what it would be as a comment.
    if (trace != nullptr && trace->notReached) [[unlikely]] {
        if (!isLabelMode(fOptions)) line = writeExactWord(line, extras.word->opcode, fOptions);
        if (row.flow == FLOW_STOP) {
            // No instruction to show: the word is its own data.
            line = writeText(line, "not reached");
            line = writeTraceComment(line, *trace, dInstruction, fOptions);
            *line++ = '\n';
            out.commit(line);
            return DISASM_OK;
        }
        line = writeText(line, "not reached: ");
    }

    // The mnemonic, always followed by one blank.
    line = writeMnemonic(line, row);
    *line++ = ' ';

    // Operands, with the separator ", " ahead of each one after the first. An operand
    // without a text of its own leaves the line where it was, so that its separator is
    // written over by what follows.
    for (int32_t i = 0; i < row.numOperands; ++i) {
        char *const text = i > 0 ? writeText(line, ", ") : line;
        char *const end =
            trace != nullptr && trace->changesOperands()
                ? writeTracedOperand(text, i, dInstruction, *trace, fOptions, extras.names)
                : writeOperand(text, i, dInstruction, fOptions, extras.names);
        if (end == nullptr) {
            out.commit(line);
            return DISASM_ERROR_OPERAND;
        }
        if (end != text) line = end;
    }

    // The character of the first literal: " \t; 'A'".
    if ((fOptions.options & FORMAT_OPTION_LITERAL_ASCII) != 0) {
        const int32_t i = firstLiteralOperand(row);
        if (i >= 0) {
            line = writeText(line, " \t; '");
            line =
                writeEscapedCharacter(line, static_cast<uint8_t>(dInstruction.operands[i] & 0xFF));
            *line++ = '\'';
        }
    }

    // The destination of the first relative branch: "  \t; 0x26".
    if ((fOptions.options & FORMAT_OPTION_DESTINATION_COMMENT) != 0) {
        const int32_t i = firstRelativeOperand(row);
        if (i >= 0) {
            line = writeText(line, "  \t; 0x");
            line = writeHex(line, branchTarget(dInstruction, dInstruction.operands[i]), 1);
        }
    }

    if (extras.lone != nullptr) line = writeLoneByteComment(line, *extras.lone);

    if (trace != nullptr) [[unlikely]]
        line = writeTraceComment(line, *trace, dInstruction, fOptions);

    *line++ = '\n';
    out.commit(line);
    return DISASM_OK;
}

bool hasPrintableOperands(const instructionInfo &row) {
    return row.numOperands >= 0 && row.numOperands <= 3;
}

// The lines of two-word instructions, db lines and lone bytes: few, and kept out of the
// one-word line, so that the compiler can build that into the word step's loop.
[[gnu::noinline]] int32_t printRareLine(listingBuffer &out, const lineExtras &extras,
                                        const disassembledInstruction &dInstruction,
                                        const formattingOptions &fOptions) {
    if (!hasPrintableOperands(*dInstruction.instruction)) return DISASM_ERROR_OPERAND;
    if ((fOptions.options & FORMAT_OPTION_CONFIG_SETTINGS) != 0)
        return printConfigurationLine(out, extras, dInstruction, fOptions);
    return printLine(out, extras, dInstruction, fOptions);
}

// A line with -n: a configuration word's or byte's gets the settings, every other line is
// written as it would be. In label mode a configuration word is its exact word with the
// settings in place of the instruction; a db line shows its byte as it is, and the line of a
// word outside label mode its instruction, both with the settings at their end.
[[gnu::noinline, gnu::cold]] int32_t
printConfigurationLine(listingBuffer &out, const lineExtras &extras,
                       const disassembledInstruction &dInstruction,
                       const formattingOptions &fOptions) {
    formattingOptions plain = fOptions;
    plain.options &= ~FORMAT_OPTION_CONFIG_SETTINGS;
    std::string_view settings;
    if (extras.names == nullptr) return printLine(out, extras, dInstruction, plain);
    if (!configComment(*extras.names, extras, dInstruction.address * dInstruction.addressUnit,
                       settings))
        return DISASM_ERROR_MEMORY;
    if (settings.empty()) return printLine(out, extras, dInstruction, plain);
    if (isLabelMode(fOptions) && extras.word != nullptr) {
        char *line = out.room(maxLineLength);
        if (line == nullptr) return DISASM_ERROR_WRITE;
        line = writeLabelColumn(line, dInstruction, fOptions);
        return endLineWithSettings(out, writeExactWord(line, extras.word->opcode, fOptions),
                                   settings);
    }
    const int32_t status = printLine(out, extras, dInstruction, plain);
    if (status != DISASM_OK) return status;
    --out.size; // the newline, which the settings go ahead of
    char *line = out.room(3);
    if (line == nullptr) return DISASM_ERROR_WRITE;
    return endLineWithSettings(out, writeText(line, "\t; "), settings);
}

void addWord(lineExtras &extras, uint16_t word) {
    extras.bytes[extras.byteCount++] = static_cast<uint8_t>(word >> 8);
    extras.bytes[extras.byteCount++] = static_cast<uint8_t>(word);
}

// The line of one word. With -n, a line that may be a configuration word's goes its own way.
[[gnu::always_inline]] inline int32_t printOneWordLine(listingBuffer &out, const lineExtras &extras,
                                                       const disassembledInstruction &dInstruction,
                                                       const formattingOptions &fOptions) {
    if ((fOptions.options & FORMAT_OPTION_CONFIG_SETTINGS) != 0) [[unlikely]]
        return printConfigurationLine(out, extras, dInstruction, fOptions);
    return printLine(out, extras, dInstruction, fOptions);
}

} // namespace

int32_t printWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                      const disassembledInstruction &dInstruction, bool exactWord,
                      formattingOptions fOptions, listingNames *names) {
    lineExtras extras{{}, 0, &aInstruction, exactWord, nullptr, names};
    addWord(extras, aInstruction.opcode);
    return printOneWordLine(out, extras, dInstruction, fOptions);
}

int32_t printDisassembledInstruction(listingBuffer &out, const assembledInstruction &aInstruction,
                                     const disassembledInstruction &dInstruction,
                                     formattingOptions fOptions, listingNames *names) {
    if (!hasPrintableOperands(*dInstruction.instruction)) return DISASM_ERROR_OPERAND;
    lineExtras extras{
        {},      0,    &aInstruction, listsAsExactWord(aInstruction, dInstruction, fOptions),
        nullptr, names};
    addWord(extras, aInstruction.opcode);
    return printOneWordLine(out, extras, dInstruction, fOptions);
}

int32_t printHeldWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                          const disassembledInstruction &dInstruction, formattingOptions fOptions,
                          listingNames *names) {
    lineExtras extras{
        {},      0,    &aInstruction, listsAsExactWord(aInstruction, dInstruction, fOptions),
        nullptr, names};
    addWord(extras, aInstruction.opcode);
    return printRareLine(out, extras, dInstruction, fOptions);
}

int32_t printTwoWordInstruction(listingBuffer &out, const assembledInstruction &first,
                                uint16_t second, const disassembledInstruction &dInstruction,
                                formattingOptions fOptions, listingNames *names) {
    lineExtras extras{{},      0,    &first, listsAsExactWord(first, dInstruction, fOptions),
                      nullptr, names};
    addWord(extras, first.opcode);
    addWord(extras, second);
    return printRareLine(out, extras, dInstruction, fOptions);
}

int32_t printTracedLine(listingBuffer &out, const assembledInstruction &aInstruction,
                        const uint16_t *second, const disassembledInstruction &dInstruction,
                        const traceLine &trace, formattingOptions fOptions, listingNames *names) {
    if (!hasPrintableOperands(*dInstruction.instruction)) return DISASM_ERROR_OPERAND;
    lineExtras extras{
        {},      0,     &aInstruction, listsAsExactWord(aInstruction, dInstruction, fOptions),
        nullptr, names, &trace};
    addWord(extras, aInstruction.opcode);
    if (second != nullptr) addWord(extras, *second);
    if (trace.notReached) extras.exactWord = false;
    if ((fOptions.options & FORMAT_OPTION_CONFIG_SETTINGS) != 0 && !trace.notReached)
        return printConfigurationLine(out, extras, dInstruction, fOptions);
    return printLine(out, extras, dInstruction, fOptions);
}

int32_t printByteLine(listingBuffer &out, uint32_t byteAddress, uint8_t value,
                      formattingOptions fOptions, listingNames *names) {
    disassembledInstruction dInstruction{byteAddress, &byteDataRow, {value, 0, 0}, nullptr, 1};
    const lineExtras extras{{value}, 1, nullptr, false, nullptr, names};
    return printRareLine(out, extras, dInstruction, fOptions);
}

int32_t printLoneByteLine(listingBuffer &out, const loneByte &lone,
                          const disassembledInstruction &dInstruction, formattingOptions fOptions,
                          listingNames *names) {
    const lineExtras extras{{lone.value}, 1, nullptr, false, &lone, names};
    return printRareLine(out, extras, dInstruction, fOptions);
}

int32_t printDisassembledInstruction(std::FILE *out, const assembledInstruction *aInstruction,
                                     const disassembledInstruction *dInstruction,
                                     formattingOptions fOptions) {
    if (out == nullptr || aInstruction == nullptr || dInstruction == nullptr ||
        dInstruction->instruction == nullptr)
        return DISASM_ERROR_ARGUMENTS;
    listingBuffer buffer(out);
    const int32_t status =
        printDisassembledInstruction(buffer, *aInstruction, *dInstruction, fOptions);
    if (!buffer.flush()) return DISASM_ERROR_WRITE;
    return status;
}

int32_t printOrgLine(listingBuffer &out, uint32_t address, formattingOptions fOptions) {
    char *line = out.room(maxOrgLineLength);
    if (line == nullptr) return DISASM_ERROR_WRITE;
    line = writeText(line, "\norg 0x");
    line = writeHex(line, address, zeroFillWidth(fOptions));
    *line++ = '\n';
    out.commit(line);
    return DISASM_OK;
}

int32_t printEndLine(listingBuffer &out) {
    char *line = out.room(4);
    if (line == nullptr) return DISASM_ERROR_WRITE;
    out.commit(writeText(line, "end\n"));
    return DISASM_OK;
}

int32_t printEquLine(listingBuffer &out, uint32_t address, formattingOptions fOptions) {
    char *line = out.room(maxEquLineLength);
    if (line == nullptr) return DISASM_ERROR_WRITE;
    line = writeLabelPrefix(line, fOptions);
    line = writeHex(line, address, zeroFillWidth(fOptions));
    line = writeText(line, "\tequ 0x");
    line = writeHex(line, address, zeroFillWidth(fOptions));
    *line++ = '\n';
    out.commit(line);
    return DISASM_OK;
}

int32_t printText(listingBuffer &out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), listingBuffer::capacity);
        char *to = out.room(n);
        if (to == nullptr) return DISASM_ERROR_WRITE;
        out.commit(writeText(to, text.substr(0, n)));
        text.remove_prefix(n);
    }
    return DISASM_OK;
}

std::optional<uint32_t> labelledAddress(const disassembledInstruction &dInstruction,
                                        int32_t operandNum) {
    const int32_t v = dInstruction.operands[operandNum];
    switch (dInstruction.instruction->operandTypes[operandNum]) {
    case OPERAND_ABSOLUTE_ADDRESS:
        return static_cast<uint32_t>(v);
    case OPERAND_RELATIVE_ADDRESS:
        return branchTargetWord(dInstruction, v);
    default:
        return std::nullopt;
    }
}

int32_t formatDisassembledOperand(std::optional<std::string> &strOperand, int32_t operandNum,
                                  const disassembledInstruction *dInstruction,
                                  formattingOptions fOptions) {
    if (dInstruction == nullptr || dInstruction->instruction == nullptr)
        return DISASM_ERROR_ARGUMENTS;
    if (operandNum < 0 || operandNum > 2) return DISASM_ERROR_OPERAND;
    char text[maxOperandLength];
    const char *const end = writeOperand(text, operandNum, *dInstruction, fOptions, nullptr);
    if (end == nullptr) return DISASM_ERROR_OPERAND;
    try {
        if (end == text)
            strOperand.reset();
        else
            strOperand.emplace(text, static_cast<std::size_t>(end - text));
    } catch (const std::bad_alloc &) {
        return DISASM_ERROR_MEMORY;
    }
    return DISASM_OK;
}
