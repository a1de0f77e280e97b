// The four instruction-set tables: everything Kestavo knows about PIC encodings.
//
// The decoder takes the first row, in table order, whose fixed bits equal the word once
// all three operand masks are cleared. So the order is part of the data: specific
// encodings stand ahead of general rows whose operand or don't-care bits also cover
// them, and every table ends with the catch-all "data".
#include "pic_instructionset.h"

namespace {

constexpr operandType NONE = OPERAND_NONE;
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

// The mnemonic field holds at most 7 characters; one of exactly 7 has no terminator.
consteval std::array<char, 7> mn(std::string_view text) {
    if (text.size() > 7) throw "mnemonic longer than 7 characters";
    std::array<char, 7> field{};
    for (std::size_t i = 0; i < text.size(); ++i)
        field[i] = text[i];
    return field;
}

// Pattern comments: most significant bit first; A, B, C are operands 0, 1, 2 and x marks
// don't-care bits (a mask beyond numOperands).

// 12-bit instructions. "tris" stands after "nop", "clrwdt", "option" and "sleep", so it
// keeps only 0x0001 and 0x0005 to 0x0007. "data" covers 14 bits: 0x1000 to 0x3FFF too.
constexpr std::array<instructionInfo, 34> baseline = {{
    {mn("addwf"), 0x01C0, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},   //  0 000111BAAAAA
    {mn("andwf"), 0x0140, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},   //  1 000101BAAAAA
    {mn("clrf"), 0x0060, 1, {0x001F, 0x0000, 0x0000}, {REG, NONE, NONE}},    //  2 0000011AAAAA
    {mn("clrw"), 0x0040, 0, {0x001F, 0x0000, 0x0000}, {NONE, NONE, NONE}},   //  3 0000010xxxxx
    {mn("comf"), 0x0240, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},    //  4 001001BAAAAA
    {mn("decf"), 0x00C0, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},    //  5 000011BAAAAA
    {mn("decfsz"), 0x02C0, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},  //  6 001011BAAAAA
    {mn("incf"), 0x0280, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},    //  7 001010BAAAAA
    {mn("incfsz"), 0x03C0, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},  //  8 001111BAAAAA
    {mn("iorwf"), 0x0100, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},   //  9 000100BAAAAA
    {mn("movf"), 0x0200, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},    // 10 001000BAAAAA
    {mn("movwf"), 0x0020, 1, {0x001F, 0x0000, 0x0000}, {REG, NONE, NONE}},   // 11 0000001AAAAA
    {mn("nop"), 0x0000, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},    // 12 000000000000
    {mn("rlf"), 0x0340, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},     // 13 001101BAAAAA
    {mn("rrf"), 0x0300, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},     // 14 001100BAAAAA
    {mn("subwf"), 0x0080, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},   // 15 000010BAAAAA
    {mn("swapf"), 0x0380, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},   // 16 001110BAAAAA
    {mn("xorwf"), 0x0180, 2, {0x001F, 0x0020, 0x0000}, {REG, DEST, NONE}},   // 17 000110BAAAAA
    {mn("bcf"), 0x0400, 2, {0x001F, 0x00E0, 0x0000}, {REG, BIT, NONE}},      // 18 0100BBBAAAAA
    {mn("bsf"), 0x0500, 2, {0x001F, 0x00E0, 0x0000}, {REG, BIT, NONE}},      // 19 0101BBBAAAAA
    {mn("btfsc"), 0x0600, 2, {0x001F, 0x00E0, 0x0000}, {REG, BIT, NONE}},    // 20 0110BBBAAAAA
    {mn("btfss"), 0x0700, 2, {0x001F, 0x00E0, 0x0000}, {REG, BIT, NONE}},    // 21 0111BBBAAAAA
    {mn("andlw"), 0x0E00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},   // 22 1110AAAAAAAA
    {mn("call"), 0x0900, 1, {0x00FF, 0x0000, 0x0000}, {ABS, NONE, NONE}},    // 23 1001AAAAAAAA
    {mn("clrwdt"), 0x0004, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 24 000000000100
    {mn("goto"), 0x0A00, 1, {0x01FF, 0x0000, 0x0000}, {ABS, NONE, NONE}},    // 25 101AAAAAAAAA
    {mn("iorlw"), 0x0D00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},   // 26 1101AAAAAAAA
    {mn("movlw"), 0x0C00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},   // 27 1100AAAAAAAA
    {mn("option"), 0x0002, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 28 000000000010
    {mn("retlw"), 0x0800, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},   // 29 1000AAAAAAAA
    {mn("sleep"), 0x0003, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},  // 30 000000000011
    {mn("tris"), 0x0000, 1, {0x0007, 0x0000, 0x0000}, {REG, NONE, NONE}},    // 31 000000000AAA
    {mn("xorlw"), 0x0F00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},   // 32 1111AAAAAAAA
    {mn("data"), 0x0000, 1, {0x3FFF, 0x0000, 0x0000}, {RAW, NONE, NONE}},    // 33 AAAAAAAAAAAAAA
}};

// 14-bit instructions. "nop" ignores bits 5 and 6; "tris" follows "nop", "option",
// "clrwdt" and "sleep" and keeps 0x0061 and 0x0065 to 0x0067.
constexpr std::array<instructionInfo, 38> midRange = {{
    {mn("addwf"), 0x0700, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},   //  0 000111BAAAAAAA
    {mn("andwf"), 0x0500, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},   //  1 000101BAAAAAAA
    {mn("clrf"), 0x0180, 1, {0x007F, 0x0000, 0x0000}, {REG, NONE, NONE}},    //  2 0000011AAAAAAA
    {mn("clrw"), 0x0100, 0, {0x007F, 0x0000, 0x0000}, {NONE, NONE, NONE}},   //  3 0000010xxxxxxx
    {mn("comf"), 0x0900, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},    //  4 001001BAAAAAAA
    {mn("decf"), 0x0300, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},    //  5 000011BAAAAAAA
    {mn("decfsz"), 0x0B00, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},  //  6 001011BAAAAAAA
    {mn("incf"), 0x0A00, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},    //  7 001010BAAAAAAA
    {mn("incfsz"), 0x0F00, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},  //  8 001111BAAAAAAA
    {mn("iorwf"), 0x0400, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},   //  9 000100BAAAAAAA
    {mn("movf"), 0x0800, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},    // 10 001000BAAAAAAA
    {mn("movwf"), 0x0080, 1, {0x007F, 0x0000, 0x0000}, {REG, NONE, NONE}},   // 11 0000001AAAAAAA
    {mn("nop"), 0x0000, 0, {0x0060, 0x0000, 0x0000}, {NONE, NONE, NONE}},    // 12 0000000xx00000
    {mn("option"), 0x0062, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 13 00000001100010
    {mn("rlf"), 0x0D00, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},     // 14 001101BAAAAAAA
    {mn("rrf"), 0x0C00, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},     // 15 001100BAAAAAAA
    {mn("subwf"), 0x0200, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},   // 16 000010BAAAAAAA
    {mn("swapf"), 0x0E00, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},   // 17 001110BAAAAAAA
    {mn("xorwf"), 0x0600, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},   // 18 000110BAAAAAAA
    {mn("bcf"), 0x1000, 2, {0x007F, 0x0380, 0x0000}, {REG, BIT, NONE}},      // 19 0100BBBAAAAAAA
    {mn("bsf"), 0x1400, 2, {0x007F, 0x0380, 0x0000}, {REG, BIT, NONE}},      // 20 0101BBBAAAAAAA
    {mn("btfsc"), 0x1800, 2, {0x007F, 0x0380, 0x0000}, {REG, BIT, NONE}},    // 21 0110BBBAAAAAAA
    {mn("btfss"), 0x1C00, 2, {0x007F, 0x0380, 0x0000}, {REG, BIT, NONE}},    // 22 0111BBBAAAAAAA
    {mn("addlw"), 0x3E00, 1, {0x00FF, 0x0100, 0x0000}, {LIT, NONE, NONE}},   // 23 11111xAAAAAAAA
    {mn("andlw"), 0x3900, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},   // 24 111001AAAAAAAA
    {mn("call"), 0x2000, 1, {0x07FF, 0x0000, 0x0000}, {ABS, NONE, NONE}},    // 25 100AAAAAAAAAAA
    {mn("clrwdt"), 0x0064, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 26 00000001100100
    {mn("goto"), 0x2800, 1, {0x07FF, 0x0000, 0x0000}, {ABS, NONE, NONE}},    // 27 101AAAAAAAAAAA
    {mn("iorlw"), 0x3800, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},   // 28 111000AAAAAAAA
    {mn("movlw"), 0x3000, 1, {0x00FF, 0x0300, 0x0000}, {LIT, NONE, NONE}},   // 29 1100xxAAAAAAAA
    {mn("retfie"), 0x0009, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 30 00000000001001
    {mn("retlw"), 0x3400, 1, {0x00FF, 0x0300, 0x0000}, {LIT, NONE, NONE}},   // 31 1101xxAAAAAAAA
    {mn("return"), 0x0008, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 32 00000000001000
    {mn("sleep"), 0x0063, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},  // 33 00000001100011
    {mn("tris"), 0x0060, 1, {0x0007, 0x0000, 0x0000}, {REG, NONE, NONE}},    // 34 00000001100AAA
    {mn("sublw"), 0x3C00, 1, {0x00FF, 0x0100, 0x0000}, {LIT, NONE, NONE}},   // 35 11110xAAAAAAAA
    {mn("xorlw"), 0x3A00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},   // 36 111010AAAAAAAA
    {mn("data"), 0x0000, 1, {0x3FFF, 0x0000, 0x0000}, {RAW, NONE, NONE}},    // 37 AAAAAAAAAAAAAA
}};

// The Enhanced Mid-Range's own rows stand ahead of the Mid-Range rows, so they win over
// Mid-Range rows whose don't-care bits cover the same words ("movlb" over "nop",
// "addfsr"/"movlp"/"bra" over "movlw", the indexed "moviw"/"movwi" over "addlw", ...).
constexpr std::array<instructionInfo, 16> enhancedOwn = {{
    {mn("addwfc"), 0x3D00, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}}, //  0 111101BAAAAAAA
    {mn("subwfb"), 0x3B00, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}}, //  1 111011BAAAAAAA
    {mn("lslf"), 0x3500, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},   //  2 110101BAAAAAAA
    {mn("lsrf"), 0x3600, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},   //  3 110110BAAAAAAA
    {mn("asrf"), 0x3700, 2, {0x007F, 0x0080, 0x0000}, {REG, DEST, NONE}},   //  4 110111BAAAAAAA
    {mn("movlb"), 0x0020, 1, {0x001F, 0x0000, 0x0000}, {LIT, NONE, NONE}},  //  5 000000001AAAAA
    {mn("movlp"), 0x3180, 1, {0x007F, 0x0000, 0x0000}, {LIT, NONE, NONE}},  //  6 1100011AAAAAAA
    {mn("bra"), 0x3200, 1, {0x01FF, 0x0000, 0x0000}, {REL, NONE, NONE}},    //  7 11001AAAAAAAAA
    {mn("brw"), 0x000B, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},   //  8 00000000001011
    {mn("callw"), 0x000A, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, //  9 00000000001010
    {mn("addfsr"), 0x3100, 2, {0x0040, 0x003F, 0x0000}, {FSR, SLIT, NONE}}, // 10 1100010ABBBBBB
    {mn("moviw"), 0x0010, 2, {0x0004, 0x0003, 0x0000}, {INDF, INC, NONE}},  // 11 00000000010ABB
    {mn("moviw"), 0x3F00, 2, {0x0040, 0x003F, 0x0000}, {INDF, SLIT, NONE}}, // 12 1111110ABBBBBB
    {mn("movwi"), 0x0018, 2, {0x0004, 0x0003, 0x0000}, {INDF, INC, NONE}},  // 13 00000000011ABB
    {mn("movwi"), 0x3F80, 2, {0x0040, 0x003F, 0x0000}, {INDF, SLIT, NONE}}, // 14 1111111ABBBBBB
    {mn("reset"), 0x0001, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 15 00000000000001
}};

// 16-bit instructions; no command-line name selects this set and the decoder refuses it.
// "retlw" stands twice (row 62 never matches); the second "nop" covers 0xF000 to 0xFFFF.
constexpr std::array<instructionInfo, 74> pic18 = {{
    {mn("addwf"), 0x2400, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},    //  0 001001BCAAAAAAAA
    {mn("addwfc"), 0x2000, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},   //  1 001000BCAAAAAAAA
    {mn("andwf"), 0x1400, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},    //  2 000101BCAAAAAAAA
    {mn("clrf"), 0x6A00, 2, {0x00FF, 0x0100, 0x0000}, {REG, DEST, NONE}},     //  3 0110101BAAAAAAAA
    {mn("comf"), 0x1C00, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},     //  4 000111BCAAAAAAAA
    {mn("cpfseq"), 0x6200, 2, {0x00FF, 0x0100, 0x0000}, {REG, DEST, NONE}},   //  5 0110001BAAAAAAAA
    {mn("cpfsgt"), 0x6400, 2, {0x00FF, 0x0100, 0x0000}, {REG, DEST, NONE}},   //  6 0110010BAAAAAAAA
    {mn("cpfslt"), 0x6000, 2, {0x00FF, 0x0100, 0x0000}, {REG, DEST, NONE}},   //  7 0110000BAAAAAAAA
    {mn("decf"), 0x0400, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},     //  8 000001BCAAAAAAAA
    {mn("decfsz"), 0x2C00, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},   //  9 001011BCAAAAAAAA
    {mn("dcfsnz"), 0x4C00, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},   // 10 010011BCAAAAAAAA
    {mn("incf"), 0x2800, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},     // 11 001010BCAAAAAAAA
    {mn("incfsz"), 0x3C00, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},   // 12 001111BCAAAAAAAA
    {mn("infsnz"), 0x4800, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},   // 13 010010BCAAAAAAAA
    {mn("iorwf"), 0x1000, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},    // 14 000100BCAAAAAAAA
    {mn("movf"), 0x5000, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},     // 15 010100BCAAAAAAAA
    {mn("movwf"), 0x6E00, 2, {0x00FF, 0x0100, 0x0000}, {REG, DEST, NONE}},    // 16 0110111BAAAAAAAA
    {mn("mulwf"), 0x0200, 2, {0x00FF, 0x0100, 0x0000}, {REG, DEST, NONE}},    // 17 0000001BAAAAAAAA
    {mn("negf"), 0x6C00, 2, {0x00FF, 0x0100, 0x0000}, {REG, DEST, NONE}},     // 18 0110110BAAAAAAAA
    {mn("rlcf"), 0x3400, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},     // 19 001101BCAAAAAAAA
    {mn("rlncf"), 0x4400, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},    // 20 010001BCAAAAAAAA
    {mn("rrcf"), 0x3000, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},     // 21 001100BCAAAAAAAA
    {mn("rrncf"), 0x4000, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},    // 22 010000BCAAAAAAAA
    {mn("setf"), 0x6800, 2, {0x00FF, 0x0100, 0x0000}, {REG, DEST, NONE}},     // 23 0110100BAAAAAAAA
    {mn("subfwb"), 0x5400, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},   // 24 010101BCAAAAAAAA
    {mn("subwf"), 0x5C00, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},    // 25 010111BCAAAAAAAA
    {mn("subwfb"), 0x5800, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},   // 26 010110BCAAAAAAAA
    {mn("swapf"), 0x3800, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},    // 27 001110BCAAAAAAAA
    {mn("tstfsz"), 0x6600, 2, {0x00FF, 0x0100, 0x0000}, {REG, DEST, NONE}},   // 28 0110011BAAAAAAAA
    {mn("xorwf"), 0x1800, 3, {0x00FF, 0x0200, 0x0100}, {REG, DEST, DEST}},    // 29 000110BCAAAAAAAA
    {mn("bcf"), 0x9000, 3, {0x00FF, 0x0E00, 0x0100}, {REG, BIT, DEST}},       // 30 1001BBBCAAAAAAAA
    {mn("bsf"), 0x8000, 3, {0x00FF, 0x0E00, 0x0100}, {REG, BIT, DEST}},       // 31 1000BBBCAAAAAAAA
    {mn("btfsc"), 0xB000, 3, {0x00FF, 0x0E00, 0x0100}, {REG, BIT, DEST}},     // 32 1011BBBCAAAAAAAA
    {mn("btfss"), 0xA000, 3, {0x00FF, 0x0E00, 0x0100}, {REG, BIT, DEST}},     // 33 1010BBBCAAAAAAAA
    {mn("btg"), 0x7000, 3, {0x00FF, 0x0E00, 0x0100}, {REG, BIT, DEST}},       // 34 0111BBBCAAAAAAAA
    {mn("bc"), 0xE200, 1, {0x00FF, 0x0000, 0x0000}, {REL, NONE, NONE}},       // 35 11100010AAAAAAAA
    {mn("bn"), 0xE600, 1, {0x00FF, 0x0000, 0x0000}, {REL, NONE, NONE}},       // 36 11100110AAAAAAAA
    {mn("bnc"), 0xE300, 1, {0x00FF, 0x0000, 0x0000}, {REL, NONE, NONE}},      // 37 11100011AAAAAAAA
    {mn("bnn"), 0xE700, 1, {0x00FF, 0x0000, 0x0000}, {REL, NONE, NONE}},      // 38 11100111AAAAAAAA
    {mn("bnov"), 0xE500, 1, {0x00FF, 0x0000, 0x0000}, {REL, NONE, NONE}},     // 39 11100101AAAAAAAA
    {mn("bnz"), 0xE100, 1, {0x00FF, 0x0000, 0x0000}, {REL, NONE, NONE}},      // 40 11100001AAAAAAAA
    {mn("bov"), 0xE400, 1, {0x00FF, 0x0000, 0x0000}, {REL, NONE, NONE}},      // 41 11100100AAAAAAAA
    {mn("bra"), 0xD000, 1, {0x07FF, 0x0000, 0x0000}, {REL, NONE, NONE}},      // 42 11010AAAAAAAAAAA
    {mn("bz"), 0xE000, 1, {0x00FF, 0x0000, 0x0000}, {REL, NONE, NONE}},       // 43 11100000AAAAAAAA
    {mn("clrwdt"), 0x0004, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},  // 44 0000000000000100
    {mn("daw"), 0x0007, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},     // 45 0000000000000111
    {mn("nop"), 0x0000, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},     // 46 0000000000000000
    {mn("nop"), 0xF000, 0, {0x0000, 0x0FFF, 0x0FFF}, {NONE, NONE, NONE}},     // 47 1111xxxxxxxxxxxx
    {mn("pop"), 0x0006, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},     // 48 0000000000000110
    {mn("push"), 0x0005, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},    // 49 0000000000000101
    {mn("rcall"), 0xD800, 1, {0x07FF, 0x0000, 0x0000}, {REL, NONE, NONE}},    // 50 11011AAAAAAAAAAA
    {mn("reset"), 0x00FF, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},   // 51 0000000011111111
    {mn("retfie"), 0x0010, 1, {0x0001, 0x0000, 0x0000}, {DEST, NONE, NONE}},  // 52 000000000001000A
    {mn("retlw"), 0x0C00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 53 00001100AAAAAAAA
    {mn("return"), 0x0012, 1, {0x0001, 0x0000, 0x0000}, {DEST, NONE, NONE}},  // 54 000000000001001A
    {mn("sleep"), 0x0003, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},   // 55 0000000000000011
    {mn("addlw"), 0x0F00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 56 00001111AAAAAAAA
    {mn("andlw"), 0x0B00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 57 00001011AAAAAAAA
    {mn("iorlw"), 0x0900, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 58 00001001AAAAAAAA
    {mn("movlb"), 0x0100, 1, {0x000F, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 59 000000010000AAAA
    {mn("movlw"), 0x0E00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 60 00001110AAAAAAAA
    {mn("mullw"), 0x0D00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 61 00001101AAAAAAAA
    {mn("retlw"), 0x0C00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 62 00001100AAAAAAAA
    {mn("sublw"), 0x0800, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 63 00001000AAAAAAAA
    {mn("xorlw"), 0x0A00, 1, {0x00FF, 0x0000, 0x0000}, {LIT, NONE, NONE}},    // 64 00001010AAAAAAAA
    {mn("tblrd*"), 0x0008, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},  // 65 0000000000001000
    {mn("tblrd*+"), 0x0009, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 66 0000000000001001
    {mn("tblrd*-"), 0x000A, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 67 0000000000001010
    {mn("tblrd+*"), 0x000B, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 68 0000000000001011
    {mn("tblwt*"), 0x000C, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}},  // 69 0000000000001100
    {mn("tblwt*+"), 0x000D, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 70 0000000000001101
    {mn("tblwt*-"), 0x000E, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 71 0000000000001110
    {mn("tblwt+*"), 0x000F, 0, {0x0000, 0x0000, 0x0000}, {NONE, NONE, NONE}}, // 72 0000000000001111
    {mn("data"), 0x0000, 1, {0xFFFF, 0x0000, 0x0000}, {RAW, NONE, NONE}},     // 73 AAAAAAAAAAAAAAAA
}};

// The Enhanced table: its own 16 rows, the Mid-Range rows, then two blank rows.
consteval std::array<instructionInfo, 56> makeEnhanced() {
    std::array<instructionInfo, 56> table{};
    std::size_t n = 0;
    for (const instructionInfo &row : enhancedOwn)
        table[n++] = row;
    for (const instructionInfo &row : midRange)
        table[n++] = row;
    return table; // rows 54 and 55 stay blank: empty mnemonic, every field 0
}

// ---- Invariants the decoder relies on, proved at compile time ----

constexpr bool isOneRun(uint16_t mask) {
    if (mask == 0) return true;
    while ((mask & 1) == 0)
        mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

constexpr bool rowIsSound(const instructionInfo &row) {
    if (row.numOperands < 0 || row.numOperands > 3) return false;
    for (int i = 0; i < 3; ++i) {
        uint16_t mask = row.operandMasks[i];
        if ((row.opcodeMask & mask) != 0 || !isOneRun(mask)) return false;
        if (i < row.numOperands) {
            if (mask == 0) return false;
            operandType type = row.operandTypes[i];
            if ((type == OPERAND_RELATIVE_ADDRESS || type == OPERAND_SIGNED_LITERAL) &&
                (mask & 1) == 0)
                return false;
        } else if (row.operandTypes[i] != OPERAND_NONE) {
            return false;
        }
    }
    return true;
}

constexpr bool rowsEqual(const instructionInfo &a, const instructionInfo &b) {
    return a.mnemonic == b.mnemonic && a.opcodeMask == b.opcodeMask &&
           a.numOperands == b.numOperands && a.operandMasks == b.operandMasks &&
           a.operandTypes == b.operandTypes;
}

template <std::size_t N> constexpr bool allRowsSound(const std::array<instructionInfo, N> &table) {
    for (const instructionInfo &row : table)
        if (!rowIsSound(row)) return false;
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

} // namespace

constexpr std::array<instructionInfo, 34> instructionSet_Baseline = baseline;
constexpr std::array<instructionInfo, 38> instructionSet_MidRange = midRange;
constexpr std::array<instructionInfo, 56> instructionSet_MidRange_Enhanced = makeEnhanced();
constexpr std::array<instructionInfo, 74> instructionSet_PIC18 = pic18;

constexpr std::array<instructionSetInfo, 4> allInstructionSets = {{
    {instructionSet_Baseline.data(), static_cast<int32_t>(instructionSet_Baseline.size())},
    {instructionSet_MidRange.data(), static_cast<int32_t>(instructionSet_MidRange.size())},
    {instructionSet_MidRange_Enhanced.data(),
     static_cast<int32_t>(instructionSet_MidRange_Enhanced.size())},
    {instructionSet_PIC18.data(), static_cast<int32_t>(instructionSet_PIC18.size())},
}};

static_assert(allInstructionSets[PIC_BASELINE].numInstructions == 34);
static_assert(allInstructionSets[PIC_MIDRANGE].numInstructions == 38);
static_assert(allInstructionSets[PIC_MIDRANGE_ENHANCED].numInstructions == 56);
static_assert(allInstructionSets[PIC_PIC18].numInstructions == 74);

static_assert(allRowsSound(instructionSet_Baseline));
static_assert(allRowsSound(instructionSet_MidRange));
static_assert(allRowsSound(enhancedOwn));
static_assert(allRowsSound(instructionSet_PIC18));

static_assert(endsWithCatchAll(instructionSet_Baseline, 0x3FFF));
static_assert(endsWithCatchAll(instructionSet_MidRange, 0x3FFF));
static_assert(endsWithCatchAll(instructionSet_MidRange_Enhanced, 0x3FFF));
static_assert(endsWithCatchAll(instructionSet_PIC18, 0xFFFF));

static_assert(
    [] {
        for (std::size_t i = 0; i < instructionSet_MidRange.size(); ++i)
            if (!rowsEqual(instructionSet_MidRange_Enhanced[16 + i], instructionSet_MidRange[i]))
                return false;
        const instructionInfo blank{};
        return rowsEqual(instructionSet_MidRange_Enhanced[54], blank) &&
               rowsEqual(instructionSet_MidRange_Enhanced[55], blank);
    }(),
    "Enhanced row 16 + i must be Mid-Range row i, followed by two blank rows");

static_assert(mnemonicText(instructionSet_PIC18[66]) == "tblrd*+");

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

// The first row each word below indexedWords matches. The words a row matches are its fixed
// bits with every choice of its operand bits; the rows are entered from the last to the
// first, so that a word keeps the first row that matches it. The catch-all "data" matches
// every one of them, so each entry names a row.
template <std::size_t N>
constexpr std::array<uint8_t, indexedWords> firstMatches(const std::array<instructionInfo, N> &table) {
    static_assert(N <= UINT8_MAX, "a row index must fit in a byte");
    std::array<uint8_t, indexedWords> rows{};
    for (std::size_t i = N; i-- > 0;) {
        const unsigned choices = operandBits(table[i]);
        unsigned choice = 0;
        do {
            rows[table[i].opcodeMask | choice] = static_cast<uint8_t>(i);
            choice = (choice - choices) & choices; // the next choice, 0 after the last
        } while (choice != 0);
    }
    return rows;
}

} // namespace

constexpr std::array<std::array<uint8_t, indexedWords>, 3> firstMatchingRows = {{
    firstMatches(instructionSet_Baseline),
    firstMatches(instructionSet_MidRange),
    firstMatches(instructionSet_MidRange_Enhanced),
}};
