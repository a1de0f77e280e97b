// The listing formatter: the text of each operand and the listing line of one word.
//
// Numbers are converted by the small helpers below rather than by the printf family:
// the listing writes a handful of short pieces per word, and parsing a format string for
// each of them would cost more than the rest of the work together. Every piece is built
// in a local buffer and handed to the stream with one write, whose result is tested.
#include "format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// Zero-filled fields never grow beyond this many columns: four times the digits of the
// widest 32-bit value, and it keeps the label column in a fixed buffer. Widths below 1
// add no fill.
constexpr int32_t maxFieldWidth = 32;

constexpr std::size_t maxPrefixLength = sizeof(formattingOptions::addressLabelPrefix) - 1;

// The longest operand text: a label, prefix and zero-filled address.
constexpr std::size_t maxOperandLength = maxPrefixLength + maxFieldWidth;

// What a std::string holds in its own storage, without allocating, in the common standard
// libraries (libstdc++ and MSVC's keep 15 characters, libc++ 22).
constexpr std::size_t localCapacity = 15;
static_assert(localCapacity <= maxOperandLength);

// Fill and short fields are stored in blocks of this many characters.
constexpr std::size_t blockSize = 8;
using block = uint64_t;
static_assert(sizeof(block) == blockSize);
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// The characters of a block in memory order, the first in the block's lowest byte on a
// little-endian machine: what a block stored to memory must hold for text[0] to come first.
constexpr block inMemoryOrder(block lowFirst) {
    if constexpr (std::endian::native == std::endian::little) return lowFirst;
    return __builtin_bswap64(lowFirst);
}

// A short piece of a line, built in place. The capacity is chosen by the caller for the
// longest text that piece can have; nothing here checks it. The storage reaches one block
// beyond the capacity, so that a block stored at the end of the text always fits; only the
// characters the size counts belong to the text.
template <std::size_t Capacity>
struct Piece {
    char data[Capacity + blockSize];
    std::size_t size = 0;

    static constexpr std::size_t capacity = Capacity;

    void push_back(char c) { data[size++] = c; }
    // N characters, a number known when compiling: a copy of constant size.
    template <std::size_t N>
    void appendFixed(const char *text) {
        std::memcpy(data + size, text, N);
        size += N;
    }
    // Texts of other lengths are a few characters long, so they are copied character by
    // character rather than by a library call.
    void append(const char *text, std::size_t n) {
        char *to = data + size;
        size += n;
        for (std::size_t i = 0; i < n; ++i)
            to[i] = text[i];
    }
    void append(std::size_t n, char c) {
        char *to = data + size;
        size += n;
        for (std::size_t i = 0; i < n; i += blockSize)
            std::memset(to + i, c, blockSize);
    }
    // The first n characters of a block, n at most 8; the rest of it is stored too.
    void append(block characters, std::size_t n) {
        std::memcpy(data + size, &characters, blockSize);
        size += n;
    }
};

template <class Out>
void appendText(Out &out, std::string_view text) {
    out.append(text.data(), text.size());
}

// A fixed text, without its terminator: a copy of constant size.
template <class Out, std::size_t N>
void appendText(Out &out, const char (&text)[N]) {
    out.template appendFixed<N - 1>(text);
}

// A text field of at most 7 characters, ending at its first NUL if it has one, read as
// one block from the 8 characters at field (whose 8th never counts): its characters in
// memory order and its length, the place of the first zero byte.
struct shortField {
    block characters;
    std::size_t size;
};

shortField readShortField(const void *field) {
    block memory;
    std::memcpy(&memory, field, blockSize);
    block text = inMemoryOrder(memory) & 0x00FF'FFFF'FFFF'FFFF;  // the first 7 characters
    // The lowest byte whose top bit this sets is the first zero byte.
    const block zeros = (text - 0x0101'0101'0101'0101) & ~text & 0x8080'8080'8080'8080;
    const auto size = static_cast<std::size_t>(std::countr_zero(zeros) / 8);
    return {inMemoryOrder(text), size};
}

// The two hex digits of every byte value, "00" to "FF".
constexpr std::array<char, 512> hexPairs = [] {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        pairs[2 * byte] = hexDigits[byte >> 4];
        pairs[2 * byte + 1] = hexDigits[byte & 0xF];
    }
    return pairs;
}();

// value in upper-case hexadecimal, at least width columns, filled with fill on the left:
// "%X" is width 1, "%02X" width 2 with '0', "%4X" width 4 with ' '. The digits are written
// from the last, two at a time.
template <class Out>
[[gnu::always_inline]] inline void appendHex(Out &out, uint32_t value, int32_t width, char fill) {
    // Most operands are below 0x100: their one or two digits, the "%02X" ones zero-filled.
    if (value <= 0xFF && width <= 2 && fill == '0') {
        const char *pair = &hexPairs[2 * value];
        if (value > 0xF || width == 2) {
            out.template appendFixed<2>(pair);
        } else {
            out.push_back(pair[1]);
        }
        return;
    }
    const int32_t count = std::max(static_cast<int32_t>((std::bit_width(value) + 3) / 4), int32_t{1});
    if (width > count) out.append(static_cast<std::size_t>(width - count), fill);
    out.size += static_cast<std::size_t>(count);
    char *digit = out.data + out.size;
    for (; value > 0xFF; value >>= 8) {
        digit -= 2;
        std::memcpy(digit, &hexPairs[2 * (value & 0xFF)], 2);
    }
    if (value > 0xF) {
        std::memcpy(digit - 2, &hexPairs[2 * value], 2);
    } else {
        digit[-1] = hexPairs[2 * value + 1];
    }
}

// value in signed decimal, with a minus sign when negative ("%d").
template <class Out>
void appendDecimal(Out &out, int32_t value) {
    char digits[10];
    int32_t count = 0;
    // The magnitude in unsigned arithmetic, so that INT32_MIN has one too.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[9 - count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) out.push_back('-');
    out.append(digits + 10 - count, static_cast<std::size_t>(count));
}

// Bits 7 down to 0 of value, always eight digits.
template <class Out>
void appendBinary8(Out &out, uint32_t value) {
    for (int bit = 7; bit >= 0; --bit)
        out.push_back(((value >> bit) & 1) != 0 ? '1' : '0');
}

// The character of a literal's low 8 bits as it stands between the quotes of the
// character comment: printable bytes raw, every other byte as an escape, so that the
// line stays one line of text.
template <class Out>
void appendCharacter(Out &out, uint8_t c) {
    if (c >= 0x20 && c <= 0x7E) {
        out.push_back(static_cast<char>(c));
        return;
    }
    out.push_back('\\');
    switch (c) {
    case 0x00: out.push_back('0'); break;
    case 0x07: out.push_back('a'); break;
    case 0x08: out.push_back('b'); break;
    case 0x09: out.push_back('t'); break;
    case 0x0A: out.push_back('n'); break;
    case 0x0B: out.push_back('v'); break;
    case 0x0C: out.push_back('f'); break;
    case 0x0D: out.push_back('r'); break;
    default:
        out.push_back('x');
        appendHex(out, c, 2, '0');
        break;
    }
}

shortField labelPrefix(const formattingOptions &fOptions) {
    static_assert(sizeof(fOptions.addressLabelPrefix) == blockSize);
    return readShortField(fOptions.addressLabelPrefix);
}

template <class Out>
void appendText(Out &out, shortField field) {
    out.append(field.characters, field.size);
}

int32_t zeroFillWidth(const formattingOptions &fOptions) {
    return std::clamp(fOptions.addressFieldWidth, int32_t{0}, maxFieldWidth);
}

bool isLabelMode(const formattingOptions &fOptions) {
    return (fOptions.options & FORMAT_OPTION_ADDRESS_LABEL) != 0;
}

// The destination of a relative branch: the word after the branch plus the offset, in
// 32-bit arithmetic, never reduced to a memory size (0 - 2 + 1 is 0xFFFFFFFF).
uint32_t branchTarget(const disassembledInstruction &dInstruction, int32_t offset) {
    return dInstruction.address + static_cast<uint32_t>(offset) + 1u;
}

// Copies n characters, n at most 16, as two blocks of a power-of-two size that may overlap:
// a few moves, where a copy of variable length would be a library call.
void copyShort(char *to, const char *from, std::size_t n) {
    const auto copyPair = [&](auto block) {
        std::memcpy(to, from, sizeof block);
        std::memcpy(to + n - sizeof block, from + n - sizeof block, sizeof block);
    };
    if (n >= 8) {
        copyPair(uint64_t{});
    } else if (n >= 4) {
        copyPair(uint32_t{});
    } else if (n >= 2) {
        copyPair(uint16_t{});
    } else if (n == 1) {
        *to = *from;
    }
}

// The pieces of a line, by the longest text each can have.
constexpr std::size_t labelColumnLength = maxPrefixLength + maxFieldWidth + 1; // "L010\t"
constexpr std::size_t addressColumnLength = 8 + 2;                           // "  10:\t"
constexpr std::size_t opcodeColumnLength = 7;                                // "30 41\t\t"
constexpr std::size_t mnemonicLength = sizeof(instructionInfo::mnemonic) + 1; // "movlw "
constexpr std::size_t characterCommentLength = 5 + 4 + 1;                    // " \t; '\xFF'"
constexpr std::size_t destinationCommentLength = 7 + 8;                      // "  \t; 0x26"
constexpr std::size_t maxLineLength = labelColumnLength + opcodeColumnLength + mnemonicLength +
                                      3 * maxOperandLength + 2 * 2 + characterCommentLength +
                                      destinationCommentLength + 1;

// Whether a byte-oriented stream's put area has room for size more characters. The put
// area of an unbuffered or line-buffered stream has none, just as putc_unlocked sees it.
bool hasRoom(std::FILE *out, std::size_t size) {
#ifdef __GLIBC__
    return out->_mode < 0 && out->_IO_write_end - out->_IO_write_ptr >= static_cast<std::ptrdiff_t>(size);
#else
    (void)out;
    (void)size;
    return false;
#endif
}

// The stream's put pointer: where its buffer takes the next character.
char *putPointer(std::FILE *out) {
#ifdef __GLIBC__
    return out->_IO_write_ptr;
#else
    (void)out;
    return nullptr;
#endif
}

void setPutPointer(std::FILE *out, char *put) {
#ifdef __GLIBC__
    out->_IO_write_ptr = put;
#else
    (void)out;
    (void)put;
#endif
}

// Copies the size characters at data to the put area at to, which has room for copySize of
// them, and returns the place after them. copySize characters are copied, a copy of
// constant size where the text's own length would take a library call; a copySize of 0
// copies the text's own length.
char *copyToPutArea(char *to, const char *data, std::size_t size, std::size_t copySize) {
    if (copySize != 0)
        std::memcpy(to, data, copySize);
    else if (size <= 16)
        copyShort(to, data, size);
    else
        std::memcpy(to, data, size);
    return to + size;
}

// Where the pieces of one line go: each piece is copied into the stream's put area, as
// fwrite would copy it, without fwrite's locking and dispatch, and such a copy cannot fail.
// When the line starts with room in the put area for the longest line, the pieces follow
// one another there without a test of room of their own, and the stream's put pointer is
// moved past them when the line ends or is cut short. Otherwise a piece that finds no room
// goes through fwrite, flushing or failing.
struct lineWriter {
    std::FILE *out;
    char *put; // where the next piece goes when the line has room, else null

    explicit lineWriter(std::FILE *stream)
        : out(stream), put(hasRoom(stream, maxLineLength) ? putPointer(stream) : nullptr) {}
    ~lineWriter() {
        if (put != nullptr) setPutPointer(out, put);
    }
    lineWriter(const lineWriter &) = delete;
    lineWriter &operator=(const lineWriter &) = delete;

    // The size characters at data, of which copySize may be read.
    bool write(const char *data, std::size_t size, std::size_t copySize) {
        if (put != nullptr) {
            put = copyToPutArea(put, data, size, copySize);
            return true;
        }
        if (hasRoom(out, std::max(size, copySize))) {
            setPutPointer(out, copyToPutArea(putPointer(out), data, size, copySize));
            return true;
        }
        return std::fwrite(data, 1, size, out) == size;
    }

    bool write(std::string_view text) { return write(text.data(), text.size(), 0); }

    // A Piece is copied whole.
    template <std::size_t Capacity>
    bool write(const Piece<Capacity> &piece) {
        return write(piece.data, piece.size, piece.capacity);
    }

    bool writeNewline() {
        if (put != nullptr) {
            *put++ = '\n';
            return true;
        }
        return putc_unlocked('\n', out) != EOF;
    }
};

// Index of the first of the instruction's operands that has the given type, or -1.
int32_t firstOperandOfType(const instructionInfo &row, operandType type) {
    for (int32_t i = 0; i < row.numOperands; ++i)
        if (row.operandTypes[i] == type) return i;
    return -1;
}

} // namespace

int32_t formatDisassembledOperand(std::optional<std::string> &strOperand, int32_t operandNum,
                                  const disassembledInstruction *dInstruction,
                                  formattingOptions fOptions) {
    if (dInstruction == nullptr || dInstruction->instruction == nullptr) return DISASM_ERROR_ARGUMENTS;
    if (operandNum < 0 || operandNum > 2) return DISASM_ERROR_OPERAND;
    const instructionInfo &row = *dInstruction->instruction;
    const operandType type = row.operandTypes[operandNum];
    if (type < OPERAND_NONE || type > OPERAND_FSR2_OFFSET) return DISASM_ERROR_OPERAND;
    // A reference, not a copy: the operands without text are never read.
    const int32_t &v = dInstruction->operands[operandNum];
    const auto unsignedV = [&v] { return static_cast<uint32_t>(v); };

    // The text is built in place and becomes the string in one step, so that a text that
    // fits the string's own storage costs no allocation.
    // The characters the string may take as one block are set ahead of the text.
    Piece<maxOperandLength> text;
    std::memset(text.data, 0, localCapacity);
    switch (type) {
    case OPERAND_NONE:
    case OPERAND_INCREMENT_MODE:  // shown by the OPERAND_INDF_INDEX ahead of it
        strOperand.reset();
        return DISASM_OK;

    case OPERAND_REGISTER:
        appendText(text, "0x");
        appendHex(text, unsignedV(), 2, '0');
        break;

    case OPERAND_DESTINATION:
        text.push_back(v == 0 ? 'W' : 'F');
        break;

    case OPERAND_BIT:
    case OPERAND_FSR:
    case OPERAND_FAST:
    case OPERAND_FSR_NUMBER:
        appendDecimal(text, v);
        break;

    case OPERAND_ACCESS:
        text.push_back(v == 0 ? 'A' : 'B');
        break;

    case OPERAND_FULL_REGISTER:
    case OPERAND_FULL_DESTINATION:
        appendText(text, "0x");
        appendHex(text, unsignedV(), 3, '0');
        break;

    case OPERAND_FSR2_OFFSET:
        appendText(text, "[0x");
        appendHex(text, unsignedV(), 2, '0');
        text.push_back(']');
        break;

    case OPERAND_LITERAL:
        if ((fOptions.options & FORMAT_OPTION_LITERAL_BIN) != 0) {
            appendText(text, "b'");
            appendBinary8(text, unsignedV());
            text.push_back('\'');
        } else if ((fOptions.options & FORMAT_OPTION_LITERAL_DEC) != 0) {
            appendDecimal(text, v);
        } else {
            appendText(text, "0x");
            appendHex(text, unsignedV(), 1, '0');
        }
        break;

    case OPERAND_ABSOLUTE_ADDRESS:
        if (isLabelMode(fOptions))
            appendText(text, labelPrefix(fOptions));
        else
            appendText(text, "0x");
        appendHex(text, unsignedV(), zeroFillWidth(fOptions), '0');
        break;

    case OPERAND_RAW_WORD:
        appendText(text, "0x");
        appendHex(text, unsignedV(), zeroFillWidth(fOptions), '0');
        break;

    case OPERAND_RELATIVE_ADDRESS:
        if (isLabelMode(fOptions)) {
            appendText(text, labelPrefix(fOptions));
            appendHex(text, branchTarget(*dInstruction, v), zeroFillWidth(fOptions), '0');
        } else {
            appendText(text, v > 0 ? ".+" : ".");
            appendDecimal(text, v);
        }
        break;

    case OPERAND_SIGNED_LITERAL:
        // The offset of addfsr, or the index of moviw/movwi, which operand 0 shows.
        if (operandNum != 1) return DISASM_ERROR_OPERAND;
        if (row.operandTypes[0] == OPERAND_INDF_INDEX) {
            strOperand.reset();
            return DISASM_OK;
        }
        if (row.operandTypes[0] != OPERAND_FSR) return DISASM_ERROR_OPERAND;
        appendDecimal(text, v);
        break;

    case OPERAND_INDF_INDEX: {
        // The whole indirect operand of moviw/movwi: FSR n and, in operand 1, the
        // increment mode or the signed index.
        if (operandNum != 0 || row.numOperands != 2) return DISASM_ERROR_OPERAND;
        const int32_t second = dInstruction->operands[1];
        if (row.operandTypes[1] == OPERAND_INCREMENT_MODE) {
            // Modes 0 to 3: pre-increment, pre-decrement, post-increment, post-decrement.
            static constexpr std::string_view ahead[4] = {"++", "--", "", ""};
            static constexpr std::string_view behind[4] = {"", "", "++", "--"};
            if (second < 0 || second > 3) return DISASM_ERROR_OPERAND;
            appendText(text, ahead[second]);
            appendText(text, "INDF");
            appendDecimal(text, v);
            appendText(text, behind[second]);
        } else if (row.operandTypes[1] == OPERAND_SIGNED_LITERAL) {
            appendDecimal(text, second);
            appendText(text, "[INDF");
            appendDecimal(text, v);
            text.push_back(']');
        } else {
            return DISASM_ERROR_OPERAND;
        }
        break;
    }
    }
    // A text that fits the string's own storage becomes the string as one block of that
    // storage's size, cut to its length at once: a copy of constant size, where a copy of
    // the text's own length would be a library call. A failed allocation (of a longer text)
    // leaves no string.
    try {
        if (text.size <= localCapacity) {
            strOperand.emplace(text.data, localCapacity).erase(text.size);
        } else {
            strOperand.emplace(text.data, text.size);
        }
    } catch (const std::bad_alloc &) {
        return DISASM_ERROR_MEMORY;
    }
    return DISASM_OK;
}

int32_t printDisassembledInstruction(std::FILE *out, const assembledInstruction *aInstruction,
                                     const disassembledInstruction *dInstruction,
                                     formattingOptions fOptions) {
    if (out == nullptr || aInstruction == nullptr || dInstruction == nullptr ||
        dInstruction->instruction == nullptr)
        return DISASM_ERROR_ARGUMENTS;
    const instructionInfo &row = *dInstruction->instruction;
    if (row.numOperands < 0 || row.numOperands > 3) return DISASM_ERROR_OPERAND;
    const bool labelMode = isLabelMode(fOptions);
    lineWriter line(out);

    // Address column: "L010\t" in label mode, "  10:\t" with addresses, else nothing.
    if (labelMode) {
        Piece<labelColumnLength> column;
        appendText(column, labelPrefix(fOptions));
        appendHex(column, dInstruction->address, zeroFillWidth(fOptions), '0');
        column.push_back('\t');
        if (!line.write(column)) return DISASM_ERROR_WRITE;
    } else if ((fOptions.options & FORMAT_OPTION_ADDRESS) != 0) {
        Piece<addressColumnLength> column;
        appendHex(column, dInstruction->address, 4, ' ');
        appendText(column, ":\t");
        if (!line.write(column)) return DISASM_ERROR_WRITE;
    }

    // Opcode bytes, high byte first: "30 41\t\t". Never beside a label.
    if (!labelMode && (fOptions.options & FORMAT_OPTION_ORIGINAL_OPCODE) != 0) {
        Piece<opcodeColumnLength> bytes;
        appendHex(bytes, static_cast<uint32_t>(aInstruction->opcode >> 8), 2, '0');
        bytes.push_back(' ');
        appendHex(bytes, static_cast<uint32_t>(aInstruction->opcode & 0xFF), 2, '0');
        appendText(bytes, "\t\t");
        if (!line.write(bytes)) return DISASM_ERROR_WRITE;
    }

    // The mnemonic, always followed by one blank. The field is read as one block, like the
    // label prefix, rather than character by character as mnemonicText() reads it.
    static_assert(offsetof(instructionInfo, mnemonic) == 0 && sizeof(instructionInfo) >= blockSize);
    Piece<mnemonicLength> mnemonic;
    appendText(mnemonic, readShortField(&row));
    mnemonic.push_back(' ');
    if (!line.write(mnemonic)) return DISASM_ERROR_WRITE;

    // Operands. The separator goes by position: every operand text after the first
    // operand has one ahead of it.
    std::optional<std::string> text;
    for (int32_t i = 0; i < row.numOperands; ++i) {
        const int32_t status = formatDisassembledOperand(text, i, dInstruction, fOptions);
        if (status != DISASM_OK) return status;
        if (!text) continue;
        if (i > 0 && !line.write(", ", 2, 2)) return DISASM_ERROR_WRITE;
        if (!line.write(*text)) return DISASM_ERROR_WRITE;
    }

    // The character of the first literal: " \t; 'A'".
    if ((fOptions.options & FORMAT_OPTION_LITERAL_ASCII) != 0) {
        const int32_t i = firstOperandOfType(row, OPERAND_LITERAL);
        if (i >= 0) {
            Piece<characterCommentLength> comment;
            appendText(comment, " \t; '");
            appendCharacter(comment, static_cast<uint8_t>(dInstruction->operands[i] & 0xFF));
            comment.push_back('\'');
            if (!line.write(comment)) return DISASM_ERROR_WRITE;
        }
    }

    // The destination of the first relative branch: "  \t; 0x26".
    if ((fOptions.options & FORMAT_OPTION_DESTINATION_COMMENT) != 0) {
        const int32_t i = firstOperandOfType(row, OPERAND_RELATIVE_ADDRESS);
        if (i >= 0) {
            Piece<destinationCommentLength> comment;
            appendText(comment, "  \t; 0x");
            appendHex(comment, branchTarget(*dInstruction, dInstruction->operands[i]), 1, '0');
            if (!line.write(comment)) return DISASM_ERROR_WRITE;
        }
    }

    if (!line.writeNewline()) return DISASM_ERROR_WRITE;
    return DISASM_OK;
}
