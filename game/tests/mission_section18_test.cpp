// The mission of section 18 in a small world.
#include "mission_world.h"

#include <algorithm>

#include "records/hud.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;
using Rep = vesk::test::ScopedFunctionReplacement;
using Lines = std::vector<std::string>;

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
MissionWorld& W() { return *MissionWorld::current; }
using mission_test::resolved;
uint32_t g_hostile = 0;
void fake_cine(uint8_t*, CpuContext*) { W().log.push_back("cine"); }
void fake_shot(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("shot", {arg(ctx, 0), arg(ctx, 1)})); }
void fake_skip(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, 0); }
void fake_team(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g = resolved(arg(ctx, 0));
    vesk::gc::set_reg(ctx, vesk::reg::v0, g ? vesk::ld_u32(rdram, g + GameObj::team) : 0);
}
void fake_hostile(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, g_hostile); }
void fake_add_pilots(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = TeamRec::of(arg(ctx, 0));
    vesk::st_s32(rdram, t + TeamRec::pilots, vesk::ld_s32(rdram, t + TeamRec::pilots) + static_cast<int32_t>(arg(ctx, 1)));
}
void fake_height(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, 7.0f); }
void fake_place(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("place", {arg(ctx, 0)})); }
void fake_layer(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("layer", {arg(ctx, 1)})); }

using mission_test::reference_random;

class Section18 : public MissionWorld {
protected:
    Rep r1{ovl1_func_801B2CA0, fake_cine}, r2{ovl1_func_801B2A80, fake_cine};
    Rep r3{ovl1_func_801B2AE4, fake_shot}, r4{ovl1_func_801B2C18, fake_shot};
    Rep r5{ovl1_func_801B2974, fake_skip}, r6{ovl1_func_801B3D60, fake_team};
    Rep r7{ovl1_func_801B24D8, fake_hostile}, r8{ovl1_func_801B375C, fake_add_pilots};
    Rep r9{ovl1_func_8012E09C, fake_height}, r10{ovl1_func_80183F8C, fake_place};
    Rep r11{ovl1_func_80163B0C, fake_layer};
    uint32_t player = 0, l13 = 0, l12 = 0, target1 = 0, target2 = 0, builder = 0;
    uint32_t next_k = 60;

    void SetUp() override { build(false); }
    void build(bool variant) {
        reset_world();
        g_hostile = 0;
        next_k = 60;
        box_idle = true;
        slot28.clear();
        write_u8(mission_area::variant, variant ? 1 : 0);
        write_u32(0x8010FFD0, 11);
        for (uint32_t i = 0; i < 8; ++i) write_u32(MissionTimer::at + 0x18 + 4 * i, 0);
        load_section(18);
        for (uint32_t a = 0x801FD158; a <= 0x801FD234; a += 4) write_f32(a, 1000.0f); // nothing comes by itself
        for (uint32_t a = 0x801FD184; a <= 0x801FD1D8; a += 4) write_f32(a, static_cast<float>(a & 0xFFF));
        for (uint32_t a : {0x801FD17Cu, 0x801FD1E0u, 0x801FD230u, 0x801FD234u}) write_f32(a, 2.0f);
        write_f32(0x801FD20C, 100.0f);
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 100);
        player = place(1, 0, 1, 0, -50000);
        l13 = place(2, 13, 1, -20000, 0);
        l12 = place(3, 12, 1, -21000, 0);
        target1 = place(4, 6, 2, 20000, 0);
        target2 = place(5, 7, 2, 21000, 0);
        builder = place(6, 30, 1, -22000, 0, 71);
        place(7, 14, 3, -23000, 0);
        place(8, 15, 3, -24000, 0);
        for (uint16_t l = 2; l <= 5; ++l) place(8 + l, l, 3, 1000.0f * l, 9000); // the attack triggers
        set_player(player);
    }
    uint32_t created(uint16_t cls, int32_t team = 1) {
        const uint32_t g = place(next_k++, 0, team, 0, 0, cls);
        const uint32_t m = mission();
        vesk::gc::call(rdram, &ctx, read_u32(read_u32(m + MissionScript::vtable) + 8 * 5 + 4), {m, g});
        return handle(g);
    }
    void kill_field(uint32_t off) { kill(mission_obj::slot_address(field(off) & 0x1FF)); }
    Lines team1_spawns() {
        Lines r;
        for (const auto& e : events({"spawn"}))
            if (e.find(call_text("", {1}) + " ") != std::string::npos) r.push_back(e);
        return r;
    }
};

TEST_F(Section18, FirstWaveKindIsARandomTwoChoice) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        build(false);
        write_u32(0x8010FFD0, seed);
        create_mission();
        frame(10.0f);
        uint32_t s = seed;
        EXPECT_EQ(field(0x1D4), reference_random(s) % 2 + 1) << seed;
    }
}

TEST_F(Section18, WaveKinds) {
    struct K {
        std::vector<uint32_t> texts;
        std::vector<std::pair<uint32_t, uint32_t>> units;
    } kinds[] = {{{533}, {{381, 2}, {383, 8}}},   {{534}, {{403, 3}, {381, 11}}},
                 {{535}, {{403, 2}, {410, 8}}},   {{536}, {{381, 10}}},
                 {{537, 537}, {{405, 9}, {405, 10}, {405, 11}}}, {{537}, {{405, 10}, {405, 11}}},
                 {{538}, {{411, 2}}}};
    for (uint32_t k = 1; k <= 7; ++k) {
        build(false);
        create_mission();
        frame(10.0f);
        write_u32(mission() + 0x1D4, k);
        write_f32(mission() + 0x7C, 0.0f);
        clear_log();
        frame(11.0f);
        Lines texts, units;
        for (uint32_t t : kinds[k - 1].texts) texts.push_back(call_text("message", {t}));
        for (const auto& u : kinds[k - 1].units) units.push_back(call_text("spawn", {u.first, 1, u.second}));
        EXPECT_EQ(events({"message"}), texts) << k;
        EXPECT_EQ(team1_spawns(), units) << k;
        EXPECT_EQ(field(0x1D8), 1u);
        EXPECT_GE(field(0x1D4), 1u);
        EXPECT_LE(field(0x1D4), 7u);
    }
}

TEST_F(Section18, WaveCountKeepsRisingPastTheFourth) {
    write_f32(0x801FD168, 0.5f);
    write_f32(0x801FD204, 0.5f);
    create_mission();
    frame(10.0f);
    float t = 10.0f;
    for (uint32_t n = 1; n <= 7; ++n) {
        clear_log();
        frame(t += 1.0f);
        EXPECT_EQ(field(0x1D8), n);
        EXPECT_EQ(team1_spawns().empty(), n >= 5) << n;
    }
}

TEST_F(Section18, CreatedTeam1WaveUnitsGetATargetByTheirOwnBit) {
    create_mission();
    frame(10.0f);
    for (uint16_t cls : {405, 410, 381, 411, 403, 383}) {
        for (int i = 0; i < 3; ++i) {
            uint32_t seed = read_u32(0x8010FFD0);
            const bool second = (reference_random(seed) & 1) != 0;
            clear_log();
            const uint32_t h = created(cls);
            const uint32_t target = second ? handle(target2) : handle(target1);
            const char* order = (cls == 403 || cls == 383) ? "order3to" : "order4";
            EXPECT_EQ(events({order}), Lines{call_text(order, {h, target, 0})}) << cls;
            EXPECT_EQ(field(0xDC), h);
            EXPECT_EQ(read_u32(0x8010FFD0), seed);
        }
    }
    // Other classes and other teams draw nothing and keep the subject.
    const uint32_t subject = field(0xDC), seed = read_u32(0x8010FFD0);
    created(1);
    created(405, 2);
    EXPECT_EQ(field(0xDC), subject);
    EXPECT_EQ(read_u32(0x8010FFD0), seed);
}

TEST_F(Section18, Class261IntervalEndsOneStepBelowItsFloor) {
    write_f32(0x801FD16C, 0.0f);  // the first unit at once
    write_f32(0x801FD160, 10.0f); // the interval
    write_f32(0x801FD21C, 5.0f);  // its floor
    write_f32(0x801FD220, 3.0f);  // its step
    create_mission();
    frame(10.0f);
    struct S {
        float t, next, interval;
    } steps[] = {{10.5f, 20.5f, 7.0f}, {21.0f, 28.0f, 4.0f}, {28.5f, 32.5f, 4.0f}};
    for (const S& s : steps) {
        clear_log();
        frame(s.t);
        EXPECT_EQ(events({"spawn_at"}), Lines{call_text("spawn_at", {261, 2, handle(target2)})}) << s.t;
        EXPECT_F32_BITS(field_f32(0x88), s.next);
        EXPECT_F32_BITS(field_f32(0x90), s.interval);
    }
}

TEST_F(Section18, Class260PairsTimedFromTheClass261Deadline) {
    write_f32(0x801FD16C, 0.0f);
    write_f32(0x801FD160, 10.0f);
    write_f32(0x801FD170, 0.0f);
    write_f32(0x801FD224, 2.0f);
    create_mission();
    frame(10.0f);
    clear_log();
    frame(10.5f);
    Lines pairs;
    for (const auto& e : events({"spawn"}))
        if (e.rfind(call_text("spawn", {260}), 0) == 0) pairs.push_back(e);
    EXPECT_EQ(pairs, (Lines{call_text("spawn", {260, 2, 6}), call_text("spawn", {260, 2, 7})}));
    EXPECT_F32_BITS(field_f32(0x98), static_cast<float>(20.5f + 2.0f));
}

TEST_F(Section18, SecondAttackPairCanComeBeforeTheFirst) {
    write_f32(0x801FD164, 5.0f);
    create_mission();
    clear_log();
    frame(10.0f);
    const Lines orders = events({"order4"});
    ASSERT_EQ(orders.size(), 2u);
    for (const auto& o : orders) EXPECT_NE(o.find(call_text("", {handle(l13), 1})), std::string::npos);
    EXPECT_EQ(field(0x34), 0u);
    EXPECT_F32_BITS(field_f32(0x8C), 1000.0f);
}

// Label 13 lost (542 queued), then both targets while 542 plays: the loss met first stands.
TEST_F(Section18, APendingFailureMetFirstStands) {
    create_mission();
    frame(10.0f);
    kill(l13);
    box_idle = false;
    clear_log();
    frame(11.0f);
    EXPECT_EQ(events({"message"}), Lines{call_text("message", {542})});
    kill(target1);
    kill(target2);
    clear_log();
    frame(12.0f);
    EXPECT_TRUE(events({"message"}).empty()) << "no win is met after the loss";
    box_idle = true;
    frame(13.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 335);
    frame(14.0f);
    EXPECT_EQ(read_u16(mission::result_message), 335);
    EXPECT_EQ(field(MissionScript::failed), 1u);
}

TEST_F(Section18, ReportedTimeLimitLossClosesBoth) {
    create_mission();
    frame(10.0f);
    messages_shown();
    frame(10.5f); // the opening ends on the idle box and starts the clock
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::value), 1200u);
    Lines layers;
    for (uint32_t l : {0, 2, 1, 7, 3}) layers.push_back(call_text("layer", {l}));
    EXPECT_EQ(events({"layer"}), layers);
    write_u32(MissionTimer::at + MissionTimer::value, 0);
    frame(11.0f);
    EXPECT_EQ(read_u16(mission::result_message), 335);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(11.0f + 2.0f));
    kill(target1);
    kill(target2);
    kill(l13);
    frame(12.0f);
    frame(13.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(11.0f + 2.0f));
}

TEST_F(Section18, ClockAtZeroLosesOnlyAfterTheOpening) {
    box_idle = false;
    create_mission();
    frame(10.0f);
    frame(11.0f);
    EXPECT_EQ(field(0x48), 1u);
    EXPECT_EQ(read_u8(Session::mission_result), 0); // the clock's count is 0, but the opening runs
    box_idle = true;
    frame(12.0f);
    EXPECT_EQ(field(0x48), 0u);
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    write_u32(MissionTimer::at + MissionTimer::value, 0);
    frame(13.0f);
    EXPECT_EQ(read_u16(mission::result_message), 335);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
}

TEST_F(Section18, MarkerSkippedForADestroyedLabelledObject) {
    const uint32_t l18 = place(20, 18, 3, 0, 7000), l17 = place(21, 17, 3, 0, 8000);
    destroy(l18);
    create_mission();
    frame(10.0f);
    EXPECT_NE(field(0xF8), 0u);
    EXPECT_EQ(read_u16(l18 + GameObj::objective_value), 0u);
    EXPECT_EQ(read_u16(l17 + GameObj::objective_value), 315u);
}

// The variant with every production slot filled, so that step 4.5 reaches the builder's list.
class Section18Builder : public Section18 {
protected:
    void start(float first_reorder = 1000.0f, float reorder_period = 1000.0f) {
        build(true);
        write_f32(0x801FD178, first_reorder);
        write_f32(0x801FD180, reorder_period);
        create_mission();
        frame(10.0f);
        created(114);
        created(114);
        for (int i = 0; i < 4; ++i) created(121);
        clear_log();
    }
    Lines builds() { return events({"build"}); }
};

TEST_F(Section18Builder, ListWalk) {
    struct Case {
        std::vector<uint32_t> dead;
        int32_t scrap;
        bool producing;
        int built; // row of the build, or -1
    } cases[] = {
        {{0x160}, 10, false, -1},        // class 6 short of scrap, nothing else dead
        {{0x160, 0x15C}, 10, false, 1},  // passes on to class 16 (9)
        {{0x160, 0x15C}, 11, false, 0},  // class 6 first
        {{0x138, 0x13C}, 7, false, -1},  // a short class-14 field holds the rest
        {{0x138, 0x13C}, 20, true, -1},  // a producing builder holds it too
        {{0x138}, 8, false, 2},
        {{0x13C}, 10, true, -1},         // class 17: scrap enough, builder producing: the walk ends
        {{0x13C, 0x140}, 9, false, -1},  // both short: nothing
    };
    const struct {
        uint32_t cls, x;
    } rows[] = {{6, 0x801FD184}, {16, 0x801FD18C}, {14, 0x801FD194}};
    for (const Case& c : cases) {
        start();
        for (uint32_t off : c.dead) kill_field(off);
        team(1, c.scrap, 100, 5, 10);
        write_u32(builder + GameObj::building, c.producing ? 1 : 0);
        frame(11.0f);
        if (c.built < 0) {
            EXPECT_TRUE(builds().empty()) << c.dead[0] << " " << c.scrap;
            EXPECT_EQ(field(0x50), 0u);
        } else {
            EXPECT_EQ(builds(), Lines{call_text("build", {handle(builder), rows[c.built].cls, 1})}) << c.scrap;
            EXPECT_EQ(field(0x50), 1u);
            EXPECT_EQ(field(0x4C), 1u);
            EXPECT_EQ(field(0x1F4), read_u32(rows[c.built].x));
            EXPECT_EQ(field(0x1FC), read_u32(rows[c.built].x + 4));
            // Placed at the point in the next pass, and no second build while one is awaited.
            clear_log();
            frame(12.0f);
            EXPECT_EQ(events({"place"}).size(), 1u);
            EXPECT_TRUE(builds().empty());
            EXPECT_F32_BITS(field_f32(0x1F8), 7.0f);
        }
    }
}

TEST_F(Section18Builder, EscortsReorderOnANewPlayerOrAtTheInterval) {
    start(5.0f, 3.0f);
    auto reorders = [&] {
        size_t n = 0;
        for (const auto& e : events({"order5"})) n += e.find(call_text("", {field(0x174), 1})) != std::string::npos;
        return n;
    };
    frame(11.0f); // +0x178 was recorded in the set-up pass
    EXPECT_EQ(reorders(), 0u);
    const uint32_t other = place(20, 0, 1, 0, -40000);
    set_player(other);
    clear_log();
    frame(12.0f);
    EXPECT_EQ(reorders(), 4u);
    clear_log();
    frame(15.0f); // 12 + 3 not passed
    EXPECT_EQ(reorders(), 0u);
    frame(15.5f);
    EXPECT_EQ(reorders(), 4u);
}

} // namespace
