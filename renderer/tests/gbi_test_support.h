#pragma once
// A few kilobytes of console memory, a frame state whose RSP and RDP record
// the operations the command handlers call, and a display-list processor.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"

namespace ilvo_test {

inline std::string describe(const Ilvo::LoggedCall& call) {
    std::string text = call.name;
    text += '(';
    for (uint8_t i = 0; i < call.count; i++) {
        char number[32];
        if (call.args[i] >= 0 && call.args[i] > 0xFFFF) {
            std::snprintf(number, sizeof(number), "0x%" PRIX64, static_cast<uint64_t>(call.args[i]));
        } else {
            std::snprintf(number, sizeof(number), "%" PRId64, call.args[i]);
        }
        text += (i == 0 ? "" : ",");
        text += number;
    }
    text += ')';
    return text;
}

struct GBIBench {
    static constexpr uint32_t MemorySize = 0x10000;

    std::vector<uint64_t> storage = std::vector<uint64_t>(MemorySize / 8, 0);
    uint8_t* rdram = reinterpret_cast<uint8_t*>(storage.data());
    uint32_t mi = 0;
    Ilvo::CallLog log;
    std::unique_ptr<Ilvo::DisplayListProcessor> processor;
    std::unique_ptr<Ilvo::State> state;

    explicit GBIBench(std::unique_ptr<Ilvo::DisplayListProcessor> p = std::make_unique<Ilvo::DisplayListProcessor>())
        : processor(std::move(p)) {
        state = std::make_unique<Ilvo::State>(rdram, &mi, nullptr);
        state->rdramSize = MemorySize;
        processor->setState(state.get());
        state->callLog = &log;
    }

    // Selects a family's table directly, as a matched microcode would.
    Ilvo::GBICommandTable* use(Ilvo::UcodeType type) {
        Ilvo::GBICommandTable* table = processor->matcher.buildTable(type);
        processor->currentTable = table;
        state->rsp.setGBI(table);
        log.calls.clear();
        return table;
    }

    void put(uint32_t address, uint32_t w0, uint32_t w1) {
        std::memcpy(rdram + address, &w0, 4);
        std::memcpy(rdram + address + 4, &w1, 4);
    }

    // Writes commands one after another from an address.
    void list(uint32_t address, std::initializer_list<std::pair<uint32_t, uint32_t>> commands) {
        for (const auto& c : commands) {
            put(address, c.first, c.second);
            address += 8;
        }
    }

    uint32_t word(uint32_t address) const {
        uint32_t v;
        std::memcpy(&v, rdram + address, 4);
        return v;
    }

    Ilvo::GBIInstruction* at(uint32_t address) { return reinterpret_cast<Ilvo::GBIInstruction*>(rdram + address); }

    void run(uint32_t address) { processor->processDisplayLists(address, at(address)); }

    // Runs one command on its own, as the loop would.
    Ilvo::GBIInstruction* runOne(uint32_t address) {
        Ilvo::GBIInstruction* cursor = at(address);
        Ilvo::GBIFunction f = processor->currentTable->commands[cursor->opcode()];
        if (f != nullptr) {
            f(state.get(), &cursor);
        }
        return cursor;
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& c : log.calls) {
            out.push_back(describe(c));
        }
        return out;
    }

    // The calls whose name starts with a prefix.
    std::vector<std::string> calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : log.calls) {
            if (std::string(c.name).rfind(prefix, 0) == 0) {
                out.push_back(describe(c));
            }
        }
        return out;
    }
};

} // namespace ilvo_test
