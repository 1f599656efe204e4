#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using S = StateController;
using R = ThreatResponseController;

namespace {

constexpr uint32_t hit_at = 0x804F3800; // the unit's hit record (kind byte at +4)

class ThreatResponseTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        // A hit is recent for 2; delay = 1 + 3 x the random entry.
        floats(0x801132C0, {2.0f, 3.0f, 1.0f});
        // Guard radii 50 and 60 for commands 5 and 6; engage radius² 100, guard² 400, window 5.
        floats(0x801134C4, {50.0f, 60.0f, 100.0f, 400.0f, 5.0f});
        for (uint32_t i = 0; i < 256; ++i) write_f32(0x800B8CE0 + 4 * i, static_cast<float>(i) / 256.0f);
        random_index(9);
        self = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {R::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F9EC, {self}), self);
        write_u32(self + S::unit, u);
        write_u32(u + GameObj::weapons, weapons_at);
        write_u32(u + 0x20, hit_at);
        write_u8(hit_at + 4, 63);
        write_f32(u + GameObj::hit_times + 0x10, -50.0f); // no recent hit
        search_fake = fake_at("search", 2, [this](uint8_t* m, CpuContext* c) {
            searched_radius = vesk::ld_f32(m, vesk::gc::reg_u32(c, vesk::reg::a1));
            vesk::gc::set_reg(c, vesk::reg::v0, search_result);
        });
        test_fake = fake_at("test", 2, {}, 1);
        set_slot(R::class_vtable, 56, search_fake);
        set_slot(R::class_vtable, 57, test_fake);
        fake(ovl1_func_8017020C, "team_allied", 2);
        fake(ovl1_func_8017026C, "mark_player", 2);
        fake(ovl1_func_80170240, "allied", 2);
        write_u32(0x801CABF4, 0);
        foe = object(3, 7, {0.0f, 0.0f, 5.0f});
        threat = object(4, 8, {3.0f, 0.0f, 4.0f});
        take_trace();
    }
    uint32_t veto() { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013EFF0, {self}); }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    void state(int32_t s, uint32_t target_handle = 0) {
        write_s32(self + S::state, s);
        write_s32(self + S::requested, 0);
        write_u32(self + S::target, target_handle);
    }
    void hit_by(uint32_t o, float when) {
        write_u32(u + GameObj::attacker, o == 0 ? 0x7777 : read_u32(o + GameObj::serial) << 9 | read_u32(o + GameObj::slot));
        write_f32(u + GameObj::hit_times + 0x10, when);
    }
    uint32_t self = 0, foe = 0, threat = 0, search_fake = 0, test_fake = 0, search_result = 0;
    float searched_radius = 0.0f;
};

TEST_F(ThreatResponseTest, Construction) {
    EXPECT_EQ(read_u32(self + UnitController::vtable), R::class_vtable);
    EXPECT_EQ(s32(self + R::player_ally), 1);
    EXPECT_EQ(s32(self + R::saved_state), 0);
    EXPECT_EQ(read_u32(self + R::search_after), 0u);
    EXPECT_F32_BITS(read_f32(self + R::engage2), 100.0f);
    EXPECT_F32_BITS(read_f32(self + R::guard2), 400.0f);
    EXPECT_F32_BITS(read_f32(self + R::stray2), 100.0f);
    EXPECT_F32_BITS(read_f32(self + R::hit_window), 5.0f);
    EXPECT_EQ(s32(self + R::player_engaged), 0);
    EXPECT_EQ(s32(self + S::threat_switch), 1);
}

TEST_F(ThreatResponseTest, SwitchedOffItNeitherEngagesNorDisengages) {
    write_s32(self + S::threat_switch, 0);
    state(3);
    search_result = threat;
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(s32(self + S::requested), 0);
    state(15, 0x1234);
    write_s32(self + R::saved_state, 4);
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(s32(self + R::saved_state), 4);
    EXPECT_EQ(s32(self + S::requested), 0);
    EXPECT_EQ(calls_of("search") + calls_of("test"), 0);
}

TEST_F(ThreatResponseTest, EngagingSavesTheStateAndDisengagingRestoresIt) {
    state(4, 0x999);
    search_result = threat;
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(trace_of({"test"}), (Lines{"test " + hex(self) + " 4"}));
    EXPECT_EQ(trace_of({"search"}).size(), 1u);
    EXPECT_F32_BITS(searched_radius, 100.0f);
    EXPECT_EQ(s32(self + R::saved_state), 4);
    EXPECT_EQ(read_u32(self + R::saved_target), 0x999u);
    EXPECT_EQ(s32(self + S::requested), 15);
    EXPECT_EQ(read_u32(self + S::target), handle(4));
    EXPECT_EQ(read_u32(self + R::threat), threat);
    EXPECT_EQ(s32(self + R::player_engaged), 0);
    // Engaged in 15: the test goes on against the saved state.
    state(15, handle(4));
    take_trace();
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(trace_of({"search", "test", "team_allied"}),
              (Lines{"team_allied " + hex(u) + " 1", "test " + hex(self) + " 4"}));
    // The test fails: the saved state and target are requested again.
    set_result("test", 0);
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(s32(self + S::requested), 4);
    EXPECT_EQ(read_u32(self + S::target), 0x999u);
    EXPECT_EQ(s32(self + R::saved_state), 0);
}

TEST_F(ThreatResponseTest, ANewOrderCancelsTheResume) {
    state(4, 0x999);
    search_result = threat;
    veto();
    write_s32(self + S::requested, 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014A70C, {self});
    EXPECT_EQ(s32(self + R::saved_state), 0);
    EXPECT_EQ(read_u32(self + R::saved_target), 0u);
}

TEST_F(ThreatResponseTest, ARecentHitterComesFirstAndOnlyItCanBeEngaged) {
    state(3);
    search_result = threat;
    hit_by(foe, 98.5f); // 1.5 ago: recent
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(calls_of("search") + calls_of("test"), 0);
    EXPECT_EQ(read_u32(self + S::target), handle(3));
    // Not recent any more, or another kind of hit: the search decides.
    struct Case {
        float when;
        uint8_t kind;
    } cases[] = {{98.0f, 63}, {99.0f, 62}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.when);
        state(3);
        write_s32(self + R::saved_state, 0);
        hit_by(foe, k.when);
        write_u8(hit_at + 4, k.kind);
        take_trace();
        EXPECT_EQ(veto(), 1u);
        EXPECT_EQ(read_u32(self + S::target), handle(4));
        EXPECT_EQ(trace_of({"search"}).size(), 1u);
    }
    // Engaged against the hitter, a different threat in 15 ends the engagement.
    write_u8(hit_at + 4, 63);
    hit_by(foe, 99.5f);
    state(15, handle(4));
    write_s32(self + R::saved_state, 3);
    take_trace();
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(trace_of({"test"}), Lines{});
    EXPECT_EQ(s32(self + S::requested), 3);
    // The hitter without a word +0x20 record is no hitter.
    write_u32(u + 0x20, 0);
    state(3);
    write_s32(self + R::saved_state, 0);
    search_result = 0;
    EXPECT_EQ(veto(), 0u);
}

TEST_F(ThreatResponseTest, AnEmptySearchPostponesTheNextByTheRandomDelay) {
    state(3);
    search_result = 0;
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(read_u32(0x800589A0), 10u);
    EXPECT_F32_BITS(read_f32(self + R::search_after), (100.0f + 1.0f) + 3.0f * (10.0f / 256.0f));
    EXPECT_EQ(read_u32(self + R::threat), 0u);
    take_trace();
    set_time(101.1f);
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(trace_of({"search"}), Lines{});
    // The index wraps.
    random_index(255);
    set_time(200.0f);
    veto();
    EXPECT_EQ(read_u32(0x800589A0), 0u);
    EXPECT_F32_BITS(read_f32(self + R::search_after), (200.0f + 1.0f) + 3.0f * 0.0f);
    // A threat the test turns down is searched for again next frame.
    set_time(300.0f);
    search_result = threat;
    set_result("test", 0);
    take_trace();
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(trace_of({"search"}).size(), 2u);
    EXPECT_EQ(read_u32(self + R::threat), threat);
}

TEST_F(ThreatResponseTest, ThePlayerIsTestedAgainWithoutASearch) {
    const uint32_t p = object(5, 11, {0.0f, 0.0f, 9.0f});
    write_u32(0x801CABF4, p);
    state(3);
    search_result = p;
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(s32(self + R::player_engaged), 1);
    // Back in idle with the flag set: the player within range is the threat, no search.
    state(3);
    write_s32(self + R::saved_state, 0);
    search_result = threat;
    take_trace();
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(trace_of({"search"}), Lines{});
    EXPECT_EQ(read_u32(self + S::target), handle(5));
    // Out of range: the flag drops and the search runs.
    place(p, {0.0f, 0.0f, 10.0f});
    state(3);
    write_s32(self + R::saved_state, 0);
    take_trace();
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(trace_of({"search"}).size(), 1u);
    EXPECT_EQ(read_u32(self + S::target), handle(4));
    EXPECT_EQ(s32(self + R::player_engaged), 0);
}

TEST_F(ThreatResponseTest, InterruptTable) {
    const uint32_t order_target = object(6, 12, {0.0f, 0.0f, 15.0f});
    write_u32(self + R::threat, threat); // 25 from the unit: within 100
    write_u32(self + R::order_object, order_target);
    write_f32(u + GameObj::hit_times + 0x10, 97.0f);
    auto test = [&](int32_t s) { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F718, {self, static_cast<uint32_t>(s)}); };
    struct Case {
        int32_t state;
        uint32_t expect;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {7, 1}, {8, 1}, {9, 1}, {10, 0}, {11, 0},
                 {12, 0}, {15, 0}, {-1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        EXPECT_EQ(test(k.state), k.expect);
    }
    // 4 only when the player is no ally.
    write_s32(self + R::player_ally, 0);
    EXPECT_EQ(test(4), 1u);
    // The range test is strict.
    place(threat, {6.0f, 0.0f, 8.0f});
    EXPECT_EQ(test(3), 0u);
    EXPECT_EQ(test(4), 0u);
    EXPECT_EQ(test(8), 0u);
    place(threat, {3.0f, 0.0f, 4.0f});
    // 7: not the threat itself, strayed beyond +0x74, hit within the window.
    write_u32(self + R::order_object, threat);
    EXPECT_EQ(test(7), 0u);
    write_u32(self + R::order_object, order_target);
    place(order_target, {0.0f, 0.0f, 10.0f}); // exactly 100: not beyond
    EXPECT_EQ(test(7), 0u);
    place(order_target, {0.0f, 0.0f, 15.0f});
    write_f32(u + GameObj::hit_times + 0x10, 95.0f); // 5 ago: not within
    EXPECT_EQ(test(7), 0u);
    // 8: the order target within the guard radius.
    place(order_target, {0.0f, 0.0f, 20.0f}); // 400: not within
    EXPECT_EQ(test(8), 0u);
    write_u32(self + R::order_object, 0);
    EXPECT_EQ(test(7), 0u);
    EXPECT_EQ(test(8), 0u);
    // The two copies of the state-8 test and the zero tests.
    write_u32(self + R::order_object, order_target);
    place(order_target, {0.0f, 0.0f, 5.0f});
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F550, {self}), 1u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F5D4, {self}), 1u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F4CC, {self}), 0u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F6A4, {self}), 0u);
}

TEST_F(ThreatResponseTest, TheOrderTargetOfStatesSevenAndEightIsRefreshed) {
    for (int32_t s : {3, 7, 8}) {
        SCOPED_TRACE(s);
        state(s, handle(2));
        write_s32(self + R::saved_state, 0);
        search_result = threat;
        set_result("test", 0);
        veto();
        EXPECT_EQ(read_u32(self + R::order_object), s == 3 ? 0u : target);
    }
}

TEST_F(ThreatResponseTest, AUnitWithoutWeaponsIsNeverInterruptedAndEndsAnEngagement) {
    write_u32(u + GameObj::weapons, 0);
    state(3);
    search_result = threat;
    hit_by(foe, 99.5f);
    EXPECT_EQ(veto(), 0u);
    EXPECT_EQ(calls_of("test"), 0);
    state(15, handle(4));
    write_s32(self + R::saved_state, 9);
    write_u32(self + R::saved_target, 0x42);
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(s32(self + S::requested), 9);
    EXPECT_EQ(read_u32(self + S::target), 0x42u);
}

TEST_F(ThreatResponseTest, AnAlliedOrGoneThreatEndsTheEngagement) {
    state(15, handle(4));
    write_s32(self + R::saved_state, 3);
    set_result("team_allied", 1);
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(calls_of("test"), 0);
    state(15, 0x7777);
    write_s32(self + R::saved_state, 3);
    set_result("team_allied", 0);
    EXPECT_EQ(veto(), 1u);
    // Left 15 (the task finished): the threat is dropped.
    state(3, handle(4));
    write_s32(self + R::saved_state, 5);
    EXPECT_EQ(veto(), 1u);
    EXPECT_EQ(s32(self + S::requested), 5);
}

TEST_F(ThreatResponseTest, CommandsFiveAndSixAndTheIdleEnter) {
    fake(ovl1_func_80149210, "base_order", 2, {}, 1);
    fake(ovl1_func_801B4A70, "voice", 3);
    auto order = [&](uint32_t c) { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F7E0, {self, c}); };
    EXPECT_EQ(order(0), 0u);
    EXPECT_EQ(order(5), 1u);
    EXPECT_F32_BITS(read_f32(self + R::guard2), 50.0f);
    EXPECT_EQ(order(6), 1u);
    EXPECT_F32_BITS(read_f32(self + R::guard2), 60.0f);
    EXPECT_EQ(s32(self + S::requested), 8);
    EXPECT_EQ(order(9), 1u);
    EXPECT_EQ(trace_of({"base_order", "voice"}),
              (Lines{"base_order " + hex(self) + " 5", "voice " + hex(u) + " c 0", "base_order " + hex(self) + " 9"}));

    fake(ovl1_func_8014A668, "idle_enter", 1);
    write_s32(self + R::player_ally, 7);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013F488, {self});
    EXPECT_EQ(s32(self + R::player_ally), 7); // no player: unchanged
    const uint32_t p = object(5, 11, {});
    write_u32(0x801CABF4, p);
    set_result("allied", 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013F488, {self});
    EXPECT_EQ(s32(self + R::player_ally), 0);
    EXPECT_EQ(trace_of({"allied", "idle_enter"}),
              (Lines{"idle_enter " + hex(self), "allied " + hex(u) + " " + hex(p), "idle_enter " + hex(self)}));
}

TEST_F(ThreatResponseTest, TheEngagementStateAndTheReader) {
    const uint32_t vt = fake_vtable("job", 12);
    fake(ovl1_func_8014EC28, "formation", 3, [vt](uint8_t* m, CpuContext* c) {
        vesk::st_u32(m, vesk::gc::reg_u32(c, vesk::reg::a0) + 4, vt);
    });
    write_u32(self + S::target, handle(4));
    trace_memory = true;
    vesk::gc::call(rdram, &ctx, ovl1_func_8013F434, {self});
    trace_memory = false;
    const uint32_t t = read_u32(self + S::task);
    EXPECT_EQ(trace_of({"new", "formation"}),
              (Lines{"new 100 -> " + hex(t), "formation " + hex(t) + " " + hex(u) + " " + hex(threat)}));
    vesk::gc::call(rdram, &ctx, ovl1_func_8013F390, {self});
    EXPECT_EQ(calls_of("job.7"), 1);
    set_result("job.6", 1);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013F390, {self});
    EXPECT_EQ(s32(self + S::requested), 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013F3F0, {self});
    EXPECT_EQ(calls_of("job.1"), 1);
    EXPECT_EQ(read_u32(self + S::task), 0u);

    use_stream();
    stream.u32(ai_test::ScriptedStream::flag, 0).f(1.0f).f(2.0f).f(3.0f).f(4.0f);
    stream.u32(ai_test::ScriptedStream::flag, 1);
    fake(ovl1_func_80148A30, "base_read", 2, {}, 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F8A8, {self, ai_test::ScriptedStream::address}), 1u);
    EXPECT_EQ(s32(self + R::player_ally), 0);
    EXPECT_F32_BITS(read_f32(self + R::engage2), 1.0f);
    EXPECT_F32_BITS(read_f32(self + R::hit_window), 4.0f);
    EXPECT_EQ(s32(self + R::player_engaged), 1);
    EXPECT_EQ(calls_of("base_read"), 1);
    stream.next = 0;
    stream.fail_at = 2;
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F8A8, {self, ai_test::ScriptedStream::address}), 0u);
    EXPECT_EQ(calls_of("base_read"), 1);
    fake(ovl1_func_8014A8D4, "base_fixup", 1, {}, 3);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013F888, {self}), 1u);
}

} // namespace
