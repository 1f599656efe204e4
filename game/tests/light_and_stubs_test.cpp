#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::ScopedFunctionReplacement;

namespace {

std::vector<uint32_t> g_seen;

// The rotation: angle and axis recorded, the matrix left as it is.
void fake_rotation(uint8_t* rdram, CpuContext* ctx) {
    for (int i = 1; i < 5; ++i) g_seen.push_back(vesk::gc::arg_u32(rdram, ctx, i));
}
// The rotated vector: the input recorded, a fixed answer written.
void fake_rotate(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = static_cast<uint32_t>(ctx->r[vesk::reg::a0]), in = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    for (uint32_t i = 0; i < 3; ++i) g_seen.push_back(vesk::ld_u32(rdram, in + 4 * i));
    vesk::st_f32(rdram, out, -100.5f);
    vesk::st_f32(rdram, out + 4, 50.25f);
    vesk::st_f32(rdram, out + 8, 3.0f);
}

class LightTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_seen.clear();
        for (uint32_t k = 0; k < 8; ++k) write_f32(0x801BDB18 + 4 * k, 0.5f + static_cast<float>(k));
        write_f32(0x80110450, 1.25f);
        write_f32(0x80110454, 2.0f);
    }
};

TEST_F(LightTest, PeriodsPickTheAngle) {
    ScopedFunctionReplacement r(func_80031F88, fake_rotation), v(func_80031658, fake_rotate);
    struct Case {
        int32_t n;
        uint32_t k;
    };
    for (const Case& c : {Case{21, 7}, Case{22, 0}, Case{46, 0}, Case{0, 0}, Case{1, 1}, Case{-2, 0}, Case{10, 4}}) {
        g_seen.clear();
        set_args({static_cast<uint32_t>(c.n)});
        call(ovl1_func_8012AD90);
        const float angle = 0.5f + static_cast<float>(c.k);
        ASSERT_EQ(g_seen.size(), 7u);
        EXPECT_EQ(g_seen[0], vesk::f32_to_bits(angle)) << c.n;
        EXPECT_EQ(g_seen[1], 0u); // axis (0, 0, L)
        EXPECT_EQ(g_seen[2], 0u);
        EXPECT_EQ(g_seen[3], vesk::f32_to_bits(1.25f));
        EXPECT_EQ(g_seen[4], 0u); // vector (0, L, 0)
        EXPECT_EQ(g_seen[5], vesk::f32_to_bits(1.25f));
        EXPECT_EQ(g_seen[6], 0u);
    }
    EXPECT_F32_BITS(read_f32(0x80284B80), -100.5f);
    EXPECT_F32_BITS(read_f32(0x80284B70), -100.5f * 2.0f);
    EXPECT_F32_BITS(read_f32(0x80284B74), 50.25f * 2.0f);
    EXPECT_F32_BITS(read_f32(0x80284B78), 3.0f * 2.0f);
    // truncated, then halved with the sign kept
    EXPECT_EQ(read_u8(0x801BDB10), static_cast<uint8_t>(-201 >> 1));
    EXPECT_EQ(read_u8(0x801BDB11), 50);
    EXPECT_EQ(read_u8(0x801BDB12), 3);
}

TEST_F(LightTest, RectangleWrapperPassesTheColourWords) {
    ScopedFunctionReplacement rect(ovl1_func_801BBD04, [](uint8_t* rdram, CpuContext* ctx) {
        for (int i = 0; i < 6; ++i) g_seen.push_back(vesk::gc::arg_u32(rdram, ctx, i));
    });
    const uint32_t sp = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
    set_args({10, 20, 30, 40, 0xFF00FF00u, 0x80u});
    call(ovl1_func_8012AF50);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{10, 20, 30, 40, 0xFF00FF00u, 0x80u}));
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::sp]), sp);
}

TEST_F(LightTest, ConstantStubs) {
    struct Case {
        TranslatedFunction f;
        int32_t v0; // -1: v0 untouched
    };
    const Case cases[] = {{ovl1_func_8012AD50, -1}, {ovl1_func_8012AD68, -1}, {ovl1_func_8012AD70, -1},
                          {ovl1_func_8012AD78, 0},  {ovl1_func_8012AD80, 0},  {ovl1_func_8012AD88, -1},
                          {ovl1_func_8012AECC, -1}, {ovl1_func_8012AED8, -1}, {ovl1_func_8012AF08, -1},
                          {ovl1_func_8012AF10, -1}, {ovl1_func_8012AF18, -1}, {ovl1_func_8012AF48, -1},
                          {ovl1_func_8012AF78, -1}, {ovl1_func_8012AF80, -1}, {ovl1_func_8012AF88, -1},
                          {ovl1_func_8012AF90, -1}, {ovl1_func_8012AFA4, 1},  {ovl1_func_8012AFC0, 1},
                          {ovl1_func_8012AFC8, 1},  {ovl1_func_8012AFD0, 0},  {ovl1_func_8012AFD8, 1},
                          {ovl1_func_8012AFE0, 1},  {ovl1_func_8012AFE8, 0},  {ovl1_func_8012AFF0, 0}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        ctx.r[vesk::reg::v0] = 77;
        call(cases[i].f);
        EXPECT_EQ(result_s32(), cases[i].v0 < 0 ? 77 : cases[i].v0) << i;
    }
}

} // namespace
