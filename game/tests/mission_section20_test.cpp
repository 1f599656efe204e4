// The section-20 mission: init, script, object-created work and the escort attack.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

constexpr uint32_t clock_at = 0x801BFAA0;

class Section20 : public MissionWorld {
protected:
    std::map<uint16_t, uint32_t> labelled;
    uint32_t m = 0;

    void SetUp() override {
        load_section(20);
        constants();
    }
    void constants() {
        write_f32(0x8011F210, 1.0e9f);
        write_f32(0x8011F214, 1.0e9f);
        // Every timed event far off unless a test brings it near.
        for (uint32_t a = 0x801FD158; a <= 0x801FD218; a += 4) write_f32(a, 1.0e6f);
        for (uint32_t a = 0x801FD190; a <= 0x801FD1CC; a += 4) write_f32(a, 0.0f); // ratios and radii
        for (uint32_t a = 0x801FD1F4; a <= 0x801FD208; a += 4)
            if (a != 0x801FD1FC) write_f32(a, 0.0f);
        write_f32(0x801FD200, 1.0e6f); // nobody is "away" from the home unit
        team(1, 0, 100, 0, 10);
        write_u32(clock_at + 0x30, 0);
        write_u32(clock_at + 0x1C, 0);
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
        for (uint16_t l : {4, 9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x12, 6, 7})
            place(k, l, 1, 5000.0f + 1000.0f * k, 0), ++k;
        set_player(place(40, 0, 1, -5000.0f, 0));
    }
    void start() {
        m = create_mission();
        frame(1.0f);
    }
    uint32_t h(uint16_t label) { return handle(labelled.at(label)); }
    uint32_t player_h() { return handle(mission_obj::slot_address(40)); }
    uint32_t msg() { return read_u16(mission::result_message); }
    bool failed() { return field(MissionScript::failed) != 0; }
    bool ending() { return field(MissionScript::ending) != 0; }
    void kill_targets(std::initializer_list<uint16_t> ls) {
        for (uint16_t l : ls) destroy(labelled.at(l));
    }
};

TEST_F(Section20, InitValues) {
    write_f32(0x801FD158, 1.5f);
    write_f32(0x801FD15C, 2.5f);
    write_f32(0x801FD160, 3.5f);
    write_f32(0x801FD164, 4.5f);
    write_f32(0x801FD168, 5.5f);
    dirty_heap = true;
    m = create_mission();
    EXPECT_EQ(read_u32(m + 0xE8), 1u);
    EXPECT_EQ(read_u32(m + 0xEC), 1u);
    for (uint32_t off : {0x1A0u, 0x1A4u, 0x1A8u, 0x1ACu}) EXPECT_F32_BITS(read_f32(m + off), 4.5f);
    for (uint32_t off : {0x1B0u, 0x1B4u, 0x1B8u, 0x1BCu}) EXPECT_F32_BITS(read_f32(m + off), 5.5f);
    EXPECT_F32_BITS(read_f32(m + 0x1C0), 3.5f);
    EXPECT_F32_BITS(read_f32(m + 0x1C8), 1.5f);
    EXPECT_F32_BITS(read_f32(m + 0x1CC), 2.5f);
    EXPECT_EQ(read_u32(m + 0x448), 6000u);
    EXPECT_EQ(read_u32(m + 0x44C), 1500u);
    for (uint32_t off : {0x34u, 0x64u, 0x68u, 0x84u, 0x20Cu, 0x314u, 0x340u, 0x450u, 0x460u, 0x46Cu})
        EXPECT_EQ(read_u32(m + off), 0u) << std::hex << off;
    EXPECT_EQ(read_u32(m + 0x484), pattern) << "the uncleared tail is left alone";
}

TEST_F(Section20, DemoLosesWithTextZeroAtTheStoredEndTime) {
    level();
    write_f32(0x801FD16C, 42.25f);
    write_u8(Session::demo, 1);
    start();
    EXPECT_TRUE(ending());
    EXPECT_TRUE(failed());
    EXPECT_EQ(msg(), 0u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 42.25f);
    EXPECT_EQ(field(0x5C), 1u) << "the rest of the first frame runs";
}

TEST_F(Section20, FirstFrameOutsideTheMode) {
    level();
    start();
    EXPECT_EQ(scrap(1), 80);
    EXPECT_EQ(read_u16(labelled[0xB] + GameObj::objective_value), 0x124u);
    EXPECT_EQ(events({"buffeting"}), std::vector<std::string>{text("buffeting", {0x801CA6C0, 0x40000000})});
    EXPECT_TRUE(events({"spawn", "order5"}).empty()) << "no class-0x7C objects, no wingmen";
    EXPECT_EQ(events({"objective"}), std::vector<std::string>{text("objective", {0x1B1, 0xFFFFFF})});
    EXPECT_EQ(events({"highlight"}), std::vector<std::string>{text("highlight", {h(0xC)})});
}

TEST_F(Section20, ShotHandOverAndTheFallingShotHeight) {
    level();
    start();
    EXPECT_EQ(events({"shot"}), std::vector<std::string>{text("shot", {0x17, 5980, 2000, h(0xC)})});
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"shot"}), std::vector<std::string>{text("shot", {0x17, 5960, 2000, h(0xC)})});
    shots_done.insert(0x17);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"shot"}), std::vector<std::string>{text("shot", {0x17, 5940, 2000, h(0xC)})})
        << "shot 2 waits for the next frame";
    shots_done = {0x15};
    clear_log();
    frame(4.0f);
    EXPECT_EQ(events({"shot"}), (std::vector<std::string>{text("shot", {0x15, 1500, 8000, h(9)}),
                                                          text("shot", {0x16, 1500, 9000, h(0xA)})}))
        << "shot 3 in the same frame";
    shots_done = {0x16};
    clear_log();
    frame(5.0f);
    EXPECT_EQ(events({"shot", "remove", "cancel", "cine_end"}),
              (std::vector<std::string>{text("shot", {0x16, 1500, 9000, h(0xA)}), text("remove", {h(9)}),
                                        text("remove", {h(0xA)}), text("cancel", {0xFFFFFFFF}),
                                        text("cine_end", {})}));
    EXPECT_EQ(field(0xC0), 1u);
}

TEST_F(Section20, RepairPulseEveryFrameOnceTheAttackBegins) {
    level();
    write_f32(0x801FD184, 0.5f); // first pulse
    write_f32(0x801FD1A4, 100.0f);
    start();
    clear_log();
    frame(2.0f);
    const std::string obj100 = text("slot8", {labelled[0xC], 100});
    EXPECT_EQ(std::count(log.begin(), log.end(), obj100), 1);
    EXPECT_EQ(events({"slot8"}).size(), 5u) << "the objective and the four targets";
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"slot8"}).empty()) << "the pulse waits for its period";
    write_u32(m + 0x68, 1);
    clear_log();
    frame(50.0f);
    EXPECT_TRUE(events({"slot8"}).empty()) << "until the pulse time passes";
    for (float t : {103.0f, 104.0f, 105.0f}) {
        clear_log();
        frame(t);
        EXPECT_EQ(events({"slot8"}), std::vector<std::string>{obj100}) << t;
    }
}

TEST_F(Section20, TwoTargetsLostInOneFrameSkipACountMessage) {
    level();
    start();
    kill_targets({0xD});
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"message"}), std::vector<std::string>{text("message", {0x21D})});
    kill_targets({0xE, 0xF});
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"message"}), std::vector<std::string>{text("message", {0x21F})});
    EXPECT_EQ(field(0x450), 3u);
}

TEST_F(Section20, AllTargetsInPhaseOneStartTheFinaleWithoutHunters) {
    level();
    write_f32(0x801FD1E0, 0.75f);
    write_f32(0x801FD1FC, 0.0f); // hunters due at once after phase 2 begins
    start();
    kill_targets({0xD, 0xE, 0xF, 0x10});
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x64), 1u);
    EXPECT_EQ(field(0x68), 0u);
    EXPECT_EQ(events({"message"}), std::vector<std::string>{text("message", {0x214})});
    // The clock's start fields and the five layers.
    EXPECT_EQ(read_u32(clock_at + 0x1C), 180u);
    EXPECT_EQ(read_u32(clock_at + 0x20), 120u);
    EXPECT_EQ(read_u32(clock_at + 0x24), 30u);
    EXPECT_EQ(read_u32(clock_at + 0x28), 1u);
    EXPECT_EQ(read_u32(clock_at + 0x2C), 1u);
    EXPECT_EQ(read_u32(clock_at + 0x30), 1u);
    EXPECT_F32_BITS(read_f32(clock_at + 0x18), 0.75f);
    std::vector<std::string> layers;
    for (uint32_t l : {0u, 2u, 1u, 7u, 3u}) layers.push_back(text("show", {clock_at, l, 0}));
    EXPECT_EQ(events({"show"}), layers);
    EXPECT_EQ(events({"highlight"}), std::vector<std::string>{text("highlight", {h(4)})});
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"damage"}), std::vector<std::string>{text("damage", {h(0xC), 1000000000})})
        << "the objective goes in the next frame";
    EXPECT_EQ(events({"objective"}), (std::vector<std::string>{text("objective", {0x1B3, 0xFFFFFF}),
                                                              text("objective", {0x1B2, 0x00FF00}),
                                                              text("objective", {0x1B1, 0xFFFFFF})}));
    // A later phase 2 still comes, but no hunters.
    write_f32(0x801FD1F4, 100.0f);
    path_distance[{0xB, 0}] = 5.0f;
    clear_log();
    frame(4.0f);
    frame(5.0f);
    EXPECT_EQ(field(0x68), 1u);
    EXPECT_EQ(events({"message"}), std::vector<std::string>{text("message", {0x220})});
    for (const std::string& s : events({"spawn"})) EXPECT_EQ(s.rfind("spawn 104 2", 0), 0u) << s;
    EXPECT_EQ(field(0xD8), 0u);
}

TEST_F(Section20, ClosingCameraRisesBy500PerFrameAndWraps) {
    level();
    start();
    kill_targets({0xD, 0xE, 0xF, 0x10});
    write_f32(0x801FD200, 0.0f); // away from the home unit
    frame(2.0f);
    write_u32(clock_at + 0x1C, 0);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(field(0x460), 3u);
    EXPECT_EQ(events({"shot_of"}), std::vector<std::string>{text("shot_of", {player_h(), 1, 2000, 1000, player_h()})});
    write_u32(m + 0x44C, 0x7FFFFE00u);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(field(0x44C), 0x7FFFFFF4u);
    frame(5.0f);
    EXPECT_EQ(field(0x44C), 0x800001E8u);
}

struct OutcomeCase {
    const char* name;
    bool countdown_ends, arrive_later, home_lost_after_arrival;
    uint32_t message;
    bool won;
};

TEST_F(Section20, OutcomeTable) {
    const OutcomeCase cases[] = {
        {"countdown loss", true, false, false, 0x157, false},
        {"late arrival turns 3 into 1", true, true, false, 0x159, true},
        {"home lost after arrival turns 1 into 4", false, true, true, 0x158, false},
    };
    for (const OutcomeCase& c : cases) {
        reset_world();
        labelled.clear();
        load_section(20);
        constants();
        level();
        start();
        kill_targets({0xD, 0xE, 0xF, 0x10});
        frame(2.0f);
        box_idle = false;
        if (c.countdown_ends) {
            write_f32(0x801FD200, 0.0f);
            write_u32(clock_at + 0x1C, 0);
            frame(3.0f);
            EXPECT_EQ(field(0x460), 3u) << c.name;
        }
        if (c.arrive_later) {
            write_f32(0x801FD208, 1.0e6f);
            frame(4.0f);
            EXPECT_EQ(field(0x460), 1u) << c.name;
        }
        if (c.home_lost_after_arrival) {
            destroy(labelled[4]);
            frame(5.0f);
            EXPECT_EQ(field(0x460), 4u) << c.name;
        }
        box_idle = true;
        frame(6.0f);
        frame(7.0f);
        EXPECT_EQ(msg(), c.message) << c.name;
        EXPECT_EQ(failed(), !c.won) << c.name;
        EXPECT_EQ(field(0xE4), 1u) << c.name;
        // Exactly one call: a later change of the outcome reports nothing.
        write_u32(m + 0x460, 2);
        frame(8.0f);
        EXPECT_EQ(msg(), c.message) << c.name;
    }
}

TEST_F(Section20, SupplyRequestsAndTheFirstBuildToppedUp) {
    write_u8(mission_area::variant, 1);
    level();
    write_f32(0x801FD190, 0.5f);
    write_f32(0x801FD194, 0.5f);
    const uint32_t pg = mission_obj::slot_address(40);
    write_f32(pg + GameObj::hp_ratio, 0.25f);
    write_f32(pg + GameObj::ammo_ratio, 0.25f);
    slot28[labelled[4]] = 1;
    slot28[labelled[0x12]] = 1;
    team(1, 0, 100, 0, 10);
    m = create_mission();
    clear_log();
    frame(1.0f);
    // Scrap was set to 80 on the first frame: no top-up needed but one pilot is.
    EXPECT_TRUE(same_events(events({"add_scrap", "add_pilots", "build"}),
                            {text("add_pilots", {1, 1}), text("build", {h(4), 0x72, 1})}));
    // Both requested; ammunition goes first, health in the next frame.
    const uint32_t px = vesk::f32_to_bits(read_f32(pg + 0x80)), pz = vesk::f32_to_bits(read_f32(pg + 0x88));
    EXPECT_EQ(events({"point_order"}),
              std::vector<std::string>{text("point_order", {labelled[0x12], 0xB, px, 0, pz, 0})});
    EXPECT_EQ(field(0xEC), 0u);
    EXPECT_EQ(field(0x46C), 0u);
    EXPECT_EQ(field(0x468), 1u);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"point_order"}),
              std::vector<std::string>{text("point_order", {labelled[0x12], 0xA, px, 0, pz, 0})});
    EXPECT_EQ(field(0xE8), 0u);
    // Not ready again until a supply object comes into play.
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"point_order"}).empty());
    const uint32_t ammo = handle(place(50, 0, 0x17));
    vesk::gc::call(rdram, &ctx, ovl19_func_801FD514, {m, ammo});
    EXPECT_EQ(field(0x33C), ammo);
    EXPECT_EQ(field(0xEC), 1u);
    // With the supply object alive no request is raised.
    clear_log();
    frame(4.0f);
    EXPECT_EQ(field(0x46C), 0u);
    destroy(mission_obj::slot_address(50));
    frame(5.0f);
    EXPECT_EQ(field(0x46C), 0u) << "dispatched in the same frame";
    EXPECT_EQ(field(0xEC), 0u);
}

TEST_F(Section20, FirstBuildTopsUpTeamOneBeforeOrdering) {
    write_u8(mission_area::variant, 1);
    level();
    slot28[labelled[4]] = 1;
    m = create_mission();
    frame(1.0f); // sets scrap 80 and builds
    // A second level: scrap empty before the first build.
    reset_world();
    labelled.clear();
    load_section(20);
    level();
    slot28.clear();
    m = create_mission();
    frame(1.0f);
    EXPECT_TRUE(events({"build"}).empty()) << "home unit not ready";
    team(1, 1, 100, 0, 10);
    slot28[labelled[4]] = 1;
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"add_scrap", "add_pilots", "build"}),
                            {text("add_scrap", {1, 4}), text("add_pilots", {1, 1}), text("build", {h(4), 0x72, 1})}));
}

TEST_F(Section20, FullEscortSlotsCountAndOrderButDoNotStore) {
    write_u8(mission_area::variant, 1);
    level();
    start();
    std::vector<uint32_t> es;
    for (uint32_t i = 0; i < 9; ++i) es.push_back(handle(place(60 + i, 0, 0x48)));
    for (uint32_t i = 0; i < 9; ++i) vesk::gc::call(rdram, &ctx, ovl19_func_801FD514, {m, es[i]});
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(field(0x314 + 4 * i), es[i]);
    EXPECT_EQ(field(0x45C), 9u);
    EXPECT_EQ(field(0x84), 1u) << "the eighth marked the objectives";
    EXPECT_EQ(log.back(), text("order5", {es[8], player_h(), 1}));
    // The escort attack orders the stored live ones only.
    destroy(mission_obj::slot_address(61));
    clear_log();
    vesk::gc::call(rdram, &ctx, ovl19_func_801FFAE4, {m, 0x777});
    std::vector<std::string> want;
    for (uint32_t i = 0; i < 8; ++i)
        if (i != 1) want.push_back(text("order4", {es[i], 0x777, 1}));
    EXPECT_EQ(events({"order4"}), want);
    EXPECT_EQ(field(0x318), 0u);
}

TEST_F(Section20, PhaseOneTimeLimitLosesOnceTheBoxIsIdle) {
    level();
    write_f32(0x801FD17C, 5.0f);
    write_f32(0x801FD210, 2.5f);
    start();
    box_idle = false;
    frame(6.0f);
    frame(7.0f);
    EXPECT_EQ(events({"message"}).back(), text("message", {0x216}));
    EXPECT_EQ(field(0x460), 2u);
    EXPECT_FALSE(ending());
    box_idle = true;
    frame(8.0f);
    EXPECT_TRUE(ending());
    EXPECT_EQ(msg(), 0x156u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), static_cast<float>(8.0f + 2.5f));
}

TEST_F(Section20, WaveCalledByTheSecondRadiusCreatesTwoUnitsWithTheirOrders) {
    level();
    write_f32(0x801FD1B4, 100.0f); // wave B, second radius
    start();
    path_distance[{0x29, 0}] = 10.0f;
    clear_log();
    frame(2.0f);
    const uint32_t a = field(0x240), b = field(0x248);
    EXPECT_TRUE(same_events(events({"spawn", "order3", "ctrl_flag"}),
                            {text("spawn", {0x104, 2, 3}), text("spawn", {0x104, 2, 0xC}), text("order3", {a, 0x1E, 1}),
                             text("ctrl_flag", {a, 1}), text("order3", {b, 0x1F, 1}), text("ctrl_flag", {b, 1})}));
    EXPECT_EQ(field(0x48), 1u);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
}

TEST_F(Section20, ModeByteClearLeavesTheHandlerInert) {
    level();
    start();
    const uint32_t e = handle(place(60, 0, 0x48));
    clear_log();
    vesk::gc::call(rdram, &ctx, ovl19_func_801FD514, {m, e});
    EXPECT_EQ(field(0x314), 0u);
    EXPECT_EQ(field(0x45C), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(Section20, SameTraceFromAPatternedHeap) {
    std::vector<std::vector<std::string>> runs;
    for (bool dirty : {false, true}) {
        reset_world();
        labelled.clear();
        load_section(20);
        dirty_heap = dirty;
        level();
        m = create_mission();
        for (float t : {1.0f, 2.0f, 3.0f, 4.0f}) frame(t);
        runs.push_back(take_calls());
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
}

} // namespace
