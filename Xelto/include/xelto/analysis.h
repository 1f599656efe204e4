#pragma once
// One linear pass over a function's instructions that finds the jump tables of
// its switch statements and sizes them from the code file.

#include <cstdint>
#include <vector>

#include "xelto/decoder.h"
#include "xelto/symbols.h"

namespace Xelto {

struct JumpTable {
    uint32_t vram = 0;
    uint32_t addend_reg = 0;
    uint32_t file_offset = 0;
    uint32_t lw_vram = 0;
    uint32_t addu_vram = 0;
    uint32_t jr_vram = 0;
    uint16_t section_index = 0;
    std::vector<uint32_t> entries;
};

struct RegisterState {
    uint32_t upper = 0;
    uint32_t offset = 0;
    uint32_t addu_vram = 0;
    uint8_t addend_reg = 0;
    bool has_upper = false;
    bool has_offset = false;
    bool has_addend = false;
    uint32_t lw_vram = 0;
    uint32_t loaded_addu_vram = 0;
    uint8_t loaded_addend_reg = 0;
    uint32_t table_vram = 0;
    bool has_loaded_entry = false;
};

bool analyze_function(const ModSymbols& symbols, const ModFunction& func, const std::vector<Instruction>& instructions,
                      std::vector<JumpTable>& out);

bool analyze_instruction(const Instruction& instr, std::vector<JumpTable>& tables, RegisterState (&regs)[32],
                         std::vector<RegisterState>& stack);

} // namespace Xelto
