#pragma once
// Translation of mod functions into generator calls: a whole function in
// address order with its labels and delay slots, each instruction by rule or
// by table, and calls resolved by relocation or by target address.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "xelto/analysis.h"
#include "xelto/generator.h"
#include "xelto/symbols.h"

namespace Xelto {

bool translate_function(Generator& generator, const ModSymbols& symbols, size_t function_index, std::ostream& out,
                        std::span<std::vector<uint32_t>> static_funcs_out, bool tag_reference_relocs);

// What translation of one function shares between its instructions.
struct FunctionContext {
    Generator& generator;
    const ModSymbols& symbols;
    const ModFunction& function;
    size_t function_index;
    const std::vector<JumpTable>& jump_tables;
    const std::unordered_set<uint32_t>& table_loads;
    // The tables whose jr or addu lies at an address, in table order.
    const std::unordered_map<uint32_t, std::vector<const JumpTable*>>& tables_at;
    const std::vector<Instruction>& instructions;
    std::ostream& out;
    bool tag_reference_relocs;
    std::span<std::vector<uint32_t>> static_funcs_out;
};

bool translate_instruction(const FunctionContext& ctx, size_t index, bool link_pending, size_t after_counter,
                           size_t reloc_cursor, bool& link_out, bool& likely_out);

// "0x80100000: addiu $sp, $sp, -0x18", branch targets by label name.
std::string comment_text(const Instruction& instr);

enum class JalTargetResult { NoFunction = 0, Found = 1, InSectionNoFunction = 2, Ambiguous = 3 };

JalTargetResult find_jal_target(const ModSymbols& symbols, uint16_t section_index, uint32_t target,
                                size_t& out_function_index);

} // namespace Xelto
