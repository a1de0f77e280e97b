// The program image the trace runs over: the words of the input by address, in runs, so
// that its memory follows the words present and not the span of their addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A run of words at consecutive addresses.
struct wordRun {
    uint32_t address;
    std::vector<uint16_t> words;
};

// The image: runs in address order that neither overlap nor touch, so that each word has
// one index (its place when the runs are laid end to end).
struct programImage {
    std::vector<wordRun> runs;
    std::vector<std::size_t> firstIndex; // of each run
    std::size_t wordCount = 0;

    // The index of the word at address, or nothing when the image holds none there.
    std::optional<std::size_t> indexOf(uint32_t address) const;
    // The same for a caller that goes through the image in order: run is the run of the
    // last word found, and is tried first.
    std::optional<std::size_t> indexOf(uint32_t address, std::size_t &run) const;
    // The address and word of an index below wordCount.
    uint32_t addressAt(std::size_t index) const;
    uint16_t wordAt(std::size_t index) const;
};

// Gathers words in any order, as the records bring them; a word given twice keeps the value
// given last, as a programmer writes it last.
class imageBuilder {
  public:
    void add(uint32_t address, uint16_t word);
    programImage finish();

  private:
    std::vector<wordRun> pending_;
};
