#include <cmath>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using vesk::Vec3;

namespace {

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The steering core, step by step.
struct CoreRef {
    float k[12];
    float turn, forward, lateral;
    void run(Vec3 v, Vec3 w, Vec3 x, Vec3 z, float gf, float gt, float gl) {
        const float dl = std::sqrt(w.x * w.x + w.z * w.z);
        const float dk = dl != 0.0f ? k[0] / dl : k[1];
        const float dx = w.x * dk, dz = w.z * dk;
        const float al = std::sqrt(x.x * x.x + x.z * x.z);
        const float ak = al != 0.0f ? k[2] / al : k[3];
        const float s = (x.x * ak) * dx + (x.z * ak) * dz, c = z.x * dx + z.z * dz;
        turn = c > 0.0f ? clampf(gt * -s, k[4], k[5]) : s > 0.0f ? k[6] : k[7];
        const float limit = turn > k[8] || turn < k[9] ? k[10] : k[11];
        const float lx = (v.x * x.x + v.y * x.y) + v.z * x.z;
        const float lz = (v.x * z.x + v.y * z.y) + v.z * z.z;
        forward = clampf(gf * lz, -limit, limit);
        lateral = clampf(gl * lx, -limit, limit);
    }
};

class TaskSteerTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        t = task_record();
        set_time(100.0f);
        floats(0x801179B4, {core.k[0], core.k[1], core.k[2], core.k[3], core.k[4], core.k[5], core.k[6], core.k[7],
                            core.k[8], core.k[9], core.k[10], core.k[11]});
        floats(t + T::forward_gain, {gf, gt, gl});
        rows(u, x, y, z);
    }
    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args = {}) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    // The velocity the avoidance was handed, as it was at the call.
    Vec3 avoid_saw() { return seen_v; }
    void watch_avoid(Vec3 push = {0, 0, 0}) {
        behave("avoid", [this, push](uint8_t* m, CpuContext* c) {
            const uint32_t v = ld_u32(m, vesk::gc::reg_u32(c, vesk::reg::sp) + 0x18);
            seen_v = vesk::ld_vec3(m, v);
            seen_g = {vesk::gc::reg_f32_bits(c, vesk::reg::a3), ld_f32(m, vesk::gc::reg_u32(c, vesk::reg::sp) + 0x10),
                      ld_f32(m, vesk::gc::reg_u32(c, vesk::reg::sp) + 0x14)};
            seen_r = vesk::gc::reg_f32_bits(c, vesk::reg::a2);
            vesk::st_vec3(m, v, {seen_v.x + push.x, seen_v.y + push.y, seen_v.z + push.z});
        });
    }
    CoreRef core{{1.0f, 0.5f, 1.0f, 0.25f, -1.0f, 1.0f, 0.9f, -0.9f, 0.5f, -0.5f, 0.2f, 0.6f}, 0, 0, 0};
    float gf = 0.5f, gt = 2.0f, gl = 0.25f;
    Vec3 x{0.6f, 0.0f, -0.8f}, y{0.0f, 1.0f, 0.0f}, z{0.8f, 0.0f, 0.6f};
    Vec3 seen_v{}, seen_g{};
    float seen_r = 0;
    uint32_t t = 0;
    static constexpr uint32_t vbuf = 0x804F3000, wbuf = 0x804F3010;
};

TEST_F(TaskSteerTest, SteeringCore) {
    struct Case {
        const char* name;
        Vec3 v, w;
    } cases[] = {
        {"ahead, turn clamped", {0.5f, 0.0f, 3.0f}, {1.0f, 0.0f, 1.0f}},
        {"ahead, small turn: second limit", {0.5f, 0.0f, 3.0f}, {0.85f, 0.0f, 0.65f}},
        {"ahead, turn beyond the threshold: first limit", {-4.0f, 1.0f, 9.0f}, {0.7f, 0.0f, 0.9f}},
        {"behind on the +X side", {0.0f, 0.0f, -2.0f}, {-0.2f, 0.0f, -1.4f}},
        {"behind on the other side", {0.0f, 0.0f, -2.0f}, {-1.4f, 0.0f, 0.2f}},
        {"zero direction", {1.0f, 2.0f, 3.0f}, {0.0f, 5.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesk::st_vec3(rdram, vbuf, c.v);
        vesk::st_vec3(rdram, wbuf, c.w);
        write_u32(controls_at + 0xD4, 1);
        u32(ovl1_func_801572E4, {t, vbuf, wbuf});
        core.run(c.v, c.w, x, z, gf, gt, gl);
        EXPECT_F32_BITS(turn(), core.turn);
        EXPECT_F32_BITS(forward(), core.forward);
        EXPECT_F32_BITS(lateral(), core.lateral);
        EXPECT_EQ(flag(), 0);
        EXPECT_F32_BITS(read_f32(t + T::velocity + 8), c.v.z);
        EXPECT_F32_BITS(read_f32(t + T::facing + 4), c.w.y);
    }
    // The outcomes the table relies on, spelled out.
    vesk::st_vec3(rdram, wbuf, {-0.2f, 0.0f, -1.4f}); // behind, on the unit's +X side
    u32(ovl1_func_801572E4, {t, vbuf, wbuf});
    EXPECT_F32_BITS(turn(), 0.9f);
    vesk::st_vec3(rdram, wbuf, {-1.4f, 0.0f, 0.2f});
    u32(ovl1_func_801572E4, {t, vbuf, wbuf});
    EXPECT_F32_BITS(turn(), -0.9f);
    vesk::st_vec3(rdram, wbuf, {0.0f, 0.0f, 0.0f});
    u32(ovl1_func_801572E4, {t, vbuf, wbuf});
    EXPECT_F32_BITS(turn(), -0.9f);
}

TEST_F(TaskSteerTest, HoldAndFaceTurnsOnlyWhenTheUnitSaysSo) {
    floats(0x80117980, {-0.3f, 0.3f, 6.0f, 0.5f, 0.5f, -1.0f, 1.0f});
    floats(t + T::aim_dir, {0.1f, 0.4f, 0.9f});
    write_f32(t + T::pitch, 0.2f);
    floats(controls_at + 0xC4, {9.0f, 9.0f, 9.0f, 9.0f});
    write_u32(controls_at + 0xD4, 1);
    write_u32(u + 0x1A0, 1);
    u32(ovl1_func_80156D40, {t});
    EXPECT_F32_BITS(turn(), clampf(2.0f * -0.1f, -0.3f, 0.3f));
    EXPECT_F32_BITS(forward(), 0.0f);
    EXPECT_F32_BITS(lateral(), 0.0f);
    EXPECT_EQ(flag(), 0);
    const float p = clampf(0.2f + 0.5f * 0.4f, -1.0f, 1.0f);
    EXPECT_F32_BITS(read_f32(t + T::pitch), p);
    EXPECT_F32_BITS(pitch(), p);
    EXPECT_EQ(calls_of("avoid"), 0);
    // Without the word: avoidance around the unit, then the core toward the aim.
    write_u32(u + 0x1A0, 0);
    place(u, {1.0f, 2.0f, 3.0f});
    watch_avoid({0.0f, 0.0f, 4.0f});
    u32(ovl1_func_80156D40, {t});
    EXPECT_EQ(seen_v.x, 0.0f);
    EXPECT_EQ(seen_v.z, 0.0f);
    EXPECT_F32_BITS(seen_r, 6.0f);
    EXPECT_F32_BITS(seen_g.z, 3.0f);
    const Vec3 a{0.1f, 0.4f, 0.9f};
    const Vec3 w{(a.x * x.x + a.y * y.x) + a.z * z.x, (a.x * x.y + a.y * y.y) + a.z * z.y,
                 (a.x * x.z + a.y * y.z) + a.z * z.z};
    core.run({0.0f, 0.0f, 4.0f}, w, x, z, gf, gt, gl);
    EXPECT_F32_BITS(turn(), core.turn);
    EXPECT_F32_BITS(forward(), core.forward); // fast enough: kept
    // Slower than the section float: thrust off, turn kept.
    watch_avoid({0.0f, 0.0f, 0.25f});
    u32(ovl1_func_80156D40, {t});
    EXPECT_F32_BITS(forward(), 0.0f);
    EXPECT_F32_BITS(lateral(), 0.0f);
    EXPECT_F32_BITS(turn(), core.turn);
}

TEST_F(TaskSteerTest, CloseToStandOffBacksAwayFromANearTarget) {
    floats(0x8011799C, {5.0f, 0.01f, 1.0f, -1.0f, 1.0f});
    rows(u, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    floats(t + T::aim_point, {0.0f, 0.0f, 3.0f});
    floats(t + T::aim_dir, {0.0f, 0.0f, 1.0f});
    write_f32(t + T::standoff, 10.0f);
    place(u, {2.0f, 0.0f, 2.0f});
    watch_avoid();
    u32(ovl1_func_80156F3C, {t});
    EXPECT_F32_BITS(seen_v.z, -7.0f);
    EXPECT_F32_BITS(seen_g.z, -5.0f);
    EXPECT_F32_BITS(seen_r, 5.0f);
    EXPECT_LT(forward(), 0.0f);
    // Farther than the stand-off: toward it.
    write_f32(t + T::aim_point + 8, 13.0f);
    u32(ovl1_func_80156F3C, {t});
    EXPECT_F32_BITS(seen_v.z, 3.0f);
}

TEST_F(TaskSteerTest, SteerAtAnAngleMixesTheRows) {
    write_f32(0x801179B0, 8.0f);
    fake(func_80032720, "sincos", 2, [](uint8_t* m, CpuContext* c) {
        const uint32_t out = vesk::gc::reg_u32(c, vesk::reg::a0);
        st_f32(m, out, 0.6f);
        st_f32(m, out + 4, 0.8f);
    });
    watch_avoid();
    u32(ovl1_func_80157108, {t, f32_to_bits(0.25f)});
    EXPECT_EQ(trace_of({"sincos"}).at(0).substr(trace_of({"sincos"}).at(0).rfind(' ') + 1), "3e800000");
    const Vec3 w{x.x * 0.6f + z.x * 0.8f, x.y * 0.6f + z.y * 0.8f, x.z * 0.6f + z.z * 0.8f};
    EXPECT_F32_BITS(seen_v.x, w.x * 8.0f);
    EXPECT_F32_BITS(seen_v.z, w.z * 8.0f);
    EXPECT_F32_BITS(seen_g.x, 0.0f + w.x * 8.0f);
    EXPECT_F32_BITS(read_f32(t + T::facing + 8), w.z);
}

TEST_F(TaskSteerTest, OrbitReadsItsAngleTableAndReplacesAFastForward) {
    band = 2;
    sector_a = 1;
    sector_b = 3;
    write_f32(0x801BEA4C, 0.5f);
    write_f32(0x801179B0, 8.0f);
    floats(0x80117BE0, {0.1f, 0.7f, -0.2f, 0.2f});
    floats(t + T::aim_dir, {0.0f, 0.5f, 1.0f});
    write_f32(t + T::pitch, 0.1f);
    fake(func_80032720, "sincos", 2, [](uint8_t* m, CpuContext* c) {
        const uint32_t out = vesk::gc::reg_u32(c, vesk::reg::a0);
        st_f32(m, out, 0.0f);
        st_f32(m, out + 4, 1.0f);
    });
    floats(t + T::forward_gain, {100.0f, 2.0f, 0.25f});
    rows(u, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    u32(ovl1_func_80158378, {t});
    EXPECT_EQ(trace_of({"classify"}).size(), 1u);
    EXPECT_EQ(trace_of({"sincos"}).at(0).substr(trace_of({"sincos"}).at(0).rfind(' ') + 1), "3f000000");
    EXPECT_EQ(read_u32(t + T::ignore), target);
    // The core's forward (its limit 0.6) is above 0.1: replaced by 0.7, not clamped.
    EXPECT_F32_BITS(forward(), 0.7f);
    EXPECT_F32_BITS(read_f32(t + T::pitch), 0.2f);
    EXPECT_F32_BITS(pitch(), 0.2f);
    // At or below the bound it stays.
    floats(0x80117BE0, {0.6f});
    u32(ovl1_func_80158378, {t});
    EXPECT_F32_BITS(forward(), 0.6f);
}

TEST_F(TaskSteerTest, FleeSetsTheFlagOnlyOnExactEquality) {
    floats(0x801179E4, {1.0f, 8.0f, 0.6f});
    floats(t + T::forward_gain, {100.0f, 2.0f, 0.25f});
    rows(u, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    place(target, {0.0f, 0.0f, -20.0f});
    watch_avoid();
    u32(ovl1_func_801575FC, {t});
    EXPECT_F32_BITS(seen_v.z, 8.0f); // away from the target
    EXPECT_F32_BITS(forward(), 0.6f);
    EXPECT_EQ(flag(), 1);
    write_f32(0x801179EC, 0.59999996f);
    u32(ovl1_func_801575FC, {t});
    EXPECT_EQ(flag(), 0);
}

TEST_F(TaskSteerTest, FleeOnTheTargetsPositionGoesStraightAhead) {
    floats(0x801179E4, {1.0f, 8.0f, 0.6f});
    place(target, {0.0f, 0.0f, 0.0f});
    watch_avoid();
    u32(ovl1_func_801575FC, {t});
    EXPECT_F32_BITS(seen_v.x, z.x * 8.0f);
    EXPECT_F32_BITS(seen_v.z, z.z * 8.0f);
    EXPECT_F32_BITS(read_f32(t + T::facing), z.x);
    EXPECT_TRUE(std::isfinite(turn()));
    EXPECT_TRUE(std::isfinite(forward()));
}

TEST_F(TaskSteerTest, Brake) {
    const float k[] = {1.0f, 0.5f, -0.4f, 0.4f, 0.25f, -0.3f, 0.3f, -0.7f, 0.7f};
    floats(0x801178E4, {k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8]});
    write_f32(u + 0xB4, 0.5f);
    write_f32(controls_at + 0xC8, 0.125f);
    // Slow: no thrust, the turn still counters the turn rate.
    write_f32(u + GameObj::speed, 0.5f);
    floats(controls_at + 0xCC, {3.0f, 3.0f});
    u32(ovl1_func_801562F4, {t});
    EXPECT_F32_BITS(forward(), 0.0f);
    EXPECT_F32_BITS(lateral(), 0.0f);
    EXPECT_F32_BITS(turn(), -0.5f);
    EXPECT_F32_BITS(pitch(), 0.125f);
    EXPECT_EQ(flag(), 0);
    // Fast: thrust against the velocity.
    write_f32(u + GameObj::speed, 2.0f);
    const Vec3 v{0.3f, 0.1f, 0.5f};
    vesk::st_vec3(rdram, u + GameObj::velocity, v);
    write_f32(u + 0xB4, -2.0f);
    u32(ovl1_func_801562F4, {t});
    EXPECT_F32_BITS(forward(), clampf(k[1] * -((v.x * z.x + v.y * z.y) + v.z * z.z), k[2], k[3]));
    EXPECT_F32_BITS(lateral(), clampf(k[4] * -((v.x * x.x + v.y * x.y) + v.z * x.z), k[5], k[6]));
    EXPECT_F32_BITS(turn(), 0.7f);
}

class TaskFormationTest : public TaskSteerTest {
protected:
    void SetUp() override {
        TaskSteerTest::SetUp();
        floats(0x801179F0, {1.0f, 0.05f, 0.75f, -0.5f, 0.5f, 1.0f, 25.0f, 2.0f, 0.5f, 0.25f, -0.8f, 0.8f, -0.6f,
                            0.6f, 0.8f});
        rows(u, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        place(target, {0.0f, 0.0f, 20.0f});
        floats(t + T::offset_x, {0.0f, -5.0f});
        floats(t + T::forward_gain, {0.5f, 2.0f, 0.25f});
        write_u32(t + T::nearest, 0);
    }
};

TEST_F(TaskFormationTest, AtItsPointBehindAStoppedTargetItArrivesThenRests) {
    place(u, {0.0f, 0.0f, 15.0f}); // on the formation point: d = 0
    u32(ovl1_func_801577A8, {t});
    EXPECT_EQ(trace_of({"unit1.38"}), (Lines{"unit1.38 " + hex(u) + " 0 3f800000"}));
    for (int i = 0; i < 3; ++i) EXPECT_F32_BITS(read_f32(t + T::velocity + 4 * i), 0.0f);
    EXPECT_F32_BITS(read_f32(t + T::settled), 100.0f);
    EXPECT_F32_BITS(read_f32(t + T::deadline), 100.5f);
    EXPECT_F32_BITS(read_f32(t + T::snapshot + 8), 15.0f);
    EXPECT_F32_BITS(forward(), 0.0f);
    EXPECT_EQ(flag(), 0);
    // The next frames rest while every command stays small.
    take_trace();
    set_time(100.5f);
    floats(controls_at + 0xC4, {0.01f, 0.02f, -0.03f, 0.04f});
    u32(ovl1_func_801577A8, {t});
    EXPECT_EQ(trace(), Lines{});
    EXPECT_F32_BITS(turn(), 0.0f);
    EXPECT_F32_BITS(pitch(), 0.0f);
    EXPECT_F32_BITS(lateral(), 0.0f);
    EXPECT_F32_BITS(forward(), 0.0f);
    EXPECT_F32_BITS(read_f32(t + T::deadline), 101.25f);
    // A command that is not small ends the rest for that frame.
    write_f32(controls_at + 0xC4, 0.05f);
    u32(ovl1_func_801577A8, {t});
    EXPECT_EQ(calls_of("terrain"), 2);
}

TEST_F(TaskFormationTest, VelocityWithAndWithoutTheNeighboursPush) {
    const Vec3 p{3.0f, 1.0f, 11.0f};
    place(u, p);
    const Vec3 g{0.0f, 0.0f, 15.0f};
    const Vec3 dv{g.x - p.x, g.y - p.y, g.z - p.z};
    const float d = std::sqrt((dv.x * dv.x + dv.y * dv.y) + dv.z * dv.z);
    const float k = 1.0f / d;
    const Vec3 base{(dv.x * k) * d, (dv.y * k) * d, (dv.z * k) * d};
    // A neighbour on the unit's own spot gives no push.
    const uint32_t n = object(3, 8, p);
    write_u32(t + T::nearest, n);
    u32(ovl1_func_801577A8, {t});
    EXPECT_F32_BITS(read_f32(t + T::velocity), base.x);
    EXPECT_F32_BITS(read_f32(t + T::velocity + 8), base.z);
    // One at distance 2 pushes with the inverse square.
    place(n, {3.0f, 1.0f, 13.0f});
    u32(ovl1_func_801577A8, {t});
    const Vec3 e{0.0f, 0.0f, -2.0f};
    const float e2 = (e.x * e.x + e.y * e.y) + e.z * e.z;
    const float ek = 1.0f / std::sqrt(e2), push = 1.0f / (e2 * 2.0f);
    EXPECT_F32_BITS(read_f32(t + T::velocity), base.x + (e.x * ek) * push);
    EXPECT_F32_BITS(read_f32(t + T::velocity + 8), base.z + (e.z * ek) * push);
    const Lines probe = trace_of({"probe"});
    EXPECT_EQ(probe.back(), "probe " + hex(u) + " 0 0 41700000 " + hex(f32_to_bits(d)) + " " + hex(t + T::velocity));
}

TEST_F(TaskFormationTest, AMovingTargetNeverOpensTheRestWindow) {
    place(u, {0.0f, 0.0f, 15.0f});
    write_f32(target + GameObj::speed, 3.0f);
    floats(target + GameObj::velocity, {1.0f, 0.0f, 2.0f});
    u32(ovl1_func_801577A8, {t});
    EXPECT_EQ(trace_of({"unit1.38"}), (Lines{"unit1.38 " + hex(u) + " 3f800000 40000000"}));
    EXPECT_F32_BITS(read_f32(t + T::settled), 0.0f);
    set_time(100.1f);
    u32(ovl1_func_801577A8, {t});
    EXPECT_EQ(calls_of("terrain"), 2);
}

TEST_F(TaskFormationTest, TheFlagFollowsTheForwardExactly) {
    place(u, {0.0f, 0.0f, 5.0f}); // 10 behind its point: forward clamped to 0.8
    u32(ovl1_func_801577A8, {t});
    EXPECT_F32_BITS(forward(), 0.8f);
    EXPECT_EQ(flag(), 1);
    write_f32(0x80117A28, 0.79999995f);
    u32(ovl1_func_801577A8, {t});
    EXPECT_EQ(flag(), 0);
}

} // namespace
