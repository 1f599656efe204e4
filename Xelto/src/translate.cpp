#include "xelto/translate.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "xelto/live_generator.h"

namespace Xelto {

namespace {

constexpr int ra = 31;

struct Reloc {
    bool present = false;
    uint8_t type = 0;
    uint32_t section = 0;
    uint32_t offset = 0;
    bool has_symbol = false;
    uint32_t symbol = 0;
};

// The state of the instruction being translated.
struct Step {
    const FunctionContext& ctx;
    size_t index;
    const Instruction& instr;
    size_t after_counter;
    size_t reloc_cursor;
    Reloc reloc;
    bool& link_out;
    bool& likely_out;

    const std::string& name() const { return ctx.function.name; }
    uint32_t func_start() const { return ctx.function.address; }
    uint32_t func_end() const { return ctx.function.address + 4 * static_cast<uint32_t>(ctx.function.words.size()); }
    bool inside(uint32_t a) const { return a >= func_start() && a < func_end(); }
    LabelId after_label() const { return LabelId::after(after_counter); }
};

Reloc reloc_for(const FunctionContext& ctx, uint32_t vram, size_t cursor) {
    Reloc r;
    const ModSection& section = ctx.symbols.sections[ctx.function.section_index];
    if (section.relocs.empty() || cursor >= section.relocs.size() || section.relocs[cursor].address != vram) return r;
    const ModReloc& m = section.relocs[cursor];
    r.present = true;
    const bool target_relocatable =
        m.target_section < ctx.symbols.sections.size() && ctx.symbols.sections[m.target_section].relocatable;
    if (m.is_reference) {
        r.type = m.type;
        r.section = m.target_section;
        r.offset = m.target_offset;
        if (m.type == R_MIPS_26 || m.type == R_MIPS_HI16 || m.type == R_MIPS_LO16) {
            r.has_symbol = true;
            r.symbol = m.symbol_index;
        }
    } else if (target_relocatable) {
        r.type = m.type;
        r.section = m.target_section;
        r.offset = m.target_offset;
    } else {
        r.type = 0;
        r.section = m.target_section;
        r.offset = 0;
    }
    return r;
}

bool translate_delay_slot(Step& s) {
    if (s.index + 1 >= s.ctx.instructions.size()) return true;
    const ModSection& section = s.ctx.symbols.sections[s.ctx.function.section_index];
    size_t cursor = s.reloc_cursor;
    const uint32_t slot_vram = s.ctx.instructions[s.index + 1].vram();
    if (cursor < section.relocs.size() && section.relocs[cursor].address < slot_vram &&
        cursor + 1 < section.relocs.size())
        ++cursor;
    bool link = false, likely = false;
    return translate_instruction(s.ctx, s.index + 1, false, s.after_counter, cursor, link, likely);
}

bool translate_call(Step& s, uint32_t target, bool tail) {
    Generator& g = s.ctx.generator;
    const ModSymbols& symbols = s.ctx.symbols;
    if (s.reloc.present && s.reloc.section == EventSectionMarker) {
        s.link_out = !tail;
        if (!translate_delay_slot(s)) return false;
        g.gen_trigger_event(s.reloc.symbol);
        if (s.link_out) g.jump_to_label(s.after_label());
        return true;
    }

    enum class Kind { Reference, Local, ByName, Lookup } kind;
    size_t local_index = 0;
    std::string static_name;
    if (s.reloc.has_symbol) {
        if (s.reloc.type != R_MIPS_26) {
            fmt::print(stderr, "Unsupported reloc type {} on jal instruction in {}\n", s.reloc.type, s.name());
            return false;
        }
        kind = Kind::Reference;
    } else {
        const uint16_t section = s.reloc.present && s.reloc.section < SectionMarkerFloor
                                     ? static_cast<uint16_t>(s.reloc.section)
                                     : s.ctx.function.section_index;
        switch (find_jal_target(symbols, section, target, local_index)) {
        case JalTargetResult::Found: kind = Kind::Local; break;
        case JalTargetResult::InSectionNoFunction: {
            kind = Kind::ByName;
            const uint16_t own = s.ctx.function.section_index;
            static_name = fmt::format("static_{}_{:08X}", own, target);
            if (own < s.ctx.static_funcs_out.size()) s.ctx.static_funcs_out[own].push_back(target);
            break;
        }
        case JalTargetResult::Ambiguous:
            if (!symbols.calls_by_address_lookup)
                fmt::print(stderr,
                           "[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n",
                           target, s.name());
            kind = Kind::Lookup;
            break;
        default:
            fmt::print(stderr, "No function found for jal target: 0x{:08X}\n", target);
            return false;
        }
    }

    s.link_out = !tail;
    if (!translate_delay_slot(s)) return false;
    switch (kind) {
    case Kind::Reference:
        g.call_reference_symbol(symbols, static_cast<uint16_t>(s.reloc.section), s.reloc.symbol, s.reloc.offset);
        break;
    case Kind::Local: g.call_local_function(symbols, local_index); break;
    case Kind::ByName: g.call_by_name(static_name); break;
    case Kind::Lookup: g.call_via_lookup(target); break;
    }
    if (s.link_out) g.jump_to_label(s.after_label());
    return true;
}

bool translate_tail_jump(Step& s, uint32_t target) {
    // A relocation names the callee (a game function, an import or an event)
    // whatever the instruction's own target field says.
    if (!s.reloc.has_symbol && !s.ctx.symbols.functions_by_address.count(target)) {
        fmt::print(stderr, "Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", s.name(), s.instr.vram(), target);
        return false;
    }
    fmt::print("[Info] Tail call in {} to 0x{:08X}\n", s.name(), target);
    if (!translate_call(s, target, true)) return false;
    s.ctx.generator.gen_return(s.ctx.symbols, s.ctx.function_index);
    return true;
}

bool translate_branch(Step& s, uint32_t target) {
    if (!s.inside(target)) {
        if (s.ctx.symbols.functions_by_address.count(target)) {
            fmt::print("Tail call in {} to 0x{:08X}\n", s.name(), target);
            if (!translate_call(s, target, true)) return false;
            s.ctx.generator.gen_return(s.ctx.symbols, s.ctx.function_index);
            return true;
        }
        fmt::print(stderr, "[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", s.name(),
                   target);
        // A target below the start would land on the first instruction's label:
        // refuse it rather than run the wrong code.
        if (target < s.func_start()) return false;
    }
    if (!translate_delay_slot(s)) return false;
    s.ctx.generator.jump_to_label(LabelId::address(target));
    return true;
}

void check_float_operands(Generator& g, const InstructionFields& f, std::initializer_list<OperandKind> kinds) {
    for (OperandKind k : kinds)
        if (is_float_operand(k)) g.check_float_mode(float_operand_register(k, f));
}

void check_nan_operand(Generator& g, const InstructionFields& f, OperandKind k) {
    const auto v = static_cast<uint32_t>(k);
    if (v >= 3 && v <= 5) g.check_nan(float_operand_register(k, f), false);
    if (v >= 6 && v <= 8) g.check_nan(float_operand_register(k, f), true);
}

// What each instruction id is in the operation tables, one array index away
// instead of up to five hash lookups per instruction.
struct OperationsOf {
    const BinaryOperation* binary = nullptr;
    const UnaryOperation* unary = nullptr;
    const BranchCondition* branch = nullptr;
    const BranchCondition* trap = nullptr;
    const StoreOperation* store = nullptr;
};

const OperationsOf& operations_of(InstrId id) {
    static const std::vector<OperationsOf> table = [] {
        std::vector<OperationsOf> t(static_cast<size_t>(InstrId::count) + 1);
        auto index = [&](InstrId i) { return std::min(static_cast<size_t>(i), t.size() - 1); };
        for (const auto& [i, op] : binary_operations) t[index(i)].binary = &op;
        for (const auto& [i, op] : unary_operations) t[index(i)].unary = &op;
        for (const auto& [i, op] : branch_conditions) t[index(i)].branch = &op;
        for (const auto& [i, op] : trap_conditions) t[index(i)].trap = &op;
        for (const auto& [i, op] : store_operations) t[index(i)].store = &op;
        t.back() = OperationsOf{}; // ids past the known ones have none
        return t;
    }();
    const size_t i = static_cast<size_t>(id);
    return table[i < table.size() ? i : table.size() - 1];
}

} // namespace

std::string label_name(LabelId label) {
    switch (label.kind) {
    case LabelKind::After: return fmt::format("after_{}", label.value);
    case LabelKind::Skip: return fmt::format("skip_{}", label.value);
    default: return fmt::format("L_{:08X}", label.value);
    }
}

std::string comment_text(const Instruction& in) {
    std::string text = in.disassemble();
    if (in.is_branch() || in.id() == InstrId::j) {
        const std::string from = fmt::format("0x{:08X}", in.target());
        const size_t at = text.rfind(from);
        if (at != std::string::npos) text.replace(at, from.size(), label_name(LabelId::address(in.target())));
    }
    return fmt::format("0x{:08X}: {}", in.vram(), text);
}

JalTargetResult find_jal_target(const ModSymbols& symbols, uint16_t section_index, uint32_t target,
                                size_t& out_function_index) {
    thread_local std::vector<size_t> candidates;
    candidates.clear();
    if (symbols.calls_by_address_lookup) return JalTargetResult::Ambiguous;
    bool in_section = false;
    if (section_index < symbols.sections.size()) {
        const ModSection& s = symbols.sections[section_index];
        in_section = target >= s.address && static_cast<uint64_t>(target) < static_cast<uint64_t>(s.address) + s.size;
    }
    auto it = symbols.functions_by_address.find(target);
    if (it == symbols.functions_by_address.end())
        return in_section ? JalTargetResult::InSectionNoFunction : JalTargetResult::NoFunction;
    for (size_t index : it->second) {
        const ModFunction& f = symbols.functions[index];
        if (f.words.empty() && (f.address >> 24) != 0x8F) continue;
        if (f.section_index == section_index) {
            out_function_index = index;
            return JalTargetResult::Found;
        }
        if (f.section_index < symbols.sections.size() && !symbols.sections[f.section_index].relocatable)
            candidates.push_back(index);
    }
    if (in_section) return JalTargetResult::InSectionNoFunction;
    if (candidates.empty()) return JalTargetResult::NoFunction;
    if (candidates.size() == 1) {
        out_function_index = candidates[0];
        return JalTargetResult::Found;
    }
    return JalTargetResult::Ambiguous;
}

bool translate_instruction(const FunctionContext& ctx, size_t index, bool link_pending, size_t after_counter,
                           size_t reloc_cursor, bool& link_out, bool& likely_out) {
    link_out = false;
    likely_out = false;
    const Instruction& instr = ctx.instructions[index];
    Generator& g = ctx.generator;
    Step s{ctx, index, instr, after_counter, reloc_cursor, reloc_for(ctx, instr.vram(), reloc_cursor), link_out,
           likely_out};

    g.gen_comment(instr);

    // Only real sections have addresses: a HI16/LO16 against an import or an
    // event would index past the section address tables.
    if (s.reloc.present && (s.reloc.type == R_MIPS_HI16 || s.reloc.type == R_MIPS_LO16)) {
        const bool real = s.reloc.has_symbol ? s.reloc.section < SectionMarkerFloor
                                             : s.reloc.section < ctx.symbols.sections.size();
        if (!real) {
            fmt::print(stderr, "Relocation of type {} in {} at 0x{:08X} targets section 0x{:04X}, which is not a section\n",
                       s.reloc.type, s.name(), instr.vram(), s.reloc.section);
            return false;
        }
    }

    InstrId id = instr.id();
    if (id == InstrId::lw && ctx.table_loads.count(instr.vram())) id = InstrId::addiu;

    InstructionFields f;
    f.rd = instr.rd();
    f.rs = instr.rs();
    f.rt = instr.rt();
    f.sa = instr.sa();
    f.fd = instr.fd();
    f.fs = instr.fs();
    f.ft = instr.ft();
    f.cop1_cs = instr.cop1_cs();
    f.imm16 = instr.imm16();
    f.reloc_as_reference = s.reloc.has_symbol && ctx.tag_reference_relocs;
    f.reloc_type = s.reloc.type;
    f.reloc_section = s.reloc.section;
    f.reloc_offset = s.reloc.offset;

    bool handled = false;
    switch (id) {
    case InstrId::j:
    case InstrId::b: {
        handled = true;
        const uint32_t target = instr.target();
        if (id == InstrId::j && s.reloc.has_symbol) {
            if (!translate_tail_jump(s, target)) return false;
        } else if (target == instr.vram()) {
            g.gen_idle_loop();
        } else if (!s.inside(target)) {
            if (!translate_tail_jump(s, target)) return false;
        } else {
            if (!translate_delay_slot(s)) return false;
            g.jump_to_label(LabelId::address(target));
        }
        break;
    }
    case InstrId::jal:
        handled = true;
        if (!translate_call(s, instr.target(), false)) return false;
        break;
    case InstrId::jr: {
        handled = true;
        if (instr.rs() == ra) {
            if (!translate_delay_slot(s)) return false;
            g.gen_return(ctx.symbols, ctx.function_index);
            break;
        }
        const JumpTable* table = nullptr;
        if (auto at = ctx.tables_at.find(instr.vram()); at != ctx.tables_at.end())
            for (const JumpTable* t : at->second)
                if (t->jr_vram == instr.vram()) table = t;
        // The delay slot may overwrite the register: the jump uses its value from before.
        g.hold_jump_register(instr.rs());
        if (table) {
            if (!translate_delay_slot(s)) return false;
            g.open_jump_table(ctx.symbols, *table, instr.rs());
            for (size_t k = 0; k < table->entries.size(); ++k)
                g.jump_table_case(static_cast<int>(k), LabelId::address(table->entries[k]));
            g.jump_table_default(instr.vram(), table->vram);
            g.close_jump_table();
        } else {
            fmt::print("[Info] Indirect tail call in {}\n", s.name());
            if (!translate_delay_slot(s)) return false;
            g.call_via_register(instr.rs());
            g.gen_return(ctx.symbols, ctx.function_index);
        }
        break;
    }
    case InstrId::jalr:
        handled = true;
        if (instr.rd() != ra) {
            fmt::print(stderr, "Invalid return address reg for jalr: f{}\n", instr.rd());
            return false;
        }
        link_out = true;
        g.hold_jump_register(instr.rs());
        if (!translate_delay_slot(s)) return false;
        g.call_via_register(instr.rs());
        g.jump_to_label(s.after_label());
        break;
    case InstrId::mult:
    case InstrId::multu:
    case InstrId::div:
    case InstrId::divu:
    case InstrId::dmult:
    case InstrId::dmultu:
    case InstrId::ddiv:
    case InstrId::ddivu:
        handled = true;
        g.gen_mul_div(id, instr.rs(), instr.rt());
        break;
    case InstrId::add:
    case InstrId::addu:
        if (auto at = ctx.tables_at.find(instr.vram()); at != ctx.tables_at.end())
            for (const JumpTable* t : at->second)
                if (t->addu_vram == instr.vram()) g.declare_table_addend(*t, static_cast<int>(t->addend_reg));
        break;
    case InstrId::syscall:
        handled = true;
        g.gen_syscall(instr.vram());
        g.gen_return(ctx.symbols, ctx.function_index);
        break;
    case InstrId::break_:
        handled = true;
        g.gen_break(instr.vram());
        break;
    case InstrId::nop: handled = true; break;
    case InstrId::mfc0:
    case InstrId::mtc0:
        handled = true;
        if (instr.cop0_rd() != 12) {
            fmt::print(stderr, "Unhandled cop0 register in {}: {}\n", instr.name(), instr.cop0_rd());
            return false;
        }
        if (id == InstrId::mfc0) g.read_status_register(instr.rt()); else g.write_status_register(instr.rt());
        break;
    case InstrId::cfc1:
    case InstrId::ctc1:
        handled = true;
        if (instr.cop1_cs() != 31) {
            fmt::print(stderr, "Invalid FP control register for {}: {}\n", instr.name(), instr.cop1_cs());
            return false;
        }
        if (id == InstrId::cfc1) g.read_fpu_control(instr.rt()); else g.write_fpu_control(instr.rt());
        break;
    default: break;
    }

    const OperationsOf& ops = operations_of(id);
    if (ops.binary) {
        handled = true;
        const BinaryOperation& op = *ops.binary;
        if (op.check_float_mode) check_float_operands(g, f, {op.output, op.operands[0], op.operands[1]});
        if (op.check_nan) {
            check_nan_operand(g, f, op.operands[0]);
            check_nan_operand(g, f, op.operands[1]);
        }
        g.gen_binary_op(op, f);
    } else if (ops.unary) {
        handled = true;
        const UnaryOperation& op = *ops.unary;
        if (op.check_float_mode) check_float_operands(g, f, {op.output, op.input});
        if (op.check_nan) check_nan_operand(g, f, op.input);
        g.gen_unary_op(op, f);
    } else if (ops.branch) {
        handled = true;
        const BranchCondition& cond = *ops.branch;
        g.open_conditional(cond, f);
        const bool ok = cond.link ? translate_call(s, instr.target(), false) : translate_branch(s, instr.target());
        if (!ok) return false;
        g.close_conditional();
        likely_out = cond.likely;
    } else if (ops.trap) {
        handled = true;
        g.gen_trap(*ops.trap, f, instr.vram());
    } else if (ops.store) {
        handled = true;
        const StoreOperation& op = *ops.store;
        if (op.kind == StoreKind::StoreFpuDoubleword && is_float_operand(op.value))
            g.check_float_mode(float_operand_register(op.value, f));
        g.gen_store(op, f);
    }

    if (!handled) {
        fmt::print(stderr, "Unhandled instruction: {}\n", instr.name());
        return false;
    }
    if (link_pending) g.place_label(LabelId::after(after_counter));
    return true;
}

bool translate_function(Generator& generator, const ModSymbols& symbols, size_t function_index, std::ostream& out,
                        std::span<std::vector<uint32_t>> static_funcs_out, bool tag_reference_relocs) {
    const ModFunction& func = symbols.functions[function_index];
    generator.begin_function(func.name, function_index);

    // Kept per thread, so translating a batch reuses one set of buffers.
    thread_local std::vector<Instruction> instructions;
    thread_local std::vector<uint32_t> labels;
    thread_local std::vector<JumpTable> tables;
    instructions.clear();
    instructions.reserve(func.words.size());
    labels.clear();
    for (size_t i = 0; i < func.words.size(); ++i) {
        const uint32_t word = __builtin_bswap32(func.words[i]);
        instructions.push_back(decode(word, func.address + 4 * static_cast<uint32_t>(i)));
        const Instruction& in = instructions.back();
        if (in.is_branch() || in.id() == InstrId::j) labels.push_back(in.target());
    }

    if (!analyze_function(symbols, func, instructions, tables)) {
        fmt::print(stderr, "Failed to analyze {}\n", func.name);
        out.clear();
        return false;
    }
    std::unordered_set<uint32_t> table_loads;
    // Looked up by instruction address: scanning every table at every jr and
    // addu would make a function of many switches quadratic.
    std::unordered_map<uint32_t, std::vector<const JumpTable*>> tables_at;
    for (const JumpTable& t : tables) {
        table_loads.insert(t.lw_vram);
        tables_at[t.jr_vram].push_back(&t);
        if (t.addu_vram != t.jr_vram) tables_at[t.addu_vram].push_back(&t);
        labels.insert(labels.end(), t.entries.begin(), t.entries.end());
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());

    const FunctionContext ctx{generator,   symbols, func,         function_index,       tables,
                              table_loads, tables_at, instructions, out, tag_reference_relocs, static_funcs_out};
    const std::vector<ModReloc>& relocs = symbols.sections[func.section_index].relocs;
    size_t cursor = 0;
    size_t after_counter = 0, skip_counter = 0;
    bool link_pending = false, skip_pending = false;
    bool next_link = false, next_likely = false;
    auto next_label = labels.begin();
    for (size_t i = 0; i < instructions.size(); ++i) {
        const uint32_t a = instructions[i].vram();
        link_pending = next_link;
        skip_pending = next_likely;
        if (skip_pending) generator.jump_to_label(LabelId::skip(skip_counter));
        while (next_label != labels.end() && *next_label <= a) {
            generator.place_label(LabelId::address(*next_label));
            ++next_label;
        }
        while (cursor + 1 < relocs.size() && relocs[cursor].address < a) ++cursor;
        if (!translate_instruction(ctx, i, link_pending, after_counter, cursor, next_link, next_likely)) {
            fmt::print(stderr, "Error in veskiling {}, clearing output file\n", func.name);
            out.clear();
            return false;
        }
        if (skip_pending) {
            generator.place_label(LabelId::skip(skip_counter));
            ++skip_counter;
        }
        if (link_pending) ++after_counter;
    }
    generator.finish_function();
    return true;
}

bool compile_mod_function(LiveGenerator& generator, const ModSymbols& symbols, size_t function_index,
                          std::ostream& diagnostics, std::span<std::vector<uint32_t>> static_funcs_out,
                          bool tag_reference_relocs) {
    if (function_index < symbols.functions.size()) {
        const ModFunction& function = symbols.functions[function_index];
        generator.pin_registers(choose_pinned_registers(function), registers_never_written(function));
        if (function.section_index < symbols.sections.size()) {
            const ModSection& section = symbols.sections[function.section_index];
            generator.set_fall_through({function_index,
                                        function.address + 4 * static_cast<uint32_t>(function.words.size()),
                                        function.section_index, section.address, section.relocatable});
        }
    }
    return translate_function(generator, symbols, function_index, diagnostics, static_funcs_out,
                              tag_reference_relocs);
}

} // namespace Xelto
