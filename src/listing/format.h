// The listing formatter: one line per decoded word, and the buffer the listing is written to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_names.h"
#include "devices/devices.h"
#include "isa/pic_instructionset.h"
#include "kestavo.h"

// Where the listing goes: its lines are written into this buffer, which hands them to the
// stream with fwrite when it fills up and when flush() is called. The driver flushes at the
// end of the listing and before it returns on any error, so that every line written stands
// in the output.
//
// A write that the stream refuses is found at a flush. From then on the buffer writes
// nothing more: room() returns null and flush() false, so that the failure is reported once.
struct listingBuffer {
    static constexpr std::size_t capacity = std::size_t{1} << 15;

    std::FILE *out;
    std::size_t size = 0; // the characters waiting in data
    bool failed = false;  // the stream refused a write
    // With --json, where the lines go in place of the stream: the JSON listing takes them
    // from here and from data.
    std::string *spill = nullptr;
    char data[capacity];

    explicit listingBuffer(std::FILE *stream) : out(stream) {}
    listingBuffer(const listingBuffer &) = delete;
    listingBuffer &operator=(const listingBuffer &) = delete;

    // Where the next n characters go, n at most capacity: the buffer is flushed first when
    // fewer are left. Null when the stream refused a write. Nothing counts as written until
    // commit() is called with the place after the last character written.
    char *room(std::size_t n) {
        if (capacity - size < n) flush();
        return failed ? nullptr : data + size;
    }
    void commit(const char *end) { size = static_cast<std::size_t>(end - data); }

    // Hands the characters waiting to the stream. False when the stream refuses them, or
    // refused an earlier write.
    bool flush();
};

// Whether a listing writes a device name in place of a number.
enum class nameVerdict : uint8_t {
    unjudged,     // not come up yet
    written,      // fits the listing
    leftAsNumber, // too long, one of the listing's own words, a label, or defined otherwise
};

// The longest device name the listing writes in place of a number.
inline constexpr std::size_t maxNameLength = 32;

// A device name as a line copies it: all maxNameLength characters, a copy whose size is known
// when compiling, and the line goes on after its own length.
struct writtenName {
    std::array<char, maxNameLength> text;
    uint8_t length;
};

// The names of a listing with -n: the device's names, the names the header ahead of the
// listing defines already, and those the listing has written, so that label mode can define
// each of them with an equ line.
struct listingNames {
    const deviceNames *device = nullptr;
    // The names the header ahead of a label-mode listing defines ("INDF0\tequ 0"): a device
    // name among them is written only where it has the same value, and gets no equ line of
    // its own.
    std::span<const headerName> predefined;
    usedNames used;
    // By deviceSymbol::id: whether the listing writes the name, judged the first time it
    // comes up.
    std::vector<nameVerdict> verdicts;
    // What a register or bit operand writes, looked up the first time the listing meets its
    // value: by the slot of its kind and value (see registerSlot in format.cpp), not looked up
    // yet, a number, or one of the names found.
    std::vector<uint16_t> slots;
    std::vector<writtenName> found;
    writtenName scratch; // the name of an operand beyond the slots
    // The configuration addresses the include decodes lie from firstConfig to lastConfig;
    // firstConfig > lastConfig when there are none.
    uint32_t firstConfig = 1;
    uint32_t lastConfig = 0;
    // The words that may hold them, one comparison away: from settingsFrom on, settingsSpan
    // of them (a PIC18 word holds the bytes at its address and the next); none when 0.
    uint32_t settingsFrom = 0;
    uint64_t settingsSpan = 0;
    // The settings comment of the line being written.
    std::string comment;
};

// The kinds of listing line that show words or bytes of the input.
enum class lineKind : uint8_t {
    word,     // one program word: its instruction, or its exact word as data
    twoWord,  // a two-word instruction (PIC18), at its first word's address
    byte,     // a "db" line: a byte of PIC18's ID locations, configuration or EEPROM
    loneByte, // a data word of PIC18 program memory that the input holds one byte of
};

// The names of a listing of device, with the names that the listing's header defines.
listingNames makeListingNames(const deviceNames &device, std::span<const headerName> predefined);

// Forgets which names the listing has written and what its operands were answered, for a new
// listing with the same names.
void forgetWrittenNames(listingNames &names);

// The settings of the configuration word at address ("FOSC=HS WDTE=OFF"), or an empty text
// where the include decodes no configuration there. address is the one the listing shows:
// a word address, or on PIC18 a byte address (the word then holds two configuration bytes).
std::string configWordComment(const listingNames &names, uint32_t address, uint16_t word);

// The same for one configuration byte of PIC18 at its byte address (a db line).
std::string configByteComment(const listingNames &names, uint32_t address, uint8_t value);

// True when the word's line in label mode is its exact word as data with the settings of the
// configuration word as its comment ("L2007\tdata 0x3F72\t; FOSC=HS ..."): with -n, at an
// address whose settings the include decodes.
bool listsAsConfigWord(const disassembledInstruction &dInstruction, uint16_t word,
                       const formattingOptions &fOptions, const listingNames *names);

// The equ lines of the device names the listing has written, "STATUS\tequ 0x03" and
// "RP0\tequ 5": registers by address, then bits. Names the header defines get none.
// Returns DISASM_OK or DISASM_ERROR_WRITE.
int32_t printNameEquLines(listingBuffer &out, const listingNames &names);

// The line "org 0x005" with a blank line ahead of it, which starts a run of words in label
// mode: the address zero-filled to the field width. Returns DISASM_OK or DISASM_ERROR_WRITE.
int32_t printOrgLine(listingBuffer &out, uint32_t address, formattingOptions fOptions);

// The line "end", which closes a listing in label mode. Returns DISASM_OK or DISASM_ERROR_WRITE.
int32_t printEndLine(listingBuffer &out);

// The line "L005\tequ 0x005", which defines a label that no line of the listing defines:
// prefix and address as in the label column. Returns DISASM_OK or DISASM_ERROR_WRITE.
int32_t printEquLine(listingBuffer &out, uint32_t address, formattingOptions fOptions);

// Lines of text as they stand, of any length (the assembler header ahead of a listing).
// Returns DISASM_OK or DISASM_ERROR_WRITE.
int32_t printText(listingBuffer &out, std::string_view text);

// True when the word's line in label mode is its exact word as data, the instruction
// behind it as a comment ("L2007\tdata 0x3FE5\t; addlw 0xE5"): the word has don't-care
// bits that gpasm would write otherwise, so the instruction's line would not give it back.
// Never outside label mode.
constexpr bool listsAsExactWord(const assembledInstruction &aInstruction,
                                const disassembledInstruction &dInstruction,
                                const formattingOptions &fOptions) {
    return isLabelMode(fOptions) && !assemblesBack(dInstruction, aInstruction.opcode);
}

// The address that operand operandNum names with a label in label mode: the target of a
// call or goto, the destination of a relative branch. Nothing for every other operand.
// Operands of a line listed as its exact word name no label (they stand in a comment).
std::optional<uint32_t> labelledAddress(const disassembledInstruction &dInstruction,
                                        int32_t operandNum);

// What the trace (--trace) says of the line of a word: how its label column, target and
// comment differ from the line without it.
struct traceLine {
    bool label = true;        // label mode: the label column names the address
    bool notReached = false;  // "data 0x2142\t; not reached: call 0x142"
    bool plainTarget = false; // the target as the number encoded (its page is not known)
    bool retarget = false;    // the target is where the page bits send it: target
    uint32_t target = 0;      // a word address
    std::string_view note;    // a comment at the end of the line, at most traceNoteLength
    // The user's names and comment (--symbols): the name of the line's address, which label
    // mode writes in the label column; the name of the target of the line's goto, call or
    // branch, which label mode writes as the operand and otherwise a comment shows; the
    // comment at the end of the line, of any length.
    std::string_view labelName;
    std::string_view targetName;
    std::string_view userComment;

    // The names of the register operand and its bit that the bank the trace proves gives;
    // empty where the line names them as without the trace.
    std::string_view bankedRegister;
    std::string_view bankedBit;

    constexpr bool changesOperands() const {
        return notReached || plainTarget || retarget || !targetName.empty() ||
               !bankedRegister.empty();
    }
};

// What a traced line's direct register operand is to the bank the trace knows at it.
struct bankedOperand {
    bool banked = false;    // its register depends on the bank
    bool named = false;     // and the known bank names it (traceLine::bankedRegister)
    bool bankKnown = false; // every bank select bit that the part decodes is known
    bool mightName = false; // not named, but a bank the known bits allow has a name there
};

// With names: looks up the banked register operand of a reached line in the bank the trace
// knows there (the bits bankKnown, their values bankValue) and, where every bank they allow
// gives it one name, puts that name and its bit's into trace, noted as used.
bankedOperand nameBankedOperand(listingNames &names, const disassembledInstruction &dInstruction,
                                uint8_t bankKnown, uint8_t bankValue,
                                const formattingOptions &fOptions, traceLine &trace);
inline constexpr std::size_t traceNoteLength = 96;

// Writes the listing line of one decoded word into the buffer, piece by piece. Returns
// DISASM_OK, DISASM_ERROR_WRITE when the buffer could not be flushed to make room for it,
// or DISASM_ERROR_OPERAND, with the line written up to the operand that cannot be shown.
// names are the device's names that the line may write (with FORMAT_OPTION_NAMES), and where
// it notes those it has written; null for none. They stand beside the listing settings, not
// in them, so that the settings stay two registers wide when passed by value.
int32_t printDisassembledInstruction(listingBuffer &out, const assembledInstruction &aInstruction,
                                     const disassembledInstruction &dInstruction,
                                     formattingOptions fOptions, listingNames *names = nullptr);

// The same line for the word step, which has decided whether label mode lists the word as
// its exact word (exactWord, as listsAsExactWord says) and takes rows from the tables only.
// The word is none of the configuration words whose settings names decode: the word step
// sends those, and every word between them, to printSettingsWordLine.
int32_t printWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                      const disassembledInstruction &dInstruction, bool exactWord,
                      formattingOptions fOptions, listingNames *names);

// The same for a word from listingNames::settingsFrom on, within settingsSpan: with -n, a
// configuration word's line ends with its settings.
int32_t printSettingsWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                              const disassembledInstruction &dInstruction, bool exactWord,
                              formattingOptions fOptions, listingNames *names);

// The line of one word, or of a two-word instruction (second is its second word), as the
// trace has it.
int32_t printTracedLine(listingBuffer &out, const assembledInstruction &aInstruction,
                        const uint16_t *second, const disassembledInstruction &dInstruction,
                        const traceLine &trace, formattingOptions fOptions, listingNames *names);

// The same line for a word the word step held for a partner that failed: kept apart from
// the common line, which the word step's loop takes in.
int32_t printHeldWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                          const disassembledInstruction &dInstruction, formattingOptions fOptions,
                          listingNames *names);

// The line of a two-word instruction, at the first word's address; --original shows both
// words. Returns as printDisassembledInstruction does.
int32_t printTwoWordInstruction(listingBuffer &out, const assembledInstruction &first,
                                uint16_t second, const disassembledInstruction &dInstruction,
                                formattingOptions fOptions, listingNames *names);

// The line of a word that is no program word: an ID location, a configuration word or EEPROM
// data of the part, as memoryAt() tells them. Its exact word, with what it is as comment
// ("2007:\tdata 0x3F72\t; configuration word"); with -n the settings of a configuration word
// where the include decodes them. dInstruction is the word decoded as data. Returns as
// printDisassembledInstruction does, or DISASM_ERROR_MEMORY.
int32_t printMemoryWordLine(listingBuffer &out, const assembledInstruction &aInstruction,
                            const disassembledInstruction &dInstruction, memoryKind kind,
                            formattingOptions fOptions, listingNames *names);

// The "db 0xFA" line of one byte at byteAddress, beyond PIC18 program memory: the address
// and label are the byte's own. Returns DISASM_OK or DISASM_ERROR_WRITE.
int32_t printByteLine(listingBuffer &out, uint32_t byteAddress, uint8_t value,
                      formattingOptions fOptions, listingNames *names);

// A byte of PIC18 program memory whose partner the input does not hold.
struct loneByte {
    uint32_t byteAddress;
    uint8_t value;
};

// The line of a lone byte: dInstruction is the data word it is written as, the missing
// half 0xFF, and a comment says so; --original shows the one byte of the input.
int32_t printLoneByteLine(listingBuffer &out, const loneByte &lone,
                          const disassembledInstruction &dInstruction, formattingOptions fOptions,
                          listingNames *names);

// The most a line's operand text takes (writeLineOperand).
inline constexpr std::size_t maxLineOperandLength = 128;

// The text of operand operandNum of a word's line, at to, exactly as the line writes it: with
// what the trace found (null for none) and the device's names (null for none). Returns the
// place after it, to itself for an operand without a text of its own (one another operand
// shows), null for one that cannot be shown. Asked after the line was written, it writes the
// same text: every name the line writes was judged by then.
char *writeLineOperand(char *to, int32_t operandNum, const disassembledInstruction &dInstruction,
                       const formattingOptions &fOptions, listingNames *names,
                       const traceLine *trace);

// The same line, written to out at once. Returns DISASM_OK, DISASM_ERROR_WRITE,
// DISASM_ERROR_OPERAND (what the line holds up to that operand is written), or
// DISASM_ERROR_ARGUMENTS for a missing stream, word or decoded instruction.
int32_t printDisassembledInstruction(std::FILE *out, const assembledInstruction *aInstruction,
                                     const disassembledInstruction *dInstruction,
                                     formattingOptions fOptions);

// The text of operand operandNum, or no text (std::nullopt) for the operands that another
// operand shows. Returns DISASM_OK, DISASM_ERROR_OPERAND (strOperand is left untouched),
// DISASM_ERROR_MEMORY when the string cannot be allocated, or DISASM_ERROR_ARGUMENTS.
int32_t formatDisassembledOperand(std::optional<std::string> &strOperand, int32_t operandNum,
                                  const disassembledInstruction *dInstruction,
                                  formattingOptions fOptions);
