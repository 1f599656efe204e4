#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mips_asm.h"
#include "xelto/decoder.h"

#ifdef XELTO_HAVE_CAPSTONE
#include <capstone/capstone.h>
#endif

using namespace Xelto;
using namespace masm;

namespace {

DecoderConfig translation_config() {
    DecoderConfig c;
    c.pseudo_beqz = c.pseudo_bnez = c.pseudo_move = c.pseudo_not = c.pseudo_bal = false;
    return c;
}

constexpr uint32_t pc = 0x80001000;

struct Row {
    uint32_t word;
    const char* translation_name; // with the five pseudo forms off
    const char* default_name;     // with every pseudo form on
    bool oracle = true;           // capstone decodes it the same way
};

// One row per mapped or rule id, plus refused ones.
const Row rows[] = {
    {sll(2, 3, 4), "sll", "sll"}, {srl(2, 3, 31), "srl", "srl"}, {sra(2, 3, 1), "sra", "sra"},
    {sllv(2, 3, 4), "sllv", "sllv"}, {srlv(2, 3, 4), "srlv", "srlv"}, {srav(2, 3, 4), "srav", "srav"},
    {jr(31), "jr", "jr"}, {jr(4), "jr", "jr"}, {jalr(31, 25), "jalr", "jalr"}, {jalr(30, 25), "jalr", "jalr"},
    {syscall_, "syscall", "syscall"}, {break_, "break", "break"}, {sync_, "sync", "sync"},
    {mfhi(2), "mfhi", "mfhi"}, {mthi(2), "mthi", "mthi"}, {mflo(2), "mflo", "mflo"}, {mtlo(2), "mtlo", "mtlo"},
    {dsllv(2, 3, 4), "dsllv", "dsllv"}, {dsrlv(2, 3, 4), "dsrlv", "dsrlv"}, {dsrav(2, 3, 4), "dsrav", "dsrav"},
    {mult(4, 5), "mult", "mult"}, {multu(4, 5), "multu", "multu"}, {div_(4, 5), "div", "div"},
    {divu(4, 5), "divu", "divu"}, {dmult(4, 5), "dmult", "dmult"}, {dmultu(4, 5), "dmultu", "dmultu"},
    {ddiv(4, 5), "ddiv", "ddiv"}, {ddivu(4, 5), "ddivu", "ddivu"},
    {add(2, 3, 4), "add", "add"}, {addu(2, 3, 4), "addu", "addu"}, {addu(2, 3, 0), "addu", "move"},
    {sub(2, 3, 4), "sub", "sub"}, {subu(2, 3, 4), "subu", "subu"}, {subu(2, 0, 3), "negu", "negu"},
    {and_(2, 3, 4), "and", "and"}, {or_(2, 3, 4), "or", "or"}, {or_(2, 3, 0), "or", "move"},
    {xor_(2, 3, 4), "xor", "xor"}, {nor(2, 3, 4), "nor", "nor"}, {nor(2, 3, 0), "nor", "not"},
    {slt(2, 3, 4), "slt", "slt"}, {sltu(2, 3, 4), "sltu", "sltu"}, {dadd(2, 3, 4), "dadd", "dadd"},
    {daddu(2, 3, 4), "daddu", "daddu"}, {daddu(2, 3, 0), "daddu", "move"}, {dsub(2, 3, 4), "dsub", "dsub"},
    {dsubu(2, 3, 4), "dsubu", "dsubu"}, {teq(2, 3), "teq", "teq"}, {movz(2, 3, 4), "movz", "movz", false},
    {dsll(2, 3, 5), "dsll", "dsll"}, {dsrl(2, 3, 5), "dsrl", "dsrl"}, {dsra(2, 3, 5), "dsra", "dsra"},
    {dsll32(2, 3, 5), "dsll32", "dsll32"}, {dsrl32(2, 3, 5), "dsrl32", "dsrl32"},
    {dsra32(2, 3, 5), "dsra32", "dsra32"},
    {bltz(4, 3), "bltz", "bltz"}, {bgez(4, -3), "bgez", "bgez"}, {bltzl(4, 3), "bltzl", "bltzl"},
    {bgezl(4, 3), "bgezl", "bgezl"}, {bltzal(4, 3), "bltzal", "bltzal"}, {bgezal(4, 3), "bgezal", "bgezal"},
    {bgezal(0, 3), "bgezal", "bal"}, {bltzall(4, 3), "bltzall", "bltzall"},
    {bgezall(4, 3), "bgezall", "bgezall"}, {teqi(4, 7), "teqi", "teqi"},
    {j(0x80001230), "j", "j"}, {jal(0x80004560), "jal", "jal"},
    {beq(4, 5, 3), "beq", "beq"}, {beq(4, 0, 3), "beq", "beqz"}, {beq(0, 0, 3), "b", "b"},
    {bne(4, 5, -1), "bne", "bne"}, {bne(4, 0, 3), "bne", "bnez"},
    {blez(4, 3), "blez", "blez"}, {bgtz(4, 3), "bgtz", "bgtz"},
    {addi(2, 3, -5), "addi", "addi"}, {addiu(29, 29, -24), "addiu", "addiu"}, {slti(2, 3, -1), "slti", "slti"},
    {sltiu(2, 3, 0x8000), "sltiu", "sltiu"}, {andi(2, 3, 0xFFFF), "andi", "andi"}, {ori(2, 3, 0x1234), "ori", "ori"},
    {xori(2, 3, 0x8001), "xori", "xori"}, {lui(2, 0x8001), "lui", "lui"},
    {beql(4, 5, 3), "beql", "beql"}, {bnel(4, 5, 3), "bnel", "bnel"}, {blezl(4, 3), "blezl", "blezl"},
    {bgtzl(4, 3), "bgtzl", "bgtzl"}, {daddi(2, 3, 4), "daddi", "daddi"}, {daddiu(2, 3, -4), "daddiu", "daddiu"},
    {ldl(2, 8, 4), "ldl", "ldl"}, {ldr(2, 15, 4), "ldr", "ldr"}, {lb(2, -1, 4), "lb", "lb"}, {lh(2, 2, 4), "lh", "lh"},
    {lwl(2, 0, 4), "lwl", "lwl"}, {lw(2, 4, 4), "lw", "lw"}, {lbu(2, 1, 4), "lbu", "lbu"},
    {lhu(2, 6, 4), "lhu", "lhu"}, {lwr(2, 3, 4), "lwr", "lwr"}, {lwu(2, 8, 4), "lwu", "lwu"},
    {sb(2, 1, 4), "sb", "sb"}, {sh(2, 2, 4), "sh", "sh"}, {swl(2, 0, 4), "swl", "swl"}, {sw(2, -8, 29), "sw", "sw"},
    {sdl(2, 0, 4), "sdl", "sdl"}, {sdr(2, 7, 4), "sdr", "sdr"}, {swr(2, 3, 4), "swr", "swr"},
    {cache(0x19, 0, 4), "cache", "cache"}, {ll(2, 0, 4), "ll", "ll"}, {lwc1(1, 8, 4), "lwc1", "lwc1"},
    {ldc1(2, 16, 4), "ldc1", "ldc1"}, {ld(2, 8, 4), "ld", "ld"}, {sc(2, 0, 4), "sc", "sc"},
    {swc1(3, 4, 4), "swc1", "swc1"}, {sdc1(4, 8, 4), "sdc1", "sdc1"}, {sd(2, 8, 29), "sd", "sd"},
    {mfc0(2, 12), "mfc0", "mfc0"}, {mtc0(2, 12), "mtc0", "mtc0"}, {mfc0(2, 9), "mfc0", "mfc0"},
    {tlbp, "tlbp", "tlbp"}, {tlbwi, "tlbwi", "tlbwi"}, {eret, "eret", "eret"},
    {mfc1(2, 31), "mfc1", "mfc1"}, {dmfc1(2, 4), "dmfc1", "dmfc1"}, {cfc1(2, 31), "cfc1", "cfc1"},
    {mtc1(2, 3), "mtc1", "mtc1"}, {dmtc1(2, 4), "dmtc1", "dmtc1"}, {ctc1(2, 31), "ctc1", "ctc1"},
    {bc1f(3), "bc1f", "bc1f"}, {bc1t(3), "bc1t", "bc1t"}, {bc1fl(3), "bc1fl", "bc1fl"}, {bc1tl(3), "bc1tl", "bc1tl"},
    {add_f(S, 0, 2, 4), "add.s", "add.s"}, {sub_f(S, 0, 2, 4), "sub.s", "sub.s"},
    {mul_f(S, 0, 2, 4), "mul.s", "mul.s"}, {div_f(S, 0, 2, 4), "div.s", "div.s"},
    {sqrt_f(S, 0, 2), "sqrt.s", "sqrt.s"}, {abs_f(S, 0, 2), "abs.s", "abs.s"}, {mov_f(S, 0, 2), "mov.s", "mov.s"},
    {neg_f(S, 0, 2), "neg.s", "neg.s"}, {round_l(S, 0, 2), "round.l.s", "round.l.s"},
    {trunc_l(D, 0, 2), "trunc.l.d", "trunc.l.d"}, {round_w(S, 0, 2), "round.w.s", "round.w.s"},
    {trunc_w(S, 0, 2), "trunc.w.s", "trunc.w.s"}, {ceil_w(D, 0, 2), "ceil.w.d", "ceil.w.d"},
    {floor_w(D, 0, 2), "floor.w.d", "floor.w.d"}, {cvt_d(S, 0, 2), "cvt.d.s", "cvt.d.s"},
    {cvt_w(S, 0, 2), "cvt.w.s", "cvt.w.s"}, {cvt_l(S, 0, 2), "cvt.l.s", "cvt.l.s"},
    {add_f(D, 0, 2, 4), "add.d", "add.d"}, {sub_f(D, 0, 2, 4), "sub.d", "sub.d"},
    {mul_f(D, 0, 2, 4), "mul.d", "mul.d"}, {div_f(D, 6, 2, 4), "div.d", "div.d"},
    {sqrt_f(D, 0, 2), "sqrt.d", "sqrt.d"}, {abs_f(D, 0, 2), "abs.d", "abs.d"}, {mov_f(D, 0, 2), "mov.d", "mov.d"},
    {neg_f(D, 0, 2), "neg.d", "neg.d"}, {cvt_s(D, 0, 2), "cvt.s.d", "cvt.s.d"}, {cvt_w(D, 0, 2), "cvt.w.d", "cvt.w.d"},
    {cvt_l(D, 0, 2), "cvt.l.d", "cvt.l.d"}, {cvt_s(W, 0, 2), "cvt.s.w", "cvt.s.w"},
    {cvt_d(W, 0, 2), "cvt.d.w", "cvt.d.w"}, {cvt_s(L, 0, 2), "cvt.s.l", "cvt.s.l"},
    {cvt_d(L, 0, 2), "cvt.d.l", "cvt.d.l"},
    {c_cond(S, C_F, 0, 2), "c.f.s", "c.f.s"}, {c_cond(S, C_UN, 0, 2), "c.un.s", "c.un.s"},
    {c_cond(S, C_EQ, 0, 2), "c.eq.s", "c.eq.s"}, {c_cond(S, C_OLT, 0, 2), "c.olt.s", "c.olt.s"},
    {c_cond(S, C_LT, 0, 2), "c.lt.s", "c.lt.s"}, {c_cond(S, C_LE, 0, 2), "c.le.s", "c.le.s"},
    {c_cond(S, C_NGT, 0, 2), "c.ngt.s", "c.ngt.s"}, {c_cond(D, C_UEQ, 0, 2), "c.ueq.d", "c.ueq.d"},
    {c_cond(D, C_LT, 0, 2), "c.lt.d", "c.lt.d"}, {c_cond(D, C_SEQ, 0, 2), "c.seq.d", "c.seq.d"},
    {c_cond(D, C_NGLE, 0, 2), "c.ngle.d", "c.ngle.d"},
    {nop, "nop", "nop"},
};

#ifdef XELTO_HAVE_CAPSTONE
struct Op {
    char kind; // r gpr, f fpr, i immediate, m memory
    int64_t value;
    int64_t disp;
    bool operator==(const Op&) const = default;
};

std::string to_string(const std::vector<Op>& ops) {
    std::string s;
    for (const Op& o : ops) s += std::string(1, o.kind) + std::to_string(o.value) + (o.kind == 'm' ? "+" + std::to_string(o.disp) : "") + " ";
    return s;
}

std::vector<Op> expected_operands(const Instruction& in) {
    auto r = [](int n) { return Op{'r', n, 0}; };
    auto f = [](int n) { return Op{'f', n, 0}; };
    auto i = [](int64_t v) { return Op{'i', v, 0}; };
    Op mem{'m', in.rs(), in.simm16()};
    Op target = i(in.target());
    switch (in.id()) {
    case InstrId::nop: case InstrId::syscall: case InstrId::break_: case InstrId::sync: case InstrId::tlbp:
    case InstrId::tlbwi: case InstrId::eret: return {};
    case InstrId::negu: case InstrId::not_: case InstrId::move: return {r(in.rd()), r(in.id() == InstrId::negu ? in.rt() : in.rs())};
    case InstrId::jalr: return in.rd() == 31 ? std::vector<Op>{r(in.rs())} : std::vector<Op>{r(in.rd()), r(in.rs())};
    case InstrId::jr: case InstrId::mthi: case InstrId::mtlo: return {r(in.rs())};
    case InstrId::mfhi: case InstrId::mflo: return {r(in.rd())};
    case InstrId::j: case InstrId::jal: case InstrId::b: case InstrId::bal: case InstrId::bc1f: case InstrId::bc1t:
    case InstrId::bc1fl: case InstrId::bc1tl: return {target};
    case InstrId::lui: return {r(in.rt()), i(in.imm16())};
    case InstrId::andi: case InstrId::ori: case InstrId::xori: return {r(in.rt()), r(in.rs()), i(in.imm16())};
    case InstrId::cache: return {i(in.rt()), mem};
    case InstrId::lwc1: case InstrId::ldc1: case InstrId::swc1: case InstrId::sdc1: return {f(in.ft()), mem};
    case InstrId::mfc0: case InstrId::mtc0: case InstrId::cfc1: case InstrId::ctc1: return {r(in.rt()), r(in.rd())};
    case InstrId::mfc1: case InstrId::dmfc1: case InstrId::mtc1: case InstrId::dmtc1: return {r(in.rt()), f(in.fs())};
    case InstrId::teqi: return {r(in.rs()), i(in.simm16())};
    default: break;
    }
    const char* name = in.name();
    if (name[0] == 'c' && name[1] == '.') return {f(in.fs()), f(in.ft())};
    if (in.is_branch()) {
        if (in.id() == InstrId::beq || in.id() == InstrId::bne || in.id() == InstrId::beql || in.id() == InstrId::bnel)
            return {r(in.rs()), r(in.rt()), target};
        return {r(in.rs()), target};
    }
    const uint32_t op = in.word() >> 26;
    if (op == 17) { // float arithmetic
        const int funct = in.word() & 63;
        const bool three = funct <= 3;
        if (three) return {f(in.fd()), f(in.fs()), f(in.ft())};
        return {f(in.fd()), f(in.fs())};
    }
    if (op == 0) {
        const int funct = in.word() & 63;
        if (funct < 8 || (funct >= 56)) {
            if (funct == 4 || funct == 6 || funct == 7) return {r(in.rd()), r(in.rt()), r(in.rs())};
            return {r(in.rd()), r(in.rt()), i(in.sa())};
        }
        if (funct >= 20 && funct <= 23) return {r(in.rd()), r(in.rt()), r(in.rs())};
        if (funct >= 24 && funct <= 31) return {r(in.rs()), r(in.rt())};
        if (funct >= 48 && funct <= 54) return {r(in.rs()), r(in.rt())};
        return {r(in.rd()), r(in.rs()), r(in.rt())};
    }
    if (op >= 32 || op == 26 || op == 27) return {r(in.rt()), mem};
    return {r(in.rt()), r(in.rs()), i(in.simm16())};
}

std::vector<Op> capstone_operands(csh h, const cs_insn& insn) {
    std::vector<Op> ops;
    const cs_mips& m = insn.detail->mips;
    auto reg = [](unsigned id) -> Op {
        if (id >= MIPS_REG_F0 && id <= MIPS_REG_F31) return {'f', static_cast<int64_t>(id - MIPS_REG_F0), 0};
        return {'r', static_cast<int64_t>(id - MIPS_REG_0), 0};
    };
    for (int k = 0; k < m.op_count; ++k) {
        const cs_mips_op& o = m.operands[k];
        if (o.type == MIPS_OP_REG) ops.push_back(reg(o.reg));
        else if (o.type == MIPS_OP_IMM) ops.push_back({'i', o.imm, 0});
        else if (o.type == MIPS_OP_MEM) ops.push_back({'m', static_cast<int64_t>(o.mem.base - MIPS_REG_0), o.mem.disp});
    }
    (void)h;
    // Coprocessor-0 moves carry a select field that this decoder does not name.
    const std::string mnemonic = insn.mnemonic;
    if ((mnemonic == "mfc0" || mnemonic == "mtc0") && ops.size() == 3) ops.pop_back();
    // Branch targets as 32-bit console addresses.
    for (Op& o : ops)
        if (o.kind == 'i' && o.value >= 0x80000000ll) o.value = static_cast<uint32_t>(o.value);
    return ops;
}
#endif

} // namespace

TEST(Decoder, TableMatchesNamesUnderBothConfigurations) {
    const DecoderConfig translation = translation_config();
    const DecoderConfig all_on;
    for (const Row& row : rows) {
        Instruction a = decode(row.word, pc, translation);
        Instruction b = decode(row.word, pc, all_on);
        EXPECT_STREQ(a.name(), row.translation_name) << std::hex << row.word;
        EXPECT_STREQ(b.name(), row.default_name) << std::hex << row.word;
        EXPECT_TRUE(a.valid());
    }
}

#ifdef XELTO_HAVE_CAPSTONE
TEST(Decoder, AgreesWithCapstone) {
    csh h;
    ASSERT_EQ(cs_open(CS_ARCH_MIPS, static_cast<cs_mode>(CS_MODE_MIPS64 | CS_MODE_BIG_ENDIAN), &h), CS_ERR_OK);
    cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
    const DecoderConfig all_on;
    int compared = 0;
    for (const Row& row : rows) {
        if (!row.oracle) continue;
        const uint8_t bytes[4] = {uint8_t(row.word >> 24), uint8_t(row.word >> 16), uint8_t(row.word >> 8),
                                  uint8_t(row.word)};
        cs_insn* insn = nullptr;
        size_t n = cs_disasm(h, bytes, 4, pc, 1, &insn);
        if (n != 1) {
            ADD_FAILURE() << "capstone cannot decode " << std::hex << row.word;
            continue;
        }
        Instruction mine = decode(row.word, pc, all_on);
        EXPECT_EQ(std::string(insn->mnemonic), std::string(mine.name())) << std::hex << row.word;
        std::vector<Op> theirs = capstone_operands(h, *insn);
        std::vector<Op> ours = expected_operands(mine);
        EXPECT_EQ(to_string(theirs), to_string(ours)) << mine.disassemble();
        cs_free(insn, n);
        ++compared;
    }
    cs_close(&h);
    EXPECT_GT(compared, 150);
}
#endif

TEST(Decoder, FieldsFlagsAndTargets) {
    const DecoderConfig c = translation_config();
    Instruction in = decode(addiu(29, 29, -24), pc, c);
    EXPECT_EQ(in.rs(), 29);
    EXPECT_EQ(in.rt(), 29);
    EXPECT_EQ(in.simm16(), -24);
    EXPECT_EQ(in.imm16(), 0xFFE8);
    EXPECT_TRUE(in.writes_rt());
    EXPECT_FALSE(in.writes_rd());
    EXPECT_EQ(in.disassemble(), "addiu $sp, $sp, -0x18");

    Instruction b = decode(bgezall(4, -2), pc, c);
    EXPECT_TRUE(b.is_branch());
    EXPECT_TRUE(b.does_link());
    EXPECT_TRUE(b.is_likely());
    EXPECT_EQ(b.target(), pc + 4 - 8);

    Instruction jump = decode(j(0x80123450), 0x8FFFFFFC, c);
    EXPECT_TRUE(jump.is_jump());
    EXPECT_FALSE(jump.is_branch());
    EXPECT_EQ(jump.target(), 0x90123450u); // upper bits of pc + 4

    Instruction fp = decode(div_f(D, 6, 2, 4), pc, c);
    EXPECT_EQ(fp.fd(), 6);
    EXPECT_EQ(fp.fs(), 2);
    EXPECT_EQ(fp.ft(), 4);
    EXPECT_EQ(decode(ctc1(5, 31), pc, c).cop1_cs(), 31);
    EXPECT_EQ(decode(mfc0(5, 12), pc, c).cop0_rd(), 12);
    EXPECT_TRUE(decode(jalr(31, 4), pc, c).writes_rd());
    EXPECT_TRUE(decode(lw(2, 0, 4), pc, c).writes_rt());
    EXPECT_FALSE(decode(sw(2, 0, 4), pc, c).writes_rt());
    EXPECT_FALSE(decode(lwc1(2, 0, 4), pc, c).writes_rt());
}

TEST(Decoder, InvalidEncodings) {
    const uint32_t invalid[] = {
        R(0, 0, 0, 0, 0, 1),   // SPECIAL funct 1
        I(19, 0, 0, 0),        // opcode 19
        I(1, 4, 5, 0),         // REGIMM rt 5
        R(17, 16, 0, 0, 0, 34), // cvt.? funct 34 in S
        R(17, 16, 0, 0, 0, 32), // cvt.s.s
        R(17, 17, 0, 0, 0, 33), // cvt.d.d
        R(17, 3, 0, 0, 0, 0),   // COP1 rs 3
        I(17, 8, 4, 0),         // BC1 rt 4
        R(16, 16, 0, 0, 0, 3),  // COP0 CO funct 3
        I(59, 0, 0, 0),
    };
    for (uint32_t w : invalid) EXPECT_FALSE(decode(w, pc).valid()) << std::hex << w;
}

TEST(Decoder, DisablingPseudoFormsKeepsBAndNegu) {
    DecoderConfig saved = decoder_config();
    decoder_config() = DecoderConfig{};
    EXPECT_EQ(decode(beq(4, 0, 1), pc).id(), InstrId::beqz);
    disable_pseudo_instructions();
    EXPECT_EQ(decode(beq(4, 0, 1), pc).id(), InstrId::beq);
    EXPECT_EQ(decode(bne(4, 0, 1), pc).id(), InstrId::bne);
    EXPECT_EQ(decode(or_(2, 3, 0), pc).id(), InstrId::or_);
    EXPECT_EQ(decode(nor(2, 3, 0), pc).id(), InstrId::nor);
    EXPECT_EQ(decode(bgezal(0, 1), pc).id(), InstrId::bgezal);
    EXPECT_EQ(decode(beq(0, 0, 1), pc).id(), InstrId::b);
    EXPECT_EQ(decode(subu(2, 0, 3), pc).id(), InstrId::negu);
    EXPECT_TRUE(decoder_config().pseudo);
    decoder_config() = saved;
}
