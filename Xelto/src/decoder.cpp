#include "xelto/decoder.h"

#include <fmt/format.h>

namespace Xelto {

namespace {

struct IdInfo {
    const char* name;
    Pattern pattern;
    uint16_t flags;
};

constexpr IdInfo id_info[] = {
#define XELTO_INFO(id, name, pattern, flags) {name, Pattern::pattern, static_cast<uint16_t>(flags)},
    XELTO_INSTRUCTIONS(XELTO_INFO)
#undef XELTO_INFO
};
static_assert(sizeof(id_info) / sizeof(id_info[0]) == static_cast<size_t>(InstrId::count));

using I = InstrId;
constexpr I X_ = I::invalid;

constexpr I opcode_table[64] = {
    X_,      X_,     I::j,     I::jal,  I::beq,   I::bne,   I::blez,  I::bgtz,
    I::addi, I::addiu, I::slti, I::sltiu, I::andi, I::ori,  I::xori,  I::lui,
    X_,      X_,     X_,       X_,      I::beql,  I::bnel,  I::blezl, I::bgtzl,
    I::daddi, I::daddiu, I::ldl, I::ldr, X_,      X_,       X_,       X_,
    I::lb,   I::lh,  I::lwl,   I::lw,   I::lbu,   I::lhu,   I::lwr,   I::lwu,
    I::sb,   I::sh,  I::swl,   I::sw,   I::sdl,   I::sdr,   I::swr,   I::cache,
    I::ll,   I::lwc1, I::lwc2, I::pref, I::lld,   I::ldc1,  I::ldc2,  I::ld,
    I::sc,   I::swc1, I::swc2, X_,      I::scd,   I::sdc1,  I::sdc2,  I::sd,
};

constexpr I special_table[64] = {
    I::sll,  X_,      I::srl,   I::sra,    I::sllv,  X_,       I::srlv,   I::srav,
    I::jr,   I::jalr, I::movz,  I::movn,   I::syscall, I::break_, X_,     I::sync,
    I::mfhi, I::mthi, I::mflo,  I::mtlo,   I::dsllv, X_,       I::dsrlv,  I::dsrav,
    I::mult, I::multu, I::div,  I::divu,   I::dmult, I::dmultu, I::ddiv,  I::ddivu,
    I::add,  I::addu, I::sub,   I::subu,   I::and_,  I::or_,   I::xor_,   I::nor,
    X_,      X_,      I::slt,   I::sltu,   I::dadd,  I::daddu, I::dsub,   I::dsubu,
    I::tge,  I::tgeu, I::tlt,   I::tltu,   I::teq,   X_,       I::tne,    X_,
    I::dsll, X_,      I::dsrl,  I::dsra,   I::dsll32, X_,      I::dsrl32, I::dsra32,
};

constexpr I regimm_table[32] = {
    I::bltz,   I::bgez,   I::bltzl,   I::bgezl,   X_,      X_, X_,      X_,
    I::tgei,   I::tgeiu,  I::tlti,    I::tltiu,   I::teqi, X_, I::tnei, X_,
    I::bltzal, I::bgezal, I::bltzall, I::bgezall, X_,      X_, X_,      X_,
    X_,        X_,        X_,         X_,         X_,      X_, X_,      X_,
};

I add_offset(I base, int n) { return static_cast<I>(static_cast<int>(base) + n); }

I decode_cop0(uint32_t w) {
    const int rs = (w >> 21) & 31;
    switch (rs) {
    case 0: return I::mfc0;
    case 1: return I::dmfc0;
    case 2: return I::cfc0;
    case 4: return I::mtc0;
    case 5: return I::dmtc0;
    case 6: return I::ctc0;
    case 8: {
        const int rt = (w >> 16) & 31;
        return rt < 4 ? add_offset(I::bc0f, rt) : X_;
    }
    default: break;
    }
    if (rs >= 16) {
        switch (w & 63) {
        case 1: return I::tlbr;
        case 2: return I::tlbwi;
        case 6: return I::tlbwr;
        case 8: return I::tlbp;
        case 24: return I::eret;
        default: return X_;
        }
    }
    return X_;
}

I decode_fmt(uint32_t w, bool dbl) {
    const int funct = w & 63;
    const I first = dbl ? I::add_d : I::add_s;
    if (funct < 16) return add_offset(first, funct);
    if (funct >= 48) return add_offset(dbl ? I::c_f_d : I::c_f_s, funct - 48);
    switch (funct) {
    case 32: return dbl ? I::cvt_s_d : X_;
    case 33: return dbl ? X_ : I::cvt_d_s;
    case 36: return dbl ? I::cvt_w_d : I::cvt_w_s;
    case 37: return dbl ? I::cvt_l_d : I::cvt_l_s;
    default: return X_;
    }
}

I decode_cop1(uint32_t w) {
    const int fmt = (w >> 21) & 31;
    const int funct = w & 63;
    switch (fmt) {
    case 0: return I::mfc1;
    case 1: return I::dmfc1;
    case 2: return I::cfc1;
    case 4: return I::mtc1;
    case 5: return I::dmtc1;
    case 6: return I::ctc1;
    case 8: {
        const int rt = (w >> 16) & 31;
        return rt < 4 ? add_offset(I::bc1f, rt) : X_;
    }
    case 16: return decode_fmt(w, false);
    case 17: return decode_fmt(w, true);
    case 20: return funct == 32 ? I::cvt_s_w : funct == 33 ? I::cvt_d_w : X_;
    case 21: return funct == 32 ? I::cvt_s_l : funct == 33 ? I::cvt_d_l : X_;
    default: return X_;
    }
}

I decode_cop2(uint32_t w) {
    switch ((w >> 21) & 31) {
    case 0: return I::mfc2;
    case 1: return I::dmfc2;
    case 2: return I::cfc2;
    case 4: return I::mtc2;
    case 5: return I::dmtc2;
    case 6: return I::ctc2;
    default: return X_;
    }
}

I decode_base(uint32_t w) {
    const int op = w >> 26;
    switch (op) {
    case 0: return special_table[w & 63];
    case 1: return regimm_table[(w >> 16) & 31];
    case 16: return decode_cop0(w);
    case 17: return decode_cop1(w);
    case 18: return decode_cop2(w);
    default: return opcode_table[op];
    }
}

I apply_pseudo(I id, uint32_t w, const DecoderConfig& c) {
    if (!c.pseudo) return id;
    const int rs = (w >> 21) & 31;
    const int rt = (w >> 16) & 31;
    switch (id) {
    case I::sll:
        return w == 0 ? I::nop : id;
    case I::beq:
        if (rs == 0 && rt == 0 && c.pseudo_b) return I::b;
        if (rt == 0 && c.pseudo_beqz) return I::beqz;
        return id;
    case I::bne:
        return rt == 0 && c.pseudo_bnez ? I::bnez : id;
    case I::bgezal:
        return rs == 0 && c.pseudo_bal ? I::bal : id;
    case I::or_:
    case I::addu:
    case I::daddu:
        return rt == 0 && c.pseudo_move ? I::move : id;
    case I::nor:
        return rt == 0 && c.pseudo_not ? I::not_ : id;
    case I::subu:
        return rs == 0 && c.pseudo_negu ? I::negu : id;
    default:
        return id;
    }
}

std::string hex_imm(int32_t v) { return v < 0 ? fmt::format("-0x{:X}", -static_cast<int64_t>(v)) : fmt::format("0x{:X}", v); }

} // namespace

const char* instr_name(InstrId id) {
    const size_t i = static_cast<size_t>(id);
    return i < static_cast<size_t>(InstrId::count) ? id_info[i].name : "INVALID";
}

DecoderConfig& decoder_config() {
    static DecoderConfig config;
    return config;
}

void disable_pseudo_instructions() {
    DecoderConfig& c = decoder_config();
    c.pseudo_beqz = false;
    c.pseudo_bnez = false;
    c.pseudo_move = false;
    c.pseudo_not = false;
    c.pseudo_bal = false;
}

Instruction decode(uint32_t word, uint32_t vram, const DecoderConfig& config) {
    return Instruction(word, vram, apply_pseudo(decode_base(word), word, config));
}

Instruction decode(uint32_t word, uint32_t vram) { return decode(word, vram, decoder_config()); }

uint16_t Instruction::flags() const { return id_info[static_cast<size_t>(id_)].flags; }

uint32_t Instruction::target() const {
    if (id_ == InstrId::j || id_ == InstrId::jal) return jump_target();
    return branch_target();
}

const char* gpr_name(int reg) {
    static const char* const names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                          "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                          "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
    return names[reg & 31];
}

std::string Instruction::operands_text() const {
    auto g = [](int r) { return fmt::format("${}", gpr_name(r)); };
    auto f = [](int r) { return fmt::format("$f{}", r); };
    const std::string target_text = fmt::format("0x{:08X}", target());
    switch (id_info[static_cast<size_t>(id_)].pattern) {
    case Pattern::None: return "";
    case Pattern::Rd_Rs_Rt:
        if (id_ == InstrId::negu) return fmt::format("{}, {}", g(rd()), g(rt()));
        return fmt::format("{}, {}, {}", g(rd()), g(rs()), g(rt()));
    case Pattern::Rd_Rt_Sa: return fmt::format("{}, {}, {}", g(rd()), g(rt()), sa());
    case Pattern::Rd_Rt_Rs: return fmt::format("{}, {}, {}", g(rd()), g(rt()), g(rs()));
    case Pattern::Rt_Rs_Imm: return fmt::format("{}, {}, {}", g(rt()), g(rs()), hex_imm(simm16()));
    case Pattern::Rt_Rs_UImm: return fmt::format("{}, {}, 0x{:X}", g(rt()), g(rs()), imm16());
    case Pattern::Rt_Imm: return fmt::format("{}, 0x{:X}", g(rt()), imm16());
    case Pattern::Rt_Mem: return fmt::format("{}, {}({})", g(rt()), hex_imm(simm16()), g(rs()));
    case Pattern::Ft_Mem: return fmt::format("{}, {}({})", f(ft()), hex_imm(simm16()), g(rs()));
    case Pattern::Op_Mem: return fmt::format("0x{:X}, {}({})", rt(), hex_imm(simm16()), g(rs()));
    case Pattern::Rs_Rt_Br: return fmt::format("{}, {}, {}", g(rs()), g(rt()), target_text);
    case Pattern::Rs_Br: return fmt::format("{}, {}", g(rs()), target_text);
    case Pattern::Br:
    case Pattern::Jump: return target_text;
    case Pattern::Rs: return g(rs());
    case Pattern::Rd_Rs:
        if (id_ == InstrId::jalr && rd() == 31) return g(rs());
        return fmt::format("{}, {}", g(rd()), g(rs()));
    case Pattern::Rs_Rt: return fmt::format("{}, {}", g(rs()), g(rt()));
    case Pattern::Rd: return g(rd());
    case Pattern::Rt_Cop0: return fmt::format("{}, ${}", g(rt()), rd());
    case Pattern::Rt_Fs: return fmt::format("{}, {}", g(rt()), f(fs()));
    case Pattern::Rt_Cop1Ctrl: return fmt::format("{}, ${}", g(rt()), rd());
    case Pattern::Rt_Cop2: return fmt::format("{}, ${}", g(rt()), rd());
    case Pattern::Fd_Fs_Ft: return fmt::format("{}, {}, {}", f(fd()), f(fs()), f(ft()));
    case Pattern::Fd_Fs: return fmt::format("{}, {}", f(fd()), f(fs()));
    case Pattern::Fs_Ft: return fmt::format("{}, {}", f(fs()), f(ft()));
    case Pattern::Rs_Imm: return fmt::format("{}, {}", g(rs()), hex_imm(simm16()));
    case Pattern::Code: {
        const uint32_t code = (word_ >> 6) & 0xFFFFF;
        return code ? fmt::format("0x{:X}", code) : "";
    }
    }
    return "";
}

std::string Instruction::disassemble() const {
    std::string ops = operands_text();
    if (ops.empty()) return name();
    return fmt::format("{} {}", name(), ops);
}

} // namespace Xelto
