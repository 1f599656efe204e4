// The game-code kit: argument placement of the call helper, results, calls by
// address, and the console-memory accessors game code shares.
#include <gtest/gtest-spi.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

// What a callee sees.
struct Seen {
    uint32_t a[4];
    uint64_t f12, f14;
    uint32_t sp;
    uint32_t stack[6]; // words at sp + 0x10 onward
};
Seen g_seen;

void probe(uint8_t* rdram, CpuContext* ctx) {
    for (int i = 0; i < 4; ++i) g_seen.a[i] = static_cast<uint32_t>(ctx->r[vesk::reg::a0 + i]);
    g_seen.f12 = ctx->f[12];
    g_seen.f14 = ctx->f[14];
    g_seen.sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    for (uint32_t i = 0; i < 6; ++i) g_seen.stack[i] = vesk::ld_u32(rdram, g_seen.sp + 0x10 + 4 * i);
    // Results in every register a caller may read.
    ctx->r[vesk::reg::v0] = vesk::sext32(0x89ABCDEFu);
    ctx->r[vesk::reg::v1] = vesk::sext32(0x01234567u);
    vesk::set_f64(ctx, 0, 2.5);
}

constexpr uint32_t F = 0xFFFFFFFFu; // "not written"
constexpr uint32_t one_f = 0x3F800000u, two_f = 0x40000000u, three_f = 0x40400000u;
constexpr uint64_t one_d = 0x3FF0000000000000ull, two_d = 0x4000000000000000ull;

class CallHelperTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) ctx.r[vesk::reg::a0 + i] = vesk::sext32(F);
        ctx.f[12] = ctx.f[14] = ~0ull;
        for (uint32_t a = stack_top - 0x100; a < stack_top; a += 4) write_u32(a, F);
    }
};

} // namespace

TEST_F(CallHelperTest, PlacesEachArgumentShape) {
    struct Case {
        const char* what;
        void (*run)(uint8_t *, CpuContext *);
        uint32_t a[4];
        uint64_t f12, f14;
        std::vector<uint32_t> stack; // from sp + 0x10
    } cases[] = {
        {"ints",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe, {1u, -2, 3u});
         },
         {1, 0xFFFFFFFE, 3, F},
         ~0ull,
         ~0ull,
         {}},
        {"two leading floats in f12 and f14",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe, {1.0f, 2.0f});
         },
         {F, F, F, F},
         0xFFFFFFFF00000000ull | one_f,
         0xFFFFFFFF00000000ull | two_f,
         {}},
        {"a third float travels in a2",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe, {1.0f, 2.0f, 3.0f});
         },
         {F, F, three_f, F},
         0xFFFFFFFF00000000ull | one_f,
         0xFFFFFFFF00000000ull | two_f,
         {}},
        {"floats after an int travel as bits",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe, {0x80100000u, 1.0f, 2.0f, 3.0f});
         },
         {0x80100000u, one_f, two_f, three_f},
         ~0ull,
         ~0ull,
         {}},
        {"an int after a leading float takes a1",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe, {1.0f, 7, 2.0f});
         },
         {F, 7, two_f, F},
         0xFFFFFFFF00000000ull | one_f,
         ~0ull,
         {}},
        {"two leading doubles",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe, {1.0, 2.0});
         },
         {F, F, F, F},
         one_d,
         two_d,
         {}},
        {"a double after an int takes a2:a3, a1 left 0",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe, {5u, 1.0});
         },
         {5, 0, 0x3FF00000u, 0},
         ~0ull,
         ~0ull,
         {}},
        {"64-bit integers in aligned pairs, then stack words",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe,
                            {9u, vesk::gc::arg_u64(0x0000000100000002ull), vesk::gc::arg_u64(0x300000004ull), 6u, 7u});
         },
         {9, 0, 1, 2},
         ~0ull,
         ~0ull,
         {3, 4, 6, 7}},
        {"stack words from sp + 0x10",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe, {0u, 1u, 2u, 3u, 4u, 5.0f, 6u});
         },
         {0, 1, 2, 3},
         ~0ull,
         ~0ull,
         {4, 0x40A00000u, 6}},
        {"a forced float word leads",
         [](uint8_t *m, CpuContext *c) {
             vesk::gc::call(m, c, probe, {vesk::gc::arg_bits(1.0f), 2.0f});
         },
         {one_f, two_f, F, F},
         ~0ull,
         ~0ull,
         {}},
    };
    for (const Case &k : cases) {
        SetUp();
        uint32_t sp_before = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
        g_seen = {};
        k.run(rdram, &ctx);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g_seen.a[i], k.a[i]) << k.what << " a" << i;
        EXPECT_EQ(g_seen.f12, k.f12) << k.what;
        EXPECT_EQ(g_seen.f14, k.f14) << k.what;
        for (size_t i = 0; i < k.stack.size(); ++i) EXPECT_EQ(g_seen.stack[i], k.stack[i]) << k.what << " word " << i;
        EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::sp]), sp_before) << k.what;
        if (!k.stack.empty()) {
            EXPECT_LT(g_seen.sp, sp_before) << k.what << ": stack words go into a frame of their own";
            EXPECT_EQ(g_seen.sp % 8, 0u) << k.what;
            EXPECT_EQ(read_u32(sp_before + 0x10), F) << k.what << ": the caller's words stay as they were";
        } else {
            EXPECT_EQ(g_seen.sp, sp_before) << k.what;
        }
    }
}

TEST_F(CallHelperTest, ReturnsEachResultShape) {
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, probe), 0x89ABCDEFu);
    EXPECT_EQ(vesk::gc::call_s32(rdram, &ctx, probe), static_cast<int32_t>(0x89ABCDEFu));
    EXPECT_EQ(vesk::gc::call_u64(rdram, &ctx, probe), 0x89ABCDEF01234567ull);
    EXPECT_EQ(vesk::gc::call_f64(rdram, &ctx, probe), 2.5);
    // a single result is the low word of f0
    EXPECT_EQ(vesk::f32_to_bits(vesk::gc::call_f32(rdram, &ctx, probe)), static_cast<uint32_t>(vesk::f64_to_bits(2.5)));
}

TEST_F(CallHelperTest, CallsByConsoleAddressThroughTheLookup) {
    vesk::set_section_tables(nullptr, 0, 0);
    vesk::reset_overlays();
    vesk::add_function_address(0x80124220, probe);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, 0x80124220u, {0x11u, 1.0f}), 0x89ABCDEFu);
    EXPECT_EQ(g_seen.a[0], 0x11u);
    EXPECT_EQ(g_seen.a[1], one_f);
}

TEST_F(CallHelperTest, ArgumentWordsCountPairsAligned) {
    using vesk::gc::arg_u64;
    EXPECT_EQ(vesk::gc::arg_words({}), 0u);
    EXPECT_EQ(vesk::gc::arg_words({1u, 2.0f, 3}), 3u);
    EXPECT_EQ(vesk::gc::arg_words({1u, 2.0}), 4u);
    EXPECT_EQ(vesk::gc::arg_words({1u, arg_u64(2), 3u, arg_u64(4)}), 8u);
}

TEST_F(CallHelperTest, FloatArgumentBitsFromAnIntegerRegister) {
    ctx.r[vesk::reg::a2] = vesk::sext32(0xBF800000u);
    EXPECT_EQ(vesk::gc::reg_f32_bits(&ctx, vesk::reg::a2), -1.0f);
}

TEST_F(CallHelperTest, SignedStoresAndVectorsInConsoleOrder) {
    vesk::st_s8(rdram, 0x80100003, -2);
    vesk::st_s16(rdram, 0x80100000, -3);
    vesk::st_s32(rdram, 0x80100004, -4);
    EXPECT_EQ(read_u32(0x80100000), 0xFFFD00FEu);
    EXPECT_EQ(read_u32(0x80100004), 0xFFFFFFFCu);

    vesk::st_vec3(rdram, 0x80100010, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(read_u32(0x80100010), one_f);
    EXPECT_EQ(read_u32(0x80100014), two_f);
    EXPECT_EQ(read_u32(0x80100018), three_f);
    vesk::Vec3 v = vesk::ld_vec3(rdram, 0x80100010);
    EXPECT_EQ(v.z, 3.0f);
    vesk::st_vec4(rdram, 0x80100020, {1.0f, 2.0f, 3.0f, -1.0f});
    EXPECT_EQ(read_u32(0x8010002C), 0xBF800000u);
    vesk::Vec4 q = vesk::ld_vec4(rdram, 0x80100020);
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.w, -1.0f);
}

// The test kit itself: bit-exact assertions, the ROM builder, the engine fakes.

namespace {
// Kept out of line as game functions are (Clang knows no noipa): an inlined
// copy would bypass the patched code.
#if defined(__clang__)
extern "C" __attribute__((noinline, aligned(16))) void kit_patch_target(uint8_t*, CpuContext* ctx) {
#else
extern "C" __attribute__((noipa, aligned(16))) void kit_patch_target(uint8_t*, CpuContext* ctx) {
#endif
    ctx->r[vesk::reg::v0] = 0x1234;
    ctx->r[vesk::reg::v1] = 0x5678;
}
} // namespace

TEST(TestKit, BitExactFloatAssertionsExplainTheDifference) {
    EXPECT_F32_BITS(1.0f, 1.0f);
    EXPECT_F64_BITS(0.1 + 0.2, 0.30000000000000004);
    EXPECT_NONFATAL_FAILURE(EXPECT_F32_BITS(1.0f, std::nextafter(1.0f, 2.0f)), "1 ulp apart");
    EXPECT_NONFATAL_FAILURE(EXPECT_F32_BITS(0.0f, -0.0f), "0x80000000");
    EXPECT_NONFATAL_FAILURE(EXPECT_F32_BITS(0.0f, -0.0f), "opposite sign");
    EXPECT_NONFATAL_FAILURE(EXPECT_F64_BITS(1.0, 1.0 + 4 * 2.220446049250313e-16), "4 ulp apart");
    EXPECT_NONFATAL_FAILURE(EXPECT_F32_BITS(-1.0f, 1.0f), "0xBF800000");
}

TEST(TestKit, SyntheticRomStoresHighByteFirst) {
    vesk::test::SyntheticRom rom(0x2000);
    uint32_t at = vesk::test::SyntheticRom::at(0x80028470);
    EXPECT_EQ(at, 0x1070u);
    rom.u32(at, 0x12345678);
    rom.f32(at + 4, 1.0f);
    rom.f64(at + 8, 2.0);
    const std::vector<uint8_t>& b = rom.image();
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + at, b.begin() + at + 8)),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0x3F, 0x80, 0x00, 0x00}));
    EXPECT_EQ(b[at + 8], 0x40);
    EXPECT_EQ(b[at + 15], 0x00);
    EXPECT_THROW(rom.u8(0x2000, 1), std::out_of_range);
}

TEST(TestKit, EngineFakesRecordAnyNumberOfRoutines) {
    vesk::test::ConsoleMemory memory;
    CpuContext ctx;
    vesk::init_context(&ctx);
    {
        vesk::test::EngineFakes fakes;
        std::vector<std::string> names;
        for (int i = 0; i < 200; ++i) names.push_back("r" + std::to_string(i));
        for (int i = 0; i < 200; ++i) {
            fakes.record(&kit_patch_target, names[i].c_str(), 2, i);
            ctx.r[vesk::reg::a0] = vesk::sext32(static_cast<uint32_t>(i));
            ctx.r[vesk::reg::a1] = vesk::sext32(0xABCu);
            kit_patch_target(memory.get(), &ctx);
            EXPECT_EQ(static_cast<int32_t>(ctx.r[vesk::reg::v0]), i);
        }
        std::vector<std::string> calls = fakes.calls();
        ASSERT_EQ(calls.size(), 200u);
        EXPECT_EQ(calls[0], "r0 0 abc");
        EXPECT_EQ(calls[199], "r199 c7 abc");
        EXPECT_EQ(fakes.calls({"r7"}), std::vector<std::string>{"r7 7 abc"});
    }
    // The routine has its own code back.
    ctx.r[vesk::reg::v0] = 0;
    kit_patch_target(memory.get(), &ctx);
    EXPECT_EQ(ctx.r[vesk::reg::v0], 0x1234u);
}
