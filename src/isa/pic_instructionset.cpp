// The instruction-set tables: everything Kestavo knows about PIC encodings.
//
// Each row is written as its bit pattern, most significant bit first, as a data sheet gives
// it: 0 and 1 are fixed bits, x marks don't-care bits, and every other letter marks the bits
// of one operand. The letters follow the data sheets: f file register, d destination,
// b bit number, k literal, address, offset or (in "data") the whole word, n FSR number
// (PIC18: branch offset), m increment mode, a PIC18 access bit, s PIC18 fast-return bit.
// A PIC18 two-word instruction is written as both words' patterns, the second after a
// blank; an operand whose bits lie in both words marks its high part with the capital of
// its letter (call: "1110110skkkkkkkk 1111KKKKKKKKKKKK", k = second word's 12 bits, then
// the first word's 8).
// A row lists its operands in slot order, each as its letter and operand type; the fill
// column is what gpasm writes in the row's don't-care bits when it assembles the row's
// line (gputils 1.4.0; tests/pic_instructionset_test.cpp has gpasm assemble every word).
//
// The decoder takes the first row, in table order, whose fixed bits equal the word once
// all of the row's operand and don't-care bits are cleared. So the order is part of the
// data: specific encodings stand ahead of general rows whose operand or don't-care bits
// also cover them, and every table ends with the catch-all "data".
#include "isa/pic_instructionset.h"

namespace {

constexpr operandType REG = OPERAND_REGISTER;
constexpr operandType DEST = OPERAND_DESTINATION;
constexpr operandType BIT = OPERAND_BIT;
constexpr operandType LIT = OPERAND_LITERAL;
constexpr operandType ABS = OPERAND_ABSOLUTE_ADDRESS;
constexpr operandType RAW = OPERAND_RAW_WORD;
constexpr operandType REL = OPERAND_RELATIVE_ADDRESS;
constexpr operandType SLIT = OPERAND_SIGNED_LITERAL;
constexpr operandType FSR = OPERAND_FSR;
constexpr operandType INC = OPERAND_INCREMENT_MODE;
constexpr operandType INDF = OPERAND_INDF_INDEX;
constexpr operandType ACC = OPERAND_ACCESS;
constexpr operandType FAST = OPERAND_FAST;
constexpr operandType FREG = OPERAND_FULL_REGISTER;
constexpr operandType FDEST = OPERAND_FULL_DESTINATION;
constexpr operandType FSRN = OPERAND_FSR_NUMBER;
constexpr operandType OFS = OPERAND_FSR2_OFFSET;
constexpr operandType RAWB = OPERAND_RAW_BYTE;

// One operand of a row as written: the letter that marks its bits, its type, and for an
// operand of a two-word row split over both words the letter of its high part.
struct operandField {
    char letter = '\0'; // '\0': no operand in this slot
    operandType type = OPERAND_NONE;
    char highLetter = '\0';
};

// One row as written in a table below.
struct rowPattern {
    std::string_view mnemonic;
    std::string_view pattern;
    flowKind flow = FLOW_UNSTATED;
    effectKind effect = EFFECT_UNSTATED;
    operandField operands[3] = {};
    int32_t dontCareFill = -1; // -1: not stated (a row without don't-care bits)
};

// The row a pattern describes. The don't-care bits go into the first slot past the operands.
consteval instructionInfo rowFromPattern(const rowPattern &written) {
    if (written.mnemonic.size() > 7) throw "mnemonic longer than 7 characters";
    if (written.flow == FLOW_UNSTATED) throw "every row states where execution goes after it";
    if (written.effect == EFFECT_UNSTATED) throw "every row states what it writes";
    const std::size_t blank = written.pattern.find(' ');
    const std::string_view words[2] = {
        written.pattern.substr(0, blank),
        blank == std::string_view::npos ? std::string_view{} : written.pattern.substr(blank + 1)};
    if (words[0].size() > 16 || words[1].size() > 16) throw "pattern wider than 16 bits";
    const bool twoWords = !words[1].empty();
    instructionInfo row{};
    row.flow = written.flow;
    row.effect = written.effect;
    for (std::size_t i = 0; i < written.mnemonic.size(); ++i)
        row.mnemonic[i] = written.mnemonic[i];
    while (row.numOperands < 3 && written.operands[row.numOperands].letter != '\0')
        ++row.numOperands;
    // The bits of each letter in each word.
    uint16_t dontCare = 0;
    uint16_t letterBits[3][2][2] = {}; // [slot][0: letter, 1: high letter][word]
    for (uint8_t w = 0; w < 2; ++w) {
        const std::size_t width = words[w].size();
        for (std::size_t i = 0; i < width; ++i) {
            const char c = words[w][i];
            const auto bit = static_cast<uint16_t>(1u << (width - 1 - i));
            if (c == '1') {
                if (w == 0)
                    row.opcodeMask |= bit;
                else
                    row.secondFixedBits |= bit;
                if (w == 1) row.secondFixedMask |= bit;
            } else if (c == '0') {
                if (w == 1) row.secondFixedMask |= bit;
            } else if (c == 'x') {
                if (w == 1) throw "the second word has no don't-care bits";
                dontCare |= bit;
            } else {
                int32_t slot = 0;
                int high = 0;
                for (; slot < row.numOperands; ++slot) {
                    if (written.operands[slot].letter == c) break;
                    if (written.operands[slot].highLetter == c) {
                        high = 1;
                        break;
                    }
                }
                if (slot == row.numOperands) throw "a letter of the pattern names no operand";
                letterBits[slot][high][w] |= bit;
            }
        }
    }
    for (int32_t slot = 0; slot < row.numOperands; ++slot) {
        row.operandTypes[slot] = written.operands[slot].type;
        row.operandMasks[slot] =
            static_cast<uint16_t>(letterBits[slot][0][0] | letterBits[slot][1][0]);
        if (!twoWords) {
            if (written.operands[slot].highLetter != '\0') throw "a one-word row has no high parts";
            if (row.operandMasks[slot] == 0) throw "an operand has no bits in the pattern";
            continue;
        }
        // The parts, high part first; each letter's bits lie in one word.
        int32_t part = 0;
        for (int high = 1; high >= 0; --high) {
            const uint16_t first = letterBits[slot][high][0], second = letterBits[slot][high][1];
            if (first != 0 && second != 0) throw "a letter marks bits in both words";
            if (first == 0 && second == 0) {
                if (high == 0 || written.operands[slot].highLetter != '\0')
                    throw "an operand part has no bits";
                continue;
            }
            row.operandParts[slot][part++] = {static_cast<uint8_t>(first != 0 ? 0 : 1),
                                              first != 0 ? first : second};
        }
    }
    if (twoWords && row.secondFixedMask == 0) throw "a second word needs fixed bits";
    if (dontCare != 0) {
        if (row.numOperands == 3) throw "no slot left for the don't-care bits";
        row.operandMasks[row.numOperands] = dontCare;
    }
    if (written.dontCareFill > 0xFFFF) throw "fill wider than 16 bits";
    row.dontCareFill = static_cast<uint16_t>(written.dontCareFill < 0 ? 0 : written.dontCareFill);
    return withRowFacts(row);
}

template <std::size_t N>
consteval std::array<instructionInfo, N> tableFromPatterns(const rowPattern (&written)[N]) {
    std::array<instructionInfo, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = rowFromPattern(written[i]);
    return table;
}

// 12-bit instructions. "tris" stands after "nop", "clrwdt", "option" and "sleep", so it
// keeps only 0x0001 and 0x0005 to 0x0007. "data" covers 14 bits: 0x1000 to 0x3FFF too.
constexpr rowPattern baselineRows[] = {
    {"addwf", "000111dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"andwf", "000101dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"clrf", "0000011fffff", FLOW_NEXT, EFFECT_CLRF, {{'f', REG}}},
    {"clrw", "0000010xxxxx", FLOW_NEXT, EFFECT_W_CLEAR, {}, 0x0000},
    {"comf", "001001dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"decf", "000011dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"decfsz", "001011dfffff", FLOW_SKIP, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"incf", "001010dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"incfsz", "001111dfffff", FLOW_SKIP, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"iorwf", "000100dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"movf", "001000dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"movwf", "0000001fffff", FLOW_NEXT, EFFECT_MOVWF, {{'f', REG}}},
    {"nop", "000000000000", FLOW_NEXT, EFFECT_NONE},
    {"rlf", "001101dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"rrf", "001100dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"subwf", "000010dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"swapf", "001110dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"xorwf", "000110dfffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"bcf", "0100bbbfffff", FLOW_NEXT, EFFECT_BCF, {{'f', REG}, {'b', BIT}}},
    {"bsf", "0101bbbfffff", FLOW_NEXT, EFFECT_BSF, {{'f', REG}, {'b', BIT}}},
    {"btfsc", "0110bbbfffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'b', BIT}}},
    {"btfss", "0111bbbfffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'b', BIT}}},
    {"andlw", "1110kkkkkkkk", FLOW_NEXT, EFFECT_W_AND, {{'k', LIT}}},
    {"call", "1001kkkkkkkk", FLOW_CALL, EFFECT_NONE, {{'k', ABS}}},
    {"clrwdt", "000000000100", FLOW_NEXT, EFFECT_NONE},
    {"goto", "101kkkkkkkkk", FLOW_GOTO, EFFECT_NONE, {{'k', ABS}}},
    {"iorlw", "1101kkkkkkkk", FLOW_NEXT, EFFECT_W_IOR, {{'k', LIT}}},
    {"movlw", "1100kkkkkkkk", FLOW_NEXT, EFFECT_W_LITERAL, {{'k', LIT}}},
    {"option", "000000000010", FLOW_NEXT, EFFECT_NONE},
    {"retlw", "1000kkkkkkkk", FLOW_RETURN, EFFECT_W_LITERAL, {{'k', LIT}}},
    {"sleep", "000000000011", FLOW_NEXT, EFFECT_NONE},
    {"tris", "000000000fff", FLOW_NEXT, EFFECT_NONE, {{'f', REG}}},
    {"xorlw", "1111kkkkkkkk", FLOW_NEXT, EFFECT_W_XOR, {{'k', LIT}}},
    {"data", "kkkkkkkkkkkkkk", FLOW_STOP, EFFECT_NONE, {{'k', RAW}}},
};

// The extended Baseline parts run three instructions more, at words the Baseline set lists
// as data; they stand ahead of the Baseline rows, and "tris" keeps 0x0001 to 0x0007 as it
// does there. "movlb" writes the 3-bit bank number into the BSR.
constexpr rowPattern baselineExtendedOwnRows[] = {
    {"movlb", "000000010kkk", FLOW_NEXT, EFFECT_BSR_LITERAL, {{'k', LIT}}},
    {"return", "000000011110", FLOW_RETURN, EFFECT_NONE},
    {"retfie", "000000011111", FLOW_RETFIE, EFFECT_NONE},
};

// 14-bit instructions. "nop" ignores bits 5 and 6; "tris" follows "nop", "option",
// "clrwdt" and "sleep" and keeps 0x0061 and 0x0065 to 0x0067.
constexpr rowPattern midRangeRows[] = {
    {"addwf", "000111dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"andwf", "000101dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"clrf", "0000011fffffff", FLOW_NEXT, EFFECT_CLRF, {{'f', REG}}},
    {"clrw", "0000010xxxxxxx", FLOW_NEXT, EFFECT_W_CLEAR, {}, 0x0003},
    {"comf", "001001dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"decf", "000011dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"decfsz", "001011dfffffff", FLOW_SKIP, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"incf", "001010dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"incfsz", "001111dfffffff", FLOW_SKIP, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"iorwf", "000100dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"movf", "001000dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"movwf", "0000001fffffff", FLOW_NEXT, EFFECT_MOVWF, {{'f', REG}}},
    {"nop", "0000000xx00000", FLOW_NEXT, EFFECT_NONE, {}, 0x0000},
    {"option", "00000001100010", FLOW_NEXT, EFFECT_NONE},
    {"rlf", "001101dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"rrf", "001100dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"subwf", "000010dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"swapf", "001110dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"xorwf", "000110dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"bcf", "0100bbbfffffff", FLOW_NEXT, EFFECT_BCF, {{'f', REG}, {'b', BIT}}},
    {"bsf", "0101bbbfffffff", FLOW_NEXT, EFFECT_BSF, {{'f', REG}, {'b', BIT}}},
    {"btfsc", "0110bbbfffffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'b', BIT}}},
    {"btfss", "0111bbbfffffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'b', BIT}}},
    {"addlw", "11111xkkkkkkkk", FLOW_NEXT, EFFECT_W_UNKNOWN, {{'k', LIT}}, 0x0000},
    {"andlw", "111001kkkkkkkk", FLOW_NEXT, EFFECT_W_AND, {{'k', LIT}}},
    {"call", "100kkkkkkkkkkk", FLOW_CALL, EFFECT_NONE, {{'k', ABS}}},
    {"clrwdt", "00000001100100", FLOW_NEXT, EFFECT_NONE},
    {"goto", "101kkkkkkkkkkk", FLOW_GOTO, EFFECT_NONE, {{'k', ABS}}},
    {"iorlw", "111000kkkkkkkk", FLOW_NEXT, EFFECT_W_IOR, {{'k', LIT}}},
    {"movlw", "1100xxkkkkkkkk", FLOW_NEXT, EFFECT_W_LITERAL, {{'k', LIT}}, 0x0000},
    {"retfie", "00000000001001", FLOW_RETFIE, EFFECT_NONE},
    {"retlw", "1101xxkkkkkkkk", FLOW_RETURN, EFFECT_W_LITERAL, {{'k', LIT}}, 0x0000},
    {"return", "00000000001000", FLOW_RETURN, EFFECT_NONE},
    {"sleep", "00000001100011", FLOW_NEXT, EFFECT_NONE},
    {"tris", "00000001100fff", FLOW_NEXT, EFFECT_NONE, {{'f', REG}}},
    {"sublw", "11110xkkkkkkkk", FLOW_NEXT, EFFECT_W_UNKNOWN, {{'k', LIT}}, 0x0000},
    {"xorlw", "111010kkkkkkkk", FLOW_NEXT, EFFECT_W_XOR, {{'k', LIT}}},
    {"data", "kkkkkkkkkkkkkk", FLOW_STOP, EFFECT_NONE, {{'k', RAW}}},
};

// The Enhanced Mid-Range's own rows stand ahead of the Mid-Range rows, so they win over
// Mid-Range rows whose don't-care bits cover the same words ("movlb" over "nop",
// "addfsr"/"movlp"/"bra" over "movlw", the indexed "moviw"/"movwi" over "addlw", ...).
constexpr rowPattern enhancedOwnRows[] = {
    {"addwfc", "111101dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"subwfb", "111011dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"lslf", "110101dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"lsrf", "110110dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"asrf", "110111dfffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}}},
    {"movlb", "000000001kkkkk", FLOW_NEXT, EFFECT_BSR_LITERAL, {{'k', LIT}}},
    {"movlp", "1100011kkkkkkk", FLOW_NEXT, EFFECT_PCLATH_LITERAL, {{'k', LIT}}},
    {"bra", "11001kkkkkkkkk", FLOW_JUMP, EFFECT_NONE, {{'k', REL}}},
    {"brw", "00000000001011", FLOW_COMPUTED_JUMP, EFFECT_NONE},
    {"callw", "00000000001010", FLOW_COMPUTED_CALL, EFFECT_NONE},
    {"addfsr", "1100010nkkkkkk", FLOW_NEXT, EFFECT_FSR, {{'n', FSR}, {'k', SLIT}}},
    {"moviw", "00000000010nmm", FLOW_NEXT, EFFECT_W_UNKNOWN, {{'n', INDF}, {'m', INC}}},
    {"moviw", "1111110nkkkkkk", FLOW_NEXT, EFFECT_W_UNKNOWN, {{'n', INDF}, {'k', SLIT}}},
    {"movwi", "00000000011nmm", FLOW_NEXT, EFFECT_INDIRECT, {{'n', INDF}, {'m', INC}}},
    {"movwi", "1111111nkkkkkk", FLOW_NEXT, EFFECT_INDIRECT, {{'n', INDF}, {'k', SLIT}}},
    {"reset", "00000000000001", FLOW_RESET, EFFECT_NONE},
};

// The parts with 64 banks (a 6-bit BSR) encode "movlb" as 00 0001 01kk kkkk; their data
// sheets list no instruction at the 32-bank encoding 0x0020 to 0x003F, which the Mid-Range
// rows then take ("nop" 0x0020, "data" the rest). Standing among the Enhanced rows, this
// "movlb" comes ahead of "clrw", which keeps 0x0100 to 0x013F.
constexpr rowPattern movlb64Row = {
    "movlb", "00000101kkkkkk", FLOW_NEXT, EFFECT_BSR_LITERAL, {{'k', LIT}}};

// 16-bit instructions, the standard PIC18 set. A second word alone (1111 xxxx xxxx xxxx)
// is data: the part runs it as a nop, but "nop" assembles to 0x0000. Four instructions take
// two words; the second word of each begins with 1111, and its other fixed bits are those
// gpasm writes (lfsr bits 11 to 8 are 0). No row has don't-care bits.
constexpr rowPattern pic18Rows[] = {
    {"addwf", "001001daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"addwfc", "001000daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"andwf", "000101daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"clrf", "0110101affffffff", FLOW_NEXT, EFFECT_CLRF, {{'f', REG}, {'a', ACC}}},
    {"comf", "000111daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"cpfseq", "0110001affffffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'a', ACC}}},
    {"cpfsgt", "0110010affffffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'a', ACC}}},
    {"cpfslt", "0110000affffffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'a', ACC}}},
    {"decf", "000001daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"decfsz", "001011daffffffff", FLOW_SKIP, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"dcfsnz", "010011daffffffff", FLOW_SKIP, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"incf", "001010daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"incfsz", "001111daffffffff", FLOW_SKIP, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"infsnz", "010010daffffffff", FLOW_SKIP, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"iorwf", "000100daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"movf", "010100daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"movwf", "0110111affffffff", FLOW_NEXT, EFFECT_MOVWF, {{'f', REG}, {'a', ACC}}},
    {"mulwf", "0000001affffffff", FLOW_NEXT, EFFECT_NONE, {{'f', REG}, {'a', ACC}}},
    {"negf", "0110110affffffff", FLOW_NEXT, EFFECT_FILE, {{'f', REG}, {'a', ACC}}},
    {"rlcf", "001101daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"rlncf", "010001daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"rrcf", "001100daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"rrncf", "010000daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"setf", "0110100affffffff", FLOW_NEXT, EFFECT_SETF, {{'f', REG}, {'a', ACC}}},
    {"subfwb", "010101daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"subwf", "010111daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"subwfb", "010110daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"swapf", "001110daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"tstfsz", "0110011affffffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'a', ACC}}},
    {"xorwf", "000110daffffffff", FLOW_NEXT, EFFECT_RESULT, {{'f', REG}, {'d', DEST}, {'a', ACC}}},
    {"movff",
     "1100ssssssssssss 1111dddddddddddd",
     FLOW_NEXT,
     EFFECT_FULL_DEST,
     {{'s', FREG}, {'d', FDEST}}},
    {"bcf", "1001bbbaffffffff", FLOW_NEXT, EFFECT_BCF, {{'f', REG}, {'b', BIT}, {'a', ACC}}},
    {"bsf", "1000bbbaffffffff", FLOW_NEXT, EFFECT_BSF, {{'f', REG}, {'b', BIT}, {'a', ACC}}},
    {"btfsc", "1011bbbaffffffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'b', BIT}, {'a', ACC}}},
    {"btfss", "1010bbbaffffffff", FLOW_SKIP, EFFECT_NONE, {{'f', REG}, {'b', BIT}, {'a', ACC}}},
    {"btg", "0111bbbaffffffff", FLOW_NEXT, EFFECT_BTG, {{'f', REG}, {'b', BIT}, {'a', ACC}}},
    {"bc", "11100010nnnnnnnn", FLOW_BRANCH, EFFECT_NONE, {{'n', REL}}},
    {"bn", "11100110nnnnnnnn", FLOW_BRANCH, EFFECT_NONE, {{'n', REL}}},
    {"bnc", "11100011nnnnnnnn", FLOW_BRANCH, EFFECT_NONE, {{'n', REL}}},
    {"bnn", "11100111nnnnnnnn", FLOW_BRANCH, EFFECT_NONE, {{'n', REL}}},
    {"bnov", "11100101nnnnnnnn", FLOW_BRANCH, EFFECT_NONE, {{'n', REL}}},
    {"bnz", "11100001nnnnnnnn", FLOW_BRANCH, EFFECT_NONE, {{'n', REL}}},
    {"bov", "11100100nnnnnnnn", FLOW_BRANCH, EFFECT_NONE, {{'n', REL}}},
    {"bra", "11010nnnnnnnnnnn", FLOW_JUMP, EFFECT_NONE, {{'n', REL}}},
    {"bz", "11100000nnnnnnnn", FLOW_BRANCH, EFFECT_NONE, {{'n', REL}}},
    {"call",
     "1110110skkkkkkkk 1111KKKKKKKKKKKK",
     FLOW_CALL,
     EFFECT_NONE,
     {{'k', ABS, 'K'}, {'s', FAST}}},
    {"clrwdt", "0000000000000100", FLOW_NEXT, EFFECT_NONE},
    {"daw", "0000000000000111", FLOW_NEXT, EFFECT_W_UNKNOWN},
    {"goto", "11101111kkkkkkkk 1111KKKKKKKKKKKK", FLOW_GOTO, EFFECT_NONE, {{'k', ABS, 'K'}}},
    {"nop", "0000000000000000", FLOW_NEXT, EFFECT_NONE},
    {"pop", "0000000000000110", FLOW_NEXT, EFFECT_NONE},
    {"push", "0000000000000101", FLOW_NEXT, EFFECT_NONE},
    {"rcall", "11011nnnnnnnnnnn", FLOW_RCALL, EFFECT_NONE, {{'n', REL}}},
    {"reset", "0000000011111111", FLOW_RESET, EFFECT_NONE},
    {"retfie", "000000000001000s", FLOW_RETFIE, EFFECT_NONE, {{'s', FAST}}},
    {"retlw", "00001100kkkkkkkk", FLOW_RETURN, EFFECT_W_LITERAL, {{'k', LIT}}},
    {"return", "000000000001001s", FLOW_RETURN, EFFECT_NONE, {{'s', FAST}}},
    {"sleep", "0000000000000011", FLOW_NEXT, EFFECT_NONE},
    {"addlw", "00001111kkkkkkkk", FLOW_NEXT, EFFECT_W_UNKNOWN, {{'k', LIT}}},
    {"andlw", "00001011kkkkkkkk", FLOW_NEXT, EFFECT_W_AND, {{'k', LIT}}},
    {"iorlw", "00001001kkkkkkkk", FLOW_NEXT, EFFECT_W_IOR, {{'k', LIT}}},
    {"lfsr",
     "1110111000ffKKKK 11110000kkkkkkkk",
     FLOW_NEXT,
     EFFECT_FSR,
     {{'f', FSRN}, {'k', LIT, 'K'}}},
    {"movlb", "000000010000kkkk", FLOW_NEXT, EFFECT_BSR_LITERAL, {{'k', LIT}}},
    {"movlw", "00001110kkkkkkkk", FLOW_NEXT, EFFECT_W_LITERAL, {{'k', LIT}}},
    {"mullw", "00001101kkkkkkkk", FLOW_NEXT, EFFECT_NONE, {{'k', LIT}}},
    {"sublw", "00001000kkkkkkkk", FLOW_NEXT, EFFECT_W_UNKNOWN, {{'k', LIT}}},
    {"xorlw", "00001010kkkkkkkk", FLOW_NEXT, EFFECT_W_XOR, {{'k', LIT}}},
    {"tblrd*", "0000000000001000", FLOW_NEXT, EFFECT_NONE},
    {"tblrd*+", "0000000000001001", FLOW_NEXT, EFFECT_NONE},
    {"tblrd*-", "0000000000001010", FLOW_NEXT, EFFECT_NONE},
    {"tblrd+*", "0000000000001011", FLOW_NEXT, EFFECT_NONE},
    {"tblwt*", "0000000000001100", FLOW_NEXT, EFFECT_NONE},
    {"tblwt*+", "0000000000001101", FLOW_NEXT, EFFECT_NONE},
    {"tblwt*-", "0000000000001110", FLOW_NEXT, EFFECT_NONE},
    {"tblwt+*", "0000000000001111", FLOW_NEXT, EFFECT_NONE},
    {"data", "kkkkkkkkkkkkkkkk", FLOW_STOP, EFFECT_NONE, {{'k', RAW}}},
};

// The extended set's own instructions. addulnk and subulnk are addfsr and subfsr with FSR 3,
// so they stand ahead of them.
constexpr rowPattern pic18ExtendedOwnRows[] = {
    {"addulnk", "1110100011kkkkkk", FLOW_NEXT, EFFECT_FSR, {{'k', LIT}}},
    {"subulnk", "1110100111kkkkkk", FLOW_NEXT, EFFECT_FSR, {{'k', LIT}}},
    {"addfsr", "11101000ffkkkkkk", FLOW_NEXT, EFFECT_FSR, {{'f', FSRN}, {'k', LIT}}},
    {"subfsr", "11101001ffkkkkkk", FLOW_NEXT, EFFECT_FSR, {{'f', FSRN}, {'k', LIT}}},
    {"pushl", "11101010kkkkkkkk", FLOW_NEXT, EFFECT_INDIRECT, {{'k', LIT}}},
    {"callw", "0000000000010100", FLOW_COMPUTED_CALL, EFFECT_NONE},
    {"movsf",
     "111010110zzzzzzz 1111dddddddddddd",
     FLOW_NEXT,
     EFFECT_FULL_DEST,
     {{'z', OFS}, {'d', FDEST}}},
    {"movss",
     "111010111zzzzzzz 111100000ddddddd",
     FLOW_NEXT,
     EFFECT_INDIRECT,
     {{'z', OFS}, {'d', OFS}}},
};

constexpr std::array<instructionInfo, 34> baseline = tableFromPatterns(baselineRows);
constexpr std::array<instructionInfo, 38> midRange = tableFromPatterns(midRangeRows);
constexpr std::array<instructionInfo, 3> baselineExtendedOwn =
    tableFromPatterns(baselineExtendedOwnRows);
constexpr std::array<instructionInfo, 16> enhancedOwn = tableFromPatterns(enhancedOwnRows);
constexpr std::array<instructionInfo, 76> pic18 = tableFromPatterns(pic18Rows);
constexpr std::array<instructionInfo, 8> pic18ExtendedOwn = tableFromPatterns(pic18ExtendedOwnRows);

constexpr bool hasAccessOperand(const instructionInfo &row) {
    for (int32_t i = 0; i < row.numOperands; ++i)
        if (row.operandTypes[i] == OPERAND_ACCESS) return true;
    return false;
}

template <std::size_t N>
constexpr std::size_t countAccessRows(const std::array<instructionInfo, N> &table) {
    std::size_t n = 0;
    for (const instructionInfo &row : table)
        n += hasAccessOperand(row) ? 1 : 0;
    return n;
}

// With the extended set enabled, a byte or bit instruction with a = 0 and f at most 0x5F
// addresses FSR2 + f: the indexed literal offset form, "addwf [0x10], W". The words are
// those of the standard rows; each such row gets an indexed twin in which the access bit,
// its last operand, is a fixed 0 and f an FSR2 offset below 0x60.
constexpr instructionInfo indexedForm(instructionInfo row) {
    const int32_t last = row.numOperands - 1;
    row.operandMasks[last] = 0;
    row.operandTypes[last] = OPERAND_NONE;
    row.numOperands = last;
    row.operandTypes[0] = OPERAND_FSR2_OFFSET;
    row.operandBound = 0x60;
    return withRowFacts(row);
}

// The extended table: its own rows, the indexed twins, then the standard rows.
consteval std::array<instructionInfo, 119> makePIC18Extended() {
    static_assert(8 + countAccessRows(pic18) + 76 == 119);
    std::array<instructionInfo, 119> table{};
    std::size_t n = 0;
    for (const instructionInfo &row : pic18ExtendedOwn)
        table[n++] = row;
    for (const instructionInfo &row : pic18) {
        if (!hasAccessOperand(row)) continue;
        if (row.operandTypes[0] != OPERAND_REGISTER ||
            row.operandTypes[row.numOperands - 1] != OPERAND_ACCESS)
            throw "the access bit is the last operand of a row whose first is f";
        table[n++] = indexedForm(row);
    }
    for (const instructionInfo &row : pic18)
        table[n++] = row;
    return table;
}

// The Enhanced own rows with the one named like replacement in its place.
consteval std::array<instructionInfo, 16> replacingNamed(std::array<instructionInfo, 16> own,
                                                         const instructionInfo &replacement) {
    int replaced = 0;
    for (instructionInfo &row : own) {
        if (mnemonicText(row) == mnemonicText(replacement)) {
            row = replacement;
            ++replaced;
        }
    }
    if (replaced != 1) throw "exactly one row must carry the replaced mnemonic";
    return own;
}

constexpr std::array<instructionInfo, 16> enhanced64Own =
    replacingNamed(enhancedOwn, rowFromPattern(movlb64Row));

// An Enhanced table: its own 16 rows, the Mid-Range rows, then two blank rows.
consteval std::array<instructionInfo, 56> makeEnhanced(const std::array<instructionInfo, 16> &own) {
    std::array<instructionInfo, 56> table{};
    std::size_t n = 0;
    for (const instructionInfo &row : own)
        table[n++] = row;
    for (const instructionInfo &row : midRange)
        table[n++] = row;
    for (; n < table.size(); ++n)
        table[n] = withRowFacts(instructionInfo{}); // blank: empty mnemonic, every field 0
    return table;
}

// The extended Baseline table: its own 3 rows, then the Baseline rows.
consteval std::array<instructionInfo, 37> makeBaselineExtended() {
    std::array<instructionInfo, 37> table{};
    std::size_t n = 0;
    for (const instructionInfo &row : baselineExtendedOwn)
        table[n++] = row;
    for (const instructionInfo &row : baseline)
        table[n++] = row;
    return table;
}

// ---- Invariants the decoder relies on, proved at compile time ----

constexpr bool isOneRun(uint16_t mask) {
    if (mask == 0) return true;
    while ((mask & 1) == 0)
        mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

// The parts of a two-word row: every operand has a first part and perhaps a second, each
// one run of bits; the parts in the first word make the operand's mask there; in the second
// word the parts and the fixed bits cover all 16 bits once, and the fixed bits begin with
// 1111. A one-word row has no parts and no second word.
constexpr bool partsAreSound(const instructionInfo &row) {
    if (!isTwoWord(row)) {
        for (const auto &parts : row.operandParts)
            for (const operandPart &part : parts)
                if (!(part == operandPart{})) return false;
        return row.secondFixedBits == 0;
    }
    if ((row.secondFixedBits & ~row.secondFixedMask) != 0 ||
        (row.secondFixedMask & 0xF000) != 0xF000 || (row.secondFixedBits & 0xF000) != 0xF000 ||
        row.dontCareMask != 0)
        return false;
    unsigned covered[2] = {row.opcodeMask, row.secondFixedMask};
    for (int32_t i = 0; i < 3; ++i) {
        unsigned firstWordBits = 0;
        for (int p = 0; p < 2; ++p) {
            const operandPart &part = row.operandParts[i][p];
            if (i >= row.numOperands || (p == 1 && part.mask == 0)) {
                if (!(part == operandPart{})) return false;
                continue;
            }
            if (part.mask == 0 || part.word > 1 || !isOneRun(part.mask) ||
                (covered[part.word] & part.mask) != 0)
                return false;
            covered[part.word] |= part.mask;
            if (part.word == 0) firstWordBits |= part.mask;
        }
        if (firstWordBits != row.operandMasks[i]) return false;
    }
    return covered[1] == 0xFFFF;
}

constexpr bool rowIsSound(const instructionInfo &row) {
    if (row.numOperands < 0 || row.numOperands > 3) return false;
    for (int i = 0; i < 3; ++i) {
        uint16_t mask = row.operandMasks[i];
        if ((row.opcodeMask & mask) != 0 || !isOneRun(mask)) return false;
        if (i < row.numOperands) {
            if (mask == 0 && !isTwoWord(row)) return false;
            operandType type = row.operandTypes[i];
            if ((type == OPERAND_RELATIVE_ADDRESS || type == OPERAND_SIGNED_LITERAL) &&
                ((mask & 1) == 0 || isTwoWord(row)))
                return false;
        } else if (row.operandTypes[i] != OPERAND_NONE) {
            return false;
        }
    }
    // A bound limits an operand 0 of the first word.
    if (row.operandBound != 0 &&
        (row.numOperands == 0 || row.operandMasks[0] == 0 || isTwoWord(row)))
        return false;
    // The fill lies in the don't-care bits, and the facts are those of the row.
    return partsAreSound(row) && (row.dontCareFill & ~row.dontCareMask) == 0 &&
           row == withRowFacts(row);
}

template <std::size_t N> constexpr bool allRowsSound(const std::array<instructionInfo, N> &table) {
    for (const instructionInfo &row : table)
        if (!rowIsSound(row)) return false;
    return true;
}

// Every pattern spans the set's width, that of "data" dataWidth, and a two-word pattern
// twice the width with a blank between; a row with don't-care bits states what gpasm writes
// in them, a row without states nothing.
template <std::size_t N>
constexpr bool patternsAreWhole(const rowPattern (&written)[N], std::size_t width,
                                std::size_t dataWidth, bool fillStated) {
    for (const rowPattern &row : written) {
        const std::size_t size = row.pattern.size();
        const bool twoWords = row.pattern.find(' ') != std::string_view::npos;
        if (twoWords ? size != 2 * width + 1 || row.pattern[width] != ' '
                     : size != (row.mnemonic == "data" ? dataWidth : width))
            return false;
        const bool hasDontCare = row.pattern.find('x') != std::string_view::npos;
        if (fillStated && hasDontCare != (row.dontCareFill >= 0)) return false;
    }
    return true;
}

// The last row with a mnemonic is "data": no fixed bits, one raw word over dataMask.
template <std::size_t N>
constexpr bool endsWithCatchAll(const std::array<instructionInfo, N> &table, uint16_t dataMask) {
    std::size_t last = N;
    while (last > 0 && mnemonicText(table[last - 1]).empty())
        --last;
    if (last == 0) return false;
    const instructionInfo &row = table[last - 1];
    return mnemonicText(row) == "data" && row.opcodeMask == 0 && row.numOperands == 1 &&
           row.operandMasks[0] == dataMask && row.operandTypes[0] == OPERAND_RAW_WORD;
}

// Row 16 + i is Mid-Range row i, and two blank rows follow.
constexpr bool holdsMidRangeRows(const std::array<instructionInfo, 56> &table) {
    for (std::size_t i = 0; i < midRange.size(); ++i)
        if (!(table[16 + i] == midRange[i])) return false;
    const instructionInfo blank = withRowFacts(instructionInfo{});
    return table[54] == blank && table[55] == blank;
}

} // namespace

constexpr std::array<instructionInfo, 34> instructionSet_Baseline = baseline;
constexpr std::array<instructionInfo, 38> instructionSet_MidRange = midRange;
constexpr std::array<instructionInfo, 56> instructionSet_MidRange_Enhanced =
    makeEnhanced(enhancedOwn);
constexpr std::array<instructionInfo, 76> instructionSet_PIC18 = pic18;
constexpr std::array<instructionInfo, 56> instructionSet_MidRange_Enhanced64 =
    makeEnhanced(enhanced64Own);
constexpr std::array<instructionInfo, 119> instructionSet_PIC18_Extended = makePIC18Extended();
constexpr std::array<instructionInfo, 37> instructionSet_Baseline_Extended = makeBaselineExtended();

static_assert(patternsAreWhole(baselineRows, 12, 14, true));
static_assert(patternsAreWhole(baselineExtendedOwnRows, 12, 14, true));
static_assert(patternsAreWhole(midRangeRows, 14, 14, true));
static_assert(patternsAreWhole(enhancedOwnRows, 14, 14, true));
static_assert(patternsAreWhole({movlb64Row}, 14, 14, true));
static_assert(patternsAreWhole(pic18Rows, 16, 16, false));
static_assert(patternsAreWhole(pic18ExtendedOwnRows, 16, 16, false));

static_assert(allRowsSound(instructionSet_Baseline));
static_assert(allRowsSound(instructionSet_MidRange));
static_assert(allRowsSound(instructionSet_MidRange_Enhanced));
static_assert(allRowsSound(instructionSet_MidRange_Enhanced64));
static_assert(allRowsSound(instructionSet_PIC18));
static_assert(allRowsSound(instructionSet_PIC18_Extended));
static_assert(allRowsSound(instructionSet_Baseline_Extended));

namespace {

constexpr bool hasOperandOfType(const instructionInfo &row, int32_t i, operandType type) {
    return i < row.numOperands && row.operandTypes[i] == type;
}

// Every row with a mnemonic states its flow and what it writes, a blank row neither; and the
// operands the trace reads for them are where it reads them: the target of a goto or call,
// the offset of a relative branch, the file register (or FSR2 offset) as operand 0 of a write,
// the bit as operand 1 of a bit write, the literal of a literal write.
constexpr bool flowFactsStated(const instructionInfo &row) {
    if (mnemonicText(row).empty())
        return row.flow == FLOW_UNSTATED && row.effect == EFFECT_UNSTATED;
    if (row.flow == FLOW_UNSTATED || row.effect == EFFECT_UNSTATED) return false;
    switch (row.flow) {
    case FLOW_GOTO:
    case FLOW_CALL:
        if (!hasOperandOfType(row, 0, OPERAND_ABSOLUTE_ADDRESS)) return false;
        break;
    case FLOW_BRANCH:
    case FLOW_JUMP:
    case FLOW_RCALL:
        if (!hasOperandOfType(row, 0, OPERAND_RELATIVE_ADDRESS)) return false;
        break;
    default:
        break;
    }
    const bool fileOperand =
        hasOperandOfType(row, 0, OPERAND_REGISTER) || hasOperandOfType(row, 0, OPERAND_FSR2_OFFSET);
    switch (row.effect) {
    case EFFECT_RESULT:
    case EFFECT_FILE:
    case EFFECT_MOVWF:
    case EFFECT_CLRF:
    case EFFECT_SETF:
        return fileOperand;
    case EFFECT_BSF:
    case EFFECT_BCF:
    case EFFECT_BTG:
        return fileOperand && hasOperandOfType(row, 1, OPERAND_BIT);
    case EFFECT_W_LITERAL:
    case EFFECT_W_AND:
    case EFFECT_W_IOR:
    case EFFECT_W_XOR:
    case EFFECT_PCLATH_LITERAL:
    case EFFECT_BSR_LITERAL:
        return hasOperandOfType(row, 0, OPERAND_LITERAL);
    case EFFECT_FULL_DEST:
        return hasOperandOfType(row, 1, OPERAND_FULL_DESTINATION);
    default:
        return true;
    }
}

template <std::size_t N>
constexpr bool allFlowFactsStated(const std::array<instructionInfo, N> &table) {
    for (const instructionInfo &row : table)
        if (!flowFactsStated(row)) return false;
    return true;
}

} // namespace

static_assert(allFlowFactsStated(instructionSet_Baseline));
static_assert(allFlowFactsStated(instructionSet_MidRange));
static_assert(allFlowFactsStated(instructionSet_MidRange_Enhanced));
static_assert(allFlowFactsStated(instructionSet_MidRange_Enhanced64));
static_assert(allFlowFactsStated(instructionSet_PIC18));
static_assert(allFlowFactsStated(instructionSet_PIC18_Extended));

static_assert(endsWithCatchAll(instructionSet_Baseline, 0x3FFF));
static_assert(endsWithCatchAll(instructionSet_MidRange, 0x3FFF));
static_assert(endsWithCatchAll(instructionSet_MidRange_Enhanced, 0x3FFF));
static_assert(endsWithCatchAll(instructionSet_MidRange_Enhanced64, 0x3FFF));
static_assert(endsWithCatchAll(instructionSet_PIC18, 0xFFFF));
static_assert(endsWithCatchAll(instructionSet_PIC18_Extended, 0xFFFF));
static_assert(endsWithCatchAll(instructionSet_Baseline_Extended, 0x3FFF));

static_assert(holdsMidRangeRows(instructionSet_MidRange_Enhanced),
              "Enhanced row 16 + i must be Mid-Range row i, followed by two blank rows");
static_assert(holdsMidRangeRows(instructionSet_MidRange_Enhanced64),
              "64-bank Enhanced row 16 + i must be Mid-Range row i, followed by two blank rows");
static_assert(
    [] {
        int differing = 0;
        for (std::size_t i = 0; i < 16; ++i)
            if (!(instructionSet_MidRange_Enhanced[i] == instructionSet_MidRange_Enhanced64[i]))
                differing +=
                    mnemonicText(instructionSet_MidRange_Enhanced64[i]) == "movlb" ? 1 : 100;
        return differing == 1;
    }(),
    "the 64-bank Enhanced table differs from the Enhanced table in its movlb row alone");

static_assert(
    [] {
        for (std::size_t i = 0; i < instructionSet_PIC18.size(); ++i)
            if (!(instructionSet_PIC18_Extended[119 - 76 + i] == instructionSet_PIC18[i]))
                return false;
        return true;
    }(),
    "the extended PIC18 table ends with the standard rows");

static_assert(
    [] {
        for (std::size_t i = 0; i < instructionSet_Baseline.size(); ++i)
            if (!(instructionSet_Baseline_Extended[3 + i] == instructionSet_Baseline[i]))
                return false;
        return true;
    }(),
    "the extended Baseline table ends with the Baseline rows");

// Exactly movff, call, goto and lfsr take two words in the standard set, and movsf and
// movss join them in the extended set.
template <std::size_t N>
constexpr int countTwoWordRows(const std::array<instructionInfo, N> &table) {
    int n = 0;
    for (const instructionInfo &row : table)
        n += isTwoWord(row) ? 1 : 0;
    return n;
}
static_assert(countTwoWordRows(instructionSet_PIC18) == 4);
static_assert(countTwoWordRows(instructionSet_PIC18_Extended) == 6);
static_assert(countTwoWordRows(instructionSet_MidRange_Enhanced) == 0);

namespace {

// Neither the fixed bits nor any mask of a row reaches bit 14 or 15.
template <std::size_t N>
constexpr bool coversIndexedWordsOnly(const std::array<instructionInfo, N> &table) {
    for (const instructionInfo &row : table) {
        if ((row.opcodeMask | operandBits(row)) >= indexedWords) return false;
    }
    return true;
}

static_assert(coversIndexedWordsOnly(instructionSet_Baseline));
static_assert(coversIndexedWordsOnly(instructionSet_MidRange));
static_assert(coversIndexedWordsOnly(instructionSet_MidRange_Enhanced));
static_assert(coversIndexedWordsOnly(instructionSet_MidRange_Enhanced64));
static_assert(coversIndexedWordsOnly(instructionSet_Baseline_Extended));

// The first row each word below indexedWords matches. The words a row matches are its fixed
// bits with every choice of its operand bits; the rows are entered from the last to the
// first, so that a word keeps the first row that matches it. The catch-all "data" matches
// every one of them, so each entry names a row.
// A row with a bound takes only the words its bound lets through.
template <std::size_t Words = indexedWords, std::size_t N>
constexpr std::array<uint8_t, Words> firstMatches(const std::array<instructionInfo, N> &table) {
    static_assert(N <= UINT8_MAX, "a row index must fit in a byte");
    std::array<uint8_t, Words> rows{};
    for (std::size_t i = N; i-- > 0;) {
        const unsigned choices = operandBits(table[i]);
        const bool bounded = table[i].operandBound != 0;
        unsigned choice = 0;
        do {
            const unsigned word = table[i].opcodeMask | choice;
            if (!bounded || rowMatches(table[i], static_cast<uint16_t>(word)))
                rows[word] = static_cast<uint8_t>(i);
            choice = (choice - choices) & choices; // the next choice, 0 after the last
        } while (choice != 0);
    }
    return rows;
}

constexpr std::array<uint8_t, indexedWords> baselineFirstMatches =
    firstMatches(instructionSet_Baseline);
constexpr std::array<uint8_t, indexedWords> midRangeFirstMatches =
    firstMatches(instructionSet_MidRange);
constexpr std::array<uint8_t, indexedWords> enhancedFirstMatches =
    firstMatches(instructionSet_MidRange_Enhanced);
constexpr std::array<uint8_t, indexedWords> enhanced64FirstMatches =
    firstMatches(instructionSet_MidRange_Enhanced64);
constexpr std::array<uint8_t, indexedWords> baselineExtendedFirstMatches =
    firstMatches(instructionSet_Baseline_Extended);
constexpr std::array<uint8_t, indexedWords16> pic18FirstMatches =
    firstMatches<indexedWords16>(instructionSet_PIC18);
constexpr std::array<uint8_t, indexedWords16> pic18ExtendedFirstMatches =
    firstMatches<indexedWords16>(instructionSet_PIC18_Extended);

// True when some word matches row i and no row ahead of it: first match can reach the row.
template <std::size_t N>
constexpr bool isReached(const std::array<instructionInfo, N> &table, std::size_t i) {
    const unsigned choices = operandBits(table[i]);
    unsigned choice = 0;
    do {
        const auto word = static_cast<uint16_t>(table[i].opcodeMask | choice);
        std::size_t ahead = 0;
        while (ahead < i && !rowMatches(table[ahead], word))
            ++ahead;
        if (ahead == i && rowMatches(table[i], word)) return true;
        choice = (choice - choices) & choices;
    } while (choice != 0);
    return false;
}

// Each row with a mnemonic is the first match of some word, a blank row of none; except,
// the one row that first match never reaches.
template <std::size_t N>
constexpr bool everyNamedRowReached(const std::array<instructionInfo, N> &table,
                                    std::size_t except = N) {
    for (std::size_t i = 0; i < N; ++i)
        if (isReached(table, i) != (!mnemonicText(table[i]).empty() && i != except)) return false;
    return true;
}

static_assert(everyNamedRowReached(instructionSet_Baseline));
static_assert(everyNamedRowReached(instructionSet_MidRange));
static_assert(everyNamedRowReached(instructionSet_MidRange_Enhanced));
static_assert(everyNamedRowReached(instructionSet_MidRange_Enhanced64));
static_assert(everyNamedRowReached(instructionSet_PIC18));
static_assert(everyNamedRowReached(instructionSet_PIC18_Extended));
static_assert(everyNamedRowReached(instructionSet_Baseline_Extended));

// The word gpasm writes for a word's line lists as the same row again, with the same
// operands: the fill chooses words the rows ahead do not take.
template <std::size_t N>
constexpr bool fillKeepsTheRow(const std::array<instructionInfo, N> &table,
                               const std::array<uint8_t, indexedWords> &first) {
    for (std::size_t i = 0; i < N; ++i) {
        const instructionInfo &row = table[i];
        if (row.dontCareMask == 0) continue; // gpasm writes the very word
        const unsigned choices = operandBits(row);
        unsigned choice = 0;
        do {
            const auto word = static_cast<uint16_t>(row.opcodeMask | choice);
            if (first[word] == i && first[assembledWord(row, word)] != i) return false;
            choice = (choice - choices) & choices;
        } while (choice != 0);
    }
    return true;
}

static_assert(fillKeepsTheRow(instructionSet_Baseline, baselineFirstMatches));
static_assert(fillKeepsTheRow(instructionSet_MidRange, midRangeFirstMatches));
static_assert(fillKeepsTheRow(instructionSet_MidRange_Enhanced, enhancedFirstMatches));
static_assert(fillKeepsTheRow(instructionSet_MidRange_Enhanced64, enhanced64FirstMatches));
static_assert(fillKeepsTheRow(instructionSet_Baseline_Extended, baselineExtendedFirstMatches));

} // namespace

// PIC18 program memory ends at 2 MB; the ID locations start there, then the configuration
// bytes (0x300000) and the EEPROM (0xF00000).
constexpr uint32_t pic18ByteDataFrom = 0x200000;

constexpr std::array<instructionSetInfo, 7> allInstructionSets = {{
    {instructionSet_Baseline.data(), static_cast<int32_t>(instructionSet_Baseline.size()),
     baselineFirstMatches.data(), indexedWords, 1, 0, 0x10000},
    {instructionSet_MidRange.data(), static_cast<int32_t>(instructionSet_MidRange.size()),
     midRangeFirstMatches.data(), indexedWords, 1, 0, 0x10000},
    {instructionSet_MidRange_Enhanced.data(),
     static_cast<int32_t>(instructionSet_MidRange_Enhanced.size()), enhancedFirstMatches.data(),
     indexedWords, 1, 0, 0x10000},
    {instructionSet_PIC18.data(), static_cast<int32_t>(instructionSet_PIC18.size()),
     pic18FirstMatches.data(), indexedWords16, 2, pic18ByteDataFrom, pic18ByteDataFrom / 2},
    {instructionSet_MidRange_Enhanced64.data(),
     static_cast<int32_t>(instructionSet_MidRange_Enhanced64.size()), enhanced64FirstMatches.data(),
     indexedWords, 1, 0, 0x10000},
    {instructionSet_PIC18_Extended.data(),
     static_cast<int32_t>(instructionSet_PIC18_Extended.size()), pic18ExtendedFirstMatches.data(),
     indexedWords16, 2, pic18ByteDataFrom, pic18ByteDataFrom / 2},
    {instructionSet_Baseline_Extended.data(),
     static_cast<int32_t>(instructionSet_Baseline_Extended.size()),
     baselineExtendedFirstMatches.data(), indexedWords, 1, 0, 0x10000},
}};

constexpr instructionInfo byteDataRow =
    rowFromPattern({"db", "kkkkkkkk", FLOW_STOP, EFFECT_NONE, {{'k', RAWB}}});
static_assert(rowIsSound(byteDataRow) && byteDataRow.operandMasks[0] == 0xFF);

static_assert(allInstructionSets[PIC_BASELINE].numInstructions == 34);
static_assert(allInstructionSets[PIC_MIDRANGE].numInstructions == 38);
static_assert(allInstructionSets[PIC_MIDRANGE_ENHANCED].numInstructions == 56);
static_assert(allInstructionSets[PIC_PIC18].numInstructions == 76);
static_assert(allInstructionSets[PIC_MIDRANGE_ENHANCED64].numInstructions == 56);
static_assert(allInstructionSets[PIC_PIC18_EXTENDED].numInstructions == 119);
static_assert(allInstructionSets[PIC_BASELINE_EXTENDED].numInstructions == 37);
