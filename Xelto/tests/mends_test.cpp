// Translation rules that mods compiled for the console rely on: rounding,
// unordered compares, jump registers rewritten in delay slots, tail calls by
// relocation, conditional traps, 64-bit truncation, and refusals that must
// never become wrong code.

#include <fmt/format.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <sstream>

#include <unistd.h>

#include "jit_fixture.h"

using namespace Xelto;
using namespace masm;
using namespace xelto_test;
using vesk::sext32;

namespace {

class Mends : public JitTest {};

constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

uint32_t looked_up = 0;
TranslatedFunction lookup_target = nullptr;
void native_noop(uint8_t*, CpuContext*) {}
TranslatedFunction record_lookup(uint32_t vram) {
    looked_up = vram;
    return lookup_target ? lookup_target : &native_noop;
}

uint64_t native_a1 = 0;
void native_game_fn(uint8_t*, CpuContext* ctx) {
    native_a1 = ctx->r[5];
    ctx->r[2] = sext32(uint32_t(ctx->r[4]) * 3 + uint32_t(ctx->r[5]));
}

// Runs one unary operation built directly (rows the tables do not hold).
LiveCompiledCode compile_unary(const LiveGeneratorParams& params, const UnaryOperation& op, int fd, int fs) {
    LiveGenerator g(1, params);
    ModSymbols none;
    InstructionFields f;
    f.fd = fd;
    f.fs = fs;
    g.begin_function("round_l", 0);
    g.gen_unary_op(op, f);
    g.gen_return(none, 0);
    g.finish_function();
    return g.finish();
}

} // namespace

TEST_F(Mends, RoundRoundsHalvesToEvenInEveryMode) {
    add_function({round_w(S, 2, 0), round_w(D, 4, 10), mfc1(2, 2), mfc1(3, 4), jr(31), nop});
    ASSERT_TRUE(compile());
    LiveCompiledCode round_l = compile_unary(params, {UnaryKind::RoundLongFromDouble, OperandKind::RawFd,
                                                      OperandKind::DoubleFs},
                                             6, 10);
    LiveCompiledCode round_l_s = compile_unary(params, {UnaryKind::RoundLongFromSingle, OperandKind::RawFd,
                                                        OperandKind::SingleFs},
                                               8, 0);
    ASSERT_TRUE(round_l.good);
    ASSERT_TRUE(round_l_s.good);
    struct Case {
        double in;
        int32_t w;
        int64_t l;
    } cases[] = {
        {0.5, 0, 0},         {1.5, 2, 2},          {2.5, 2, 2},   {-2.5, -2, -2}, {-0.5, 0, 0},
        {3.5, 4, 4},         {-3.5, -4, -4},       {2.4, 2, 2},   {2.6, 3, 3},    {-2.6, -3, -3},
        {1e10, INT32_MIN, 10000000000ll},          {nan_d, INT32_MIN, INT64_MIN}, {-2147483648.5, INT32_MIN, -2147483648ll},
        {4503599627370497.0, INT32_MIN, 4503599627370497ll},
    };
    const int modes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    for (int mode : modes) {
        for (const Case& c : cases) {
            const float fin = static_cast<float>(c.in);
            vesk::set_f32(&ctx, 0, fin);
            vesk::set_f64(&ctx, 10, c.in);
            std::fesetround(mode);
            run();
            round_l.functions[0](rdram, &ctx);
            round_l_s.functions[0](rdram, &ctx);
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(int32_t(ctx.r[3]), c.w) << "round.w.d " << c.in << " mode " << mode;
            EXPECT_EQ(int64_t(ctx.f[6]), c.l) << "round.l.d " << c.in << " mode " << mode;
            // Singles of these values are exact except the last two rows.
            if (double(fin) == c.in) {
                EXPECT_EQ(int32_t(ctx.r[2]), c.w) << "round.w.s " << c.in;
                EXPECT_EQ(int64_t(ctx.f[8]), c.l) << "round.l.s " << c.in;
            }
        }
    }
    // The shared helpers: round_half_even in any mode, round_to_s32 in the
    // default (nearest) mode, agree with the same table.
    for (int mode : modes) {
        std::fesetround(mode);
        for (const Case& c : cases) {
            const double r = vesk::round_half_even(c.in);
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(vesk::trunc_to_s32(r), c.w) << c.in;
            EXPECT_EQ(vesk::trunc_to_s64(r), c.l) << c.in;
            if (c.w != INT32_MIN) {
                EXPECT_EQ(vesk::round_to_s32(c.in), c.w) << c.in;
            }
            std::fesetround(mode);
        }
        std::fesetround(FE_TONEAREST);
    }
}

TEST_F(Mends, AllSixteenCompareConditions) {
    // v0 = 1 when the condition holds (bc1t), else 0.
    for (Fmt fmt : {S, D}) {
        for (int cond = 0; cond < 16; ++cond) {
            const uint32_t f = next_address();
            add_function({c_cond(fmt, cond, 0, 2), bc1t(off(f + 4, f + 24)), nop, addiu(2, 0, 0), jr(31), nop,
                          addiu(2, 0, 1), jr(31), nop});
        }
    }
    ASSERT_TRUE(compile());
    const double pairs[][2] = {{1, 2}, {2, 1}, {1, 1}, {-0.0, 0.0}, {nan_d, 1}, {1, nan_d}, {nan_d, nan_d}};
    for (int fi = 0; fi < 2; ++fi) {
        for (int cond = 0; cond < 16; ++cond) {
            for (auto [x, y] : pairs) {
                if (fi == 0) {
                    vesk::set_f32(&ctx, 0, static_cast<float>(x));
                    vesk::set_f32(&ctx, 2, static_cast<float>(y));
                } else {
                    vesk::set_f64(&ctx, 0, x);
                    vesk::set_f64(&ctx, 2, y);
                }
                // The condition's bits: 0 unordered, 1 equal, 2 less.
                const bool unordered = std::isnan(x) || std::isnan(y);
                const bool expected = unordered ? (cond & 1) != 0
                                                : ((cond & 2) && x == y) || ((cond & 4) && x < y);
                run(static_cast<size_t>(16 * fi + cond));
                EXPECT_EQ(ctx.r[2], expected ? 1u : 0u)
                    << (fi ? "double" : "single") << " cond " << cond << " " << x << " " << y;
            }
        }
    }
}

TEST_F(Mends, IsnanSequenceBranches) {
    // What GCC emits for isnan(f): c.un.s $f12,$f12; bc1t; li v0,1 in the slot.
    const uint32_t f = next_address();
    add_function({c_cond(S, C_UN, 12, 12), nop, bc1t(off(f + 8, f + 20)), addiu(2, 0, 1), or_(2, 0, 0), jr(31),
                  nop});
    ASSERT_TRUE(compile());
    for (float v : {1.0f, nan_f, -nan_f, std::numeric_limits<float>::infinity(), 0.0f}) {
        vesk::set_f32(&ctx, 12, v);
        run();
        EXPECT_EQ(ctx.r[2], std::isnan(v) ? 1u : 0u) << v;
    }
}

TEST_F(Mends, DelaySlotThatRewritesTheJumpRegister) {
    params.get_function = &record_lookup;
    lookup_target = nullptr;
    // jalr: the call goes where $9 pointed before the slot.
    add_function({lui(9, 0x8040), jalr(31, 9), lui(9, 0x8050), jr(31), nop}, "jalr");
    // jr as an indirect tail call.
    add_function({lui(9, 0x8040), jr(9), lui(9, 0x8050)}, "jr");
    // Jump-table dispatch whose slot overwrites the loaded entry's register.
    const uint32_t f = next_address();
    const uint32_t table = f + 4 * 12;
    add_function({
                     sll(3, 4, 2),                           // 0
                     lui(2, int(table >> 16)),               // 1
                     addu(2, 2, 3),                          // 2
                     lw(2, int(int16_t(table & 0xFFFF)), 2), // 3
                     jr(2),                                  // 4
                     addiu(2, 0, 5),                         // 5 slot: v0 = 5
                     addiu(2, 2, 10), jr(31), nop,           // 6 case 0
                     addiu(2, 2, 20), jr(31), nop,           // 9 case 1
                     f + 4 * 6, f + 4 * 9,                   // 12 table
                 },
                 "switch");
    ASSERT_TRUE(compile());
    for (size_t i = 0; i < 2; ++i) {
        looked_up = 0;
        run(i);
        EXPECT_EQ(looked_up, 0x80400000u) << i;
        EXPECT_EQ(ctx.r[9], sext32(0x80500000u)) << i;
    }
    for (uint64_t i = 0; i < 2; ++i) {
        ctx.r[4] = i;
        run(2);
        EXPECT_EQ(ctx.r[2], 15u + 10 * i);
    }
}

TEST_F(Mends, TailCallsToTheGameAndToImportsFollowTheRelocation) {
    // -O2 output of `return game_fn(a, k + 1);`: j with an R_MIPS_26 reference.
    add_function({j(0), addiu(5, 5, 1)}, "to_game");
    add_function({j(0), addiu(5, 5, 2)}, "to_import");
    symbols.sections[0].relocs = {
        ModReloc{section_address + 0, 0x35C, 0, 3, R_MIPS_26, true},
        ModReloc{section_address + 8, 0, 1, ImportSectionMarker, R_MIPS_26, true},
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = compile();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(err.find("Unhandled branch"), std::string::npos);
    ASSERT_EQ(code.reference_call_count(), 1u);
    EXPECT_EQ(code.reference_call_details(0), (std::pair<uint16_t, uint32_t>{3, 0x35C}));
    code.set_reference_call_target(0, &native_game_fn);
    code.bind_import(1, &native_game_fn);
    ctx.r[4] = 7;
    ctx.r[5] = 10;
    run(0);
    EXPECT_EQ(native_a1, 11u);
    EXPECT_EQ(ctx.r[2], 32u);
    ctx.r[5] = 10;
    run(1);
    EXPECT_EQ(native_a1, 12u);
    EXPECT_EQ(ctx.r[2], 33u);
}

TEST_F(Mends, ConditionalTraps) {
    const uint64_t big = 0x100000000ull; // differs from 0 only in the upper word
    struct Case {
        const char* name;
        uint32_t word;
        uint64_t a0, a1;
        bool fires;
    } cases[] = {
        {"teq equal", teq(4, 5), 3, 3, true},
        {"teq 64-bit", teq(4, 0), big, 0, false},
        {"tne", tne(4, 5), 3, 4, true},
        {"tne equal", tne(4, 5), 3, 3, false},
        {"tge signed", tge(4, 5), 1, ~0ull, true},
        {"tge less", tge(4, 5), ~0ull, 1, false},
        {"tgeu unsigned", tgeu(4, 5), ~0ull, 1, true},
        {"tgeu less", tgeu(4, 5), 1, ~0ull, false},
        {"tlt", tlt(4, 5), ~0ull, 0, true},
        {"tlt not", tlt(4, 5), 0, ~0ull, false},
        {"tltu", tltu(4, 5), 0, ~0ull, true},
        {"tltu not", tltu(4, 5), ~0ull, 0, false},
        {"teqi negative", teqi(4, -1), ~0ull, 0, true},
        {"teqi not", teqi(4, -1), 0xFFFFFFFFull, 0, false},
        {"tnei", tnei(4, 7), 8, 0, true},
        {"tnei not", tnei(4, 7), 7, 0, false},
        {"tgei", tgei(4, -2), ~0ull, 0, true},
        {"tgei not", tgei(4, -2), sext32(0xFFFFFFFDu), 0, false},
        {"tgeiu against a sign-extended immediate", tgeiu(4, -2), ~0ull, 0, true},
        {"tgeiu not", tgeiu(4, -2), 5, 0, false},
        {"tlti", tlti(4, 0), ~0ull, 0, true},
        {"tlti not", tlti(4, 0), 0, 0, false},
        {"tltiu", tltiu(4, 1), 0, 0, true},
        {"tltiu not", tltiu(4, -1), ~0ull, 0, false},
    };
    for (const Case& c : cases) add_function({nop, c.word, addiu(2, 0, 1), jr(31), nop}, c.name);
    ASSERT_TRUE(compile());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ctx.r[2] = 0;
        ctx.r[4] = c.a0;
        ctx.r[5] = c.a1;
        if (!c.fires) {
            run(i);
            EXPECT_EQ(ctx.r[2], 1u) << c.name;
            continue;
        }
        const std::string message = fmt::format("Encountered trap in {} at original vram 0x{:08X}", c.name,
                                                symbols.functions[i].address + 4);
        VESK_EXPECT_EXIT_STDOUT(run(i), 1, message) << c.name;
    }
}

TEST_F(Mends, DivisionByZeroCheckOfDefaultGccOutput) {
    // div zero,a0,a1; teq a1,zero,7; mflo v0
    add_function({div_(4, 5), teq(5, 0) | (7 << 6), mflo(2), jr(31), nop}, "dv");
    ASSERT_TRUE(compile());
    ctx.r[4] = 17;
    ctx.r[5] = 5;
    run();
    EXPECT_EQ(ctx.r[2], 3u);
    ctx.r[5] = 0;
    VESK_EXPECT_EXIT_STDOUT(run(), 1, "Encountered trap in dv at original vram 0x80100004");
}

TEST_F(Mends, TruncToLong) {
    add_function({trunc_l(S, 2, 0), trunc_l(D, 4, 10), jr(31), nop});
    ASSERT_TRUE(compile());
    struct Case {
        double in;
        int64_t out;
    } cases[] = {
        {1.9, 1},
        {-1.9, -1},
        {0.0, 0},
        {4611686018427387904.0, 4611686018427387904ll},
        {-9223372036854775808.0, INT64_MIN},
        {9223372036854775808.0, INT64_MIN},
        {1e19, INT64_MIN},
        {-1e19, INT64_MIN},
        {nan_d, INT64_MIN},
        {std::numeric_limits<double>::infinity(), INT64_MIN},
        {3e9, 3000000000ll},
    };
    for (const Case& c : cases) {
        vesk::set_f32(&ctx, 0, static_cast<float>(c.in));
        vesk::set_f64(&ctx, 10, c.in);
        run();
        EXPECT_EQ(int64_t(ctx.f[4]), c.out) << c.in;
        EXPECT_EQ(int64_t(ctx.f[4]), vesk::trunc_to_s64(c.in)) << c.in;
        EXPECT_EQ(int64_t(ctx.f[2]), vesk::trunc_to_s64(static_cast<float>(c.in))) << c.in;
    }
}

TEST_F(Mends, ComputedGotoTablesAreRefused) {
    // -Os computed goto: a second table load on the loop path feeds the shared jr.
    const uint32_t f = next_address();
    const uint32_t table = f + 4 * 12;
    add_function({
                     lui(5, int(table >> 16)),                  // 0
                     addu(2, 5, 4),                             // 1
                     lw(3, int(int16_t(table & 0xFFFF)), 2),    // 2
                     jr(3),                                     // 3
                     nop,                                       // 4
                     addiu(4, 4, 4),                            // 5 label a
                     addu(3, 5, 4),                             // 6
                     beq(0, 0, off(f + 28, f + 12)),            // 7 -> jr
                     lw(3, int(int16_t(table & 0xFFFF)), 3),    // 8 slot: second load
                     jr(31), nop,                               // 9 label b
                     nop,                                       // 11
                     f + 4 * 5, f + 4 * 9,                      // 12 table
                 },
                 "computed_goto");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(compile(false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("reaches no jr the analysis can follow"), std::string::npos) << err;
    EXPECT_FALSE(code.good);
}

TEST_F(Mends, RelocationsAgainstMarkersAreRefused) {
    for (uint16_t marker : {ImportSectionMarker, EventSectionMarker}) {
        symbols = ModSymbols{};
        Xelto::ModSection section;
        section.address = section_address;
        section.relocatable = true;
        symbols.sections.push_back(section);
        add_function({lui(2, 0), lw(2, 0, 2), jr(31), nop}, "marker");
        symbols.sections[0].relocs = {ModReloc{section_address, 0, 0, marker, R_MIPS_HI16, true},
                                      ModReloc{section_address + 4, 0, 0, marker, R_MIPS_LO16, true}};
        testing::internal::CaptureStderr();
        EXPECT_FALSE(compile(false));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(fmt::format("Relocation of type 5 in marker at 0x80100000 targets section 0x{:04X}, "
                                       "which is not a section",
                                       marker)),
                  std::string::npos)
            << err;
        EXPECT_FALSE(code.good);
    }
    // The generator refuses such a field on its own too.
    LiveGenerator g(1, params);
    InstructionFields f;
    f.rt = 2;
    f.reloc_type = R_MIPS_HI16;
    f.reloc_section = ImportSectionMarker;
    f.reloc_as_reference = true;
    g.begin_function("g", 0);
    g.gen_unary_op(unary_operations.at(InstrId::lui), f);
    EXPECT_TRUE(g.failed());
}

TEST_F(Mends, FailedTranslationIsNeverGood) {
    // movz is refused by translation before the generator sees anything amiss.
    add_function({addiu(2, 0, 1), movz(2, 3, 4), jr(31), nop}, "refused");
    LiveGenerator gen(1, params);
    std::ostringstream diagnostics;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(compile_mod_function(gen, symbols, 0, diagnostics, {}, true));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(gen.failed());
    LiveCompiledCode out = gen.finish();
    EXPECT_FALSE(out.good);
    EXPECT_TRUE(out.functions.empty());
    EXPECT_EQ(out.code, nullptr);

    // A second function begun while the first is open fails as well.
    LiveGenerator g2(2, params);
    ModSymbols none;
    g2.begin_function("a", 0);
    g2.begin_function("b", 1);
    EXPECT_TRUE(g2.failed());
}

// ---- code that mods depend on, executed ----------------------------------

TEST_F(Mends, RelocatedSectionAwayFromItsLinkAddress) {
    // Linked at 0x80100000, loaded at 0x80234000; the symbol lies at offset
    // 0x9000 (low half 0x9000 >= 0x8000, so the high half carries).
    const uint32_t load = 0x80234000;
    section_addresses[0] = static_cast<int32_t>(load);
    const uint32_t sym = 0x9000;
    const uint32_t link = section_address + sym;
    add_function({
                     lui(2, int((link + 0x8000) >> 16)),  // 0 HI16
                     lw(2, int(int16_t(link)), 2),        // 1 LO16: v0 = *sym
                     lui(5, int((link + 0x8000) >> 16)),  // 2 HI16
                     addiu(5, 5, int(int16_t(link + 4))), // 3 LO16: a1 = &sym + 4
                     lui(8, int((link + 0x8000) >> 16)),  // 4 HI16
                     sw(6, int(int16_t(link + 8)), 8),    // 5 LO16: sym[2] = a2
                     jr(31), nop,
                 },
                 "relocated");
    auto reloc = [](uint32_t at, uint32_t offset, uint8_t type) {
        return ModReloc{section_address + at, offset, 0, 0, type, false};
    };
    symbols.sections[0].relocs = {reloc(0, sym, R_MIPS_HI16),     reloc(4, sym, R_MIPS_LO16),
                                  reloc(8, sym + 4, R_MIPS_HI16), reloc(12, sym + 4, R_MIPS_LO16),
                                  reloc(16, sym + 8, R_MIPS_HI16), reloc(20, sym + 8, R_MIPS_LO16)};
    ASSERT_TRUE(compile());
    vesk::st_u32(rdram, load + sym, 0xCAFEF00D);
    vesk::st_u32(rdram, link, 0x11111111); // the link address holds something else
    ctx.r[6] = 0x600DBEEF;
    run();
    EXPECT_EQ(ctx.r[2], sext32(0xCAFEF00Du));
    EXPECT_EQ(ctx.r[5], sext32(load + sym + 4));
    EXPECT_EQ(vesk::ld_u32(rdram, load + sym + 8), 0x600DBEEFu);
    EXPECT_NE(vesk::ld_u32(rdram, link + 8), 0x600DBEEFu);
}

TEST_F(Mends, JumpTableInARelocatedSection) {
    const uint32_t load = 0x80234000;
    section_addresses[0] = static_cast<int32_t>(load);
    const uint32_t f = next_address();
    const uint32_t table_off = 0x8800; // low half >= 0x8000
    const uint32_t table = section_address + table_off;
    add_function({
                     sltiu(1, 4, 3),                              // 0
                     beq(1, 0, off(f + 4, f + 4 * 17)),           // 1 -> default
                     sll(3, 4, 2),                                // 2
                     lui(2, int((table + 0x8000) >> 16)),         // 3 HI16
                     addu(2, 2, 3),                               // 4
                     lw(2, int(int16_t(table)), 2),               // 5 LO16
                     jr(2),                                       // 6
                     nop,                                         // 7
                     jr(31), addiu(2, 0, 100), nop,               // 8 case 0
                     jr(31), addiu(2, 0, 200), nop,               // 11 case 1
                     jr(31), addiu(2, 0, 300), nop,               // 14 case 2
                     jr(31), addiu(2, 0, 7), nop,                 // 17 default
                 },
                 "relocated_switch");
    add_data(std::vector<uint32_t>((table_off - (next_address() - section_address)) / 4, 0));
    add_data({f + 4 * 8, f + 4 * 11, f + 4 * 14, 0});
    symbols.sections[0].relocs = {ModReloc{f + 12, table_off, 0, 0, R_MIPS_HI16, false},
                                  ModReloc{f + 20, table_off, 0, 0, R_MIPS_LO16, false}};
    ASSERT_TRUE(compile());
    for (uint32_t x : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
        ctx.r[4] = sext32(x);
        run();
        EXPECT_EQ(uint32_t(ctx.r[2]), x == 0 ? 100u : x == 1 ? 200u : x == 2 ? 300u : 7u) << x;
    }
}

TEST_F(Mends, DoublewordFloatMovesAndConversions) {
    add_function({
        ldc1(0, 0, 4),      // f0 = *(double*)a0
        sdc1(0, 8, 4),      // copy it on
        dmfc1(2, 0),        // v0 = raw bits
        dmtc1(5, 2),        // f2 = a1 (raw)
        cvt_d(L, 4, 2),     // f4 = (double)(int64)f2
        cvt_s(L, 6, 2),     // f6 = (float)(int64)f2
        cvt_l(D, 8, 0),     // f8 = (int64)f0 in the current mode
        cvt_l(S, 10, 12),   // f10 = (int64)f12 (single)
        sdc1(4, 16, 4),
        jr(31), nop,
    });
    ASSERT_TRUE(compile());
    const double d = -12345678901.75;
    vesk::st_u64(rdram, 0x80000600, vesk::f64_to_bits(d));
    ctx.r[4] = sext32(0x80000600u);
    ctx.r[5] = uint64_t(-5000000000ll);
    vesk::set_f32(&ctx, 12, 2.5f);
    run();
    EXPECT_EQ(vesk::ld_u64(rdram, 0x80000608), vesk::f64_to_bits(d));
    EXPECT_EQ(ctx.r[2], vesk::f64_to_bits(d));
    EXPECT_EQ(ctx.f[2], uint64_t(-5000000000ll));
    EXPECT_EQ(vesk::get_f64(&ctx, 4), -5000000000.0);
    EXPECT_EQ(vesk::get_f32(&ctx, 6), -5000000000.0f);
    EXPECT_EQ(int64_t(ctx.f[8]), -12345678902ll); // nearest
    EXPECT_EQ(int64_t(ctx.f[10]), 2);             // nearest, ties to even
    EXPECT_EQ(vesk::ld_u64(rdram, 0x80000610), vesk::f64_to_bits(-5000000000.0));
}

TEST_F(Mends, JalrThroughGetFunction) {
    // caller: t9 = callee's address; jalr t9 with a0 + 1 in the slot; v0 * 2.
    params.get_function = &record_lookup;
    const uint32_t callee = section_address + 4 * 12;
    add_function({
        addiu(29, 29, -24), sw(31, 16, 29),
        lui(25, int(callee >> 16)), ori(25, 25, int(callee & 0xFFFF)),
        jalr(31, 25), addiu(4, 4, 1),
        lw(31, 16, 29), addu(2, 2, 2),
        jr(31), addiu(29, 29, 24),
        nop, nop,
    }, "caller");
    add_function({sll(2, 4, 3), jr(31), nop}, "callee");
    ASSERT_TRUE(compile());
    lookup_target = fn(1);
    looked_up = 0;
    ctx.r[4] = 4;
    const uint64_t sp = ctx.r[29];
    run(0);
    lookup_target = nullptr;
    EXPECT_EQ(looked_up, callee);
    EXPECT_EQ(ctx.r[2], 80u);
    EXPECT_EQ(ctx.r[29], sp);
}

namespace {
// Big-endian byte model of the partial stores and loads: the register's bytes
// most significant first, memory by console address.
void model_store(uint8_t* mem, InstrId id, uint32_t addr, uint64_t value) {
    const bool dword = id == InstrId::sdl || id == InstrId::sdr;
    const uint32_t n = dword ? 8 : 4;
    const uint32_t k = addr & (n - 1);
    auto byte = [&](uint32_t i) { return uint8_t(value >> (8 * (n - 1 - i))); };
    if (id == InstrId::swl || id == InstrId::sdl)
        for (uint32_t i = 0; i < n - k; ++i) mem[addr + i] = byte(i);
    else
        for (uint32_t i = 0; i <= k; ++i) mem[addr - i] = byte(n - 1 - i);
}
uint64_t model_load(const uint8_t* mem, InstrId id, uint32_t addr, uint64_t old) {
    const uint32_t k = addr & 7;
    uint64_t r = old;
    auto set = [&](uint32_t i, uint8_t b) { // i: byte index from the most significant
        const int shift = 8 * (7 - int(i));
        r = (r & ~(0xFFull << shift)) | (uint64_t(b) << shift);
    };
    if (id == InstrId::ldl)
        for (uint32_t i = 0; i < 8 - k; ++i) set(i, mem[addr + i]);
    else
        for (uint32_t i = 0; i <= k; ++i) set(7 - i, mem[addr - i]);
    return r;
}
} // namespace

TEST_F(Mends, PartialStoresAloneAtEveryOffset) {
    struct Op {
        InstrId id;
        uint32_t (*enc)(int, int, int);
        int width;
    } ops[] = {{InstrId::swl, swl, 4}, {InstrId::swr, swr, 4}, {InstrId::sdl, sdl, 8}, {InstrId::sdr, sdr, 8}};
    std::vector<std::pair<InstrId, int>> order;
    for (const Op& op : ops)
        for (int k = 0; k < op.width; ++k) {
            add_function({op.enc(5, k, 4), jr(31), nop});
            order.emplace_back(op.id, k);
        }
    ASSERT_TRUE(compile());
    const uint32_t base = 0x80000700;
    const uint64_t value = 0xA1B2C3D4E5F60718ull;
    for (size_t i = 0; i < order.size(); ++i) {
        uint8_t mem[16];
        for (uint32_t b = 0; b < 16; ++b) {
            mem[b] = uint8_t(0x30 + b);
            vesk::st_u8(rdram, base + b, mem[b]);
        }
        const uint32_t addr = 8 + uint32_t(order[i].second);
        const bool word = order[i].first == InstrId::swl || order[i].first == InstrId::swr;
        // Word stores take the low word of the register.
        model_store(mem, order[i].first, addr, word ? (value & 0xFFFFFFFFull) : value);
        ctx.r[4] = sext32(base + 8);
        ctx.r[5] = value;
        run(i);
        for (uint32_t b = 0; b < 16; ++b)
            EXPECT_EQ(vesk::ld_u8(rdram, base + b), mem[b])
                << instr_name(order[i].first) << " offset " << order[i].second << " byte " << b;
    }
}

TEST_F(Mends, PartialDoublewordLoadsAloneAtEveryOffset) {
    for (int k = 0; k < 8; ++k) add_function({ldl(2, k, 4), ldr(3, k, 4), jr(31), nop});
    ASSERT_TRUE(compile());
    const uint32_t base = 0x80000800;
    uint8_t mem[16];
    for (uint32_t b = 0; b < 16; ++b) {
        mem[b] = uint8_t(0x90 + b);
        vesk::st_u8(rdram, base + b, mem[b]);
    }
    for (int k = 0; k < 8; ++k) {
        const uint64_t old = 0x0102030405060708ull;
        ctx.r[2] = ctx.r[3] = old;
        ctx.r[4] = sext32(base + 8);
        run(size_t(k));
        EXPECT_EQ(ctx.r[2], model_load(mem, InstrId::ldl, 8 + k, old)) << "ldl " << k;
        EXPECT_EQ(ctx.r[3], model_load(mem, InstrId::ldr, 8 + k, old)) << "ldr " << k;
    }
}

TEST_F(Mends, CodePastTheLastInstructionGoesOnAtTheFollowingAddress) {
    // Function 0 has no jump; the console runs on into what follows it.
    add_function({addiu(2, 4, 1)});
    add_function({addiu(2, 2, 0x10), jr(31), nop});
    params.get_function = &record_lookup;
    ASSERT_TRUE(compile());
    lookup_target = fn(1);
    ctx.r[4] = 5;
    run(0);
    EXPECT_EQ(looked_up, section_address + 4);
    EXPECT_EQ(ctx.r[2], 5u + 1 + 0x10);
    // The section's load address is read when the code runs.
    section_addresses[0] = 0x80200000;
    run(0);
    EXPECT_EQ(looked_up, 0x80200004u);
    lookup_target = nullptr;
}

TEST_F(Mends, WithoutAFollowingAddressRunningPastTheEndStops) {
    add_function({addiu(2, 4, 1)}, "open_end");
    LiveGenerator gen(1, params);
    std::ostringstream diagnostics;
    ASSERT_TRUE(translate_function(gen, symbols, 0, diagnostics, {}, true));
    code = gen.finish();
    ASSERT_TRUE(code.good);
    // The message goes to standard output; the child sends it to the checked stream.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            run(0);
        },
        testing::ExitedWithCode(1), "Function open_end ran past its last instruction");
}
