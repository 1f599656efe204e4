#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using Points = std::vector<std::pair<float, float>>;

namespace {

class TaskRouteTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        t = task_record();
        write_f32(t + T::reach, 3.0f);
        set_time(100.0f);
    }
    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args = {}) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t read_s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    uint32_t route(const Points& p) {
        const uint32_t r = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {PathRec::size});
        vesk::gc::call(rdram, &ctx, ovl1_func_80132FFC, {r, 0u, static_cast<uint32_t>(p.size())});
        uint32_t a = read_u32(r + PathRec::points);
        for (auto [x, z] : p) {
            write_f32(a, x);
            write_f32(a + 4, z);
            a += 8;
        }
        write_u32(t + T::route, r);
        return r;
    }
    std::pair<float, float> point(uint32_t r, int32_t i) {
        const uint32_t a = read_u32(r + PathRec::points) + 8 * static_cast<uint32_t>(i);
        return {read_f32(a), read_f32(a + 4)};
    }
    uint32_t t = 0;
};

struct FollowCase {
    const char* name;
    int32_t index;
    float ux, uz;
    bool nearest; // an object at (nx, nz) with radius nr
    float nx, nz, nr;
    uint32_t blocked, clear;
    int32_t index_after;
    Lines calls; // blocked / clear
    bool shortcut;
};

TEST_F(TaskRouteTest, RouteFollowing) {
    const Points pts{{0.0f, 0.0f}, {0.0f, 10.0f}, {0.0f, 20.0f}, {0.0f, 30.0f}};
    const FollowCase cases[] = {
        {"reached", 1, 0.5f, 9.0f, false, 0, 0, 0, 0, 0, 2, {}, false},
        {"passed along the leg", 1, 5.0f, 12.0f, false, 0, 0, 0, 0, 0, 2, {}, false},
        {"first leg: no passed test", 0, 5.0f, 2.0f, false, 0, 0, 0, 0, 0, 0, {"blocked 0 0", "clear 5 2 0 10"}, false},
        {"inside the nearest object", 1, 5.0f, 5.0f, true, 1.0f, 10.0f, 2.0f, 0, 0, 2, {}, false},
        {"nearest object too small", 1, 5.0f, 5.0f, true, 5.0f, 10.0f, 2.0f, 0, 0, 1, {"blocked 0 10", "clear 5 5 0 20"}, false},
        {"blocked cell", 1, 5.0f, 5.0f, false, 0, 0, 0, 1, 0, 2, {"blocked 0 10"}, false},
        {"shortcut", 1, 5.0f, 5.0f, false, 0, 0, 0, 0, 1, 2, {"blocked 0 10", "clear 5 5 0 20"}, true},
        {"last leg", 3, 50.0f, 50.0f, false, 0, 0, 0, 1, 1, 3, {}, false},
    };
    const uint32_t near_obj = object(3, 8, {0.0f, 0.0f, 0.0f});
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t r = route(pts);
        write_s32(t + T::point, c.index);
        write_s32(t + T::point_mark, c.index);
        place(u, {c.ux, 7.0f, c.uz});
        uint32_t near = 0;
        if (c.nearest) {
            near = near_obj;
            place(near, {c.nx, 0.0f, c.nz});
            write_f32(near + GameObj::radius, c.nr);
        }
        write_u32(t + T::nearest, near);
        clear_result = c.clear;
        behave("blocked", [this, &c](uint8_t* m, CpuContext* x) {
            const uint32_t p = vesk::gc::reg_u32(x, vesk::reg::a0);
            char buf[64];
            std::snprintf(buf, sizeof buf, "blocked %g %g", ld_f32(m, p), ld_f32(m, p + 8));
            take_trace();
            log(buf);
            EXPECT_EQ(ld_f32(m, p + 4), 0.0f);
            x->r[vesk::reg::v0] = c.blocked;
        });
        take_trace();
        u32(ovl1_func_80155A9C, {t});
        EXPECT_EQ(trace_of({"blocked", "clear"}), c.calls);
        EXPECT_EQ(trace_of({"task.11"}), (Lines{"task.11 " + hex(t)}));
        EXPECT_EQ(read_s32(t + T::point), c.index_after);
        // An advance sets the mark to the new index, which the equal-mark rule then moves on.
        EXPECT_EQ(read_s32(t + T::point_mark), c.index_after + 1);
        const auto p = point(r, c.index);
        if (c.shortcut)
            EXPECT_EQ(p, std::make_pair(c.ux, c.uz));
        else
            EXPECT_EQ(p, pts[static_cast<size_t>(c.index)]);
    }
}

TEST_F(TaskRouteTest, OnePointPerCallAndAMarkAhead) {
    route({{0.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 2.0f}, {0.0f, 3.0f}});
    write_f32(t + T::reach, 30.0f); // every point within reach
    write_s32(t + T::point, 1);
    write_s32(t + T::point_mark, 1);
    u32(ovl1_func_80155A9C, {t});
    EXPECT_EQ(read_s32(t + T::point), 2);
    // The last leg: the mark already ahead stays.
    write_s32(t + T::point, 3);
    write_s32(t + T::point_mark, 5);
    u32(ovl1_func_80155A9C, {t});
    EXPECT_EQ(read_s32(t + T::point), 3);
    EXPECT_EQ(read_s32(t + T::point_mark), 5);
    EXPECT_EQ(calls_of("blocked"), 0);
}

TEST_F(TaskRouteTest, AnEmptyRouteIsTheLastLeg) {
    route({});
    write_s32(t + T::point, 0);
    write_s32(t + T::point_mark, 0);
    u32(ovl1_func_80155A9C, {t});
    EXPECT_EQ(read_s32(t + T::point), 0);
    EXPECT_EQ(read_s32(t + T::point_mark), 1);
    EXPECT_EQ(calls_of("task.11"), 1);
    EXPECT_EQ(calls_of("blocked"), 0);
}

// The desired velocity, step by step in single precision.
struct VelocityRef {
    float d4, d8, dc, e0, speed, last, cap;
    float vx, vz, radius, leg;
    void run(float px, float pz, float cx, float cz, float gx, float gz, bool is_last) {
        const float g2 = (px - gx) * (px - gx) + (pz - gz) * (pz - gz);
        const float g = g2 > d4 ? d8 : std::sqrt(g2);
        const float dx = cx - px, dz = cz - pz;
        float l = std::sqrt((dx * dx + 0.0f * 0.0f) + dz * dz);
        if (l == 0.0f) l = dc;
        const float k = e0 / l;
        float s = speed * g;
        if (is_last) s = s * last;
        vx = (dx * k) * s;
        vz = (dz * k) * s;
        radius = cap < l ? cap : l;
        leg = l;
    }
};

TEST_F(TaskRouteTest, DesiredVelocity) {
    VelocityRef ref{400.0f, 20.0f, 0.5f, 1.5f, 0.3f, 0.6f, 8.0f, 0, 0, 0, 0};
    floats(0x801178D4, {ref.d4, ref.d8, ref.dc, ref.e0});
    write_f32(0x801FB5B8, ref.speed);
    write_f32(0x801FB5B0, ref.last);
    write_f32(0x801FB5BC, ref.cap);
    struct Case {
        const char* name;
        float ux, uz, gx, gz;
        int32_t index;
    } cases[] = {
        {"near goal", 1.0f, 2.0f, 7.0f, 9.0f, 1},
        {"far goal: clamped distance", 1.0f, 2.0f, 70.0f, 90.0f, 1},
        {"on the point: L from the section", 3.0f, 4.0f, 7.0f, 9.0f, 1},
        {"last point: its factor", 1.0f, 2.0f, 7.0f, 9.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        route({{0.0f, 0.0f}, {3.0f, 4.0f}, {6.0f, 5.0f}});
        write_s32(t + T::point, c.index);
        place(u, {c.ux, 9.0f, c.uz});
        floats(t + T::goal, {c.gx, 1.0f, c.gz});
        const float cx = c.index == 1 ? 3.0f : 6.0f, cz = c.index == 1 ? 4.0f : 5.0f;
        ref.run(c.ux, c.uz, cx, cz, c.gx, c.gz, c.index == 2);
        uint32_t seen = 0;
        behave("avoid", [&](uint8_t* m, CpuContext* x) {
            const uint32_t sp = vesk::gc::reg_u32(x, vesk::reg::sp);
            EXPECT_F32_BITS(vesk::gc::reg_f32_bits(x, vesk::reg::a2), ref.radius);
            EXPECT_F32_BITS(vesk::gc::reg_f32_bits(x, vesk::reg::a3), cx);
            EXPECT_F32_BITS(bits_to_f32(ld_u32(m, sp + 0x14)), cz);
            seen = ld_u32(m, sp + 0x18);
            EXPECT_F32_BITS(ld_f32(m, seen), ref.vx);
            EXPECT_F32_BITS(ld_f32(m, seen + 8), ref.vz);
            st_f32(m, seen + 4, 0.25f); // the avoidance's adjustment reaches the output
        });
        behave("probe", [&](uint8_t* m, CpuContext* x) {
            const uint32_t sp = vesk::gc::reg_u32(x, vesk::reg::sp);
            EXPECT_F32_BITS(bits_to_f32(ld_u32(m, sp + 0x10)), ref.leg);
            EXPECT_EQ(ld_u32(m, sp + 0x14), seen);
        });
        const uint32_t out = 0x804F3000;
        u32(ovl1_func_801560B8, {out, t});
        EXPECT_F32_BITS(read_f32(out), ref.vx);
        EXPECT_F32_BITS(read_f32(out + 4), 0.25f);
        EXPECT_F32_BITS(read_f32(out + 8), ref.vz);
    }
}

TEST_F(TaskRouteTest, StuckCheck) {
    write_f32(0x801FB5CC, 1.0f);
    write_f32(0x80117BF0, 4.0f);
    write_f32(0x80117BF4, 2.0f);
    auto arm = [&](float deadline, vesk::Vec3 snap) {
        write_f32(t + T::deadline, deadline);
        vesk::st_vec3(rdram, t + T::snapshot, snap);
    };
    // A blocked cell: stuck at once, the window untouched.
    arm(150.0f, {0.0f, 0.0f, 0.0f});
    set_result("blocked", 1);
    EXPECT_EQ(u32(ovl1_func_801584C0, {t}), 1u);
    EXPECT_F32_BITS(read_f32(t + T::deadline), 150.0f);
    set_result("blocked", 0);
    // Inside the window (deadline + allowance later than now): 0, nothing taken.
    arm(99.5f, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(u32(ovl1_func_801584C0, {t}), 0u);
    EXPECT_F32_BITS(read_f32(t + T::deadline), 99.5f);
    // The window over: one verdict and a new snapshot.
    struct Case {
        vesk::Vec3 at;
        uint32_t stuck;
    } cases[] = {
        {{1.0f, 0.0f, 0.0f}, 1}, {{1.0f, 40.0f, 0.5f}, 1}, {{1.0f, 0.0f, 1.0f}, 0}, {{2.0f, 0.0f, 0.0f}, 0}};
    for (const Case& c : cases) {
        arm(99.0f, {0.0f, -30.0f, 0.0f});
        place(u, c.at);
        EXPECT_EQ(u32(ovl1_func_801584C0, {t}), c.stuck);
        EXPECT_F32_BITS(read_f32(t + T::deadline), 104.0f);
        EXPECT_F32_BITS(read_f32(t + T::snapshot + 4), c.at.y);
    }
}

TEST_F(TaskRouteTest, ReplanSetsTheGraceAndTheGoal) {
    write_f32(0x80117BFC, 6.0f);
    floats(t + T::goal, {10.0f, 5.0f, 20.0f});
    place(u, {1.0f, 2.0f, 3.0f});
    write_s32(t + T::point, 4);
    write_s32(t + T::point_mark, 5);
    planned = {{1.0f, 2.0f}, {30.0f, 40.0f}};
    u32(ovl1_func_80158608, {t});
    EXPECT_EQ(trace_of({"plan"}), (Lines{"plan " + hex(u) + " 41200000 41a00000"}));
    EXPECT_NE(read_u32(t + T::route), 0u);
    EXPECT_EQ(read_s32(t + T::point), 0);
    EXPECT_EQ(read_s32(t + T::point_mark), 0);
    EXPECT_F32_BITS(read_f32(t + T::deadline), 106.0f);
    EXPECT_F32_BITS(read_f32(t + T::snapshot + 8), 3.0f);
    EXPECT_F32_BITS(read_f32(t + T::goal), 30.0f);
    EXPECT_F32_BITS(read_f32(t + T::goal + 4), 0.0f);
    EXPECT_F32_BITS(read_f32(t + T::goal + 8), 40.0f);
    // A route without points keeps the goal.
    planned = {};
    floats(t + T::goal, {10.0f, 5.0f, 20.0f});
    u32(ovl1_func_80158608, {t});
    EXPECT_F32_BITS(read_f32(t + T::goal), 10.0f);
    EXPECT_F32_BITS(read_f32(t + T::goal + 4), 5.0f);
}

TEST_F(TaskRouteTest, DeleteRoute) {
    const uint32_t r = route({{1.0f, 2.0f}});
    const uint32_t pts = read_u32(r + PathRec::points);
    u32(ovl1_func_801585D0, {t});
    EXPECT_EQ(read_u32(t + T::route), 0u);
    EXPECT_TRUE(freed(r));
    EXPECT_TRUE(freed(pts));
    const size_t n = frees.size();
    u32(ovl1_func_801585D0, {t});
    EXPECT_EQ(frees.size(), n);
}

TEST_F(TaskRouteTest, SnapshotLeavesTheStatus) {
    write_f32(0x80117BF0, 2.5f);
    write_s32(t + T::status, 3);
    write_s32(t + T::request, 4);
    place(u, {4.0f, 5.0f, 6.0f});
    u32(ovl1_func_8015847C, {t});
    EXPECT_F32_BITS(read_f32(t + T::deadline), 102.5f);
    EXPECT_F32_BITS(read_f32(t + T::snapshot), 4.0f);
    EXPECT_F32_BITS(read_f32(t + T::snapshot + 4), 5.0f);
    EXPECT_EQ(read_s32(t + T::status), 3);
    EXPECT_EQ(read_s32(t + T::request), 4);
}

// Route-point steering, step by step.
struct SteerRef {
    float pitch_lo, pitch_hi, leg, leg0, side, side0, turn_lo, turn_hi, above, below, sharp, other;
    float turn, forward, lateral, pitch;
    static float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
    void run(vesk::Vec3 n, vesk::Vec3 x, vesk::Vec3 z, float dx, float dz, float lx, float lz, float gf, float gt,
             float gl) {
        pitch = clamp(-((n.x * z.x + n.y * z.y) + n.z * z.z), pitch_lo, pitch_hi);
        const float dl = std::sqrt(dx * dx + dz * dz);
        const float dk = dl != 0.0f ? leg / dl : leg0;
        dx = dx * dk;
        dz = dz * dk;
        const float sl = std::sqrt(x.x * x.x + x.z * x.z);
        const float sk = sl != 0.0f ? side / sl : side0;
        turn = clamp(gt * -(dx * (x.x * sk) + dz * (x.z * sk)), turn_lo, turn_hi);
        const float limit = turn > above || turn < below ? sharp : other;
        forward = clamp(lz * gf, -limit, limit);
        lateral = clamp(lx * gl, -limit, limit);
    }
};

TEST_F(TaskRouteTest, RoutePointSteering) {
    // The desired velocity: speed 1 toward the point, no avoidance.
    floats(0x801178D4, {1e9f, 0.0f, 1.0f, 1.0f});
    write_f32(0x801FB5B8, 1.0f);
    write_f32(0x801FB5B0, 1.0f);
    write_f32(0x801FB5BC, 100.0f);
    floats(t + T::forward_gain, {0.5f, 2.0f, 0.25f});
    const vesk::Vec3 x{0.6f, 0.0f, -0.8f}, y{0.0f, 1.0f, 0.0f}, z{0.8f, 0.0f, 0.6f};
    rows(u, x, y, z);
    normal = {0.6f, 0.8f, 0.0f};
    struct Case {
        const char* name;
        Points pts;
        int32_t index;
        float ux, uz;
        float turn_lo, turn_hi, above, below;
    } cases[] = {
        {"unit on point 0: fixed scale", {{2.0f, 3.0f}, {9.0f, 9.0f}}, 0, 2.0f, 3.0f, -0.8f, 0.8f, 0.3f, -0.3f},
        {"two equal points: fixed scale", {{2.0f, 3.0f}, {2.0f, 3.0f}, {9.0f, 9.0f}}, 1, 0.0f, 0.0f, -0.8f, 0.8f, 0.3f, -0.3f},
        {"turn exactly at the upper threshold", {{0.0f, 0.0f}, {-10.0f, 0.0f}}, 1, 0.0f, -4.0f, -0.8f, 0.3f, 0.3f, -0.3f},
        {"turn exactly at the lower threshold", {{0.0f, 0.0f}, {10.0f, 0.0f}}, 1, 0.0f, -4.0f, -0.3f, 0.8f, 0.3f, -0.3f},
        {"sharp turn: the first limit", {{0.0f, 0.0f}, {10.0f, 0.0f}}, 1, 0.0f, -4.0f, -0.8f, 0.8f, 0.3f, -0.3f},
        {"far point: thrust clamped", {{0.0f, 0.0f}, {0.0f, 500.0f}}, 1, 0.0f, -400.0f, -0.8f, 0.8f, 0.3f, -0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SteerRef ref{-0.5f, 0.5f, 1.0f, 0.5f, 1.0f, 0.25f, c.turn_lo, c.turn_hi, c.above, c.below, 0.125f, 0.75f,
                     0, 0, 0, 0};
        floats(0x801178A4, {ref.pitch_lo, ref.pitch_hi, ref.leg, ref.leg0, ref.side, ref.side0, ref.turn_lo,
                            ref.turn_hi, ref.above, ref.below, ref.sharp, ref.other});
        route(c.pts);
        write_s32(t + T::point, c.index);
        place(u, {c.ux, 1.0f, c.uz});
        floats(t + T::goal, {100.0f, 0.0f, 100.0f});
        write_u32(controls_at + 0xD4, 1);
        u32(ovl1_func_80155D2C, {t});
        // The desired velocity as stored, taken into the unit's frame.
        const vesk::Vec3 v = vesk::ld_vec3(rdram, t + T::velocity);
        const float lx = (v.x * x.x + v.y * x.y) + v.z * x.z, lz = (v.x * z.x + v.y * z.y) + v.z * z.z;
        const auto p = c.pts[static_cast<size_t>(c.index)];
        const auto b = c.index > 0 ? c.pts[static_cast<size_t>(c.index - 1)] : std::make_pair(c.ux, c.uz);
        ref.run(normal, x, z, p.first - b.first, p.second - b.second, lx, lz, 0.5f, 2.0f, 0.25f);
        EXPECT_F32_BITS(pitch(), ref.pitch);
        EXPECT_F32_BITS(turn(), ref.turn);
        EXPECT_F32_BITS(forward(), ref.forward);
        EXPECT_F32_BITS(lateral(), ref.lateral);
        EXPECT_EQ(flag(), 0);
        // The terrain query takes the position as words and the normal pointer at sp+0x10.
        const Lines q = trace_of({"terrain"});
        ASSERT_FALSE(q.empty());
        const std::string words = "terrain " + hex(f32_to_bits(c.ux)) + " 3f800000 " + hex(f32_to_bits(c.uz)) + " ";
        EXPECT_EQ(q.back().rfind(words, 0), 0u) << q.back();
        take_trace();
    }
}

TEST_F(TaskRouteTest, ThresholdCasesPickTheirLimits) {
    // The table above with its outcome spelled out: exactly at a threshold is the second limit.
    floats(0x801178D4, {1e9f, 0.0f, 1.0f, 1.0f});
    write_f32(0x801FB5B8, 1.0f);
    write_f32(0x801FB5B0, 1.0f);
    write_f32(0x801FB5BC, 100.0f);
    floats(t + T::forward_gain, {100.0f, 2.0f, 100.0f});
    floats(0x801178A4, {-0.5f, 0.5f, 1.0f, 0.5f, 1.0f, 0.25f, -0.8f, 0.3f, 0.3f, -0.3f, 0.125f, 0.75f});
    route({{0.0f, 0.0f}, {-10.0f, 0.0f}});
    write_s32(t + T::point, 1);
    place(u, {0.0f, 0.0f, -4.0f});
    u32(ovl1_func_80155D2C, {t});
    EXPECT_F32_BITS(turn(), 0.3f);
    EXPECT_F32_BITS(forward(), 0.75f);
    floats(0x801178A4 + 0x1C, {0.8f, 0.1f});
    u32(ovl1_func_80155D2C, {t});
    EXPECT_F32_BITS(turn(), 0.8f);
    EXPECT_F32_BITS(forward() < 0 ? -forward() : forward(), 0.125f);
}

TEST_F(TaskRouteTest, SteeringOnAnEmptyRouteAimsAtTheGoal) {
    floats(0x801178D4, {1e9f, 0.0f, 1.0f, 1.0f});
    write_f32(0x801FB5B8, 1.0f);
    write_f32(0x801FB5B0, 1.0f);
    write_f32(0x801FB5BC, 100.0f);
    floats(0x801178A4, {-0.5f, 0.5f, 1.0f, 0.5f, 1.0f, 0.25f, -0.8f, 0.8f, 0.3f, -0.3f, 0.125f, 0.75f});
    floats(t + T::forward_gain, {0.5f, 2.0f, 0.25f});
    route({});
    floats(t + T::goal, {10.0f, 0.0f, 0.0f});
    u32(ovl1_func_80155D2C, {t});
    // Goal on the unit's +X side: a turn toward it, finite thrust.
    EXPECT_F32_BITS(turn(), -0.8f);
    EXPECT_TRUE(std::isfinite(forward()));
    EXPECT_F32_BITS(read_f32(t + T::velocity), 10.0f);
}

} // namespace
