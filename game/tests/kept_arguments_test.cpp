// Arguments a routine still needs after a call: a0-a3 are not kept across a
// call, so the routine takes them before it, and a callee that changes them
// (as any may) does not change what it passes on or where it writes.
#include <cstdio>
#include <string>
#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::ScopedFunctionReplacement;

namespace {

std::vector<std::string> g_log;
uint32_t word(CpuContext* ctx, int r) { return static_cast<uint32_t>(ctx->r[r]); }
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}
constexpr uint32_t stray = 0x80400100;
// A callee that leaves other values in a0 and a1.
void leaves_registers(uint8_t*, CpuContext* ctx) {
    g_log.push_back("inner " + hex(word(ctx, vesk::reg::a0)));
    ctx->r[vesk::reg::a0] = vesk::sext32(stray);
    ctx->r[vesk::reg::a1] = 0;
}
// A base destructor that logs this and the flags.
void base(uint8_t*, CpuContext* ctx) {
    g_log.push_back("base " + hex(word(ctx, vesk::reg::a0)) + " " + hex(word(ctx, vesk::reg::a1)));
}

class KeptArgumentsTest : public vesk::test::GameTest {
protected:
    void SetUp() override { g_log.clear(); }
};

} // namespace

// Destructors that free a block first, then run their base with the flags they were given.
TEST_F(KeptArgumentsTest, DestructorsPassTheirFlagsOn) {
    constexpr uint32_t o = 0x80400000;
    write_u32(o + 0x9C, 0x80410000); // the terrain wave's delta buffer
    write_u32(o + 0x40, 0x80420000); // the charge gun class's level table
    write_u32(o + 0x90, 2);          // the charge gun instance's sound slot
    write_u32(audio::slot_count, 8);
    struct Row {
        TranslatedFunction f, inner, base;
        std::vector<std::string> log;
    } rows[] = {
        {&ovl1_func_801A24CC, &func_8003C380, &ovl1_func_8019FCDC, {"inner 80410000", "base 80400000 1"}},
        {&ovl1_func_801A59A0, &func_8003C380, &ovl1_func_801A4F5C, {"inner 80420000", "base 80400000 1"}},
        {&ovl1_func_801A542C, &func_800371D0, &ovl1_func_801A4D88, {"inner 2", "base 80400000 1"}},
    };
    for (const Row& r : rows) {
        ScopedFunctionReplacement inner(r.inner, &leaves_registers), b(r.base, &base);
        g_log.clear();
        set_args({o, 1});
        call(r.f);
        EXPECT_EQ(g_log, r.log);
    }
}

// Normalise: the result goes to the a0 it was given even when the square root
// falls back to the game's routine (a NaN length).
TEST_F(KeptArgumentsTest, NormaliseWritesToItsOwnOut) {
    ScopedFunctionReplacement root(&func_800494B0, &leaves_registers);
    constexpr uint32_t out = 0x80400000, in = 0x80400010;
    write_f32(0x80028788, 1.0f);
    write_u32(in, 0x7FC00000); // NaN
    write_f32(in + 4, 0.0f);
    write_f32(in + 8, 0.0f);
    write_u32(out, 0x11111111);
    write_u32(stray, 0x22222222);
    set_args({out, in});
    call(&func_80031750);
    EXPECT_EQ(g_log.size(), 1u);
    EXPECT_NE(read_u32(out), 0x11111111u);
    EXPECT_EQ(read_u32(stray), 0x22222222u);
}

// Rotation from two angles: the zero position goes into the a0 record.
TEST_F(KeptArgumentsTest, TwoAngleRotationZeroesItsOwnPosition) {
    ScopedFunctionReplacement rot(&func_800320D0, &leaves_registers);
    constexpr uint32_t out = 0x80400000;
    for (uint32_t i = 0; i < 3; ++i) write_f32(out + 0x24 + 4 * i, 5.0f), write_f32(stray + 0x24 + 4 * i, 5.0f);
    set_args({out, 0, 0});
    call(&func_80032204);
    EXPECT_EQ(g_log, (std::vector<std::string>{"inner 80400000"}));
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read_u32(out + 0x24 + 4 * i), 0u) << i;
        EXPECT_F32_BITS(read_f32(stray + 0x24 + 4 * i), 5.0f);
    }
}
