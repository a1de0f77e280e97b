// The device table: every processor name kestavo accepts, with the family of instruction
// set it runs, and what an assembler needs ahead of a label-mode listing for it.
// The instruction sets know no devices; the command line asks this table for one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class deviceFamily {
    baseline,   // 12-bit words (the enhanced baseline parts too: they take baseline code as is)
    midrange,   // 14-bit words
    enhanced,   // Enhanced Mid-Range, 32 banks: movlb takes 5 bits
    enhanced64, // Enhanced Mid-Range, 64 banks: movlb takes 6 bits
    pic18,      // 16-bit words
};

struct picDevice {
    std::string_view name; // canonical form: lowercase, no p or pic prefix ("16f877a", "ps500")
    deviceFamily family;
    bool knownToGpasm; // listed by gpasm 1.4.0 -l; no 64-bank part is
    bool extendedSet;  // PIC18 only: gpasm enables the extended instructions for it
};

// Every row, in table order: gpasm's own order, then the 64-bank parts.
std::span<const picDevice> deviceTable();

// The row of a name given in any case, with or without a p or pic prefix ("16f877a",
// "PIC16F877A", "p16f877a"); nullptr for an unknown name.
const picDevice *findDevice(std::string_view name);

// The names of the table, one a line in canonical form, in table order.
std::string deviceNameList();

// The family as -a names its instruction set ("midrange", "pic18", ...).
std::string_view familyName(deviceFamily family);

// A name that the header ahead of a label-mode listing defines ("INDF0\tequ 0").
struct headerName {
    std::string_view name;
    uint32_t value;
};

// The names assemblerHeader() defines for the device; none outside Enhanced Mid-Range.
std::span<const headerName> headerNames(const picDevice &device);

// The lines that let a bare gpasm (no option, no include file) assemble the label-mode
// listing that follows them: the processor, decimal radix, the warnings the listing is
// known to raise turned off, and on Enhanced Mid-Range the names its indirect operands use.
// extendedSet asks for PIC18's extended instructions (list pe=); it matters only on PIC18
// and only for a device whose extendedSet is true.
std::string assemblerHeader(const picDevice &device, bool extendedSet = false);
