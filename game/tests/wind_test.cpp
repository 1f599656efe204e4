// The wind: pushes on the craft from the noise table, the factor by height,
// the speed factor, and the sound that follows start, set and stop.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t wind = 0x801CA6C0, crafts = 0x801F9B70, list = 0x80600000, noise = 0x800B8CE0, index_word = 0x800589A0;
constexpr float P = 0.25f, E = 4.0f, H = 0.5f, slow = 0.125f, min_speed = 0.01f, ground = 10.0f;

class Wind : public vesk::test::GameTest {
protected:
    Wind() {
        cur = this;
        write_f32(0x80118850, P);
        write_f32(0x80118854, E);
        write_f32(0x80118858, H);
        write_f32(0x8011885C, slow);
        write_f32(0x80118860, min_speed);
        for (uint32_t i = 0; i < 256; ++i) write_f32(noise + 4 * i, 0.01f * static_cast<float>(i % 7) - 0.03f);
        write_u32(crafts + 4, list);
        write_u32(crafts + 8, list);
    }
    ~Wind() override { cur = nullptr; }
    uint32_t craft(float y) {
        const uint32_t n = static_cast<uint32_t>(count++);
        const uint32_t c = 0x80610000 + 0x300 * n, node = 0x80620000 + 0x80 * n;
        write_u32(c + 0x6C, node);
        write_f32(node + 0x3C, 1.0f);
        write_f32(node + 0x40, y);
        write_f32(node + 0x44, 2.0f);
        write_u32(list + 4 * n, c);
        write_u32(crafts + 8, list + 4 * (n + 1));
        return c;
    }
    void frame(float s) {
        write_f32(wind + 0x28, s);
        set_args({wind});
        call(ovl1_func_80168920);
    }
    float t(uint32_t i) { return read_f32(noise + 4 * (i & 0xFF)); }

    static void height(uint8_t*, CpuContext* c) {
        cur->asks++;
        vesk::set_f32(c, 0, ground);
    }
    static void find(uint8_t*, CpuContext* c) {
        cur->log.push_back("find " + std::to_string(vesk::gc::reg_u32(c, vesk::reg::a0)));
        vesk::gc::set_reg(c, vesk::reg::v0, static_cast<uint32_t>(cur->playing));
    }
    static void free_slot(uint8_t*, CpuContext* c) { cur->log.push_back("free " + std::to_string(vesk::gc::reg_u32(c, vesk::reg::a0))); }
    static void volume(uint8_t*, CpuContext* c) {
        cur->log.push_back("volume " + std::to_string(vesk::gc::reg_u32(c, vesk::reg::a0)) + " " +
                           std::to_string(vesk::gc::reg_s32(c, vesk::reg::a1)));
    }
    static void start(uint8_t*, CpuContext* c) {
        cur->log.push_back("start " + std::to_string(vesk::gc::reg_u32(c, vesk::reg::a0)) + " " +
                           std::to_string(vesk::gc::reg_u32(c, vesk::reg::a1)));
    }

    int count = 0, asks = 0;
    int32_t playing = -1;
    std::vector<std::string> log;
    inline static Wind* cur = nullptr;
    ScopedFunctionReplacement h_{ovl1_func_8012E09C, height}, f_{func_80036D6C, find}, a_{func_80036A90, free_slot},
        v_{func_80036B0C, volume}, s_{func_80036CB4, start};
};

TEST_F(Wind, CalmTouchesNothing) {
    const uint32_t c = craft(15.0f);
    write_u32(index_word, 77);
    for (float s : {0.0f, -1.0f}) {
        frame(s);
        EXPECT_EQ(asks, 0);
        EXPECT_EQ(read_u32(index_word), 77u);
        EXPECT_EQ(read_u32(c + 0xA4), 0u);
    }
}

TEST_F(Wind, PushesFromTheNoiseTableAndAdvancesTheIndex) {
    const uint32_t a = craft(ground), b = craft(ground + 3.0f), c = craft(ground - 3.0f);
    write_f32(b + 0xA4, 1.0f);
    write_u32(index_word, 250);
    const float s = 2.0f;
    frame(s);
    EXPECT_EQ(asks, 3);
    EXPECT_EQ(read_u32(index_word), (250u + 18u) & 0xFF);
    uint32_t i = 250;
    struct Row { uint32_t craft; float d; float vx0; };
    for (const Row& r : {Row{a, 0.0f, 0.0f}, Row{b, 3.0f, 1.0f}, Row{c, -3.0f, 0.0f}}) {
        const float f = s / (P * r.d * r.d + E);
        if (r.d == 0.0f) { EXPECT_F32_BITS(f, s / E); }
        const float t1 = t(++i), t2 = t(++i), t3 = t(++i), t4 = t(++i), t5 = t(++i), t6 = t(++i);
        EXPECT_F32_BITS(read_f32(r.craft + 0xB0), 0.0f + f * t1);
        EXPECT_F32_BITS(read_f32(r.craft + 0xB4), 0.0f + f * t2 * P);
        EXPECT_F32_BITS(read_f32(r.craft + 0xB8), 0.0f + f * t3);
        const float vx = r.vx0 + f * t4 * H, vy = 0.0f + 2.0f * f * t5, vz = 0.0f + f * t6 * H;
        EXPECT_F32_BITS(read_f32(r.craft + 0xA4), vx);
        EXPECT_F32_BITS(read_f32(r.craft + 0xA8), vy);
        EXPECT_F32_BITS(read_f32(r.craft + 0xAC), vz);
        const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
        EXPECT_F32_BITS(read_f32(r.craft + 0x94), speed);
        EXPECT_F32_BITS(read_f32(r.craft + 0x98), speed > min_speed ? E / speed : slow);
    }
    // b moves fast: E / speed; a and c stay slow: the fallback
    EXPECT_F32_BITS(read_f32(a + 0x98), slow);
    EXPECT_NE(read_u32(b + 0x98), vesk::f32_to_bits(slow));
}

TEST_F(Wind, SameFactorAboveAndBelow) {
    for (uint32_t i = 0; i < 256; ++i) write_f32(noise + 4 * i, 0.5f);
    const uint32_t up = craft(ground + 2.5f), down = craft(ground - 2.5f);
    frame(3.0f);
    for (uint32_t o = 0xA4; o <= 0xB8; o += 4) EXPECT_EQ(read_u32(up + o), read_u32(down + o)) << o;
}

TEST_F(Wind, SoundFollowsStartSetAndStop) {
    vesk::gc::call(rdram, &ctx, ovl1_func_80168CEC, {wind, vesk::f32_to_bits(3.75f)});
    EXPECT_EQ(log, std::vector<std::string>{"find 71"}); // calm: no sound started
    EXPECT_F32_BITS(read_f32(wind + 0x28), 3.75f);
    log.clear();
    vesk::gc::call(rdram, &ctx, ovl1_func_80168D3C, {wind, 0x40000000u});
    EXPECT_EQ(log, std::vector<std::string>{"start 71 0"});
    EXPECT_F32_BITS(read_f32(wind + 0x28), 2.0f);
    log.clear();
    playing = 5;
    vesk::gc::call(rdram, &ctx, ovl1_func_80168CEC, {wind, vesk::f32_to_bits(-7.9f)});
    EXPECT_EQ(log, (std::vector<std::string>{"find 71", "volume 5 -7"}));
    log.clear();
    vesk::gc::call(rdram, &ctx, ovl1_func_80168CB4, {wind});
    EXPECT_EQ(log, (std::vector<std::string>{"find 71", "free 5"}));
    EXPECT_F32_BITS(read_f32(wind + 0x28), 0.0f);
    log.clear();
    playing = -1;
    vesk::gc::call(rdram, &ctx, ovl1_func_80168D60, {wind});
    EXPECT_EQ(log, std::vector<std::string>{"find 71"});
    write_f32(wind + 0x28, 1.25f);
    set_args({wind});
    call(ovl1_func_80168DB4);
    EXPECT_F32_BITS(result_f32(), 1.25f);
}

} // namespace
