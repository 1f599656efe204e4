// The section-36 mission: outposts, disguise, join, meeting and escape.
#include "mission_world.h"

#include "records/hud.h"
#include "records/ingame.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

// The class's own checks behind vtable entries +0x80 and +0x88, by default
// host recorders at scratch addresses.
constexpr uint32_t check80 = 0x80480000, check88 = 0x80480010;
uint32_t g_answer80 = 1, g_answer88 = 1;
void fake_check80(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("check80", {vesk::gc::reg_u32(ctx, vesk::reg::a0)}));
    vesk::gc::ret_u32(ctx, g_answer80);
}
void fake_check88(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("check88", {vesk::gc::reg_u32(ctx, vesk::reg::a0)}));
    vesk::gc::ret_u32(ctx, g_answer88);
}

constexpr uint32_t vtable = 0x801FD1A8;
constexpr uint16_t player_class = 0x99;

// The labelled units: label, pool slot; each 5000 apart on x.
struct Unit {
    uint16_t label;
    uint32_t slot;
};
constexpr Unit units[] = {{36, 1},  {59, 2},  {5, 3},   {52, 4},  {22, 5},  {45, 6},  {46, 7},  {47, 8},
                          {48, 9},  {6, 10},  {23, 11}, {51, 12}, {49, 13}, {15, 14}, {14, 15}, {27, 16},
                          {28, 17}, {29, 18}, {30, 19}, {32, 20}, {57, 21}};

class Section36 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, player = 0;
    std::map<uint16_t, uint32_t> u; // label -> GameObj
    float now = 1.0f;

    void SetUp() override { fresh(); }
    void fresh(std::set<uint16_t> missing = {}) {
        reset_world();
        load_section(36);
        g_answer80 = g_answer88 = 1;
        vesk::add_function_address(check80, fake_check80);
        vesk::add_function_address(check88, fake_check88);
        own_checks(check80, check88);
        write_f32(0x801FD164, 5.0f);   // intro
        write_f32(0x801FD188, 3.0f);   // join -> objective 0x1C8
        write_f32(0x801FD190, 4.0f);   // meeting -> objective 0x1CD
        write_f32(0x801FD198, 0.75f);  // the clock's first second
        write_f32(0x801FD168, 300.0f); // outposts: message, ambush
        write_f32(0x801FD16C, 100.0f);
        write_f32(0x801FD170, 310.0f);
        write_f32(0x801FD174, 110.0f);
        write_f32(0x801FD178, 320.0f);
        write_f32(0x801FD17C, 120.0f);
        write_f32(0x801FD180, 50.0f); // label 22
        write_f32(0x801FD184, 60.0f); // label 5
        write_f32(0x801FD18C, 70.0f); // label 59
        write_f32(0x801FD19C, 200.0f); // loss: farther than
        write_f32(0x801FD1A0, 40.0f);  // win: nearer than
        write_u32(MissionTimer::at + MissionTimer::shown, 0);
        write_u32(MissionTimer::at + MissionTimer::value, 0);
        u.clear();
        for (const Unit& x : units)
            if (!missing.count(x.label))
                u[x.label] = place(x.slot, x.label, 2, 5000.0f * static_cast<float>(x.slot), 0.0f);
        player = place(30, 0, 1, -20000.0f, 0.0f, player_class);
        write_u32(read_u32(player + GameObj::class_info) + ObjClassInfo::group, 4);
        set_player(player);
        m = create_mission();
        now = 1.0f;
    }
    void own_checks(uint32_t at80, uint32_t at88) {
        for (auto [k, fn] : {std::pair<uint32_t, uint32_t>{16, at80}, {17, at88}}) {
            write_u16(vtable + 8 * k, 0);
            write_u32(vtable + 8 * k + 4, fn);
        }
    }
    void step(float dt = 0.5f) {
        now += dt;
        frame(now);
    }
    uint32_t h(uint16_t label) { return handle(u.at(label)); }
    void go(uint16_t label, float dx = 0.0f) {
        const uint32_t g = u.at(label);
        move(player, read_f32(g + GameObj::position) + dx, read_f32(g + GameObj::position + 8));
    }
    void away() { move(player, -20000.0f, 0.0f); }
    // The intro skipped on the first frame; the set-up runs in it too.
    void past_intro() {
        cinematic_over = true;
        frame(now);
        cinematic_over = false;
    }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    static std::string msg(uint32_t id) { return text("message", {id}); }
    static std::string objective(uint32_t id, uint32_t colour) { return text("objective", {id, colour}); }
    std::string hold_order(uint16_t label) { return text("order", {u.at(label), 1, 2, h(label), 0, 0, 0}); }
    // Disguised and joined, objective 0x1C8, label 52 gone: objective 0x1C9.
    void to_meeting() {
        past_intro();
        go(22);
        step();
        away();
        kill(u.at(6));
        step();
        step(3.5f);
        ASSERT_EQ(field(0xC4), 1u);
        kill(u.at(52));
        step();
        ASSERT_EQ(field(0xC0), 1u);
    }
    // On to the escape: the meeting, then its delay.
    void to_escape() {
        to_meeting();
        go(59, 10.0f);
        step();
        ASSERT_EQ(field(0x60), 1u);
        away();
        clear_log();
        step(4.5f);
        ASSERT_EQ(field(0xC8), 1u);
    }
};

// The factory's constructor sets +0x58; the start routine clears it and sets
// the initial values and handles. Labels 32 and 57 both land in +0x1BC.
TEST_F(Section36, StartRoutineValues) {
    reset_world();
    load_section(36);
    for (const Unit& x : units) u[x.label] = place(x.slot, x.label, 2, 5000.0f * static_cast<float>(x.slot), 0.0f);
    set_player(place(30, 0, 1, 0.0f, 0.0f));
    dirty_heap = true;
    vesk::gc::call(rdram, &ctx, read_u32(ingame::mission_blob), {});
    vesk::gc::call(rdram, &ctx, 0x801FE62Cu, {});
    const uint32_t o = vesk::gc::reg_u32(&ctx, vesk::reg::v0);
    EXPECT_EQ(read_u32(o + 0x58), 1u);
    EXPECT_EQ(read_u32(o + 0x1C0), 0u) << "the allocator clears the block";
    write_u32(mission::level_script, o);
    write_u32(mission::current, o);
    vesk::gc::call(rdram, &ctx, 0x801FE45Cu, {o, reader});
    for (uint32_t off : {0x54u, 0x58u, 0x5Cu, 0x60u, 0x64u, 0x8Cu, 0x90u, 0x98u, 0xA0u, 0xA4u, 0xB8u, 0xBCu, 0xC0u,
                         0xC4u, 0xC8u, 0xCCu, 0xD4u, 0xD8u, 0xDCu, 0xE0u, 0xE4u, 0xE8u})
        EXPECT_EQ(read_u32(o + off), 0u) << std::hex << off;
    EXPECT_EQ(read_u32(o + 0x9C), 1u);
    const std::pair<uint32_t, uint16_t> handles[] = {
        {0x188, 36}, {0x18C, 59}, {0x190, 5},  {0x1A4, 52}, {0x1A8, 22}, {0x1C4, 45}, {0x1C8, 46},
        {0x1CC, 47}, {0x1D0, 48}, {0x1D4, 6},  {0x1E8, 23}, {0x1EC, 51}, {0x1F0, 49}, {0x200, 15},
        {0x204, 14}, {0x21C, 27}, {0x220, 28}, {0x224, 29}, {0x228, 30}, {0x1BC, 57}};
    for (auto [off, label] : handles) EXPECT_EQ(read_u32(o + off), h(label)) << std::hex << off;
    EXPECT_EQ(read_u32(o + 0x1C0), 0u);
}

// The intro ends by the shot, by a skip or after its delay; the set-up follows in that frame.
TEST_F(Section36, IntroEndsByShotSkipOrTime) {
    enum class End { shot, skip, time };
    for (End e : {End::shot, End::skip, End::time}) {
        fresh();
        if (e == End::shot) shots_done.insert(18);
        if (e == End::skip) cinematic_over = true;
        clear_log();
        frame(1.0f);
        const std::string shot = text("shot", {18, 1200, 1500, h(59)});
        std::vector<std::string> want = {msg(0x212), "cine_start", shot};
        if (e != End::time) want.push_back("cine_end");
        EXPECT_TRUE(same_events(events({"message", "cine_start", "shot", "cine_end"}), want));
        EXPECT_F32_BITS(field_f32(0x12C), static_cast<float>(1.0f + 5.0f));
        if (e == End::time) {
            EXPECT_EQ(field(0xA0), 0u);
            EXPECT_EQ(field(0xCC), 0u);
            clear_log();
            frame(6.0f);
            EXPECT_EQ(events({"cine_end"}).size(), 0u) << "strictly after the deadline";
            frame(6.25f);
            EXPECT_TRUE(same_events(events({"message", "cine_start", "shot", "cine_end"}), {shot, shot, "cine_end"}));
        }
        EXPECT_EQ(field(0x9C), 0u);
        EXPECT_EQ(field(0xA0), 1u);
        EXPECT_EQ(field(0xA4), 1u);
        EXPECT_EQ(field(0xCC), 1u);
        cinematic_over = false;
        shots_done.clear();
        clear_log();
        frame(7.0f);
        EXPECT_TRUE(events({"message", "cine_start", "shot", "cine_end", "objective"}).empty());
    }
}

// The set-up: objective, target, teams, the marker values, path 13 for four
// units; the set-up waves and the path-12 pair never come.
TEST_F(Section36, SetUpOnceWithoutWavesOrPathTwelve) {
    write_u32(ingame::damage_scale, 0);
    team(1, 0, 100, 0, 100);
    team(2, 0, 100, 0, 100);
    clear_log();
    past_intro();
    EXPECT_TRUE(same_events(
        events({"clear_objectives", "objective", "target", "set_pilots", "set_scrap", "order3f", "spawn"}),
        {"clear_objectives", objective(0x1C5, 0xFFFFFF), text("target", {h(27)}), text("set_pilots", {2, 8}),
         text("set_scrap", {1, 10}), text("set_scrap", {2, 20}), text("order3f", {h(45), 13, 1}),
         text("order3f", {h(46), 13, 1}), text("order3f", {h(47), 13, 1}), text("order3f", {h(48), 13, 1})}));
    EXPECT_EQ(read_u32(ingame::damage_scale), 3u);
    const std::pair<uint16_t, uint16_t> marks[] = {{36, 262}, {27, 302}, {28, 303}, {29, 304}, {30, 305}};
    for (auto [label, value] : marks) EXPECT_EQ(read_u16(u.at(label) + GameObj::objective_value), value) << label;
    for (int i = 0; i < 4; ++i) {
        clear_log();
        step();
        EXPECT_TRUE(events({"clear_objectives", "objective", "set_scrap", "order3f", "spawn"}).empty()) << i;
    }
    EXPECT_NE(field(0x1BC), 0u);
    EXPECT_EQ(field(0xD0), 0u);
}

// Every frame: slot 8 with 10000 on the marker units and the goal, 1000 on
// labels 22 and 5; slot 10 with 100 on a player of kind 4.
TEST_F(Section36, SlotCallsEveryFrame) {
    past_intro();
    for (int kind : {4, 1}) {
        write_u32(read_u32(player + GameObj::class_info) + ObjClassInfo::group, static_cast<uint32_t>(kind));
        clear_log();
        step();
        std::vector<std::string> want;
        for (uint16_t l : {27, 28, 29, 30, 36}) want.push_back(text("slot8", {u.at(l), 10000}));
        for (uint16_t l : {22, 5}) want.push_back(text("slot8", {u.at(l), 1000}));
        if (kind == 4) want.push_back(text("slot10", {player, 100}));
        EXPECT_TRUE(same_events(events({"slot8", "slot10"}), want)) << kind;
    }
    // Labels 22 and 5 gone: only the five.
    kill(u.at(22));
    destroy(u.at(5));
    clear_log();
    step();
    EXPECT_EQ(events({"slot8"}).size(), 5u);
}

// A level without some marker units: their slot calls and marker values are left out.
TEST_F(Section36, MissingMarkerUnitsAreLeftOut) {
    fresh({28, 36});
    past_intro();
    EXPECT_EQ(read_u16(u.at(27) + GameObj::objective_value), 302u);
    EXPECT_EQ(read_u16(u.at(30) + GameObj::objective_value), 305u);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"slot8"}), {text("slot8", {u.at(27), 10000}), text("slot8", {u.at(29), 10000}),
                                               text("slot8", {u.at(30), 10000}), text("slot8", {u.at(22), 1000}),
                                               text("slot8", {u.at(5), 1000})}));
    // A marker unit destroyed later is skipped too.
    destroy(u.at(27));
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"slot8"}), {text("slot8", {u.at(29), 10000}), text("slot8", {u.at(30), 10000}),
                                               text("slot8", {u.at(22), 1000}), text("slot8", {u.at(5), 1000})}));
}

// The label-59 unit is held on order 2 at itself in every frame, the intro's
// first included; once it is gone the loss comes in every frame.
TEST_F(Section36, MeetingUnitHeldAndItsLossRepeats) {
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(same_events(events({"order"}), {hold_order(59), hold_order(6)}));
    for (int i = 0; i < 3; ++i) {
        clear_log();
        step();
        EXPECT_TRUE(same_events(events({"order"}), {hold_order(59), hold_order(6)})) << i;
        EXPECT_TRUE(ends().empty());
    }
    destroy(u.at(59));
    for (int i = 0; i < 3; ++i) {
        clear_log();
        step();
        EXPECT_TRUE(same_events(ends(), {text("lost", {0x17F, bits(now)})})) << i;
        EXPECT_TRUE(same_events(events({"order"}), {hold_order(6)}));
    }
}

// The outposts, the disguise and the label-5 checkpoint each fire once, in any order.
TEST_F(Section36, OutpostsDisguiseAndCheckpointOnceInAnyOrder) {
    auto expected = [&](uint16_t l) -> std::vector<std::string> {
        const uint32_t path = l == 23 ? 20 : l == 51 ? 21 : l == 49 ? 22 : 0;
        if (path != 0) {
            std::vector<std::string> v = {msg(0x217), text("spawn", {0x17D, 2, path}), text("spawn", {0x181, 2, path}),
                                          text("spawn", {0x181, 2, path})};
            return v;
        }
        if (l == 22)
            return {"clear_objectives", text("target", {h(28)}), msg(0x213), objective(0x1C6, 0xFFFFFF),
                    text("apparent", {player, 2})};
        return {"clear_objectives", objective(0x1CB, 0x00FF00)};
    };
    const std::vector<std::vector<uint16_t>> orders = {
        {23, 51, 49, 22, 5}, {5, 22, 49, 51, 23}, {22, 23, 5, 49, 51}, {49, 5, 51, 22, 23}};
    for (const auto& order : orders) {
        fresh();
        past_intro();
        for (uint16_t l : order) {
            go(l);
            clear_log();
            step();
            EXPECT_TRUE(same_events(events({"message", "spawn", "clear_objectives", "target", "objective", "apparent"}),
                                    expected(l)))
                << l;
            if (l == 23 || l == 51 || l == 49) {
                const auto orders4 = events({"order4"});
                ASSERT_EQ(orders4.size(), 3u) << l;
                for (const std::string& s : orders4) EXPECT_NE(s.find(text("", {handle(player), 1})), std::string::npos) << s;
            }
            // Staying, leaving and coming back: nothing again.
            clear_log();
            step();
            away();
            step();
            go(l);
            step();
            EXPECT_TRUE(events({"message", "spawn", "clear_objectives", "objective", "apparent", "order4"}).empty()) << l;
        }
    }
}

// The outposts and the label-5 checkpoint need the player strictly nearer;
// the disguise takes the distance itself.
TEST_F(Section36, DistanceBoundaries) {
    struct Case {
        uint16_t label;
        float dx;
        uint32_t flag;
        bool fires;
    };
    const Case cases[] = {{23, 300.0f, 0xD4, false}, {23, 299.5f, 0xD4, true}, {49, 120.0f, 0xE8, false},
                          {49, 119.5f, 0xE8, true},  {5, 60.0f, 0x8C, false},  {5, 59.5f, 0x8C, true},
                          {22, 50.0f, 0xB8, true},   {22, 50.5f, 0xB8, false}};
    for (const Case& c : cases) {
        fresh();
        past_intro();
        go(c.label, c.dx);
        step();
        EXPECT_EQ(field(c.flag), c.fires ? 1u : 0u) << c.label << " " << c.dx;
    }
}

// An outpost warns first and springs the ambush only nearer; a dead outpost does neither.
TEST_F(Section36, OutpostWarnsThenAmbushes) {
    past_intro();
    go(51, 200.0f);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"message", "spawn"}), {msg(0x217)}));
    EXPECT_EQ(field(0xD8), 1u);
    EXPECT_EQ(field(0xE4), 0u);
    go(51, 109.0f);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"message", "spawn"}), {text("spawn", {0x17D, 2, 21}), text("spawn", {0x181, 2, 21}),
                                                           text("spawn", {0x181, 2, 21})}));
    EXPECT_EQ(field(0xE4), 1u);
    kill(u.at(49));
    go(49);
    clear_log();
    step();
    EXPECT_TRUE(events({"message", "spawn"}).empty());
}

// The ambush: the three units, each in creation order, at the player.
TEST_F(Section36, AmbushUnitsAttackThePlayer) {
    past_intro();
    go(23);
    const uint32_t first = next_serial;
    clear_log();
    step();
    const auto orders4 = events({"order4"});
    ASSERT_EQ(orders4.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t g = mission_obj::slot_address(100 + i);
        EXPECT_EQ(read_u32(g + GameObj::serial), first + i);
        EXPECT_EQ(orders4[i], text("order4", {handle(g), handle(player), 1}));
    }
}

// Objective 0x1C8 needs the disguise as well as the join, in either order.
TEST_F(Section36, ObjectiveOneC8NeedsDisguiseAndJoin) {
    for (bool disguise_first : {true, false}) {
        fresh();
        past_intro();
        if (disguise_first) {
            go(22);
            step();
            away();
            EXPECT_EQ(field(0xB8), 1u);
        }
        kill(u.at(6));
        clear_log();
        step();
        EXPECT_EQ(field(0x90), 1u);
        EXPECT_EQ(field(0xBC), 1u);
        EXPECT_TRUE(same_events(events({"check88", "check80", "set_team", "apparent"}),
                                {text("check88", {m}), text("check80", {m}), text("set_team", {player, 2}),
                                 text("apparent", {player, 2})}));
        const float joined = now;
        EXPECT_F32_BITS(field_f32(0x134), static_cast<float>(joined + 3.0f));
        now = joined + 3.0f;
        clear_log();
        frame(now);
        EXPECT_TRUE(events({"objective"}).empty()) << "strictly after";
        clear_log();
        step();
        if (disguise_first) {
            EXPECT_TRUE(same_events(events({"clear_objectives", "message", "objective", "target"}),
                                    {"clear_objectives", msg(0x214), objective(0x1C8, 0xFFFFFF), text("target", {h(29)})}));
        } else {
            EXPECT_TRUE(events({"objective"}).empty());
            step(10.0f);
            EXPECT_EQ(field(0xC4), 0u);
            go(22);
            clear_log();
            step();
            EXPECT_TRUE(same_events(events({"objective"}), {objective(0x1C6, 0xFFFFFF), objective(0x1C8, 0xFFFFFF)}));
            EXPECT_EQ(field(0xC4), 1u);
        }
        // The join's team changes are not repeated.
        clear_log();
        step();
        EXPECT_TRUE(events({"set_team", "objective"}).empty());
    }
}

// The own checks: +0x88 while the label-6 unit is gone and it has not
// answered 1; then +0x80 in every frame, also after the join.
TEST_F(Section36, OwnChecksCalledThroughTheVtable) {
    past_intro();
    g_answer88 = 0;
    g_answer80 = 0;
    clear_log();
    step();
    EXPECT_TRUE(events({"check88", "check80"}).empty()) << "label 6 alive";
    kill(u.at(6));
    for (int i = 0; i < 2; ++i) {
        clear_log();
        step();
        EXPECT_TRUE(same_events(events({"check88", "check80"}), {text("check88", {m})}));
        EXPECT_TRUE(same_events(events({"order"}), {hold_order(59)})) << "label 6 no longer held";
    }
    g_answer88 = 2; // only 1 counts
    step();
    EXPECT_EQ(field(0x90), 0u);
    g_answer88 = 1;
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"check88", "check80"}), {text("check88", {m}), text("check80", {m})}));
    EXPECT_EQ(field(0xBC), 0u);
    g_answer80 = 1;
    for (int i = 0; i < 3; ++i) {
        clear_log();
        step();
        EXPECT_TRUE(same_events(events({"check88", "check80"}), {text("check80", {m})})) << i;
    }
    EXPECT_EQ(field(0xBC), 1u);
}

// The checks of the blob itself in the vtable: a player with weapon 63 in
// mount 1 joins once the label-6 unit is gone.
TEST_F(Section36, JoinThroughTheBlobsOwnChecks) {
    own_checks(0x801FE758, 0x801FE760);
    const uint32_t mounts = 0x80481000, weapon = 0x80481100, rec = 0x80481200;
    write_u32(player + GameObj::weapons, mounts);
    write_u32(mounts + WeaponSlotSet::fitted, 0x2);
    write_u32(mounts + WeaponSlotSet::weapons + 4, weapon);
    write_u32(weapon, rec);
    write_u8(rec + 4, 63);
    past_intro();
    kill(u.at(6));
    clear_log();
    step();
    EXPECT_EQ(field(0x90), 1u);
    EXPECT_EQ(field(0xBC), 1u);
    EXPECT_TRUE(same_events(events({"set_team"}), {text("set_team", {player, 2})}));
}

// The meeting needs objective 0x1C9; its delay brings objective 0x1CD and the
// escape: message, objective, target, the clock in its five layers, team 1,
// and the team-2 units set on the player.
TEST_F(Section36, MeetingAndEscape) {
    past_intro();
    go(59, 10.0f);
    step();
    EXPECT_EQ(field(0x60), 0u) << "objective 0x1C9 first";
    away();
    to_meeting();
    go(59, 70.0f);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"clear_objectives", "objective"}), {"clear_objectives", objective(0x1CC, 0xFFFFFF)}));
    EXPECT_EQ(field(0x98), 1u);
    const float met = now;
    EXPECT_F32_BITS(field_f32(0x13C), static_cast<float>(met + 4.0f));
    away();
    now = met + 4.0f;
    clear_log();
    frame(now);
    EXPECT_TRUE(events({"objective"}).empty());
    write_u32(u.at(15) + GameObj::target, 0x77);
    clear_log();
    step();
    const uint32_t ph = handle(player);
    EXPECT_TRUE(same_events(
        events({"clear_objectives", "objective", "message", "target", "show", "set_team", "apparent", "order4"}),
        {"clear_objectives", objective(0x1CD, 0x00FF00), msg(0x216), objective(0x1CA, 0xFFFFFF),
         text("target", {h(36)}), text("show", {MissionTimer::at, 0, 0}), text("show", {MissionTimer::at, 2, 0}),
         text("show", {MissionTimer::at, 1, 0}), text("show", {MissionTimer::at, 7, 0}),
         text("show", {MissionTimer::at, 3, 0}), text("set_team", {player, 1}), text("apparent", {player, 1}),
         text("order4", {h(45), ph, 1}), text("order4", {h(46), ph, 1}), text("order4", {h(47), ph, 1})}));
    const uint32_t c = MissionTimer::at;
    EXPECT_EQ(read_u32(c + MissionTimer::value), 125u);
    EXPECT_EQ(read_u32(c + MissionTimer::threshold1), 362u);
    EXPECT_EQ(read_u32(c + MissionTimer::threshold2), 180u);
    EXPECT_EQ(read_u32(c + MissionTimer::down), 1u);
    EXPECT_EQ(read_u32(c + MissionTimer::running), 1u);
    EXPECT_EQ(read_u32(c + MissionTimer::shown), 1u);
    EXPECT_F32_BITS(read_f32(c + MissionTimer::left), 0.75f);
    for (uint16_t l : {15, 14, 48}) EXPECT_EQ(read_u32(u.at(l) + GameObj::target), ph) << l;
    EXPECT_EQ(field(0x5C), 1u);
    clear_log();
    step();
    EXPECT_TRUE(events({"objective", "show", "order4", "set_team"}).empty());
}

// A clock already shown is not shown again; the hunt skips dead units.
TEST_F(Section36, EscapeWithTheClockShownAndUnitsGone) {
    for (uint16_t l : {14, 46, 48}) kill(u.at(l));
    write_u32(MissionTimer::at + MissionTimer::shown, 1);
    to_escape();
    EXPECT_TRUE(events({"show"}).empty());
    EXPECT_TRUE(same_events(events({"order4"}), {text("order4", {h(45), handle(player), 1}),
                                                 text("order4", {h(47), handle(player), 1})}));
    EXPECT_EQ(read_u32(u.at(15) + GameObj::target), handle(player));
}

// After the escape began: the loss needs the clock at 0 and the distance (in
// every such frame); the win is possible with the clock at 0.
TEST_F(Section36, EscapeLossNeedsClockAndDistanceWinDoesNot) {
    to_escape();
    struct Case {
        int32_t clock;
        float dx; // from the goal
        const char* want;
    };
    const Case cases[] = {
        {5, 500.0f, ""},      {0, 500.0f, "lost"}, {-1, 201.0f, "lost"}, {0, 200.0f, ""},
        {0, 39.0f, "won"},    {7, 39.0f, "won"},   {0, 40.0f, ""},       {3, 100.0f, ""},
    };
    for (const Case& c : cases) {
        write_u32(MissionTimer::at + MissionTimer::value, static_cast<uint32_t>(c.clock));
        go(36, c.dx);
        for (int i = 0; i < 2; ++i) {
            clear_log();
            step();
            const std::string w = c.want;
            std::vector<std::string> want;
            if (w == "lost") want.push_back(text("lost", {0x17E, bits(now)}));
            if (w == "won") want.push_back(text("won", {0x163, bits(now)}));
            EXPECT_TRUE(same_events(ends(), want)) << c.clock << " " << c.dx;
        }
    }
}

// Before the escape the goal wins nothing and the clock loses nothing.
TEST_F(Section36, NoEndBeforeTheEscape) {
    past_intro();
    go(36);
    write_u32(MissionTimer::at + MissionTimer::value, static_cast<uint32_t>(0));
    step();
    away();
    step();
    EXPECT_TRUE(ends().empty());
}

// The routines reached only through the vtable, called by address.
TEST_F(Section36, VtableRoutineSlotNine) {
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FE650u, {m, h(22)});
    EXPECT_TRUE(same_events(events({"slot9"}), {text("slot9", {u.at(22), 1})}));
    destroy(u.at(22));
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FE650u, {m, h(22)});
    vesk::gc::call(rdram, &ctx, 0x801FE650u, {m, 0u});
    EXPECT_TRUE(log.empty());
}

TEST_F(Section36, VtableRoutineTeamTwoKindSixAttack) {
    reset_world();
    load_section(36);
    struct Obj {
        uint32_t slot, serial;
        int32_t team, kind;
        bool attacks;
    };
    const Obj objs[] = {{1, 0x11, 2, 6, true}, {2, 0x12, 1, 6, false}, {3, 0x13, 2, 4, false},
                        {4, 0, 2, 6, true},    {5, 0x15, 3, 6, false}, {6, 0x16, 2, 6, true}};
    std::vector<uint32_t> list;
    std::vector<std::string> want;
    for (const Obj& o : objs) {
        ObjSpec s;
        s.slot = o.slot;
        s.serial = o.serial;
        s.team = o.team;
        s.class_id = static_cast<uint16_t>(0x200 + o.slot);
        const uint32_t g = make_obj(s);
        write_u32(read_u32(g + GameObj::class_info) + ObjClassInfo::group, static_cast<uint32_t>(o.kind));
        list.push_back(g);
        if (o.slot == 3) list.push_back(0); // an empty entry
        if (o.attacks) want.push_back(text("order4", {o.serial == 0 ? 0 : (o.serial << 9) | o.slot, 0xABC0, 1}));
    }
    set_active(list);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FE68Cu, {0u, 0xABC0u});
    EXPECT_TRUE(same_events(events({"order4"}), want));
}

// The weapon check: 1 with +0x90 set only for weapon 63 in a used mount 1
// while the label-6 unit does not count; 0 without a player object or when
// mount 1 is unused or empty.
TEST_F(Section36, VtableRoutineWeaponCheck) {
    const uint32_t mounts = 0x80482000, weapon = 0x80482100, rec = 0x80482200;
    struct Case {
        bool player_obj, l6_alive;
        uint32_t mask, entry;
        uint8_t byte;
        uint32_t want;
    };
    const Case cases[] = {
        {true, false, 0x2, weapon, 63, 1}, {true, true, 0x2, weapon, 63, 0},  {true, false, 0x2, weapon, 62, 0},
        {true, false, 0x1D, weapon, 63, 0}, {true, false, 0x2, 0, 63, 0},    {false, false, 0x2, weapon, 63, 0},
        {true, false, 0x1F, weapon, 63, 1},
    };
    for (const Case& c : cases) {
        fresh();
        if (c.l6_alive) write_u16(u.at(6) + GameObj::crew, 1);
        else kill(u.at(6));
        write_u32(player + GameObj::weapons, mounts);
        write_u32(mounts + WeaponSlotSet::fitted, c.mask);
        write_u32(mounts + WeaponSlotSet::weapons + 4, c.entry);
        write_u32(weapon, rec);
        write_u8(rec + 4, c.byte);
        set_player(c.player_obj ? player : 0);
        vesk::gc::set_reg(&ctx, vesk::reg::v0, 7);
        vesk::gc::call(rdram, &ctx, 0x801FE760u, {m});
        EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), c.want) << c.mask << " " << int(c.byte);
        EXPECT_EQ(field(0x90), c.want);
    }
    // A label-6 unit on a kind-1 node without its display code does not count either.
    fresh();
    write_u32(player + GameObj::weapons, mounts);
    write_u32(mounts + WeaponSlotSet::fitted, 0x2);
    write_u32(mounts + WeaponSlotSet::weapons + 4, weapon);
    write_u32(weapon, rec);
    write_u8(rec + 4, 63);
    vesk::gc::call(rdram, &ctx, 0x801FE760u, {m});
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), 1u);
    EXPECT_EQ(field(0x1D4), h(6)) << "the variant test keeps the handle of a unit with its controller";
}

} // namespace
