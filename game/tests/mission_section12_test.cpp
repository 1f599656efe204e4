// The mission of section 12 in a small world.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;
using Rep = vesk::test::ScopedFunctionReplacement;

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
MissionWorld& W() { return *MissionWorld::current; }
void fake_order7(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("order7", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)})); }
void fake_add_pilots(uint8_t* rdram, CpuContext* ctx) {
    W().log.push_back(call_text("add_pilots", {arg(ctx, 0), arg(ctx, 1)}));
    const uint32_t p = TeamRec::of(arg(ctx, 0)) + TeamRec::pilots;
    vesk::st_s32(rdram, p, vesk::ld_s32(rdram, p) + static_cast<int32_t>(arg(ctx, 1)));
}

// Data words: 0.5 everywhere (periods below one frame, distances of half a unit).
class Section12 : public MissionWorld {
protected:
    Rep r1{ovl1_func_801B2F2C, fake_order7}, r2{ovl1_func_801B375C, fake_add_pilots};
    uint32_t player = 0, key = 0, enemy_home = 0, home = 0, g57 = 0, g58 = 0;
    uint32_t wp[7] = {};
    float now = 10.0f;

    void SetUp() override { build(false); }
    void build(bool variant) {
        reset_world();
        write_u8(mission_area::variant, variant ? 1 : 0);
        load_section(12);
        for (uint32_t a = 0x801FD164; a <= 0x801FD24C; a += 4) write_f32(a, 0.5f);
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 100);
        player = place(1, 0, 1, 0, -20000);
        key = place(2, 59, 0, 0, 0);
        enemy_home = place(3, 38, 2, 10000, 0);
        home = place(4, 31, 1, -10000, 0);
        g57 = place(5, 57, 2, 0, 15000);
        g58 = place(6, 58, 2, 100, 15000);
        const uint16_t labels[7] = {33, 14, 15, 35, 10, 36, 37};
        for (uint32_t k = 0; k < 7; ++k) wp[k] = place(10 + k, labels[k], 0, 1000.0f + 100.0f * k, 0);
        set_player(player);
        now = 10.0f;
    }
    void step() { frame(now += 1.0f); }
    uint32_t obj(uint32_t off) { return mission_obj::slot_address(field(off) & 0x1FF); }
    std::vector<uint32_t> routes() {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < 7; ++k) v.push_back(field(0x4C + 4 * k));
        return v;
    }
    std::vector<std::string> messages() { return events({"message"}); }
};

TEST_F(Section12, FirstPassStoresTheSetUpEscortTwice) {
    create_mission();
    EXPECT_EQ(field(0x6C), 1u);
    EXPECT_F32_BITS(field_f32(0x2A4), 0.5f);
    step();
    const uint32_t escort = field(0x320);
    ASSERT_NE(escort, 0u);
    EXPECT_EQ(field(0x324), escort);
    // the retriever's own escort came first and is not kept
    const auto spawns = events({"spawn_at"});
    ASSERT_GE(spawns.size(), 6u);
    EXPECT_EQ(spawns[0], call_text("spawn_at", {383, 2, handle(enemy_home)}));
    EXPECT_EQ(spawns[1], call_text("spawn_at", {381, 2, handle(enemy_home)}));
    EXPECT_EQ(spawns[5], call_text("spawn_at", {381, 2, handle(enemy_home)}));
    const std::string at_key = call_text("order5", {escort, handle(key), 1});
    size_t n = 0;
    for (const auto& e : events({"order5"})) n += e == at_key;
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(same_events(messages(), {call_text("message", {530})}));
}

TEST_F(Section12, RouteToTheStrictlyNearestWaypoint) {
    move(wp[3], 100, 0);
    create_mission();
    step();
    EXPECT_EQ(routes(), (std::vector<uint32_t>{0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(field(0x100), 1u);
    EXPECT_EQ(field(0x80), 1u); // L3
    const auto legs = events({"order3"});
    EXPECT_NE(std::find(legs.begin(), legs.end(), call_text("order3", {field(0x2E4), 4, 1})), legs.end());
    // a second choice with a tie keeps the flags
    move(wp[1], 50, 0);
    move(wp[2], 50, 0);
    write_u32(mission() + 0x100, 0);
    step();
    EXPECT_EQ(routes(), (std::vector<uint32_t>{0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(field(0x100), 1u);
}

TEST_F(Section12, ATieForTheFirstRetrieverStartsNoLeg) {
    move(wp[1], 50, 0);
    move(wp[2], 50, 0);
    create_mission();
    step();
    step();
    EXPECT_EQ(routes(), (std::vector<uint32_t>(7, 0)));
    EXPECT_EQ(field(0x100), 1u);
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(field(0x74 + 4 * k), 0u) << k;
    for (const auto& e : events({"order3"})) EXPECT_EQ(e.find(call_text("order3", {field(0x2E4)})), std::string::npos) << e;
}

// Leg, order 7 near the object, the exit once the enemy holds it; then a new retriever.
TEST_F(Section12, RetrieverCycleToTheExit) {
    move(wp[0], 100, 0);
    write_f32(0x801FD1DC, 50.0f); // route 0's near-object distance
    create_mission();
    step();
    const uint32_t r = field(0x2E4), rg = obj(0x2E4);
    EXPECT_EQ(field(0x74), 1u);
    const uint32_t guard = handle(place(30, 0, 2, 0, 0, 388)), guard2 = handle(place(31, 0, 2, 0, 0, 388));
    write_u32(mission() + 0x328, guard);
    write_u32(mission() + 0x32C, guard2);
    move(rg, 20, 0); // nearer the key than its waypoint
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"order7"}), {call_text("order7", {r, handle(key), 1})}));
    EXPECT_EQ(field(0xB4), 1u);
    // guards: the step-14.1 order, then route 0's re-send with priority 0
    const auto to_retriever = events({"order5"});
    EXPECT_NE(std::find(to_retriever.begin(), to_retriever.end(), call_text("order5", {guard, r, 0})), to_retriever.end());
    // the retriever takes the key: enemy holder, text 535, the exit along path 3, the holder attack
    write_u32(key + 0x28, rg);
    clear_log();
    step();
    EXPECT_EQ(field(0x68), 1u);
    EXPECT_EQ(field(0x2E8), r);
    EXPECT_TRUE(same_events(messages(), {call_text("message", {535})}));
    EXPECT_TRUE(same_events(events({"order3"}), {call_text("order3", {r, 3, 1})}));
    const auto attack = events({"order4"});
    EXPECT_NE(std::find(attack.begin(), attack.end(), call_text("order4", {guard, r, 1})), attack.end());
    // the holder attack only while +0x12C is 0: again once a guard is lost
    clear_log();
    step();
    EXPECT_TRUE(events({"order4"}).empty());
    kill(mission_obj::slot_address(31));
    step();
    EXPECT_TRUE(same_events(events({"order4"}),
                            {call_text("order4", {field(0x320), r, 1}), call_text("order4", {field(0x324), r, 1}),
                             call_text("order4", {guard, r, 1}), call_text("order4", {handle(g57), r, 1}),
                             call_text("order4", {handle(g58), r, 1})}));
    // a new retriever clears its latches and starts its own leg
    kill(rg);
    clear_log();
    step();
    const uint32_t r2 = field(0x2E4);
    EXPECT_NE(r2, r);
    EXPECT_EQ(field(0x6C), 1u);
    EXPECT_EQ(field(0x68), 0u);
    EXPECT_EQ(field(0xB0), 0u);
    EXPECT_EQ(field(0xB4), 0u);
    EXPECT_EQ(field(0x74), 1u);
    const auto legs = events({"order3"});
    EXPECT_NE(std::find(legs.begin(), legs.end(), call_text("order3", {r2, 2, 1})), legs.end());
}

TEST_F(Section12, FallBackWhenTeam1HoldsTheKey) {
    move(wp[1], 100, 0);
    write_f32(0x801FD1E8, 20000.0f); // near-waypoint distance: order 7 at once
    create_mission();
    step();
    const uint32_t r = field(0x2E4);
    ASSERT_EQ(field(0x78), 1u); // L1
    step();
    ASSERT_EQ(field(0xB4), 1u);
    write_u32(key + 0x28, player);
    clear_log();
    step();
    EXPECT_EQ(field(0x70), 1u);
    EXPECT_TRUE(same_events(events({"order3to"}), {call_text("order3to", {r, handle(wp[1]), 1})}));
    EXPECT_EQ(field(0x78), 0u);
    EXPECT_EQ(field(0xB4), 0u);
    EXPECT_EQ(field(0x94), 1u); // B1
}

TEST_F(Section12, Endings) {
    struct Case {
        const char* what;
        bool variant;
        int kind; // 0 none: the key lies loose near label 38
        uint32_t text, message;
    };
    const std::vector<Case> cases = {
        {"loose near label 38", false, 0, 0, 0},
        {"held by the enemy near label 38", false, 1, 532, 304},
        {"key destroyed", false, 2, 533, 305},
        {"home unit lost", false, 3, 534, 306},
        {"home unit lost, variant", true, 3, 538, 306},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.variant);
        write_f32(0x801FD240, 50.0f);
        if (c.kind <= 1) move(key, 10000, 10);
        create_mission();
        box_idle = false;
        step();
        if (c.kind == 1) write_u32(key + 0x28, obj(0x2E4));
        if (c.kind == 2) kill(key), destroy(key);
        if (c.kind == 3) kill(home);
        clear_log();
        step();
        step();
        box_idle = true;
        step();
        const auto texts = messages();
        std::vector<std::string> want;
        if (c.text != 0) want.push_back(call_text("message", {c.text}));
        std::vector<std::string> endings;
        for (const auto& e : texts)
            if (e != call_text("message", {535})) endings.push_back(e);
        EXPECT_TRUE(same_events(endings, want));
        EXPECT_EQ(read_u16(mission::result_message), c.message);
        if (c.kind != 0) { EXPECT_EQ(field(0x400), static_cast<uint32_t>(c.kind)); }
    }
}

class Section12Variant : public Section12 {
protected:
    void SetUp() override { build(true); }
};

TEST_F(Section12Variant, Class74BuildDisarms307AndCreationArms308) {
    create_mission();
    step();
    const uint32_t h85 = created(85, 40);
    EXPECT_EQ(field(0x150), 1u);
    for (uint32_t off : {0x35Cu, 0x360u}) write_u32(mission() + off, handle(place(off == 0x35C ? 41 : 42, 0, 1, 0, 0, 114)));
    write_u32(mission() + 0x140, 1);
    write_u32(mission() + 0x3F0, 2);
    slot28[mission_obj::slot_address(40)] = 2;
    team(1, 6, 100, 1, 10);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"build"}), {call_text("build", {h85, 74, 1})}));
    EXPECT_EQ(field(0x150), 0u);
    EXPECT_EQ(field(0x154), 0u);
    kill(mission_obj::slot_address(40));
    step();
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    const uint32_t h74 = created(74, 43);
    EXPECT_EQ(field(0x368), h74);
    EXPECT_EQ(field(0x154), 1u);
    kill(mission_obj::slot_address(43));
    box_idle = false;
    step();
    EXPECT_EQ(read_u16(mission::result_message), 308);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
}

TEST_F(Section12Variant, Class124PointByTheBuildCount) {
    create_mission();
    step();
    for (uint32_t n : {0u, 1u, 2u}) {
        SCOPED_TRACE(n);
        write_u32(mission() + 0x3F0, n);
        clear_log();
        created(124, 50 + n);
        const uint32_t p = n == 1 ? 0x801FD16C : 0x801FD178;
        EXPECT_TRUE(same_events(events({"point_order"}),
                                {call_text("point_order", {mission_obj::slot_address(50 + n), 3, read_u32(p),
                                                           read_u32(p + 4), read_u32(p + 8), 0})}));
    }
}

TEST_F(Section12Variant, TopUpOnlyWhenTheHomeUnitIsReady) {
    create_mission();
    step(); // the first variant pass only gives command 16
    team(1, 0, 100, 0, 10);
    step();
    clear_log();
    step();
    EXPECT_TRUE(events({"add_scrap", "add_pilots", "build"}).empty());
    slot28[home] = 2;
    step();
    EXPECT_TRUE(same_events(events({"add_scrap", "add_pilots", "build"}),
                            {call_text("add_scrap", {1, 4}), call_text("add_pilots", {1, 1}),
                             call_text("build", {handle(home), 114, 1})}));
}

TEST_F(Section12Variant, IdleWatchOnThe61stCountedPass) {
    create_mission();
    step(); // counted before the first variant pass gives command 16
    EXPECT_EQ(field(0x3F4), 1u);
    write_u32(home + GameObj::pending_command, 0);
    clear_log();
    for (int i = 0; i < 59; ++i) step();
    EXPECT_TRUE(same_events(events({"bare_order"}), {}));
    EXPECT_EQ(field(0x3F4), 60u);
    step();
    EXPECT_TRUE(same_events(events({"bare_order"}), {call_text("bare_order", {home, 16})}));
    EXPECT_EQ(field(0x3F4), 0u);
}

} // namespace
