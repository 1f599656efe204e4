#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using SC = StateController;

namespace {

constexpr uint32_t controls = 0x804F0000, weapons = 0x804F0200, mounts = 0x804F0400;

// An artillery controller of class 10 on unit 0 (serial 5) against unit 3
// (serial 9); the unit has a controls record and a weapon system whose five
// mounts have recording vtables "mI.K". The ballistic direction is scripted;
// the transform services are recording fakes that leave it as it is.
class AiArtilleryTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        set_time(100.0f, 0.5f);
        fake(ovl1_func_8013F9EC, "trc.ctor", 1, [](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0));
        });
        fake(ovl1_func_80170358, "resolve", 1, [this](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0) == handle(3) ? tgt : 0);
        });
        fake(ovl1_func_80170240, "allied", 2);
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_8016FE28, "promote", 1);
        fake(ovl1_func_80149210, "base.order", 2, {}, 1);
        fake(func_8003137C, "compose", 3);
        fake(ovl1_func_801AC68C, "ballistic", 4, [this](uint8_t* r, CpuContext* c) {
            vesk::st_vec3(r, vesk::gc::reg_u32(c, vesk::reg::a1), direction);
        });
        fake(func_800316D4, "unrotate", 3);
        fake(func_80031750, "normalise", 2);
        u = unit(0, 5);
        tgt = unit(3, 9);
        write_f32(tgt + GameObj::z, 30.0f);
        for (uint32_t k = 0; k < 0x200; k += 4) write_u32(controls + k, 0);
        write_u32(u + GameObj::controls, controls);
        write_u32(u + GameObj::weapons, weapons);
        for (uint32_t i = 0; i < 5; ++i) {
            const uint32_t m = mounts + 0x100 * i, klass = mounts + 0x600 + 0x10 * i;
            write_u32(m, klass);
            write_u32(m + 8, tgt); // any object: its +0x18 is the parent transform
            write_u32(m + 0x80, fake_vtable("m" + std::to_string(i), 3, 1));
            write_u8(klass + 4, 74);
            write_u32(weapons + 0x18 + 4 * i, m);
        }
        write_u32(weapons + 0x2C, 0x1F);
        // Fire within the cone above 0.9; turn gain 2 within [-1, 0.5]; pitch gain 3 within [-0.25, 0.75].
        for (auto [a, v] : {std::pair{0x80111400u, 0.9f}, {0x80111404u, 2.0f}, {0x80111408u, -1.0f},
                            {0x8011140Cu, 0.5f}, {0x80111410u, 3.0f}, {0x80111414u, -0.25f}, {0x80111418u, 0.75f},
                            {0x801113F0u, 2.0f}, {0x801113F4u, 5.0f}, {0x801113F8u, 3.0f}, {0x801113FCu, 7.0f},
                            {0x8011198Cu, 10.0f}, {0x80111990u, 11.0f}, {0x80111994u, 4.0f}, {0x80111998u, 12.0f}})
            write_f32(a, v);
        o = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C1D0, {});
        write_u32(o + SC::unit, u);
        write_u32(o + SC::target, handle(3));
        write_u32(o + SC::requested, 0);
        write_f32(o + 0x80, 200.0f);
        write_u32(u + GameObj::attacked, 0);
        take_trace();
    }
    void attack() {
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013BD60, {o});
    }
    int32_t requested() { return static_cast<int32_t>(read_u32(o + SC::requested)); }
    std::string voice(uint32_t code, uint32_t target = 0) {
        return "voice " + hex(u) + " " + hex(code) + " " + hex(target);
    }

    uint32_t u = 0, tgt = 0, o = 0;
    vesk::Vec3 direction{0.0f, 0.0f, 1.0f};
};

TEST_F(AiArtilleryTest, ConstructionAndClassFunctions) {
    EXPECT_EQ(read_u32(o + 4), 0x801115ECu);
    EXPECT_EQ(read_u32(o + 0x54), 0u);
    const uint32_t c11 = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C13C, {});
    EXPECT_EQ(read_u32(c11 + 4), 0x8011141Cu);
    EXPECT_EQ(read_u32(c11 + 0x80), 0u);
    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013C0A4, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be270 a 8013c1d0", "register 801be27c b 8013c13c"}));
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C1C4, {}), 0x801BE270u);
}

TEST_F(AiArtilleryTest, TheFirstPresentBallisticMountIsAimedAndFires) {
    // Mount 0 absent from the mask, mount 1 of another kind, mount 2 with no pointer: mount 3.
    write_u32(weapons + 0x2C, 0x1E);
    write_u8(mounts + 0x600 + 0x10 * 1 + 4, 73);
    write_u32(weapons + 0x18 + 8, 0);
    const uint32_t m = mounts + 0x300;
    direction = {0.25f, 0.1f, 0.95f};
    attack();
    EXPECT_EQ(trace_of({"unit0.37"}), Lines{"unit0.37 " + hex(u) + " 0"});
    EXPECT_EQ(trace_of({"compose", "ballistic", "m3", "m0", "m1", "m2", "m4"}).size(), 3u);
    const Lines tr = trace_of({"compose", "ballistic", "m"});
    EXPECT_EQ(tr[0].substr(0, 8), "compose ");
    EXPECT_NE(tr[0].find(" " + hex(tgt + 0x18) + " " + hex(m + 0x18)), std::string::npos);
    EXPECT_EQ(tr[1].substr(0, 10 + hex(m).size()), "ballistic " + hex(m));
    EXPECT_NE(tr[1].find(" " + hex(tgt) + " 0"), std::string::npos);
    EXPECT_EQ(tr[2], "m3.2 " + hex(m));
    EXPECT_EQ(requested(), 0);
    // At the cone's edge it holds fire.
    direction = {0.25f, 0.1f, 0.9f};
    attack();
    EXPECT_EQ(trace_of({"m3"}), Lines{});
    // No ballistic mount: idle.
    write_u32(weapons + 0x2C, 0x01);
    write_u8(mounts + 0x600 + 4, 12);
    attack();
    EXPECT_EQ(requested(), 3);
    EXPECT_EQ(trace_of({"ballistic"}), Lines{});
    // A mount without a class record is passed over.
    write_u32(o + SC::requested, 0);
    write_u32(mounts, 0);
    attack();
    EXPECT_EQ(requested(), 3);
}

TEST_F(AiArtilleryTest, TheTurnInputIsClampedExactlyToItsBounds) {
    struct Case {
        float x, turn;
    } cases[] = {{-0.6f, -1.0f}, {-0.5f, -1.0f}, {-0.4f, -0.8f}, {0.1f, 0.2f}, {0.25f, 0.5f}, {0.3f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        direction = {c.x, 0.0f, 0.0f};
        attack();
        EXPECT_F32_BITS(vesk::ld_f32(rdram, controls + 0xC4), c.turn);
    }
}

TEST_F(AiArtilleryTest, ThePitchAccumulatesWithTheTimeStep) {
    write_f32(controls + 0xC8, 1.0f);
    // y * 3 = 0.3: 1 + 2 * 0.3 * 0.5.
    direction = {0.0f, 0.1f, 0.0f};
    attack();
    const float step1 = 1.0f + (2.0f * (0.1f * 3.0f)) * 0.5f;
    EXPECT_F32_BITS(vesk::ld_f32(rdram, controls + 0xC8), step1);
    // Clamped at 0.75 and -0.25.
    set_time(100.0f, 0.25f);
    direction = {0.0f, 1.0f, 0.0f};
    attack();
    const float step2 = step1 + (2.0f * 0.75f) * 0.25f;
    EXPECT_F32_BITS(vesk::ld_f32(rdram, controls + 0xC8), step2);
    direction = {0.0f, -1.0f, 0.0f};
    attack();
    EXPECT_F32_BITS(vesk::ld_f32(rdram, controls + 0xC8), step2 + (2.0f * -0.25f) * 0.25f);
}

TEST_F(AiArtilleryTest, HitsRenewTheDeadlineAndAPassedDeadlineEndsTheAttack) {
    write_f32(o + 0x80, 99.0f); // passed
    struct Case {
        uint32_t attacked;
        float attack_time;
        uint32_t attacker;
        float hit_time;
        float deadline; // 0 = the attack ends
    } cases[] = {
        {0, 0, 0, 0, 0},
        {1, 98.5f, 0, 0, 105.0f},   // the unit hit the target 1.5 ago (window 2)
        {1, 98.0f, 0, 0, 0},        // 2 ago: out of the window
        {0, 0, 1, 97.5f, 107.0f},   // the target was hit by the unit 2.5 ago (window 3)
        {0, 0, 1, 97.0f, 0},
        {1, 99.0f, 1, 99.0f, 107.0f}, // both: the second renewal stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack_time + c.hit_time);
        write_f32(o + 0x80, 99.0f);
        write_u32(o + SC::requested, 0);
        write_u32(u + GameObj::attacked, c.attacked ? handle(3) : handle(4));
        write_f32(u + GameObj::attack_time, c.attack_time);
        write_u32(tgt + GameObj::attacker, c.attacker ? handle(0) : 0);
        write_f32(tgt + 0x160, c.hit_time);
        attack();
        if (c.deadline == 0.0f) {
            EXPECT_EQ(trace_of({"voice"}), Lines{voice(19)});
            EXPECT_EQ(requested(), 3);
            EXPECT_EQ(trace_of({"ballistic"}), Lines{});
        } else {
            EXPECT_F32_BITS(read_f32(o + 0x80), c.deadline);
            EXPECT_EQ(trace_of({"voice"}), Lines{});
            EXPECT_EQ(requested(), 0);
        }
    }
}

TEST_F(AiArtilleryTest, LostAlliedOrUnarmedTargetsEndTheAttack) {
    write_u32(u + GameObj::order + OrderRec::target, 0x0C03);
    for (uint32_t command : {4u, 3u}) {
        write_u32(u + GameObj::current_command, command);
        write_u32(o + SC::target, handle(4));
        write_u32(o + SC::requested, 0);
        attack();
        EXPECT_EQ(trace_of({"voice", "clear_order"}),
                  command == 4 ? (Lines{voice(24, 0x0C03), "clear_order " + hex(u)}) : (Lines{voice(24, 0x0C03)}));
        EXPECT_EQ(requested(), 3);
    }
    write_u32(o + SC::target, handle(3));
    set_result("allied", 1);
    write_u32(o + SC::requested, 0);
    attack();
    EXPECT_EQ(requested(), 3);
    EXPECT_EQ(trace_of({"voice", "ballistic"}), Lines{});
    set_result("allied", 0);
    write_u32(u + GameObj::weapons, 0);
    write_u32(o + SC::requested, 0);
    attack();
    EXPECT_EQ(requested(), 3);
}

TEST_F(AiArtilleryTest, SetUpIsPostponedAtTheThresholdThenDoneAtOnce) {
    fake(ovl1_func_8013F488, "trc.idle_enter", 1);
    struct Step {
        float speed;
        bool now;
    } steps[] = {{3.99f, true}, {4.0f, false}, {4.0f, true}, {9.0f, true}};
    write_u32(o + 0x54, 0);
    bool postponed = false;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.speed);
        write_f32(u + GameObj::speed, s.speed);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013C4D8, {o});
        const Lines tr = trace_of({"unit0.26", "trc.idle_enter"});
        EXPECT_EQ(tr, s.now ? (Lines{"unit0.26 " + hex(u), "trc.idle_enter " + hex(o)})
                            : (Lines{"trc.idle_enter " + hex(o)}));
        if (!s.now && !postponed) {
            EXPECT_EQ(read_u32(o + 0x54), 1u);
            EXPECT_F32_BITS(read_f32(o + 0x58), 104.0f);
            postponed = true;
        }
    }
}

TEST_F(AiArtilleryTest, TheIdleUpdateWaitsStillOrHandsOver) {
    fake(ovl1_func_8014A5C8, "base.idle", 1);
    write_f32(o + 0x58, 104.0f);
    for (uint32_t k = 0xC4; k <= 0xD8; k += 4) write_f32(controls + k, 1.0f);
    set_result("unit0.29", 1);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013C418, {o});
    EXPECT_EQ(trace(), (Lines{"unit0.29 " + hex(u)}));
    for (uint32_t k : {0xC4u, 0xCCu, 0xD0u, 0xD4u, 0xD8u}) EXPECT_EQ(read_u32(controls + k), 0u) << hex(k);
    EXPECT_EQ(read_f32(controls + 0xC8), 1.0f);
    set_time(104.5f);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013C418, {o});
    EXPECT_EQ(trace(), (Lines{"unit0.29 " + hex(u), "unit0.26 " + hex(u)}));
    write_u32(controls + 0xE0, 1);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013C418, {o});
    EXPECT_EQ(trace(), (Lines{"unit0.29 " + hex(u), "base.idle " + hex(o)}));
    write_u32(controls + 0xE0, 0);
    set_result("unit0.29", 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013C418, {o});
    EXPECT_EQ(trace(), (Lines{"unit0.29 " + hex(u), "base.idle " + hex(o)}));
}

TEST_F(AiArtilleryTest, TheInterruptTestIsZeroWhileAttacking) {
    const uint32_t th = unit(4, 0x21);
    write_u32(o + 0x68, th);
    write_f32(o + 0x6C, 26.0f);
    write_f32(th + GameObj::x, 3.0f);
    write_f32(th + GameObj::z, 4.0f);
    struct Case {
        uint32_t slot28;
        int32_t state;
        float radius2;
        uint32_t v0;
    } cases[] = {{1, 3, 26.0f, 1}, {1, 15, 26.0f, 1}, {1, 7, 26.0f, 0}, {1, 7, 1000.0f, 0},
                 {0, 3, 26.0f, 0}, {1, 3, 25.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 10 + static_cast<int32_t>(c.slot28));
        set_result("unit0.28", c.slot28);
        write_f32(o + 0x6C, c.radius2);
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C25C, {o, static_cast<uint32_t>(c.state)}), c.v0);
    }
}

TEST_F(AiArtilleryTest, OrderHandler) {
    write_u32(u + GameObj::order + OrderRec::argument, 0x8047C000);
    struct Case {
        int32_t state;
        uint32_t command, pending_target;
        Lines calls;
        int32_t requested;
        uint32_t v0;
    } cases[] = {
        {3, 0, 0, {}, 0, 0},
        {3, 8, 0, {}, 16, 1},
        {3, 9, 0, {"voice " + hex(u) + " 8 0", "promote " + hex(u)}, 0, 0},
        {3, 18, handle(0), {"voice " + hex(u) + " 12 0"}, 13, 1},
        {3, 18, handle(3), {"voice " + hex(u) + " 15 0"}, 17, 1},
        {3, 21, 0, {"voice " + hex(u) + " 15 0", "promote " + hex(u)}, 3, 1},
        {3, 1, 0, {"base.order " + hex(o) + " 1"}, 0, 1},
        {16, 1, 0, {"voice " + hex(u) + " 1 0", "promote " + hex(u)}, 0, 0}, // no task
        {3, 4, 0, {"base.order " + hex(o) + " 4"}, 0, 1},
        {3, 30, 0, {"base.order " + hex(o) + " 1e"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 100 + static_cast<int32_t>(c.command));
        write_u32(o + SC::state, static_cast<uint32_t>(c.state));
        write_u32(o + SC::requested, 0);
        write_u32(o + SC::task, 0);
        write_u32(o + SC::class_info, 0);
        write_u32(u + GameObj::pending + OrderRec::target, c.pending_target);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C610, {o, c.command}), c.v0);
        EXPECT_EQ(trace(), c.calls);
        EXPECT_EQ(requested(), c.requested);
        EXPECT_EQ(read_u32(o + SC::class_info), c.command == 21 ? 0x8047C000u : 0u);
    }
    // Command 1 in state 16 with a task: its word +0x118 picks 7 or 1.
    const uint32_t task = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0x124u});
    write_u32(o + SC::state, 16);
    write_u32(o + SC::task, task);
    for (uint32_t w : {2u, 3u}) {
        write_u32(task + 0x118, w);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013C610, {o, 1u});
        EXPECT_EQ(trace_of({"voice"}), Lines{voice(w == 2 ? 7 : 1)});
    }
}

TEST_F(AiArtilleryTest, DeadlinesOnEntryAndAfterALoad) {
    set_time(50.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013C240, {o});
    EXPECT_F32_BITS(read_f32(o + 0x80), 60.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013C2FC, {o});
    EXPECT_F32_BITS(read_f32(o + 0x80), 61.0f);
    fake(ovl1_func_8013F888, "trc.fixup", 1, {}, 9);
    for (int32_t s : {7, 15, 3, 16}) {
        SCOPED_TRACE(s);
        write_f32(o + 0x80, 1.0f);
        write_u32(o + SC::state, static_cast<uint32_t>(s));
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C560, {o}), 9u);
        EXPECT_F32_BITS(read_f32(o + 0x80), s == 7 || s == 15 ? 62.0f : 1.0f);
    }
    // The engage update is the controller's own attack update slot.
    const uint32_t vt = fake_vtable("ac", 60);
    write_u32(o + 4, vt);
    set_result("ac.25", 4);
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C218, {o}), 4u);
    EXPECT_EQ(trace(), Lines{"ac.25 " + hex(o)});
}

TEST_F(AiArtilleryTest, MovingStatesPackUpFirst) {
    struct Entry {
        TranslatedFunction f, base;
        const char* name;
    } entries[] = {{ovl1_func_8013C318, ovl1_func_80149BB4, "b13"},
                   {ovl1_func_8013C358, ovl1_func_80149CFC, "b12"},
                   {ovl1_func_8013C398, ovl1_func_80149FD8, "b8"},
                   {ovl1_func_8013C3D8, ovl1_func_8014A4D4, "b4"}};
    for (const Entry& e : entries) {
        fake(e.base, e.name, 1, {}, 6);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, e.f, {o}), 6u);
        EXPECT_EQ(trace(), (Lines{"unit0.27 " + hex(u), std::string(e.name) + " " + hex(o)}));
    }
}

TEST_F(AiArtilleryTest, TheDataWordsEndAtTheirBreak) {
    VESK_EXPECT_EXIT_STDOUT(vesk::gc::call(rdram, &ctx, ovl1_func_8013C604, {}), 1,
                            "Encountered break at original vram 0x8013C60C");
}

} // namespace
