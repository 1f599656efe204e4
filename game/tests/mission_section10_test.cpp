// The mission of section 10 in a small world.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;
using Rep = vesk::test::ScopedFunctionReplacement;

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
void logged(CpuContext* ctx, const char* name) {
    MissionWorld::current->log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1)}));
}
void fake_mask(uint8_t*, CpuContext* ctx) { logged(ctx, "mask"); }
void fake_damage(uint8_t*, CpuContext* ctx) { logged(ctx, "damage"); }
void fake_unhighlight(uint8_t*, CpuContext* ctx) { MissionWorld::current->log.push_back(call_text("unhighlight", {arg(ctx, 0)})); }
void fake_add_pilots(uint8_t* rdram, CpuContext* ctx) {
    logged(ctx, "add_pilots");
    const uint32_t p = TeamRec::of(arg(ctx, 0)) + TeamRec::pilots;
    vesk::st_s32(rdram, p, vesk::ld_s32(rdram, p) + static_cast<int32_t>(arg(ctx, 1)));
}

// Data words: 0.5 everywhere (periods and delays shorter than the test's one-second
// frames, distances of half a unit), the initial times and message 547 far off.
class Section10 : public MissionWorld {
protected:
    Rep mask{ovl1_func_801B35C4, fake_mask}, damage{ovl1_func_801B2890, fake_damage};
    Rep unhighlight{ovl1_func_801B3A68, fake_unhighlight}, pilots{ovl1_func_801B375C, fake_add_pilots};
    uint32_t player = 0, l22 = 0, l23 = 0, l45 = 0, l58 = 0, l31 = 0, l64 = 0, l29 = 0, l30 = 0, l62 = 0;
    uint32_t l24 = 0, l40 = 0, l41 = 0, l39 = 0, l9 = 0;
    float now = 10.0f;

    void SetUp() override { build(false); }
    void build(bool variant) {
        reset_world();
        write_u8(mission_area::variant, variant ? 1 : 0);
        load_section(10);
        for (uint32_t a = 0x801FD158; a <= 0x801FD2E4; a += 4) write_f32(a, 0.5f);
        write_f32(0x801FD158, 1000.0f);
        write_f32(0x801FD164, 1000.0f);
        write_f32(0x801FD168, 0.0f); // label-64 polling from the first frame
        write_f32(0x801FD2DC, 50.0f);
        write_f32(0x801FD2D0, 50.0f);
        write_f32(0x801FD2D4, 5.0f);
        write_f32(0x801FD2E4, 6.0f);
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 100);
        player = place(1, 0, 1, 0, -20000);
        l22 = place(2, 22, 1, 5000, 0);
        l23 = place(3, 23, 1, 5000, 500);
        l45 = place(4, 45, 1, -5000, 0);
        l58 = place(5, 58, 2, 9000, 9000);
        l31 = place(6, 31, 2, 9000, -9000);
        l64 = place(7, 64, 1, 0, 3000);
        l29 = place(8, 29, 2, 0, -3000);
        l30 = place(9, 30, 1, 0, -3500);
        l62 = place(10, 62, 1, 1000, 0);
        place(11, 63, 1, 2000, 0);
        l24 = place(12, 24, 1, -8000, -8000);
        l40 = place(13, 40, 2, -7000, 7000);
        l41 = place(14, 41, 2, -7100, 7000);
        l39 = place(15, 39, 2, -7200, 7000);
        l9 = place(16, 9, 1, -9000, 9000);
        set_player(player);
        now = 10.0f;
    }
    void go_to(uint32_t g) {
        write_f32(player + GameObj::position, read_f32(g + GameObj::position));
        write_f32(player + GameObj::position + 8, read_f32(g + GameObj::position + 8));
    }
    void step() { frame(now += 1.0f); }
    // At label 64, both targets destroyed: the win is met (548, 556 queued)
    // while the box is held.
    void meet_the_win_at_label64() {
        kill(l58);
        kill(l31);
        clear_log();
        box_idle = false;
        step();
        EXPECT_TRUE(same_events(messages(), texts({548, 556})));
    }
    // The win met while its messages play: not declared until the box is
    // idle, then declared (292) and kept.
    void expect_the_met_win_once_the_box_is_idle() {
        EXPECT_EQ(read_u8(Session::mission_result), 0);
        box_idle = true;
        step();
        EXPECT_EQ(read_u8(Session::mission_result), 1);
        EXPECT_EQ(read_u16(mission::result_message), 292);
        step();
        EXPECT_EQ(read_u16(mission::result_message), 292);
    }
    std::vector<std::string> messages() { return events({"message"}); }
    static std::vector<std::string> texts(std::initializer_list<uint32_t> ids) {
        std::vector<std::string> v;
        for (uint32_t id : ids) v.push_back(call_text("message", {id}));
        return v;
    }
};

TEST_F(Section10, FirstFrame) {
    create_mission();
    EXPECT_EQ(field(0x30C), handle(l22));
    EXPECT_EQ(field(0x334), handle(l45));
    EXPECT_EQ(field(0x110), 1u);
    EXPECT_EQ(field(0x114), 1u);
    EXPECT_F32_BITS(field_f32(0x1DC), 1000.0f);
    step();
    EXPECT_TRUE(same_events(events({"spawn", "message", "clear_objectives", "objective", "set_scrap", "orderF", "mask",
                                    "highlight"}),
                            {call_text("spawn", {410, 2, 7}), call_text("spawn", {410, 2, 8}),
                             call_text("spawn", {410, 2, 9}), call_text("spawn", {410, 2, 10}),
                             call_text("message", {530}), "clear_objectives", call_text("objective", {393, 0xFFFFFF}),
                             call_text("objective", {394, 0xFFFFFF}), call_text("set_scrap", {1, 30}),
                             call_text("orderF", {handle(l22), 1}), call_text("orderF", {handle(l23), 1}),
                             call_text("mask", {handle(l22), 1}), call_text("mask", {handle(l23), 1}),
                             call_text("highlight", {handle(l45)})}));
    EXPECT_EQ(read_u16(l24 + GameObj::objective_value), 267);
    EXPECT_EQ(read_u16(l29 + GameObj::objective_value), 268);
    EXPECT_F32_BITS(field_f32(0x23C), 0.5f); // stored unchanged
    EXPECT_F32_BITS(field_f32(0x218), now + 0.5f);
}

// A labelled object whose node is destroyed has a handle that does not resolve: no marker write.
TEST_F(Section10, MarkerOfADestroyedLabelIsSkipped) {
    destroy(l24);
    create_mission();
    step();
    EXPECT_EQ(read_u16(l24 + GameObj::objective_value), 0);
    EXPECT_EQ(read_u16(l29 + GameObj::objective_value), 268);
}

TEST_F(Section10, WinWithLabel64First) {
    create_mission();
    step();
    go_to(l64);
    clear_log();
    step();
    EXPECT_TRUE(same_events(messages(), texts({549})));
    EXPECT_EQ(field(0xD4), 1u);
    meet_the_win_at_label64();
    EXPECT_TRUE(events({"objective"}).empty());
    step();
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    box_idle = true;
    step();
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 292);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(now + 5.0f));
    EXPECT_EQ(field(0x120), 1u);
}

// The win met (548, 556 queued); the player's object lost while they play:
// the level still ends won once they are over.
TEST_F(Section10, AWinMetEndsTheLevelAfterThePlayersObjectIsLost) {
    create_mission();
    step();
    go_to(l64);
    step();
    meet_the_win_at_label64();
    set_player(0);
    step();
    expect_the_met_win_once_the_box_is_idle();
    EXPECT_EQ(read_u32(mission() + MissionScript::failed), 0u);
}

TEST_F(Section10, WinWithTargetsFirstAndTheWinBeforeTheLoss) {
    create_mission();
    step();
    kill(l58);
    kill(l31);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"message", "clear_objectives", "objective", "highlight", "marker"}),
                            {"clear_objectives", call_text("objective", {394, 0x00FF00}),
                             call_text("objective", {395, 0xFFFFFF}), call_text("message", {550}),
                             call_text("highlight", {handle(l64)}), call_text("marker", {handle(l64), 274})}));
    // the win met; label 45 lost while its messages play is passed over
    box_idle = false;
    go_to(l64);
    clear_log();
    step();
    kill(l45);
    step();
    EXPECT_TRUE(same_events(messages(), texts({548, 556})));
    expect_the_met_win_once_the_box_is_idle();
}

TEST_F(Section10, LossWaitsForTheBox) {
    create_mission();
    step();
    kill(l45);
    box_idle = false;
    clear_log();
    step();
    step();
    EXPECT_TRUE(same_events(messages(), texts({564})));
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    box_idle = true;
    step();
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 289);
}

// Label 45 lost first (564 queued): the win met while 564 plays is passed over.
TEST_F(Section10, TheLabel45LossMetFirstStandsAgainstALaterWin) {
    create_mission();
    step();
    kill(l45);
    clear_log();
    step();
    EXPECT_TRUE(same_events(messages(), texts({564})));
    kill(l58);
    kill(l31);
    go_to(l64);
    step();
    step();
    EXPECT_FALSE(has(messages(), call_text("message", {548})));
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    messages_shown();
    step();
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 289);
    step();
    EXPECT_EQ(read_u16(mission::result_message), 289);
}

TEST_F(Section10, Step33PicksTheTextByTheTargets) {
    for (bool down : {false, true}) {
        SCOPED_TRACE(down);
        build(false);
        create_mission();
        step();
        if (down) kill(l58), kill(l31), step();
        go_to(l62);
        clear_log();
        step();
        step();
        EXPECT_TRUE(same_events(messages(), texts({down ? 551u : 552u})));
    }
}

// The class-381 unit is spawned into +0x360 and at once replaced by the class-388 unit.
TEST_F(Section10, Step9KeepsTheClass388UnitIn0x360) {
    write_f32(0x801FD1BC, 1000.0f); // step 6 later
    create_mission();
    step();
    go_to(l29);
    clear_log();
    step();
    const uint32_t u388 = field(0x360), u411 = field(0x314);
    ASSERT_NE(u388, 0u);
    EXPECT_EQ(read_u16(read_u32(mission_obj::slot_address(u388 & 0x1FF) + GameObj::class_info) + ObjClassInfo::class_id),
              388);
    EXPECT_TRUE(same_events(events({"spawn_at", "spawn", "mask", "order4", "message", "order3to"}),
                            {call_text("spawn_at", {381, 2, handle(l58)}), call_text("spawn_at", {388, 2, handle(l58)}),
                             call_text("spawn", {411, 2, 5}), call_text("mask", {u411, 1}),
                             call_text("order4", {u411, handle(l30), 1}), call_text("message", {531}),
                             call_text("order3to", {handle(l41), handle(l24), 1}),
                             call_text("order3to", {u388, handle(l24), 1}),
                             call_text("order3to", {handle(l39), handle(l24), 1})}));
    EXPECT_EQ(field(0x60), 1u);
    // once: no second event
    clear_log();
    step();
    EXPECT_TRUE(events({"spawn_at"}).empty());
}

TEST_F(Section10, ObjectCreatedSorting) {
    create_mission();
    step();
    // class 17: the first two, in order
    const uint32_t a17 = created(17, 40), b17 = created(17, 41);
    created(17, 42);
    EXPECT_EQ(field(0x378), a17);
    EXPECT_EQ(field(0x37C), b17);
    // class 83: only while +0x338 is 0, again once the recorded one has died and been cleared
    const uint32_t a83 = created(83, 43);
    created(83, 44);
    EXPECT_EQ(field(0x338), a83);
    kill(mission_obj::slot_address(43));
    step(); // step 22's alive test clears the field
    EXPECT_EQ(field(0x338), 0u);
    const uint32_t c83 = created(83, 45);
    EXPECT_EQ(field(0x338), c83);
    // class 373: each new one gets the order of step 30
    const uint32_t a373 = created(373, 46);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"order4"}), {call_text("order4", {a373, a17, 1})}));
    step();
    EXPECT_TRUE(same_events(events({"order4"}), {call_text("order4", {a373, a17, 1})}));
    kill(mission_obj::slot_address(46));
    step();
    EXPECT_EQ(field(0xC8), 0u);
    const uint32_t b373 = created(373, 47);
    kill(mission_obj::slot_address(40));
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"order4"}), {call_text("order4", {b373, b17, 1})}));
}

// +500 every interval: label 64 all mission long, label 30 until +0xDC, then its hit.
TEST_F(Section10, Repairs) {
    write_f32(0x801FD158, 20.0f); // the initial repair times (and the end of label 30's)
    write_f32(0x801FD1EC, 40.0f); // repairs end 40 after messages 532 and 534
    write_f32(0x801FD1F0, 3.0f);  // label 30 every 3
    write_f32(0x801FD2E0, 7.0f);  // label 64 every 7
    create_mission();
    step(); // 11: the first frame
    go_to(l29);
    step(); // 12: the label-29 event
    write_f32(player + GameObj::position + 8, -20000.0f);
    step(); // 13: message 533
    step(); // 14: 532 and 534; the repairs end at 54
    EXPECT_EQ(field(0x70), 1u);
    clear_log();
    while (now < 80.0f) step();
    std::vector<std::string> want;
    float next30 = 20.0f, next64 = 20.0f;
    bool over = false;
    for (float t = 15.0f; t <= 80.0f; t += 1.0f) {
        const bool ends = !over && t > 54.0f;
        over = over || ends;
        if (!over && t > next30) want.push_back(call_text("slot8", {l30, 500})), next30 = t + 3.0f;
        if (ends) want.push_back(call_text("damage", {handle(l30), 20000}));
        if (t > next64) want.push_back(call_text("slot8", {l64, 500})), next64 = t + 7.0f;
    }
    EXPECT_TRUE(same_events(events({"slot8", "damage"}), want));
    EXPECT_EQ(field(0xDC), 1u);
}

// The variant's layer.
class Section10Variant : public Section10 {
protected:
    void SetUp() override {
        build(true);
        l42 = place(20, 42, 2, 100, 100);
        l43 = place(21, 43, 2, 200, 100);
        l44 = place(22, 44, 2, 300, 100);
        write_f32(0x801FD1A4, 5.5f); // re-order interval
        write_f32(0x801FD1C4, 5.5f);
    }
    uint32_t l42 = 0, l43 = 0, l44 = 0;
    uint32_t next_k = 60;
    // n fresh live objects of class cls, their handles written into the fields from off on.
    void fill(uint32_t off, uint32_t n, uint16_t cls = 1) {
        for (uint32_t i = 0; i < n; ++i) write_u32(mission() + off + 4 * i, handle(place(next_k++, 0, 1, 0, 0, cls)));
    }
};

TEST_F(Section10Variant, FirstFrame) {
    create_mission();
    step();
    EXPECT_TRUE(same_events(events({"remove", "message", "objective", "target", "bare_order"}),
                            {call_text("remove", {0}), call_text("message", {558}),
                             call_text("objective", {396, 0xFFFFFF}), call_text("objective", {394, 0xFFFFFF}),
                             call_text("bare_order", {l45, 16})}));
    EXPECT_F32_BITS(field_f32(0x25C), static_cast<float>(now + 5.5f));
}

TEST_F(Section10Variant, Class64CreatedThenLostAtOnce) {
    create_mission();
    step();
    clear_log();
    const uint32_t h = created(64, 30);
    EXPECT_EQ(field(0x3D0), h);
    EXPECT_EQ(field(0x108), 1u);
    EXPECT_TRUE(same_events(events({"point_order", "clear_objectives", "objective", "highlight", "unhighlight", "message"}),
                            {call_text("point_order", {mission_obj::slot_address(30), 3, read_u32(0x801FD194),
                                                       read_u32(0x801FD198), read_u32(0x801FD19C), 0}),
                             "clear_objectives", call_text("objective", {396, 0x00FF00}),
                             call_text("objective", {397, 0xFFFFFF}), call_text("objective", {394, 0xFFFFFF}),
                             call_text("highlight", {h}), call_text("unhighlight", {0}), call_text("unhighlight", {0}),
                             call_text("message", {562})}));
    kill(mission_obj::slot_address(30));
    box_idle = false;
    clear_log();
    step();
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 291);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(now + 0.5f));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(field(0x120), 0u);
    EXPECT_EQ(field(0xD0), 1u);
    // label 45 lost later queues no second loss
    kill(l45);
    step();
    EXPECT_TRUE(messages().empty());
}

TEST_F(Section10Variant, UnitsAtThePlayerAreRecordedOnlyWhileThePlayerLives) {
    create_mission();
    step();
    clear_log();
    const uint32_t a = created(121, 30), b = created(72, 31);
    EXPECT_EQ(field(0x394), a);
    EXPECT_EQ(field(0x39C), b);
    const uint32_t ph = handle(player);
    EXPECT_TRUE(same_events(events({"order5"}), {call_text("order5", {a, ph, 1}), call_text("order5", {b, ph, 1})}));
    // re-orders at the interval
    clear_log();
    for (int i = 0; i < 5; ++i) step();
    EXPECT_TRUE(events({"order5"}).empty());
    step(); // past the first frame's time + 5.5
    EXPECT_TRUE(same_events(events({"order5"}), {call_text("order5", {a, ph, 1}), call_text("order5", {b, ph, 1})}));
    // at once for a new player object
    const uint32_t p2 = place(40, 0, 1, 0, -20000);
    set_player(p2);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"order5"}), {call_text("order5", {a, handle(p2), 1}),
                                                 call_text("order5", {b, handle(p2), 1})}));
    // a dead player: the new units are not kept
    kill(p2);
    step();
    clear_log();
    const uint32_t c = created(121, 32), d = created(72, 33);
    EXPECT_EQ(field(0x398), 0u);
    EXPECT_EQ(field(0x3A0), 0u);
    EXPECT_TRUE(events({"order5"}).empty());
    (void)c, (void)d;
}

TEST_F(Section10Variant, OneClass64OrderPerFrameLatestPhaseFirst) {
    create_mission();
    step();
    const uint32_t h = created(64, 30);
    const uint32_t u = mission_obj::slot_address(30);
    step(); // phase 42 reached, the unit not ready
    EXPECT_EQ(field(0xF0), 1u);
    kill(l42);
    kill(l43);
    clear_log();
    step(); // phase 44 reached too
    EXPECT_EQ(field(0xF8), 1u);
    EXPECT_TRUE(events({"order4"}).empty());
    slot28[u] = 1;
    // phase 44 first; then phase 42, whose field the alive test has cleared meanwhile
    for (uint32_t target : {handle(l44), 0u}) {
        clear_log();
        step();
        EXPECT_TRUE(same_events(events({"order4"}), {call_text("order4", {h, target, 1})}));
    }
    clear_log();
    step();
    EXPECT_TRUE(events({"order4"}).empty());
    EXPECT_EQ(field(0xF4), 0u); // label 43 was never the first alive one
}

TEST_F(Section10Variant, StallCheckOrders16OnThe61stCountedFrame) {
    create_mission();
    step();
    const uint32_t pending = l45 + GameObj::pending_command;
    write_u32(pending, 0);
    clear_log();
    for (int i = 0; i < 60; ++i) step();
    EXPECT_TRUE(events({"bare_order"}).empty());
    EXPECT_EQ(field(0x4A4), 60u);
    step();
    EXPECT_TRUE(same_events(events({"bare_order"}), {call_text("bare_order", {l45, 16})}));
    EXPECT_EQ(field(0x4A4), 0u);
    // command 16 current or pending holds the count; +0x1A0 resets it
    write_u32(pending, 0);
    write_u32(l45 + GameObj::current_command, 16);
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(field(0x4A4), 0u);
    write_u32(l45 + GameObj::current_command, 0);
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(field(0x4A4), 3u);
    write_u32(l45 + GameObj::quiet_feedback, 1);
    step();
    EXPECT_EQ(field(0x4A4), 0u);
}

TEST_F(Section10Variant, ServiceRequestOncePerRecordedUnit) {
    create_mission();
    step();
    created(83, 30); // the class-83 unit: production case 1 is satisfied
    slot28[l45] = 2;
    write_f32(0x801FD1C8, 0.5f);
    write_f32(player + GameObj::hp_ratio, 0.25f);
    team(1, 50, 100, 5, 10);
    clear_log();
    step();
    step();
    auto builds46 = [&] {
        size_t n = 0;
        for (const auto& e : events({"build"}))
            if (e == call_text("build", {handle(l45), 46, 1})) ++n;
        return n;
    };
    EXPECT_EQ(builds46(), 1u);
    EXPECT_EQ(field(0x110), 0u);
    EXPECT_EQ(field(0x4A0), 0u);
    const uint32_t h46 = created(46, 31);
    EXPECT_EQ(field(0x3E0), h46);
    EXPECT_EQ(field(0x110), 1u);
    step();
    EXPECT_EQ(builds46(), 1u);
    kill(mission_obj::slot_address(31));
    step();
    step();
    EXPECT_EQ(builds46(), 2u);
}

// V9: the first case that holds decides the frame, whether or not it builds.
TEST_F(Section10Variant, ProductionCases) {
    struct Case {
        const char* what;
        bool v83;
        uint32_t b83, req46, req23;
        uint32_t n114, n121;
        uint32_t convoy_gone, b64;
        uint32_t n124, n72;
        bool ready45, ready83;
        int32_t scrap, pilots;
        std::vector<std::string> want; // "45 c", "83 c", "scrap n", "pilots n"
    };
    const std::vector<Case> cases = {
        {"1: class 83", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, false, 10, 0, {"45 83"}},
        {"1: scrap 9 ends the frame", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, false, 9, 5, {}},
        {"1: ordered already, 4: top-up", false, 1, 0, 0, 0, 0, 0, 0, 0, 0, true, false, 0, 0,
         {"scrap 4", "pilots 1", "45 114"}},
        {"2: class 46", true, 0, 1, 1, 0, 0, 0, 0, 0, 0, true, false, 1, 0, {"45 46"}},
        {"2: no scrap ends the frame", true, 0, 1, 1, 0, 0, 0, 0, 0, 0, true, false, 0, 5, {}},
        {"3: class 23", true, 0, 0, 1, 0, 0, 0, 0, 0, 0, true, false, 1, 0, {"45 23"}},
        {"4: enough, no top-up", true, 0, 0, 0, 1, 0, 0, 0, 0, 0, true, false, 4, 1, {"45 114"}},
        {"4: scrap 3 gets 4", true, 0, 0, 0, 1, 0, 0, 0, 0, 0, true, false, 3, 2, {"scrap 4", "45 114"}},
        {"4: not ready ends the frame", true, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, true, 50, 5, {}},
        {"5: class 121", true, 0, 0, 0, 2, 1, 0, 0, 0, 0, true, true, 8, 1, {"83 121"}},
        {"5: scrap 7 ends the frame", true, 0, 0, 0, 2, 0, 0, 0, 0, 0, true, true, 7, 1, {}},
        {"6.1: class 64 with a single pilot", true, 0, 0, 0, 2, 2, 1, 0, 0, 0, true, true, 8, 0,
         {"pilots 1", "83 64"}},
        {"6.1: not ready ends the frame", true, 0, 0, 0, 2, 2, 1, 0, 0, 0, true, false, 50, 5, {}},
        {"6.2: class 124", true, 0, 0, 0, 2, 2, 1, 1, 2, 0, true, true, 6, 1, {"45 124"}},
        {"6.3: class 72", true, 0, 0, 0, 2, 2, 0, 0, 3, 7, true, true, 6, 1, {"45 72"}},
        {"6.3: pilots 0", true, 0, 0, 0, 2, 2, 0, 0, 3, 7, true, true, 6, 0, {}},
        {"nothing missing", true, 0, 0, 0, 2, 2, 0, 0, 3, 8, true, true, 50, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        next_k = 60;
        create_mission();
        step();
        const uint32_t u83 = place(59, 0, 1, 0, 0, 83);
        write_u32(mission() + 0x3CC, c.v83 ? handle(u83) : 0);
        write_u32(mission() + 0xE4, c.b83);
        write_u32(mission() + 0x4A0, c.req46);
        write_u32(mission() + 0x49C, c.req23);
        write_u32(mission() + 0x110, 0);
        write_u32(mission() + 0x114, 0);
        fill(0x38C, c.n114);
        fill(0x394, c.n121);
        write_u32(mission() + 0xE8, c.convoy_gone);
        write_u32(mission() + 0xEC, c.b64);
        fill(0x3C0, c.n124);
        fill(0x39C, c.n72);
        slot28.clear();
        if (c.ready45) slot28[l45] = 2;
        if (c.ready83) slot28[u83] = 2;
        team(1, c.scrap, 100, c.pilots, 10);
        clear_log();
        step();
        std::vector<std::string> want;
        for (const std::string& w : c.want) {
            const uint32_t n = static_cast<uint32_t>(std::stoul(w.substr(w.find(' ') + 1)));
            if (w.rfind("scrap", 0) == 0) want.push_back(call_text("add_scrap", {1, n}));
            else if (w.rfind("pilots", 0) == 0) want.push_back(call_text("add_pilots", {1, n}));
            else want.push_back(call_text("build", {handle(w[0] == '4' ? l45 : u83), n, 1}));
        }
        EXPECT_TRUE(same_events(events({"build", "add_scrap", "add_pilots"}), want));
    }
}

} // namespace
