// The device table: every processor name kestavo accepts, with the family of instruction
// set it runs, and what an assembler needs ahead of a label-mode listing for it.
// The instruction sets know no devices; the command line asks this table for one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devices/families.h"

struct picDevice {
    std::string_view name; // canonical form: lowercase, no p or pic prefix ("16f877a", "ps500")
    deviceFamily family;
    bool knownToGpasm; // listed by gpasm 1.4.0 -l; no 64-bank part is
    bool extendedSet;  // the part runs its family's extended set too (PIC18: gpasm enables the
                       // extended instructions for it)
};

// Every row, in table order: gpasm's own order, then the 64-bank parts.
std::span<const picDevice> deviceTable();

// The row of a name given in any case, with or without a p or pic prefix ("16f877a",
// "PIC16F877A", "p16f877a"); nullptr for an unknown name.
const picDevice *findDevice(std::string_view name);

// The names of the table, one a line in canonical form, in table order.
std::string deviceNameList();

// The names assemblerHeader() defines for the device: its family's header names.
std::span<const headerName> headerNames(const picDevice &device);

// The lines that let a bare gpasm (no option, no include file) assemble the label-mode
// listing that follows them: the processor, decimal radix, the warnings the listing is
// known to raise turned off, and on Enhanced Mid-Range the names its indirect operands use.
// extendedSet asks for PIC18's extended instructions (list pe=); it matters only in a family
// with an extended set, and only for a device whose extendedSet is true.
std::string assemblerHeader(const picDevice &device, bool extendedSet = false);
