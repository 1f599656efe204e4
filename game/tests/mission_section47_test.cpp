// The section-47 mission: seven stages under the cinematic camera.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using vesk::test::ScopedFunctionReplacement;
namespace gc = vesk::gc;
using namespace vesk::reg;

constexpr uint32_t cinematic_ended = 0x802D6034;
constexpr float end_delay = 3.0f;

MissionWorld& W() { return mission_test::current(); }
uint32_t arg(CpuContext* ctx, int i) { return gc::reg_u32(ctx, a0 + i); }
uint32_t bits(float v) { return vesk::f32_to_bits(v); }
uint32_t neg(int32_t v) { return static_cast<uint32_t>(v); }

using mission_test::fake_won;
using mission_test::fake_lost;
// Shots answer at once while the cinematic has ended, as the camera routines do.
void fake_path_shot(uint8_t* rdram, CpuContext* ctx) {
    W().record(text("shot", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
    const bool done = vesk::ld_u32(rdram, cinematic_ended) != 0 || W().shots_done.count(arg(ctx, 0)) != 0;
    gc::set_reg(ctx, v0, done ? 1 : 0);
}
void fake_object_shot(uint8_t* rdram, CpuContext* ctx) {
    W().record(text("shot_of", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3), gc::arg_u32(rdram, ctx, 4)}));
    gc::set_reg(ctx, v0, 1);
}

class Section47 : public MissionWorld {
protected:
    ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    ScopedFunctionReplacement shot_{ovl1_func_801B2C18, fake_path_shot};
    ScopedFunctionReplacement shot_of_{ovl1_func_801B2AE4, fake_object_shot};
    uint32_t m = 0;
    uint32_t A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0;
    float t = 1.0f;

    void SetUp() override { fresh(); }
    // Labels 2, 4, 3, 5, 6, 7, 8 as A to G, 1000 apart; missing ones left out.
    void fresh(std::set<char> missing = {}) {
        reset_world();
        load_section(47);
        write_f32(0x801FD158, 50.0f);
        write_f32(0x801FD15C, 60.0f);
        write_f32(0x801FD160, end_delay);
        write_u32(cinematic_ended, 0);
        shots_done.clear();
        struct L {
            char name;
            uint16_t label;
            uint32_t* g;
        };
        const L ls[] = {{'A', 2, &A}, {'B', 4, &B}, {'C', 3, &C}, {'D', 5, &D}, {'E', 6, &E}, {'F', 7, &F}, {'G', 8, &G}};
        uint32_t k = 1;
        for (const L& l : ls) {
            *l.g = missing.count(l.name) ? 0 : place(k, l.label, 1, 1000.0f * static_cast<float>(k), 0.0f);
            ++k;
        }
        set_player(place(20, 0, 1, 0.0f, 0.0f));
        m = create_mission();
        t = 1.0f;
    }
    void step() {
        frame(t);
        t += 1.0f;
    }
    uint32_t h(uint32_t g) { return g == 0 ? 0 : handle(g); }
    uint32_t stage() {
        for (uint32_t k = 1; k <= 7; ++k)
            if (field(0x38 + 4 * (k - 1)) != 0) return k;
        return 0;
    }
    // The log without the base update's frees.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const std::string& e : log)
            if (e.rfind("free", 0) != 0) out.push_back(e);
        return out;
    }
    uint32_t U() { return field(0x9C); }
    uint32_t V() { return field(0xB4); }
    uint32_t Wn(uint32_t i) { return field(0xA0 + 4 * i); }
    // Brings the chain to stage k (1 to 8, 8 = past S7) by meeting each condition.
    void reach(uint32_t k) {
        if (t == 1.0f) step();
        while (stage() != 0 && stage() < k) meet(stage());
        if (k == 8) ASSERT_EQ(stage(), 0u);
        else ASSERT_EQ(stage(), k);
    }
    void meet(uint32_t s) {
        switch (s) {
        case 1: shots_done.insert(1); break;
        case 2: move(mission_test::resolved(U()), 1000.0f + 10.0f, 0.0f); break;
        case 3: destroy(mission_test::resolved(U())); break;
        case 4: shots_done.insert(4); break;
        case 5: shots_done.insert(10); break;
        case 6: move(mission_test::resolved(V()), 2000.0f + 20.0f, 0.0f); break;
        case 7: destroy(B); break;
        }
        step();
    }
};

// The first frame: labels in the order 2, 4, 3, 5, 6, 7, 8; S1 up; the
// cinematic; order 2 to B, 0xF to D, E, F; then S1's shot in the same frame.
TEST_F(Section47, FirstFrameSetUpThenStageOne) {
    for (uint32_t off = 0x38; off <= 0x50; off += 4) write_u32(m + off, 1);
    clear_log();
    step();
    EXPECT_EQ(field(0x34), 1u);
    EXPECT_EQ(stage(), 1u);
    for (uint32_t off = 0x3C; off <= 0x50; off += 4) EXPECT_EQ(field(off), 0u);
    EXPECT_EQ(field(0x84), h(A));
    EXPECT_EQ(field(0x88), h(B));
    EXPECT_EQ(field(0x8C), h(C));
    EXPECT_EQ(field(0x90), h(D));
    EXPECT_EQ(field(0x94), h(E));
    EXPECT_EQ(field(0x98), h(F));
    EXPECT_EQ(field(0xB0), h(G));
    EXPECT_TRUE(same_events(events({"cine_start", "order2", "orderF", "shot"}),
                            {text("cine_start", {}), text("order2", {h(B), 1}), text("orderF", {h(D), 1}),
                             text("orderF", {h(E), 1}), text("orderF", {h(F), 1}), text("shot", {1, 300, 1500, h(A)}),
                             text("order2", {h(B), 1})}));
    // Stream read and twin: +0x34 and +0x54 only.
    for (uint32_t off = 0x34; off <= 0x58; off += 4) write_u32(m + off, 5);
    gc::call(rdram, &ctx, 0x801FDA14u, {m, reader});
    for (uint32_t off = 0x34; off <= 0x58; off += 4)
        EXPECT_EQ(field(off), off == 0x34 || off == 0x54 ? 0u : 5u) << std::hex << off;
}

// The chain S1 to S7, each transition's work, and the end once.
TEST_F(Section47, ChainOfSevenStages) {
    step();
    // S1 -> S2.
    shots_done.insert(1);
    clear_log();
    step();
    ASSERT_EQ(stage(), 2u);
    ASSERT_NE(U(), 0u);
    EXPECT_TRUE(same_events(
        events({"shot", "shot_of", "order2", "order3to", "order5", "set_team", "spawn", "order3", "order4"}),
        {text("shot", {1, 300, 1500, h(A)}), text("order3to", {h(B), h(C), 1}), text("order5", {h(D), h(B), 1}),
         text("order5", {h(E), h(B), 1}), text("order5", {h(F), h(B), 1}), text("set_team", {A, 2}),
         text("spawn", {0x3B, 2, 2}), text("order3to", {U(), h(A), 1})}));
    // S2 waits for U near A, then S3.
    clear_log();
    step();
    EXPECT_EQ(stage(), 2u);
    EXPECT_TRUE(same_events(calls(), {text("shot_of", {U(), 0, 200, neg(-400), h(B)})}));
    const uint32_t u = mission_test::resolved(U());
    move(u, 1049.0f, 0.0f);
    clear_log();
    step();
    ASSERT_EQ(stage(), 3u);
    EXPECT_TRUE(same_events(events({"shot_of", "order3", "set_team", "order4"}),
                            {text("shot_of", {U(), 0, 200, neg(-400), h(B)}), text("order3", {U(), 3, 1}),
                             text("set_team", {u, 1}), text("order4", {h(F), U(), 1})}));
    // S3: slot 8 on F, D, E every frame; ends when U is gone.
    clear_log();
    step();
    EXPECT_EQ(stage(), 3u);
    const std::vector<std::string> hold = {text("slot8", {F, 10000}), text("slot8", {D, 10000}), text("slot8", {E, 10000})};
    std::vector<std::string> want = {text("shot_of", {h(F), neg(-1000), 200, neg(-2000), U()})};
    want.insert(want.end(), hold.begin(), hold.end());
    EXPECT_TRUE(same_events(events({"shot_of", "slot8"}), want));
    const uint32_t u_handle = U();
    destroy(u);
    clear_log();
    step();
    ASSERT_EQ(stage(), 4u);
    want = {text("shot_of", {h(F), neg(-1000), 200, neg(-2000), u_handle}), text("set_team", {A, 1}),
            text("order4", {h(F), h(A), 1}), text("order4", {h(D), h(A), 1}), text("order4", {h(E), h(A), 1})};
    want.insert(want.end(), hold.begin(), hold.end());
    EXPECT_TRUE(same_events(events({"shot_of", "set_team", "order4", "slot8"}), want));
    EXPECT_EQ(U(), 0u) << "the alive test cleared it";
    // S4: the shot, slot 8 again; its end brings W1 to W4 along path 9.
    clear_log();
    step();
    want = {text("shot", {4, 300, 700, h(A)})};
    want.insert(want.end(), hold.begin(), hold.end());
    EXPECT_TRUE(same_events(events({"shot", "slot8"}), want));
    shots_done.insert(4);
    clear_log();
    step();
    ASSERT_EQ(stage(), 5u);
    want = {text("shot", {4, 300, 700, h(A)}), text("order3to", {h(F), h(G), 1}), text("order3to", {h(D), h(G), 1}),
            text("order3to", {h(E), h(G), 1})};
    const uint32_t cls[4] = {0xAF, 0x48, 0x195, 0x181}, team[4] = {1, 1, 2, 2};
    for (uint32_t i = 0; i < 4; ++i) {
        want.push_back(text("spawn", {cls[i], team[i], 5 + i}));
        want.push_back(text("order3", {Wn(i), 9, 1}));
    }
    want.insert(want.end(), hold.begin(), hold.end());
    EXPECT_TRUE(same_events(events({"shot", "order3to", "spawn", "order3", "slot8"}), want));
    // S5 -> S6: V toward B.
    shots_done.insert(10);
    clear_log();
    step();
    ASSERT_EQ(stage(), 6u);
    EXPECT_TRUE(same_events(events({"shot", "spawn", "order3to", "order3"}),
                            {text("shot", {10, 4000, 1000, h(G)}), text("spawn", {0x4B, 1, 11}),
                             text("order3to", {V(), h(B), 1})}));
    // S6 -> S7: V near B; slot 8 on B with -10000 and order 4.
    move(mission_test::resolved(V()), 2059.0f, 0.0f);
    clear_log();
    step();
    ASSERT_EQ(stage(), 7u);
    EXPECT_TRUE(same_events(events({"shot_of", "slot8", "order4"}),
                            {text("shot_of", {V(), neg(-1000), 200, neg(-2000), V()}), text("slot8", {B, neg(-10000)}),
                             text("order4", {V(), h(B), 1})}));
    // S7 waits for B to be gone; then the next frame reports the win once.
    clear_log();
    step();
    EXPECT_TRUE(same_events(calls(), {text("shot_of", {h(B), 1000, 0, 0, h(B)})}));
    destroy(B);
    step();
    EXPECT_EQ(stage(), 0u);
    EXPECT_TRUE(events({"won"}).empty());
    clear_log();
    const float now = t;
    step();
    EXPECT_EQ(events({"won"}), std::vector<std::string>{text("won", {0, bits(static_cast<float>(now + end_delay))})});
    EXPECT_EQ(field(0x54), 1u);
    clear_log();
    step();
    step();
    EXPECT_TRUE(calls().empty());
}

// With the cinematic-ended word set, S1, S4 and S5 end on their next frame;
// S2, S3, S6 and S7 wait for their conditions.
TEST_F(Section47, CinematicEndedEndsOnlyTheShotStages) {
    write_u32(cinematic_ended, 1);
    step();                       // set-up, and S1 ends in this same frame
    EXPECT_EQ(stage(), 2u);
    for (uint32_t s : {2u, 3u}) {
        for (int i = 0; i < 3; ++i) step();
        EXPECT_EQ(stage(), s) << "waits";
        meet(s);
    }
    EXPECT_EQ(stage(), 4u);
    step();
    EXPECT_EQ(stage(), 5u);
    step();
    EXPECT_EQ(stage(), 6u);
    for (uint32_t s : {6u, 7u}) {
        for (int i = 0; i < 3; ++i) step();
        EXPECT_EQ(stage(), s) << "waits";
        meet(s);
    }
    EXPECT_EQ(stage(), 0u);
}

// S4 also ends when A is gone, without the shot.
TEST_F(Section47, StageFourEndsWhenAIsGone) {
    reach(4);
    step();
    EXPECT_EQ(stage(), 4u);
    destroy(A);
    clear_log();
    step();
    EXPECT_EQ(stage(), 5u);
    EXPECT_EQ(field(0x84), 0u);
    EXPECT_EQ(events({"spawn"}).size(), 4u);
}

// In S5 a dead W unit is replaced in the frame it is found dead, every time;
// W2 comes back as class 0xAF.
TEST_F(Section47, DeadWaveUnitsAreReplacedEveryTime) {
    reach(5);
    const uint32_t again[4] = {0xAF, 0xAF, 0x195, 0x181}, team[4] = {1, 1, 2, 2};
    for (uint32_t round = 0; round < 2; ++round)
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t before = Wn(i);
            destroy(mission_test::resolved(before));
            clear_log();
            step();
            ASSERT_NE(Wn(i), 0u);
            EXPECT_NE(Wn(i), before);
            EXPECT_TRUE(same_events(events({"spawn", "order3"}),
                                    {text("spawn", {again[i], team[i], 5 + i}), text("order3", {Wn(i), 9, 1})}))
                << round << " " << i;
        }
    // Two dead at once: both in that frame, in order; and also in the frame S5 ends.
    destroy(mission_test::resolved(Wn(3)));
    destroy(mission_test::resolved(Wn(0)));
    shots_done.insert(10);
    clear_log();
    step();
    EXPECT_EQ(stage(), 6u);
    EXPECT_TRUE(same_events(events({"spawn"}), {text("spawn", {0x4B, 1, 11}), text("spawn", {0xAF, 1, 5}),
                                                 text("spawn", {0x181, 2, 8})}));
}

void fake_near(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, 0.0f); }

// Missing A, B, D, E and F: the team switches and slot-8 calls are left out
// (the distances answer 0 so that S2 and S6 end without A and B).
TEST_F(Section47, MissingObjectsSkipSwitchesAndSlotCalls) {
    fresh({'A', 'B', 'D', 'E', 'F'});
    ScopedFunctionReplacement near(ovl1_func_801B39C0, fake_near);
    step();
    shots_done.insert(1);
    step();
    ASSERT_EQ(stage(), 2u);
    const uint32_t u = mission_test::resolved(U());
    ASSERT_NE(u, 0u);
    step();
    ASSERT_EQ(stage(), 3u);
    step();
    destroy(u);
    step();
    ASSERT_EQ(stage(), 4u);
    step(); // A is gone: S4 ends at once
    ASSERT_EQ(stage(), 5u);
    shots_done.insert(10);
    step();
    ASSERT_EQ(stage(), 6u);
    step();
    ASSERT_EQ(stage(), 7u);
    step();
    step();
    EXPECT_EQ(events({"set_team"}), std::vector<std::string>{text("set_team", {u, 1})}) << "only U's switch";
    EXPECT_TRUE(events({"slot8"}).empty());
    EXPECT_EQ(events({"won"}).size(), 1u);
    // One of D, E, F missing: the other two keep their calls, in the order F, D, E.
    for (char c : {'D', 'E', 'F'}) {
        fresh({c});
        reach(3);
        clear_log();
        step();
        std::vector<std::string> want;
        for (const auto& [name, g] : {std::pair<char, uint32_t>{'F', F}, {'D', D}, {'E', E}})
            if (name != c) want.push_back(text("slot8", {g, 10000}));
        EXPECT_TRUE(same_events(events({"slot8"}), want)) << c;
    }
}

// The whole chain plays the same from a patterned heap (the tail from +0x100 is never read).
TEST_F(Section47, PatternedHeapTracesTheSame) {
    std::vector<std::string> runs[2];
    for (bool dirty : {false, true}) {
        dirty_heap = dirty;
        fresh();
        reach(8);
        step();
        step();
        runs[dirty] = take_calls();
        if (dirty) {
            EXPECT_EQ(read_u32(m + 0x100), MissionWorld::pattern);
        }
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
}

} // namespace
