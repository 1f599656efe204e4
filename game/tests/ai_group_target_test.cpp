#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using SC = StateController;

namespace {

using ai_test::count_calls;

constexpr uint32_t contact = 0x802D5630;

class AiGroupTargetTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        floats(0x80294D80, {-100.0f, 100.0f, -50.0f, 50.0f}); // the playing area
        floats(0x80113E10, {10.0f, 300.0f, 400.0f});         // edge margin, search radii
        fake(ovl1_func_80134A90, "kind4", 2, [this](uint8_t* m, CpuContext* x) {
            searched.push_back(vesk::ld_f32(m, vesk::gc::reg_u32(x, vesk::reg::a1)));
            vesk::gc::set_reg(x, vesk::reg::v0, kind4);
        });
        fake(ovl1_func_80134214, "threat", 2, [this](uint8_t* m, CpuContext* x) {
            searched.push_back(vesk::ld_f32(m, vesk::gc::reg_u32(x, vesk::reg::a1)));
            vesk::gc::set_reg(x, vesk::reg::v0, threat);
        });
        c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_80143004, {});
        write_u32(c + UnitController::unit, u);
        write_u32(c + SC::unit, u);
        other = object(3, 7, {5.0f, 0.0f, 5.0f});
        take_trace();
    }
    uint32_t check() { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80141C50, {c}); }
    void group_of(uint32_t i, int32_t g) { write_u32(class_record(i) + ObjClassInfo::group, static_cast<uint32_t>(g)); }
    uint32_t c = 0, other = 0, kind4 = 0, threat = 0;
    std::vector<float> searched;
};

TEST_F(AiGroupTargetTest, AUnitInsideTheEdgeMarginIsRemoved) {
    struct Case {
        float x, z;
        bool removed;
    } cases[] = {{-90.0f, 0.0f, false}, {-90.5f, 0.0f, true}, {90.0f, 0.0f, false}, {90.25f, 0.0f, true},
                 {0.0f, -40.0f, false}, {0.0f, -40.5f, true}, {0.0f, 40.0f, false}, {0.0f, 40.5f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x + k.z);
        place(u, {k.x, 0.0f, k.z});
        write_u32(node + SceneNode::flags, 0);
        take_trace();
        EXPECT_EQ(check(), 0u);
        EXPECT_EQ(read_u32(node + SceneNode::flags), k.removed ? 0x200u : 0u);
        EXPECT_EQ(count_calls(trace(), "kind4"), k.removed ? 0 : 1);
    }
}

TEST_F(AiGroupTargetTest, AFindRemembersTheStateAndTheNextResumesIt) {
    write_u32(c + SC::state, 4);
    write_u32(c + SC::target, 0x4321);
    write_u32(c + SC::requested, 0);
    kind4 = other;
    EXPECT_EQ(check(), 1u);
    EXPECT_EQ(read_u32(c + SC::word24), 4u);
    EXPECT_EQ(read_u32(c + SC::handle2), 0x4321u);
    EXPECT_EQ(read_u32(c + SC::requested), 7u);
    EXPECT_EQ(read_u32(c + SC::target), handle(3));
    // In state 7 against a target of another group, the next find resumes state 4.
    write_u32(c + SC::state, 7);
    write_u32(c + SC::requested, 0);
    EXPECT_EQ(check(), 1u);
    EXPECT_EQ(read_u32(c + SC::requested), 4u);
    EXPECT_EQ(read_u32(c + SC::word24), 0u);
    EXPECT_EQ(read_u32(c + SC::target), 0x4321u);
    EXPECT_EQ(searched, (std::vector<float>{300.0f, 300.0f}));
}

TEST_F(AiGroupTargetTest, AThreatOnlyOutsideTheAttackAndNoSearchAgainstGroupFour) {
    threat = other;
    write_u32(c + SC::state, 3);
    EXPECT_EQ(check(), 1u);
    EXPECT_EQ(searched, (std::vector<float>{300.0f, 400.0f}));
    EXPECT_EQ(read_u32(c + SC::requested), 7u);
    // In state 7 the threat survey is not asked.
    searched.clear();
    write_u32(c + SC::word24, 0);
    write_u32(c + SC::state, 7);
    write_u32(c + SC::target, 0);
    write_u32(c + SC::requested, 0);
    EXPECT_EQ(check(), 0u);
    EXPECT_EQ(searched, (std::vector<float>{300.0f}));
    // Against a group-4 target nothing is searched at all.
    group_of(2, 4);
    write_u32(c + SC::target, handle(2));
    searched.clear();
    kind4 = other;
    EXPECT_EQ(check(), 0u);
    EXPECT_TRUE(searched.empty());
    EXPECT_EQ(read_u32(c + SC::requested), 0u);
    // Outside the attack with nothing found: 0.
    threat = 0;
    kind4 = 0;
    write_u32(c + SC::state, 3);
    EXPECT_EQ(check(), 0u);
}

TEST_F(AiGroupTargetTest, TheAttackStatePicksTheTask) {
    fake(ovl1_func_8014D380, "group", 1, {}, 0x80479000);
    fake(ovl1_func_8014D510, "join", 3);
    struct Case {
        int32_t group;
        bool gone;
        uint32_t vtable;
    } cases[] = {{3, false, 0x80113EF4}, {4, false, 0x80113F54}, {3, true, 0x80113F54}};
    const uint32_t vt = fake_vtable("t", 8);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.group * 10 + k.gone);
        group_of(2, k.group);
        write_u32(target + GameObj::serial, k.gone ? 9 : 6);
        write_u32(c + SC::target, (6u << 9) | 2u);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80143088, {c});
        const uint32_t task = read_u32(c + SC::task);
        EXPECT_EQ(read_u32(task + T::vtable), k.vtable);
        EXPECT_EQ(count_calls(trace(), "join"), k.vtable == 0x80113EF4 ? 1 : 0);
        EXPECT_EQ(read_u32(task + T::target), k.gone ? 0u : (6u << 9) | 2u);
        if (k.vtable == 0x80113F54) {
            EXPECT_EQ(read_u32(task + T::status), 1u);
            EXPECT_EQ(read_u32(task + T::request), 5u);
        }
        write_u32(task + T::vtable, vt);
        vesk::gc::call(rdram, &ctx, ovl1_func_80143044, {c});
        EXPECT_EQ(trace_of({"t."}), (Lines{"t.1 " + hex(task) + " 3"}));
        EXPECT_EQ(read_u32(c + SC::task), 0u);
    }
}

TEST_F(AiGroupTargetTest, OrderZeroIsNotTaken) {
    fake(ovl1_func_80149210, "base_order", 2, {}, 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80143118, {c, 0u}), 0u);
    EXPECT_EQ(count_calls(trace(), "base_order"), 0);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80143118, {c, 4u}), 1u);
    EXPECT_EQ(trace_of({"base_order"}), (Lines{"base_order " + hex(c) + " 4"}));
}

TEST_F(AiGroupTargetTest, RegistrationFactoryAndDestructors) {
    EXPECT_EQ(read_u32(c + 4), 0x80113FB4u);
    EXPECT_EQ(read_u32(c + SC::requested), 3u);
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_80142B88, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be3d0 1d 80143004", "register 801be3dc 3ef 80142fb8",
                                             "register 801be3e8 3f0 80142dd4"}));
    fake(ovl1_func_80148E88, "leave", 1);
    fake(ovl1_func_8014A928, "sc.dtor", 2);
    for (auto f : {ovl1_func_801431AC, ovl1_func_801431F8}) {
        write_u32(c + SC::state, 7);
        take_trace();
        vesk::gc::call(rdram, &ctx, f, {c, 3u});
        EXPECT_EQ(trace_of({"leave", "sc.dtor"}), (Lines{"leave " + hex(c), "sc.dtor " + hex(c) + " 3"}));
        EXPECT_EQ(read_u32(c + 4), 0x80114174u);
        EXPECT_EQ(read_u32(c + SC::state), 0u);
    }
}

TEST_F(AiGroupTargetTest, TheDataWordsEndInTheBreak) {
    VESK_EXPECT_EXIT_STDOUT(vesk::gc::call(rdram, &ctx, ovl1_func_80143244, {}), 1,
                            "Encountered break at original vram 0x8014324C");
}

class AiSoloTargetTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        floats(0x80113E1C, {400.0f, 100.0f});
        // forward bias, gain, low, high; turn gain, low, high; pitch low, high; contact reach, push
        floats(0x80113E24, {-2.0f, 0.5f, -1.0f, 1.0f, 2.0f, -0.5f, 0.5f, -1.0f, 0.75f, 6.0f, 3.5f});
        fake(ovl1_func_80134D80, "nearest_any", 2, {}, 0x80475000);
        fake(ovl1_func_801562F4, "turn", 1);
        fake_motion_steps();
        fake(func_800316D4, "unrotate", 3, [](uint8_t* m, CpuContext* x) {
            vesk::st_vec3(m, vesk::gc::reg_u32(x, vesk::reg::a0), vesk::ld_vec3(m, vesk::gc::reg_u32(x, vesk::reg::a1)));
        });
        fake(func_80031750, "normalise", 2, [this](uint8_t* m, CpuContext* x) {
            vesk::st_vec3(m, vesk::gc::reg_u32(x, vesk::reg::a0), n);
        });
        t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
        vesk::gc::call(rdram, &ctx, ovl1_func_80142F68, {t, u, target});
        take_trace();
    }
    Lines update(int32_t status) {
        write_u32(t + T::status, static_cast<uint32_t>(status));
        write_u32(t + T::request, 0xFFFFFFFFu);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80141E58, {t});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string name = l.substr(0, l.find(' '));
            if (name != "nearest_any") out.push_back(name);
        }
        return out;
    }
    int32_t request() { return static_cast<int32_t>(read_u32(t + T::request)); }
    uint32_t t = 0;
    vesk::Vec3 n{0.0f, 0.0f, 1.0f};
};

TEST_F(AiSoloTargetTest, TheApproachAndTheCloseIn) {
    fake(ovl1_func_80142084, "close_step", 1);
    place(u, {0.0f, 0.0f, 0.0f});
    struct Case {
        int32_t status;
        float z;
        uint32_t s28, s29, stuck;
        Lines calls;
        int32_t request;
    } cases[] = {
        {2, 9.5f, 1, 0, 0, {"unit1.28"}, 5},                  // within reach (90.25 < 100)
        {2, 10.0f, 0, 0, 0, {"unit1.28", "unit1.29", "turn"}, -1},        // not moving: the turn step
        {2, 10.0f, 1, 0, 1, {"unit1.28", "stuck"}, 3},
        {2, 10.0f, 1, 0, 0, {"unit1.28", "stuck", "follow"}, -1},
        {5, 20.5f, 1, 0, 0, {"unit1.28"}, 2},                             // beyond 400: the approach
        {5, 20.0f, 1, 1, 0, {"unit1.28", "unit1.29", "close_step"}, -1},
        {5, 20.0f, 1, 2, 0, {"unit1.28", "unit1.29", "turn"}, -1},
        {3, 20.0f, 1, 0, 0, {"unit1.28", "evade"}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status * 100 + k.z);
        place(target, {0.0f, 0.0f, k.z});
        set_result("unit1.28", k.s28);
        set_result("unit1.29", k.s29);
        set_result("stuck", k.stuck);
        write_u32(t + T::flag20, 0);
        EXPECT_EQ(update(k.status), k.calls);
        EXPECT_EQ(request(), k.request);
        EXPECT_EQ(read_u32(t + T::flag20), k.s28 == 0 && k.s29 == 0 ? 1u : 0u);
        EXPECT_EQ(read_u32(t + T::nearest), 0x80475000u);
    }
    EXPECT_F32_BITS(read_f32(t + T::goal + 8), 20.5f);
    // The movement check falling takes a snapshot.
    set_result("unit1.28", 1);
    write_u32(t + T::flag20, 1);
    EXPECT_EQ(update(3), (Lines{"unit1.28", "snapshot", "evade"}));
    // A target gone ends the task.
    write_u32(target + GameObj::serial, 9);
    EXPECT_EQ(update(2), Lines{});
    EXPECT_EQ(request(), 13);
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
}

TEST_F(AiSoloTargetTest, EnteringAndLeavingStates) {
    auto enter = [&](int32_t s) {
        write_u32(t + T::status, static_cast<uint32_t>(s));
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80142E60, {t});
        return trace_of({"unit1.", "replan", "clear_evasion"});
    };
    EXPECT_EQ(enter(1), Lines{"unit1.27 " + hex(u)});
    EXPECT_EQ(read_u32(t + T::status), 5u);
    EXPECT_EQ(enter(5), Lines{"unit1.27 " + hex(u)});
    EXPECT_EQ(enter(2), (Lines{"unit1.26 " + hex(u), "replan " + hex(t)}));
    EXPECT_EQ(enter(3), Lines{"clear_evasion " + hex(t)});
    EXPECT_EQ(enter(4), Lines{});
    // Destroying in state 2 drops the route.
    write_u32(t + T::status, 2);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80142F18, {t, 3u});
    EXPECT_EQ(trace_of({"unroute", "snapshot"}), Lines{"unroute " + hex(t)});
    EXPECT_TRUE(freed(t));
    const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {T::size});
    vesk::gc::call(rdram, &ctx, ovl1_func_80142F68, {x, u, target});
    write_u32(x + T::status, 3);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80142F18, {x, 3u});
    EXPECT_EQ(trace_of({"unroute", "snapshot"}), Lines{"snapshot " + hex(x)});
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

TEST_F(AiSoloTargetTest, TheCloseRangeStepClampsAndHandsOverTheContact) {
    place(u, {1.0f, 2.0f, 3.0f});
    write_u32(t + T::target_obj, target);
    struct Case {
        float lz;
        vesk::Vec3 n;
        bool contact;
    } cases[] = {
        {0.0f, {0.1f, 0.25f, 0.9f}, false},   // L.z not above 0
        {0.25f, {0.3f, 0.25f, 0.9f}, true},
        {5.75f, {-0.4f, 0.3f, 0.8f}, true},
        {6.0f, {0.5f, -0.6f, 0.8f}, false},   // not below the reach 6
        {-3.0f, {0.0f, -0.9f, 0.1f}, false},
        {9.0f, {0.2f, -0.9f, 0.1f}, false},
    };
    float acc = 0.0f;
    write_f32(t + T::pitch, 0.0f);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lz);
        place(target, {1.5f, 2.5f, 3.0f + k.lz});
        n = k.n;
        for (uint32_t a = contact; a < contact + 0x30; a += 4) write_u32(a, 0xABABABAB);
        write_f32(controls_at + 0xCC, 9.0f);
        write_u32(controls_at + 0xD4, 9);
        uint32_t handed = 0;
        behave("unit2.22", [&](uint8_t*, CpuContext* x) { handed = vesk::gc::reg_u32(x, vesk::reg::a1); });
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80142084, {t});
        const float lz = (3.0f + k.lz) - 3.0f;
        EXPECT_F32_BITS(forward(), clampf((lz + -2.0f) * 0.5f, -1.0f, 1.0f));
        EXPECT_F32_BITS(turn(), clampf(k.n.x * 2.0f, -0.5f, 0.5f));
        acc = clampf(acc + k.n.y, -1.0f, 0.75f);
        EXPECT_F32_BITS(read_f32(t + T::pitch), acc);
        EXPECT_F32_BITS(pitch(), acc);
        EXPECT_EQ(read_u32(controls_at + 0xCC), 0u);
        EXPECT_EQ(read_u32(controls_at + 0xD4), 0u);
        EXPECT_EQ(count_calls(trace(), "unit2.22"), k.contact ? 1 : 0);
        if (k.contact) {
            EXPECT_EQ(handed, contact);
            EXPECT_EQ(read_u32(contact + 0x0), node);
            EXPECT_EQ(read_u32(contact + 0x4), node);
            EXPECT_EQ(read_u32(contact + 0x8), 0x00040000u);
            EXPECT_EQ(read_u32(contact + 0x14), 75u);
            EXPECT_F32_BITS(read_f32(contact + 0x20), 0.0f);
            EXPECT_F32_BITS(read_f32(contact + 0x24), 3.5f);
            EXPECT_F32_BITS(read_f32(contact + 0x28), 0.0f);
            for (uint32_t o : {0xCu, 0x10u, 0x18u, 0x1Cu, 0x2Cu}) EXPECT_EQ(read_u32(contact + o), 0xABABABABu) << o;
        } else {
            EXPECT_EQ(read_u32(contact), 0xABABABABu);
        }
    }
    // L is the target's offset in the unit's frame.
    EXPECT_EQ(trace_of({"unrotate"}).size(), 1u);
}

} // namespace
