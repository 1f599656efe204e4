// The section-19 mission's script, frame by frame in the mission world.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

constexpr uint32_t targets = 0x4E0, raider_slots = 0x548, objects154 = 0x478;
constexpr uint32_t paths[7] = {4, 6, 3, 5, 7, 8, 9};

class Section19Script : public MissionWorld {
protected:
    std::map<uint16_t, uint32_t> labelled; // label -> GameObj
    uint32_t m = 0;

    void SetUp() override {
        load_section(19);
        // Invalid handles measure far away.
        write_f32(0x8011F210, 1.0e9f);
        write_f32(0x8011F214, 1.0e9f);
        team(1, 0, 100, 0, 10);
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
    void level(std::initializer_list<uint16_t> without = {}) {
        uint32_t k = 1;
        for (uint16_t l : {2, 7, 8, 9, 23, 20, 21, 22, 18, 19, 10, 11, 12, 15, 16, 3, 4}) {
            if (std::find(without.begin(), without.end(), l) != without.end()) continue;
            place(k, l, 1, 1000.0f * k, 0);
            ++k;
        }
    }
    void start(float t = 1.0f) {
        m = create_mission();
        frame(t);
    }
    uint32_t h(uint16_t label) { return handle(labelled.at(label)); }
    static uint32_t resolve_handle(uint32_t hd) { return mission_obj::slot_address(hd & 0x1FF); }
    uint32_t target(uint32_t i) { return field(targets + 4 * i); }
    uint32_t msg() { return read_u16(mission::result_message); }
    bool ending() { return field(MissionScript::ending) != 0; }
    bool failed() { return field(MissionScript::failed) != 0; }
    // Four live units in the raider slots; returns them.
    std::vector<uint32_t> fill_slots(uint32_t n) {
        std::vector<uint32_t> gs;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t g = place(60 + i, 0, 0x104);
            write_u32(m + raider_slots + 4 * i, handle(g));
            gs.push_back(g);
        }
        return gs;
    }
};

TEST_F(Section19Script, SetUpCreatesHighlightsAndMarksTheSevenTargetsInOrder) {
    level();
    start();
    std::vector<std::string> want;
    for (uint32_t p : paths) want.push_back(text("spawn", {0xFC, 2, p}));
    for (uint32_t i = 0; i < 7; ++i) want.push_back(text("highlight", {target(i)}));
    for (uint32_t i = 0; i < 7; ++i) want.push_back(text("marker", {target(i), 316 + i}));
    want.push_back(text("highlight", {h(2)}));
    EXPECT_TRUE(same_events(events({"spawn", "highlight", "marker"}), want));
    for (uint32_t i = 0; i < 7; ++i) EXPECT_NE(target(i), 0u);
    EXPECT_EQ(read_u16(labelled[18] + GameObj::objective_value), 291u);
    EXPECT_EQ(read_u16(labelled[19] + GameObj::objective_value), 292u);
    EXPECT_EQ(field(0x34), 1u);
    EXPECT_EQ(scrap(1), 40);
    EXPECT_EQ(events({"empty"}), std::vector<std::string>{text("empty", {24})});
    // The set-up runs once.
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"highlight", "marker"}).empty());
}

TEST_F(Section19Script, DemoLosesWithTextZeroAtTheStoredEndTime) {
    level();
    write_f32(0x801FD164, 77.5f);
    write_u8(Session::demo, 1);
    start();
    EXPECT_TRUE(ending());
    EXPECT_TRUE(failed());
    EXPECT_EQ(msg(), 0u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 77.5f);
    EXPECT_EQ(read_u8(Session::mission_result), 0u) << "the demo leaves the result byte";
}

TEST_F(Section19Script, WaveWithoutAFreeSlotRetriesEveryFrameWithoutMovingItsTime) {
    level();
    for (uint32_t a : {0x801FD174u, 0x801FD17Cu, 0x801FD178u}) write_f32(a, 1000.0f); // waves 1-3 late
    write_f32(0x801FD264, 50.0f);                                                       // wave 0's period
    m = create_mission();
    frame(1.0f);
    const auto units = fill_slots(4);
    const float due = field_f32(0x258);
    for (float t : {2.0f, 3.0f}) {
        clear_log();
        frame(t);
        EXPECT_TRUE(events({"spawn_at"}).empty()) << t;
        EXPECT_F32_BITS(field_f32(0x258), due);
    }
    destroy(units[2]);
    clear_log();
    frame(4.0f);
    ASSERT_EQ(events({"spawn_at"}).size(), 1u);
    EXPECT_EQ(events({"spawn_at"})[0], text("spawn_at", {0x104, 2, h(7)}));
    const uint32_t unit = field(raider_slots + 8);
    EXPECT_NE(unit, 0u);
    EXPECT_EQ(events({"order4"}), std::vector<std::string>{text("order4", {unit, h(2), 1})});
    EXPECT_F32_BITS(field_f32(0x258), static_cast<float>(4.0f + 50.0f));
}

TEST_F(Section19Script, TargetAlarmWithOneFreeSlotMakesOneResponderAndIsDone) {
    level();
    for (uint32_t a : {0x801FD168u, 0x801FD174u, 0x801FD17Cu, 0x801FD178u}) write_f32(a, 1000.0f);
    write_f32(0x801FD22C, 100.0f); // target 0's radius
    write_f32(0x801FD230, 5.0f);   // its period
    start();
    fill_slots(3);
    const uint32_t foe = place(70, 0, 0x30, 10.0f, 0.0f); // targets stand at (0, 0)
    hostile[target(0)] = handle(foe);
    clear_log();
    frame(2.0f);
    ASSERT_EQ(events({"spawn_at"}), std::vector<std::string>{text("spawn_at", {0x104, 2, target(0)})});
    const uint32_t r = field(0x374);
    EXPECT_EQ(field(raider_slots + 12), r);
    EXPECT_EQ(field(0x378), 0u);
    EXPECT_EQ(events({"orderFat"}), std::vector<std::string>{text("orderFat", {r, target(0), 1000})});
    EXPECT_EQ(field(0xD0), 1u);
    EXPECT_EQ(field(0x3E8), 0u);
    EXPECT_F32_BITS(field_f32(0x268), static_cast<float>(2.0f + 5.0f));
    // Done: never again, even with free slots.
    destroy(resolve_handle(r));
    clear_log();
    frame(10.0f);
    EXPECT_TRUE(events({"spawn_at"}).empty());
}

struct BuildCase {
    const char* name;
    int32_t scrap;
    uint32_t alive_products; // bit i: products[i] alive
    bool constructor_ready, pending;
    int built;               // list entry built, -1 none
};

TEST_F(Section19Script, ProductionListAsATable) {
    const BuildCase cases[] = {
        {"first entry", 11, 0, true, false, 0},
        {"class 6 short of scrap passes on", 10, 0, true, false, 1},
        {"class 0x0E short stops the walk", 7, 0, true, false, -1},
        {"class 0x0E with 8", 8, 0x3, true, false, 2},
        {"class 0x11 passes on to the second 0x0E", 9, 0x7, true, false, 5},
        {"constructor busy ends the step", 11, 0, false, false, -1},
        {"a structure pending waits", 11, 0, true, true, -1},
    };
    const uint32_t cls[8] = {6, 0x10, 0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11};
    for (uint32_t i = 0; i < 16; ++i) write_f32(0x801FD1E4 + 4 * i, 100.0f + i);
    for (const BuildCase& c : cases) {
        reset_world();
        labelled.clear();
        load_section(19);
        team(1, 0, 100, 5, 10);
        write_u8(mission_area::variant, 1);
        level();
        start();
        const uint32_t k72a = place(80, 0, 0x72), k72b = place(81, 0, 0x72), con = place(82, 0, 0x46);
        write_u32(m + 0x510, handle(k72a));
        write_u32(m + 0x514, handle(k72b));
        write_u32(m + 0x4FC, handle(con));
        if (!c.constructor_ready) {
            write_u32(con + GameObj::building, 0x1234);
            write_u32(con + GameObj::set_up, 0);
        }
        for (uint32_t i = 0; i < 8; ++i)
            write_u32(m + 0x528 + 4 * i, c.alive_products & (1u << i) ? handle(place(83 + i, 0, cls[i])) : 0);
        write_u32(m + 0x138, c.pending ? 1 : 0);
        write_u32(TeamRec::of(1) + TeamRec::scrap, static_cast<uint32_t>(c.scrap));
        clear_log();
        frame(2.0f);
        const auto builds = events({"build"});
        if (c.built < 0) {
            EXPECT_TRUE(builds.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(builds, std::vector<std::string>{text("build", {handle(con), cls[c.built], 1})}) << c.name;
        EXPECT_F32_BITS(field_f32(0x7B8), 100.0f + 2 * c.built);
        EXPECT_F32_BITS(field_f32(0x7C0), 101.0f + 2 * c.built);
        EXPECT_EQ(field(0x138), 1u);
        EXPECT_EQ(field(0x134), 1u);
        // Next frame: the constructor is placed at the site, and no second build.
        clear_log();
        frame(3.0f);
        EXPECT_TRUE(events({"build"}).empty()) << c.name;
        const float x = 100.0f + 2 * c.built, z = 101.0f + 2 * c.built;
        EXPECT_EQ(events({"point_order"}),
                  std::vector<std::string>{text("point_order", {con, 8, vesk::f32_to_bits(x),
                                                                vesk::f32_to_bits(mission_test::terrain_height(x, z)),
                                                                vesk::f32_to_bits(z), 0})})
            << c.name;
        EXPECT_EQ(field(0x134), 0u);
    }
}

TEST_F(Section19Script, TargetsLostBeforeTheTriggerCreateAndDemolishOnePerFrame) {
    level();
    start();
    std::vector<uint32_t> gs;
    for (uint32_t i = 0; i < 7; ++i) gs.push_back(resolve_handle(target(i)));
    for (uint32_t g : gs) destroy(g);
    clear_log();
    frame(2.0f);
    std::vector<std::string> spawns;
    for (uint32_t p : paths) spawns.push_back(text("spawn", {0xBD, 0, p}));
    for (uint32_t p = 25; p <= 38; ++p) spawns.push_back(text("spawn", {0x9A, 2, p}));
    EXPECT_TRUE(same_events(events({"spawn"}), spawns));
    EXPECT_EQ(field(0x54), 1u);
    EXPECT_EQ(field(0xCC), 1u);
    EXPECT_EQ(events({"message"}), std::vector<std::string>{text("message", {540})});
    std::vector<std::string> damage{text("damage", {field(objects154), 10000})};
    EXPECT_EQ(events({"damage"}), damage);
    for (uint32_t i = 1; i < 14; ++i) {
        clear_log();
        frame(2.0f + i);
        EXPECT_EQ(events({"damage"}), std::vector<std::string>{text("damage", {field(objects154 + 4 * i), 10000})});
    }
    EXPECT_EQ(field(0x794), 14u);
    EXPECT_EQ(field(0xC8), 0u);
    clear_log();
    frame(30.0f);
    EXPECT_TRUE(events({"damage"}).empty());
}

TEST_F(Section19Script, OnlyTheFirstOfWin340AndLoss339IsReported) {
    level();
    start();
    destroy(labelled[2]);
    box_idle = false;
    frame(2.0f);
    EXPECT_FALSE(ending()) << "waits for the message box";
    box_idle = true;
    frame(3.0f);
    EXPECT_TRUE(ending());
    EXPECT_EQ(msg(), 339u);
    for (uint16_t l : {20, 21, 22}) destroy(labelled[l]);
    frame(4.0f);
    EXPECT_EQ(field(0xBC), 1u);
    EXPECT_EQ(msg(), 339u);
    EXPECT_TRUE(failed());
}

TEST_F(Section19Script, ExtraModeLoss338StaysThroughALaterWin) {
    write_u8(mission_area::variant, 1);
    level();
    start();
    destroy(labelled[10]);
    frame(2.0f);
    EXPECT_EQ(msg(), 338u);
    EXPECT_TRUE(failed());
    for (uint16_t l : {20, 21, 22}) destroy(labelled[l]);
    frame(3.0f);
    EXPECT_EQ(msg(), 338u);
    EXPECT_TRUE(failed());
    EXPECT_EQ(read_u8(Session::mission_result), 2u);
}

TEST_F(Section19Script, ModeByteClearLeavesTheExtraStepsInert) {
    level({10});
    start();
    frame(2.0f);
    frame(3.0f);
    EXPECT_FALSE(ending()) << "no label-10 loss";
    EXPECT_TRUE(events({"build", "order5", "order3to", "target", "add_scrap", "add_pilots"}).empty());
}

TEST_F(Section19Script, MissingVictoryLabelsGetReplacementsAndCountAsLost) {
    level({20, 21, 22});
    start();
    std::vector<std::string> want{text("spawn", {0xBD, 3, 18}), text("spawn", {0xBD, 3, 19}),
                                  text("spawn", {0xBD, 3, 20}), text("spawn", {0xBD, 3, 21})};
    auto spawns = events({"spawn"});
    spawns.erase(std::remove_if(spawns.begin(), spawns.end(),
                                [](const std::string& s) { return s.rfind("spawn fc", 0) == 0; }),
                 spawns.end());
    EXPECT_TRUE(same_events(spawns, want));
    EXPECT_EQ(field(0xBC), 1u);
    EXPECT_EQ(events({"shot_of"}), std::vector<std::string>{text("shot_of", {field(0x4B4), 1000, 8000, 1000, h(7)})});
    EXPECT_EQ(msg(), 340u);
    EXPECT_FALSE(failed());
    // Replacements are made once.
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
}

TEST_F(Section19Script, Label7AlarmCallsRespondersUntilTheSlotsRunOut) {
    level();
    for (uint32_t a : {0x801FD168u, 0x801FD174u, 0x801FD17Cu, 0x801FD178u}) write_f32(a, 1000.0f);
    write_f32(0x801FD274, 100.0f);
    write_f32(0x801FD278, 7.0f);
    start();
    fill_slots(2);
    const uint32_t foe = handle(place(70, 0, 0x30));
    hostile[h(7)] = foe;
    path_distance[{1, 1}] = 99.0f;
    clear_log();
    frame(2.0f);
    const uint32_t r0 = field(0x43C), r1 = field(0x440);
    EXPECT_TRUE(same_events(events({"spawn_at", "orderFat"}),
                            {text("spawn_at", {0x104, 2, h(8)}), text("orderFat", {r0, h(8), 1}),
                             text("spawn_at", {0x104, 2, h(9)}), text("orderFat", {r1, h(9), 1})}));
    EXPECT_EQ(field(0x444), 0u);
    EXPECT_EQ(field(0xC0), 1u);
    EXPECT_EQ(field(0x438), foe);
    EXPECT_F32_BITS(field_f32(0x24C), static_cast<float>(2.0f + 7.0f));
}

TEST_F(Section19Script, Class154TriggerNearTheSecondPath) {
    level();
    write_f32(0x801FD224, 100.0f);
    write_f32(0x801FD228, 3.0f);
    start();
    const uint32_t foe = handle(place(70, 0, 0x30));
    hostile[h(8)] = foe;
    path_distance[{11, 0}] = 50.0f;
    clear_log();
    frame(2.0f);
    std::vector<std::string> want;
    for (uint32_t p = 25; p <= 38; ++p) want.push_back(text("spawn", {0x9A, 2, p}));
    EXPECT_TRUE(same_events(events({"spawn"}), want));
    for (uint32_t i = 0; i < 14; ++i) EXPECT_NE(field(objects154 + 4 * i), 0u) << i;
    EXPECT_EQ(field(0x54), 1u);
    EXPECT_F32_BITS(field_f32(0x250), static_cast<float>(2.0f + 3.0f));
    EXPECT_EQ(field(0xC8), 0u) << "the demolition waits for phase 2";
    clear_log();
    frame(10.0f);
    EXPECT_TRUE(events({"spawn"}).empty()) << "once";
}

TEST_F(Section19Script, SlotFinderReturnsTheFirstDeadSlotAndClearsIt) {
    level();
    m = create_mission();
    const auto units = fill_slots(4);
    vesk::gc::call(rdram, &ctx, ovl18_func_80201580, {m});
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), 0u);
    destroy(units[3]);
    destroy(units[1]);
    vesk::gc::call(rdram, &ctx, ovl18_func_80201580, {m});
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), m + raider_slots + 4);
    EXPECT_EQ(field(raider_slots + 4), 0u);
    EXPECT_EQ(field(raider_slots + 12), handle(units[3])) << "later slots untested";
}

TEST_F(Section19Script, SameTraceFromAPatternedHeap) {
    std::vector<std::vector<std::string>> runs;
    for (bool dirty : {false, true}) {
        reset_world();
        labelled.clear();
        load_section(19);
        dirty_heap = dirty;
        level();
        m = create_mission();
        for (float t : {1.0f, 2.0f, 3.0f, 4.0f}) frame(t);
        runs.push_back(take_calls());
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
}

} // namespace
