#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using SC = StateController;

namespace {

constexpr uint32_t lof_vtable = 0x80112164;

class LineOfFireTaskTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        // Aim limit 0.125; target moved beyond 3, near the goal within 1.
        floats(0x80112158, {0.125f, 9.0f, 1.0f});
        map(0x8013DA50, ovl1_func_8013DA50);
        map(0x8013DA04, ovl1_func_8013DA04);
        map(0x8013D750, ovl1_func_8013D750);
        set_slot(lof_vtable, 8, 0x8013DA50);
        set_slot(lof_vtable, 9, 0x8013DA04);
        set_slot(lof_vtable, 10, 0x8013D750);
        fake_motion_steps();
        fake(ovl1_func_80134D80, "nearest_live", 2, {}, 0x1234);
        fake(ovl1_func_80170240, "allied", 2);
        fake(ovl1_func_80156908, "aim", 1, [this](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, in_line);
        });
        fake(ovl1_func_80156F3C, "steer", 1, [this](uint8_t* r, CpuContext*) {
            if (steer_clears) vesk::st_u32(r, t + T::wordA4, 0);
        });
        fake(ovl1_func_801339E0, "friendly", 3);
        fake(ovl1_func_80156B74, "trigger", 1);
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013DB2C, {t, u, target}), t);
        take_trace();
    }
    Lines update() {
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_801558B0, {t});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string name = l.substr(0, l.find(' '));
            if (name == "pick" || name == "nearest_live" || name == "allied") continue;
            out.push_back(name);
        }
        return out;
    }
    int32_t status() { return static_cast<int32_t>(read_u32(t + T::status)); }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    void put(int32_t s) {
        write_u32(t + T::status, static_cast<uint32_t>(s));
        write_u32(t + T::request, 0xFFFFFFFFu);
    }

    uint32_t t = 0, in_line = 1;
    bool steer_clears = false;
};

TEST_F(LineOfFireTaskTest, ATargetAlreadyInLineIsFiredOnInTheFirstUpdate) {
    EXPECT_EQ(read_u32(t + T::vtable), lof_vtable);
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(request(), 5);
    write_u32(t + T::aim_dist2, 0x41200000); // 10
    EXPECT_EQ(update(), (Lines{"aim", "steer", "friendly", "trigger"}));
    EXPECT_EQ(status(), 5);
    EXPECT_EQ(trace_of({"friendly"}), Lines{"friendly " + hex(u) + " 41200000 3e99999a"});
    EXPECT_EQ(read_u32(t + T::wordA4), 1u);
    EXPECT_EQ(read_u32(t + T::target_obj), target);
    EXPECT_EQ(read_u32(t + T::nearest), 0x1234u);
    // The line lost: back to the approach, the goal at the target.
    in_line = 0;
    place(target, {1.0f, 2.0f, 30.0f});
    EXPECT_EQ(update(), (Lines{"aim"}));
    EXPECT_EQ(request(), 2);
    EXPECT_EQ(read_u32(t + T::wordA4), 0u);
    EXPECT_F32_BITS(read_f32(t + T::goal + 8), 30.0f);
    EXPECT_EQ(update(), (Lines{"replan", "aim", "stuck", "follow"}));
    EXPECT_EQ(status(), 2);
    in_line = 3;
    EXPECT_EQ(update(), (Lines{"aim"}));
    EXPECT_EQ(request(), 5);
    EXPECT_EQ(update(), (Lines{"unroute", "aim", "steer", "friendly", "trigger"}));
    EXPECT_EQ(read_u32(t + T::wordA4), 3u);
}

TEST_F(LineOfFireTaskTest, OnlyAFriendlyCheckOfExactlyOneBlocksTheTrigger) {
    put(5);
    for (uint32_t answer : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(answer);
        set_result("friendly", answer);
        const Lines got = update();
        EXPECT_EQ(got, answer == 1 ? (Lines{"aim", "steer", "friendly"}) : (Lines{"aim", "steer", "friendly", "trigger"}));
    }
    // The steering may clear the result: no check, no trigger.
    steer_clears = true;
    set_result("friendly", 0);
    EXPECT_EQ(update(), (Lines{"aim", "steer"}));
}

TEST_F(LineOfFireTaskTest, LossAllianceOrNoWeaponsEndTheTask) {
    put(5);
    set_result("allied", 1);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 13);
    set_result("allied", 0);
    put(5);
    write_u32(u + GameObj::weapons, 0);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 13);
    write_u32(u + GameObj::weapons, weapons_at);
    put(5);
    write_u32(target + GameObj::serial, 77);
    EXPECT_EQ(update(), Lines{});
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
}

TEST_F(LineOfFireTaskTest, TheWideWeaponSelectionWidensTheAimLimits) {
    for (uint32_t sel : {3u, 4u, 9u}) {
        SCOPED_TRACE(sel);
        put(5);
        write_f32(t + T::tolerance_h, 0.5f);
        write_f32(t + T::tolerance_v, 0.5f);
        write_u32(u + GameObj::mount_mask, sel);
        update();
        EXPECT_F32_BITS(read_f32(t + T::tolerance_h), sel >= 4 ? 0.125f : 0.5f);
        EXPECT_F32_BITS(read_f32(t + T::tolerance_v), sel >= 4 ? 0.125f : 0.5f);
    }
}

TEST_F(LineOfFireTaskTest, ApproachStuckOrRefresh) {
    in_line = 0;
    struct Case {
        uint32_t stuck;
        float target_z, unit_z;
        Lines calls;
        int32_t request;
    } cases[] = {{1, 20.0f, 0.0f, {"aim", "stuck"}, 3},
                 {0, 20.0f, 0.0f, {"aim", "stuck", "follow"}, -1},
                 {0, 23.5f, 0.0f, {"aim", "stuck"}, 2},
                 {0, 20.0f, 19.5f, {"aim", "stuck"}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_z + c.unit_z);
        put(2);
        floats(t + T::goal, {0.0f, 0.0f, 20.0f});
        set_result("stuck", c.stuck);
        place(target, {0.0f, 0.0f, c.target_z});
        place(u, {0.0f, 0.0f, c.unit_z});
        EXPECT_EQ(update(), c.calls);
        EXPECT_EQ(request(), c.request);
    }
    // Unstick: the obstacle handling; its enter and leave.
    put(3);
    EXPECT_EQ(update(), (Lines{"evade"}));
    write_u32(t + T::request, 2);
    EXPECT_EQ(update().front(), "snapshot");
    write_u32(t + T::request, 3);
    EXPECT_EQ(update(), (Lines{"unroute", "clear_evasion", "evade"}));
    // The destructor leaves the status.
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013DADC, {t, 3u});
    EXPECT_EQ(trace_of({"snapshot"}).size(), 1u);
    EXPECT_TRUE(freed(t));
}

// A sentry controller of class 34 on unit 0 (serial 5).
class AiSentryTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        fake(ovl1_func_8013F9EC, "trc.ctor", 1, [](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0));
        });
        fake(ovl1_func_80170358, "resolve", 1, [this](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0) == handle(3) ? th : 0);
        });
        fake(ovl1_func_80134214, "survey", 2, [this](uint8_t* r, CpuContext* c) {
            survey_radius = vesk::ld_f32(r, vesk::gc::reg_u32(c, vesk::reg::a1));
            vesk::gc::set_reg(c, vesk::reg::v0, found);
        });
        write_f32(0x80112740, 100.0f);
        write_f32(0x80112744, 400.0f);
        write_f32(0x80112748, 2.0f);
        write_f32(0x8011274C, 3.0f);
        for (uint32_t i = 0; i < 256; ++i) write_f32(0x800B8CE0 + 4 * i, 0.25f * static_cast<float>(i % 4));
        u = unit(0, 5);
        th = unit(3, 9);
        o = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013DC60, {});
        write_u32(o + SC::unit, u);
        take_trace();
    }
    uint32_t veto() { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013DED0, {o}); }
    void setup(int32_t state, int32_t saved, uint32_t active) {
        write_u32(o + SC::state, static_cast<uint32_t>(state));
        write_u32(o + SC::requested, 0);
        write_u32(o + SC::word24, static_cast<uint32_t>(saved));
        write_u32(o + SC::target, 0x111);
        write_u32(o + SC::handle2, 0x222);
        write_u32(u + 0x1E0, active);
    }

    uint32_t u = 0, th = 0, o = 0, found = 0;
    float survey_radius = 0.0f;
};

TEST_F(AiSentryTest, TheVetosSaveParkAndResume) {
    write_f32(o + SC::value2c, 1000.0f); // no search now
    struct Case {
        int32_t state, saved;
        uint32_t active;
        uint32_t v0;
        int32_t requested;
        uint32_t target, saved_target;
        int32_t saved_after;
    } cases[] = {
        {3, 4, 1, 1, 4, 0x222, 0x222, 0},     // idle with a state saved: resume
        {3, 4, 0, 1, 4, 0x222, 0x222, 0},
        {16, 0, 1, 1, 0, 0x222, 0x222, 0},    // parked, active again, nothing saved: state 0, target from +0x28
        {16, 6, 1, 1, 6, 0x222, 0x222, 0},
        {16, 6, 0, 0, 0, 0x111, 0x222, 6},    // parked stays parked
        {5, 0, 0, 1, 16, 0x111, 0x111, 5},    // inactive: saved and parked
        {5, 8, 0, 1, 8, 0x222, 0x222, 0},     // inactive with one saved: resumed
        {3, 0, 0, 1, 16, 0x111, 0x111, 3},
        {5, 0, 1, 0, 0, 0x111, 0x222, 0},     // active, waiting for the search
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 100 + c.saved * 10 + static_cast<int32_t>(c.active));
        setup(c.state, c.saved, c.active);
        EXPECT_EQ(veto(), c.v0);
        EXPECT_EQ(static_cast<int32_t>(read_u32(o + SC::requested)), c.requested);
        EXPECT_EQ(read_u32(o + SC::target), c.target);
        EXPECT_EQ(read_u32(o + SC::handle2), c.saved_target);
        EXPECT_EQ(static_cast<int32_t>(read_u32(o + SC::word24)), c.saved_after);
    }
}

TEST_F(AiSentryTest, TheAttackEndsWhenTheTargetDiesOrLeaves) {
    write_f32(th + GameObj::x, 6.0f);
    write_f32(th + GameObj::z, 8.0f); // 100 away squared: not beyond
    setup(7, 3, 1);
    write_u32(o + SC::target, handle(3));
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(read_u32(o + SC::requested), 0u);
    write_f32(th + GameObj::z, 8.01f);
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(read_u32(o + SC::requested), 3u);
    EXPECT_EQ(read_u32(o + SC::target), 0x222u);
    // Gone with nothing saved: no state, the target from +0x28, still v0 = 1.
    setup(7, 0, 1);
    write_u32(o + SC::target, handle(4));
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(read_u32(o + SC::requested), 0u);
    EXPECT_EQ(read_u32(o + SC::target), 0x222u);
}

TEST_F(AiSentryTest, TheSearchIntervalStartsOnlyAfterAnEmptySearch) {
    random_index(6);
    setup(3, 0, 1);
    write_f32(o + SC::value2c, 100.0f); // not below: search now
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(trace_of({"survey"}).size(), 1u);
    EXPECT_EQ(survey_radius, 400.0f);
    EXPECT_EQ(read_u32(0x800589A0), 7u);
    // 100 + 3 + 2 x table[7] (0.75).
    EXPECT_F32_BITS(read_f32(o + SC::value2c), (100.0f + 3.0f) + 2.0f * 0.75f);
    take_trace();
    set_time(104.0f);
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(trace_of({"survey"}), Lines{});
    // The index wraps at 256.
    random_index(255);
    set_time(105.0f);
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(read_u32(0x800589A0), 0u);
    EXPECT_F32_BITS(read_f32(o + SC::value2c), (105.0f + 3.0f) + 2.0f * 0.0f);
    // A found threat is attacked at once; the interval is left alone.
    found = th;
    set_time(200.0f);
    write_f32(o + SC::value2c, 150.0f);
    setup(4, 0, 1);
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(read_u32(o + SC::requested), 7u);
    EXPECT_EQ(read_u32(o + SC::word24), 4u);
    EXPECT_EQ(read_u32(o + SC::handle2), 0x111u);
    EXPECT_EQ(read_u32(o + SC::target), handle(3));
    EXPECT_EQ(read_f32(o + SC::value2c), 150.0f);
    EXPECT_EQ(read_u32(0x800589A0), 0u);
}

TEST_F(AiSentryTest, InterruptTests) {
    write_u32(o + 0x68, th);
    write_f32(o + 0x6C, 25.0f);
    write_f32(th + GameObj::x, 3.0f);
    write_f32(th + GameObj::z, 3.9f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013D540, {o, 3u}), 1u);
    write_f32(th + GameObj::z, 4.0f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013D540, {o, 3u}), 0u);
    for (uint32_t s : {0u, 2u, 5u, 7u, 11u, 12u, 16u})
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013D540, {o, s}), 0u) << s;

    // State 4: the line of sight from the unit's attachment point.
    const uint32_t entry_u = 0x80478000, entry_t = 0x80478100;
    const uint32_t node_u = scene_node(0, u, 3), node_t = scene_node(3, th, 2);
    write_u32(u + GameObj::entry, entry_u);
    write_u32(entry_u, node_u);
    write_u32(th + GameObj::entry, entry_t);
    write_u32(entry_t, node_t);
    write_u32(th + GameObj::node, node_t);
    write_f32(node_t + 0x3C, 10.0f);
    write_f32(node_t + 0x40, 20.0f);
    write_f32(node_t + 0x44, 30.0f);
    write_f32(0x80112154, 0.5f);
    fake(ovl1_func_8012948C, "world", 3, [](uint8_t* r, CpuContext* c) {
        // The node's address as its position, to tell the two apart.
        const float n = static_cast<float>(vesk::gc::reg_u32(c, vesk::reg::a1) & 0xFFFF);
        vesk::st_vec3(r, vesk::gc::reg_u32(c, vesk::reg::a0) + 0x24, {n, 1.0f, 2.0f});
    });
    fake(ovl1_func_80126350, "attach", 2, [](uint8_t* r, CpuContext* c) {
        const uint32_t m = vesk::gc::reg_u32(c, vesk::reg::a0);
        vesk::st_f32(r, m + 0x28, vesk::ld_f32(r, m + 0x28) + 1.0f);
    });
    vesk::Vec3 seen_from{}, seen_d{};
    float seen_k = 0.0f;
    uint32_t cut = 0;
    fake(ovl1_func_8012D140, "segment", 4, [&](uint8_t* r, CpuContext* c) {
        seen_from = vesk::ld_vec3(r, vesk::gc::reg_u32(c, vesk::reg::a0));
        seen_d = vesk::ld_vec3(r, vesk::gc::reg_u32(c, vesk::reg::a1));
        seen_k = vesk::ld_f32(r, vesk::gc::reg_u32(c, vesk::reg::a2));
        vesk::gc::set_reg(c, vesk::reg::v0, cut);
    });
    const float nu = static_cast<float>(node_u & 0xFFFF), nt = static_cast<float>(node_t & 0xFFFF);
    struct Case {
        int32_t kind;
        uint32_t cut;
        vesk::Vec3 to;
        uint32_t v0;
    } cases[] = {{2, 0, {10.0f, 20.0f, 30.0f}, 1}, {2, 5, {10.0f, 20.0f, 30.0f}, 0},
                 {1, 0, {nt, 2.0f, 2.0f}, 1}, {6, 1, {nt, 2.0f, 2.0f}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + static_cast<int32_t>(c.cut));
        cut = c.cut;
        write_u32(node_t + 0x54, static_cast<uint32_t>(c.kind));
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013D540, {o, 4u}), c.v0);
        EXPECT_F32_BITS(seen_from.x, nu);
        EXPECT_F32_BITS(seen_from.y, 2.0f);
        EXPECT_F32_BITS(seen_d.x, c.to.x - nu);
        EXPECT_F32_BITS(seen_d.y, c.to.y - 2.0f);
        EXPECT_F32_BITS(seen_d.z, c.to.z - 2.0f);
        EXPECT_F32_BITS(seen_k, 0.5f);
        EXPECT_EQ(trace_of({"segment"}).back().substr(trace_of({"segment"}).back().size() - 2), " 0");
        EXPECT_EQ(trace_of({"world"}).size(), c.kind == 2 ? 1u : 2u);
    }
}

TEST_F(AiSentryTest, AttackStateOperationsAndClassFunctions) {
    EXPECT_EQ(read_u32(o + 4), 0x80112394u);
    fake(ovl1_func_8013DB2C, "lof", 3, [](uint8_t*, CpuContext* c) {
        vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0));
    });
    write_u32(o + SC::target, handle(3));
    vesk::gc::call(rdram, &ctx, ovl1_func_8013DDC0, {o});
    const uint32_t made = read_u32(o + SC::task);
    EXPECT_EQ(trace_of({"lof"}), Lines{"lof " + hex(made) + " " + hex(u) + " " + hex(th)});
    const uint32_t vt = fake_vtable("task", 12);
    write_u32(made + 4, vt);
    set_result("task.6", 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013DC84, {o});
    EXPECT_EQ(trace(), (Lines{"task.6 " + hex(made), "task.7 " + hex(made)}));
    set_result("task.6", 1);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013DC84, {o});
    EXPECT_EQ(read_u32(o + SC::requested), 3u);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013DD7C, {o});
    EXPECT_EQ(trace(), (Lines{"task.1 " + hex(made) + " 3"}));
    EXPECT_EQ(read_u32(o + SC::task), 0u);

    fake(ovl1_func_80148E88, "leave", 1);
    fake(ovl1_func_8013F9A0, "trc.dtor", 2);
    write_u32(o + SC::state, 7);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013DE94, {o, 3u});
    EXPECT_EQ(trace(), (Lines{"leave " + hex(o), "trc.dtor " + hex(o) + " 3"}));
    EXPECT_EQ(read_u32(o + SC::state), 0u);
    EXPECT_EQ(read_u32(o + 4), 0x80112564u);

    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013D9A8, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be2e0 22 8013dc60", "register 801be2ec 23 8013dbfc",
                                             "register 801be2f8 2a 8013db7c"}));
    write_u32(u + 0x1E0, 0);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013E430, {o}), 0u);
    write_u32(u + 0x1E0, 0x100);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013E430, {o}), 1u);
}

} // namespace
