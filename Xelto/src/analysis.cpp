#include "xelto/analysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace Xelto {

namespace {

constexpr int sp = 29;
constexpr int ra = 31;

RegisterState& stack_slot(std::vector<RegisterState>& stack, int32_t offset) {
    const size_t index = static_cast<size_t>(offset) / 4;
    if (index >= stack.size()) stack.resize(index + 1);
    return stack[index];
}

// Stack offsets are checked first for alignment, then for sign.
bool check_stack_offset(int32_t imm, const char* alignment_message, const char* negative_message) {
    if (imm % 4 != 0) {
        fmt::print(stderr, fmt::runtime(alignment_message), imm);
        return false;
    }
    if (imm < 0) {
        fmt::print(stderr, fmt::runtime(negative_message), imm);
        return false;
    }
    return true;
}

void copy_unless_zero_operand(RegisterState (&regs)[32], int rd, int rs, int rt) {
    if (rs == 0)
        regs[rd] = regs[rt];
    else if (rt == 0)
        regs[rd] = regs[rs];
    else
        regs[rd] = RegisterState{};
}

} // namespace

bool analyze_instruction(const Instruction& instr, std::vector<JumpTable>& tables, RegisterState (&regs)[32],
                         std::vector<RegisterState>& stack) {
    const int rs = instr.rs();
    const int rt = instr.rt();
    const int rd = instr.rd();
    const int32_t imm = instr.simm16();

    switch (instr.id()) {
    case InstrId::addiu: {
        RegisterState state = regs[rs];
        if (!state.has_offset) {
            state.offset = static_cast<uint32_t>(imm);
            state.has_offset = true;
            regs[rt] = state;
        } else {
            regs[rt] = RegisterState{};
        }
        break;
    }
    case InstrId::lui:
        regs[rt] = RegisterState{};
        regs[rt].upper = static_cast<uint32_t>(instr.imm16()) << 16;
        regs[rt].has_upper = true;
        break;
    case InstrId::lw:
        if (rs == sp) {
            if (!check_stack_offset(imm, "Invalid alignment on offset for lw from stack: {}\n",
                                    "Negative offset for lw from stack: {}\n"))
                return false;
            regs[rt] = stack_slot(stack, imm);
        } else {
            const RegisterState& base = regs[rs];
            bool recognised = false;
            uint32_t table = 0;
            if (base.has_upper && base.has_addend) {
                if (imm == 0) {
                    table = base.upper + base.offset;
                    recognised = true;
                } else if (!base.has_offset) {
                    table = base.upper + static_cast<uint32_t>(imm);
                    recognised = true;
                }
            }
            if (recognised) {
                RegisterState loaded{};
                loaded.table_vram = table;
                loaded.lw_vram = instr.vram();
                loaded.loaded_addu_vram = base.addu_vram;
                loaded.loaded_addend_reg = base.addend_reg;
                loaded.has_loaded_entry = true;
                regs[rt] = loaded;
            } else {
                regs[rt] = RegisterState{};
            }
        }
        break;
    case InstrId::sw:
        if (rs == sp) {
            if (!check_stack_offset(imm, "Invalid alignment on offset for sw to stack: {}\n",
                                    "Negative offset for sw to stack: {}\n"))
                return false;
            stack_slot(stack, imm) = regs[rt];
        }
        break;
    case InstrId::addu:
        if (regs[rs].has_upper != regs[rt].has_upper) {
            const int base = regs[rs].has_upper ? rs : rt;
            const int addend = regs[rs].has_upper ? rt : rs;
            RegisterState state = regs[base];
            state.addend_reg = static_cast<uint8_t>(addend);
            state.addu_vram = instr.vram();
            state.has_addend = true;
            regs[rd] = state;
        } else {
            copy_unless_zero_operand(regs, rd, rs, rt);
        }
        break;
    case InstrId::or_:
    case InstrId::daddu:
        copy_unless_zero_operand(regs, rd, rs, rt);
        break;
    case InstrId::jr:
        if (rs != ra && regs[rs].has_loaded_entry) {
            JumpTable table;
            table.vram = regs[rs].table_vram;
            table.addend_reg = regs[rs].loaded_addend_reg;
            table.lw_vram = regs[rs].lw_vram;
            table.addu_vram = regs[rs].loaded_addu_vram;
            table.jr_vram = instr.vram();
            tables.push_back(std::move(table));
        }
        break;
    default:
        if (instr.writes_rd()) regs[rd] = RegisterState{};
        if (instr.writes_rt()) regs[rt] = RegisterState{};
        break;
    }
    // Register 0 never holds anything.
    regs[0] = RegisterState{};
    return true;
}

bool analyze_function(const ModSymbols& symbols, const ModFunction& func, const std::vector<Instruction>& instructions,
                      std::vector<JumpTable>& out) {
    RegisterState regs[32]{};
    // Kept per thread: a batch analyses many functions one after another.
    thread_local std::vector<RegisterState> stack;
    stack.clear();
    out.clear();
    // Every load the analysis took for a table entry: (load address, table address).
    thread_local std::vector<std::pair<uint32_t, uint32_t>> entry_loads;
    entry_loads.clear();
    for (const Instruction& instr : instructions) {
        if (!analyze_instruction(instr, out, regs, stack)) {
            out.clear();
            return false;
        }
        if (instr.id() == InstrId::lw && instr.rt() != 0 && regs[instr.rt()].has_loaded_entry &&
            regs[instr.rt()].lw_vram == instr.vram())
            entry_loads.emplace_back(instr.vram(), regs[instr.rt()].table_vram);
    }
    std::stable_sort(out.begin(), out.end(), [](const JumpTable& a, const JumpTable& b) { return a.vram < b.vram; });

    const uint64_t func_start = func.address;
    const uint64_t func_end = func_start + 4ull * func.words.size();
    const std::vector<uint8_t>& code = symbols.code_bytes;
    auto word_at = [&](uint32_t vram, uint32_t& word) {
        const uint64_t at = static_cast<uint32_t>(vram - func.address + func.file_offset);
        if (at + 4 > code.size()) return false;
        word = (static_cast<uint32_t>(code[at]) << 24) | (static_cast<uint32_t>(code[at + 1]) << 16) |
               (static_cast<uint32_t>(code[at + 2]) << 8) | code[at + 3];
        return true;
    };

    // A load from a table of this function's own code addresses that reaches no
    // dispatch the linear pass could pair it with (a shared jr behind a branch,
    // a second load on a loop path): translating it would jump wrongly.
    thread_local std::unordered_set<uint32_t> paired_loads;
    paired_loads.clear();
    for (const JumpTable& t : out) paired_loads.insert(t.lw_vram);
    for (const auto& [lw_vram, table_vram] : entry_loads) {
        const bool paired = paired_loads.count(lw_vram) != 0;
        uint32_t first = 0;
        if (!paired && word_at(table_vram, first) && first >= func_start && first < func_end) {
            fmt::print(stderr,
                       "Jump table at 0x{:08X} loaded at 0x{:08X} in {} reaches no jr the analysis can follow\n",
                       table_vram, lw_vram, func.name);
            out.clear();
            return false;
        }
    }

    for (size_t i = 0; i < out.size(); ++i) {
        JumpTable& table = out[i];
        const uint64_t end_bound = i + 1 < out.size() ? out[i + 1].vram : 0xFFFFFFFFull;
        table.file_offset = table.vram - func.address + func.file_offset;
        table.section_index = func.section_index;
        for (uint64_t a = table.vram; a < end_bound; a += 4) {
            uint32_t word = 0;
            if (!word_at(static_cast<uint32_t>(a), word)) break;
            if (word < func_start || word >= func_end) break;
            table.entries.push_back(word);
        }
        if (table.entries.empty()) {
            fmt::print("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n", table.vram,
                       table.jr_vram);
            out.clear();
            return false;
        }
    }
    return true;
}

} // namespace Xelto
