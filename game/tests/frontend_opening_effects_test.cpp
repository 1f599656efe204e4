#include "translated_functions.h"
#include "vesk/testkit.h"

#include <vector>

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t sparkles = 0x80223A30;
constexpr uint32_t dl = 0x80300000, state = 0x80250000;
constexpr uint32_t fade = 0x800A4760, counter = 0x80132800;

int32_t next_random;
int32_t fake_random_value() { return next_random++; }
void fake_random(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = fake_random_value(); }

struct Drawn {
    uint32_t sparkle;
    int32_t frame;
    bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> drawn;
void fake_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t sp = vesk::gc::arg_u32(rdram, ctx, 1);
    drawn.push_back({(sp - sparkles) / 16, vesk::ld_s8(rdram, sp + 12)});
    ctx->r[vesk::reg::v0] = ctx->r[vesk::reg::a0];
}

class OpeningEffectsTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        next_random = 0;
        drawn.clear();
        write_f32(0x801111C8, 1.5f);
        write_f32(0x80110DA0, 1.0f);
        write_f32(0x80110DA4, 0.25f);
        write_f32(0x80110DA8, 8.0f);
        write_u32(0x801327FC, 100);
        write_u32(0x801327F8, 80);
        write_u32(counter, 6);
        write_f32(fade, 0.0f);
        write_u32(state, 0);
    }
    void step() {
        set_args({dl, state});
        call(&ovl0_func_801280A0);
    }
};

} // namespace

TEST_F(OpeningEffectsTest, SparkleSchedule) {
    call(&ovl0_func_80129F44);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(read_u32(sparkles + 16 * i), 160u);
        EXPECT_EQ(read_u32(sparkles + 16 * i + 4), 120u);
        EXPECT_EQ(static_cast<int8_t>(read_u8(sparkles + 16 * i + 12)), -2 * static_cast<int32_t>(i));
    }
    ScopedFunctionReplacement r{&func_800572CC, fake_random};
    ScopedFunctionReplacement d{&ovl0_func_80128480, fake_draw};
    std::vector<std::vector<Drawn>> per_call;
    std::vector<int32_t> frame0;
    for (int k = 0; k < 20; ++k) {
        drawn.clear();
        step();
        per_call.push_back(drawn);
        frame0.push_back(static_cast<int8_t>(read_u8(sparkles + 12)));
    }
    EXPECT_EQ(per_call[0], (std::vector<Drawn>{{0, 0}}));
    EXPECT_EQ(per_call[2], (std::vector<Drawn>{{0, 2}, {1, 0}}));
    // Sparkle 7 waits fourteen calls.
    for (int k = 0; k < 14; ++k)
        for (const Drawn& x : per_call[static_cast<size_t>(k)]) EXPECT_NE(x.sparkle, 7u);
    EXPECT_EQ(per_call[14].back(), (Drawn{7, 0}));
    // Sparkle 0 plays frames 0..15, then waits; never drawn with frame 16.
    EXPECT_EQ(per_call[15].front(), (Drawn{0, 15}));
    for (const auto& c : per_call)
        for (const Drawn& x : c) EXPECT_LT(x.frame, 16);
    EXPECT_LT(frame0[15], 0); // the wait follows frame 15 at once
    EXPECT_GE(frame0[15], -4);
    EXPECT_EQ(read_u32(counter), 26u);
}

TEST_F(OpeningEffectsTest, FirstFramePlacesTheSparkle) {
    call(&ovl0_func_80129F44);
    ScopedFunctionReplacement r{&func_800572CC, fake_random};
    ScopedFunctionReplacement d{&ovl0_func_80128480, fake_draw};
    next_random = 23; // scale cell 23 % 20 + 5 = 8; then 24, 25
    write_u32(counter, 9);
    step();
    // (8 x (9 / 2)) / 8.0 = 4.0; x = 100 + 2 x 4, y = 80 + 2 x 5.
    EXPECT_EQ(read_f32(sparkles + 8), 4.0f);
    EXPECT_EQ(read_u32(sparkles), 108u);
    EXPECT_EQ(read_u32(sparkles + 4), 90u);
    EXPECT_EQ(read_u8(sparkles + 12), 1);
    EXPECT_EQ(read_u32(dl), 0xDE000000u);
    EXPECT_EQ(read_u32(dl + 4), 0x801325A0u);
    EXPECT_EQ(read_u32(dl + 8), 0xFD100000u);
    EXPECT_EQ(read_u32(dl + 12), 0x00136D6Cu);
    EXPECT_EQ(read_u32(dl + 8 + 6 * 8 + 4), 0x80136D8Cu);
    EXPECT_EQ(result_u32(), dl + 8 + 13 * 8 + 8);
}

TEST_F(OpeningEffectsTest, FadeAndStateWord) {
    ScopedFunctionReplacement r{&func_800572CC, fake_random};
    ScopedFunctionReplacement d{&ovl0_func_80128480, fake_draw};
    for (uint32_t i = 0; i < 8; ++i) write_u8(sparkles + 16 * i + 12, 0x80);
    struct Case {
        float level;
        int32_t c;
        float level_after;
        uint32_t state_after;
    } cases[] = {{0.0f, 6, 0.25f, 0}, {0.875f, 6, 1.0f, 2}, {1.0f, 6, 1.0f, 0}, {0.5f, 21, 0.75f, 3},
                 {0.875f, 20, 0.0f, 1}, {0.75f, 7, 1.0f, 0}};
    for (const Case& c : cases) {
        write_f32(fade, c.level);
        write_u32(counter, static_cast<uint32_t>(c.c));
        write_u32(state, 0);
        step();
        EXPECT_EQ(read_f32(fade), c.level_after) << c.level << " " << c.c;
        EXPECT_EQ(read_u32(state), c.state_after) << c.level << " " << c.c;
    }
}

TEST_F(OpeningEffectsTest, SparkleRectangleClippedAtTheEdges) {
    write_f32(0x80110DAC, 16.0f);
    write_f32(0x80110DB0, 0.5f);
    write_f32(0x80110DB4, 1024.0f);
    write_u32(0x8013280C + 8 * 3, 16);
    write_u32(0x80132810 + 8 * 3, 32);
    const uint32_t sp = sparkles;
    write_u32(sp, 2);
    write_u32(sp + 4, 40);
    write_f32(sp + 8, 2.0f); // 32 pixels, step 512
    write_u8(sp + 12, 3);
    set_args({dl, sp});
    call(&ovl0_func_80128480);
    EXPECT_EQ(result_u32(), dl + 32);
    EXPECT_EQ(read_u32(dl), 0xFA000000u);
    EXPECT_EQ(read_u32(dl + 4), 0xC0C0C0C0u); // 240 - 48
    // X0 = 2 - 16 = -14, Y0 = 24.
    EXPECT_EQ(read_u32(dl + 8), 0xE4000000u | (4u * 18) << 12 | (4u * 56));
    EXPECT_EQ(read_u32(dl + 12), 0u << 12 | 4u * 24);
    const int32_t ax = (-56 * 512) >> 7;
    EXPECT_EQ(read_u32(dl + 20), static_cast<uint32_t>(16 * 32 - ax) << 16 | (32u * 32));
    EXPECT_EQ(read_u32(dl + 28), 512u << 16 | 512u);
    // Completely off screen: zero-width fields.
    write_u32(sp, static_cast<uint32_t>(-100));
    write_u32(sp + 4, static_cast<uint32_t>(-100));
    set_args({dl, sp});
    call(&ovl0_func_80128480);
    EXPECT_EQ(read_u32(dl + 8), 0xE4000000u);
    EXPECT_EQ(read_u32(dl + 12), 0u);
}

TEST_F(OpeningEffectsTest, UnusedTwoDimensionalWriters) {
    set_args({dl});
    call(&ovl0_func_80126988);
    EXPECT_EQ(result_u32(), dl + 32);
    EXPECT_EQ(read_u32(dl + 24), 0xE3001801u);
    set_args({dl, 10, 20, 30, 40});
    call(&ovl0_func_801269F8);
    EXPECT_EQ(result_u32(), dl + 8);
    EXPECT_EQ(read_u32(dl), 0xF6000000u | (32u * 4) << 12 | (42u * 4));
    EXPECT_EQ(read_u32(dl + 4), (10u * 4) << 12 | (20u * 4));
    set_args({dl, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-5), 40});
    call(&ovl0_func_801269F8);
    EXPECT_EQ(read_u32(dl), 0xF6000000u | (42u * 4));
    EXPECT_EQ(read_u32(dl + 4), 0u);
}

TEST_F(OpeningEffectsTest, ParticlesStartAtTheFlashAndFadeToZero) {
    write_f32(0x80110D8C, 4.0f);
    write_f32(0x80110D90, 150.0f);
    write_f32(0x80110D94, 110.0f);
    write_f32(0x80110D98, 255.0f);
    write_f32(0x80110D9C, 1.0f);
    ScopedFunctionReplacement r{&func_800572CC, fake_random};
    next_random = 0;
    call(&ovl0_func_80127EF4);
    constexpr uint32_t p0 = 0x80223520;
    EXPECT_EQ(read_f32(p0), 150.0f);
    EXPECT_EQ(read_f32(p0 + 4), 110.0f);
    EXPECT_EQ(read_f32(p0 + 0x10), 200.0f / 255.0f);
    EXPECT_EQ(read_f32(p0 + 0x14), 1.0f / 17.0f);
    EXPECT_EQ(read_f32(p0 + 8), (2.0f - 12.0f) / 4.0f);
    EXPECT_EQ(read_f32(p0 + 12), (3.0f - 10.0f) / 4.0f);
    EXPECT_EQ(next_random, 200);
    write_f32(p0 + 0x10, 0.1f);
    write_f32(p0 + 0x14, 0.25f);
    call(&ovl0_func_8012A144);
    EXPECT_EQ(read_f32(p0), 150.0f + -2.5f);
    EXPECT_EQ(read_f32(p0 + 4), 110.0f + -1.75f);
    EXPECT_EQ(read_f32(p0 + 0x10), 0.0f);
    call(&ovl0_func_8012A144);
    EXPECT_EQ(read_f32(p0 + 0x10), 0.0f);
}

TEST_F(OpeningEffectsTest, ParticleDrawing) {
    write_f32(0x80110D84, 255.0f);
    write_f32(0x80110D88, 8.0f);
    for (uint32_t i = 0; i < 50; ++i) {
        write_f32(0x80223520 + 24 * i, 100.0f);
        write_f32(0x80223520 + 24 * i + 4, 50.0f);
        write_f32(0x80223520 + 24 * i + 0x10, 0.0f);
    }
    write_f32(0x80223520 + 0x10, 0.5f);
    set_args({dl});
    call(&ovl0_func_80127B8C);
    EXPECT_EQ(result_u32(), dl + 8 * (14 + 50 * 4));
    EXPECT_EQ(read_u32(dl + 4), 0x801325F8u);
    EXPECT_EQ(read_u32(dl + 8 * 10 + 4), 0x0703F800u);
    const uint32_t r = dl + 8 * 14;
    EXPECT_EQ(read_u32(r + 4), 0x7F7F7F7Fu); // trunc(127.5)
    EXPECT_EQ(read_u32(r + 8), 0xE4000000u | (4u * 108) << 12 | (4u * 58));
    EXPECT_EQ(read_u32(r + 12), (4u * 92) << 12 | (4u * 42));
    EXPECT_EQ(read_u32(r + 28), 0x04000400u);
    EXPECT_EQ(read_u32(r + 32 + 4), 0u); // faded out but still drawn
}
