// The disassembly driver: hex records become program words, and each word is decoded and
// listed by the word step.
#include "listing/file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "analysis/image.h"
#include "analysis/trace.h"
#include "isa/pic_disasm.h"
#include "listing/format.h"
#include "records/ihex.h"
#include "records/srecord.h"

// The trace of a listing with --trace: what the word step asks of each word.
struct tracedListing {
    const programImage &image;
    const traceResult &result;
    const traceFamily &family;
    std::vector<std::pair<uint32_t, std::size_t>> tableByFirst; // first entry, table
    bool skipNext = false; // the next word is the second word of the line just written
    uint32_t skipAddress = 0;
    std::size_t run = 0; // of the word listed last
    // The user's names, comments and notes by word address (--symbols), and the names the
    // listing has written as targets and as labels, for the equ lines of those no line
    // defines.
    std::map<uint32_t, std::string_view> labelNames;
    std::map<uint32_t, std::string_view> comments;
    std::map<uint32_t, std::string_view> notes;
    std::map<uint32_t, std::string_view> namedTargets;
    std::set<uint32_t> definedNames;
    // With names: the banked register operands of reached lines, named from the bank the
    // trace proves or left as numbers (of those, the ones whose bank is not known), and
    // whether the run of lines since the bank was last known has said so.
    std::size_t bankedNamed = 0;
    std::size_t bankedNumbers = 0;
    std::size_t bankUnknown = 0;
    bool bankNoted = false;
};

namespace {

constexpr const char *irrecoverableMessage =
    "Encountered an irrecoverable error during disassembly!\n";
constexpr const char *memoryMessage =
    "Error allocating sufficient memory for formatted disassembly!\n";

// How far the set's relative branches reach: the largest magnitude of their offsets, one
// more than the largest forward offset. 0 for a set without relative branches.
uint32_t branchReach(const instructionSetInfo &set) {
    uint32_t reach = 0;
    for (int32_t r = 0; r < set.numInstructions; ++r) {
        const instructionInfo &row = set.instructionSet[r];
        const int32_t i = firstRelativeOperand(row);
        if (i < 0) continue;
        const uint32_t magnitude = 1u << (std::popcount(row.operandMasks[i]) - 1);
        if (magnitude > reach) reach = magnitude;
    }
    return reach;
}

} // namespace

labelBook::page *labelBook::newPage(std::unique_ptr<page> &p) {
    try {
        p = std::make_unique<page>();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return p.get();
}

namespace {

[[gnu::noinline, gnu::cold]] int32_t outOfMemory() {
    std::fputs(memoryMessage, stderr);
    return DISASM_ERROR_MEMORY;
}

// Lays the bits out for the set of the listing's first word, before its labels are noted.
// Returns DISASM_ERROR_MEMORY, with its message, when they cannot be allocated. Kept out of
// the word step's loop: it runs once a listing.
[[gnu::noinline]] int32_t prepareLabels(labelBook &labels, const instructionSetInfo &set) {
    try {
        labels.reach = branchReach(set);
        labels.bits = set.wordSpace + 2 * labels.reach;
        labels.pages.resize((labels.bits + labelBook::pageBits - 1) / labelBook::pageBits);
    } catch (const std::bad_alloc &) {
        labels = labelBook{};
        std::fputs(memoryMessage, stderr);
        return DISASM_ERROR_MEMORY;
    }
    labels.set = &set;
    return DISASM_OK;
}

// The equ lines of the labels named but not defined whose bits lie from `from` up to `to`, in
// address order: only in the pages that labels fall in, 64 bits at a time, and in each only
// the bits that need a line.
int32_t printEquLines(listingBuffer &listing, const labelBook &labels, uint32_t from, uint32_t to,
                      const formattingOptions &fOptions) {
    if (from >= to) return DISASM_OK;
    const uint32_t unit = labels.set->addressUnit; // PIC18: bytes
    const uint32_t last = (to - 1) / 64;
    for (uint32_t w = from / 64; w <= last; ++w) {
        const labelBook::page *p = labels.pages[w * 64 / labelBook::pageBits].get();
        if (p == nullptr) {
            w |= labelBook::pageBits / 64 - 1; // on to the next page
            continue;
        }
        const uint32_t inPage = w % (labelBook::pageBits / 64);
        uint64_t undefined = p->named[inPage] & ~p->defined[inPage];
        if (w == from / 64) undefined &= ~uint64_t{0} << (from % 64);
        if (w == last && to % 64 != 0) undefined &= (uint64_t{1} << (to % 64)) - 1;
        for (; undefined != 0; undefined &= undefined - 1) {
            const uint32_t bit = w * 64 + static_cast<uint32_t>(std::countr_zero(undefined));
            if (printEquLine(listing, (bit - labels.reach) * unit, fOptions) != DISASM_OK)
                return DISASM_ERROR_WRITE;
        }
    }
    return DISASM_OK;
}

// The same for every label: from 0 up, then those below 0, which are the highest 32-bit
// addresses.
int32_t printEquLines(listingBuffer &listing, const labelBook &labels,
                      const formattingOptions &fOptions) {
    if (labels.set == nullptr) return DISASM_OK;
    if (printEquLines(listing, labels, labels.reach, labels.bits, fOptions) != DISASM_OK)
        return DISASM_ERROR_WRITE;
    return printEquLines(listing, labels, 0, labels.reach, fOptions);
}

// The set's address unit; 1 for no set (an index the decoder refuses).
uint32_t addressUnitOf(const instructionSetInfo *set) {
    return set != nullptr ? set->addressUnit : 1;
}

// The status of a printed line, with the message of a failure (out of the word step's way).
[[gnu::noinline, gnu::cold]] int32_t printFailure(int32_t status) {
    switch (status) {
    case DISASM_ERROR_WRITE:
        std::fputs(writeErrorMessage, stderr);
        return DISASM_ERROR_WRITE;
    default:
        std::fputs(irrecoverableMessage, stderr);
        return DISASM_ERROR_IRRECOVERABLE;
    }
}

[[gnu::always_inline]] inline int32_t printed(int32_t status) {
    return status == DISASM_OK ? DISASM_OK : printFailure(status);
}

// The names the formatter writes: the listing's own, or none.
listingNames *namesOf(listingState &listing) {
    return listing.hasNames ? &listing.names : nullptr;
}

// With --json: the lines just written become objects. status is that of writing them: a
// failure stands with its message, and the lines written up to it are taken too.
[[gnu::noinline, gnu::cold]] int32_t toJson(listingState &listing, int32_t status,
                                            const jsonLineFacts &facts) {
    const int32_t taken =
        listing.json->take(listing.buffer, facts, listing.fOptions, namesOf(listing));
    if (status != DISASM_OK) return status;
    return taken == DISASM_ERROR_MEMORY ? outOfMemory() : printed(taken);
}

// The same for the line of one or two words.
[[gnu::noinline, gnu::cold]] int32_t wordToJson(listingState &listing, int32_t status,
                                                const disassembledInstruction &decoded,
                                                uint16_t first, const uint16_t *second,
                                                bool exactWord, const traceLine *trace = nullptr) {
    return toJson(listing, status,
                  {.chunk = jsonChunk::word,
                   .decoded = &decoded,
                   .words = {first, second != nullptr ? *second : uint16_t{0}},
                   .wordCount = static_cast<uint8_t>(second != nullptr ? 2 : 1),
                   .exactWord = exactWord,
                   .trace = trace});
}

// In label mode, notes the labels of a line about to be written: word is its (first) word,
// exactWord whether the line lists it as its exact word (listsAsExactWord), whose operands
// then stand in a comment and name no label. Returns DISASM_ERROR_MEMORY, with its message,
// when the bits cannot be allocated. Inlined: every line of label mode comes here.
template <bool settings = true>
[[gnu::always_inline]] inline int32_t
labelLine(listingState &listing, const assembledInstruction &word,
          const disassembledInstruction &dInstruction, bool exactWord,
          const instructionSetInfo &set, const formattingOptions &fOptions) {
    if (!isLabelMode(fOptions)) return DISASM_OK;
    labelBook &labels = listing.labels;
    if (labels.set == nullptr) [[unlikely]] {
        if (const int32_t prepared = prepareLabels(labels, set); prepared != DISASM_OK)
            return prepared;
    }
    if (!labels.noteDefined(word.address)) [[unlikely]]
        return outOfMemory();
    if (exactWord) return DISASM_OK;
    // With -n, a configuration word is listed as its exact word too, with its settings.
    if (settings && (fOptions.options & FORMAT_OPTION_NAMES) != 0 &&
        listsAsConfigWord(dInstruction, word.opcode, fOptions, namesOf(listing)))
        return DISASM_OK;
    // The row knows which operands name an address: most name none.
    for (unsigned rest = dInstruction.instruction->labelledOperands; rest != 0; rest &= rest - 1)
        if (!labels.noteNamed(*labelledAddress(dInstruction, std::countr_zero(rest)))) [[unlikely]]
            return outOfMemory();
    return DISASM_OK;
}

// The held word, whose partner failed or never came, as a data line of its own; it was
// framed when it came. Only startLine calls it: every line but the held word's partner
// starts there.
[[gnu::noinline]] int32_t releaseHeldWord(listingState &listing,
                                          const formattingOptions &fOptions) {
    heldFirstWord &held = listing.held;
    held.held = false;
    disassembledInstruction data;
    decodeAsData(data, held.word, *held.set);
    const bool exactWord = listsAsExactWord(held.word, data, fOptions);
    if (const int32_t noted = labelLine(listing, held.word, data, exactWord, *held.set, fOptions);
        noted != DISASM_OK)
        return noted;
    const int32_t status =
        printed(printHeldWordLine(listing.buffer, held.word, data, fOptions, namesOf(listing)));
    if (listing.json != nullptr)
        return wordToJson(listing, status, data, held.word.opcode, nullptr, exactWord);
    return status;
}

// What a line that starts takes of the address space: framed lines have an address and a
// size in bytes; the closing lines of a listing have none.
struct lineSpan {
    bool framed;
    uint64_t byteAddress;
    uint32_t size;
    uint32_t shownAddress; // the address an org line names
};

constexpr lineSpan noSpan{false, 0, 0, 0};

// The org line that starts a run of words in label mode.
[[gnu::noinline]] int32_t orgLine(listingState &listing, uint32_t address,
                                  const formattingOptions &fOptions) {
    const int32_t status = printed(printOrgLine(listing.buffer, address, fOptions));
    if (listing.json != nullptr)
        return toJson(listing, status, {.chunk = jsonChunk::org, .address = address});
    return status;
}

// Every line starts here, but the partner of a held word, which completes it: first the held
// word goes out as data, then in label mode the org line ahead of a line that does not follow
// on from the one before; the frame moves past the line's bytes.
[[gnu::always_inline]] inline int32_t startLine(listingState &listing, const lineSpan &span,
                                                const formattingOptions &fOptions) {
    if (listing.held.held) [[unlikely]] {
        if (const int32_t released = releaseHeldWord(listing, fOptions); released != DISASM_OK)
            return released;
    }
    if (!span.framed || !isLabelMode(fOptions)) return DISASM_OK;
    const bool followsOn = listing.nextByteAddress >= 0 &&
                           static_cast<uint64_t>(listing.nextByteAddress) == span.byteAddress;
    listing.nextByteAddress = static_cast<int64_t>(span.byteAddress + span.size);
    if (followsOn) return DISASM_OK;
    return orgLine(listing, span.shownAddress, fOptions);
}

// A word after a held first word: when the two make one line, writes it and sets paired.
// Otherwise the word is listed as every word is (and the held word as data ahead of it).
[[gnu::noinline]] int32_t pairHeldWord(listingState &listing, const assembledInstruction &word,
                                       const formattingOptions &fOptions,
                                       const instructionSetInfo *set, bool &paired) {
    heldFirstWord &held = listing.held;
    paired = word.address == held.word.address + 1 &&
             completeTwoWordInstruction(&held.decoded, held.word.opcode, word.opcode);
    if (!paired) return DISASM_OK;
    held.held = false;
    // The partner follows on from its first word, framed when it came.
    if (isLabelMode(fOptions))
        listing.nextByteAddress = static_cast<int64_t>(uint64_t{word.address} * 2 + 2);
    const bool exactWord = listsAsExactWord(held.word, held.decoded, fOptions);
    if (const int32_t noted =
            labelLine(listing, held.word, held.decoded, exactWord, *set, fOptions);
        noted != DISASM_OK)
        return noted;
    const int32_t status = printed(printTwoWordInstruction(
        listing.buffer, held.word, word.opcode, held.decoded, fOptions, namesOf(listing)));
    if (listing.json != nullptr)
        return wordToJson(listing, status, held.decoded, held.word.opcode, &word.opcode, exactWord);
    return status;
}

// A word of the part's ID, configuration or EEPROM memory: a word held for its partner is
// listed as data first (this word is none), then the word's own line, which defines its
// label and names none.
[[gnu::noinline]] int32_t listMemoryWord(listingState &listing, const assembledInstruction &word,
                                         memoryKind kind, const formattingOptions &fOptions,
                                         const instructionSetInfo *set) {
    const int32_t started =
        startLine(listing, {true, uint64_t{word.address} * 2, 2, word.address * addressUnitOf(set)},
                  fOptions);
    if (started != DISASM_OK) return started;
    if (set == nullptr) {
        std::fputs(irrecoverableMessage, stderr);
        return DISASM_ERROR_IRRECOVERABLE;
    }
    disassembledInstruction data;
    decodeAsData(data, word, *set);
    if (isLabelMode(fOptions)) {
        const int32_t noted = labelLine(listing, word, data, true, *set, fOptions);
        if (noted != DISASM_OK) return noted;
    }
    const int32_t status =
        printed(printMemoryWordLine(listing.buffer, word, data, kind, fOptions, namesOf(listing)));
    if (listing.json != nullptr)
        return toJson(listing, status,
                      {.chunk = jsonChunk::memory,
                       .decoded = &data,
                       .words = {word.opcode, 0},
                       .wordCount = 1,
                       .memory = kind});
    return status;
}

// The word step: decodes the word and writes its line, set being the set the decoder
// knows or null. The line of one word is the common case and is written here; a held word
// and a word that begins a two-word instruction take their own path. The settings and the
// set come as copies, which the lines written can never write over.
std::optional<int32_t> listTracedWord(listingState &listing, const assembledInstruction &word,
                                      const formattingOptions &fOptions,
                                      const instructionSetInfo *set);

// The common word, which the word step writes itself: the held word first, in label mode the
// org line of a new run, then the word's own line; a word that begins a two-word instruction
// is held for its partner. Only a word that may be a configuration word whose settings the
// names decode (settings) asks for them, and json tells whether its line becomes an object
// too, so that the text listing's step has no test of either.
template <bool settings, bool json>
[[gnu::always_inline]] inline int32_t
listCommonWord(listingState &listing, const assembledInstruction &word,
               const formattingOptions fOptions, const instructionSetInfo *const set) {
    if (listing.held.held) [[unlikely]] {
        bool paired = false;
        const int32_t retVal = pairHeldWord(listing, word, fOptions, set, paired);
        if (retVal != DISASM_OK || paired) return retVal;
    }
    // The held word, and in label mode the org line of a new run.
    const int32_t started =
        startLine(listing, {true, uint64_t{word.address} * 2, 2, word.address * addressUnitOf(set)},
                  fOptions);
    if (started != DISASM_OK) return started;
    if (set == nullptr) [[unlikely]] {
        std::fputs(irrecoverableMessage, stderr);
        return DISASM_ERROR_IRRECOVERABLE;
    }
    disassembledInstruction dInstruction;
    decodeWord(dInstruction, word, *set);
    if (isTwoWord(*dInstruction.instruction)) [[unlikely]] {
        listing.held = {true, word, dInstruction, set};
        return DISASM_OK;
    }
    const bool exactWord = listsAsExactWord(word, dInstruction, fOptions);
    if (isLabelMode(fOptions)) {
        const int32_t noted =
            labelLine<(settings || json)>(listing, word, dInstruction, exactWord, *set, fOptions);
        if (noted != DISASM_OK) return noted;
    }
    if constexpr (json) {
        // The same line through the formatter's other entry, so that printWordLine keeps one
        // caller, the text listing's step, which the compiler builds it into.
        const int32_t status = printed(printDisassembledInstruction(
            listing.buffer, word, dInstruction, fOptions, namesOf(listing)));
        return wordToJson(listing, status, dInstruction, word.opcode, nullptr, exactWord);
    }
    if constexpr (settings)
        return printed(printSettingsWordLine(listing.buffer, word, dInstruction, exactWord,
                                             fOptions, namesOf(listing)));
    return printed(
        printWordLine(listing.buffer, word, dInstruction, exactWord, fOptions, namesOf(listing)));
}

// The common word of a JSON listing, every word of which takes the word step's special path.
[[gnu::noinline, gnu::cold]] int32_t listJsonWord(listingState &listing,
                                                  const assembledInstruction &word,
                                                  const formattingOptions fOptions,
                                                  const instructionSetInfo *const set) {
    return listCommonWord<true, true>(listing, word, fOptions, set);
}

// A word among the configuration words whose settings the names decode.
[[gnu::noinline]] int32_t listSettingsWord(listingState &listing, const assembledInstruction &word,
                                           const formattingOptions &fOptions,
                                           const instructionSetInfo *set) {
    return listCommonWord<true, false>(listing, word, fOptions, set);
}

// The words that may need more than the common word step: the part's other memories, the
// words of a traced listing, every word of a JSON listing and the words that may hold
// configuration settings. Nothing for a common word, which
// the step then writes itself. Kept out of the step's loop.
[[gnu::noinline]] std::optional<int32_t> listSpecialWord(listingState &listing,
                                                         const assembledInstruction &word,
                                                         const formattingOptions fOptions,
                                                         const instructionSetInfo *const set) {
    // What memory the address is, where the part has other memory than program there.
    if (const uint64_t address = uint64_t{word.address} * addressUnitOf(set);
        address >= listing.memoryFrom) {
        const memoryKind kind = address > UINT32_MAX
                                    ? memoryKind::program
                                    : memoryAt(*listing.device, static_cast<uint32_t>(address));
        if (kind != memoryKind::program) return listMemoryWord(listing, word, kind, fOptions, set);
    }
    if (listing.trace != nullptr) {
        if (const std::optional<int32_t> traced = listTracedWord(listing, word, fOptions, set))
            return *traced;
    }
    if (listing.json != nullptr) return listJsonWord(listing, word, fOptions, set);
    if (word.address - listing.settingsFrom <= listing.settingsSpan)
        return listSettingsWord(listing, word, fOptions, set);
    return std::nullopt;
}

[[gnu::always_inline]] inline int32_t wordStep(listingState &listing,
                                               const assembledInstruction &word,
                                               const formattingOptions fOptions,
                                               const instructionSetInfo *const set) {
    // One comparison keeps the common word on its way: the part's other memories and the
    // words of a traced or JSON listing lie from specialFrom to specialFrom + specialSpan (in
    // unsigned arithmetic an address below specialFrom wraps to far beyond the span).
    if (word.address - listing.specialFrom <= listing.specialSpan) [[unlikely]] {
        if (const std::optional<int32_t> special = listSpecialWord(listing, word, fOptions, set))
            return *special;
    }
    return listCommonWord<false, false>(listing, word, fOptions, set);
}

// The addresses the trace gives a label: where execution enters, calls, jumps or a table
// goes.
constexpr uint32_t labelledWords = WORD_RESET | WORD_INTERRUPT | WORD_USER_ENTRY | WORD_SUBROUTINE |
                                   WORD_JUMP_TARGET | WORD_TABLE_ENTRY;

// The comment lines ahead of a word's line: where execution enters, who calls it, the
// table it starts.
int32_t printTraceComments(listingState &listing, uint32_t address, uint32_t flags) {
    const tracedListing &t = *listing.trace;
    const uint32_t unit = t.family.addressUnit;
    std::string text;
    char number[16];
    if ((flags & WORD_RESET) != 0) text += "; reset\n";
    if ((flags & WORD_INTERRUPT) != 0) text += "; interrupt\n";
    if ((flags & WORD_USER_ENTRY) != 0) text += "; entry\n";
    if ((flags & WORD_SUBROUTINE) != 0) {
        text += "; subroutine";
        auto callers = std::equal_range(
            t.result.calls.begin(), t.result.calls.end(), std::pair<uint32_t, uint32_t>{address, 0},
            [](const auto &a, const auto &b) { return a.first < b.first; });
        const auto count = static_cast<std::size_t>(callers.second - callers.first);
        std::size_t shown = 0;
        for (auto c = callers.first; c != callers.second && shown < 5; ++c, ++shown) {
            std::snprintf(number, sizeof number, "0x%" PRIX32, c->second * unit);
            text += shown == 0 ? ", called from " : ", ";
            text += number;
        }
        if (count > shown) {
            std::snprintf(number, sizeof number, "%zu", count - shown);
            text += " and ";
            text += number;
            text += " more";
        }
        text += '\n';
    }
    if ((flags & WORD_TABLE_ENTRY) != 0) {
        auto found = std::lower_bound(t.tableByFirst.begin(), t.tableByFirst.end(),
                                      std::pair<uint32_t, std::size_t>{address, 0});
        for (; found != t.tableByFirst.end() && found->first == address; ++found) {
            const jumpTable &table = t.result.tables[found->second];
            std::snprintf(number, sizeof number, "%" PRIu32, table.entries);
            text += "; table of ";
            text += number;
            text += table.entries == 1 ? " entry" : " entries";
            text += table.bounded ? ", bounded by the code" : ", bounded by its run";
            if (!table.pageKnown) text += ", PCLATH assumed";
            text += '\n';
        }
    }
    if (text.empty()) return DISASM_OK;
    const int32_t status = printed(printText(listing.buffer, text));
    if (listing.json != nullptr) return toJson(listing, status, {.chunk = jsonChunk::comment});
    return status;
}

// The user's name of the line's address and of its target, and the user's comment.
void nameTracedLine(tracedListing &t, traceLine &line, const assembledInstruction &word,
                    const disassembledInstruction &d, bool labelMode, bool namesTargets) {
    if (const auto comment = t.comments.find(word.address); comment != t.comments.end())
        line.userComment = comment->second;
    if (labelMode) {
        if (const auto name = t.labelNames.find(word.address); name != t.labelNames.end()) {
            line.labelName = name->second;
            t.definedNames.insert(word.address);
        }
    }
    if (!namesTargets || line.plainTarget) return;
    for (unsigned rest = d.instruction->labelledOperands; rest != 0; rest &= rest - 1) {
        const int32_t i = std::countr_zero(rest);
        const bool absolute = d.instruction->operandTypes[i] == OPERAND_ABSOLUTE_ADDRESS;
        const uint32_t target = absolute && line.retarget ? line.target : *labelledAddress(d, i);
        if (const auto name = t.labelNames.find(target); name != t.labelNames.end()) {
            line.targetName = name->second;
            if (labelMode) t.namedTargets.emplace(target, name->second);
        }
    }
}

// The word step with --trace, for a word of program memory; nothing for a word beyond it,
// which is listed as without the trace.
[[gnu::noinline]] std::optional<int32_t> listTracedWord(listingState &listing,
                                                        const assembledInstruction &word,
                                                        const formattingOptions &fOptions,
                                                        const instructionSetInfo *set) {
    tracedListing &t = *listing.trace;
    if (t.skipNext) {
        t.skipNext = false;
        if (word.address == t.skipAddress) return DISASM_OK;
    }
    const std::optional<std::size_t> index = t.image.indexOf(word.address, t.run);
    if (!index || set == nullptr) return std::nullopt;
    const uint32_t flags = t.result.flags[*index];
    if ((flags & WORD_OUTSIDE) != 0) return std::nullopt;
    const bool reached = (flags & (WORD_REACHED | WORD_SECOND)) != 0;
    disassembledInstruction d;
    decodeWord(d, word, *set);
    uint16_t secondWord = 0;
    bool twoWords = false;
    if (isTwoWord(*d.instruction)) {
        const std::optional<std::size_t> second = t.image.indexOf(word.address + 1, t.run);
        twoWords = reached && second &&
                   completeTwoWordInstruction(&d, word.opcode, t.image.wordAt(*second));
        if (twoWords)
            secondWord = t.image.wordAt(*second);
        else
            decodeAsData(d, word, *set);
    }
    const uint32_t size = twoWords ? 2 : 1;
    const bool labelMode = isLabelMode(fOptions);
    // The held word (none: the trace pairs two-word instructions itself), and in label mode
    // the org line of a new run.
    if (const int32_t started = startLine(
            listing, {true, uint64_t{word.address} * 2, 2 * size, word.address * set->addressUnit},
            fOptions);
        started != DISASM_OK)
        return started;
    if (const auto note = t.notes.find(word.address); note != t.notes.end()) [[unlikely]] {
        std::string text = "; ";
        text += note->second;
        text += '\n';
        int32_t noted = printed(printText(listing.buffer, text));
        if (listing.json != nullptr) noted = toJson(listing, noted, {.chunk = jsonChunk::comment});
        if (noted != DISASM_OK) return noted;
    }
    if (reached) {
        if (const int32_t commented = printTraceComments(listing, word.address, flags);
            commented != DISASM_OK)
            return commented;
    }
    traceLine line;
    line.label = (flags & labelledWords) != 0;
    line.notReached = !reached;
    char note[traceNoteLength];
    int noteLength = 0;
    if (reached) {
        const flowKind flow = d.instruction->flow;
        if ((flags & WORD_TARGET_RESOLVED) != 0 && (flow == FLOW_GOTO || flow == FLOW_CALL)) {
            line.target = t.result.targets[*index];
            line.retarget = line.target != static_cast<uint32_t>(d.operands[0]);
        }
        if ((flags & WORD_PAGE_UNKNOWN) != 0) {
            line.plainTarget = true;
            noteLength = std::snprintf(note, sizeof note, "page not known");
        }
        if ((flags & WORD_TARGETS_UNKNOWN) != 0)
            noteLength = std::snprintf(note, sizeof note, "targets not known");
        if ((flags & WORD_TABLE_JUMP) != 0) {
            auto table =
                std::lower_bound(t.result.tables.begin(), t.result.tables.end(), word.address,
                                 [](const jumpTable &a, uint32_t jump) { return a.jump < jump; });
            if (table != t.result.tables.end() && table->jump == word.address) {
                if (table->misses)
                    noteLength =
                        std::snprintf(note, sizeof note,
                                      "table misses: entry %" PRIu32 " and on go to 0x%" PRIX32,
                                      table->firstMiss, table->missTarget * set->addressUnit);
                else
                    noteLength = std::snprintf(note, sizeof note, "jump table");
            }
        }
    }
    if (reached && !t.result.banks.empty() && (fOptions.options & FORMAT_OPTION_NAMES) != 0 &&
        listing.hasNames && (flags & WORD_REACHED) != 0) {
        const knownBits bank = t.result.banks[*index];
        const bankedOperand operand =
            nameBankedOperand(listing.names, d, bank.known, bank.value, fOptions, line);
        if (operand.bankKnown) t.bankNoted = false;
        if (operand.banked) {
            ++(operand.named ? t.bankedNamed : t.bankedNumbers);
            if (!operand.bankKnown && operand.mightName) {
                ++t.bankUnknown;
                // Once a run of lines: why the register stays a number.
                constexpr std::string_view bankNote = "bank not known";
                const auto used = static_cast<std::size_t>(std::max(noteLength, 0));
                if (!t.bankNoted && used + bankNote.size() + 2 < sizeof note) {
                    const std::string_view joined = used > 0 ? ", " : "";
                    std::memcpy(note + used, joined.data(), joined.size());
                    std::memcpy(note + used + joined.size(), bankNote.data(), bankNote.size());
                    noteLength = static_cast<int>(used + joined.size() + bankNote.size());
                    t.bankNoted = true;
                }
            }
        }
    } else if (!reached) {
        t.bankNoted = false;
    }
    if (noteLength > 0)
        line.note = {note, std::min(static_cast<std::size_t>(noteLength), sizeof note - 1)};
    if (!t.labelNames.empty() || !t.comments.empty()) [[unlikely]]
        nameTracedLine(t, line, word, d, labelMode,
                       reached && !listsAsExactWord(word, d, fOptions));
    if (labelMode) {
        labelBook &labels = listing.labels;
        if (labels.set == nullptr) {
            if (const int32_t prepared = prepareLabels(labels, *set); prepared != DISASM_OK)
                return prepared;
        }
        if (line.label && !labels.noteDefined(word.address)) [[unlikely]]
            return outOfMemory();
        if (reached && !line.plainTarget && !listsAsExactWord(word, d, fOptions)) {
            for (unsigned rest = d.instruction->labelledOperands; rest != 0; rest &= rest - 1) {
                const int32_t i = std::countr_zero(rest);
                const bool absolute = d.instruction->operandTypes[i] == OPERAND_ABSOLUTE_ADDRESS;
                const uint32_t target =
                    absolute && line.retarget ? line.target : *labelledAddress(d, i);
                if (t.labelNames.count(target) != 0) continue; // named by the user
                if (!labels.noteNamed(target)) [[unlikely]]
                    return outOfMemory();
            }
        }
    }
    if (twoWords) {
        t.skipNext = true;
        t.skipAddress = word.address + 1;
    }
    const int32_t status =
        printed(printTracedLine(listing.buffer, word, twoWords ? &secondWord : nullptr, d, line,
                                fOptions, namesOf(listing)));
    if (listing.json != nullptr)
        return wordToJson(listing, status, d, word.opcode, twoWords ? &secondWord : nullptr,
                          listsAsExactWord(word, d, fOptions), &line);
    return status;
}

// The summary at the end of a traced listing, as comment lines.
int32_t printTraceSummary(listingState &listing) {
    const tracedListing &t = *listing.trace;
    std::size_t program = 0;
    for (uint32_t f : t.result.flags)
        if ((f & WORD_OUTSIDE) == 0) ++program;
    char text[320];
    std::snprintf(text, sizeof text,
                  "\n; trace: words reached %zu, not reached %zu\n"
                  "; trace: subroutines %zu, tables %zu, computed jumps with targets not known "
                  "%zu, targets with the page not known %zu\n",
                  t.result.reached, program - t.result.reached, t.result.subroutines,
                  t.result.tables.size(), t.result.unknownComputedJumps, t.result.unknownPages);
    int32_t summed = printed(printText(listing.buffer, text));
    if (listing.json != nullptr) summed = toJson(listing, summed, {.chunk = jsonChunk::comment});
    if (summed != DISASM_OK) return summed;
    if (t.result.banks.empty() || !listing.hasNames ||
        (!t.family.bankInStatus && t.family.bsr == ~0u))
        return DISASM_OK;
    std::snprintf(text, sizeof text,
                  "; trace: banked register operands named %zu, left as numbers %zu, of them "
                  "%zu where the bank is not known\n",
                  t.bankedNamed, t.bankedNumbers, t.bankUnknown);
    const int32_t status = printed(printText(listing.buffer, text));
    if (listing.json != nullptr) return toJson(listing, status, {.chunk = jsonChunk::comment});
    return status;
}

// The equ lines of the user's names that the listing writes as targets and no line of it
// defines, "far_routine\tequ 0x923", in address order.
int32_t printNamedEquLines(listingState &listing) {
    const tracedListing &t = *listing.trace;
    std::string text;
    char number[24];
    for (const auto &[address, name] : t.namedTargets) {
        if (t.definedNames.count(address) != 0) continue;
        std::snprintf(number, sizeof number, "\tequ 0x%0*" PRIX32 "\n",
                      std::clamp(listing.fOptions.addressFieldWidth, 0, 8),
                      address * t.family.addressUnit);
        text += name;
        text += number;
    }
    return printText(listing.buffer, text);
}

// With --json, the closing lines just written as objects of the chunk; nothing without.
int32_t closingToJson(listingState &listing, int32_t status, jsonChunk chunk) {
    if (listing.json == nullptr || status != DISASM_OK) return status;
    return listing.json->take(listing.buffer, {.chunk = chunk}, listing.fOptions, namesOf(listing));
}

// The closing lines of label mode: the equ lines of labels and device names, then "end".
int32_t printClosingLines(listingState &listing) {
    const formattingOptions &fOptions = listing.fOptions;
    if (!isLabelMode(fOptions)) return DISASM_OK;
    int32_t status = printEquLines(listing.buffer, listing.labels, fOptions);
    if (status == DISASM_OK && listing.trace != nullptr) status = printNamedEquLines(listing);
    if (status == DISASM_OK && (fOptions.options & FORMAT_OPTION_NAMES) != 0 && listing.hasNames)
        status = printNameEquLines(listing.buffer, listing.names);
    status = closingToJson(listing, status, jsonChunk::equ);
    if (status == DISASM_OK)
        status = closingToJson(listing, printEndLine(listing.buffer), jsonChunk::end);
    if (status == DISASM_ERROR_MEMORY) return outOfMemory();
    if (status != DISASM_OK) {
        std::fputs(writeErrorMessage, stderr);
        return DISASM_ERROR_WRITE;
    }
    return DISASM_OK;
}

// What is left of a listing once it ends: the frame, the held word and the labels start anew,
// the names written are forgotten; the settings, set, names and stream stay.
void startAnew(listingState &listing) {
    listing.nextByteAddress = -1;
    listing.held = heldFirstWord{};
    listing.labels = labelBook{};
    forgetWrittenNames(listing.names);
}

} // namespace

listingState::listingState(std::FILE *out, formattingOptions fOptions, int32_t archSelect,
                           const listingNames *namesToUse)
    : fOptions(fOptions), archSelect(archSelect), set(knownInstructionSet(archSelect)),
      hasNames(namesToUse != nullptr), names(namesToUse != nullptr ? *namesToUse : listingNames{}),
      buffer(out) {
    forgetWrittenNames(this->names);
    if ((fOptions.options & FORMAT_OPTION_JSON) != 0) {
        json = std::make_unique<jsonListing>(out);
        buffer.spill = &json->spill;
    }
    settleSpecialFrom();
}

void listingState::useDevice(const picDevice *part) {
    device = part;
    memoryFrom = UINT64_MAX;
    if (part != nullptr)
        for (const addressRange &range : {part->idLocations, part->configWords, part->eepromData})
            if (!range.empty()) memoryFrom = std::min<uint64_t>(memoryFrom, range.first);
    settleSpecialFrom();
}

void listingState::useTrace(tracedListing *traced) {
    trace = traced;
    settleSpecialFrom();
}

void listingState::settleSpecialFrom() {
    settingsFrom = UINT32_MAX;
    settingsSpan = 0;
    const uint32_t unit = set != nullptr ? set->addressUnit : 1;
    // With -n, the words from the one that holds the first configuration byte whose settings
    // the names decode to the one that holds the last.
    const bool hasSettings = hasNames && (fOptions.options & FORMAT_OPTION_CONFIG_SETTINGS) != 0 &&
                             names.settingsSpan != 0;
    if (hasSettings) {
        settingsFrom = names.settingsFrom / unit;
        settingsSpan = static_cast<uint32_t>((names.settingsFrom + names.settingsSpan - 1) / unit) -
                       settingsFrom;
    }
    if (trace != nullptr || json != nullptr) {
        specialFrom = 0;
        specialSpan = UINT32_MAX;
        return;
    }
    if (device == nullptr || memoryFrom == UINT64_MAX) {
        specialFrom = settingsFrom;
        specialSpan = settingsSpan;
        return;
    }
    // In word addresses: from the word that holds the first byte of the memories to the word
    // that holds the last.
    uint32_t last = 0;
    for (const addressRange &range : {device->idLocations, device->configWords, device->eepromData})
        if (!range.empty()) last = std::max(last, range.last);
    specialFrom = static_cast<uint32_t>(memoryFrom / unit);
    specialSpan = last / unit - specialFrom;
    if (hasSettings) {
        const uint32_t from = std::min(specialFrom, settingsFrom);
        const uint32_t to = std::max(specialFrom + specialSpan, settingsFrom + settingsSpan);
        specialFrom = from;
        specialSpan = to - from;
    }
}

int32_t listingState::listWord(uint32_t address, uint16_t word) {
    return wordStep(*this, assembledInstruction{address, word}, fOptions, set);
}

int32_t listingState::listByte(uint32_t byteAddress, uint8_t value) {
    const int32_t started = startLine(*this, {true, byteAddress, 1, byteAddress}, fOptions);
    if (started != DISASM_OK) return started;
    const int32_t status =
        printed(printByteLine(buffer, byteAddress, value, fOptions, namesOf(*this)));
    if (json == nullptr) return status;
    const disassembledInstruction row{byteAddress, &byteDataRow, {value, 0, 0}, nullptr, 1};
    return toJson(
        *this, status,
        {.chunk = jsonChunk::byte,
         .decoded = &row,
         .byte = value,
         .memory = device != nullptr ? memoryAt(*device, byteAddress) : memoryKind::program});
}

int32_t listingState::listLoneByte(uint32_t byteAddress, uint8_t value) {
    const uint32_t wordAddress = byteAddress >> 1;
    const int32_t started =
        startLine(*this, {true, uint64_t{wordAddress} * 2, 2, wordAddress * 2}, fOptions);
    if (started != DISASM_OK) return started;
    if (set == nullptr) return printed(DISASM_ERROR_IRRECOVERABLE);
    // The missing half is 0xFF, as erased flash reads.
    const assembledInstruction word{
        wordAddress,
        static_cast<uint16_t>((byteAddress & 1) != 0 ? value << 8 | 0xFF : 0xFF00 | value)};
    disassembledInstruction data;
    decodeAsData(data, word, *set);
    const bool exactWord = listsAsExactWord(word, data, fOptions);
    if (const int32_t noted = labelLine(*this, word, data, exactWord, *set, fOptions);
        noted != DISASM_OK)
        return noted;
    const int32_t status = printed(
        printLoneByteLine(buffer, loneByte{byteAddress, value}, data, fOptions, namesOf(*this)));
    if (json == nullptr) return status;
    return toJson(*this, status,
                  {.chunk = jsonChunk::word,
                   .decoded = &data,
                   .words = {word.opcode, 0},
                   .wordCount = 1,
                   .lone = true,
                   .byte = value,
                   .exactWord = exactWord});
}

int32_t listingState::listText(std::string_view text) {
    if (printText(buffer, text) != DISASM_OK) {
        std::fputs(writeErrorMessage, stderr);
        return DISASM_ERROR_WRITE;
    }
    if (json != nullptr) return toJson(*this, DISASM_OK, {.chunk = jsonChunk::header});
    return DISASM_OK;
}

int32_t listingState::flush(int32_t status) {
    const bool flushed = json != nullptr ? json->out.flush() : buffer.flush();
    if (!flushed && status == DISASM_OK) {
        std::fputs(writeErrorMessage, stderr);
        return DISASM_ERROR_WRITE;
    }
    return status;
}

int32_t listingState::finish() {
    int32_t status = startLine(*this, noSpan, fOptions);
    if (status == DISASM_OK && trace != nullptr) status = printTraceSummary(*this);
    if (status == DISASM_OK) status = printClosingLines(*this);
    status = flush(status);
    startAnew(*this);
    return status;
}

int32_t listingState::breakOff(int32_t status) {
    // An input that breaks off keeps the lines written before the failure, the word held for
    // its partner among them, as data.
    if (status == DISASM_ERROR_INPUT) startLine(*this, noSpan, fOptions);
    status = flush(status);
    startAnew(*this);
    return status;
}

listingState &defaultListing() {
    static listingState listing(nullptr, formattingOptions{}, PIC_MIDRANGE);
    return listing;
}

namespace {

// The default listing, writing to fileOut with the settings and set of this call; a write
// that an earlier call found refused is not held against this one.
listingState &defaultListingFor(std::FILE *fileOut, const formattingOptions &fOptions,
                                int32_t archSelect) {
    listingState &listing = defaultListing();
    listing.buffer.out = fileOut;
    listing.buffer.failed = false;
    listing.fOptions = fOptions;
    if (archSelect != listing.archSelect) {
        listing.archSelect = archSelect;
        listing.set = knownInstructionSet(archSelect);
    }
    return listing;
}

} // namespace

int32_t disassembleAndPrint(std::FILE *fileOut, const assembledInstruction *aInstruction,
                            formattingOptions fOptions, int32_t archSelect) {
    listingState &listing = defaultListingFor(fileOut, fOptions, archSelect);
    return listing.flush(listing.listWord(aInstruction->address, aInstruction->opcode));
}

int32_t finishDisassembly(std::FILE *fileOut, formattingOptions fOptions) {
    return defaultListingFor(fileOut, fOptions, defaultListing().archSelect).finish();
}

namespace {

// The data of one record as read, for the listing after the trace.
struct recordData {
    uint64_t byteAddress;
    uint64_t lineNumber;
    std::vector<uint8_t> bytes;
};

// What differs between the two record formats, besides the reader.
struct recordMessages {
    const char *readError; // handed to perror
    const char *invalidRecord;
    const char *irrecoverable;
    const char *unpairedByte; // a data byte left without a partner
    const char *noEndRecord;
    const char *noEndRecordReason; // the same, on the line that says where
};

constexpr recordMessages ihexMessages = {
    "Error reading Intel HEX formatted file",
    "Invalid Intel HEX formatted file!\n",
    "Encountered an irrecoverable error during reading of Intel HEX formatted file!\n",
    "Intel HEX formatted file does not hold valid PIC binary!\n",
    "Intel HEX formatted file ends without an end-of-file record!\n",
    "the input ends without an end-of-file record",
};

constexpr recordMessages srecordMessages = {
    "Error reading Motorola S-Record formatted file",
    "Invalid Motorola S-Record formatted file!\n",
    "Encountered an irrecoverable error during reading of Motorola S-Record formatted file!\n",
    "Motorola S-Record formatted file does not hold a valid PIC binary!\n",
    "Motorola S-Record formatted file ends without a termination record!\n",
    "the input ends without a termination record (S7, S8 or S9)",
};

// Pairs data bytes into little-endian words by their address: the byte at 2w is the low
// byte of word w, the byte at 2w + 1 its high byte. A low byte that ends a record is held
// until the next data record, which must then start with its high byte.
struct wordAssembly {
    listingState &listing;
    const recordMessages &messages;
    const char *inputName;
    uint64_t lineNumber = 0; // of the line read last
    uint8_t dataFromPreviousOddRecord = 0;
    bool dataFromPreviousOddRecordAvailable = false;
    uint64_t heldByteAddress = 0;
    // PIC18: a lone byte of program memory is a data word, and from byteDataFrom up every
    // byte is a db line of its own.
    bool loneBytesAreData = false;
    uint64_t byteDataFrom = 0;
    bool finished = false; // the listing was finished at the end record
    // With --trace, the first reading keeps the data of each record here, to be listed
    // once the trace is done.
    std::vector<recordData> *collect = nullptr;
};

// The pairing rules of the set: PIC18 lists what the other sets refuse.
wordAssembly &withSetRules(wordAssembly &words) {
    if (const instructionSetInfo *set = words.listing.set; set != nullptr) {
        words.loneBytesAreData = set->addressUnit == 2;
        words.byteDataFrom = set->byteDataFrom;
    }
    return words;
}

// The second line of every input failure: program, file, line and what is wrong.
void reportWhere(const wordAssembly &words, const char *reason) {
    std::fprintf(stderr, "kestavo: %s:%" PRIu64 ": %s\n", words.inputName, words.lineNumber,
                 reason);
}

int32_t unpairedByte(const wordAssembly &words, uint64_t byteAddress, uint64_t partnerAddress) {
    std::fputs(words.messages.unpairedByte, stderr);
    char reason[96];
    std::snprintf(reason, sizeof reason,
                  "the byte at 0x%04" PRIX64 " has no partner at 0x%04" PRIX64, byteAddress,
                  partnerAddress);
    reportWhere(words, reason);
    return DISASM_ERROR_INPUT;
}

// A byte without its partner: an input failure, but in PIC18 program memory a data word of
// its own, the other half 0xFF (compilers write tables of odd length).
int32_t loneByteOf(const wordAssembly &words, uint64_t byteAddress, uint8_t value) {
    if (!words.loneBytesAreData) return unpairedByte(words, byteAddress, byteAddress ^ 1);
    return words.listing.listLoneByte(static_cast<uint32_t>(byteAddress), value);
}

int32_t disassembleData(wordAssembly &words, const uint8_t *data, int32_t dataLen,
                        uint64_t byteAddress) {
    if (words.collect != nullptr) [[unlikely]] {
        if (dataLen > 0)
            words.collect->push_back(
                {byteAddress, words.lineNumber, std::vector<uint8_t>(data, data + dataLen)});
        return DISASM_OK;
    }
    if (dataLen <= 0) return DISASM_OK; // a held byte waits on
    // PIC18: from byteDataFrom up, each byte is a line of its own. The bytes below it are
    // paired first.
    if (words.byteDataFrom != 0 &&
        byteAddress + static_cast<uint64_t>(dataLen) > words.byteDataFrom) [[unlikely]] {
        int32_t below = byteAddress < words.byteDataFrom
                            ? static_cast<int32_t>(words.byteDataFrom - byteAddress)
                            : 0;
        int32_t retVal = disassembleData(words, data, below, byteAddress);
        if (retVal == DISASM_OK && words.dataFromPreviousOddRecordAvailable) {
            words.dataFromPreviousOddRecordAvailable = false;
            retVal = loneByteOf(words, words.heldByteAddress, words.dataFromPreviousOddRecord);
        }
        for (int32_t i = below; i < dataLen && retVal == DISASM_OK; ++i)
            retVal = words.listing.listByte(
                static_cast<uint32_t>(byteAddress + static_cast<uint64_t>(i)), data[i]);
        return retVal;
    }
    // Copies the listing can never write over, unlike fields behind a reference.
    listingState &listing = words.listing;
    const formattingOptions fOptions = listing.fOptions;
    const instructionSetInfo *const set = listing.set;
    bool completeHeldByte = false;
    int32_t i = 0;
    if (words.dataFromPreviousOddRecordAvailable) {
        if (byteAddress != words.heldByteAddress + 1) {
            words.dataFromPreviousOddRecordAvailable = false;
            int32_t retVal =
                loneByteOf(words, words.heldByteAddress, words.dataFromPreviousOddRecord);
            if (retVal != DISASM_OK) return retVal;
        } else {
            completeHeldByte = true;
        }
    }
    if (!completeHeldByte && (byteAddress & 1)) {
        // A high byte whose low byte is not in the input.
        int32_t retVal = loneByteOf(words, byteAddress, data[0]);
        if (retVal != DISASM_OK) return retVal;
        i = 1;
    }
    assembledInstruction aInstruction{
        static_cast<uint32_t>((byteAddress + static_cast<uint64_t>(i)) >> 1), 0};
    // One call of the word step for every word, so that it can be compiled into the loop.
    for (;;) {
        if (completeHeldByte) {
            // The held byte and this record's first byte form the word the held byte starts.
            aInstruction.opcode =
                static_cast<uint16_t>(data[0] << 8 | words.dataFromPreviousOddRecord);
            words.dataFromPreviousOddRecordAvailable = false;
            completeHeldByte = false;
            i = 1;
        } else if (i + 1 < dataLen) {
            aInstruction.opcode = static_cast<uint16_t>(data[i + 1] << 8 | data[i]);
            i += 2;
        } else {
            break;
        }
        int32_t retVal = wordStep(listing, aInstruction, fOptions, set);
        if (retVal < 0) return retVal;
        ++aInstruction.address;
    }
    if (i < dataLen) {
        words.dataFromPreviousOddRecord = data[i];
        words.dataFromPreviousOddRecordAvailable = true;
        words.heldByteAddress = byteAddress + static_cast<uint64_t>(i);
    }
    return DISASM_OK;
}

// Turns a reader failure into its messages and the driver's status.
int32_t readFailure(const wordAssembly &words, int32_t result, const recordFault &fault) {
    if (result == RECORD_ERROR_FILE) {
        const int readErrno = errno;
        std::perror(words.messages.readError);
        reportWhere(words, std::strerror(readErrno));
        return DISASM_ERROR_INPUT;
    }
    if (result == RECORD_ERROR_INVALID_RECORD) {
        std::fputs(words.messages.invalidRecord, stderr);
        reportWhere(words, recordFaultReason(fault).c_str());
        return DISASM_ERROR_INPUT;
    }
    std::fputs(words.messages.irrecoverable, stderr);
    return DISASM_ERROR_IRRECOVERABLE;
}

// The end record: a byte still held has lost its partner; otherwise the listing is finished.
int32_t finishRecords(wordAssembly &words) {
    if (words.collect != nullptr) return DISASM_OK; // listed after the trace
    if (words.dataFromPreviousOddRecordAvailable) {
        words.dataFromPreviousOddRecordAvailable = false;
        const int32_t retVal =
            loneByteOf(words, words.heldByteAddress, words.dataFromPreviousOddRecord);
        if (retVal != DISASM_OK) return retVal;
    }
    words.finished = true;
    return words.listing.finish();
}

// The listing of a run of the records, finished at the end record or broken off by a
// failure.
int32_t endOfRecords(wordAssembly &words, int32_t status) {
    return words.finished ? status : words.listing.breakOff(status);
}

// What a record asks of the driver after it has been read.
enum : int32_t {
    RECORDS_GO_ON = 1,
    RECORDS_END = 2,
};

// Reads the lines of fileIn with readRecord and hands each record read to onRecord, up to
// the end record; nothing after it is read. An input that ends before it is incomplete,
// unless endsComplete() says that the records read so far are the whole image.
template <typename Record, typename OnRecord, typename EndsComplete>
int32_t disassembleRecords(std::FILE *fileIn, wordAssembly &words,
                           int32_t (*readRecord)(Record *, recordInput &, recordFault *),
                           OnRecord onRecord, EndsComplete endsComplete) {
    recordInput input(fileIn);
    Record record;
    recordFault fault;
    for (;;) {
        ++words.lineNumber;
        int32_t result = readRecord(&record, input, &fault);
        if (result == RECORD_ERROR_BLANK_LINE) continue;
        if (result == RECORD_ERROR_EOF) {
            // No line is left: the input ends on the line read last, an empty one on line 1.
            if (words.lineNumber > 1) --words.lineNumber;
            if (endsComplete()) return finishRecords(words);
            // The lines already written stay; the listing gets no end line.
            std::fputs(words.messages.noEndRecord, stderr);
            reportWhere(words, words.messages.noEndRecordReason);
            return DISASM_ERROR_INPUT;
        }
        if (result != RECORD_OK) return readFailure(words, result, fault);
        int32_t retVal = onRecord(record);
        if (retVal == RECORDS_END) return finishRecords(words);
        if (retVal < 0) return retVal;
    }
}

enum : int32_t {
    IHEX_TYPE_DATA = 0,
    IHEX_TYPE_END_OF_FILE = 1,
    IHEX_TYPE_EXTENDED_SEGMENT_ADDRESS = 2,
    IHEX_TYPE_EXTENDED_LINEAR_ADDRESS = 4,
};

} // namespace

namespace {

// The records of an Intel HEX input, read up to the end record into words.
int32_t readIHexRecords(std::FILE *fileIn, wordAssembly &words) {
    // Set by extended address records; added to the 16-bit address of every later data record.
    uint32_t upperAddress = 0;
    const int32_t status = disassembleRecords<IHexRecord>(
        fileIn, words, Read_IHexRecord,
        [&](const IHexRecord &irec) -> int32_t {
            if (irec.type == IHEX_TYPE_DATA) {
                int32_t retVal = disassembleData(words, irec.data, irec.dataLen,
                                                 uint64_t{upperAddress} + irec.address);
                return retVal < 0 ? retVal : RECORDS_GO_ON;
            }
            if (irec.type == IHEX_TYPE_END_OF_FILE) return RECORDS_END;
            if (irec.type == IHEX_TYPE_EXTENDED_LINEAR_ADDRESS ||
                irec.type == IHEX_TYPE_EXTENDED_SEGMENT_ADDRESS) {
                if (irec.dataLen != 2) {
                    std::fputs(ihexMessages.invalidRecord, stderr);
                    char reason[80];
                    std::snprintf(reason, sizeof reason,
                                  "the extended address record holds %d byte%s, not 2",
                                  static_cast<int>(irec.dataLen), irec.dataLen == 1 ? "" : "s");
                    reportWhere(words, reason);
                    return DISASM_ERROR_INPUT;
                }
                uint32_t base = static_cast<uint32_t>(irec.data[0]) << 8 | irec.data[1];
                upperAddress =
                    irec.type == IHEX_TYPE_EXTENDED_LINEAR_ADDRESS ? base << 16 : base << 4;
            }
            return RECORDS_GO_ON;
        },
        [] { return false; });
    return status;
}

// The records of a Motorola S-Record input, read up to the termination record into words.
int32_t readSRecords(std::FILE *fileIn, wordAssembly &words) {
    // A termination record need not come: srec_cat, for one, writes none for an image
    // without a start address. The input is then whole when its last record is a count
    // record (S5 or S6) that counts every data record read.
    uint32_t dataRecords = 0;
    bool countedToTheEnd = false;
    const int32_t status = disassembleRecords<SRecord>(
        fileIn, words, Read_SRecord,
        [&](const SRecord &srec) -> int32_t {
            // S1, S2 and S3 carry data, S7, S8 and S9 end the records; every other type is
            // passed over.
            countedToTheEnd = (srec.type == 5 || srec.type == 6) && srec.address == dataRecords;
            if (srec.type >= 7) return RECORDS_END;
            if (srec.type < 1 || srec.type > 3) return RECORDS_GO_ON;
            ++dataRecords;
            int32_t retVal = disassembleData(words, srec.data, srec.dataLen, srec.address);
            return retVal < 0 ? retVal : RECORDS_GO_ON;
        },
        [&] { return countedToTheEnd; });
    return status;
}

} // namespace

namespace {

// A listing of the records that readRecords reads from fileIn, with the messages of their
// format.
int32_t disassembleRecordFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                              int32_t archSelect, const char *inputName, std::string_view header,
                              const listingNames *names, const picDevice *device,
                              uint64_t linesBefore, const recordMessages &messages,
                              int32_t (*readRecords)(std::FILE *, wordAssembly &)) {
    listingState listing(fileOut, fOptions, archSelect, names);
    listing.useDevice(device);
    if (const int32_t started = listing.listText(header); started != DISASM_OK) return started;
    wordAssembly words{listing, messages, inputName, linesBefore};
    withSetRules(words);
    return endOfRecords(words, readRecords(fileIn, words));
}

} // namespace

int32_t disassembleIHexFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                            int32_t archSelect, const char *inputName, std::string_view header,
                            const listingNames *names, const picDevice *device,
                            uint64_t linesBefore) {
    return disassembleRecordFile(fileOut, fileIn, fOptions, archSelect, inputName, header, names,
                                 device, linesBefore, ihexMessages, readIHexRecords);
}

int32_t disassembleSRecordFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                               int32_t archSelect, const char *inputName, std::string_view header,
                               const listingNames *names, const picDevice *device,
                               uint64_t linesBefore) {
    return disassembleRecordFile(fileOut, fileIn, fOptions, archSelect, inputName, header, names,
                                 device, linesBefore, srecordMessages, readSRecords);
}

namespace {

// The words of the records, paired by address; bytes without a partner and PIC18's bytes
// beyond program memory are no part of it. Where records overlap, the one read later wins.
programImage imageOf(const std::vector<recordData> &records, const instructionSetInfo &set) {
    const uint64_t end = set.byteDataFrom != 0 ? set.byteDataFrom : uint64_t{UINT32_MAX} + 1;
    std::vector<std::size_t> order;
    order.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].byteAddress < end) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return records[a].byteAddress < records[b].byteAddress;
    });
    // Runs of bytes, each record's bytes appended whole where it follows on.
    struct byteRun {
        uint64_t address;
        std::vector<uint8_t> bytes;
        std::vector<std::size_t> from; // the records that made it, for overlaps
    };
    std::vector<byteRun> runs;
    bool overlaps = false;
    for (std::size_t i : order) {
        const recordData &r = records[i];
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>(r.bytes.size(), end - r.byteAddress));
        if (!runs.empty() && runs.back().address + runs.back().bytes.size() >= r.byteAddress) {
            byteRun &last = runs.back();
            const auto at = static_cast<std::size_t>(r.byteAddress - last.address);
            if (at < last.bytes.size()) overlaps = true;
            if (at + n > last.bytes.size()) last.bytes.resize(at + n);
            std::copy(r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(n),
                      last.bytes.begin() + static_cast<std::ptrdiff_t>(at));
            last.from.push_back(i);
            continue;
        }
        runs.push_back({r.byteAddress,
                        {r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(n)},
                        {i}});
    }
    if (overlaps) {
        // Rare: the bytes again, each record in the order read, so that the last one wins.
        for (byteRun &run : runs) {
            std::sort(run.from.begin(), run.from.end());
            for (std::size_t i : run.from) {
                const recordData &r = records[i];
                const auto at = static_cast<std::size_t>(r.byteAddress - run.address);
                for (std::size_t k = 0; k < r.bytes.size() && at + k < run.bytes.size(); ++k)
                    run.bytes[at + k] = r.bytes[k];
            }
        }
    }
    programImage image;
    for (const byteRun &run : runs) {
        // A high byte alone at the start, or a low byte alone at the end, has no word.
        std::size_t k = run.address & 1;
        if (k + 1 >= run.bytes.size()) continue;
        wordRun words{static_cast<uint32_t>((run.address + k) >> 1), {}};
        words.words.reserve((run.bytes.size() - k) / 2);
        for (; k + 1 < run.bytes.size(); k += 2)
            words.words.push_back(static_cast<uint16_t>(run.bytes[k + 1] << 8 | run.bytes[k]));
        image.firstIndex.push_back(image.wordCount);
        image.wordCount += words.words.size();
        image.runs.push_back(std::move(words));
    }
    return image;
}

// What the user's facts give the trace: data ranges never followed, entries, and the words of
// code ranges, each an entry (a two-word instruction's second word is not one). Returns the
// words of the code ranges, which entries ends with.
std::vector<uint32_t> useSymbols(const symbolFile &symbols, const programImage &image,
                                 const instructionSetInfo &set, traceFamily &family,
                                 std::vector<uint32_t> &entries) {
    const uint32_t unit = set.addressUnit;
    for (uint32_t entry : symbols.entries)
        entries.push_back(entry / unit);
    std::vector<uint32_t> codeWords;
    for (const symbolRange &range : resolvedRanges(symbols)) {
        const uint32_t first = range.first / unit, last = range.last / unit;
        if (range.kind == symbolRangeKind::data) {
            family.dataWords.emplace_back(first, last);
            continue;
        }
        std::size_t run = 0;
        for (uint64_t address = first; address <= last; ++address) {
            const std::optional<std::size_t> index =
                image.indexOf(static_cast<uint32_t>(address), run);
            if (!index) continue;
            codeWords.push_back(static_cast<uint32_t>(address));
            disassembledInstruction d;
            decodeWord(d, {static_cast<uint32_t>(address), image.wordAt(*index)}, set);
            if (isTwoWord(*d.instruction)) ++address;
        }
    }
    entries.insert(entries.end(), codeWords.begin(), codeWords.end());
    return codeWords;
}

// A word of a code range is an entry of the trace, but not an entry point of the listing:
// only the entries ahead of the code words (the user's) keep their flag.
void keepEntryFlags(traceResult &result, const programImage &image, std::size_t userEntries,
                    const std::vector<uint32_t> &entries) {
    if (userEntries == entries.size()) return;
    std::set<uint32_t> kept(entries.begin(),
                            entries.begin() + static_cast<std::ptrdiff_t>(userEntries));
    std::size_t run = 0;
    for (std::size_t i = userEntries; i < entries.size(); ++i) {
        if (kept.count(entries[i]) != 0) continue;
        if (const std::optional<std::size_t> index = image.indexOf(entries[i], run))
            result.flags[*index] &= ~uint32_t{WORD_USER_ENTRY};
    }
}

// What this run found and used, for --write-symbols: the user's facts and the --entry
// addresses, the subroutines and tables the trace found with generated names where the user
// gave none, and the runs of program words it did not reach as data.
symbolFile foundSymbols(const traceSettings &settings, const programImage &image,
                        const traceResult &result, const traceFamily &family,
                        const formattingOptions &fOptions) {
    symbolFile found;
    if (settings.symbols != nullptr) found = *settings.symbols;
    if (found.files.empty()) found.files.emplace_back("-");
    const uint32_t unit = family.addressUnit;
    for (uint32_t entry : settings.entries)
        found.entries.push_back(entry * unit);
    std::set<uint32_t> named;
    std::set<std::string> names;
    for (const symbolName &label : found.labels) {
        named.insert(label.address / unit);
        names.insert(label.name);
    }
    for (const symbolName &reg : found.registers)
        names.insert(reg.name);
    for (const symbolBitName &bit : found.bits)
        names.insert(bit.name);
    const auto generate = [&](uint32_t address, const char *stem) {
        if (!named.insert(address).second) return;
        char text[24];
        std::snprintf(text, sizeof text, "%s%04" PRIX32, stem, address * unit);
        if (!nameUsableWithLabels(text, isLabelMode(fOptions) ? fOptions.addressLabelPrefix : "") ||
            !names.insert(text).second)
            return;
        found.labels.push_back({address * unit, text, 0, 0});
    };
    for (const jumpTable &table : result.tables)
        generate(table.first, "table_");
    uint64_t dataFrom = 0, dataTo = 0; // the run of words not reached being gathered
    bool inData = false;
    for (std::size_t i = 0; i < result.flags.size(); ++i) {
        const uint32_t f = result.flags[i];
        const uint32_t address = image.addressAt(i);
        if ((f & WORD_SUBROUTINE) != 0) generate(address, "sub_");
        const bool notReached = (f & (WORD_REACHED | WORD_SECOND | WORD_OUTSIDE)) == 0;
        if (notReached && inData && address == dataTo + 1) {
            dataTo = address;
            continue;
        }
        if (inData)
            found.ranges.push_back({static_cast<uint32_t>(dataFrom * unit),
                                    static_cast<uint32_t>(dataTo * unit + unit - 1),
                                    symbolRangeKind::data, 0, 0});
        inData = notReached;
        dataFrom = dataTo = address;
    }
    if (inData)
        found.ranges.push_back({static_cast<uint32_t>(dataFrom * unit),
                                static_cast<uint32_t>(dataTo * unit + unit - 1),
                                symbolRangeKind::data, 0, 0});
    return found;
}

} // namespace

int32_t disassembleTracedFile(std::FILE *fileOut, std::FILE *fileIn, bool sRecords,
                              formattingOptions fOptions, int32_t archSelect,
                              const traceSettings &settings, const char *inputName,
                              std::string_view header, const listingNames *names,
                              const picDevice *device, uint64_t linesBefore) {
    listingState listing(fileOut, fOptions, archSelect, names);
    listing.useDevice(device);
    if (listing.set == nullptr) return printed(DISASM_ERROR_IRRECOVERABLE);
    const recordMessages &messages = sRecords ? srecordMessages : ihexMessages;
    std::vector<recordData> records;
    programImage image;
    traceResult result;
    traceFamily family;
    try {
        // The first reading: the records, kept.
        wordAssembly reading{listing, messages, inputName};
        withSetRules(reading);
        reading.collect = &records;
        const int32_t read =
            sRecords ? readSRecords(fileIn, reading) : readIHexRecords(fileIn, reading);
        if (read != DISASM_OK) return listing.breakOff(read);
        image = imageOf(records, *listing.set);
        family = traceFamilyOf(archSelect, settings.programWords);
        for (uint32_t entry : settings.entries)
            if (entry >= family.programWords || !image.indexOf(entry))
                std::fprintf(stderr,
                             "Warning: --entry 0x%" PRIX32
                             ": the image holds no word of program memory there.\n",
                             entry * listing.set->addressUnit);
        std::vector<uint32_t> entries = settings.entries;
        std::vector<uint32_t> codeWords;
        if (settings.symbols != nullptr)
            codeWords = useSymbols(*settings.symbols, image, *listing.set, family, entries);
        // The bank at each word, for the names it gives.
        family.recordBanks = names != nullptr && (fOptions.options & FORMAT_OPTION_NAMES) != 0;
        result = traceProgram(image, family, entries);
        keepEntryFlags(result, image, entries.size() - codeWords.size(), entries);
    } catch (const std::bad_alloc &) {
        std::fputs(memoryMessage, stderr);
        return DISASM_ERROR_MEMORY;
    }
    tracedListing traced{image, result, family, {}, false, 0, 0, {}, {}, {}, {}, {}};
    symbolFile written;
    if (settings.symbols != nullptr) {
        const uint32_t unit = family.addressUnit;
        for (const symbolName &label : settings.symbols->labels)
            traced.labelNames[label.address / unit] = label.name;
        for (const symbolComment &comment : settings.symbols->comments)
            traced.comments[comment.address / unit] = comment.text;
        for (const symbolComment &note : settings.symbols->notes)
            traced.notes[note.address / unit] = note.text;
    }
    if (settings.writtenSymbols != nullptr) {
        written = foundSymbols(settings, image, result, family, fOptions);
        for (const symbolName &label : written.labels)
            traced.labelNames.emplace(label.address / family.addressUnit, label.name);
    }
    for (std::size_t i = 0; i < result.tables.size(); ++i)
        traced.tableByFirst.emplace_back(result.tables[i].first, i);
    std::sort(traced.tableByFirst.begin(), traced.tableByFirst.end());
    // The listing: the records again, in the order read, with what the trace found.
    if (const int32_t started = listing.listText(header); started != DISASM_OK) return started;
    listing.useTrace(&traced);
    wordAssembly words{listing, messages, inputName, linesBefore};
    withSetRules(words);
    int32_t status = DISASM_OK;
    for (const recordData &r : records) {
        words.lineNumber = r.lineNumber;
        status = disassembleData(words, r.bytes.data(), static_cast<int32_t>(r.bytes.size()),
                                 r.byteAddress);
        if (status < 0) break;
        status = DISASM_OK;
    }
    if (status == DISASM_OK) status = finishRecords(words);
    status = endOfRecords(words, status);
    listing.useTrace(nullptr);
    if (status == DISASM_OK && settings.writtenSymbols != nullptr) {
        try {
            *settings.writtenSymbols =
                writeSymbols(written, "kestavo symbols", family.addressUnit == 2 ? 6 : 4);
        } catch (const std::bad_alloc &) {
            std::fputs(memoryMessage, stderr);
            return DISASM_ERROR_MEMORY;
        }
    }
    return status;
}
