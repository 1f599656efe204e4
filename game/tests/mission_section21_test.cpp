// The section-21 mission: init, object-created work and script.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

// The generator, scripted: answers in turn and counts the draws.
std::vector<int32_t> g_draws;
uint32_t g_drawn = 0;
void fake_random(uint8_t*, CpuContext* ctx) {
    const int32_t v = g_drawn < g_draws.size() ? g_draws[g_drawn] : 0;
    ++g_drawn;
    vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(v));
}
uint32_t fake_no_spawn_calls = 0;
void fake_no_spawn(uint8_t*, CpuContext* ctx) {
    ++fake_no_spawn_calls;
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0);
}

class Section21 : public MissionWorld {
protected:
    std::map<uint16_t, uint32_t> labelled;
    uint32_t m = 0;
    vesk::test::ScopedFunctionReplacement random_{func_800572CC, fake_random};

    void SetUp() override {
        g_draws = {0, 0};
        g_drawn = 0;
        load_section(21);
        write_f32(0x8011F210, 1.0e9f);
        write_f32(0x8011F214, 1.0e9f);
        for (uint32_t a = 0x801FD158; a <= 0x801FD23C; a += 4) write_f32(a, 0.0f);
        write_f32(0x801FD168, 1.0e6f); // wave times
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 10);
    }
    uint32_t place(uint32_t k, uint16_t label, uint16_t cls = 1, float x = 0, float z = 0) {
        ObjectSpec s;
        s.serial = 0x40 + k;
        s.label = label;
        s.class_id = cls;
        s.x = x;
        s.z = z;
        const uint32_t g = object(k, s);
        if (label != 0) labelled[label] = g;
        return g;
    }
    void level() {
        uint32_t k = 1;
        for (uint16_t l : {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 19, 22, 23, 26})
            place(k, l, 1, 3000.0f + 1000.0f * k, 0), ++k;
        set_player(place(40, 0, 1, -5000.0f, 0));
    }
    void start() {
        m = create_mission();
        frame(1.0f);
    }
    uint32_t h(uint16_t label) { return handle(labelled.at(label)); }
    uint32_t g_of(uint32_t hd) { return mission_obj::slot_address(hd & 0x1FF); }
    uint32_t msg() { return read_u16(mission::result_message); }
    bool failed() { return field(MissionScript::failed) != 0; }
};

TEST_F(Section21, InitValues) {
    write_f32(0x801FD158, 7.0f);
    write_f32(0x801FD168, 9.0f);
    dirty_heap = true;
    m = create_mission();
    EXPECT_F32_BITS(read_f32(m + 0x25C), 7.0f);
    for (uint32_t k = 0; k < 11; ++k) EXPECT_F32_BITS(read_f32(m + 0x29C + 4 * k), 9.0f);
    EXPECT_EQ(read_u32(m + 0x150), 1u);
    EXPECT_EQ(read_u32(m + 0x154), 1u);
    for (uint32_t off : {0x38u, 0x4Cu, 0xBCu, 0x104u, 0x14Cu, 0x2C8u, 0x33Cu, 0x42Cu, 0x504u, 0x508u})
        EXPECT_EQ(read_u32(m + off), 0u) << std::hex << off;
    EXPECT_EQ(g_drawn, 0u) << "the init calls nothing";
}

struct RouteCase {
    int32_t n;
    uint32_t route;
};

TEST_F(Section21, RouteChoiceIsNModThree) {
    const RouteCase cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {0x7FFF, 1}, {0x7FFD, 2}};
    for (const RouteCase& c : cases) {
        reset_world();
        labelled.clear();
        load_section(21);
        g_draws = {c.n, 12345};
        g_drawn = 0;
        write_f32(0x801FD22C, 1.0e9f); // the route message at once
        level();
        start();
        EXPECT_EQ(g_drawn, 2u) << c.n;
        EXPECT_EQ(field(0x4E8), c.route) << c.n;
        EXPECT_EQ(events({"message"}).back(), text("message", {546 - c.route})) << c.n;
        clear_log();
        frame(2.0f);
        EXPECT_EQ(events({"order3"}), std::vector<std::string>{text("order3", {h(4), 4 + c.route, 1})}) << c.n;
        // The waypoint of the route: only that object counts.
        for (uint32_t k = 0; k < 3; ++k) {
            write_f32(0x801FD1BC + 4 * k, 100.0f);
            move(g_of(field(0x390 + 4 * k)), 1.0e5f, 0);
        }
        move(g_of(field(0x390 + 4 * c.route)), read_f32(labelled[4] + GameObj::position) + 10.0f, 0);
        write_u32(m + 0x38, 1);
        clear_log();
        frame(3.0f);
        EXPECT_EQ(field(0x100), 1u) << c.n;
        EXPECT_EQ(events({"message"}), std::vector<std::string>{text("message", {551})}) << c.n;
        write_u32(m + 0x48, 1);
        clear_log();
        frame(4.0f);
        EXPECT_EQ(events({"order3"}), std::vector<std::string>{text("order3", {h(4), 22 + c.route, 1})}) << c.n;
        EXPECT_EQ(g_drawn, 2u) << "drawn exactly twice";
    }
}

TEST_F(Section21, ArrivalAndLossExcludeEachOthersWaveSets) {
    for (uint32_t i = 0; i < 11; ++i) {
        write_f32(0x801FD1D0 + 4 * i, 100.0f + i);
        write_f32(0x801FD1FC + 4 * i, 200.0f + i);
    }
    // Arrival first: the first set; the later loss arms nothing.
    write_f32(0x801FD1CC, 1.0e9f);
    level();
    start();
    write_u32(m + 0x48, 1);
    frame(2.0f);
    EXPECT_EQ(field(0x5C), 1u);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_F32_BITS(field_f32(0x29C + 4 * i), static_cast<float>(2.0f + (100.0f + i)));
    destroy(labelled[4]);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(field(0x130), 0u);
    EXPECT_TRUE(events({"spawn_at"}).empty());
    // Loss first: the second set; no arrival afterwards.
    reset_world();
    labelled.clear();
    load_section(21);
    level();
    start();
    destroy(labelled[4]);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x130), 1u);
    EXPECT_EQ(events({"spawn_at"}), (std::vector<std::string>{text("spawn_at", {0x72, 2, h(6)}),
                                                             text("spawn_at", {0x72, 2, h(6)})}));
    for (uint32_t i = 0; i < 11; ++i) EXPECT_F32_BITS(field_f32(0x29C + 4 * i), static_cast<float>(2.0f + (200.0f + i)));
    write_u32(m + 0x48, 1);
    frame(3.0f);
    EXPECT_EQ(field(0x5C), 0u);
}

struct ObjectiveCase {
    const char* name;
    bool route_alive, l5_alive, l6_alive, builder_alive;
    uint32_t at2, at16, all_dead;
    std::vector<std::pair<uint32_t, uint32_t>> rows;
};

TEST_F(Section21, ObjectiveRowsAsATable) {
    constexpr uint32_t W = 0xFFFFFF, G = 0x00FF00, R = 0xFF0000;
    const ObjectiveCase cases[] = {
        {"start", true, true, true, true, 0, 0, 0, {{499, W}, {500, W}, {501, W}}},
        {"route gone", false, true, true, true, 0, 0, 0, {{499, G}, {500, W}, {501, W}}},
        {"at label 2, builder lost", true, false, false, false, 1, 0, 0, {{500, W}, {501, R}, {499, R}}},
        {"all down", false, false, false, true, 1, 0, 1, {{500, G}, {501, G}}},
        {"worst case", true, true, false, false, 0, 1, 1, {{499, W}, {499, R}, {500, W}, {501, R}, {501, G}}},
        {"at label 2 and path 16", true, false, true, false, 1, 1, 0, {{499, R}, {500, W}, {501, R}, {499, R}}},
    };
    for (const ObjectiveCase& c : cases) {
        reset_world();
        labelled.clear();
        load_section(21);
        level();
        start();
        if (!c.route_alive) destroy(labelled[4]);
        if (!c.l5_alive) destroy(labelled[5]);
        if (!c.l6_alive) destroy(labelled[6]);
        if (!c.builder_alive) destroy(labelled[18]);
        write_u32(m + 0x5C, c.at2);
        write_u32(m + 0xB0, c.at16);
        write_u32(m + 0x50, c.all_dead);
        write_u32(m + 0x94, 1); // keep step 19 quiet
        write_u32(m + 0x130, 1);
        write_u32(m + 0xC0, 1);
        write_u32(m + 0x60, 1);
        write_u32(m + 0xBC, 1);
        box_idle = false;
        clear_log();
        frame(2.0f);
        std::vector<std::string> want;
        for (auto [id, colour] : c.rows) want.push_back(text("objective", {id, colour}));
        EXPECT_TRUE(same_events(events({"objective"}), want)) << c.name;
        box_idle = true;
    }
    // The worst case, six lines: 499 twice, 500, 502 and 501 twice, with the task running.
    reset_world();
    labelled.clear();
    load_section(21);
    write_u8(mission_area::variant, 1);
    level();
    start();
    destroy(labelled[18]);
    write_u32(m + 0x144, 1);
    write_u32(m + 0x148, 1);
    write_u32(m + 0xB0, 1);
    write_u32(m + 0x50, 1);
    write_u32(m + 0x94, 1);
    write_u32(m + 0x60, 1);
    write_u32(m + 0x14C, 1);
    write_u32(m + 0x134, 1);
    write_u32(m + 0x140, 1);
    write_u32(m + 0xBC, 1);
    box_idle = false;
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"objective"}),
                            {text("objective", {499, W}), text("objective", {499, R}), text("objective", {500, W}),
                             text("objective", {502, R}), text("objective", {501, R}), text("objective", {501, G})}));
}

// The win is called first in the frame: the loss called after it changes nothing.
TEST_F(Section21, WinAndLossInOneFrameTheWinDecides) {
    level();
    start();
    for (uint16_t l : {4, 5, 6, 18}) destroy(labelled[l]);
    frame(2.0f);
    EXPECT_EQ(msg(), 398u);
    EXPECT_FALSE(failed());
    EXPECT_EQ(read_u8(Session::mission_result), 1u);
    EXPECT_EQ(field(0x94), 1u) << "the loss was met too";
}

TEST_F(Section21, ModeByteClearTexts) {
    level();
    start();
    EXPECT_EQ(events({"message"}).front(), text("message", {530}));
    for (const std::string& s : events({"objective"})) {
        const uint32_t id = std::stoul(s.substr(10, s.find(' ', 10) - 10), nullptr, 16);
        EXPECT_TRUE(id >= 499 && id <= 501) << s;
    }
    destroy(labelled[18]);
    frame(2.0f);
    EXPECT_EQ(msg(), 397u);
    reset_world();
    labelled.clear();
    load_section(21);
    level();
    start();
    write_u32(m + 0x100, 1);
    write_f32(0x801FD23C, 100.0f);
    path_distance[{16, 0}] = 5.0f;
    frame(2.0f);
    EXPECT_EQ(msg(), 396u);
    EXPECT_EQ(events({"shot_of"}), std::vector<std::string>{text("shot_of", {0, 1200, 500, 1200, h(4)})});
    EXPECT_TRUE(events({"build"}).empty());
}

TEST_F(Section21, FullSupporterFieldsKeepNothingButOrderAtThePlayer) {
    write_u8(mission_area::variant, 1);
    level();
    start();
    for (uint32_t k = 0; k < 6; ++k) ASSERT_NE(field(0x3F0 + 4 * k), 0u);
    const uint32_t extra = handle(place(60, 0, 0x17D));
    clear_log();
    vesk::gc::call(rdram, &ctx, ovl20_func_801FD58C, {m, extra});
    for (uint32_t k = 0; k < 6; ++k) EXPECT_NE(field(0x3F0 + 4 * k), extra);
    EXPECT_EQ(events({"order5"}), std::vector<std::string>{text("order5", {extra, field(0x368), 1})});
}

TEST_F(Section21, ANewPlayerObjectGetsTheSupportersInTheSameFrame) {
    write_u8(mission_area::variant, 1);
    level();
    write_f32(0x801FD1B4, 1000.0f);
    start();
    frame(2.0f); // +0x410 takes the player
    frame(3.0f); // sent, next in 1000
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    const uint32_t np = place(41, 0, 1, -6000.0f, 0);
    set_player(np);
    clear_log();
    frame(5.0f);
    const auto orders = events({"order5"});
    EXPECT_EQ(orders.size(), 8u);
    for (const std::string& s : orders) EXPECT_NE(s.find(" " + text("", {handle(np)}).substr(1) + " "), std::string::npos) << s;
    EXPECT_EQ(field(0x410), handle(np));
}

TEST_F(Section21, SecondRouteOrderToTheRemovedLabel12ObjectDoesNothing) {
    level();
    start();
    destroy(labelled[12]); // removed on the first frame
    const uint32_t l12 = labelled[12];
    write_u32(l12 + GameObj::pending_command, 0);
    write_u32(m + 0x48, 1);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(read_u32(l12 + GameObj::pending_command), 0u);
    EXPECT_EQ(read_u32(labelled[7] + GameObj::pending_command), 4u);
    EXPECT_EQ(read_u32(labelled[8] + GameObj::pending_command), 5u);
}

TEST_F(Section21, LabelsFiveAndSixDownRebuildTheObjectivesEveryFrame) {
    level();
    start();
    destroy(labelled[5]);
    destroy(labelled[6]);
    for (float t : {2.0f, 3.0f, 4.0f, 5.0f}) {
        clear_log();
        frame(t);
        if (t > 2.0f) { EXPECT_EQ(events({"clear_objectives"}).size(), 1u) << t; }
    }
}

TEST_F(Section21, AFailedCreationWritesNoMarker) {
    level();
    fake_no_spawn_calls = 0;
    vesk::test::ScopedFunctionReplacement none(ovl1_func_801B3F44, fake_no_spawn);
    write_u16(0x800000F8, 0xBEEF);
    start();
    EXPECT_GT(fake_no_spawn_calls, 0u);
    EXPECT_EQ(read_u16(labelled[22] + GameObj::objective_value), 294u);
    EXPECT_EQ(read_u16(labelled[19] + GameObj::objective_value), 115u);
    EXPECT_EQ(read_u16(0x800000F8), 0xBEEFu);
}

TEST_F(Section21, Class178TaskAttacksBothTargetsThenEnds) {
    write_u8(mission_area::variant, 1);
    level();
    start();
    destroy(labelled[4]);
    clear_log();
    frame(2.0f);
    const uint32_t u = field(0x424);
    ASSERT_NE(u, 0u);
    EXPECT_EQ(events({"spawn"}), std::vector<std::string>{text("spawn", {0x178, 1, 25})});
    // (The route start's order goes to the cleared route field and finds no object.)
    EXPECT_EQ(std::count(log.begin(), log.end(), text("order3", {u, 26, 1})), 1);
    EXPECT_EQ(field(0x144), 1u);
    EXPECT_TRUE(events({"order4"}).empty()) << "not ready yet";
    slot28[g_of(u)] = 1;
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"order4"}), std::vector<std::string>{text("order4", {u, h(23), 1})});
    destroy(labelled[23]);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(field(0x138), 0u);
    EXPECT_EQ(events({"order4"}), std::vector<std::string>{text("order4", {u, h(26), 1})});
    destroy(labelled[26]);
    clear_log();
    frame(5.0f);
    EXPECT_EQ(field(0x148), 1u);
    EXPECT_EQ(field(0x144), 0u);
    EXPECT_EQ(events({"message"}), std::vector<std::string>{text("message", {554})});
    // Off its task its loss loses nothing.
    destroy(g_of(u));
    frame(6.0f);
    EXPECT_EQ(field(0x14C), 0u);
}

TEST_F(Section21, LosingTheClass178UnitOnItsTaskLoses395) {
    write_u8(mission_area::variant, 1);
    write_f32(0x801FD1B0, 4.0f);
    level();
    start();
    destroy(labelled[4]);
    frame(2.0f);
    destroy(g_of(field(0x424)));
    frame(3.0f);
    EXPECT_EQ(msg(), 395u);
    EXPECT_TRUE(failed());
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), static_cast<float>(3.0f + 4.0f));
    EXPECT_EQ(field(0x14C), 1u);
}

TEST_F(Section21, BuilderKeepsTwoClass193UnitsFirstToppingUpTeamOne) {
    write_u8(mission_area::variant, 1);
    level();
    slot28[labelled[18]] = 1;
    start(); // scrap 20: no top-up
    EXPECT_EQ(events({"build"}), std::vector<std::string>{text("build", {h(18), 0x193, 1})});
    team(1, 0, 100, 0, 10);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"add_scrap", "add_pilots", "build"}),
                            {text("add_scrap", {1, 4}), text("add_pilots", {1, 1}), text("build", {h(18), 0x193, 1})}));
    // Both kept: a health request comes before the supporters.
    write_u32(m + 0x414, handle(place(70, 0, 0x193)));
    write_u32(m + 0x418, handle(place(71, 0, 0x193)));
    write_u32(m + 0x504, 1);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"build"}), std::vector<std::string>{text("build", {h(18), 0x164, 1})});
    EXPECT_EQ(field(0x504), 0u);
    EXPECT_EQ(field(0x150), 0u);
}

TEST_F(Section21, SameTraceFromAPatternedHeap) {
    std::vector<std::vector<std::string>> runs;
    for (bool dirty : {false, true}) {
        reset_world();
        labelled.clear();
        load_section(21);
        g_drawn = 0;
        dirty_heap = dirty;
        level();
        m = create_mission();
        for (float t : {1.0f, 2.0f, 3.0f}) frame(t);
        runs.push_back(take_calls());
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
}

} // namespace
