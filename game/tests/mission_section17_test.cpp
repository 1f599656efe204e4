// The mission of section 17 in a small world.
#include "mission_world.h"

#include <algorithm>

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;
using Rep = vesk::test::ScopedFunctionReplacement;
using Lines = std::vector<std::string>;

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
MissionWorld& W() { return *MissionWorld::current; }
using mission_test::resolved;
void fake_cine(uint8_t*, CpuContext*) { W().log.push_back("cine"); }
void fake_shot(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("shot", {arg(ctx, 0), arg(ctx, 1)})); }
void fake_skip(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, 0); }
void fake_team(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g = resolved(arg(ctx, 0));
    vesk::gc::set_reg(ctx, vesk::reg::v0, g ? vesk::ld_u32(rdram, g + GameObj::team) : 0);
}
void fake_command(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g = resolved(arg(ctx, 0));
    vesk::gc::set_reg(ctx, vesk::reg::v0, g ? vesk::ld_u32(rdram, g + GameObj::current_command) : 0);
}
// The pilot addition clamps at the team's limit.
void fake_add_pilots(uint8_t* rdram, CpuContext* ctx) {
    W().log.push_back(call_text("add_pilots", {arg(ctx, 0), arg(ctx, 1)}));
    const uint32_t t = TeamRec::of(arg(ctx, 0));
    int32_t v = vesk::ld_s32(rdram, t + TeamRec::pilots) + static_cast<int32_t>(arg(ctx, 1));
    v = std::min(v, vesk::ld_s32(rdram, t + TeamRec::pilot_limit));
    vesk::st_s32(rdram, t + TeamRec::pilots, v);
    vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(v));
}
void fake_aimed(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("aimed", {arg(ctx, 0), arg(ctx, 1)})); }
void fake_height(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, 7.0f); }
void fake_place(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("place", {arg(ctx, 0)})); }

using mission_test::reference_random;

class Section17 : public MissionWorld {
protected:
    Rep r1{ovl1_func_801B2CA0, fake_cine}, r2{ovl1_func_801B2A80, fake_cine};
    Rep r3{ovl1_func_801B2AE4, fake_shot}, r4{ovl1_func_801B2C18, fake_shot};
    Rep r5{ovl1_func_801B2974, fake_skip}, r6{ovl1_func_801B3D60, fake_team};
    Rep r7{ovl1_func_801B3594, fake_command}, r8{ovl1_func_801B375C, fake_add_pilots};
    Rep r9{ovl1_func_8016FCC0, fake_aimed}, r10{ovl1_func_8012E09C, fake_height};
    Rep r11{ovl1_func_80183F8C, fake_place};
    uint32_t player = 0, l13 = 0, l30 = 0, l15 = 0, l18 = 0;
    uint32_t next_k = 40;

    void SetUp() override { build(false, false); }
    void build(bool variant, bool dirty) {
        reset_world();
        next_k = 40;
        box_idle = true;
        dirty_heap = dirty;
        slot28.clear();
        write_u8(mission_area::variant, variant ? 1 : 0);
        write_u32(0x8010FFD0, 7);
        load_section(17);
        for (uint32_t a = 0x801FD160; a <= 0x801FD1E4; a += 4) write_f32(a, 1000.0f); // nothing comes by itself
        for (uint32_t a : {0x801FD184u, 0x801FD188u, 0x801FD1BCu}) write_f32(a, 0.0f);   // ratios
        for (uint32_t a : {0x801FD1B4u, 0x801FD1C0u, 0x801FD1CCu}) write_f32(a, 1.0f);   // distances
        for (uint32_t a = 0x801FD18C; a <= 0x801FD194; a += 4) write_f32(a, 3.0f);        // loss delays
        write_f32(0x801FD1E0, 4.0f);
        write_f32(0x801FD1E4, 5.0f);
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 100);
        player = place(1, 0, 1, 0, -50000);
        l13 = place(2, 13, 1, -20000, 0);
        l30 = variant ? place(3, 30, 1, -21000, 0) : 0;
        l15 = place(4, 15, 3, 5000, 0);
        l18 = place(5, 18, 3, 20000, 0);
        place(6, 11, 3, -22000, 0);
        set_player(player);
    }
    uint32_t created(uint16_t cls, int32_t team = 1) {
        const uint32_t g = place(next_k++, 0, team, 0, 0, cls);
        const uint32_t m = mission();
        vesk::gc::call(rdram, &ctx, read_u32(read_u32(m + MissionScript::vtable) + 8 * 5 + 4), {m, g});
        return handle(g);
    }
    bool said(uint32_t id) {
        const Lines m = events({"message"});
        return std::count(m.begin(), m.end(), call_text("message", {id})) != 0;
    }
    Lines builds() { return events({"build"}); }
};

TEST_F(Section17, AtMostFiftyAttackersByParityAtTheTargetOfTheirTime) {
    write_f32(0x801FD17C, 0.5f);
    write_f32(0x801FD1D0, 0.5f);
    create_mission();
    uint32_t seed = 7;
    uint32_t target = handle(l13);
    float t = 10.0f;
    int made = 0;
    for (int i = 0; i < 60; ++i) {
        next_slot = 100; // the pool is small: each attacker replaces the last
        if (i == 20) target = created(114);
        clear_log();
        frame(t += 1.0f);
        const Lines spawns = events({"spawn"});
        if (i == 0) continue; // the set-up frame: the first is due after 10.5
        if (made < 50) {
            ASSERT_EQ(spawns.size(), 1u) << i;
            const uint32_t path = (reference_random(seed) & 1) != 0 ? 1 : 2;
            EXPECT_EQ(spawns[0], call_text("spawn", {261, 2, path})) << i;
            const Lines orders = events({"order4"});
            ASSERT_EQ(orders.size(), 1u);
            EXPECT_NE(orders[0].find(call_text("", {target, 1})), std::string::npos) << i;
            ++made;
        } else {
            EXPECT_TRUE(spawns.empty()) << i;
        }
    }
    EXPECT_EQ(made, 50);
    EXPECT_EQ(field(0x580), 50u);
}

TEST_F(Section17, MilestonesInOnePassInOrder) {
    build(true, false);
    create_mission();
    frame(10.0f);
    team(1, 60, 100, 1, 10);
    clear_log();
    frame(11.0f);
    Lines got;
    for (const auto& m : events({"message"}))
        for (uint32_t id : {544u, 545u, 546u, 547u})
            if (m == call_text("message", {id})) got.push_back(m);
    EXPECT_EQ(got, (Lines{call_text("message", {544}), call_text("message", {545}), call_text("message", {546}),
                          call_text("message", {547})}));
}

TEST_F(Section17, Label30LossFromTheThirdPassStaysThroughTheWin) {
    build(true, false);
    kill(l30);
    create_mission();
    frame(10.0f);
    frame(11.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    EXPECT_EQ(field(0x50), 0u);
    frame(12.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 331);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(12.0f + 3.0f));
    team(1, 75, 100, 1, 10);
    clear_log();
    frame(13.0f);
    EXPECT_TRUE(said(538)); // the script still reaches its win; the loss declared first stays
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 331);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(12.0f + 3.0f));
}

TEST_F(Section17, DeadlinesTakeSectionValuesAfterTheirFirstUse) {
    write_f32(0x801FD160, 1.0f); // the reminder
    write_f32(0x801FD174, 1.0f); // the label-22 cinematic
    write_f32(0x801FD168, 1.0f); // the pairs
    write_f32(0x801FD16C, 1.0f);
    write_f32(0x801FD1C4, 1.0f); // the label-18 shot
    struct D {
        uint32_t field, value;
    } ds[] = {{0x100, 0x801FD1B8}, {0xF8, 0x801FD1B0}, {0x108, 0x801FD1C8}, {0x110, 0x801FD1D8}, {0x114, 0x801FD1DC}};
    float v = 100.0f;
    for (const D& d : ds) write_f32(d.value, v += 10.0f);
    place(7, 27, 3, 9000, 9000);
    create_mission();
    frame(10.0f);
    write_f32(l18 + GameObj::position, 0);
    write_f32(l18 + GameObj::position + 8, -50000); // the player meets label 18
    frame(11.5f);
    EXPECT_EQ(field(0x34), 1u);
    frame(13.0f);
    for (const D& d : ds) EXPECT_F32_BITS(field_f32(d.field), read_f32(d.value)) << d.field;
    clear_log();
    frame(105.0f);
    EXPECT_FALSE(said(532));
    frame(150.0f);
    EXPECT_TRUE(said(532)); // the cinematic's own value, 120, has passed
}

TEST_F(Section17, VariantTopUpBeforeAClass114Build) {
    struct Case {
        int32_t scrap, scrap_limit, pilots, pilot_limit;
        int32_t scrap_after, pilots_after;
        bool builds;
    } cases[] = {{0, 100, 0, 10, 4, 1, true},  {3, 100, 2, 10, 7, 2, true}, {0, 2, 0, 10, 2, 1, false},
                 {0, 100, 0, 0, 4, 0, false},  {5, 100, 1, 10, 5, 1, true}};
    for (const Case& c : cases) {
        build(true, false);
        create_mission();
        frame(10.0f); // l13 not ready yet: no build
        slot28[l13] = 2;
        team(1, c.scrap, c.scrap_limit, c.pilots, c.pilot_limit);
        clear_log();
        frame(11.0f);
        EXPECT_EQ(scrap(1), c.scrap_after) << c.scrap << " " << c.scrap_limit;
        EXPECT_EQ(static_cast<int32_t>(read_u32(TeamRec::of(1) + TeamRec::pilots)), c.pilots_after);
        EXPECT_EQ(builds().size(), c.builds ? 1u : 0u) << c.scrap << " " << c.scrap_limit;
        if (c.builds) { EXPECT_EQ(builds()[0], call_text("build", {handle(l13), 114, 1})); }
    }
}

TEST_F(Section17, ProductionBranchesExclusiveInOrder) {
    build(true, false);
    write_f32(0x801FD184, 0.5f);
    write_f32(0x801FD188, 0.5f);
    write_f32(player + GameObj::hp_ratio, 0.1f);
    write_f32(player + GameObj::ammo_ratio, 0.1f);
    write_f32(l18 + GameObj::position, 0);
    write_f32(l18 + GameObj::position + 8, -50000);
    create_mission();
    frame(10.0f); // l13 not ready: the class-114 branch ends the step, the requests wait
    EXPECT_TRUE(builds().empty());
    EXPECT_EQ(field(0x590), 1u);
    EXPECT_EQ(field(0x594), 1u);
    slot28[l13] = 2;
    clear_log();
    frame(11.0f); // the second escort slot is still empty
    EXPECT_EQ(builds(), Lines{call_text("build", {handle(l13), 114, 1})});
    created(114);
    const Lines want[] = {{call_text("build", {handle(l13), 46, 1})},
                          {call_text("build", {handle(l13), 23, 1})},
                          {call_text("build", {handle(l30), 13, 1})},
                          {}};
    float t = 11.0f;
    for (const Lines& w : want) {
        team(1, 50, 100, 5, 10);
        clear_log();
        frame(t += 1.0f);
        EXPECT_EQ(builds(), w) << t;
    }
    EXPECT_EQ(field(0x70), 0u); // placed in the pass after the order
    EXPECT_EQ(events({"place"}).size(), 1u);
}

TEST_F(Section17, MarkerSkippedForADestroyedLabelledObject) {
    destroy(l15);
    create_mission();
    frame(10.0f);
    EXPECT_NE(field(0x1A4), 0u);
    EXPECT_EQ(read_u16(l15 + GameObj::objective_value), 0u);
    EXPECT_EQ(read_u16(l18 + GameObj::objective_value), 287u);
}

TEST_F(Section17, Label13LostAfterAnIdleBox) {
    create_mission();
    frame(10.0f);
    kill(l13);
    box_idle = false;
    clear_log();
    frame(11.0f);
    EXPECT_TRUE(said(549));
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    box_idle = true;
    frame(12.0f);
    EXPECT_EQ(read_u16(mission::result_message), 331);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(12.0f + 4.0f));
}

TEST_F(Section17, DirtyHeapGivesTheSameTrace) {
    Lines traces[2];
    for (int dirty = 0; dirty < 2; ++dirty) {
        build(true, dirty != 0);
        slot28[l13] = 2;
        create_mission();
        write_f32(l18 + GameObj::position, 0);
        write_f32(l18 + GameObj::position + 8, -50000);
        for (float t : {10.0f, 11.0f, 12.0f, 13.0f, 14.0f}) {
            team(1, 50, 100, 5, 10);
            frame(t);
        }
        traces[dirty] = log;
    }
    EXPECT_TRUE(same_events(traces[1], traces[0]));
}

} // namespace
