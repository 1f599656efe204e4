#include <cmath>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;

namespace {

constexpr uint32_t out = 0x80470A00, motion = 0x80470B00;

class AiUnitQueryTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_80129718, "moving", 1, {}, 1);
        for (uint32_t i = 0; i < 3; ++i) {
            unit(i, 10 + i);
            const uint32_t n = scene_node(i, GameObj::of(i), 1);
            for (uint32_t k = 0; k < 3; ++k) write_f32(n + 0x18 + 16 * k, 1.0f);
            write_f32(n + 0x70, 1.0f);
            write_u32(n + 0x5C, motion);
        }
        a = GameObj::of(0);
        b = GameObj::of(1);
        write_f32(0x80110A08, 0.1f);
    }
    // The object's position and its scene node's.
    void at(uint32_t o, float x, float y, float z) {
        vec(o + GameObj::x, x, y, z);
        vec(read_u32(o + GameObj::node) + 0x3C, x, y, z);
    }
    void vec(uint32_t at, float x, float y, float z) {
        write_f32(at, x);
        write_f32(at + 4, y);
        write_f32(at + 8, z);
    }
    uint32_t u32(vesk::gc::Callee fn, std::initializer_list<vesk::gc::Arg> args) {
        return vesk::gc::call_u32(rdram, &ctx, fn, args);
    }
    uint32_t a = 0, b = 0;
};

TEST_F(AiUnitQueryTest, ClosestApproachAndClosing) {
    write_f32(0x80110A00, 0.001f);
    write_f32(0x80110A04, -1.0f);
    write_f32(0x801109F8, 0.5f);
    write_f32(0x801109FC, 10.0f);
    at(a, 0, 0, 0);
    at(b, 20, 0, 0);
    vec(a + GameObj::vx, 2, 0, 0);
    vec(b + GameObj::vx, 2, 0, 0);
    // Equal velocities: the game's value.
    EXPECT_EQ(vesk::gc::call_f32(rdram, &ctx, ovl1_func_8013693C, {a, b}), -1.0f);
    EXPECT_EQ(u32(ovl1_func_80136730, {a, b}), 0u); // t < 0
    // Head on: t = (dv . dp) / |dv|^2 = (-4 * -20) / 16 = 5.
    vec(b + GameObj::vx, -2, 0, 0);
    EXPECT_EQ(vesk::gc::call_f32(rdram, &ctx, ovl1_func_8013693C, {a, b}), 5.0f);
    EXPECT_EQ(u32(ovl1_func_80136730, {a, b}), 1u);
    write_f32(0x801109FC, 5.0f); // t at the horizon: no
    EXPECT_EQ(u32(ovl1_func_80136730, {a, b}), 0u);
    // Overlapping now: no prediction at all.
    at(b, 2.4f, 0, 0);
    const int before = calls_of("moving");
    EXPECT_EQ(u32(ovl1_func_80136730, {a, b}), 1u);
    EXPECT_EQ(calls_of("moving"), before);
    EXPECT_EQ(u32(ovl1_func_80136730, {a, 0u}), 0u);
    EXPECT_EQ(vesk::gc::call_f32(rdram, &ctx, ovl1_func_8013693C, {0u, b}), -1.0f);
}

TEST_F(AiUnitQueryTest, PredictionStraightStandingAndTurning) {
    const uint32_t node = read_u32(a + GameObj::node);
    vec(node + 0x3C, 1, 2, 3); // the transform's position
    vec(a + GameObj::x, 7, 8, 9);
    vec(a + GameObj::vx, 1, 0, -2);
    write_f32(motion + 0x2C, 0.0f);
    EXPECT_EQ(u32(ovl1_func_80136A6C, {out, a, vesk::f32_to_bits(2.0f)}), out);
    EXPECT_EQ(read_f32(out), 3.0f);
    EXPECT_EQ(read_f32(out + 4), 2.0f);
    EXPECT_EQ(read_f32(out + 8), -1.0f);
    // Not a moving kind: where it stands.
    set_result("moving", 0);
    u32(ovl1_func_80136A6C, {out, a, vesk::f32_to_bits(2.0f)});
    EXPECT_EQ(read_f32(out), 7.0f);
    EXPECT_EQ(read_f32(out + 8), 9.0f);
    set_result("moving", 1);
    // Turning at w = -0.5: g = F0C, theta = w g t - F18 (g F14), R = s / |w|.
    write_f32(motion + 0x2C, -0.5f);
    write_f32(0x80110A0C, -1.0f);
    write_f32(0x80110A10, 1.0f);
    write_f32(0x80110A14, 1.5707964f);
    write_f32(0x80110A18, 1.0f);
    write_f32(a + GameObj::speed, 3.0f);
    vec(node + 0x18, 0.6f, 0.0f, 0.8f); // x axis row
    fake(func_8002C7E0, "sin", 0, [this](uint8_t*, CpuContext* c) {
        log("sin " + hex(vesk::f32_to_bits(vesk::get_f32(c, 12))));
        vesk::set_f32(c, 0, 0.5f);
    });
    fake(func_8002CDF4, "cos", 0, [](uint8_t*, CpuContext* c) { vesk::set_f32(c, 0, 0.25f); });
    fake(func_80031D5C, "transform", 4, [this](uint8_t* r, CpuContext* c) {
        const uint32_t p = vesk::gc::reg_u32(c, vesk::reg::a1), t = vesk::gc::reg_u32(c, vesk::reg::a3);
        for (uint32_t k = 0; k < 3; ++k) log("point " + hex(vesk::ld_u32(r, p + 4 * k)));
        for (uint32_t k = 0; k < 3; ++k) log("centre " + hex(vesk::ld_u32(r, t + 0x24 + 4 * k)));
    });
    u32(ovl1_func_80136A6C, {out, a, vesk::f32_to_bits(2.0f)});
    const float w = -0.5f, g = -1.0f, t = 2.0f;
    const float theta = w * g * t - 1.0f * (g * 1.5707964f);
    const float radius = 3.0f / std::fabs(w), gr = g * radius;
    auto h = [](float v) { return hex(vesk::f32_to_bits(v)); };
    EXPECT_EQ(trace_of({"sin ", "point", "centre"}),
              (Lines{"sin " + h(theta), "point " + h(radius * 0.5f), "point " + h(0.0f), "point " + h(radius * 0.25f),
                     "centre " + h(1.0f + gr * 0.6f), "centre " + h(2.0f + gr * 0.0f), "centre " + h(3.0f + gr * 0.8f)}));
}

TEST_F(AiUnitQueryTest, LongestReachWeapon) {
    const uint32_t rack = 0x80470C00, w0 = 0x80470D00, w1 = 0x80470D20, kind_rec = 0x80470E00, cls = 0x80470E40;
    const uint32_t r = 0x80470F00;
    write_f32(0x80110A34, 1.0f);
    write_f32(0x80110A38, 9.0f);
    write_f32(0x80110A3C, 70.0f);
    write_f32(0x80110A40, 78.0f);
    write_f32(0x80110A44, 0.5f);
    auto reach = [&] {
        u32(ovl1_func_801370D8, {a, r, r + 4, r + 8});
        return std::make_pair(read_f32(r), read_u32(r + 8));
    };
    EXPECT_EQ(reach(), std::make_pair(1.0f, 0u)); // no rack: starting values, nothing taken off
    write_u32(a + GameObj::weapons, rack);
    write_u32(rack + 0x18, w0);
    write_u32(rack + 0x1C, w1);
    write_u32(rack + 0x2C, 3);
    write_u32(a + GameObj::mount_mask, 3);
    write_u32(w0, kind_rec);
    write_u32(w1, kind_rec);
    // The first weapon has no class record: it is reported with the starting reach.
    EXPECT_EQ(reach(), std::make_pair(0.5f, w0));
    struct Case {
        uint8_t kind;
        float reach;
    };
    write_u32(w0 + 4, cls);
    write_f32(cls + 0x28, 2.0f);
    write_f32(cls + 0x2C, 3.0f);
    for (const Case& c : {Case{70, 69.5f}, Case{78, 77.5f}, Case{5, 5.5f}}) {
        write_u8(kind_rec + 4, c.kind);
        EXPECT_EQ(reach(), std::make_pair(c.reach, w0)) << int(c.kind);
    }
    EXPECT_EQ(read_f32(r + 4), 2.0f);
    write_u32(a + GameObj::mount_mask, 2); // slot 0 disabled: slot 1 has no class record
    EXPECT_EQ(reach(), std::make_pair(0.5f, w1));
}

TEST_F(AiUnitQueryTest, ServiceCandidate) {
    fake(ovl1_func_801B4A14, "team_slot", 2, {}, 0);
    fake(ovl1_func_80134014, "nearest_40", 2, {}, 0);
    write_f32(0x80110B70, 1000.0f);
    const uint32_t c = GameObj::of(2);
    vec(c + GameObj::x, 3, 0, 4);
    // Without a team record: no candidate, the search with the game's limit.
    EXPECT_EQ(u32(ovl1_func_80138D88, {a}), 0u);
    EXPECT_EQ(trace_of({"team_slot", "nearest_40"}), (Lines{"nearest_40 " + hex(a) + " " + hex(vesk::f32_to_bits(1000.0f))}));
    write_u32(a + GameObj::team_rec, 0x801FB9E0);
    set_result("team_slot", c);
    struct Case {
        uint32_t answer;
        uint32_t expected;
        float limit;
    };
    for (const Case& k : {Case{1, c, 25.0f}, Case{2, 0, 1000.0f}, Case{0, 0, 1000.0f}}) {
        set_result("unit2.28", k.answer);
        take_trace();
        EXPECT_EQ(u32(ovl1_func_80138D88, {a}), k.expected) << k.answer;
        EXPECT_EQ(trace_of({"nearest_40"}), (Lines{"nearest_40 " + hex(a) + " " + hex(vesk::f32_to_bits(k.limit))}));
    }
    set_result("nearest_40", b);
    EXPECT_EQ(u32(ovl1_func_80138D88, {a}), b);
    EXPECT_EQ(u32(ovl1_func_80138D88, {0u}), 0u);
}

TEST_F(AiUnitQueryTest, ForwardCone) {
    write_f32(0x80110B74, 1.0f);
    write_f32(read_u32(b + GameObj::node) + 0x70, 0.5f);
    struct Case {
        float x, z, range, cone;
        uint32_t expected;
    };
    for (const Case& c : {Case{0, 5, 10, 0, 1}, Case{0.4f, 5, 10, 0, 1}, Case{0.6f, 5, 10, 0, 0}, Case{1, 5, 10, 0.3f, 1},
                          Case{2, 5, 10, 0.3f, 0}, Case{0, -0.1f, 10, 0.3f, 0}, Case{0, 10.5f, 10, 0.3f, 0}}) {
        vec(b + GameObj::x, c.x, 0, c.z);
        EXPECT_EQ(u32(ovl1_func_80138E44, {a, b, vesk::f32_to_bits(c.range), vesk::f32_to_bits(c.cone)}), c.expected)
            << c.x << " " << c.z;
    }
    EXPECT_EQ(u32(ovl1_func_80138E44, {0u, b, 0u, 0u}), 0u);
}

TEST_F(AiUnitQueryTest, Labels) {
    active_objects({a, b, GameObj::of(2)});
    write_u16(b + GameObj::label, 7);
    write_u16(GameObj::of(2) + GameObj::label, 7);
    EXPECT_EQ(u32(ovl1_func_80138FE4, {0x10007u}), b);
    EXPECT_EQ(u32(ovl1_func_80138FA4, {7u}), read_u32(b + GameObj::node));
    EXPECT_EQ(u32(ovl1_func_80138FE4, {8u}), 0u);
    EXPECT_EQ(u32(ovl1_func_80138FA4, {8u}), 0u);
}

TEST_F(AiUnitQueryTest, SpawnTellsTheMissionScript) {
    const uint32_t script = 0x80471000, info = 0x80471100, made = GameObj::of(2);
    const uint32_t vt = fake_vtable("script", 8, 2);
    write_u32(script + 4, vt);
    fake(ovl1_func_80132E30, "current_script", 0, {}, script);
    fake(ovl1_func_8017BA04, "class_of", 1, {}, 0);
    fake(ovl1_func_8017BAD4, "create", 6, [this](uint8_t* r, CpuContext* c) {
        const uint32_t t = vesk::gc::reg_u32(c, vesk::reg::a1);
        log("at " + hex(vesk::ld_u32(r, t + 0x24)) + " " + hex(vesk::ld_u32(r, t + 0x2C)) + " x " +
            hex(vesk::ld_u32(r, t)));
        vesk::gc::set_reg(c, vesk::reg::v0, made);
    });
    for (uint32_t k = 0; k < 12; ++k) write_f32(0x80058738 + 4 * k, k % 4 == 0 ? 1.0f : 0.0f);
    const uint32_t pos = 0x80471200;
    vec(pos, 5, 6, 7);
    EXPECT_EQ(u32(ovl1_func_80138B04, {0x10033u, 2u, pos}), 0u); // unknown class
    EXPECT_EQ(trace(), (Lines{"class_of 33"}));
    set_result("class_of", info);
    take_trace();
    EXPECT_EQ(u32(ovl1_func_80138B04, {0x33u, 2u, pos}), made);
    const Lines t = trace();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[1].rfind("create " + hex(info) + " ", 0), 0u);
    EXPECT_EQ(t[1].substr(t[1].size() - 15), " 2 0 ffffffff 0");
    EXPECT_EQ(t[2], "at " + hex(vesk::f32_to_bits(5.0f)) + " " + hex(vesk::f32_to_bits(7.0f)) + " x " +
                        hex(vesk::f32_to_bits(1.0f)));
    EXPECT_EQ(t[4], "script.5 " + hex(script) + " " + hex(made));
    set_result("create", 0);
    behave("create", {});
    EXPECT_EQ(u32(ovl1_func_80138B04, {0x33u, 2u, pos}), 0u);
}

} // namespace
