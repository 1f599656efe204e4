// Effect draw: the command words and cursors per class, the frame strip, the
// fades, culling, the eye-relative translation, and no tag for an effect that
// draws nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dl_hooks.h"
#include "records/display.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t fr = 0x80600000, view = 0x80601000, dl0 = 0x80640000, mtx0 = 0x80650000;
constexpr uint32_t inst = 0x80610000, node = 0x80611000, scratch = 0x80660000;
uint32_t b(float f) { return vesk::f32_to_bits(f); }

uint32_t g_cull = 0;
std::vector<std::string> g_log;
float g_translation[3];
uint32_t g_scale = 0;

uint32_t a(CpuContext* c, int i) { return static_cast<uint32_t>(c->r[vesk::reg::a0 + i]); }
void fake_cull(uint8_t*, CpuContext* c) {
    g_log.push_back("cull " + std::to_string(a(c, 2)));
    c->r[vesk::reg::v0] = g_cull;
}
void fake_scaled(uint8_t*, CpuContext* c) {
    g_scale = a(c, 1);
    char s[64];
    std::snprintf(s, sizeof s, "scaled %08x %08x", a(c, 0), a(c, 2));
    g_log.push_back(s);
}
void fake_product(uint8_t*, CpuContext* c) {
    char s[64];
    std::snprintf(s, sizeof s, "product %08x", a(c, 0));
    g_log.push_back(s);
}
void fake_transform(uint8_t*, CpuContext* c) {
    char s[64];
    std::snprintf(s, sizeof s, "transform %08x", a(c, 0));
    g_log.push_back(s);
}
void fake_fixed(uint8_t* rdram, CpuContext* c) {
    for (int i = 0; i < 3; ++i) g_translation[i] = vesk::ld_f32(rdram, a(c, 0) + 0x30 + 4 * i);
    char s[64];
    std::snprintf(s, sizeof s, "fixed %08x", a(c, 1));
    g_log.push_back(s);
}

class EffectDraw : public vesk::test::GameTest {
protected:
    ScopedFunctionReplacement r1{&func_800304F4, &fake_cull};
    ScopedFunctionReplacement r2{&func_8002D6CC, &fake_scaled};
    ScopedFunctionReplacement r3{&func_8002D424, &fake_product};
    ScopedFunctionReplacement r4{&func_80032590, &fake_transform};
    ScopedFunctionReplacement r5{&func_8002D5A4, &fake_fixed};
    uint32_t tag_bytes = 0; // what the tag hook writes

    void SetUp() override {
        g_cull = 0, g_log.clear(), g_scale = 0;
        vd::reset_display_list_hooks();
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_u32(fr + FrameRecord::list_a_ptr, dl0);
        write_u32(fr + FrameRecord::matrix_ptr, mtx0);
        write_f32(view + 0, 10.0f);
        write_f32(view + 4, 20.0f);
        write_f32(view + 8, 30.0f);
        write_u32(inst + 8, node);
        write_f32(node + 0x3C, 14.0f);
        write_f32(node + 0x40, 18.0f);
        write_f32(node + 0x44, 31.5f);
        write_f32(node + 0x70, 3.0f);
        write_f32(inst + 0x14, 1.25f);
        // The module constants, at their addresses.
        const float ks[] = {16.0f, 2.0f, 1.0f, 10.0f, 16.0f, 4.0f,  // C3C4..C3D8
                            8.0f,                                    // C3DC
                            2.0f, 1.0f, 10.0f, 16.0f, 255.0f, 9.0f, // C3E0..C3F4
                            2.0f, 1.0f, 10.0f, 255.0f, 9.0f,        // C3F8..C408
                            4.0f, 2.0f, 0.5f};                      // C40C..C414
        for (uint32_t i = 0; i < sizeof ks / sizeof ks[0]; ++i) write_f32(0x801183C4 + 4 * i, ks[i]);
        // Measure the tag on a scratch list, then start the frame afresh.
        uint64_t cell = scratch;
        cell = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(scratch)));
        vd::tag_effect_transform(rdram, inst, &cell);
        tag_bytes = static_cast<uint32_t>(cell) - scratch;
        vd::reset_display_list_hooks();
    }
    void draw(uint32_t id, float age) {
        write_u16(node + 0x0C, static_cast<uint16_t>(id));
        write_f32(inst + 0x10, age);
        vesk::gc::call(rdram, &ctx, ovl1_func_80164B80, {inst, 0u});
    }
    // The words after the tag, and the cursors stored back.
    void expect_words(const std::vector<uint32_t>& words) {
        const uint32_t p = dl0 + tag_bytes;
        for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(read_u32(p + 4 * i), words[i]) << "word " << i;
        EXPECT_EQ(read_u32(fr + FrameRecord::list_a_ptr), p + 4 * words.size() + 16);
        EXPECT_EQ(read_u32(fr + FrameRecord::matrix_ptr), mtx0 + 64);
    }
};

TEST_F(EffectDraw, StripClampsTheFrameAndEndsTheAge) {
    ASSERT_GT(tag_bytes, 0u);
    draw(418, 9.5f);
    // frame 7; age = lifetime 1.25: alpha = 320 - trunc(16 * 1.25) = 300 -> 255.
    expect_words({0xDA380003, mtx0, 0xDB06003C, 7u << 9, 0xFA000000, 255, 0xDE000000, 0x80067AB8});
    EXPECT_F32_BITS(read_f32(inst + 0x10), 1.25f);
    EXPECT_EQ(g_scale, b(6.0f));
}

TEST_F(EffectDraw, StripAlphaTable) {
    struct Case { float age; uint32_t frame, alpha; };
    // 320 - trunc(16 age): 4.75 -> 244; 0.5 -> 312 capped; 1.25 set age; a negative 320 - x caps too.
    const Case cases[] = {{4.75f, 4, 244}, {0.5f, 0, 255}, {7.99f, 7, 320 - 127}};
    for (const Case& c : cases) {
        SetUp();
        draw(434, c.age);
        expect_words({0xDA380003, mtx0, 0xDB06003C, c.frame << 9, 0xFA000000, c.alpha, 0xDE000000, 0x80067AB8});
    }
    SetUp();
    write_f32(inst + 0x14, 30.0f); // age becomes 30: 320 - 480 < 0 gives 255
    draw(419, 8.0f);
    expect_words({0xDA380003, mtx0, 0xDB06003C, 7u << 9, 0xFA000000, 255, 0xDE000000, 0x80067AB8});
}

TEST_F(EffectDraw, PerClassLists) {
    draw(420, 3.7f);
    expect_words({0xDA380003, mtx0, 0xDB06003C, 3u << 7, 0xDE000000, 0x800669E8});
    SetUp();
    draw(422, 5.2f);
    expect_words({0xDA380003, mtx0, 0xDB06003C, 5u << 7, 0xDE000000, 0x80066938});
    // 427 at age 2: I = 5, alpha 128, scale (6 / 4) * 5 / 4.
    SetUp();
    draw(427, 2.0f);
    expect_words({0xDA380003, mtx0, 0xFA000000, 0xFFFF0080, 0xDE000000, 0x80064B48});
    EXPECT_EQ(g_scale, b(((6.0f / 4.0f) * 5.0f) / 4.0f));
    // Small (r 3 < 8) at age 2: I = 5, g = trunc(255 * 4 / 9) = 113, B = ~113.
    SetUp();
    draw(500, 2.0f);
    expect_words({0xDA380003, mtx0, 0xFA000000, 0xFFFF00C0u | ((~113u & 0xFF) << 8), 0xDE000000, 0x80064B48});
    EXPECT_EQ(g_scale, b(((2.0f * (3.0f / 4.0f)) * 5.0f) / 4.0f));
    // Large (r 8) at age 20: I capped 10, g = 255, c = 0: R 0xC0.
    SetUp();
    write_f32(node + 0x70, 8.0f);
    draw(500, 20.0f);
    expect_words({0xDA380003, mtx0, 0xFA000000, 0xC00000FF, 0xDE000000, 0x80064410});
    // Large at age 2: I = 5, g = 113, c = 142: R = 0xC0 + 35, G = 106, B = 142.
    SetUp();
    write_f32(node + 0x70, 8.0f);
    draw(500, 2.0f);
    expect_words({0xDA380003, mtx0, 0xFA000000, (0xE3u << 24) | (106u << 16) | (142u << 8) | 0xFF, 0xDE000000,
                  0x80064410});
}

TEST_F(EffectDraw, MatrixSourcesPerClass) {
    draw(418, 1.0f);
    draw(427, 1.0f);
    draw(500, 1.0f);
    const std::string cull = "cull " + std::to_string(b(3.0f));
    char s[64];
    std::snprintf(s, sizeof s, "scaled %08x", view + 0x158);
    const std::string facing = s;
    ASSERT_EQ(g_log.size(), 11u);
    EXPECT_EQ(g_log[0], cull);
    EXPECT_EQ(g_log[1].substr(0, 15), facing);
    EXPECT_EQ(g_log[2].substr(0, 6), "fixed ");
    EXPECT_EQ(g_log[4], "transform 80611018");
    EXPECT_NE(g_log[5].substr(0, 15), facing);
    EXPECT_EQ(g_log[8].substr(0, 15), facing);
    EXPECT_EQ(g_log[9], "product 800b83f0");
}

TEST_F(EffectDraw, CulledOrFadedOutWritesNothingAndCallsNoHook) {
    write_u32(dl0, 0x11111111);
    g_cull = 4;
    draw(418, 1.0f);
    EXPECT_EQ(read_u32(dl0), 0x11111111u);
    EXPECT_EQ(read_u32(fr + FrameRecord::list_a_ptr), dl0);
    EXPECT_EQ(g_log.size(), 1u);
    // 427: age 8.53125 -> I 18.0625, 128 - trunc(16 * 8.0625) = -1: nothing; age 8.5 -> alpha 0 draws.
    g_cull = 0;
    draw(427, 8.53125f);
    EXPECT_EQ(read_u32(dl0), 0x11111111u);
    EXPECT_EQ(read_u32(fr + FrameRecord::list_a_ptr), dl0);
    EXPECT_EQ(read_u32(fr + FrameRecord::matrix_ptr), mtx0);
    EXPECT_EQ(vd::tracked_object_count(), 0u);
    draw(427, 8.5f);
    expect_words({0xDA380003, mtx0, 0xFA000000, 0xFFFF0000, 0xDE000000, 0x80064B48});
}

TEST_F(EffectDraw, TranslationIsEyeRelative) {
    for (uint32_t id : {418u, 427u, 500u}) {
        SetUp();
        draw(id, 1.0f);
        EXPECT_F32_BITS(g_translation[0], (14.0f - 10.0f) * 0.5f);
        EXPECT_F32_BITS(g_translation[1], (18.0f - 20.0f) * 0.5f);
        EXPECT_F32_BITS(g_translation[2], (31.5f - 30.0f) * 0.5f);
    }
}

} // namespace
