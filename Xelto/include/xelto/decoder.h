#pragma once
// Table-driven decoder for the MIPS III instruction set of the console's CPU:
// instruction ids, register and immediate fields, branch and register-write
// flags, branch and jump targets and a disassembly text for diagnostics.

#include <cstdint>
#include <string>

namespace Xelto {

// Operand layouts, used for the disassembly text.
enum class Pattern : uint8_t {
    None, Rd_Rs_Rt, Rd_Rt_Sa, Rd_Rt_Rs, Rt_Rs_Imm, Rt_Rs_UImm, Rt_Imm, Rt_Mem, Ft_Mem, Op_Mem,
    Rs_Rt_Br, Rs_Br, Br, Jump, Rs, Rd_Rs, Rs_Rt, Rd, Rt_Cop0, Rt_Fs, Rt_Cop1Ctrl, Rt_Cop2, Fd_Fs_Ft, Fd_Fs,
    Fs_Ft, Rs_Imm, Code,
};

// Flag bits of an instruction id.
enum : uint16_t {
    IF_Branch = 1 << 0,  // conditional or unconditional pc-relative branch
    IF_Jump = 1 << 1,    // j, jal, jr, jalr
    IF_Link = 1 << 2,    // writes the return address
    IF_Likely = 1 << 3,  // delay slot runs only when taken
    IF_WritesRd = 1 << 4,
    IF_WritesRt = 1 << 5,
    IF_Pseudo = 1 << 6,  // a pseudo-instruction form of another id
};

// X(id, mnemonic, pattern, flags)
#define XELTO_INSTRUCTIONS(X)                                                                                    \
    X(invalid, "INVALID", None, 0)                                                                               \
    /* opcode table */                                                                                           \
    X(j, "j", Jump, IF_Jump)                                                                                     \
    X(jal, "jal", Jump, IF_Jump | IF_Link)                                                                       \
    X(beq, "beq", Rs_Rt_Br, IF_Branch)                                                                           \
    X(bne, "bne", Rs_Rt_Br, IF_Branch)                                                                           \
    X(blez, "blez", Rs_Br, IF_Branch)                                                                            \
    X(bgtz, "bgtz", Rs_Br, IF_Branch)                                                                            \
    X(addi, "addi", Rt_Rs_Imm, IF_WritesRt)                                                                      \
    X(addiu, "addiu", Rt_Rs_Imm, IF_WritesRt)                                                                    \
    X(slti, "slti", Rt_Rs_Imm, IF_WritesRt)                                                                      \
    X(sltiu, "sltiu", Rt_Rs_Imm, IF_WritesRt)                                                                    \
    X(andi, "andi", Rt_Rs_UImm, IF_WritesRt)                                                                     \
    X(ori, "ori", Rt_Rs_UImm, IF_WritesRt)                                                                       \
    X(xori, "xori", Rt_Rs_UImm, IF_WritesRt)                                                                     \
    X(lui, "lui", Rt_Imm, IF_WritesRt)                                                                           \
    X(beql, "beql", Rs_Rt_Br, IF_Branch | IF_Likely)                                                             \
    X(bnel, "bnel", Rs_Rt_Br, IF_Branch | IF_Likely)                                                             \
    X(blezl, "blezl", Rs_Br, IF_Branch | IF_Likely)                                                              \
    X(bgtzl, "bgtzl", Rs_Br, IF_Branch | IF_Likely)                                                              \
    X(daddi, "daddi", Rt_Rs_Imm, IF_WritesRt)                                                                    \
    X(daddiu, "daddiu", Rt_Rs_Imm, IF_WritesRt)                                                                  \
    X(ldl, "ldl", Rt_Mem, IF_WritesRt)                                                                           \
    X(ldr, "ldr", Rt_Mem, IF_WritesRt)                                                                           \
    X(lb, "lb", Rt_Mem, IF_WritesRt)                                                                             \
    X(lh, "lh", Rt_Mem, IF_WritesRt)                                                                             \
    X(lwl, "lwl", Rt_Mem, IF_WritesRt)                                                                           \
    X(lw, "lw", Rt_Mem, IF_WritesRt)                                                                             \
    X(lbu, "lbu", Rt_Mem, IF_WritesRt)                                                                           \
    X(lhu, "lhu", Rt_Mem, IF_WritesRt)                                                                           \
    X(lwr, "lwr", Rt_Mem, IF_WritesRt)                                                                           \
    X(lwu, "lwu", Rt_Mem, IF_WritesRt)                                                                           \
    X(sb, "sb", Rt_Mem, 0)                                                                                       \
    X(sh, "sh", Rt_Mem, 0)                                                                                       \
    X(swl, "swl", Rt_Mem, 0)                                                                                     \
    X(sw, "sw", Rt_Mem, 0)                                                                                       \
    X(sdl, "sdl", Rt_Mem, 0)                                                                                     \
    X(sdr, "sdr", Rt_Mem, 0)                                                                                     \
    X(swr, "swr", Rt_Mem, 0)                                                                                     \
    X(cache, "cache", Op_Mem, 0)                                                                                 \
    X(ll, "ll", Rt_Mem, IF_WritesRt)                                                                             \
    X(lwc1, "lwc1", Ft_Mem, 0)                                                                                   \
    X(lwc2, "lwc2", Rt_Mem, 0)                                                                                   \
    X(pref, "pref", Op_Mem, 0)                                                                                   \
    X(lld, "lld", Rt_Mem, IF_WritesRt)                                                                           \
    X(ldc1, "ldc1", Ft_Mem, 0)                                                                                   \
    X(ldc2, "ldc2", Rt_Mem, 0)                                                                                   \
    X(ld, "ld", Rt_Mem, IF_WritesRt)                                                                             \
    X(sc, "sc", Rt_Mem, IF_WritesRt)                                                                             \
    X(swc1, "swc1", Ft_Mem, 0)                                                                                   \
    X(swc2, "swc2", Rt_Mem, 0)                                                                                   \
    X(scd, "scd", Rt_Mem, IF_WritesRt)                                                                           \
    X(sdc1, "sdc1", Ft_Mem, 0)                                                                                   \
    X(sdc2, "sdc2", Rt_Mem, 0)                                                                                   \
    X(sd, "sd", Rt_Mem, 0)                                                                                       \
    /* SPECIAL */                                                                                                \
    X(sll, "sll", Rd_Rt_Sa, IF_WritesRd)                                                                         \
    X(srl, "srl", Rd_Rt_Sa, IF_WritesRd)                                                                         \
    X(sra, "sra", Rd_Rt_Sa, IF_WritesRd)                                                                         \
    X(sllv, "sllv", Rd_Rt_Rs, IF_WritesRd)                                                                       \
    X(srlv, "srlv", Rd_Rt_Rs, IF_WritesRd)                                                                       \
    X(srav, "srav", Rd_Rt_Rs, IF_WritesRd)                                                                       \
    X(jr, "jr", Rs, IF_Jump)                                                                                     \
    X(jalr, "jalr", Rd_Rs, IF_Jump | IF_Link | IF_WritesRd)                                                      \
    X(movz, "movz", Rd_Rs_Rt, IF_WritesRd)                                                                       \
    X(movn, "movn", Rd_Rs_Rt, IF_WritesRd)                                                                       \
    X(syscall, "syscall", Code, 0)                                                                               \
    X(break_, "break", Code, 0)                                                                                  \
    X(sync, "sync", None, 0)                                                                                     \
    X(mfhi, "mfhi", Rd, IF_WritesRd)                                                                             \
    X(mthi, "mthi", Rs, 0)                                                                                       \
    X(mflo, "mflo", Rd, IF_WritesRd)                                                                             \
    X(mtlo, "mtlo", Rs, 0)                                                                                       \
    X(dsllv, "dsllv", Rd_Rt_Rs, IF_WritesRd)                                                                     \
    X(dsrlv, "dsrlv", Rd_Rt_Rs, IF_WritesRd)                                                                     \
    X(dsrav, "dsrav", Rd_Rt_Rs, IF_WritesRd)                                                                     \
    X(mult, "mult", Rs_Rt, 0)                                                                                    \
    X(multu, "multu", Rs_Rt, 0)                                                                                  \
    X(div, "div", Rs_Rt, 0)                                                                                      \
    X(divu, "divu", Rs_Rt, 0)                                                                                    \
    X(dmult, "dmult", Rs_Rt, 0)                                                                                  \
    X(dmultu, "dmultu", Rs_Rt, 0)                                                                                \
    X(ddiv, "ddiv", Rs_Rt, 0)                                                                                    \
    X(ddivu, "ddivu", Rs_Rt, 0)                                                                                  \
    X(add, "add", Rd_Rs_Rt, IF_WritesRd)                                                                         \
    X(addu, "addu", Rd_Rs_Rt, IF_WritesRd)                                                                       \
    X(sub, "sub", Rd_Rs_Rt, IF_WritesRd)                                                                         \
    X(subu, "subu", Rd_Rs_Rt, IF_WritesRd)                                                                       \
    X(and_, "and", Rd_Rs_Rt, IF_WritesRd)                                                                        \
    X(or_, "or", Rd_Rs_Rt, IF_WritesRd)                                                                          \
    X(xor_, "xor", Rd_Rs_Rt, IF_WritesRd)                                                                        \
    X(nor, "nor", Rd_Rs_Rt, IF_WritesRd)                                                                         \
    X(slt, "slt", Rd_Rs_Rt, IF_WritesRd)                                                                         \
    X(sltu, "sltu", Rd_Rs_Rt, IF_WritesRd)                                                                       \
    X(dadd, "dadd", Rd_Rs_Rt, IF_WritesRd)                                                                       \
    X(daddu, "daddu", Rd_Rs_Rt, IF_WritesRd)                                                                     \
    X(dsub, "dsub", Rd_Rs_Rt, IF_WritesRd)                                                                       \
    X(dsubu, "dsubu", Rd_Rs_Rt, IF_WritesRd)                                                                     \
    X(tge, "tge", Rs_Rt, 0)                                                                                      \
    X(tgeu, "tgeu", Rs_Rt, 0)                                                                                    \
    X(tlt, "tlt", Rs_Rt, 0)                                                                                      \
    X(tltu, "tltu", Rs_Rt, 0)                                                                                    \
    X(teq, "teq", Rs_Rt, 0)                                                                                      \
    X(tne, "tne", Rs_Rt, 0)                                                                                      \
    X(dsll, "dsll", Rd_Rt_Sa, IF_WritesRd)                                                                       \
    X(dsrl, "dsrl", Rd_Rt_Sa, IF_WritesRd)                                                                       \
    X(dsra, "dsra", Rd_Rt_Sa, IF_WritesRd)                                                                       \
    X(dsll32, "dsll32", Rd_Rt_Sa, IF_WritesRd)                                                                   \
    X(dsrl32, "dsrl32", Rd_Rt_Sa, IF_WritesRd)                                                                   \
    X(dsra32, "dsra32", Rd_Rt_Sa, IF_WritesRd)                                                                   \
    /* REGIMM */                                                                                                 \
    X(bltz, "bltz", Rs_Br, IF_Branch)                                                                            \
    X(bgez, "bgez", Rs_Br, IF_Branch)                                                                            \
    X(bltzl, "bltzl", Rs_Br, IF_Branch | IF_Likely)                                                              \
    X(bgezl, "bgezl", Rs_Br, IF_Branch | IF_Likely)                                                              \
    X(tgei, "tgei", Rs_Imm, 0)                                                                                   \
    X(tgeiu, "tgeiu", Rs_Imm, 0)                                                                                 \
    X(tlti, "tlti", Rs_Imm, 0)                                                                                   \
    X(tltiu, "tltiu", Rs_Imm, 0)                                                                                 \
    X(teqi, "teqi", Rs_Imm, 0)                                                                                   \
    X(tnei, "tnei", Rs_Imm, 0)                                                                                   \
    X(bltzal, "bltzal", Rs_Br, IF_Branch | IF_Link)                                                              \
    X(bgezal, "bgezal", Rs_Br, IF_Branch | IF_Link)                                                              \
    X(bltzall, "bltzall", Rs_Br, IF_Branch | IF_Link | IF_Likely)                                                \
    X(bgezall, "bgezall", Rs_Br, IF_Branch | IF_Link | IF_Likely)                                                \
    /* COP0 */                                                                                                   \
    X(mfc0, "mfc0", Rt_Cop0, IF_WritesRt)                                                                        \
    X(dmfc0, "dmfc0", Rt_Cop0, IF_WritesRt)                                                                      \
    X(cfc0, "cfc0", Rt_Cop0, IF_WritesRt)                                                                        \
    X(mtc0, "mtc0", Rt_Cop0, 0)                                                                                  \
    X(dmtc0, "dmtc0", Rt_Cop0, 0)                                                                                \
    X(ctc0, "ctc0", Rt_Cop0, 0)                                                                                  \
    X(bc0f, "bc0f", Br, IF_Branch)                                                                               \
    X(bc0t, "bc0t", Br, IF_Branch)                                                                               \
    X(bc0fl, "bc0fl", Br, IF_Branch | IF_Likely)                                                                 \
    X(bc0tl, "bc0tl", Br, IF_Branch | IF_Likely)                                                                 \
    X(tlbr, "tlbr", None, 0)                                                                                     \
    X(tlbwi, "tlbwi", None, 0)                                                                                   \
    X(tlbwr, "tlbwr", None, 0)                                                                                   \
    X(tlbp, "tlbp", None, 0)                                                                                     \
    X(eret, "eret", None, 0)                                                                                     \
    /* COP1 */                                                                                                   \
    X(mfc1, "mfc1", Rt_Fs, IF_WritesRt)                                                                          \
    X(dmfc1, "dmfc1", Rt_Fs, IF_WritesRt)                                                                        \
    X(cfc1, "cfc1", Rt_Cop1Ctrl, IF_WritesRt)                                                                    \
    X(mtc1, "mtc1", Rt_Fs, 0)                                                                                    \
    X(dmtc1, "dmtc1", Rt_Fs, 0)                                                                                  \
    X(ctc1, "ctc1", Rt_Cop1Ctrl, 0)                                                                              \
    X(bc1f, "bc1f", Br, IF_Branch)                                                                               \
    X(bc1t, "bc1t", Br, IF_Branch)                                                                               \
    X(bc1fl, "bc1fl", Br, IF_Branch | IF_Likely)                                                                 \
    X(bc1tl, "bc1tl", Br, IF_Branch | IF_Likely)                                                                 \
    X(add_s, "add.s", Fd_Fs_Ft, 0) X(sub_s, "sub.s", Fd_Fs_Ft, 0) X(mul_s, "mul.s", Fd_Fs_Ft, 0)                 \
    X(div_s, "div.s", Fd_Fs_Ft, 0) X(sqrt_s, "sqrt.s", Fd_Fs, 0) X(abs_s, "abs.s", Fd_Fs, 0)                     \
    X(mov_s, "mov.s", Fd_Fs, 0) X(neg_s, "neg.s", Fd_Fs, 0) X(round_l_s, "round.l.s", Fd_Fs, 0)                  \
    X(trunc_l_s, "trunc.l.s", Fd_Fs, 0) X(ceil_l_s, "ceil.l.s", Fd_Fs, 0) X(floor_l_s, "floor.l.s", Fd_Fs, 0)   \
    X(round_w_s, "round.w.s", Fd_Fs, 0) X(trunc_w_s, "trunc.w.s", Fd_Fs, 0) X(ceil_w_s, "ceil.w.s", Fd_Fs, 0)   \
    X(floor_w_s, "floor.w.s", Fd_Fs, 0) X(cvt_d_s, "cvt.d.s", Fd_Fs, 0) X(cvt_w_s, "cvt.w.s", Fd_Fs, 0)         \
    X(cvt_l_s, "cvt.l.s", Fd_Fs, 0)                                                                              \
    X(c_f_s, "c.f.s", Fs_Ft, 0) X(c_un_s, "c.un.s", Fs_Ft, 0) X(c_eq_s, "c.eq.s", Fs_Ft, 0)                      \
    X(c_ueq_s, "c.ueq.s", Fs_Ft, 0) X(c_olt_s, "c.olt.s", Fs_Ft, 0) X(c_ult_s, "c.ult.s", Fs_Ft, 0)              \
    X(c_ole_s, "c.ole.s", Fs_Ft, 0) X(c_ule_s, "c.ule.s", Fs_Ft, 0) X(c_sf_s, "c.sf.s", Fs_Ft, 0)                \
    X(c_ngle_s, "c.ngle.s", Fs_Ft, 0) X(c_seq_s, "c.seq.s", Fs_Ft, 0) X(c_ngl_s, "c.ngl.s", Fs_Ft, 0)            \
    X(c_lt_s, "c.lt.s", Fs_Ft, 0) X(c_nge_s, "c.nge.s", Fs_Ft, 0) X(c_le_s, "c.le.s", Fs_Ft, 0)                  \
    X(c_ngt_s, "c.ngt.s", Fs_Ft, 0)                                                                              \
    X(add_d, "add.d", Fd_Fs_Ft, 0) X(sub_d, "sub.d", Fd_Fs_Ft, 0) X(mul_d, "mul.d", Fd_Fs_Ft, 0)                 \
    X(div_d, "div.d", Fd_Fs_Ft, 0) X(sqrt_d, "sqrt.d", Fd_Fs, 0) X(abs_d, "abs.d", Fd_Fs, 0)                     \
    X(mov_d, "mov.d", Fd_Fs, 0) X(neg_d, "neg.d", Fd_Fs, 0) X(round_l_d, "round.l.d", Fd_Fs, 0)                  \
    X(trunc_l_d, "trunc.l.d", Fd_Fs, 0) X(ceil_l_d, "ceil.l.d", Fd_Fs, 0) X(floor_l_d, "floor.l.d", Fd_Fs, 0)   \
    X(round_w_d, "round.w.d", Fd_Fs, 0) X(trunc_w_d, "trunc.w.d", Fd_Fs, 0) X(ceil_w_d, "ceil.w.d", Fd_Fs, 0)   \
    X(floor_w_d, "floor.w.d", Fd_Fs, 0) X(cvt_s_d, "cvt.s.d", Fd_Fs, 0) X(cvt_w_d, "cvt.w.d", Fd_Fs, 0)         \
    X(cvt_l_d, "cvt.l.d", Fd_Fs, 0)                                                                              \
    X(c_f_d, "c.f.d", Fs_Ft, 0) X(c_un_d, "c.un.d", Fs_Ft, 0) X(c_eq_d, "c.eq.d", Fs_Ft, 0)                      \
    X(c_ueq_d, "c.ueq.d", Fs_Ft, 0) X(c_olt_d, "c.olt.d", Fs_Ft, 0) X(c_ult_d, "c.ult.d", Fs_Ft, 0)              \
    X(c_ole_d, "c.ole.d", Fs_Ft, 0) X(c_ule_d, "c.ule.d", Fs_Ft, 0) X(c_sf_d, "c.sf.d", Fs_Ft, 0)                \
    X(c_ngle_d, "c.ngle.d", Fs_Ft, 0) X(c_seq_d, "c.seq.d", Fs_Ft, 0) X(c_ngl_d, "c.ngl.d", Fs_Ft, 0)            \
    X(c_lt_d, "c.lt.d", Fs_Ft, 0) X(c_nge_d, "c.nge.d", Fs_Ft, 0) X(c_le_d, "c.le.d", Fs_Ft, 0)                  \
    X(c_ngt_d, "c.ngt.d", Fs_Ft, 0)                                                                              \
    X(cvt_s_w, "cvt.s.w", Fd_Fs, 0) X(cvt_d_w, "cvt.d.w", Fd_Fs, 0)                                              \
    X(cvt_s_l, "cvt.s.l", Fd_Fs, 0) X(cvt_d_l, "cvt.d.l", Fd_Fs, 0)                                              \
    /* COP2 moves */                                                                                             \
    X(mfc2, "mfc2", Rt_Cop2, IF_WritesRt) X(dmfc2, "dmfc2", Rt_Cop2, IF_WritesRt)                                \
    X(cfc2, "cfc2", Rt_Cop2, IF_WritesRt) X(mtc2, "mtc2", Rt_Cop2, 0) X(dmtc2, "dmtc2", Rt_Cop2, 0)              \
    X(ctc2, "ctc2", Rt_Cop2, 0)                                                                                  \
    /* pseudo-instruction forms */                                                                               \
    X(nop, "nop", None, IF_Pseudo)                                                                               \
    X(b, "b", Br, IF_Branch | IF_Pseudo)                                                                         \
    X(beqz, "beqz", Rs_Br, IF_Branch | IF_Pseudo)                                                                \
    X(bnez, "bnez", Rs_Br, IF_Branch | IF_Pseudo)                                                                \
    X(bal, "bal", Br, IF_Branch | IF_Link | IF_Pseudo)                                                           \
    X(move, "move", Rd_Rs, IF_WritesRd | IF_Pseudo)                                                              \
    X(not_, "not", Rd_Rs, IF_WritesRd | IF_Pseudo)                                                               \
    X(negu, "negu", Rd_Rs_Rt, IF_WritesRd | IF_Pseudo)

enum class InstrId : uint16_t {
#define XELTO_ID(id, name, pattern, flags) id,
    XELTO_INSTRUCTIONS(XELTO_ID)
#undef XELTO_ID
    count
};

const char* instr_name(InstrId id);

// Which pseudo-instruction forms decode() reports. All on by default.
struct DecoderConfig {
    bool pseudo = true; // master switch
    bool pseudo_beqz = true;
    bool pseudo_bnez = true;
    bool pseudo_b = true;
    bool pseudo_bal = true;
    bool pseudo_move = true;
    bool pseudo_not = true;
    bool pseudo_negu = true;
};

// The process-wide configuration used by decode() without an explicit one.
DecoderConfig& decoder_config();

// Switches off the beqz, bnez, move, not and bal forms so that translation sees
// their base instructions; b and negu stay on.
void disable_pseudo_instructions();

class Instruction {
public:
    Instruction() = default;
    Instruction(uint32_t word, uint32_t vram, InstrId id) : word_(word), vram_(vram), id_(id) {}

    uint32_t word() const { return word_; }
    uint32_t vram() const { return vram_; }
    InstrId id() const { return id_; }
    const char* name() const { return instr_name(id_); }
    bool valid() const { return id_ != InstrId::invalid; }

    int rs() const { return (word_ >> 21) & 31; }
    int rt() const { return (word_ >> 16) & 31; }
    int rd() const { return (word_ >> 11) & 31; }
    int sa() const { return (word_ >> 6) & 31; }
    int fs() const { return rd(); }
    int ft() const { return rt(); }
    int fd() const { return sa(); }
    int cop0_rd() const { return rd(); }
    int cop1_cs() const { return rd(); }
    uint16_t imm16() const { return static_cast<uint16_t>(word_); }
    int32_t simm16() const { return static_cast<int16_t>(word_); }
    uint32_t instr_index() const { return word_ & 0x03FFFFFF; }

    uint16_t flags() const;
    bool is_branch() const { return flags() & IF_Branch; }
    bool is_jump() const { return flags() & IF_Jump; }
    bool does_link() const { return flags() & IF_Link; }
    bool is_likely() const { return flags() & IF_Likely; }
    bool writes_rd() const { return flags() & IF_WritesRd; }
    bool writes_rt() const { return flags() & IF_WritesRt; }
    bool has_delay_slot() const { return is_branch() || is_jump(); }

    // vram + 4 + 4 * offset for branches.
    uint32_t branch_target() const { return vram_ + 4 + (static_cast<uint32_t>(simm16()) << 2); }
    // Upper four bits of vram + 4 with the 26-bit index for j and jal.
    uint32_t jump_target() const { return ((vram_ + 4) & 0xF0000000u) | (instr_index() << 2); }
    // The target of a branch or of j / jal.
    uint32_t target() const;

    // Text such as "addiu $sp, $sp, -0x18" (targets as 0x%08X).
    std::string disassemble() const;
    std::string operands_text() const;

private:
    uint32_t word_ = 0;
    uint32_t vram_ = 0;
    InstrId id_ = InstrId::invalid;
};

Instruction decode(uint32_t word, uint32_t vram);
Instruction decode(uint32_t word, uint32_t vram, const DecoderConfig& config);

// ABI name of a general register ("zero", "sp", ...).
const char* gpr_name(int reg);

} // namespace Xelto
