#pragma once
// A tiny MIPS assembler for tests: each helper returns one instruction word.

#include <cstdint>

namespace masm {

constexpr uint32_t R(int op, int rs, int rt, int rd, int sa, int funct) {
    return (uint32_t(op) << 26) | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(rd) << 11) |
           (uint32_t(sa) << 6) | uint32_t(funct);
}
constexpr uint32_t I(int op, int rs, int rt, int imm) {
    return (uint32_t(op) << 26) | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(imm) & 0xFFFF);
}
constexpr uint32_t J(int op, uint32_t target) { return (uint32_t(op) << 26) | ((target >> 2) & 0x03FFFFFF); }
// Branch offset from the branch at pc to target.
constexpr int off(uint32_t pc, uint32_t target) { return int(int32_t(target - pc - 4) >> 2); }

constexpr uint32_t nop = 0;
// SPECIAL
constexpr uint32_t sll(int rd, int rt, int sa) { return R(0, 0, rt, rd, sa, 0); }
constexpr uint32_t srl(int rd, int rt, int sa) { return R(0, 0, rt, rd, sa, 2); }
constexpr uint32_t sra(int rd, int rt, int sa) { return R(0, 0, rt, rd, sa, 3); }
constexpr uint32_t sllv(int rd, int rt, int rs) { return R(0, rs, rt, rd, 0, 4); }
constexpr uint32_t srlv(int rd, int rt, int rs) { return R(0, rs, rt, rd, 0, 6); }
constexpr uint32_t srav(int rd, int rt, int rs) { return R(0, rs, rt, rd, 0, 7); }
constexpr uint32_t jr(int rs) { return R(0, rs, 0, 0, 0, 8); }
constexpr uint32_t jalr(int rd, int rs) { return R(0, rs, 0, rd, 0, 9); }
constexpr uint32_t movz(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 10); }
constexpr uint32_t syscall_ = R(0, 0, 0, 0, 0, 12);
constexpr uint32_t break_ = R(0, 0, 0, 0, 0, 13);
constexpr uint32_t sync_ = R(0, 0, 0, 0, 0, 15);
constexpr uint32_t mfhi(int rd) { return R(0, 0, 0, rd, 0, 16); }
constexpr uint32_t mthi(int rs) { return R(0, rs, 0, 0, 0, 17); }
constexpr uint32_t mflo(int rd) { return R(0, 0, 0, rd, 0, 18); }
constexpr uint32_t mtlo(int rs) { return R(0, rs, 0, 0, 0, 19); }
constexpr uint32_t dsllv(int rd, int rt, int rs) { return R(0, rs, rt, rd, 0, 20); }
constexpr uint32_t dsrlv(int rd, int rt, int rs) { return R(0, rs, rt, rd, 0, 22); }
constexpr uint32_t dsrav(int rd, int rt, int rs) { return R(0, rs, rt, rd, 0, 23); }
constexpr uint32_t mult(int rs, int rt) { return R(0, rs, rt, 0, 0, 24); }
constexpr uint32_t multu(int rs, int rt) { return R(0, rs, rt, 0, 0, 25); }
constexpr uint32_t div_(int rs, int rt) { return R(0, rs, rt, 0, 0, 26); }
constexpr uint32_t divu(int rs, int rt) { return R(0, rs, rt, 0, 0, 27); }
constexpr uint32_t dmult(int rs, int rt) { return R(0, rs, rt, 0, 0, 28); }
constexpr uint32_t dmultu(int rs, int rt) { return R(0, rs, rt, 0, 0, 29); }
constexpr uint32_t ddiv(int rs, int rt) { return R(0, rs, rt, 0, 0, 30); }
constexpr uint32_t ddivu(int rs, int rt) { return R(0, rs, rt, 0, 0, 31); }
constexpr uint32_t add(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 32); }
constexpr uint32_t addu(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 33); }
constexpr uint32_t sub(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 34); }
constexpr uint32_t subu(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 35); }
constexpr uint32_t and_(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 36); }
constexpr uint32_t or_(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 37); }
constexpr uint32_t xor_(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 38); }
constexpr uint32_t nor(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 39); }
constexpr uint32_t slt(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 42); }
constexpr uint32_t sltu(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 43); }
constexpr uint32_t dadd(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 44); }
constexpr uint32_t daddu(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 45); }
constexpr uint32_t dsub(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 46); }
constexpr uint32_t dsubu(int rd, int rs, int rt) { return R(0, rs, rt, rd, 0, 47); }
constexpr uint32_t tge(int rs, int rt) { return R(0, rs, rt, 0, 0, 48); }
constexpr uint32_t tgeu(int rs, int rt) { return R(0, rs, rt, 0, 0, 49); }
constexpr uint32_t tlt(int rs, int rt) { return R(0, rs, rt, 0, 0, 50); }
constexpr uint32_t tltu(int rs, int rt) { return R(0, rs, rt, 0, 0, 51); }
constexpr uint32_t teq(int rs, int rt) { return R(0, rs, rt, 0, 0, 52); }
constexpr uint32_t tne(int rs, int rt) { return R(0, rs, rt, 0, 0, 54); }
constexpr uint32_t dsll(int rd, int rt, int sa) { return R(0, 0, rt, rd, sa, 56); }
constexpr uint32_t dsrl(int rd, int rt, int sa) { return R(0, 0, rt, rd, sa, 58); }
constexpr uint32_t dsra(int rd, int rt, int sa) { return R(0, 0, rt, rd, sa, 59); }
constexpr uint32_t dsll32(int rd, int rt, int sa) { return R(0, 0, rt, rd, sa, 60); }
constexpr uint32_t dsrl32(int rd, int rt, int sa) { return R(0, 0, rt, rd, sa, 62); }
constexpr uint32_t dsra32(int rd, int rt, int sa) { return R(0, 0, rt, rd, sa, 63); }
// REGIMM
constexpr uint32_t bltz(int rs, int o) { return I(1, rs, 0, o); }
constexpr uint32_t bgez(int rs, int o) { return I(1, rs, 1, o); }
constexpr uint32_t bltzl(int rs, int o) { return I(1, rs, 2, o); }
constexpr uint32_t bgezl(int rs, int o) { return I(1, rs, 3, o); }
constexpr uint32_t bltzal(int rs, int o) { return I(1, rs, 16, o); }
constexpr uint32_t bgezal(int rs, int o) { return I(1, rs, 17, o); }
constexpr uint32_t bltzall(int rs, int o) { return I(1, rs, 18, o); }
constexpr uint32_t bgezall(int rs, int o) { return I(1, rs, 19, o); }
constexpr uint32_t tgei(int rs, int imm) { return I(1, rs, 8, imm); }
constexpr uint32_t tgeiu(int rs, int imm) { return I(1, rs, 9, imm); }
constexpr uint32_t tlti(int rs, int imm) { return I(1, rs, 10, imm); }
constexpr uint32_t tltiu(int rs, int imm) { return I(1, rs, 11, imm); }
constexpr uint32_t teqi(int rs, int imm) { return I(1, rs, 12, imm); }
constexpr uint32_t tnei(int rs, int imm) { return I(1, rs, 14, imm); }
// opcode table
constexpr uint32_t j(uint32_t t) { return J(2, t); }
constexpr uint32_t jal(uint32_t t) { return J(3, t); }
constexpr uint32_t beq(int rs, int rt, int o) { return I(4, rs, rt, o); }
constexpr uint32_t bne(int rs, int rt, int o) { return I(5, rs, rt, o); }
constexpr uint32_t blez(int rs, int o) { return I(6, rs, 0, o); }
constexpr uint32_t bgtz(int rs, int o) { return I(7, rs, 0, o); }
constexpr uint32_t addi(int rt, int rs, int imm) { return I(8, rs, rt, imm); }
constexpr uint32_t addiu(int rt, int rs, int imm) { return I(9, rs, rt, imm); }
constexpr uint32_t slti(int rt, int rs, int imm) { return I(10, rs, rt, imm); }
constexpr uint32_t sltiu(int rt, int rs, int imm) { return I(11, rs, rt, imm); }
constexpr uint32_t andi(int rt, int rs, int imm) { return I(12, rs, rt, imm); }
constexpr uint32_t ori(int rt, int rs, int imm) { return I(13, rs, rt, imm); }
constexpr uint32_t xori(int rt, int rs, int imm) { return I(14, rs, rt, imm); }
constexpr uint32_t lui(int rt, int imm) { return I(15, 0, rt, imm); }
constexpr uint32_t beql(int rs, int rt, int o) { return I(20, rs, rt, o); }
constexpr uint32_t bnel(int rs, int rt, int o) { return I(21, rs, rt, o); }
constexpr uint32_t blezl(int rs, int o) { return I(22, rs, 0, o); }
constexpr uint32_t bgtzl(int rs, int o) { return I(23, rs, 0, o); }
constexpr uint32_t daddi(int rt, int rs, int imm) { return I(24, rs, rt, imm); }
constexpr uint32_t daddiu(int rt, int rs, int imm) { return I(25, rs, rt, imm); }
constexpr uint32_t ldl(int rt, int o, int b) { return I(26, b, rt, o); }
constexpr uint32_t ldr(int rt, int o, int b) { return I(27, b, rt, o); }
constexpr uint32_t lb(int rt, int o, int b) { return I(32, b, rt, o); }
constexpr uint32_t lh(int rt, int o, int b) { return I(33, b, rt, o); }
constexpr uint32_t lwl(int rt, int o, int b) { return I(34, b, rt, o); }
constexpr uint32_t lw(int rt, int o, int b) { return I(35, b, rt, o); }
constexpr uint32_t lbu(int rt, int o, int b) { return I(36, b, rt, o); }
constexpr uint32_t lhu(int rt, int o, int b) { return I(37, b, rt, o); }
constexpr uint32_t lwr(int rt, int o, int b) { return I(38, b, rt, o); }
constexpr uint32_t lwu(int rt, int o, int b) { return I(39, b, rt, o); }
constexpr uint32_t sb(int rt, int o, int b) { return I(40, b, rt, o); }
constexpr uint32_t sh(int rt, int o, int b) { return I(41, b, rt, o); }
constexpr uint32_t swl(int rt, int o, int b) { return I(42, b, rt, o); }
constexpr uint32_t sw(int rt, int o, int b) { return I(43, b, rt, o); }
constexpr uint32_t sdl(int rt, int o, int b) { return I(44, b, rt, o); }
constexpr uint32_t sdr(int rt, int o, int b) { return I(45, b, rt, o); }
constexpr uint32_t swr(int rt, int o, int b) { return I(46, b, rt, o); }
constexpr uint32_t cache(int op, int o, int b) { return I(47, b, op, o); }
constexpr uint32_t ll(int rt, int o, int b) { return I(48, b, rt, o); }
constexpr uint32_t lwc1(int ft, int o, int b) { return I(49, b, ft, o); }
constexpr uint32_t ldc1(int ft, int o, int b) { return I(53, b, ft, o); }
constexpr uint32_t ld(int rt, int o, int b) { return I(55, b, rt, o); }
constexpr uint32_t sc(int rt, int o, int b) { return I(56, b, rt, o); }
constexpr uint32_t swc1(int ft, int o, int b) { return I(57, b, ft, o); }
constexpr uint32_t sdc1(int ft, int o, int b) { return I(61, b, ft, o); }
constexpr uint32_t sd(int rt, int o, int b) { return I(63, b, rt, o); }
// COP0
constexpr uint32_t mfc0(int rt, int rd) { return R(16, 0, rt, rd, 0, 0); }
constexpr uint32_t mtc0(int rt, int rd) { return R(16, 4, rt, rd, 0, 0); }
constexpr uint32_t tlbp = R(16, 16, 0, 0, 0, 8);
constexpr uint32_t tlbwi = R(16, 16, 0, 0, 0, 2);
constexpr uint32_t eret = R(16, 16, 0, 0, 0, 24);
// COP1
constexpr uint32_t mfc1(int rt, int fs) { return R(17, 0, rt, fs, 0, 0); }
constexpr uint32_t dmfc1(int rt, int fs) { return R(17, 1, rt, fs, 0, 0); }
constexpr uint32_t cfc1(int rt, int cs) { return R(17, 2, rt, cs, 0, 0); }
constexpr uint32_t mtc1(int rt, int fs) { return R(17, 4, rt, fs, 0, 0); }
constexpr uint32_t dmtc1(int rt, int fs) { return R(17, 5, rt, fs, 0, 0); }
constexpr uint32_t ctc1(int rt, int cs) { return R(17, 6, rt, cs, 0, 0); }
constexpr uint32_t bc1f(int o) { return I(17, 8, 0, o); }
constexpr uint32_t bc1t(int o) { return I(17, 8, 1, o); }
constexpr uint32_t bc1fl(int o) { return I(17, 8, 2, o); }
constexpr uint32_t bc1tl(int o) { return I(17, 8, 3, o); }
enum Fmt { S = 16, D = 17, W = 20, L = 21 };
constexpr uint32_t fop(Fmt fmt, int ft, int fs, int fd, int funct) { return R(17, fmt, ft, fs, fd, funct); }
constexpr uint32_t add_f(Fmt f, int fd, int fs, int ft) { return fop(f, ft, fs, fd, 0); }
constexpr uint32_t sub_f(Fmt f, int fd, int fs, int ft) { return fop(f, ft, fs, fd, 1); }
constexpr uint32_t mul_f(Fmt f, int fd, int fs, int ft) { return fop(f, ft, fs, fd, 2); }
constexpr uint32_t div_f(Fmt f, int fd, int fs, int ft) { return fop(f, ft, fs, fd, 3); }
constexpr uint32_t sqrt_f(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 4); }
constexpr uint32_t abs_f(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 5); }
constexpr uint32_t mov_f(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 6); }
constexpr uint32_t neg_f(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 7); }
constexpr uint32_t round_l(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 8); }
constexpr uint32_t trunc_l(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 9); }
constexpr uint32_t round_w(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 12); }
constexpr uint32_t trunc_w(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 13); }
constexpr uint32_t ceil_w(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 14); }
constexpr uint32_t floor_w(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 15); }
constexpr uint32_t cvt_s(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 32); }
constexpr uint32_t cvt_d(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 33); }
constexpr uint32_t cvt_w(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 36); }
constexpr uint32_t cvt_l(Fmt f, int fd, int fs) { return fop(f, 0, fs, fd, 37); }
constexpr uint32_t c_cond(Fmt f, int cond, int fs, int ft) { return fop(f, ft, fs, 0, 48 + cond); }
enum Cond { C_F, C_UN, C_EQ, C_UEQ, C_OLT, C_ULT, C_OLE, C_ULE, C_SF, C_NGLE, C_SEQ, C_NGL, C_LT, C_NGE, C_LE, C_NGT };

} // namespace masm
