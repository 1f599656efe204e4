#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <string>
#include <cmath>
#include <limits>

#ifdef XELTO_HAVE_CAPSTONE
#include <capstone/capstone.h>
#endif

#include "jit_fixture.h"

using namespace Xelto;
using namespace masm;
using namespace xelto_test;
using vesk::sext32;

namespace {

class LiveGen : public JitTest {};

uint64_t s64(int64_t v) { return static_cast<uint64_t>(v); }

} // namespace

TEST_F(LiveGen, OneOperationFunctionsMatchTheModel) {
    const uint64_t big = 0x123456789ABCDEF0ull;  // not a sign-extended 32-bit value
    const uint64_t neg = sext32(0x80000010u);
    struct Case {
        const char* name;
        uint32_t word;
        uint64_t a0, a1;
        uint64_t expected;
    } cases[] = {
        {"addu wraps", addu(2, 4, 5), sext32(0x7FFFFFFF), 1, sext32(0x80000000u)},
        {"subu", subu(2, 4, 5), 1, 2, ~0ull},
        {"negu", subu(2, 0, 5), 0, 7, s64(-7)},
        {"addiu", addiu(2, 4, -1), 0, 0, ~0ull},
        {"daddu", daddu(2, 4, 5), big, 0x10, big + 0x10},
        {"dsubu", dsubu(2, 4, 5), 0, 1, ~0ull},
        {"daddiu", daddiu(2, 4, -2), big, 0, big - 2},
        {"and", and_(2, 4, 5), big, 0xFF00, 0xDE00},
        {"or", or_(2, 4, 5), 0xF0, 0x0F, 0xFF},
        {"or with zero", or_(2, 4, 0), big, 0, big},
        {"nor", nor(2, 4, 5), 0xF0, 0x0F, ~0xFFull},
        {"xor", xor_(2, 4, 5), 0xFF, 0x0F, 0xF0},
        {"andi zero-extends", andi(2, 4, 0x8001), ~0ull, 0, 0x8001},
        {"ori", ori(2, 4, 0xFFFF), 0, 0, 0xFFFF},
        {"xori", xori(2, 4, 0x1), 3, 0, 2},
        {"sll", sll(2, 4, 4), 0x08000001, 0, sext32(0x80000010u)},
        {"srl", srl(2, 4, 4), neg, 0, 0x08000001},
        {"sra", sra(2, 4, 4), neg, 0, sext32(0xF8000001u)},
        {"sra of a wide value", sra(2, 4, 4), big, 0, sext32(static_cast<uint32_t>(big >> 4))},
        {"sllv masks to 5 bits", sllv(2, 4, 5), 1, 33, 2},
        {"srlv", srlv(2, 4, 5), neg, 4, 0x08000001},
        {"srav", srav(2, 4, 5), neg, 36, sext32(0xF8000001u)},
        {"dsll", dsll(2, 4, 4), big, 0, big << 4},
        {"dsrl", dsrl(2, 4, 4), big, 0, big >> 4},
        {"dsra", dsra(2, 4, 4), ~0ull << 8, 0, ~0ull << 4},
        {"dsll32", dsll32(2, 4, 4), 1, 0, 1ull << 36},
        {"dsrl32", dsrl32(2, 4, 0), big, 0, big >> 32},
        {"dsra32", dsra32(2, 4, 0), ~0ull << 40, 0, ~0ull << 8},
        {"dsllv masks to 6 bits", dsllv(2, 4, 5), 1, 65, 2},
        {"dsrav", dsrav(2, 4, 5), ~0ull << 40, 32, ~0ull << 8},
        {"slt", slt(2, 4, 5), ~0ull, 1, 1},
        {"sltu", sltu(2, 4, 5), ~0ull, 1, 0},
        {"slti", slti(2, 4, -1), s64(-2), 0, 1},
        {"sltiu compares the sign-extended immediate unsigned", sltiu(2, 4, 0x8000), 0x7FFFFFFF, 0, 1},
        {"sltiu false", sltiu(2, 4, 0x8000), ~0ull, 0, 0},
        {"lui", lui(2, 0x8001), 0, 0, sext32(0x80010000u)},
        {"addu of non-sign-extended inputs", addu(2, 4, 5), big, 0, sext32(static_cast<uint32_t>(big))},
        {"li", addiu(2, 0, -5), big, 0, s64(-5)},
        {"ori from zero", ori(2, 0, 0x8001), big, 0, 0x8001},
        {"xori from zero", xori(2, 0, 0xFFFF), big, 0, 0xFFFF},
        {"daddiu from zero", daddiu(2, 0, -1), big, 0, ~0ull},
        {"or of zeros", or_(2, 0, 0), big, 0, 0},
        {"addu of itself", addu(2, 2, 2), 0, 0, 2 * 0xDEADull},
        {"negu of a wide value", subu(2, 0, 4), big, 0, sext32(0u - static_cast<uint32_t>(big))},
    };
    for (const Case& c : cases) add_function({c.word, jr(31), nop}, c.name);
    ASSERT_TRUE(compile());
    for (size_t i = 0; i < std::size(cases); ++i) {
        ctx.r[2] = 0xDEAD;
        ctx.r[4] = cases[i].a0;
        ctx.r[5] = cases[i].a1;
        run(i);
        EXPECT_EQ(ctx.r[2], cases[i].expected) << cases[i].name;
        EXPECT_EQ(ctx.r[0], 0u);
    }
}

TEST_F(LiveGen, OutputToRegisterZeroDoesNothing) {
    // a0 points at reserved memory that faults when read.
    add_function({addiu(0, 2, 5), lw(0, 0, 4), lui(0, 0x1234), jr(31), nop});
    ASSERT_TRUE(compile());
    ctx.r[4] = sext32(0xC0000000u);
    run();
    EXPECT_EQ(ctx.r[0], 0u);
}

TEST_F(LiveGen, LoadsFollowTheConsoleLayout) {
    rdram[0] = 0xAB;
    std::memcpy(rdram + 0, "\x34\x12", 2); // halfword at host 0 is console 0x80000002
    uint32_t word = 0x89ABCDEF;
    std::memcpy(rdram + 4, &word, 4);
    uint32_t hi = 0x01234567, lo = 0x89ABCDEF;
    std::memcpy(rdram + 8, &hi, 4);
    std::memcpy(rdram + 12, &lo, 4);
    add_function({lb(2, 3, 4), lbu(3, 3, 4), lh(6, 2, 4), lhu(7, 2, 4), lw(8, 4, 4), lwu(9, 4, 4), ld(10, 8, 4),
                  jr(31), nop});
    ASSERT_TRUE(compile());
    ctx.r[4] = sext32(0x80000000u);
    run();
    EXPECT_EQ(ctx.r[2], s64(int8_t(0x34)));
    EXPECT_EQ(ctx.r[3], 0x34u);
    EXPECT_EQ(ctx.r[6], 0x1234u);
    EXPECT_EQ(ctx.r[7], 0x1234u);
    EXPECT_EQ(ctx.r[8], sext32(0x89ABCDEF));
    EXPECT_EQ(ctx.r[9], 0x89ABCDEFu);
    EXPECT_EQ(ctx.r[10], 0x0123456789ABCDEFull);
    // lb at 0x80000003 is host byte 0.
    rdram[0] = 0xF0;
    run();
    EXPECT_EQ(ctx.r[2], s64(-16));
}

TEST_F(LiveGen, StoresFollowTheConsoleLayout) {
    add_function({sb(5, 0x13, 4), sh(5, 0x16, 4), sw(5, 0x18, 4), sd(6, 0x20, 4), jr(31), nop});
    ASSERT_TRUE(compile());
    ctx.r[4] = sext32(0x80000100u);
    ctx.r[5] = sext32(0xCAFEBABE);
    ctx.r[6] = 0x0123456789ABCDEFull;
    run();
    EXPECT_EQ(vesk::ld_u8(rdram, 0x80000113), 0xBEu);
    EXPECT_EQ(vesk::ld_u16(rdram, 0x80000116), 0xBABEu);
    EXPECT_EQ(vesk::ld_u32(rdram, 0x80000118), 0xCAFEBABEu);
    EXPECT_EQ(vesk::ld_u64(rdram, 0x80000120), 0x0123456789ABCDEFull);
}

namespace {
// Big-endian byte model of the unaligned loads and stores.
uint64_t model_lwl(const uint8_t* mem, uint32_t addr, uint64_t old) {
    const uint32_t k = addr & 3;
    uint32_t r = static_cast<uint32_t>(old);
    for (uint32_t i = 0; i < 4 - k; ++i) {
        const int shift = 24 - 8 * static_cast<int>(i);
        r = (r & ~(0xFFu << shift)) | (uint32_t(mem[(addr & ~3u) + k + i]) << shift);
    }
    return sext32(r);
}
uint64_t model_lwr(const uint8_t* mem, uint32_t addr, uint64_t old) {
    const uint32_t k = addr & 3;
    uint64_t r = old;
    for (uint32_t i = 0; i <= k; ++i) {
        const int shift = 8 * static_cast<int>(i);
        r = (r & ~(0xFFull << shift)) | (uint64_t(mem[(addr & ~3u) + k - i]) << shift);
    }
    if (k == 3) r = sext32(static_cast<uint32_t>(r));
    return r;
}
} // namespace

TEST_F(LiveGen, UnalignedWordLoadsAndStores) {
    // bytes 0x10..0x17 at console 0x80000200
    for (uint32_t i = 0; i < 8; ++i) vesk::st_u8(rdram, 0x80000200 + i, uint8_t(0x80 + i));
    uint8_t mem[8];
    for (uint32_t i = 0; i < 8; ++i) mem[i] = uint8_t(0x80 + i);
    for (int k = 0; k < 4; ++k) add_function({lwl(2, k, 4), lwr(3, k, 4), jr(31), nop});
    ASSERT_TRUE(compile());
    for (int k = 0; k < 4; ++k) {
        const uint64_t old = 0x1122334455667788ull;
        ctx.r[2] = ctx.r[3] = old;
        ctx.r[4] = sext32(0x80000200u);
        run(k);
        EXPECT_EQ(ctx.r[2], model_lwl(mem, k, old)) << "lwl " << k;
        EXPECT_EQ(ctx.r[3], model_lwr(mem, k, old)) << "lwr " << k;
    }
    // Offsets 0 (lwl) and 3 (lwr) load the whole word sign-extended; lwr 0
    // replaces only the low byte.
    EXPECT_EQ(model_lwl(mem, 0, 0), sext32(0x80818283u));
    EXPECT_EQ(model_lwr(mem, 3, 0), sext32(0x80818283u));
    EXPECT_EQ(model_lwr(mem, 0, 0x1122334455667788ull), 0x1122334455667780ull);
}

TEST_F(LiveGen, UnalignedStoresRoundTripWithLoads) {
    for (int k = 0; k < 4; ++k) add_function({swl(5, k, 4), swr(5, k + 3, 4), jr(31), nop});
    for (int k = 0; k < 8; ++k) add_function({sdl(5, k, 4), sdr(5, k + 7, 4), ldl(2, k, 4), ldr(2, k + 7, 4), jr(31), nop});
    ASSERT_TRUE(compile());
    for (int k = 0; k < 4; ++k) {
        for (uint32_t i = 0; i < 16; ++i) vesk::st_u8(rdram, 0x80000300 + i, 0xEE);
        ctx.r[4] = sext32(0x80000300u);
        ctx.r[5] = sext32(0xA1B2C3D4u);
        run(k);
        // swl k then swr k+3 writes the word's bytes at k..k+3.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(vesk::ld_u8(rdram, 0x80000300 + k + i), uint8_t(0xA1B2C3D4u >> (24 - 8 * i))) << k;
        if (k > 0) {
            EXPECT_EQ(vesk::ld_u8(rdram, 0x80000300 + k - 1), 0xEE);
        }
        EXPECT_EQ(vesk::ld_u8(rdram, 0x80000300 + k + 4), 0xEE);
    }
    for (int k = 0; k < 8; ++k) {
        for (uint32_t i = 0; i < 24; ++i) vesk::st_u8(rdram, 0x80000400 + i, 0xEE);
        ctx.r[4] = sext32(0x80000400u);
        ctx.r[5] = 0x0102030405060708ull;
        ctx.r[2] = 0;
        run(4 + k);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(vesk::ld_u8(rdram, 0x80000400 + k + i), uint8_t(i + 1)) << k;
        EXPECT_EQ(ctx.r[2], 0x0102030405060708ull) << k;
    }
}

TEST_F(LiveGen, OddSinglesFollowTheFloatMode) {
    vesk::st_u32(rdram, 0x80000500, 0x3F800000);
    vesk::st_u32(rdram, 0x80000504, 0x40000000);
    add_function({lwc1(0, 0, 4), lwc1(1, 4, 4), swc1(1, 8, 4), mfc1(2, 1), jr(31), nop});
    ASSERT_TRUE(compile());
    ctx.r[4] = sext32(0x80000500u);
    ctx.f[0] = 0x1111111122222222ull;
    ctx.f[1] = 0x3333333344444444ull;
    run();
    // FR 0: f1 is the upper half of f0's cell.
    EXPECT_EQ(ctx.f[0], 0x400000003F800000ull);
    EXPECT_EQ(ctx.f[1], 0x3333333344444444ull);
    EXPECT_EQ(vesk::ld_u32(rdram, 0x80000508), 0x40000000u);
    EXPECT_EQ(ctx.r[2], 0x40000000u);
    // FR 1: odd registers have cells of their own.
    vesk::set_float_mode(&ctx, 1);
    ctx.f[0] = 0x1111111122222222ull;
    run();
    EXPECT_EQ(ctx.f[0], 0x111111113F800000ull);
    EXPECT_EQ(ctx.f[1], 0x3333333340000000ull);
}

TEST_F(LiveGen, RefusedKindsLeaveTheGeneratorNotGood) {
    InstructionFields f;
    f.rd = 2;
    f.rs = 4;
    f.rt = 5;
    struct Case {
        const char* name;
        void (*act)(LiveGenerator&, const InstructionFields&);
    } cases[] = {
        {"AlwaysTrue",
         [](LiveGenerator& g, const InstructionFields& f) {
             g.gen_binary_op({BinaryKind::AlwaysTrue, OperandKind::RegRd, {UnaryKind::Copy, UnaryKind::Copy},
                              {OperandKind::RegRs, OperandKind::RegRt}}, f);
         }},
        {"Mask5 as an operation",
         [](LiveGenerator& g, const InstructionFields& f) {
             g.gen_unary_op({UnaryKind::Mask5, OperandKind::RegRd, OperandKind::RegRs}, f);
         }},
        {"high word operand",
         [](LiveGenerator& g, const InstructionFields& f) {
             g.gen_unary_op({UnaryKind::Copy, OperandKind::RegRd, OperandKind::HighWordFs}, f);
         }},
        {"word-to-word unary",
         [](LiveGenerator& g, const InstructionFields& f) {
             g.gen_unary_op({UnaryKind::Copy, OperandKind::WordFd, OperandKind::WordFs}, f);
         }},
        {"LO16 on or",
         [](LiveGenerator& g, const InstructionFields& f0) {
             InstructionFields f = f0;
             f.reloc_type = R_MIPS_LO16;
             g.gen_binary_op({BinaryKind::Or64, OperandKind::RegRt, {UnaryKind::Copy, UnaryKind::Copy},
                              {OperandKind::RegRs, OperandKind::ImmUnsigned16}}, f);
         }},
        {"bad first conversion",
         [](LiveGenerator& g, const InstructionFields& f) {
             g.gen_binary_op({BinaryKind::Add64, OperandKind::RegRd, {UnaryKind::Mask5, UnaryKind::Copy},
                              {OperandKind::RegRs, OperandKind::RegRt}}, f);
         }},
        {"call by name", [](LiveGenerator& g, const InstructionFields&) { g.call_by_name("static_0_80100000"); }},
        {"nested conditional",
         [](LiveGenerator& g, const InstructionFields& f) {
             const BranchCondition& c = branch_conditions.at(InstrId::beq);
             g.open_conditional(c, f);
             g.open_conditional(c, f);
         }},
        {"close without open", [](LiveGenerator& g, const InstructionFields&) { g.close_conditional(); }},
        {"jump to a label never placed", [](LiveGenerator& g, const InstructionFields&) { g.jump_to_label(LabelId::address(0x80000000)); }},
    };
    for (const Case& c : cases) {
        LiveGenerator g(1, params);
        g.begin_function("f", 0);
        c.act(g, f);
        g.finish_function();
        EXPECT_TRUE(g.failed()) << c.name;
        LiveCompiledCode out = g.finish();
        EXPECT_FALSE(out.good) << c.name;
        EXPECT_EQ(out.code, nullptr) << c.name;
        EXPECT_TRUE(out.functions.empty()) << c.name;
    }
}

TEST_F(LiveGen, DivisionAndMultiplicationAgreeWithTheSharedRules) {
    const uint64_t values[] = {0,
                               1,
                               ~0ull,
                               2,
                               s64(-5),
                               7,
                               sext32(0x80000000u),
                               sext32(0x7FFFFFFF),
                               0x8000000000000000ull,
                               0x7FFFFFFFFFFFFFFFull,
                               0x123456789ABCDEF0ull,
                               sext32(0xFFFF0000u)};
    const InstrId ops[] = {InstrId::mult, InstrId::multu, InstrId::div, InstrId::divu,
                           InstrId::dmult, InstrId::dmultu, InstrId::ddiv, InstrId::ddivu};
    const uint32_t words[] = {mult(4, 5), multu(4, 5), div_(4, 5), divu(4, 5),
                              dmult(4, 5), dmultu(4, 5), ddiv(4, 5), ddivu(4, 5)};
    for (uint32_t w : words) add_function({w, mfhi(2), mflo(3), jr(31), nop});
    ASSERT_TRUE(compile());
    for (size_t o = 0; o < std::size(ops); ++o) {
        for (uint64_t n : values) {
            for (uint64_t d : values) {
                vesk::HiLo expected{};
                switch (ops[o]) {
                case InstrId::mult: expected = vesk::mult(uint32_t(n), uint32_t(d)); break;
                case InstrId::multu: expected = vesk::multu(uint32_t(n), uint32_t(d)); break;
                case InstrId::div: expected = vesk::div32(uint32_t(n), uint32_t(d)); break;
                case InstrId::divu: expected = vesk::divu32(uint32_t(n), uint32_t(d)); break;
                case InstrId::dmult: expected = vesk::dmult(n, d); break;
                case InstrId::dmultu: expected = vesk::dmultu(n, d); break;
                case InstrId::ddiv: expected = vesk::ddiv(n, d); break;
                default: expected = vesk::ddivu(n, d); break;
                }
                ctx.r[4] = n;
                ctx.r[5] = d;
                run(o);
                EXPECT_EQ(ctx.r[2], expected.hi) << instr_name(ops[o]) << " " << std::hex << n << " " << d;
                EXPECT_EQ(ctx.r[3], expected.lo) << instr_name(ops[o]) << " " << std::hex << n << " " << d;
            }
        }
    }
    // The named edge cases, spelled out.
    ctx.r[4] = sext32(0x80000000u);
    ctx.r[5] = ~0ull;
    run(2);
    EXPECT_EQ(ctx.r[3], sext32(0x80000000u));
    EXPECT_EQ(ctx.r[2], 0u);
    ctx.r[4] = s64(-5);
    ctx.r[5] = 0;
    run(2);
    EXPECT_EQ(ctx.r[3], 1u);
    ctx.r[4] = 9;
    run(3);
    EXPECT_EQ(ctx.r[3], ~0ull);
    EXPECT_EQ(ctx.r[2], 9u);
    ctx.r[4] = 0x8000000000000000ull;
    ctx.r[5] = ~0ull;
    run(6);
    EXPECT_EQ(ctx.r[3], 0x8000000000000000ull);
    EXPECT_EQ(ctx.r[2], 0u);
}

TEST_F(LiveGen, JumpTableDispatchAndOutOfRangeExit) {
    // v0 = case number for a0 in 0..2; the table is built from lui/addu/lw.
    const uint32_t f = next_address();
    const uint32_t table = f + 4 * 16;
    const uint32_t c0 = f + 4 * 7, c1 = f + 4 * 10, c2 = f + 4 * 13;
    add_function({
        sll(3, 4, 2),                                 // 0
        lui(2, int(table >> 16)),                     // 1
        addu(2, 2, 3),                                // 2
        lw(2, int(int16_t(table & 0xFFFF)), 2),       // 3
        jr(2),                                        // 4
        nop,                                          // 5
        nop,                                          // 6
        addiu(2, 0, 10), jr(31), nop,                 // 7 case 0
        addiu(2, 0, 11), jr(31), nop,                 // 10 case 1
        addiu(2, 0, 12), jr(31), nop,                 // 13 case 2
        c0, c1, c2,                                   // 16 table
    }, "switcher");
    ASSERT_TRUE(compile());
    ASSERT_EQ(code.jump_tables.size(), 1u);
    ASSERT_EQ(code.string_literals.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        ctx.r[4] = uint64_t(i);
        run();
        EXPECT_EQ(ctx.r[2], uint64_t(10 + i));
    }
    VESK_EXPECT_EXIT_STDOUT(
        {
            ctx.r[4] = 3;
            run();
        },
        1, "Switch-case out of bounds in switcher at 0x80100010 for jump table at 0x80100040");
    VESK_EXPECT_EXIT_STDOUT(
        {
            ctx.r[4] = ~0ull;
            run();
        },
        1, "Switch-case out of bounds in switcher");
}

TEST_F(LiveGen, FpuControlAndRoundingMode) {
    add_function({addiu(4, 0, 0x1003), ctc1(4, 31), cfc1(2, 31), cfc1(0, 31), jr(31), nop});
    add_function({ctc1(5, 31), cvt_w(S, 2, 0), round_w(S, 4, 0), mfc1(2, 2), mfc1(3, 4), ctc1(0, 31), jr(31), nop});
    ASSERT_TRUE(compile());
    run(0);
    EXPECT_EQ(ctx.r[2], 3u);
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    std::fesetround(FE_TONEAREST);
    struct Case {
        uint32_t mode;
        float in;
        int32_t cvt;
        int32_t round;
    } cases[] = {{0, 2.5f, 2, 2}, {0, 3.5f, 4, 4}, {1, -2.7f, -2, -3}, {2, 2.1f, 3, 2}, {3, 2.9f, 2, 3},
                 {3, -2.1f, -3, -2}, {2, 0.5f, 1, 0}, {3, -2.5f, -3, -2},
                 {0, std::numeric_limits<float>::quiet_NaN(), INT32_MIN, INT32_MIN}, {0, 3e9f, INT32_MIN, INT32_MIN}};
    for (const Case& c : cases) {
        ctx.r[5] = c.mode;
        vesk::set_f32(&ctx, 0, c.in);
        run(1);
        EXPECT_EQ(int32_t(ctx.r[2]), c.cvt) << c.mode << " " << c.in;
        // round.w ignores the mode: to nearest, halves to even.
        EXPECT_EQ(int32_t(ctx.r[3]), c.round) << c.mode << " " << c.in;
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    }
}

TEST_F(LiveGen, FloatConversionsMatchTheSharedRules) {
    add_function({trunc_w(S, 2, 0), ceil_w(S, 4, 0), floor_w(S, 6, 0), cvt_w(D, 8, 10), trunc_w(D, 12, 10),
                  mfc1(2, 2), mfc1(3, 4), mfc1(4, 6), mfc1(5, 8), mfc1(6, 12), jr(31), nop});
    ASSERT_TRUE(compile());
    const double edges[] = {0.0, -0.5, 0.5, 1.5, -1.5, 2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0,
                            1e20, -1e20, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 123.75, -123.75};
    for (double e : edges) {
        const float fe = static_cast<float>(e);
        vesk::set_f32(&ctx, 0, fe);
        vesk::set_f64(&ctx, 10, e);
        run();
        EXPECT_EQ(int32_t(ctx.r[2]), vesk::trunc_to_s32(fe)) << e;
        EXPECT_EQ(int32_t(ctx.r[3]), vesk::trunc_to_s32(std::ceil(double(fe)))) << e;
        EXPECT_EQ(int32_t(ctx.r[4]), vesk::trunc_to_s32(std::floor(double(fe)))) << e;
        EXPECT_EQ(int32_t(ctx.r[5]), vesk::round_to_s32(e)) << e;
        EXPECT_EQ(int32_t(ctx.r[6]), vesk::trunc_to_s32(e)) << e;
    }
}

TEST_F(LiveGen, FloatArithmetic) {
    add_function({add_f(S, 4, 0, 2), sub_f(S, 6, 0, 2), mul_f(D, 8, 10, 12), div_f(D, 14, 10, 12), sqrt_f(S, 16, 2),
                  neg_f(S, 18, 0), abs_f(D, 20, 22), cvt_d(S, 24, 2), cvt_s(D, 26, 10), cvt_s(W, 28, 30),
                  jr(31), nop});
    ASSERT_TRUE(compile());
    vesk::set_f32(&ctx, 0, 1.5f);
    vesk::set_f32(&ctx, 2, 4.0f);
    vesk::set_f64(&ctx, 10, 10.0);
    vesk::set_f64(&ctx, 12, 4.0);
    vesk::set_f64(&ctx, 22, -3.25);
    vesk::set_f32_bits(&ctx, 30, uint32_t(-7));
    run();
    EXPECT_EQ(vesk::get_f32(&ctx, 4), 5.5f);
    EXPECT_EQ(vesk::get_f32(&ctx, 6), -2.5f);
    EXPECT_EQ(vesk::get_f64(&ctx, 8), 40.0);
    EXPECT_EQ(vesk::get_f64(&ctx, 14), 2.5);
    EXPECT_EQ(vesk::get_f32(&ctx, 16), 2.0f);
    EXPECT_EQ(vesk::get_f32(&ctx, 18), -1.5f);
    EXPECT_EQ(vesk::get_f64(&ctx, 20), 3.25);
    EXPECT_EQ(vesk::get_f64(&ctx, 24), 4.0);
    EXPECT_EQ(vesk::get_f32(&ctx, 26), 10.0f);
    EXPECT_EQ(vesk::get_f32(&ctx, 28), -7.0f);
}

TEST_F(LiveGen, Bc1tAfterCompare) {
    const uint32_t f = next_address();
    add_function({c_cond(S, C_LT, 0, 2), bc1t(off(f + 4, f + 24)), nop, addiu(2, 0, 1), jr(31), nop,
                  addiu(2, 0, 2), jr(31), nop});
    ASSERT_TRUE(compile());
    struct Case {
        float a, b;
        uint64_t v0;
    } cases[] = {{1.0f, 2.0f, 2}, {2.0f, 1.0f, 1}, {1.0f, 1.0f, 1}};
    for (const Case& c : cases) {
        vesk::set_f32(&ctx, 0, c.a);
        vesk::set_f32(&ctx, 2, c.b);
        run();
        EXPECT_EQ(ctx.r[2], c.v0) << c.a << " " << c.b;
    }
}

namespace {
std::vector<size_t> hook_calls;
void record_hook(uint8_t*, CpuContext*, size_t slot) { hook_calls.push_back(slot); }
std::vector<uint32_t> events;
void record_event(uint8_t*, CpuContext*, uint32_t index) { events.push_back(index); }
void shim_target(uint8_t* rdram, CpuContext* ctx, uint64_t constant) {
    ctx->r[2] = constant;
    ctx->r[3] = reinterpret_cast<uint64_t>(rdram);
}
void native_import(uint8_t*, CpuContext* ctx) { ctx->r[2] += 100; }
} // namespace

TEST_F(LiveGen, EntryHookAndEveryReturnRunTheHook) {
    const uint32_t f = next_address();
    add_function({beq(4, 0, off(f, f + 20)), nop, addiu(2, 0, 1), jr(31), nop, addiu(2, 0, 2), jr(31), nop});
    params.run_hook = &record_hook;
    params.entry_hooks[0] = 7;
    params.return_hooks[0] = 9;
    ASSERT_TRUE(compile());
    hook_calls.clear();
    ctx.r[4] = 1;
    run();
    ctx.r[4] = 0;
    run();
    EXPECT_EQ(hook_calls, (std::vector<size_t>{7, 9, 7, 9}));
    EXPECT_EQ(ctx.r[2], 2u);
}

TEST_F(LiveGen, CallShimPassesItsConstant) {
    CallShim shim = build_call_shim(&shim_target, 0x0000000500000002ull);
    ASSERT_NE(shim.entry, nullptr);
    shim.entry(rdram, &ctx);
    EXPECT_EQ(ctx.r[2], 0x0000000500000002ull);
    EXPECT_EQ(ctx.r[3], reinterpret_cast<uint64_t>(rdram));
    free_call_shim(shim);
    EXPECT_EQ(shim.code, nullptr);
    EXPECT_EQ(shim.entry, nullptr);
}

TEST_F(LiveGen, EventsAndBoundCalls) {
    params.trigger_event = &record_event;
    params.base_event_index = 10;
    LiveGenerator g(3, params);
    g.begin_function("caller", 0);
    g.gen_trigger_event(3);
    ModSymbols none;
    for (int i = 0; i < 3; ++i) g.call_reference_symbol(none, ImportSectionMarker, 4, 0);
    g.call_reference_symbol(none, 7, 0, 0x40);
    g.call_local_function(none, 2);
    g.gen_return(none, 0);
    g.finish_function();
    g.begin_function("callee", 2);
    g.gen_return(none, 2);
    g.finish_function();
    LiveCompiledCode out = g.finish();
    ASSERT_TRUE(out.good);
    EXPECT_EQ(out.functions[1], nullptr); // never begun
    EXPECT_EQ(out.import_calls.count(4), 3u);
    ASSERT_EQ(out.reference_call_count(), 1u);
    EXPECT_EQ(out.reference_call_details(0), (std::pair<uint16_t, uint32_t>{7, 0x40}));
    EXPECT_EQ(*out.reference_calls[0].patch_point, unbound_reference_target);
    out.bind_import(99, &native_import); // no calls: nothing changes
    out.bind_import(4, &native_import);
    out.set_reference_call_target(0, &native_import);
    events.clear();
    ctx.r[2] = 0;
    out.functions[0](rdram, &ctx);
    EXPECT_EQ(events, (std::vector<uint32_t>{13}));
    EXPECT_EQ(ctx.r[2], 400u);
}

TEST_F(LiveGen, CallToANeverBegunFunctionFailsCompletion) {
    LiveGenerator g(2, params);
    ModSymbols none;
    g.begin_function("a", 0);
    g.call_local_function(none, 1);
    g.gen_return(none, 0);
    g.finish_function();
    EXPECT_FALSE(g.finish().good);
}

TEST_F(LiveGen, LabelsBelongToTheirFunction) {
    LiveGenerator g(2, params);
    ModSymbols none;
    g.begin_function("a", 0);
    g.jump_to_label(LabelId::address(1));
    g.gen_return(none, 0);
    g.finish_function();
    g.begin_function("b", 1);
    g.place_label(LabelId::address(1));
    g.gen_return(none, 1);
    g.finish_function();
    EXPECT_FALSE(g.finish().good);
}

TEST_F(LiveGen, CodePagesAreNotWritable) {
    add_function({jr(31), nop});
    ASSERT_TRUE(compile());
    EXPECT_DEATH(*static_cast<volatile uint8_t*>(code.code) = 0xC3, "");
}

TEST_F(LiveGen, SyscallWithoutHandlerEndsTheProgram) {
    add_function({syscall_, jr(31), nop});
    ASSERT_TRUE(compile());
    VESK_EXPECT_EXIT_STDOUT(run(), 1, "Encountered syscall without a handler at original vram 0x80100000");
}

TEST_F(LiveGen, BreakEndsTheProgram) {
    add_function({nop, break_, jr(31), nop});
    ASSERT_TRUE(compile());
    VESK_EXPECT_EXIT_STDOUT(run(), 1, "Encountered break at original vram 0x80100004");
}

TEST_F(LiveGen, StatusRegisterMovesSwitchTheFloatMode) {
    add_function({lui(4, 0x0400), mtc0(4, 12), mfc0(2, 12), jr(31), nop});
    ASSERT_TRUE(compile());
    run();
    EXPECT_EQ(ctx.r[2], 0x04000000u);
    EXPECT_EQ(ctx.float_mode, 1);
}

namespace {

// The permissions /proc/self/maps gives the mapping holding p ("r-xs"...).
std::string permissions_at(const void* p) {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return "";
    const auto at = reinterpret_cast<uintptr_t>(p);
    char line[512];
    std::string found;
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long from = 0, to = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%lx-%lx %7s", &from, &to, perms) == 3 && at >= from && at < to) {
            found = perms;
            break;
        }
    }
    std::fclose(maps);
    return found;
}

} // namespace

TEST(ExecutableMemory, SmallBlocksShareReusedArenasAndNeverAPageBothWritableAndExecutable) {
    // Code written through one view runs from the other, which was never writable.
    ExecutableBlock a;
    ASSERT_TRUE(a.allocate(1000));
    ASSERT_NE(a.writable(), a.data());
    a.writable()[0] = 0xC3; // ret
    ASSERT_TRUE(a.seal());
    EXPECT_EQ(a.data()[0], 0xC3);
    EXPECT_EQ(permissions_at(a.data()).substr(0, 3), "r-x");
    EXPECT_EQ(permissions_at(a.writable()).substr(0, 3), "rw-");
    reinterpret_cast<void (*)()>(a.data())();

    // Blocks of many batches come out of the same mapping, and space given
    // back is taken again rather than mapped anew.
    const uint8_t* first = a.data();
    a.reset();
    std::vector<ExecutableBlock> batch(64);
    for (ExecutableBlock& b : batch) ASSERT_TRUE(b.allocate(1000));
    EXPECT_EQ(batch[0].data(), first);
    for (ExecutableBlock& b : batch) {
        const auto x = reinterpret_cast<uintptr_t>(b.data()), y = reinterpret_cast<uintptr_t>(first);
        EXPECT_LT(std::max(x, y) - std::min(x, y), uintptr_t{32} << 20);
        EXPECT_EQ(permissions_at(b.data()).substr(0, 3), "r-x");
    }
    // Freed code traps instead of running whatever comes next.
    uint8_t* freed = batch[1].writable();
    batch[1].reset();
    EXPECT_EQ(freed[0], 0xCC);
    EXPECT_EQ(freed[999], 0xCC);

    // A block too large to share gets pages of its own, sealed as before.
    ExecutableBlock big;
    ASSERT_TRUE(big.allocate(size_t{16} << 20));
    EXPECT_EQ(big.writable(), big.data());
    big.writable()[0] = 0xC3;
    ASSERT_TRUE(big.seal());
    EXPECT_EQ(permissions_at(big.data()).substr(0, 3), "r-x");
}

#ifdef XELTO_HAVE_CAPSTONE
// A loop of load, add, store and count: every guest operation works on the
// host registers that keep its operands, so the loop has no register copies,
// never touches the register record and stays within ten host instructions.
TEST_F(LiveGen, LoopWorksInTheHostRegistersOfItsOperands) {
    add_function({or_(2, 0, 0), /* 1 */ lw(8, 0, 5), addu(2, 2, 8), sw(2, 4, 5), addiu(4, 4, -1), bne(4, 0, 1 - 5 - 1),
                  xor_(3, 3, 2), jr(31), nop});
    ASSERT_TRUE(compile());
    csh h;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_64, &h), CS_ERR_OK);
    cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
    cs_insn* insn = nullptr;
    const uint64_t start = reinterpret_cast<uint64_t>(code.code);
    const size_t n = cs_disasm(h, static_cast<const uint8_t*>(code.code), code.code_size, start, 0, &insn);
    ASSERT_GT(n, 0u);
    size_t back = n; // the jump that closes the loop: the only one going back
    for (size_t i = 0; i < n; ++i) {
        const cs_x86& x = insn[i].detail->x86;
        if (cs_insn_group(h, &insn[i], CS_GRP_JUMP) && x.op_count == 1 && x.operands[0].type == X86_OP_IMM &&
            static_cast<uint64_t>(x.operands[0].imm) < insn[i].address) {
            EXPECT_EQ(back, n) << "more than one backward jump";
            back = i;
        }
    }
    ASSERT_LT(back, n);
    const uint64_t head = static_cast<uint64_t>(insn[back].detail->x86.operands[0].imm);
    size_t count = 0, copies = 0, record = 0;
    for (size_t i = 0; i <= back; ++i) {
        if (insn[i].address < head) continue;
        ++count;
        const cs_x86& x = insn[i].detail->x86;
        if (insn[i].id == X86_INS_MOV && x.op_count == 2 && x.operands[0].type == X86_OP_REG &&
            x.operands[1].type == X86_OP_REG)
            ++copies;
        for (int k = 0; k < x.op_count; ++k)
            if (x.operands[k].type == X86_OP_MEM && x.operands[k].mem.base == X86_REG_RBP) ++record;
    }
    cs_free(insn, n);
    cs_close(&h);
    EXPECT_EQ(copies, 0u);
    EXPECT_EQ(record, 0u);
    EXPECT_LE(count, 10u);

    for (uint32_t i = 0; i < 2; ++i) vesk::st_u32(rdram, 0x80200000u + 4 * i, i ? 0 : 0x40000001u);
    ctx.r[3] = 5;
    ctx.r[4] = 3;
    ctx.r[5] = sext32(0x80200000u);
    run();
    // v0 = 1, 2, 3 times the word, v1 xored with each
    EXPECT_EQ(ctx.r[2], sext32(3u * 0x40000001u));
    EXPECT_EQ(ctx.r[3], 5u ^ sext32(0x40000001u) ^ sext32(0x80000002u) ^ sext32(3u * 0x40000001u));
    EXPECT_EQ(vesk::ld_u32(rdram, 0x80200004u), 3u * 0x40000001u);
}
#endif
