// Hand-encoded MIPS routines translated and run on console memory, checked
// against the same routines written as ahead-of-time translated C++.

#include <cmath>

#include "jit_fixture.h"

using namespace masm;
using namespace xelto_test;
using vesk::sext32;

namespace {

class EndToEnd : public JitTest {};

// v0 = sum over a0..1 of (a0 + a1 for each taken back edge), via a
// branch-likely loop whose delay slot runs only when taken.
void sum_aot(uint8_t*, CpuContext* ctx) {
    uint64_t v0 = 0, a0 = ctx->r[4], a1 = ctx->r[5];
    if (a0 != 0) {
        do {
            v0 = sext32(vesk::add32(uint32_t(v0), uint32_t(a0)));
            a0 = sext32(vesk::add32(uint32_t(a0), 0xFFFFFFFFu));
            if (a0 == 0) break;
            v0 = sext32(vesk::add32(uint32_t(v0), uint32_t(a1)));
        } while (true);
    }
    ctx->r[2] = v0;
    ctx->r[4] = a0;
}

void scale_aot(uint8_t*, CpuContext* ctx) { ctx->r[2] = sext32(uint32_t(ctx->r[4] + 1) << 3); }

uint32_t classify_aot(uint32_t x) {
    switch (x) {
    case 0: return 100;
    case 1: return 200;
    case 2: return 300;
    default: return 7;
    }
}

float hypot_max_aot(float x, float y) {
    float h = std::sqrt(x * x + y * y);
    return h < 5.0f ? 5.0f : h;
}

} // namespace

TEST_F(EndToEnd, BranchLikelyLoop) {
    const uint32_t f = next_address();
    add_function({
        or_(2, 0, 0),                       // 0
        beq(4, 0, off(f + 4, f + 28)),      // 1 -> end
        nop,                                // 2
        addu(2, 2, 4),                      // 3 loop
        addiu(4, 4, -1),                    // 4
        bnel(4, 0, off(f + 20, f + 12)),    // 5 -> loop
        addu(2, 2, 5),                      // 6 delay slot, taken only
        jr(31),                             // 7 end
        nop,
    });
    ASSERT_TRUE(compile());
    for (uint64_t n : {0ull, 1ull, 2ull, 10ull, 1000ull}) {
        CpuContext expected = ctx;
        expected.r[4] = n;
        expected.r[5] = 3;
        sum_aot(rdram, &expected);
        ctx.r[4] = n;
        ctx.r[5] = 3;
        run();
        EXPECT_EQ(ctx.r[2], expected.r[2]) << n;
        EXPECT_EQ(ctx.r[4], expected.r[4]) << n;
    }
}

TEST_F(EndToEnd, CallThroughTheStack) {
    const uint32_t callee = section_address + 4 * 10;
    add_function({
        addiu(29, 29, -24),
        sw(31, 16, 29),
        jal(callee),
        addiu(4, 4, 1),   // delay slot runs before the call
        lw(31, 16, 29),
        addiu(29, 29, 24),
        jr(31),
        addu(2, 2, 2),    // delay slot of the return
        nop, nop,
    });
    add_function({sll(2, 4, 2), jr(31), nop});
    ASSERT_TRUE(compile());
    const uint64_t sp = ctx.r[29];
    for (uint32_t a : {0u, 5u, 0x7FFFFFFFu}) {
        CpuContext expected = ctx;
        expected.r[4] = a;
        scale_aot(rdram, &expected);
        ctx.r[4] = a;
        ctx.r[31] = 0xABCD;
        run();
        EXPECT_EQ(ctx.r[2], expected.r[2]) << a;
        EXPECT_EQ(ctx.r[29], sp);
        EXPECT_EQ(ctx.r[31], 0xABCDu); // restored from the stack
    }
}

TEST_F(EndToEnd, SwitchWithDefault) {
    const uint32_t f = next_address();
    const uint32_t table = f + 4 * 20;
    add_function({
        sltiu(1, 4, 3),                            // 0
        beq(1, 0, off(f + 4, f + 4 * 17)),         // 1 -> default
        sll(3, 4, 2),                              // 2 (delay slot)
        lui(2, int(table >> 16)),                  // 3
        addu(2, 2, 3),                             // 4
        lw(2, int(int16_t(table & 0xFFFF)), 2),    // 5
        jr(2),                                     // 6
        nop,                                       // 7
        jr(31), addiu(2, 0, 100),                  // 8 case 0
        nop,                                       // 10
        jr(31), addiu(2, 0, 200),                  // 11 case 1
        nop,                                       // 13
        jr(31), addiu(2, 0, 300),                  // 14 case 2
        nop,                                       // 16
        jr(31), addiu(2, 0, 7),                    // 17 default
        nop,                                       // 19
        f + 4 * 8, f + 4 * 11, f + 4 * 14,         // 20 table
    });
    ASSERT_TRUE(compile());
    for (uint32_t x : {0u, 1u, 2u, 3u, 100u, 0xFFFFFFFFu}) {
        ctx.r[4] = sext32(x);
        run();
        EXPECT_EQ(uint32_t(ctx.r[2]), classify_aot(x)) << x;
    }
}

TEST_F(EndToEnd, FloatingPoint) {
    const uint32_t f = next_address();
    add_function({
        mul_f(S, 0, 12, 12),                   // 0
        mul_f(S, 2, 14, 14),                   // 1
        add_f(S, 0, 0, 2),                     // 2
        sqrt_f(S, 0, 0),                       // 3
        lui(1, 0x40A0),                        // 4 5.0f
        mtc1(1, 2),                            // 5
        c_cond(S, C_LT, 0, 2),                 // 6
        bc1f(off(f + 28, f + 40)),             // 7 -> done
        nop,                                   // 8
        mov_f(S, 0, 2),                        // 9
        jr(31),                                // 10 done
        nop,
    });
    ASSERT_TRUE(compile());
    const float cases[][2] = {{3, 4}, {1, 1}, {6, 8}, {0.5f, -0.25f}, {1e3f, 2e3f}};
    for (auto [x, y] : cases) {
        vesk::set_f32(&ctx, 12, x);
        vesk::set_f32(&ctx, 14, y);
        run();
        EXPECT_EQ(vesk::get_f32(&ctx, 0), hypot_max_aot(x, y)) << x << " " << y;
    }
}
