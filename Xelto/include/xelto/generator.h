#pragma once
// The abstract code generator that function and instruction translation drive,
// one call per translated construct, in program order.

#include <cstddef>
#include <cstdint>
#include <string>

#include "xelto/analysis.h"
#include "xelto/decoder.h"
#include "xelto/operations.h"
#include "xelto/symbols.h"

namespace Xelto {

// A label of the function being translated, by number: an instruction's
// address, the return point after the n-th call, or the end of the n-th likely
// branch's skipped delay slot.
enum class LabelKind : uint8_t { Address, After, Skip };

struct LabelId {
    LabelKind kind = LabelKind::Address;
    uint32_t value = 0;

    static LabelId address(uint32_t vram) { return {LabelKind::Address, vram}; }
    static LabelId after(size_t n) { return {LabelKind::After, static_cast<uint32_t>(n)}; }
    static LabelId skip(size_t n) { return {LabelKind::Skip, static_cast<uint32_t>(n)}; }
    uint64_t key() const { return (static_cast<uint64_t>(kind) << 32) | value; }
    bool operator==(const LabelId&) const = default;
};

// "L_80100000", "after_3", "skip_0": the label's name in text output.
std::string label_name(LabelId label);

class Generator {
public:
    virtual void gen_binary_op(const BinaryOperation& op, const InstructionFields& fields) = 0;
    virtual void gen_unary_op(const UnaryOperation& op, const InstructionFields& fields) = 0;
    virtual void gen_store(const StoreOperation& op, const InstructionFields& fields) = 0;
    virtual void begin_function(const std::string& name, size_t index) = 0;
    virtual void finish_function() = 0;
    virtual void call_via_lookup(uint32_t vram) = 0;
    virtual void call_via_register(int reg) = 0;
    // Keeps reg's value as it is now for the next call_via_register or
    // open_jump_table of that register: the jump reads it before its delay slot.
    virtual void hold_jump_register(int reg) = 0;
    virtual void call_reference_symbol(const ModSymbols& symbols, uint16_t section, size_t symbol,
                                       uint32_t target_offset) = 0;
    virtual void call_local_function(const ModSymbols& symbols, size_t index) = 0;
    virtual void call_by_name(const std::string& name) = 0;
    virtual void jump_to_label(LabelId label) = 0;
    virtual void place_label(LabelId label) = 0;
    virtual void declare_table_addend(const JumpTable& table, int reg) = 0;
    virtual void open_conditional(const BranchCondition& cond, const InstructionFields& fields) = 0;
    virtual void close_conditional() = 0;
    virtual void open_jump_table(const ModSymbols& symbols, const JumpTable& table, int reg) = 0;
    virtual void jump_table_case(int index, LabelId label) = 0;
    virtual void jump_table_default(uint32_t vram, uint32_t table_vram) = 0;
    virtual void close_jump_table() = 0;
    virtual void gen_return(const ModSymbols& symbols, size_t index) = 0;
    virtual void check_float_mode(int reg) = 0;
    virtual void check_nan(int reg, bool is_double) = 0;
    virtual void read_status_register(int reg) = 0;
    virtual void write_status_register(int reg) = 0;
    virtual void read_fpu_control(int reg) = 0;
    virtual void write_fpu_control(int reg) = 0;
    virtual void gen_mul_div(InstrId id, int rs, int rt) = 0;
    virtual void gen_syscall(uint32_t vram) = 0;
    virtual void gen_break(uint32_t vram) = 0;
    // A conditional trap: when the condition holds, ends the program naming
    // the function and the address.
    virtual void gen_trap(const BranchCondition& cond, const InstructionFields& fields, uint32_t vram) = 0;
    virtual void gen_idle_loop() = 0;
    virtual void gen_trigger_event(uint32_t event_index) = 0;
    // The instruction about to be translated; a generator writing text may
    // note it (comment_text), the others ignore it.
    virtual void gen_comment(const Instruction& instr) = 0;

protected:
    ~Generator() = default;
};

} // namespace Xelto
