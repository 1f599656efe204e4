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
    uint32_t place(uint32_t k, uint16_t label, int32_t team, float x, float z, uint16_t cls = 1) {
        ObjectSpec s;
        s.serial = 0x100 + k;
        s.label = label;
        s.team = team;
        s.class_id = cls;
        s.x = x;
        s.z = z;
        return object(k, s);
    }
    void kill(uint32_t g) { write_u32(g + mission_obj::controller, 0); }
    void go_to(uint32_t g) {
        write_f32(player + mission_obj::position, read_f32(g + mission_obj::position));
        write_f32(player + mission_obj::position + 8, read_f32(g + mission_obj::position + 8));
    }
    void step() { frame(now += 1.0f); }
    uint32_t created(uint16_t cls, uint32_t k) {
        const uint32_t g = place(k, 0, 1, 0, 0, cls);
        const uint32_t m = mission();
        const uint32_t fn = read_u32(read_u32(m + MissionScript::vtable) + 8 * 5 + 4);
        vesk::gc::call(rdram, &ctx, fn, {m, g});
        return handle(g);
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
    EXPECT_EQ(read_u16(l24 + mission_obj::marker), 267);
    EXPECT_EQ(read_u16(l29 + mission_obj::marker), 268);
    EXPECT_F32_BITS(field_f32(0x23C), 0.5f); // stored unchanged
    EXPECT_F32_BITS(field_f32(0x218), now + 0.5f);
}

// A labelled object whose node is destroyed has a handle that does not resolve: no marker write.
TEST_F(Section10, MarkerOfADestroyedLabelIsSkipped) {
    destroy(l24);
    create_mission();
    step();
    EXPECT_EQ(read_u16(l24 + mission_obj::marker), 0);
    EXPECT_EQ(read_u16(l29 + mission_obj::marker), 268);
}

TEST_F(Section10, WinWithLabel64First) {
    create_mission();
    step();
    go_to(l64);
    clear_log();
    step();
    EXPECT_TRUE(same_events(messages(), texts({549})));
    EXPECT_EQ(field(0xD4), 1u);
    kill(l58);
    kill(l31);
    clear_log();
    box_idle = false;
    step();
    EXPECT_TRUE(same_events(messages(), texts({548, 556})));
    EXPECT_TRUE(events({"objective"}).empty());
    step();
    EXPECT_EQ(read_u8(session::mission_result), 0);
    box_idle = true;
    step();
    EXPECT_EQ(read_u8(session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 292);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(now + 5.0f));
    EXPECT_EQ(field(0x120), 1u);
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
    // the win and the loss both pending while the box is busy: the win is reported first
    box_idle = false;
    go_to(l64);
    clear_log();
    step();
    kill(l45);
    step();
    EXPECT_TRUE(same_events(messages(), texts({548, 556, 564})));
    EXPECT_EQ(read_u8(session::mission_result), 0);
    box_idle = true;
    step();
    EXPECT_EQ(read_u8(session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 292);
    step();
    EXPECT_EQ(read_u16(mission::result_message), 292);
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
    EXPECT_EQ(read_u8(session::mission_result), 0);
    box_idle = true;
    step();
    EXPECT_EQ(read_u8(session::mission_result), 2);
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
    EXPECT_EQ(read_u16(read_u32(mission_obj::slot_address(u388 & 0x1FF) + mission_obj::class_info) + mission_obj::class_id),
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
    write_f32(player + mission_obj::position + 8, -20000.0f);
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

} // namespace
