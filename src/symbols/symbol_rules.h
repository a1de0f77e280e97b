// The rules of a symbols file that need the listing's context: the instruction set, the part
// and the names its header or include defines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "devices/device_names.h"
#include "devices/families.h"
#include "isa/pic_instructionset.h"
#include "symbols/symbols.h"

struct symbolContext {
    const instructionSetInfo *set = nullptr;
    uint32_t programEnd = 0;  // program addresses lie below it, in the listing's unit
    uint32_t registerEnd = 0; // file register addresses lie below it
    // Label mode's prefix: a name of that form is a generated label. Empty outside label mode.
    std::string labelPrefix;
    // The names the header ahead of the listing defines, and the device's names with -n
    // (null without).
    std::span<const headerName> predefined;
    const deviceNames *device = nullptr;
    bool registerNamesUsed = false; // -n: register and bit names can be used
};

// A fact that breaks a rule: the file (an index into symbolFile::files) and the fault; the
// earliest by file and line when there are several.
struct placedSymbolFault {
    uint32_t file;
    symbolFault fault;
};

std::optional<placedSymbolFault> checkSymbols(const symbolFile &symbols,
                                              const symbolContext &context);
