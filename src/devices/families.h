// The device families: one row each, the one place that says what a family is. The command
// line reads -a's names and the usage text's list from it, the device table the family of
// each part, the assembler header its lines, and the names their core registers; the facts
// a program trace needs (vectors, pages, banks) are plain fields.
//
// A family row points at its instruction set by index; the sets know no families or devices.
// Adding a family: a deviceFamily value and its row below, in the enum's order (families.cpp
// checks the table when compiling); its set in src/isa when it runs a new one; and its parts
// in the device table, through the class-to-family map of tools/make_devices.py.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "isa/pic_instructionset.h"

enum class deviceFamily : uint8_t {
    baseline,         // 12-bit words
    baselineExtended, // 12-bit words, and movlb, return and retfie (gpasm's class PIC12E)
    midrange,         // 14-bit words
    enhanced,         // Enhanced Mid-Range, 32 banks: movlb takes 5 bits
    enhanced64,       // Enhanced Mid-Range, 64 banks: movlb takes 6 bits
    pic18,            // 16-bit words; the last value, up to which the table has a row each
};

// What one program address counts.
enum class addressUnit : uint8_t {
    word, // one program word (the 12- and 14-bit families)
    byte, // one byte; a word takes two addresses (PIC18)
};

// How an instruction's file-register operand f, which holds an offset within a bank, gets
// its bank.
enum class bankSelectRule : uint8_t {
    fsrBits,      // Baseline: FSR bits 5 up (as many as the part has banks)
    movlbBsr,     // the BSR, which movlb k writes
    statusRpBits, // Mid-Range: STATUS bits RP0 and RP1
    accessOrBsr,  // PIC18: the access bank when the access bit a is 0, else the BSR's bank
};

// Where a goto or call takes the bits of its target above its page.
enum class pageSelectRule : uint8_t {
    none,         // one page holds the whole program memory (PIC18's goto takes every bit)
    statusPaBits, // Baseline: STATUS bits 5 up; a call reaches only the first half of a page
    pclathBits,   // PCLATH bits 3 up (11-bit page)
};

// A register at a fixed offset in every bank, under the name the device includes give it.
struct coreRegister {
    uint8_t address;
    std::string_view name;
};

// A bit of a core register that every part of the family has.
struct coreBit {
    uint8_t address;
    uint8_t bit;
    std::string_view name;
};

// Bank offsets first to last, both included.
struct offsetRange {
    uint16_t first;
    uint16_t last;
};

// A name that the header ahead of a label-mode listing defines ("INDF0\tequ 0").
struct headerName {
    std::string_view name;
    uint32_t value;
};

// A vector address the family does not have.
inline constexpr uint32_t noVector = UINT32_MAX;

struct familyInfo {
    deviceFamily family;
    std::string_view name;  // the name -a takes for the family's set, and messages use
    std::string_view title; // the usage text's name of the set, as it has always stood there
    int32_t instructionSet; // PIC_BASELINE ... : the set the family's parts run
    // A second set that -a may name for the parts of the family that have it (PIC18's
    // extended instructions; the device table says which parts): its -a name, usage title
    // and set, or an empty name and -1.
    std::string_view extendedName = {};
    std::string_view extendedTitle = {};
    int32_t extendedSet = -1;

    uint8_t wordBits; // bits of a program word
    addressUnit unit; // what a program address counts; vectors and pages count in it

    // Where the core starts after a reset. A Baseline part starts at the last word of its
    // program memory (which holds the oscillator calibration movlw where the part has one)
    // and runs on at 0: resetAtLastWord is then true and resetVector is 0, where the program
    // runs on.
    uint32_t resetVector = 0;
    bool resetAtLastWord = false;
    // The interrupt vectors, in the family's unit: PIC18's high and low priority; noVector
    // where there is none, or where it is not stated here.
    std::array<uint32_t, 2> interruptVectors = {noVector, noVector};

    uint32_t bankSize; // bytes of data memory a bank holds; f is an offset below it
    bankSelectRule bankSelect;
    uint8_t bankSelectBits; // the bits the rule selects the bank with (movlb's operand)
    // Program words a goto reaches in its page (Baseline's call the first half of it); 0: one
    // page holds the whole program memory.
    uint32_t pageSize;
    pageSelectRule pageSelect;
    // Program words the family's addresses reach (its program counter), the whole address
    // space that stands in for a part's program memory where the part is not known.
    uint32_t programWords;

    // The registers the names build in: the same in every bank, by bank offset.
    std::span<const coreRegister> coreRegisters = {};
    std::span<const coreBit> coreBits = {};
    // The bank offsets that are the same register in every bank of every part of the
    // family (a part may share more; the core registers lie among them). PIC18 has none:
    // its access bank reaches the shared registers instead.
    std::span<const offsetRange> mirroredInEveryBank = {};

    // The lines a bare gpasm needs ahead of a label-mode listing, after the processor
    // line, and the names they define.
    std::string_view headerLines;
    std::span<const headerName> headerNames = {};
};

namespace familyData {

// The registers that are the same in every bank of the family, and the bits of them that
// every part of the family has, under the names the device include files give them. The
// rest (Baseline PA0 or GPWUF, Mid-Range T0IF or TMR0IF) differ from part to part and come
// from the device's include. An extended Baseline part has the Baseline core at the same
// offsets; what bank 0 has at 0x01, 0x05 and 0x06 (TMR0 and, on the 16F527, OSCCAL and
// PORTA) is not in every bank: bank 1 has EECON at 0x21, EEDATA at 0x25 and EEADR at 0x26.
inline constexpr coreRegister baselineRegisters[] = {
    {0x00, "INDF"},
    {0x02, "PCL"},
    {0x03, "STATUS"},
    {0x04, "FSR"},
};
inline constexpr coreRegister midRangeRegisters[] = {
    {0x00, "INDF"}, {0x02, "PCL"},    {0x03, "STATUS"},
    {0x04, "FSR"},  {0x0A, "PCLATH"}, {0x0B, "INTCON"},
};
inline constexpr coreRegister enhancedRegisters[] = {
    {0x00, "INDF0"}, {0x01, "INDF1"}, {0x02, "PCL"},    {0x03, "STATUS"},
    {0x04, "FSR0L"}, {0x05, "FSR0H"}, {0x06, "FSR1L"},  {0x07, "FSR1H"},
    {0x08, "BSR"},   {0x09, "WREG"},  {0x0A, "PCLATH"}, {0x0B, "INTCON"},
};

inline constexpr coreBit baselineBits[] = {
    {0x03, 0, "C"}, {0x03, 1, "DC"}, {0x03, 2, "Z"}, {0x03, 3, "NOT_PD"}, {0x03, 4, "NOT_TO"},
};
inline constexpr coreBit midRangeBits[] = {
    {0x03, 0, "C"},      {0x03, 1, "DC"},   {0x03, 2, "Z"},   {0x03, 3, "NOT_PD"},
    {0x03, 4, "NOT_TO"}, {0x03, 5, "RP0"},  {0x03, 6, "RP1"}, {0x03, 7, "IRP"},
    {0x0B, 1, "INTF"},   {0x0B, 4, "INTE"}, {0x0B, 7, "GIE"},
};
inline constexpr coreBit enhancedBits[] = {
    {0x03, 0, "C"},      {0x03, 1, "DC"},   {0x03, 2, "Z"},   {0x03, 3, "NOT_PD"},
    {0x03, 4, "NOT_TO"}, {0x0B, 6, "PEIE"}, {0x0B, 7, "GIE"},
};

// The offsets shared by every bank. Baseline parts share more from part to part (from
// 0x07, 0x08, 0x0A, 0x0C or 0x0D up to 0x0F, as gpasm's Common RAM says; a one-bank part
// everything); the four extended Baseline parts all share 0x0C to 0x0F. Every Enhanced
// Mid-Range part has the common RAM 0x70 to 0x7F.
inline constexpr offsetRange baselineMirrored[] = {{0x00, 0x00}, {0x02, 0x04}};
inline constexpr offsetRange baselineExtendedMirrored[] = {
    {0x00, 0x00}, {0x02, 0x04}, {0x0C, 0x0F}};
inline constexpr offsetRange midRangeMirrored[] = {{0x00, 0x00}, {0x02, 0x04}, {0x0A, 0x0B}};
inline constexpr offsetRange enhancedMirrored[] = {{0x00, 0x0B}, {0x70, 0x7F}};

// What gpasm needs ahead of a listing of each family, the processor line apart.
// Warnings turned off: 205 for org and end in column 1, 220 for configuration, ID and
// EEPROM words beyond program memory, 224 for tris and option (deprecated in the 14-bit
// sets). gpasm reads numbers as hex unless told otherwise, and the listing writes indexes,
// offsets and the --literal-dec literals in decimal. Without the device's include file gpasm
// knows no register names: the Enhanced listing writes INDF0/INDF1 in moviw and movwi and
// FSR0/FSR1 in addfsr, where gpasm wants the register address (4, 6), not the FSR number.
inline constexpr std::string_view twelveAndSixteenBitLines = "\tradix dec\n"
                                                             "\terrorlevel -205, -220\n";
inline constexpr std::string_view fourteenBitLines = "\tradix dec\n"
                                                     "\terrorlevel -205, -220, -224\n";
inline constexpr headerName enhancedNames[] = {
    {"INDF0", 0}, {"INDF1", 1}, {"FSR0", 4}, {"FSR1", 6}};

// The titles keep the usage text as it has always been, the blank after "Baseline" too.
inline constexpr familyInfo familyRows[] = {
    {
        .family = deviceFamily::baseline,
        .name = "baseline",
        .title = "Baseline ",
        .instructionSet = PIC_BASELINE,
        .wordBits = 12,
        .unit = addressUnit::word,
        .resetAtLastWord = true,
        .bankSize = 32,
        .bankSelect = bankSelectRule::fsrBits,
        .bankSelectBits = 3,
        .pageSize = 0x200,
        .pageSelect = pageSelectRule::statusPaBits,
        .programWords = 0x800,
        .coreRegisters = baselineRegisters,
        .coreBits = baselineBits,
        .mirroredInEveryBank = baselineMirrored,
        .headerLines = twelveAndSixteenBitLines,
    },
    {
        // The vector of the interrupt these parts return from with retfie is not stated.
        .family = deviceFamily::baselineExtended,
        .name = "baseline-extended",
        .title = "Baseline extended",
        .instructionSet = PIC_BASELINE_EXTENDED,
        .wordBits = 12,
        .unit = addressUnit::word,
        .resetAtLastWord = true,
        .bankSize = 32,
        .bankSelect = bankSelectRule::movlbBsr,
        .bankSelectBits = 3,
        .pageSize = 0x200,
        .pageSelect = pageSelectRule::statusPaBits,
        .programWords = 0x800,
        .coreRegisters = baselineRegisters,
        .coreBits = baselineBits,
        .mirroredInEveryBank = baselineExtendedMirrored,
        .headerLines = twelveAndSixteenBitLines,
    },
    {
        .family = deviceFamily::midrange,
        .name = "midrange",
        .title = "Mid-Range",
        .instructionSet = PIC_MIDRANGE,
        .wordBits = 14,
        .unit = addressUnit::word,
        .interruptVectors = {0x0004, noVector},
        .bankSize = 128,
        .bankSelect = bankSelectRule::statusRpBits,
        .bankSelectBits = 2,
        .pageSize = 0x800,
        .pageSelect = pageSelectRule::pclathBits,
        .programWords = 0x2000,
        .coreRegisters = midRangeRegisters,
        .coreBits = midRangeBits,
        .mirroredInEveryBank = midRangeMirrored,
        .headerLines = fourteenBitLines,
    },
    {
        .family = deviceFamily::enhanced,
        .name = "enhanced",
        .title = "Enhanced Mid-Range",
        .instructionSet = PIC_MIDRANGE_ENHANCED,
        .wordBits = 14,
        .unit = addressUnit::word,
        .interruptVectors = {0x0004, noVector},
        .bankSize = 128,
        .bankSelect = bankSelectRule::movlbBsr,
        .bankSelectBits = 5,
        .pageSize = 0x800,
        .pageSelect = pageSelectRule::pclathBits,
        .programWords = 0x8000,
        .coreRegisters = enhancedRegisters,
        .coreBits = enhancedBits,
        .mirroredInEveryBank = enhancedMirrored,
        .headerLines = fourteenBitLines,
        .headerNames = enhancedNames,
    },
    {
        .family = deviceFamily::enhanced64,
        .name = "enhanced64",
        .title = "Enhanced Mid-Range 64 banks",
        .instructionSet = PIC_MIDRANGE_ENHANCED64,
        .wordBits = 14,
        .unit = addressUnit::word,
        .interruptVectors = {0x0004, noVector},
        .bankSize = 128,
        .bankSelect = bankSelectRule::movlbBsr,
        .bankSelectBits = 6,
        .pageSize = 0x800,
        .pageSelect = pageSelectRule::pclathBits,
        .programWords = 0x8000,
        .coreRegisters = enhancedRegisters,
        .coreBits = enhancedBits,
        .mirroredInEveryBank = enhancedMirrored,
        .headerLines = fourteenBitLines,
        .headerNames = enhancedNames,
    },
    {
        // A PIC18 device selects the standard set; the extended one only where -a names
        // it. Every PIC18 name comes from the include.
        .family = deviceFamily::pic18,
        .name = "pic18",
        .title = "PIC18",
        .instructionSet = PIC_PIC18,
        .extendedName = "pic18-extended",
        .extendedTitle = "PIC18 extended",
        .extendedSet = PIC_PIC18_EXTENDED,
        .wordBits = 16,
        .unit = addressUnit::byte,
        .interruptVectors = {0x0008, 0x0018},
        .bankSize = 256,
        .bankSelect = bankSelectRule::accessOrBsr,
        .bankSelectBits = 4,
        .pageSize = 0,
        .pageSelect = pageSelectRule::none,
        .programWords = 0x100000,
        .headerLines = twelveAndSixteenBitLines,
    },
};

} // namespace familyData

// Every family, in the enum's order: familyTable()[i].family is deviceFamily(i).
constexpr std::span<const familyInfo> familyTable() {
    return familyData::familyRows;
}

constexpr const familyInfo &familyOf(deviceFamily family) {
    return familyData::familyRows[static_cast<std::size_t>(family)];
}

// The family as -a names its instruction set ("midrange", "pic18", ...).
std::string_view familyName(deviceFamily family);

// The family whose set runs when neither -a nor -p names one.
inline constexpr deviceFamily defaultFamily = deviceFamily::midrange;

// The family that runs an instruction set (each set runs in one); the default family's row
// for a set beyond the known ones.
constexpr const familyInfo &familyOfSet(int32_t instructionSet) {
    for (const familyInfo &row : familyData::familyRows)
        if (row.instructionSet == instructionSet || row.extendedSet == instructionSet) return row;
    return familyOf(defaultFamily);
}

// What an -a name selects: a family and one of its sets.
struct architectureChoice {
    const familyInfo *family;
    int32_t instructionSet;
};

// The set -a names, in any mix of case; nothing for an unknown name.
std::optional<architectureChoice> findArchitecture(std::string_view name);

// The name -a gives a set, or an empty text.
std::string_view architectureName(int32_t instructionSet);

// The usage text's list: "Supported 8-bit PIC Architectures:", a line per set, a blank line.
std::string architectureList();

// The bits of a configuration unit: a word of the family's width, a byte on PIC18.
constexpr uint32_t configUnitMask(const familyInfo &row) {
    return row.unit == addressUnit::byte ? 0xFFu : (1u << row.wordBits) - 1;
}
