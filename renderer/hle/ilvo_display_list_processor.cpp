#include "hle/ilvo_display_list_processor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hle/ilvo_gbi_extended.h"
#include "hle/ilvo_gbi_functions.h"
#include "hle/ilvo_state.h"
#include "vesk/runtime.h"

namespace Ilvo {

DisplayListProcessor::DisplayListProcessor() : extendedFunction(extendedDispatch) {}

DisplayListProcessor::DisplayListProcessor(GBIDatabase textDatabase, GBIDatabase dataDatabase)
    : matcher(textDatabase, dataDatabase), extendedFunction(extendedDispatch) {}

void DisplayListProcessor::setState(State* s) {
    state = s;
    if (state != nullptr) {
        state->block.displayListProcessor = this;
        state->rdp.setCommandTable(matcher.getRDPTable());
    }
}

void DisplayListProcessor::loadUCodeGBI(uint32_t ucodeText, uint32_t ucodeData, bool taskStart) {
    if (state == nullptr) {
        return;
    }
    if (!taskStart) {
        state->submitDrawCall();
    }
    ucodeText &= 0xFFFFF8;
    ucodeData &= 0xFFFFF8;
    if (ucodeText != lastUcodeText || ucodeData != lastUcodeData) {
        currentTable = matcher.getGBIForUcode(state->rdram, state->rdramSize, ucodeText, ucodeData);
        if (currentTable != nullptr) {
            state->rsp.setGBI(currentTable);
        }
        lastUcodeText = ucodeText;
        lastUcodeData = ucodeData;
        skipReported = false;
    }
    if (currentTable != nullptr) {
        const GBIHook hook = taskStart ? currentTable->resetHook : currentTable->continueHook;
        if (hook != nullptr) {
            hook(state);
        }
    }
}

uint64_t DisplayListProcessor::consoleMemoryEnd() const {
    if (state->rdram == nullptr || state->rdramSize < MemorySizeWord + 4) {
        return state->rdramSize;
    }
    uint32_t size;
    std::memcpy(&size, state->rdram + MemorySizeWord, 4);
    return (size == 0 || size > state->rdramSize) ? state->rdramSize : size;
}

void DisplayListProcessor::runDisplayList(GBIInstruction* cursor) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(state->rdram);
    const uint64_t memoryEnd = consoleMemoryEnd();
    uint64_t commands = 0;
    while (true) {
        if (!gbiCommandsInMemory(state, &cursor, 1)) {
            return;
        }
        if (commands == MaxListCommands) {
            std::fprintf(stderr,
                         "Display list at 0x%08X: more than %llu commands in one frame (the list branches back "
                         "into itself or has no end); the rest of the list is skipped.\n",
                         state->displayListAddress, static_cast<unsigned long long>(MaxListCommands));
            state->returnStack.clear();
            return;
        }
        if (commands % ExitCheckInterval == 0 && commands != 0 && vesk::exit_requested.load()) {
            state->returnStack.clear();
            return;
        }
        commands++;
        const uint8_t opcode = cursor->opcode();
        const GBIFunction function =
            (extendedOpcode != 0 && opcode == extendedOpcode) ? extendedFunction : currentTable->commands[opcode];
        commandCount++;
        GBIInstruction* const before = cursor;
        if (function != nullptr) {
            function(state, &cursor);
        }
        if (cursor == nullptr) {
            return;
        }
        if (!tableUsable()) {
            // A microcode load inside the list selected nothing usable.
            std::fprintf(stderr,
                         "Display list at 0x%08X: the microcode it loaded is not interpreted; the rest of the list is "
                         "skipped.\n",
                         state->displayListAddress);
            state->returnStack.clear();
            return;
        }
        cursor++;
        // Stepping on over the end of the console's own memory, rather than
        // branching beyond it (to a mod's list), ends the list.
        const uint64_t from = uint64_t(reinterpret_cast<uintptr_t>(before) - base);
        const uint64_t to = uint64_t(reinterpret_cast<uintptr_t>(cursor) - base);
        if (memoryEnd < state->rdramSize && from < memoryEnd && to >= memoryEnd && cursor > before &&
            cursor - before <= MaxCommandWords) {
            std::fprintf(stderr,
                         "Display list at 0x%08X: it runs on past the end of console memory at 0x%08llX without an "
                         "end; the rest of the list is skipped.\n",
                         state->displayListAddress, static_cast<unsigned long long>(memoryEnd));
            state->returnStack.clear();
            return;
        }
    }
}

void DisplayListProcessor::processDisplayLists(uint32_t dlAddress, GBIInstruction* dl) {
    if (state == nullptr) {
        return;
    }
    state->startDisplayListTimer();
    state->displayListAddress = dlAddress;
    state->displayListCount++;
    state->checkFramebufferRAM();
    displayListCount++;
    if (dl != nullptr) {
        if (tableUsable()) {
            runDisplayList(dl);
        } else if (!skipReported) {
            // Without a table no command can be read safely.
            skipReported = true;
            std::fprintf(stderr, "Display list at 0x%08X skipped: no supported microcode is selected%s%s.\n",
                         dlAddress, currentTable != nullptr && matcher.lastRecord != nullptr ? ": " : "",
                         currentTable != nullptr && matcher.lastRecord != nullptr ? matcher.lastRecord->name : "");
        }
    }
    state->endDisplayListTimer();
}

void DisplayListProcessor::processRDPLists(uint32_t startAddress, GBIInstruction* begin, GBIInstruction* end) {
    if (state == nullptr) {
        return;
    }
    state->startDisplayListTimer();
    state->displayListAddress = startAddress;
    state->displayListCount++;
    state->checkFramebufferRAM();

    RDP& rdp = state->rdp;
    const GBICommandTable* table = rdp.commandTable;
    // Only bytes inside console memory are read.
    const uintptr_t low = reinterpret_cast<uintptr_t>(state->rdram);
    const uintptr_t high = low + state->rdramSize;
    uintptr_t from = reinterpret_cast<uintptr_t>(begin);
    uintptr_t to = std::min(reinterpret_cast<uintptr_t>(end), high);
    if (begin == nullptr || end == nullptr || from < low || from >= to || table == nullptr) {
        state->endDisplayListTimer();
        return;
    }
    rdpListCount++;

    if (rdp.carryRemaining != 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uintptr_t>(rdp.carryRemaining, to - from));
        std::memcpy(reinterpret_cast<uint8_t*>(rdp.carryBuffer) + rdp.carryOffset, reinterpret_cast<void*>(from), n);
        from += n;
        if (n < rdp.carryRemaining) {
            rdp.carryOffset += n;
            rdp.carryRemaining -= n;
            state->endDisplayListTimer();
            return;
        }
        GBIInstruction* buffered = reinterpret_cast<GBIInstruction*>(rdp.carryBuffer);
        const GBIFunction function = table->commands[(buffered->w0 >> 24) & 0x3F];
        rdp.carryOffset = 0;
        rdp.carryRemaining = 0;
        commandCount++;
        if (function != nullptr) {
            function(state, &buffered);
        }
    }

    GBIInstruction* cursor = reinterpret_cast<GBIInstruction*>(from);
    // An extended command may move the cursor; it must stay in the range.
    while (cursor != nullptr && reinterpret_cast<uintptr_t>(cursor) >= low && reinterpret_cast<uintptr_t>(cursor) < to) {
        if (to - reinterpret_cast<uintptr_t>(cursor) < sizeof(uint32_t)) {
            break; // not even a first word left: a malformed range
        }
        const uint32_t opcode = (cursor->w0 >> 24) & 0x3F;
        uint32_t words = 1;
        commandCount++;
        if (extendedOpcode != 0 && extendedOpcode == opcode) {
            extendedFunction(state, &cursor);
        } else {
            words = rdp.commandLengths[opcode];
            const uintptr_t at = reinterpret_cast<uintptr_t>(cursor);
            if (at + uintptr_t(words) * 8 > to) {
                const uint32_t available = static_cast<uint32_t>(to - at);
                std::memcpy(rdp.carryBuffer, cursor, available);
                rdp.carryOffset = available;
                rdp.carryRemaining = words * 8 - available;
                commandCount--; // it runs when the rest arrives
                break;
            }
            const GBIFunction function = table->commands[opcode];
            if (function != nullptr) {
                GBIInstruction* copy = cursor;
                function(state, &copy);
            }
        }
        if (cursor == nullptr) {
            break;
        }
        cursor += words;
    }
    state->endDisplayListTimer();
}

} // namespace Ilvo
