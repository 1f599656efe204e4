#pragma once
// The x86-64 back end of the live translator: all functions of one mod become
// one block of host code acting on console memory and the register record.
//
// Code pages are never writable and executable at once: the block is written,
// then made read-execute. Calls bound after generation (imports, game
// functions) go through 64-bit data cells outside the code, so binding is a
// plain store.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "vesk/cpu_context.h"
#include "xelto/generator.h"

namespace Xelto {

struct LiveGeneratorParams {
    uint32_t base_event_index = 0;
    void (*cop0_status_write)(CpuContext* ctx, uint32_t value) = nullptr;
    int64_t (*cop0_status_read)(CpuContext* ctx) = nullptr;
    void (*switch_error)(const char* function_name, uint32_t vram, uint32_t table_vram) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    TranslatedFunction (*get_function)(uint32_t vram) = nullptr;
    void (*syscall_handler)(uint8_t* rdram, CpuContext* ctx, int32_t vram) = nullptr; // may be absent
    void (*idle_loop_handler)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, CpuContext* ctx, uint32_t event_index) = nullptr;
    int32_t* reference_section_addresses = nullptr;
    int32_t* local_section_addresses = nullptr;
    void (*run_hook)(uint8_t* rdram, CpuContext* ctx, size_t slot) = nullptr;
    std::unordered_map<size_t, size_t> entry_hooks;
    std::unordered_map<size_t, size_t> return_hooks;
    std::vector<size_t> section_index_remap;
    // Keep integer registers in host registers between labels, calls and
    // exits (written back there); off emits a load and store per use.
    bool cache_registers = true;
};

// A block of executable host memory: code is copied in through writable()
// and runs at data(), read-execute once sealed. Small blocks share a few
// large arenas that are reused, each mapped twice (a writable view and an
// executable one), so no page is writable and executable at once and a batch
// maps, protects and unmaps nothing; large ones get pages of their own.
class ExecutableBlock {
public:
    ExecutableBlock() = default;
    ~ExecutableBlock();
    ExecutableBlock(ExecutableBlock&& other) noexcept;
    ExecutableBlock& operator=(ExecutableBlock&& other) noexcept;
    ExecutableBlock(const ExecutableBlock&) = delete;
    ExecutableBlock& operator=(const ExecutableBlock&) = delete;

    // At least size bytes, writable through writable() until sealed.
    bool allocate(size_t size);
    // Read-execute from now on.
    bool seal();
    // Where the code runs (and the base it is relocated to).
    uint8_t* data() const { return data_; }
    // Where the code is written: the same bytes through another view.
    uint8_t* writable() const { return writable_; }
    size_t size() const { return size_; }
    void reset();

private:
    uint8_t* data_ = nullptr;
    uint8_t* writable_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
    void* arena_ = nullptr; // the arena it came from, null for pages of its own
};

using PatchPoint = uint64_t*;

struct ReferenceCall {
    uint16_t section_index;
    uint32_t section_offset;
    PatchPoint patch_point;
};

struct LiveCompiledCode {
    bool good = false;
    std::vector<std::unique_ptr<char[]>> string_literals;
    std::vector<std::unique_ptr<void*[]>> jump_tables;
    void* code = nullptr;
    size_t code_size = 0;
    std::vector<TranslatedFunction> functions;
    std::vector<ReferenceCall> reference_calls;
    std::unordered_multimap<size_t, PatchPoint> import_calls;
    intptr_t executable_offset = 0;
    // The cells behind every patch point, and the code's memory.
    std::vector<std::unique_ptr<uint64_t>> patch_cells;
    ExecutableBlock block;

    LiveCompiledCode() = default;
    LiveCompiledCode(LiveCompiledCode&&) = default;
    LiveCompiledCode& operator=(LiveCompiledCode&&) = default;

    size_t reference_call_count() const { return reference_calls.size(); }
    std::pair<uint16_t, uint32_t> reference_call_details(size_t i) const {
        return {reference_calls[i].section_index, reference_calls[i].section_offset};
    }
    void set_reference_call_target(size_t i, TranslatedFunction target);
    void bind_import(size_t import_index, TranslatedFunction target);
};

// Placeholder targets of unbound patch points; never callable.
constexpr uint64_t unbound_import_target = ~0ull;
constexpr uint64_t unbound_reference_target = ~0ull - 1;

class LiveGenerator final : public Generator {
public:
    LiveGenerator(size_t function_count, const LiveGeneratorParams& params);
    ~LiveGenerator();
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;

    void gen_binary_op(const BinaryOperation& op, const InstructionFields& fields) override;
    void gen_unary_op(const UnaryOperation& op, const InstructionFields& fields) override;
    void gen_store(const StoreOperation& op, const InstructionFields& fields) override;
    void begin_function(const std::string& name, size_t index) override;
    void finish_function() override;
    void call_via_lookup(uint32_t vram) override;
    void call_via_register(int reg) override;
    void hold_jump_register(int reg) override;
    void call_reference_symbol(const ModSymbols& symbols, uint16_t section, size_t symbol,
                               uint32_t target_offset) override;
    void call_local_function(const ModSymbols& symbols, size_t index) override;
    void call_by_name(const std::string& name) override;
    void jump_to_label(LabelId label) override;
    void place_label(LabelId label) override;
    void declare_table_addend(const JumpTable& table, int reg) override;
    void open_conditional(const BranchCondition& cond, const InstructionFields& fields) override;
    void close_conditional() override;
    void open_jump_table(const ModSymbols& symbols, const JumpTable& table, int reg) override;
    void jump_table_case(int index, LabelId label) override;
    void jump_table_default(uint32_t vram, uint32_t table_vram) override;
    void close_jump_table() override;
    void gen_return(const ModSymbols& symbols, size_t index) override;
    void check_float_mode(int reg) override;
    void check_nan(int reg, bool is_double) override;
    void read_status_register(int reg) override;
    void write_status_register(int reg) override;
    void read_fpu_control(int reg) override;
    void write_fpu_control(int reg) override;
    void gen_mul_div(InstrId id, int rs, int rt) override;
    void gen_syscall(uint32_t vram) override;
    void gen_break(uint32_t vram) override;
    void gen_trap(const BranchCondition& cond, const InstructionFields& fields, uint32_t vram) override;
    void gen_idle_loop() override;
    void gen_trigger_event(uint32_t event_index) override;
    void gen_comment(const Instruction& instr) override;

    // Generates the module's code; the result is empty (good false) when any
    // operation could not be expressed. Clears the failure flag.
    LiveCompiledCode finish();

    bool failed() const;

    // Guest registers the next function begun keeps in host registers for
    // its whole body (at most six; ignored when cache_registers is off).
    // Those in never_written (bit n for register n) are not written back.
    void pin_registers(std::vector<int> regs, uint32_t never_written = 0);

    // Where the function being translated goes on when its code runs past its
    // last instruction, as the console runs on into whatever follows it: the
    // function at the console address after its end, looked up at run time
    // (through the section's load address when the section moves). Without
    // it, running past the end stops the program.
    struct FallThrough {
        size_t function_index = 0; // its return hook runs when the code after it returns
        uint32_t vram = 0;         // link address just past the function
        size_t section_index = 0;
        uint32_t section_address = 0;
        bool relocatable = false;
    };
    void set_fall_through(const FallThrough& next);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Translates one function of the mod through the generator.
bool compile_mod_function(LiveGenerator& generator, const ModSymbols& symbols, size_t function_index,
                          std::ostream& diagnostics, std::span<std::vector<uint32_t>> static_funcs_out,
                          bool tag_reference_relocs);

// The integer registers of a function worth pinning, most used first; uses
// inside loops count more.
std::vector<int> choose_pinned_registers(const ModFunction& function);
// Bit n set when no instruction of the function can write register n.
uint32_t registers_never_written(const ModFunction& function);

using ShimTarget = void (*)(uint8_t* rdram, CpuContext* ctx, uint64_t constant);

struct CallShim {
    void* code = nullptr;
    TranslatedFunction entry = nullptr;
};

// A function of (rdram, context) that calls target with one more constant.
CallShim build_call_shim(ShimTarget target, uint64_t constant);
void free_call_shim(CallShim& shim);

// Rounding-mode access used by generated code (MIPS rounding-mode numbering).
extern "C" uint32_t xelto_read_fpu_control();
extern "C" void xelto_write_fpu_control(uint32_t value);

} // namespace Xelto
