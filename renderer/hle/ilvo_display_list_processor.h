#pragma once
// The display-list interpreter: picks each command's function from the
// current microcode's table (or the extended dispatcher) and calls it.

#include <cstdint>

#include "hle/ilvo_gbi.h"
#include "hle/ilvo_gbi_matcher.h"

namespace Ilvo {

struct State;

struct DisplayListProcessor {
    // Calls nested deeper than this end the list: a list that calls itself
    // would otherwise grow the return stack until memory runs out.
    static constexpr uint32_t MaxReturnDepth = 1024;
    // Commands one task's display list may run. A busy frame runs some tens
    // of thousands; a list that branches to itself or has no end stops here.
    static constexpr uint64_t MaxListCommands = 1u << 20;
    // Console memory word the boot sets to the size of the console's memory.
    static constexpr uint32_t MemorySizeWord = 0x318;
    // How many commands run between two looks at the program's exit request.
    static constexpr uint32_t ExitCheckInterval = 4096;
    // The most 8-byte words one command takes (a shaded, textured RDP
    // triangle with depth takes 22).
    static constexpr uint32_t MaxCommandWords = 32;

    DisplayListProcessor();
    // Identifies microcodes with other databases (tests, new microcodes).
    DisplayListProcessor(GBIDatabase textDatabase, GBIDatabase dataDatabase);
    DisplayListProcessor(const DisplayListProcessor&) = delete;
    DisplayListProcessor& operator=(const DisplayListProcessor&) = delete;

    void setState(State* s);
    // Selects the table of the microcode at these physical addresses and runs
    // its reset hook (task start) or continue hook (a load inside a list).
    void loadUCodeGBI(uint32_t ucodeText, uint32_t ucodeData, bool taskStart);
    // Runs the display list at physical address dlAddress (host address dl).
    void processDisplayLists(uint32_t dlAddress, GBIInstruction* dl);
    // Runs raw RDP commands from begin up to end (exclusive); a null end runs nothing.
    void processRDPLists(uint32_t startAddress, GBIInstruction* begin, GBIInstruction* end);

    State* state = nullptr;
    GBIMatcher matcher;
    GBICommandTable* currentTable = nullptr;
    uint8_t extendedOpcode = 0;
    GBIFunction extendedFunction;
    uint32_t lastUcodeText = 0;
    uint32_t lastUcodeData = 0;

    // Statistics: lists and non-empty RDP ranges run, commands interpreted.
    uint64_t displayListCount = 0;
    uint64_t rdpListCount = 0;
    uint64_t commandCount = 0;

private:
    bool tableUsable() const { return currentTable != nullptr && currentTable->ucodeType != 0; }
    void runDisplayList(GBIInstruction* cursor);
    // End of the console's own memory: the size the boot left in memory, or
    // the whole of it when no size (or a larger one) is there.
    uint64_t consoleMemoryEnd() const;

    // Set once the lists of the current microcode were reported as skipped.
    bool skipReported = false;
};

} // namespace Ilvo
