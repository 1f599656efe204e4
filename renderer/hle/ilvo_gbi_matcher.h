#pragma once
// Identifies a graphics task's microcode by hashing prefixes of its text and
// data segments, and hands out the command table of its family.

#include <array>
#include <cstdint>
#include <vector>

#include "hle/ilvo_gbi.h"

namespace Ilvo {

class GBIMatcher {
public:
    // The built-in databases.
    GBIMatcher();
    // Other databases (tests, new microcodes); the entries are copied.
    GBIMatcher(GBIDatabase text, GBIDatabase data);

    // text and data are physical addresses masked with 0xFFFFF8; memorySize
    // bounds every read from base. Null when the microcode is unknown.
    GBICommandTable* getGBIForUcode(const uint8_t* base, uint64_t memorySize, uint32_t text, uint32_t data);
    // The raw RDP table, built on first use.
    GBICommandTable* getRDPTable();
    // The table of a family, built on first use (Unsupported: RDP commands only).
    GBICommandTable* buildTable(UcodeType type);
    // Prints the name the data segment carries, for whoever adds a microcode.
    static void detectUcodeName(const uint8_t* base, uint64_t memorySize, uint32_t data);

    std::array<GBICommandTable, UcodeTypeCount> tables;
    // The record of the last successful lookup.
    const GBI* lastRecord = nullptr;
    // Number of lookups run, for callers that must not repeat them.
    uint64_t lookupCount = 0;

private:
    std::vector<GBIDatabaseEntry> textEntries;
    std::vector<GBIDatabaseEntry> dataEntries;
};

} // namespace Ilvo
