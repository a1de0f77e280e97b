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
#include <iterator>
#include <new>
#include <string_view>

#include "listing/text.h"

namespace {

// Zero-filled fields never grow beyond this many columns: four times the digits of the
// widest 32-bit value. Widths below 1 add no fill.
constexpr int32_t maxFieldWidth = 32;

constexpr std::size_t maxPrefixLength = sizeof(formattingOptions::addressLabelPrefix) - 1;

// The widest fields of a line: a 32-bit value in hexadecimal, zero-filled or not, in decimal
// with its sign, and in binary.
constexpr std::size_t maxHexDigits = 8;
constexpr std::size_t maxFilledHexDigits = std::max<std::size_t>(maxFieldWidth, maxHexDigits);
constexpr std::size_t maxDecimalLength = 11; // "-2147483648"
constexpr std::size_t maxBinaryLength = 32;

// The texts that lines are made of.
constexpr std::string_view hexMark = "0x";
constexpr std::string_view addressColumnEnd = ":\t";
constexpr std::string_view columnEnd = "\t";
constexpr std::string_view shortOpcodeColumnEnd = "\t\t"; // after one or two bytes
constexpr std::string_view operandSeparator = ", ";
constexpr std::string_view exactWordStart = "data 0x";
constexpr std::string_view commentStart = "\t; ";
constexpr std::string_view characterCommentStart = " \t; '";
constexpr std::string_view characterCommentEnd = "'";
constexpr std::string_view destinationCommentStart = "  \t; 0x";
constexpr std::string_view loneByteStart = "\t; lone byte 0x";
constexpr std::string_view loneByteAt = " at 0x";
constexpr std::string_view loneBytePartner = ": 0x";
constexpr std::string_view loneByteEnd = " is not in the input, written as 0xFF";
constexpr std::string_view indexedOffsetStart = "[0x";
constexpr std::string_view indexedOffsetEnd = "]";
constexpr std::string_view binaryStart = "b'";
constexpr std::string_view binaryEnd = "'";
constexpr std::string_view indirectRegister = "INDF";
constexpr std::string_view indexedIndirectStart = "[INDF";
constexpr std::string_view indexedIndirectEnd = "]";
// Modes 0 to 3 of moviw and movwi: pre-increment, pre-decrement, post-increment,
// post-decrement.
constexpr std::string_view incrementAhead[4] = {"++", "--", "", ""};
constexpr std::string_view incrementBehind[4] = {"", "", "++", "--"};
// The longest of them.
constexpr std::size_t maxIncrementLength = [] {
    std::size_t longest = 0;
    for (std::size_t mode = 0; mode < 4; ++mode)
        longest = std::max({longest, incrementAhead[mode].size(), incrementBehind[mode].size()});
    return longest;
}();
constexpr std::string_view orgLineStart = "\norg 0x";
constexpr std::string_view equLineMiddle = "\tequ 0x";
constexpr std::string_view bitEquLineMiddle = "\tequ ";
constexpr std::string_view endLine = "end\n";
constexpr std::string_view lineEnd = "\n";

// The room a piece of a line takes: its texts as they stand, and its fields at their widest.
struct piece {
    std::size_t length;
    constexpr piece(std::string_view text) : length(text.size()) {}
    constexpr piece(const char *text) : length(std::string_view(text).size()) {}
    constexpr piece(std::size_t field) : length(field) {}
};

constexpr std::size_t roomOf(std::initializer_list<piece> pieces) {
    std::size_t room = 0;
    for (const piece &p : pieces)
        room += p.length;
    return room;
}

// The longest operand text: a label, a zero-filled address or word, a device name, a binary
// literal, an indexed or indirect operand.
constexpr std::size_t maxOperandLength = std::max({
    roomOf({maxPrefixLength, maxFilledHexDigits}),
    roomOf({hexMark, maxFilledHexDigits}),
    roomOf({maxNameLength}),
    roomOf({binaryStart, maxBinaryLength, binaryEnd}),
    roomOf({indexedOffsetStart, maxHexDigits, indexedOffsetEnd}),
    roomOf({maxIncrementLength, indirectRegister, maxDecimalLength, maxIncrementLength}),
    roomOf({maxDecimalLength, indexedIndirectStart, maxDecimalLength, indexedIndirectEnd}),
});

// The pieces of a line, by the longest text each can have.
constexpr std::size_t labelColumnLength = roomOf({maxPrefixLength, maxFilledHexDigits, columnEnd});
constexpr std::size_t addressColumnLength = roomOf({maxHexDigits, addressColumnEnd});
constexpr std::size_t opcodeColumnLength =
    std::max(roomOf({4 * 2 + 3, columnEnd}), roomOf({2 * 2 + 1, shortOpcodeColumnEnd}));
constexpr std::size_t mnemonicLength = roomOf({sizeof(instructionInfo::mnemonic), " "});
constexpr std::size_t exactWordLength = roomOf({exactWordStart, maxFilledHexDigits, commentStart});
constexpr std::size_t characterCommentLength =
    roomOf({characterCommentStart, maxEscapedCharacterLength, characterCommentEnd});
constexpr std::size_t destinationCommentLength = roomOf({destinationCommentStart, maxHexDigits});
constexpr std::size_t loneByteCommentLength = roomOf(
    {loneByteStart, 2, loneByteAt, maxHexDigits, loneBytePartner, maxHexDigits, loneByteEnd});
// What follows the operands: the comments of a word, and the start of its settings; or the
// note of a lone byte.
constexpr std::size_t lineTailLength = std::max(
    characterCommentLength + destinationCommentLength + commentStart.size(), loneByteCommentLength);
constexpr std::size_t maxLineLength = std::max(labelColumnLength, addressColumnLength) +
                                      exactWordLength + opcodeColumnLength + mnemonicLength +
                                      3 * maxOperandLength + 2 * operandSeparator.size() +
                                      lineTailLength + lineEnd.size();
constexpr std::size_t maxOrgLineLength = roomOf({orgLineStart, maxFilledHexDigits, lineEnd});
constexpr std::size_t maxEquLineLength =
    roomOf({maxPrefixLength, maxFilledHexDigits, equLineMiddle, maxFilledHexDigits, lineEnd});
static_assert(maxLineLength <= listingBuffer::capacity && maxOrgLineLength <= maxLineLength &&
              maxEquLineLength <= maxLineLength);

// A device name stands in an operand's place, and is copied with all its characters.
static_assert(maxNameLength <= maxOperandLength);
constexpr std::size_t maxNameEquLineLength =
    roomOf({maxNameLength, std::max(equLineMiddle.size(), bitEquLineMiddle.size()),
            std::max(roomOf({2}), roomOf({maxDecimalLength})), lineEnd});
static_assert(maxNameEquLineLength <= maxLineLength);

// What the listing writes itself where an operand is no register: the destinations, and
// PIC18's access bit. A device name spelt so would read as one of them.
constexpr std::string_view listingOwnWords[] = {"W", "F", "A", "B"};

// A file-register operand is at least this wide; tris's port number is narrower and names
// no register of the bank.
constexpr int fileAddressBits = 5;

// The label prefix, written as the mnemonic is (see writeMnemonic): its whole field of 7
// characters copied, the line going on after the prefix's own length, up to its first NUL.
[[gnu::always_inline]] inline char *writeLabelPrefix(char *to, const formattingOptions &fOptions) {
    std::memcpy(to, fOptions.addressLabelPrefix, maxPrefixLength);
    std::size_t n = 0;
    while (n < maxPrefixLength && fOptions.addressLabelPrefix[n] != '\0')
        ++n;
    return to + n;
}

[[gnu::always_inline]] inline int32_t zeroFillWidth(const formattingOptions &fOptions) {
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
    if (symbol->id >= names.verdicts.size())
        names.verdicts.resize(symbol->id + 1, nameVerdict::unjudged);
    nameVerdict &verdict = names.verdicts[symbol->id];
    if (verdict == nameVerdict::unjudged)
        verdict =
            nameFits(names, *symbol, fOptions) ? nameVerdict::written : nameVerdict::leftAsNumber;
    if (verdict != nameVerdict::written) return std::nullopt;
    markNameUsed(names.used, *symbol);
    return symbol;
}

// The slots of listingNames::slots: a register operand by its kind and value, a bit operand by
// its register operand's and its bit. A value beyond them is looked up each time it comes.
constexpr uint32_t bankOffsetValues = 0x80;    // 7 bits
constexpr uint32_t bankValues = 0x100;         // PIC18's 8 bits, in the access bank or the BSR's
constexpr uint32_t fullAddressValues = 0x1000; // movff's 12 bits
constexpr uint32_t bankOffsetSlots = 0;
constexpr uint32_t bankOffsetBitSlots = bankOffsetSlots + bankOffsetValues;
// The slots of the 12- and 14-bit sets end here, those of PIC18 follow.
constexpr uint32_t bankOffsetSlotCount = bankOffsetBitSlots + 8 * bankOffsetValues;
// An operand in the bank the BSR selects has none: without the trace it is never named.
constexpr uint32_t accessSlots = bankOffsetSlotCount;
constexpr uint32_t fullAddressSlots = accessSlots + bankValues;
constexpr uint32_t accessBitSlots = fullAddressSlots + fullAddressValues;
constexpr uint32_t slotCount = accessBitSlots + 8 * bankValues;
constexpr uint32_t noSlot = slotCount;

// What a slot holds: not looked up yet, a number, or the name found[value - firstFound].
constexpr uint16_t unasked = 0;
constexpr uint16_t asNumber = 1;
constexpr uint16_t firstFound = 2;
constexpr std::size_t maxFound = UINT16_MAX - firstFound;
// The mark of a slot not answered yet; never written.
constexpr writtenName unaskedName{};

[[gnu::always_inline]] constexpr uint32_t registerSlot(fileAddressKind kind, uint32_t f) {
    switch (kind) {
    case fileAddressKind::bankOffset:
        return f < bankOffsetValues ? bankOffsetSlots + f : noSlot;
    case fileAddressKind::accessBank:
        return f < bankValues ? accessSlots + f : noSlot;
    case fileAddressKind::bsrBank:
        break;
    case fileAddressKind::fullAddress:
        return f < fullAddressValues ? fullAddressSlots + f : noSlot;
    }
    return noSlot;
}

[[gnu::always_inline]] constexpr uint32_t bitSlot(fileAddressKind kind, uint32_t f, uint32_t bit) {
    if (bit > 7) return noSlot;
    switch (kind) {
    case fileAddressKind::bankOffset:
        return f < bankOffsetValues ? bankOffsetBitSlots + 8 * f + bit : noSlot;
    case fileAddressKind::accessBank:
        return f < bankValues ? accessBitSlots + 8 * f + bit : noSlot;
    case fileAddressKind::bsrBank:
        break;
    case fileAddressKind::fullAddress:
        break;
    }
    return noSlot;
}
static_assert(registerSlot(fileAddressKind::bankOffset, 0x7F) < bankOffsetBitSlots &&
              bitSlot(fileAddressKind::bankOffset, 0x7F, 7) == bankOffsetSlotCount - 1 &&
              registerSlot(fileAddressKind::fullAddress, 0xFFF) < accessBitSlots &&
              bitSlot(fileAddressKind::accessBank, 0xFF, 7) == slotCount - 1);

void keepName(writtenName &kept, std::string_view name) {
    std::memcpy(kept.text.data(), name.data(), name.size());
    kept.length = static_cast<uint8_t>(name.size());
}

// The slots of the family, none answered: only PIC18 addresses registers by access bit or in
// full.
void makeSlots(listingNames &names) {
    names.slots.assign(
        names.device->family == deviceFamily::pic18 ? slotCount : bankOffsetSlotCount, unasked);
}

// Keeps what usedName gave for an operand in its slot, for every later operand of its kind
// and value: symbol, or a number. Returns the name, null for a number. Once for every such
// operand of a listing. The slots are made when the first operand of a listing asks, so that
// a listing that names no register makes none.
[[gnu::noinline]] const writtenName *keepInSlot(listingNames &names, uint32_t slot,
                                                const std::optional<deviceSymbol> &symbol) {
    if (names.slots.empty()) makeSlots(names);
    const bool inSlots = slot < names.slots.size();
    if (!symbol) {
        if (inSlots) names.slots[slot] = asNumber;
        return nullptr;
    }
    if (!inSlots || names.found.size() >= maxFound) {
        keepName(names.scratch, symbol->name);
        return &names.scratch;
    }
    names.slots[slot] = static_cast<uint16_t>(firstFound + names.found.size());
    keepName(names.found.emplace_back(), symbol->name);
    return &names.found.back();
}

// What slot holds: the operand's name, null for a number, or unasked when it has not come
// up yet (and the slot beyond the slots, which is never answered).
constexpr const writtenName *unaskedSlot = &unaskedName;

[[gnu::always_inline]] inline const writtenName *inSlot(const listingNames &names, uint32_t slot) {
    if (slot >= names.slots.size()) [[unlikely]]
        return unaskedSlot;
    const uint16_t value = names.slots[slot];
    if (value == unasked) [[unlikely]]
        return unaskedSlot;
    if (value == asNumber) return nullptr;
    return &names.found[value - firstFound];
}

// Writes the name at to, all its characters, and returns the place after its own length;
// null for no name.
[[gnu::always_inline]] inline char *writeName(char *to, const writtenName *name) {
    if (name == nullptr) return nullptr;
    std::memcpy(to, name->text.data(), maxNameLength);
    return to + name->length;
}

// How the row's register operand selects its register: on PIC18 by the access bit, a = 0
// the access bank; elsewhere by the bank offset alone. A row's access bit is its last
// operand: the PIC18 table is built so, and no other set has one.
[[gnu::always_inline]] inline fileAddressKind
fileAddressKindOf(const instructionInfo &row, const disassembledInstruction &dInstruction) {
    const int32_t last = row.numOperands - 1;
    if (last < 0 || row.operandTypes[last] != OPERAND_ACCESS) return fileAddressKind::bankOffset;
    return dInstruction.operands[last] == 0 ? fileAddressKind::accessBank
                                            : fileAddressKind::bsrBank;
}

// Whether the row's operand i is wide enough to be a file register: its mask, one run of
// bits, has at least fileAddressBits of them.
[[gnu::always_inline]] inline bool isFileAddressWide(const instructionInfo &row, int32_t i) {
    return (unsigned{row.operandMasks[i]} >> row.operandShifts[i]) >= (1u << fileAddressBits) - 1;
}

// The name of register operand operandNum written at to, when it is certain whatever the
// bank, and the place after it; null where the operand stays a number.
[[gnu::always_inline]] inline char *writeRegisterName(char *to, listingNames &names,
                                                      int32_t operandNum,
                                                      const disassembledInstruction &dInstruction,
                                                      const formattingOptions &fOptions) {
    const instructionInfo &row = *dInstruction.instruction;
    if (!isFileAddressWide(row, operandNum)) return nullptr;
    const fileAddressKind kind = fileAddressKindOf(row, dInstruction);
    if (kind == fileAddressKind::bsrBank) return nullptr; // the device's names give it none
    const auto f = static_cast<uint32_t>(dInstruction.operands[operandNum]);
    const uint32_t slot = registerSlot(kind, f);
    const writtenName *name = inSlot(names, slot);
    if (name == unaskedSlot) [[unlikely]]
        name = keepInSlot(names, slot,
                          usedName(names, registerName(*names.device, kind, f), fOptions));
    return writeName(to, name);
}

// The name of bit operand operandNum, when the register the row's register operand names is
// certain.
[[gnu::always_inline]] inline char *writeBitName(char *to, listingNames &names, int32_t operandNum,
                                                 const disassembledInstruction &dInstruction,
                                                 const formattingOptions &fOptions) {
    const instructionInfo &row = *dInstruction.instruction;
    for (int32_t i = 0; i < row.numOperands; ++i) {
        if (row.operandTypes[i] != OPERAND_REGISTER) continue;
        if (!isFileAddressWide(row, i)) return nullptr;
        const fileAddressKind kind = fileAddressKindOf(row, dInstruction);
        if (kind == fileAddressKind::bsrBank) return nullptr;
        const auto f = static_cast<uint32_t>(dInstruction.operands[i]);
        const auto bit = static_cast<uint32_t>(dInstruction.operands[operandNum]);
        const uint32_t slot = bitSlot(kind, f, bit);
        const writtenName *name = inSlot(names, slot);
        if (name == unaskedSlot) [[unlikely]]
            name = keepInSlot(names, slot,
                              usedName(names, bitName(*names.device, kind, f, bit), fOptions));
        return writeName(to, name);
    }
    return nullptr;
}

// The name of a movff or movsf address.
[[gnu::noinline]] char *writeFullAddressName(char *to, listingNames &names, uint32_t address,
                                             const formattingOptions &fOptions) {
    const uint32_t slot = registerSlot(fileAddressKind::fullAddress, address);
    const writtenName *name = inSlot(names, slot);
    if (name == unaskedSlot) [[unlikely]]
        name = keepInSlot(
            names, slot,
            usedName(names, registerName(*names.device, fileAddressKind::fullAddress, address),
                     fOptions));
    return writeName(to, name);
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
    return writeText(to, addressColumnEnd);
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
        if ((fOptions.options & FORMAT_OPTION_NAMES) != 0 && names != nullptr) {
            if (char *const named =
                    writeRegisterName(to, *names, operandNum, dInstruction, fOptions))
                return named;
        }
        to = writeText(to, "0x");
        return writeHex(to, unsignedV, 2);

    case OPERAND_DESTINATION:
        *to++ = v == 0 ? 'W' : 'F';
        return to;

    case OPERAND_BIT:
        if ((fOptions.options & FORMAT_OPTION_NAMES) != 0 && names != nullptr) {
            if (char *const named = writeBitName(to, *names, operandNum, dInstruction, fOptions))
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
        if ((fOptions.options & FORMAT_OPTION_NAMES) != 0 && names != nullptr) {
            if (char *const named = writeFullAddressName(to, *names, unsignedV, fOptions))
                return named;
        }
        to = writeText(to, "0x");
        return writeHex(to, unsignedV, 3);

    case OPERAND_RAW_BYTE:
        to = writeText(to, "0x");
        return writeHex(to, unsignedV, 2);

    case OPERAND_FSR2_OFFSET:
        to = writeText(to, indexedOffsetStart);
        to = writeHex(to, unsignedV, 2);
        return writeText(to, indexedOffsetEnd);

    case OPERAND_LITERAL:
        if ((fOptions.options & FORMAT_OPTION_LITERAL_BIN) != 0) {
            to = writeText(to, binaryStart);
            to = unsignedV <= 0xFF ? writeBinary8(to, unsignedV) : writeBinary(to, unsignedV);
            return writeText(to, binaryEnd);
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
            if (second < 0 || second > 3) return nullptr;
            to = writeText(to, incrementAhead[second]);
            to = writeText(to, indirectRegister);
            to = writeDecimal(to, v);
            return writeText(to, incrementBehind[second]);
        }
        if (row.operandTypes[1] == OPERAND_SIGNED_LITERAL) {
            to = writeDecimal(to, second);
            to = writeText(to, indexedIndirectStart);
            to = writeDecimal(to, v);
            return writeText(to, indexedIndirectEnd);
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
    return printText(out, lineEnd);
}

} // namespace

bankedOperand nameBankedOperand(listingNames &names, const disassembledInstruction &dInstruction,
                                uint8_t bankKnown, uint8_t bankValue,
                                const formattingOptions &fOptions, traceLine &trace) {
    bankedOperand found;
    if (names.device == nullptr) return found;
    const deviceFamily familyName = names.device->family;
    const bool pic18 = familyName == deviceFamily::pic18;
    if (!pic18 && familyName != deviceFamily::midrange && familyName != deviceFamily::enhanced &&
        familyName != deviceFamily::enhanced64)
        return found; // Baseline: the bank is not followed
    // The bank select bits the part decodes.
    const auto decoded = static_cast<uint8_t>(std::bit_ceil(decodedBanks(*names.device)) - 1);
    found.bankKnown = (bankKnown & decoded) == decoded;
    const instructionInfo &row = *dInstruction.instruction;
    int32_t reg = -1, bit = -1;
    for (int32_t i = 0; i < row.numOperands; ++i) {
        if (row.operandTypes[i] == OPERAND_REGISTER && isFileAddressWide(row, i)) reg = i;
        if (row.operandTypes[i] == OPERAND_BIT) bit = i;
    }
    if (reg < 0) return found;
    const auto f = static_cast<uint32_t>(dInstruction.operands[reg]);
    if (pic18) {
        if (fileAddressKindOf(row, dInstruction) != fileAddressKind::bsrBank) return found;
    } else {
        if (registerName(*names.device, fileAddressKind::bankOffset, f) ||
            sharedInEveryBank(*names.device, f))
            return found;
    }
    found.banked = true;
    const std::optional<deviceSymbol> name =
        usedName(names, bankedRegisterName(*names.device, f, bankKnown, bankValue), fOptions);
    if (!name) {
        found.mightName = bankedNameInSomeBank(*names.device, f, bankKnown, bankValue);
        return found;
    }
    found.named = true;
    trace.bankedRegister = name->name;
    if (bit >= 0) {
        const std::optional<deviceSymbol> bitSymbol =
            usedName(names,
                     bankedBitName(*names.device, f, bankKnown, bankValue,
                                   static_cast<uint32_t>(dInstruction.operands[bit])),
                     fOptions);
        if (bitSymbol) trace.bankedBit = bitSymbol->name;
    }
    return found;
}

listingNames makeListingNames(const deviceNames &device, std::span<const headerName> predefined) {
    listingNames names;
    names.device = &device;
    names.predefined = predefined;
    names.verdicts.assign(device.registers.size() + device.bits.size(), nameVerdict::unjudged);

    // The addresses of the include's option groups: every setting it decodes is at one of
    // them (a group that decodes to no setting gives the listing nothing to write there).
    for (const includeOptionGroups::group &g : device.optionGroups.groups) {
        const bool first = names.firstConfig > names.lastConfig;
        names.firstConfig = first ? g.address : std::min(names.firstConfig, g.address);
        names.lastConfig = first ? g.address : std::max(names.lastConfig, g.address);
    }
    if (names.firstConfig <= names.lastConfig) {
        names.settingsFrom = names.firstConfig != 0 ? names.firstConfig - 1 : 0;
        names.settingsSpan = uint64_t{names.lastConfig} - names.settingsFrom + 1;
    }
    return names;
}

void forgetWrittenNames(listingNames &names) {
    names.used = usedNames{};
    // The slots are made anew by the first operand that asks (keepInSlot).
    names.slots.clear();
    names.found.clear();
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
    if ((fOptions.options & FORMAT_OPTION_NAMES) == 0 || names == nullptr || !isLabelMode(fOptions))
        return false;
    const uint32_t address = dInstruction.address * dInstruction.addressUnit;
    if (names->firstConfig > names->lastConfig || address > names->lastConfig ||
        address + 1 < names->firstConfig)
        return false;
    return !configWordComment(*names, address, word).empty();
}

int32_t printNameEquLines(listingBuffer &out, const listingNames &names) {
    for (const deviceSymbol &symbol : usedSymbols(*names.device, names.used)) {
        const bool predefined =
            std::any_of(names.predefined.begin(), names.predefined.end(),
                        [&](const headerName &defined) { return defined.name == symbol.name; });
        if (predefined) continue;
        char *line = out.room(maxNameEquLineLength);
        if (line == nullptr) return DISASM_ERROR_WRITE;
        line = writeText(line, symbol.name);
        if (!symbol.bit) {
            line = writeText(line, equLineMiddle);
            line = writeHex(line, symbol.value, 2);
        } else {
            line = writeText(line, bitEquLineMiddle);
            line = writeDecimal(line, static_cast<int32_t>(symbol.value));
        }
        *line++ = '\n';
        out.commit(line);
    }
    return DISASM_OK;
}

bool listingBuffer::flush() {
    if (spill != nullptr) [[unlikely]] {
        try {
            spill->append(data, size);
        } catch (const std::bad_alloc &) {
            failed = true;
        }
        size = 0;
        return !failed;
    }
    if (!failed && size != 0 && std::fwrite(data, 1, size, out) != size) failed = true;
    size = 0;
    return !failed;
}

namespace {

// What a line shows besides its instruction: its kind, the bytes of its opcode column, high
// byte of each word first, the (first) word, whether label mode lists it as its exact word
// (see listsAsExactWord, decided by the caller), the byte of a lone byte's note, and the
// names it may write.
struct lineExtras {
    lineKind kind;
    uint8_t bytes[4];
    int32_t byteCount;
    const assembledInstruction *word; // the (first) word of a word or two-word line
    bool exactWord;                   // "data 0x3FE5\t; " ahead of the instruction
    const loneByte *lone;             // the byte of a lone-byte line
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
        switch (extras.kind) {
        case lineKind::word:
            names.comment = configWordComment(names, address, extras.word->opcode);
            break;
        case lineKind::byte:
            names.comment = configByteComment(names, address, extras.bytes[0]);
            break;
        case lineKind::twoWord:
        case lineKind::loneByte:
            names.comment.clear();
            break;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    settings = names.comment;
    return true;
}

// "\t; lone byte 0x13 at 0x13E8: 0x13E9 is not in the input, written as 0xFF"
char *writeLoneByteComment(char *to, const loneByte &lone) {
    to = writeText(to, loneByteStart);
    to = writeHexPair(to, lone.value);
    to = writeText(to, loneByteAt);
    to = writeHex(to, lone.byteAddress, 4);
    to = writeText(to, loneBytePartner);
    to = writeHex(to, lone.byteAddress ^ 1u, 4);
    return writeText(to, loneByteEnd);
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
    to = writeText(to, exactWordStart);
    to = writeHex(to, word, zeroFillWidth(fOptions));
    return writeText(to, commentStart);
}

// What the trace adds to a line at most: "not reached: ", the true target and the note.
constexpr std::string_view notReachedText = "not reached";
constexpr std::string_view notReachedStart = "not reached: ";
constexpr std::string_view trueTargetStart = "\t; 0x";
// A user's name as a label and as a target, and the blank ahead of a target's name in the
// comment.
constexpr std::size_t userNameRoom = 3 * (64 + 3);
constexpr std::size_t traceRoom = roomOf({notReachedStart, trueTargetStart, maxHexDigits,
                                          commentStart, traceNoteLength, lineEnd}) +
                                  userNameRoom;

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
    if (address && isLabelMode(shown) && !trace.targetName.empty())
        return writeText(to, trace.targetName.substr(0, 64));
    const operandType type = dInstruction.instruction->operandTypes[operandNum];
    if (type == OPERAND_REGISTER && !trace.bankedRegister.empty())
        return writeText(to, trace.bankedRegister);
    if (type == OPERAND_BIT && !trace.bankedBit.empty()) return writeText(to, trace.bankedBit);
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
        to = writeText(to, trueTargetStart);
        to = writeHex(to, trace.target * dInstruction.addressUnit, 1);
    }
    if (!trace.targetName.empty() && !isLabelMode(fOptions) && !trace.notReached &&
        !trace.plainTarget) {
        to = writeText(to, trace.retarget ? std::string_view(" ") : commentStart);
        to = writeText(to, trace.targetName.substr(0, 64));
    }
    if (!trace.note.empty()) {
        to = writeText(to, commentStart);
        to = writeText(to, trace.note.substr(0, traceNoteLength));
    }
    return to;
}

// The line, ended by the settings of a configuration word or byte when there are any; its row
// has at most 3 operands (the tables' rows do; rows from callers are checked where they come
// in). traced: the line may have what the trace found (extras.trace); the lines of a listing
// without --trace are built without a look at it.
template <bool traced>
[[gnu::always_inline]] inline int32_t
printLine(listingBuffer &out, const lineExtras &extras, const disassembledInstruction &dInstruction,
          const formattingOptions &fOptions, std::string_view settings = {}) {
    const instructionInfo &row = *dInstruction.instruction;
    const traceLine *const trace = extras.trace;
    const bool hasTrace = traced && trace != nullptr;
    char *line = out.room(maxLineLength + (hasTrace ? traceRoom : 0));
    if (line == nullptr) return DISASM_ERROR_WRITE;

    if (isLabelMode(fOptions)) {
        // The label column, "L010\t". A word that its instruction's line would not give back
        // comes next, "data 0x3FE5\t; ", and the instruction becomes a comment.
        if (hasTrace && !trace->labelName.empty()) [[unlikely]] {
            line = writeText(line, trace->labelName.substr(0, 64));
            *line++ = '\t';
        } else if (hasTrace && !trace->label) [[unlikely]]
            *line++ = '\t';
        else
            line = writeLabelColumn(line, dInstruction, fOptions);
        if (extras.exactWord || (hasTrace && trace->notReached))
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
            line = writeText(line,
                             extras.kind == lineKind::twoWord ? columnEnd : shortOpcodeColumnEnd);
        }
    }

    // A word the trace did not reach: its exact word, and what it would be as a comment.
    if (hasTrace && trace->notReached) [[unlikely]] {
        if (!isLabelMode(fOptions)) line = writeExactWord(line, extras.word->opcode, fOptions);
        if (row.flow == FLOW_STOP) {
            // No instruction to show: the word is its own data.
            line = writeText(line, notReachedText);
            line = writeTraceComment(line, *trace, dInstruction, fOptions);
            if (!trace->userComment.empty())
                return endLineWithSettings(out, writeText(line, commentStart), trace->userComment);
            out.commit(writeText(line, lineEnd));
            return DISASM_OK;
        }
        line = writeText(line, notReachedStart);
    }

    // The mnemonic, always followed by one blank.
    line = writeMnemonic(line, row);
    *line++ = ' ';

    // Operands, with the separator ", " ahead of each one after the first. An operand
    // without a text of its own leaves the line where it was, so that its separator is
    // written over by what follows.
    for (int32_t i = 0; i < row.numOperands; ++i) {
        char *const text = i > 0 ? writeText(line, operandSeparator) : line;
        char *const end =
            hasTrace && trace->changesOperands()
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
            line = writeText(line, characterCommentStart);
            line =
                writeEscapedCharacter(line, static_cast<uint8_t>(dInstruction.operands[i] & 0xFF));
            line = writeText(line, characterCommentEnd);
        }
    }

    // The destination of the first relative branch: "  \t; 0x26".
    if ((fOptions.options & FORMAT_OPTION_DESTINATION_COMMENT) != 0) {
        const int32_t i = firstRelativeOperand(row);
        if (i >= 0) {
            line = writeText(line, destinationCommentStart);
            line = writeHex(line, branchTarget(dInstruction, dInstruction.operands[i]), 1);
        }
    }

    if (extras.kind == lineKind::loneByte) line = writeLoneByteComment(line, *extras.lone);

    if (hasTrace) [[unlikely]]
        line = writeTraceComment(line, *trace, dInstruction, fOptions);

    // The settings of a configuration word or byte end the line, of any length, and so does
    // the user's comment.
    if (!settings.empty()) return endLineWithSettings(out, writeText(line, commentStart), settings);
    if (hasTrace && !trace->userComment.empty()) [[unlikely]]
        return endLineWithSettings(out, writeText(line, commentStart), trace->userComment);
    out.commit(writeText(line, lineEnd));
    return DISASM_OK;
}

// Whether the line may show the settings of a configuration word or byte: with -n, at an
// address from firstConfig to lastConfig (a PIC18 word holds the bytes at its address and the
// next). Every other line is written as it is without them.
[[gnu::always_inline]] inline bool
maySettleConfiguration(const lineExtras &extras, const disassembledInstruction &dInstruction,
                       const formattingOptions &fOptions) {
    if ((fOptions.options & FORMAT_OPTION_CONFIG_SETTINGS) == 0 || extras.names == nullptr)
        return false;
    const uint32_t address = dInstruction.address * dInstruction.addressUnit;
    return uint64_t{address} - extras.names->settingsFrom < extras.names->settingsSpan;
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
    if (maySettleConfiguration(extras, dInstruction, fOptions))
        return printConfigurationLine(out, extras, dInstruction, fOptions);
    return printLine<false>(out, extras, dInstruction, fOptions);
}

// A line with or without what the trace found.
int32_t printAnyLine(listingBuffer &out, const lineExtras &extras,
                     const disassembledInstruction &dInstruction, const formattingOptions &fOptions,
                     std::string_view settings = {}) {
    if (extras.trace != nullptr)
        return printLine<true>(out, extras, dInstruction, fOptions, settings);
    return printLine<false>(out, extras, dInstruction, fOptions, settings);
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
    if (extras.names == nullptr) return printAnyLine(out, extras, dInstruction, plain);
    if (!configComment(*extras.names, extras, dInstruction.address * dInstruction.addressUnit,
                       settings))
        return DISASM_ERROR_MEMORY;
    if (settings.empty()) return printAnyLine(out, extras, dInstruction, plain);
    if (isLabelMode(fOptions) && extras.kind == lineKind::word) {
        char *line = out.room(maxLineLength);
        if (line == nullptr) return DISASM_ERROR_WRITE;
        line = writeLabelColumn(line, dInstruction, fOptions);
        return endLineWithSettings(out, writeExactWord(line, extras.word->opcode, fOptions),
                                   settings);
    }
    return printAnyLine(out, extras, dInstruction, plain, settings);
}

void addWord(lineExtras &extras, uint16_t word) {
    extras.bytes[extras.byteCount++] = static_cast<uint8_t>(word >> 8);
    extras.bytes[extras.byteCount++] = static_cast<uint8_t>(word);
}

// The line of one word. With -n, a line that may be a configuration word's goes its own way.
[[gnu::always_inline]] inline int32_t printOneWordLine(listingBuffer &out, const lineExtras &extras,
                                                       const disassembledInstruction &dInstruction,
                                                       const formattingOptions &fOptions) {
    if (maySettleConfiguration(extras, dInstruction, fOptions)) [[unlikely]]
        return printConfigurationLine(out, extras, dInstruction, fOptions);
    return printLine<false>(out, extras, dInstruction, fOptions);
}

} // namespace

int32_t printWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                      const disassembledInstruction &dInstruction, bool exactWord,
                      formattingOptions fOptions, listingNames *names) {
    lineExtras extras{lineKind::word, {}, 0, &aInstruction, exactWord, nullptr, names};
    addWord(extras, aInstruction.opcode);
    return printLine<false>(out, extras, dInstruction, fOptions);
}

int32_t printSettingsWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                              const disassembledInstruction &dInstruction, bool exactWord,
                              formattingOptions fOptions, listingNames *names) {
    lineExtras extras{lineKind::word, {}, 0, &aInstruction, exactWord, nullptr, names};
    addWord(extras, aInstruction.opcode);
    return printOneWordLine(out, extras, dInstruction, fOptions);
}

int32_t printDisassembledInstruction(listingBuffer &out, const assembledInstruction &aInstruction,
                                     const disassembledInstruction &dInstruction,
                                     formattingOptions fOptions, listingNames *names) {
    if (!hasPrintableOperands(*dInstruction.instruction)) return DISASM_ERROR_OPERAND;
    lineExtras extras{lineKind::word,
                      {},
                      0,
                      &aInstruction,
                      listsAsExactWord(aInstruction, dInstruction, fOptions),
                      nullptr,
                      names};
    addWord(extras, aInstruction.opcode);
    return printOneWordLine(out, extras, dInstruction, fOptions);
}

int32_t printHeldWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                          const disassembledInstruction &dInstruction, formattingOptions fOptions,
                          listingNames *names) {
    lineExtras extras{lineKind::word,
                      {},
                      0,
                      &aInstruction,
                      listsAsExactWord(aInstruction, dInstruction, fOptions),
                      nullptr,
                      names};
    addWord(extras, aInstruction.opcode);
    return printRareLine(out, extras, dInstruction, fOptions);
}

int32_t printTwoWordInstruction(listingBuffer &out, const assembledInstruction &first,
                                uint16_t second, const disassembledInstruction &dInstruction,
                                formattingOptions fOptions, listingNames *names) {
    lineExtras extras{
        lineKind::twoWord, {},   0, &first, listsAsExactWord(first, dInstruction, fOptions),
        nullptr,           names};
    addWord(extras, first.opcode);
    addWord(extras, second);
    return printRareLine(out, extras, dInstruction, fOptions);
}

int32_t printMemoryWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                            const disassembledInstruction &dInstruction, memoryKind kind,
                            formattingOptions fOptions, listingNames *names) {
    std::string_view comment = kind == memoryKind::configuration ? "configuration word"
                               : kind == memoryKind::idLocation  ? "ID location"
                                                                 : "EEPROM data";
    const uint32_t address = dInstruction.address * dInstruction.addressUnit;
    if (kind == memoryKind::configuration && (fOptions.options & FORMAT_OPTION_CONFIG_SETTINGS) &&
        names != nullptr) {
        lineExtras extras{lineKind::word, {}, 0, &aInstruction, true, nullptr, names};
        addWord(extras, aInstruction.opcode);
        std::string_view settings;
        if (!configComment(*names, extras, address, settings)) return DISASM_ERROR_MEMORY;
        if (!settings.empty()) comment = settings;
    }
    char *line = out.room(maxLineLength);
    if (line == nullptr) return DISASM_ERROR_WRITE;
    if (isLabelMode(fOptions)) {
        line = writeLabelColumn(line, dInstruction, fOptions);
    } else {
        if ((fOptions.options & FORMAT_OPTION_ADDRESS) != 0)
            line = writeAddressColumn(line, address);
        if ((fOptions.options & FORMAT_OPTION_ORIGINAL_OPCODE) != 0) {
            line = writeHexPair(line, static_cast<uint8_t>(aInstruction.opcode >> 8));
            *line++ = ' ';
            line = writeHexPair(line, static_cast<uint8_t>(aInstruction.opcode));
            line = writeText(line, "\t\t");
        }
    }
    return endLineWithSettings(out, writeExactWord(line, aInstruction.opcode, fOptions), comment);
}

int32_t printTracedLine(listingBuffer &out, const assembledInstruction &aInstruction,
                        const uint16_t *second, const disassembledInstruction &dInstruction,
                        const traceLine &trace, formattingOptions fOptions, listingNames *names) {
    if (!hasPrintableOperands(*dInstruction.instruction)) return DISASM_ERROR_OPERAND;
    lineExtras extras{
        second != nullptr ? lineKind::twoWord : lineKind::word, {},      0,     &aInstruction,
        listsAsExactWord(aInstruction, dInstruction, fOptions), nullptr, names, &trace};
    addWord(extras, aInstruction.opcode);
    if (second != nullptr) addWord(extras, *second);
    if (trace.notReached) extras.exactWord = false;
    if ((fOptions.options & FORMAT_OPTION_CONFIG_SETTINGS) != 0 && !trace.notReached)
        return printConfigurationLine(out, extras, dInstruction, fOptions);
    return printLine<true>(out, extras, dInstruction, fOptions);
}

int32_t printByteLine(listingBuffer &out, uint32_t byteAddress, uint8_t value,
                      formattingOptions fOptions, listingNames *names) {
    disassembledInstruction dInstruction{byteAddress, &byteDataRow, {value, 0, 0}, nullptr, 1};
    const lineExtras extras{lineKind::byte, {value}, 1, nullptr, false, nullptr, names};
    return printRareLine(out, extras, dInstruction, fOptions);
}

int32_t printLoneByteLine(listingBuffer &out, const loneByte &lone,
                          const disassembledInstruction &dInstruction, formattingOptions fOptions,
                          listingNames *names) {
    const lineExtras extras{lineKind::loneByte, {lone.value}, 1, nullptr, false, &lone, names};
    return printRareLine(out, extras, dInstruction, fOptions);
}

static_assert(maxOperandLength <= maxLineOperandLength && userNameRoom / 3 <= maxLineOperandLength);

char *writeLineOperand(char *to, int32_t operandNum, const disassembledInstruction &dInstruction,
                       const formattingOptions &fOptions, listingNames *names,
                       const traceLine *trace) {
    if (trace != nullptr && trace->changesOperands())
        return writeTracedOperand(to, operandNum, dInstruction, *trace, fOptions, names);
    return writeOperand(to, operandNum, dInstruction, fOptions, names);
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
    line = writeText(line, orgLineStart);
    line = writeHex(line, address, zeroFillWidth(fOptions));
    *line++ = '\n';
    out.commit(line);
    return DISASM_OK;
}

int32_t printEndLine(listingBuffer &out) {
    char *line = out.room(endLine.size());
    if (line == nullptr) return DISASM_ERROR_WRITE;
    out.commit(writeText(line, endLine));
    return DISASM_OK;
}

int32_t printEquLine(listingBuffer &out, uint32_t address, formattingOptions fOptions) {
    char *line = out.room(maxEquLineLength);
    if (line == nullptr) return DISASM_ERROR_WRITE;
    line = writeLabelPrefix(line, fOptions);
    line = writeHex(line, address, zeroFillWidth(fOptions));
    line = writeText(line, equLineMiddle);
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
