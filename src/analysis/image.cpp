// The sparse program image.
#include "analysis/image.h"

#include <algorithm>

// Two binary searches are not needed: the run found gives the offset, and its firstIndex entry
// turns that into an index. With 4 words at 0x00 and 2 at 0x10, address 0x11 is offset 1 of the
// second run, so index 5; 0x05 is offset 5 of a 4-word run, a gap, so nothing.
std::optional<std::size_t> programImage::indexOf(uint32_t address) const {
    // The last run that starts at or below the address.
    auto after = std::upper_bound(runs.begin(), runs.end(), address,
                                  [](uint32_t a, const wordRun &run) { return a < run.address; });
    // An empty image also ends here, before the step back to the previous run.
    if (after == runs.begin()) return std::nullopt;
    const auto run = static_cast<std::size_t>(after - runs.begin()) - 1;
    const uint64_t offset = uint64_t{address} - runs[run].address;
    if (offset >= runs[run].words.size()) return std::nullopt;
    return firstIndex[run] + static_cast<std::size_t>(offset);
}

// A hint outside the runs is accepted and leads to the full search; a miss leaves run as it was.
std::optional<std::size_t> programImage::indexOf(uint32_t address, std::size_t &run) const {
    if (run < runs.size()) {
        const uint64_t offset = uint64_t{address} - runs[run].address;
        if (address >= runs[run].address && offset < runs[run].words.size())
            return firstIndex[run] + static_cast<std::size_t>(offset);
    }
    const std::optional<std::size_t> found = indexOf(address);
    if (found) {
        auto after = std::upper_bound(firstIndex.begin(), firstIndex.end(), *found);
        run = static_cast<std::size_t>(after - firstIndex.begin()) - 1;
    }
    return found;
}

namespace {

// Does not check index, which must be below wordCount: a larger one would yield the last run.
std::size_t runOfIndex(const programImage &image, std::size_t index) {
    auto after = std::upper_bound(image.firstIndex.begin(), image.firstIndex.end(), index);
    return static_cast<std::size_t>(after - image.firstIndex.begin()) - 1;
}

} // namespace

uint32_t programImage::addressAt(std::size_t index) const {
    const std::size_t run = runOfIndex(*this, index);
    return runs[run].address + static_cast<uint32_t>(index - firstIndex[run]);
}

uint16_t programImage::wordAt(std::size_t index) const {
    const std::size_t run = runOfIndex(*this, index);
    return runs[run].words[index - firstIndex[run]];
}

// Looks only at the run added last, so a repeated or backward address opens a new run, and finish
// sorts that out. Addresses 5, 6, 5 make two runs.
void imageBuilder::add(uint32_t address, uint16_t word) {
    if (!pending_.empty()) {
        wordRun &last = pending_.back();
        // The sum is 64-bit so that a run ending at 0xFFFFFFFF is not continued by address 0.
        if (uint64_t{last.address} + last.words.size() == address) {
            last.words.push_back(word);
            return;
        }
    }
    pending_.push_back({address, {word}});
}

programImage imageBuilder::finish() {
    // Runs in the order given, so that a later run's words win where runs overlap.
    std::vector<wordRun> given = std::move(pending_);
    pending_.clear();
    std::vector<std::size_t> order(given.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts positions, not the runs, so that each position still tells when its run arrived.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return given[a].address < given[b].address;
    });
    programImage image;
    for (std::size_t i : order) {
        wordRun &run = given[i];
        if (!image.runs.empty()) {
            wordRun &last = image.runs.back();
            const uint64_t end = uint64_t{last.address} + last.words.size();
            if (run.address <= end) {
                // Overlapping or touching: one run. Where they overlap, the run given
                // later wins; runs sorted by address came in either order.
                const std::size_t at = run.address - last.address;
                const std::size_t size = std::max(last.words.size(), at + run.words.size());
                // Merging goes into a copy because the loop below still needs the old length of
                // last.words.
                std::vector<uint16_t> merged = last.words;
                // The zeros are all overwritten: the new run starts no later than the old end and
                // covers everything past it.
                merged.resize(size, 0);
                for (std::size_t k = 0; k < run.words.size(); ++k) {
                    const std::size_t place = at + k;
                    if (place >= last.words.size() || i > image.firstIndex.back())
                        merged[place] = run.words[k];
                }
                last.words = std::move(merged);
                continue;
            }
        }
        image.runs.push_back(std::move(run));
        image.firstIndex.push_back(i); // the run's order of arrival, for now
    }
    // The order of arrival served the merging; the indices are the places of the words.
    std::size_t next = 0;
    // Runs of 3 and 2 words get first indices 0 and 3, and wordCount 5.
    for (std::size_t r = 0; r < image.runs.size(); ++r) {
        image.firstIndex[r] = next;
        next += image.runs[r].words.size();
    }
    image.wordCount = next;
    return image;
}
