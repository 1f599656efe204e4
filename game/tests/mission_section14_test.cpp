// The mission of section 14 in a small world.
#include "mission_world.h"

#include <algorithm>
#include <iterator>

#include "mission_outcomes.h"

#include "records/hud.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;
using Rep = vesk::test::ScopedFunctionReplacement;
using Lines = std::vector<std::string>;

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
MissionWorld& W() { return *MissionWorld::current; }
template <int N>
void logged(CpuContext* ctx, const char* name) {
    if constexpr (N == 0) W().log.push_back(call_text(name, {}));
    if constexpr (N == 1) W().log.push_back(call_text(name, {arg(ctx, 0)}));
    if constexpr (N == 2) W().log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1)}));
    if constexpr (N == 3) W().log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    if constexpr (N == 4) W().log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
}
uint32_t g_skip_answer = 0;
int g_skip_calls = 0;
void fake_cine_start(uint8_t*, CpuContext* ctx) { logged<0>(ctx, "cine_start"); }
void fake_cine_end(uint8_t*, CpuContext* ctx) { logged<0>(ctx, "cine_end"); }
void fake_shot(uint8_t*, CpuContext* ctx) { logged<4>(ctx, "shot"); }
void fake_path_shot(uint8_t*, CpuContext* ctx) { logged<4>(ctx, "path_shot"); }
void fake_skip(uint8_t*, CpuContext* ctx) {
    ++g_skip_calls;
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_skip_answer);
}
void fake_mask(uint8_t*, CpuContext* ctx) { logged<2>(ctx, "mask"); }
void fake_unhighlight(uint8_t*, CpuContext* ctx) { logged<1>(ctx, "unhighlight"); }
void fake_apparent(uint8_t*, CpuContext* ctx) { logged<2>(ctx, "apparent"); }
void fake_order2(uint8_t*, CpuContext* ctx) { logged<2>(ctx, "order2"); }
void fake_order3m(uint8_t*, CpuContext* ctx) { logged<3>(ctx, "order3m"); }
void fake_sound(uint8_t*, CpuContext* ctx) { logged<2>(ctx, "sound"); }
void fake_layer_in(uint8_t*, CpuContext* ctx) { logged<3>(ctx, "layer_in"); }
void fake_layer_out(uint8_t*, CpuContext* ctx) { logged<2>(ctx, "layer_out"); }

constexpr uint32_t G = 0xFF00, Wh = 0xFFFFFF, Y = 0xFFFF00, R = 0xFF0000;

// Sites A to D along x; data words 1.0 unless set below.
class Section14 : public MissionWorld {
protected:
    Rep r1{ovl1_func_801B2CA0, fake_cine_start}, r2{ovl1_func_801B2A80, fake_cine_end};
    Rep r3{ovl1_func_801B2AE4, fake_shot}, r4{ovl1_func_801B2C18, fake_path_shot};
    Rep r5{ovl1_func_801B2974, fake_skip}, r6{ovl1_func_801B35C4, fake_mask};
    Rep r7{ovl1_func_801B3A68, fake_unhighlight}, r8{ovl1_func_801B3C60, fake_apparent};
    Rep r9{ovl1_func_801B3248, fake_order2}, r10{ovl1_func_801B3158, fake_order3m};
    Rep r11{func_80036CB4, fake_sound}, r12{ovl1_func_80163B0C, fake_layer_in};
    Rep r13{ovl1_func_80163DE4, fake_layer_out};
    uint32_t player = 0, checkpoint = 0, gate2 = 0, spawn10 = 0, spawn12 = 0;
    static constexpr float site_x[4] = {10000, 20000, 30000, 40000};

    void SetUp() override { build(false, 380); }
    void build(bool dirty, uint16_t player_class) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        g_skip_answer = 0;
        g_skip_calls = 0;
        box_idle = true;
        dirty_heap = dirty;
        write_u8(mission_area::variant, 0);
        load_section(14);
        for (uint32_t a = 0x801FD15C; a <= 0x801FD338; a += 4) write_f32(a, 1.0f);
        write_f32(0x801FD15C, 1000.0f);
        write_f32(0x801FD170, 0.5f);
        write_f32(0x801FD178, 0.5f);
        for (uint32_t a = 0x801FD260; a <= 0x801FD26C; a += 4) write_f32(a, 100.0f);
        for (uint32_t a : {0x801FD270u, 0x801FD278u, 0x801FD280u, 0x801FD288u, 0x801FD2A0u, 0x801FD2B0u})
            write_f32(a, 100.0f);
        write_f32(0x801FD330, 11.0f);
        write_f32(0x801FD334, 12.0f);
        write_f32(0x801FD338, 13.0f);
        for (uint32_t i = 0; i < 8; ++i) write_u32(MissionTimer::at + 4 * i + 0x18, 0);
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 100);
        player = place(1, 0, 1, 0, -50000, player_class);
        checkpoint = place(2, 48, 3, -50000, 0);
        place(3, 44, 3, site_x[0], 0);
        place(4, 52, 3, site_x[1], 0);
        place(5, 49, 3, site_x[2], 0);
        place(6, 43, 3, site_x[3], 0);
        gate2 = place(7, 54, 3, -30000, 0);
        place(8, 15, 3, 0, 50000);
        place(9, 2, 2, -20000, 0);
        spawn10 = place(10, 10, 2, -10000, 30000);
        spawn12 = place(11, 12, 2, -10000, 31000);
        set_player(player);
    }
    void move(float x, float z) {
        write_f32(player + GameObj::position, x);
        write_f32(player + GameObj::position + 8, z);
    }
    // Set-up, taken over, opening and briefing over, log cleared.
    void settle() {
        create_mission();
        frame(10.0f);
        frame(12.0f);
        // The briefing's three messages, each shown before the next shot.
        for (float t : {12.25f, 12.5f, 12.75f}) frame(t);
        ASSERT_EQ(field(0xBC), 1u);
        clear_log();
    }
    Lines step(float t, int site, float off = 80.0f) {
        if (site >= 0) move(site_x[site] + off, 0);
        clear_log();
        frame(t);
        return events({"message"});
    }
    static Lines msgs(std::initializer_list<uint32_t> ids) {
        Lines r;
        for (uint32_t id : ids) r.push_back(call_text("message", {id}));
        return r;
    }
    static Lines objs(std::initializer_list<std::pair<uint32_t, uint32_t>> lines) {
        Lines r;
        for (const auto& l : lines) r.push_back(call_text("objective", {l.first, l.second}));
        return r;
    }
    static Lines five(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return objs({{410, G}, {411, a}, {412, b}, {413, c}, {414, d}});
    }
    // In the vehicle, briefed; a hold at site D of 2 s, the alarm of visiting
    // D first 100 s after the visit.
    void hold_world() {
        build(false, 380);
        write_f32(0x801FD2DC, 2.0f);
        write_f32(0x801FD2BC, 100.0f);
        settle();
    }

    // The outcome rows: what the player was told when the first outcome was declared.
    mission_test::Told first;
    // Held at site D from 20 to 22.5 (534, 552); at the exit when it is next
    // looked at (24) meets the win (545 queued); then `after` while 545 plays.
    void exit_won_then(const std::function<void()>& after) {
        hold_world();
        step(20, 3, 0.0f);
        step(22.5f, 3, 0.0f);
        ASSERT_EQ(field(0x7C), 1u);
        message_frames = 0; // from here every message waits for the test
        move(0, 50000);     // at the exit
        frame(24.0f);
        ASSERT_EQ(field(0x180), 1u);
        after();
        frame(25.0f);
        mission_test::shown_then_told(*this, first, 25.0f);
    }
    // The clock out while the player holds at site D (544 queued).
    void clock_out_in_the_hold() {
        hold_world();
        step(20, 3, 0.0f);
        message_frames = 0;
        write_u32(MissionTimer::at + MissionTimer::value, 0);
        step(21, 3, 0.0f);
        ASSERT_EQ(field(0x184), 1u);
    }
    // Then the hold complete and the player at the exit while 544 plays.
    void clock_out_then_exit() {
        clock_out_in_the_hold();
        step(22.5f, 3, 0.0f);
        ASSERT_EQ(field(0x7C), 1u);
        move(0, 50000);
        frame(24.0f);
        mission_test::shown_then_told(*this, first, 24.0f);
    }
    // Then the player in and out of the hold every frame, which would give
    // 531, 532 and 533 each time.
    void clock_out_then_in_and_out() {
        clock_out_in_the_hold();
        bool in = false;
        mission_test::play_on_with_reminders(*this, first, 21.5f, 28.0f, {531, 532, 533}, [&] {
            move(site_x[3] + (in ? 0.0f : 10.0f), 0);
            in = !in;
        });
    }
    // The player's own craft hit before the take-over (542 queued); then the
    // player at site D for the hold's time and at the exit while 542 plays.
    void hit_then_exit() {
        build(false, 1);
        write_f32(0x801FD2DC, 2.0f);
        create_mission();
        frame(10.0f);
        message_frames = 0;
        write_f32(player + GameObj::hp_ratio, 0.25f);
        frame(11.0f);
        ASSERT_EQ(field(0x184), 1u);
        step(12, 3, 0.0f);
        step(14.5f, 3, 0.0f);
        move(0, 50000);
        frame(16.0f);
        mission_test::shown_then_told(*this, first, 16.0f);
    }
};

TEST_F(Section14, SitesInOrderGiveAllGreenThenTheClosingAlarm) {
    write_f32(0x801FD2C4, 3.0f);
    write_f32(0x801FD2C8, 5.0f);
    write_f32(0x801FD2D4, 7.0f);
    settle();
    EXPECT_EQ(step(20, 0), msgs({537}));
    EXPECT_EQ(events({"objective"}), five(G, Wh, Wh, Wh));
    EXPECT_EQ(step(21, 1), msgs({538}));
    EXPECT_EQ(step(22, 2), msgs({539}));
    EXPECT_EQ(step(23, 3), msgs({535}));
    EXPECT_EQ(events({"objective"}), five(G, G, G, G));
    EXPECT_EQ(step(26, -1), msgs({}));       // 23 + 3 not yet passed
    EXPECT_EQ(step(26.5f, -1), msgs({543})); // then + 5
    EXPECT_EQ(step(31.5f, -1), msgs({}));
    EXPECT_EQ(step(32, -1), msgs({536}));    // then + 7
    EXPECT_EQ(step(39, -1), msgs({}));
    EXPECT_EQ(field(0xA0), 0u);
    EXPECT_EQ(step(39.5f, -1), msgs({541}));
    EXPECT_EQ(field(0xA0), 1u);
}

TEST_F(Section14, CAfterABeforeB) {
    for (int then_b = 0; then_b < 2; ++then_b) {
        build(false, 380);
        settle();
        EXPECT_EQ(step(20, 0), msgs({537}));
        EXPECT_EQ(step(21, 2), msgs({535}));
        EXPECT_EQ(events({"objective"}), five(G, Wh, Y, Wh));
        if (then_b) {
            EXPECT_EQ(step(22, 1), msgs({540}));
            EXPECT_EQ(events({"objective"}), five(G, G, G, Wh));
            EXPECT_EQ(field(0x9C), 1u);
            EXPECT_EQ(field(0x58), 1u); // B and C counted together
            EXPECT_EQ(field(0x94), 0u);
        } else {
            EXPECT_EQ(step(22, 0), msgs({536}));
            EXPECT_EQ(events({"objective"}), five(G, Wh, R, Wh));
            EXPECT_EQ(field(0x94), 1u);
        }
    }
}

TEST_F(Section14, DBeforeAFailsThenAlarm) {
    write_f32(0x801FD2BC, 4.0f);
    settle();
    EXPECT_EQ(step(20, 3), msgs({536}));
    EXPECT_EQ(events({"objective"}), objs({{410, G}, {411, Wh}, {412, Wh}, {413, Wh}, {414, Y}}));
    EXPECT_EQ(step(24, -1), msgs({}));
    EXPECT_EQ(field(0xA0), 0u);
    EXPECT_EQ(step(24.5f, -1), msgs({541}));
    EXPECT_EQ(field(0xA0), 1u);
}

TEST_F(Section14, BThenCBeforeARaisesTheAlarmAtOnce) {
    settle();
    EXPECT_EQ(step(20, 1), msgs({535}));
    EXPECT_EQ(events({"objective"}), objs({{410, G}, {411, Wh}, {412, Y}, {413, Wh}, {414, Wh}}));
    // The alarm's own 541 only: no site message.
    EXPECT_EQ(step(21, 2), msgs({541}));
    Lines o = events({"objective"});
    ASSERT_GE(o.size(), 5u);
    EXPECT_EQ(Lines(o.begin(), o.begin() + 5), objs({{410, G}, {411, Wh}, {412, Y}, {413, R}, {414, Wh}}));
    EXPECT_EQ(field(0xA0), 1u);
    EXPECT_EQ(field(0x94), 0u);
}

TEST_F(Section14, LossReasonsGiveTheirTextsOnAnIdleBox) {
    struct Case {
        uint32_t reason, message, text;
        float delay;
    } cases[] = {{1, 557, 315, 11}, {2, 544, 314, 12}, {3, 542, 316, 13}};
    for (const Case& c : cases) {
        build(false, c.reason == 2 ? 380 : 1);
        create_mission();
        frame(10.0f);
        if (c.reason == 1) write_f32(mission_obj::slot_address(field(0x428) & 0x1FF) + GameObj::hp_ratio, 0.25f);
        if (c.reason == 2) write_u32(MissionTimer::at + MissionTimer::value, 0);
        if (c.reason == 3) move(-50000, 0);
        box_idle = false;
        clear_log();
        frame(11.0f);
        EXPECT_EQ(events({"message"}), msgs({c.message})) << c.reason;
        EXPECT_EQ(field(0x5CC), c.reason);
        EXPECT_EQ(read_u8(Session::mission_result), 0) << c.reason;
        frame(11.5f);
        EXPECT_EQ(read_u8(Session::mission_result), 0) << c.reason;
        box_idle = true;
        // The first frame whose box is idle declares it (the briefing's own
        // messages may hold the box a few frames more).
        float t = 12.0f;
        frame(t);
        while (read_u8(Session::mission_result) == 0 && t < 14.0f) frame(t += 0.25f);
        EXPECT_EQ(read_u8(Session::mission_result), 2) << c.reason;
        EXPECT_EQ(read_u16(mission::result_message), c.text) << c.reason;
        EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(t + c.delay));
    }
}

TEST_F(Section14, ClockExpiryLosesOnlyBeforeTheHold) {
    for (int held = 0; held < 2; ++held) {
        hold_world();
        if (held) {
            EXPECT_EQ(step(20, 3, 0.0f), msgs({536, 531}));
            EXPECT_EQ(step(22.5f, 3, 0.0f), msgs({534, 552}));
            EXPECT_EQ(field(0x7C), 1u);
            EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::running), 0u);
            EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::shown), 0u);
            Lines out;
            for (uint32_t l : {0, 2, 1, 7, 3}) out.push_back(call_text("layer_out", {MissionTimer::at, l}));
            EXPECT_TRUE(same_events(events({"layer_out"}), out));
        }
        write_u32(MissionTimer::at + MissionTimer::value, 0);
        const Lines m = step(30, -1);
        frame(31);
        EXPECT_EQ(field(0x184), held ? 0u : 1u);
        EXPECT_EQ(read_u16(mission::result_message), held ? 0u : 314u);
        EXPECT_EQ(std::count(m.begin(), m.end(), call_text("message", {544})), held ? 0 : 1);
    }
}

TEST_F(Section14, RangeFlagKeepsItsValueAtTheRange) {
    settle();
    struct Step {
        float off;
        uint32_t flag;
    } steps[] = {{100, 0}, {99, 1}, {100, 1}, {101, 0}, {100, 0}};
    float t = 20;
    for (const Step& s : steps) {
        step(t += 1, 0, s.off);
        EXPECT_EQ(field(0x3C), s.flag) << s.off;
    }
}

TEST_F(Section14, SkipTestEveryFrameAndInTheBriefingOnlyWhileBusy) {
    create_mission();
    frame(10.0f);
    EXPECT_EQ(g_skip_calls, 1);
    box_idle = false;
    g_skip_calls = 0;
    frame(12.0f); // the opening ends on time; the briefing's first shot; the second waits
    EXPECT_EQ(g_skip_calls, 2);
    EXPECT_EQ(field(0xC0), 1u);
    EXPECT_EQ(field(0xC4), 0u);
    g_skip_calls = 0;
    frame(13.0f);
    EXPECT_EQ(g_skip_calls, 2);
    box_idle = true;
    g_skip_calls = 0;
    frame(14.0f); // the second shot; its message 548 keeps the third waiting
    EXPECT_EQ(g_skip_calls, 2);
    EXPECT_EQ(field(0xC4), 1u);
    frame(15.0f); // 548 shown: the third shot; 549 holds the end
    g_skip_calls = 0;
    frame(16.0f); // 549 shown: the briefing ends, asking no skip
    EXPECT_EQ(g_skip_calls, 1);
    EXPECT_EQ(field(0xBC), 1u);
    // Skipped while busy: the three waiting shots go in one frame.
    build(false, 380);
    create_mission();
    frame(10.0f);
    box_idle = false;
    frame(12.0f);
    g_skip_answer = 1;
    g_skip_calls = 0;
    clear_log();
    frame(13.0f);
    EXPECT_EQ(g_skip_calls, 4);
    EXPECT_EQ(field(0xBC), 1u);
    EXPECT_EQ(events({"message"}), msgs({548, 549, 550, 551}));
}

TEST_F(Section14, FailedSquadRespawnRepeatsNextFrame) {
    settle();
    destroy(spawn10);
    destroy(spawn12);
    step(20, 1);
    auto spawns = [&] { return events({"spawn_at"}).size(); };
    step(21, 2); // the alarm: step 30 and step 31 both try
    EXPECT_EQ(spawns(), 8u);
    step(22, -1);
    EXPECT_EQ(spawns(), 4u);
    EXPECT_EQ(field(0x458), 0u);
    for (uint32_t g : {spawn10, spawn12}) write_u32(read_u32(g + GameObj::node) + SceneNode::flags, 0);
    step(23, -1);
    EXPECT_EQ(spawns(), 4u);
    EXPECT_NE(field(0x458), 0u);
    step(24, -1);
    EXPECT_EQ(spawns(), 0u);
    // The fourth squad unit is not looked at.
    for (uint32_t off : {0x458u, 0x45Cu, 0x460u})
        write_u32(mission_obj::slot_address(field(off) & 0x1FF) + GameObj::controller, 0);
    step(25, -1);
    EXPECT_EQ(spawns(), 4u);
}

TEST_F(Section14, FifthGate2ObjectNeverGetsMarker282) {
    settle();
    move(-30000, 0);
    frame(20);
    EXPECT_EQ(field(0x188), 1u);
    for (int i = 0; i < 6; ++i) {
        const uint32_t g = mission_obj::slot_address(field(0x40C + 4 * i) & 0x1FF);
        EXPECT_EQ(read_u16(g + GameObj::objective_value), (i >= 1 && i <= 4) ? 282u : 0u) << i;
        EXPECT_EQ(read_u32(g + GameObj::team), i >= 1 ? 1u : 3u) << i;
    }
    EXPECT_EQ(events({"sound"}), Lines{call_text("sound", {29, 4})});
}

TEST_F(Section14, SetUpFrame) {
    create_mission();
    frame(10.0f);
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::value), 1200u);
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::threshold1), 300u);
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::threshold2), 120u);
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::shown), 1u);
    Lines in;
    for (uint32_t l : {0, 2, 1, 7, 3}) in.push_back(call_text("layer_in", {MissionTimer::at, l, 0}));
    EXPECT_TRUE(same_events(events({"layer_in"}), in));
    EXPECT_EQ(read_u16(checkpoint + GameObj::objective_value), 139u);
    EXPECT_EQ(read_u16(mission_obj::slot_address(8) + GameObj::objective_value), 267u);
    const uint32_t v = field(0x428);
    EXPECT_EQ(events({"mask"}), Lines{call_text("mask", {v, 3})});
    EXPECT_EQ(events({"slot8"}).size(), 1u); // site D topped up (+0x388 starts at 0)
}

// A site cut scene that has started ends at its time also when the first phase
// fails during it, or when the hold at site D completes during it.
TEST_F(Section14, ASiteCutSceneEndsAfterAFailureOrTheHold) {
    int open = 0;
    auto tally = [&] {
        for (const std::string& e : log) open += e == "cine_start" ? 1 : e == "cine_end" ? -1 : 0;
    };
    auto run = [&](float t, int site, float off = 80.0f) {
        step(t, site, off);
        tally();
    };
    {
        SCOPED_TRACE("the player is hit in the first phase");
        build(false, 1);
        write_f32(0x801FD274, 3.0f); // site A's cut scene lasts 3 s
        create_mission();
        frame(10.0f);
        tally();
        run(12.0f, -1); // the opening ends
        ASSERT_EQ(open, 0);
        run(13.0f, 0); // site A: its cut scene starts
        ASSERT_EQ(field(0xF8), 1u);
        EXPECT_EQ(open, 1);
        write_f32(player + GameObj::hp_ratio, 0.25f); // hit
        run(14.0f, -1);
        ASSERT_EQ(field(0xE8), 1u);
        for (float t = 15.0f; t < 30.0f; t += 1.0f) run(t, -1);
        EXPECT_EQ(open, 0);
    }
    {
        SCOPED_TRACE("the hold at site D completes");
        build(false, 380);
        write_f32(0x801FD284, 10.0f); // site C's cut scene lasts 10 s
        for (uint32_t a : {0x801FD2D8u, 0x801FD2E0u, 0x801FD2F0u}) write_f32(a, 15000.0f); // a wide hold zone
        write_f32(0x801FD2DC, 2.0f);                                                    // a short hold
        settle();
        open = 0;
        run(20.0f, 0);
        run(22.0f, 1);
        run(24.0f, 2); // site C, 9920 from site D: its cut scene and the hold start
        ASSERT_EQ(field(0x100), 1u);
        ASSERT_EQ(field(0x74), 1u);
        EXPECT_EQ(open, 1);
        run(26.5f, -1);
        ASSERT_EQ(field(0x7C), 1u); // the hold is complete
        for (float t = 27.0f; t < 40.0f; t += 1.0f) run(t, -1);
        EXPECT_EQ(open, 0);
    }
}

TEST_F(Section14, DirtyHeapGivesTheSameTrace) {
    Lines traces[2];
    for (int dirty = 0; dirty < 2; ++dirty) {
        build(dirty != 0, 380);
        settle();
        float t = 20;
        for (int s : {0, 1, 2, 3}) {
            move(site_x[s] + 80.0f, 0);
            frame(t += 1);
        }
        for (float u : {30.0f, 40.0f, 50.0f}) frame(u);
        traces[dirty] = log;
    }
    EXPECT_TRUE(same_events(traces[1], traces[0]));
}

// The win at the exit and the losses, each met first: the level ends as the
// first one met, whatever the second does while its message plays.
TEST_F(Section14, TheFirstOutcomeAPlayerMeetsEndsTheLevel) {
    const mission_test::OutcomeRow rows[] = {
        {"at the exit, then the player's object gone while 545 plays", true, 317,
         [this] { exit_won_then([this] { set_player(0); }); }},
        {"at the exit, then the clock at 0 while 545 plays", true, 317,
         [this] { exit_won_then([this] { write_u32(MissionTimer::at + MissionTimer::value, 0); }); }},
        {"at the exit, then the player's craft hit while 545 plays", true, 317,
         [this] { exit_won_then([this] { write_f32(player + GameObj::hp_ratio, 0.25f); }); }},
        {"the clock out during the hold (544), then held and at the exit", false, 314,
         [this] { clock_out_then_exit(); }},
        {"the craft hit before the take-over (542), then at site D and the exit", false, 316,
         [this] { hit_then_exit(); }},
        {"the clock out during the hold (544), then in and out of the hold every frame", false, 314,
         [this] { clock_out_then_in_and_out(); }},
    };
    mission_test::expect_first_outcomes(rdram, &ctx, first, std::begin(rows), std::end(rows));
}

} // namespace
