// The section-22 mission: init and script (the convoy escort).
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using Events = std::vector<std::string>;

constexpr uint32_t W = 0xFFFFFF, G = 0x00FF00, R = 0xFF0000;
[[maybe_unused]] constexpr uint32_t A = 0x204, B = 0x208, C = 0x20C;

class Section22 : public MissionWorld {
protected:
    std::map<uint16_t, uint32_t> labelled;
    uint32_t m = 0, player = 0;

    void SetUp() override { fresh(false); }
    void fresh(bool mode) {
        reset_world();
        slot28.clear();
        labelled.clear();
        load_section(22);
        next_slot = 40;
        for (uint32_t a = 0x801FD158; a <= 0x801FD228; a += 4) write_f32(a, 0.0f);
        write_f32(0x801FD160, 1.0e9f); // pair
        write_f32(0x801FD164, 1.0e9f); // highlight
        write_f32(0x801FD168, 1.0e9f); // wave 1
        write_f32(0x8011F210, 3.0e6f);
        write_f32(0x8011F214, 3.0e6f);
        for (uint32_t i = 0; i < 3; ++i) write_f32(0x801FD1C4 + 4 * i, 10.0f); // player near a unit
        write_u8(mission_area::variant, mode ? 1 : 0);
        uint32_t k = 1;
        for (uint16_t l : {28, 2, 3, 4, 5, 6, 7, 18, 23, 24, 25, 17, 11, 12, 13, 14, 15, 16}) {
            labelled[l] = place(k, l, 1, 1000.0f * k, 0);
            ++k;
        }
        player = place(30, 0, 1, -50000.0f, 0);
        set_player(player);
    }
    void start() {
        m = create_mission();
        frame(1.0f);
    }
    uint32_t h(uint16_t label) { return handle(labelled.at(label)); }
    uint32_t g_of(uint32_t hd) { return mission_obj::slot_address(hd & 0x1FF); }
    uint32_t unit(uint32_t i) { return labelled.at(static_cast<uint16_t>(23 + i)); }
    // Route point k = 1..6, 7 = the last one.
    uint32_t point(uint32_t k) { return h(k == 7 ? 17 : static_cast<uint16_t>(10 + k)); }
    void player_near(uint32_t g) {
        move(player, read_f32(g + GameObj::position) + 1.0f, read_f32(g + GameObj::position + 8));
    }
    Events go_to(std::initializer_list<uint32_t> units, uint32_t target) {
        Events e;
        for (uint32_t i : units) e.push_back(text("order3to", {handle(unit(i)), target, 1}));
        return e;
    }
    uint32_t msg() { return read_u16(mission::result_message); }
    Events only_units(const Events& ev, const std::vector<uint32_t>& hs) {
        Events out;
        for (const std::string& s : ev)
            for (uint32_t hd : hs)
                if (s.find(" " + text("", {hd}).substr(1) + " ") != std::string::npos) {
                    out.push_back(s);
                    break;
                }
        return out;
    }
    std::vector<uint32_t> fields(uint32_t off, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(field(off + 4 * i));
        return v;
    }
};

TEST_F(Section22, InitCopiesTheTimersAndClearsItsRanges) {
    data_words({0x801FD158, 0x801FD15C, 0x801FD160, 0x801FD164}, 11.0f);
    dirty_heap = true;
    m = create_mission();
    EXPECT_F32_BITS(field_f32(0x198), 12.0f);
    EXPECT_F32_BITS(field_f32(0x1A0), 13.0f);
    EXPECT_F32_BITS(field_f32(0x1A4), 14.0f);
    EXPECT_F32_BITS(field_f32(0x1A8), 11.0f);
    for (uint32_t off : {0x34u, 0xFCu, 0x1E4u, 0x380u, 0x39Cu, 0x3ACu, 0x558u, 0x574u}) EXPECT_EQ(field(off), 0u) << off;
    EXPECT_TRUE(events({"message", "spawn", "objective"}).empty()) << "the init calls nothing";
}

TEST_F(Section22, SetUpFindsTheLevelAndInTheVariantOrdersTheEscorts) {
    fresh(true);
    write_f32(0x801FD168, 5.0f);
    start();
    EXPECT_EQ(field(0x38), 1u);
    EXPECT_F32_BITS(field_f32(0x198), static_cast<float>(1.0f + 5.0f));
    EXPECT_EQ(read_u16(labelled[17] + GameObj::objective_value), 127u);
    for (uint32_t k = 1; k <= 6; ++k) EXPECT_EQ(field(0x384 + 4 * (k - 1)), point(k));
    EXPECT_EQ(field(0x2E4), h(28));
    EXPECT_TRUE(same_events(events({"message", "objective", "cine_start", "highlight", "target", "order5"}),
                            {text("message", {530}), text("objective", {503, W}), text("objective", {504, W}),
                             text("objective", {505, W}), text("cine_start", {}), text("highlight", {h(23)}),
                             text("highlight", {h(24)}), text("highlight", {h(25)}), text("target", {h(17)}),
                             text("order5", {h(5), h(23), 1}), text("order5", {h(2), h(23), 1}),
                             text("order5", {h(4), h(24), 1}), text("order5", {h(3), h(24), 1}),
                             text("order5", {h(18), h(25), 1}), text("order5", {h(6), h(25), 1}),
                             text("order5", {h(7), h(25), 1})}));
    // The intro ends once 530 has been shown.
    messages_shown();
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"message", "cine_end"}), {text("cine_end", {}), text("message", {532})}));
}

struct RuleCase {
    const char* name;
    uint32_t reached, sent; // bit k-1: route point k
    uint32_t down;
    int near;  // convoy unit the player stands at, -1 none
    int dead;  // convoy unit without its controller, -1 none
    uint32_t to; // route point the convoy is sent to (7 the last), 0 none
    uint32_t flag; // bit k-1 of the sent flag set
};

TEST_F(Section22, RouteRulesAsATable) {
    const RuleCase cases[] = {
        {"all reached: the last point first", 0x3F, 0, 1, 0, -1, 7, 0x20},
        {"targets standing still skip rule 2 only", 0x3F, 0x20, 0, 0, -1, 5, 0x08},
        {"five reached, targets down: to six", 0x1F, 0, 1, 1, -1, 6, 0x10},
        {"five reached, targets up: to five", 0x1F, 0, 0, 2, -1, 5, 0x08},
        {"two reached, one sent: to three", 0x03, 0x01, 0, 0, -1, 3, 0x02},
        {"one reached: to two", 0x01, 0, 0, 2, -1, 2, 0x01},
        {"player far", 0x01, 0, 0, -1, -1, 0, 0},
        {"player at a unit without controller", 0x01, 0, 0, 1, 1, 0, 0},
        {"a lost unit is not sent", 0x01, 0, 0, 0, 2, 2, 0x01},
        {"nothing reached", 0, 0, 1, 0, -1, 0, 0},
        {"everything sent", 0x3F, 0x3F, 1, 0, -1, 0, 0},
    };
    for (const RuleCase& c : cases) {
        fresh(true);
        start();
        for (uint32_t k = 0; k < 6; ++k) {
            set_field(0xC8 + 4 * k, (c.reached >> k) & 1);
            set_field(0xE0 + 4 * k, (c.sent >> k) & 1);
        }
        set_field(0xFC, c.down);
        if (c.near >= 0) player_near(unit(static_cast<uint32_t>(c.near)));
        if (c.dead >= 0) kill(unit(static_cast<uint32_t>(c.dead)));
        box_idle = false;
        clear_log();
        frame(2.0f);
        Events want;
        if (c.to != 0)
            for (uint32_t i = 0; i < 3; ++i)
                if (static_cast<int>(i) != c.dead) want.push_back(text("order3to", {handle(unit(i)), point(c.to), 1}));
        EXPECT_TRUE(same_events(events({"order3to"}), want)) << c.name;
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_EQ(field(0xE0 + 4 * k), ((c.sent | c.flag) >> k) & 1) << c.name << " flag " << k + 1;
    }
}

TEST_F(Section22, OneLegPerFrameHighestFirst) {
    fresh(true);
    start();
    for (uint32_t k = 0; k < 6; ++k) set_field(0xC8 + 4 * k, 1);
    set_field(0xFC, 1);
    player_near(unit(0));
    float t = 2.0f;
    for (uint32_t to : {7u, 6u, 5u, 4u, 3u, 2u}) {
        clear_log();
        frame(t);
        t += 1.0f;
        EXPECT_TRUE(same_events(events({"order3to"}), go_to({0, 1, 2}, point(to)))) << to;
    }
    clear_log();
    frame(t);
    EXPECT_TRUE(events({"order3to"}).empty());
}

TEST_F(Section22, RoutePointFiveHaltsAndTheLegToSixWaitsForTheFiveTargets) {
    fresh(true);
    path_distance[{14, 0}] = 5.0f;
    write_f32(0x801FD1E8, 100.0f); // the convoy near path 14: the path-28 group and the targets
    write_f32(0x801FD1EC, 1.0e9f);
    start();
    const auto made = events({"spawn"});
    ASSERT_EQ(made.size(), 3u + 19u);
    for (uint32_t p = 30; p <= 48; ++p) EXPECT_EQ(made[3 + p - 30], text("spawn", {0x12F, 2, p}));
    const std::vector<uint32_t> targets = fields(0x39C, 5);
    const uint32_t kept[5] = {5, 7, 9, 10, 11}; // paths 35, 37, 39, 40, 41 after the group's three
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(targets[i] & 0x1FF, 40u + 3 + kept[i]);
    // Unit A at route point 5, the player with it.
    write_f32(0x801FD1AC, 100.0f);
    const uint32_t rp5 = labelled[15];
    move(unit(0), read_f32(rp5 + GameObj::position), 0);
    player_near(unit(0));
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0xD8), 1u);
    EXPECT_EQ(field(0xF8), 1u);
    Events want = {text("order2", {h(23), 1}), text("order2", {h(24), 1}), text("order2", {h(25), 1}),
                   text("message", {550})};
    for (uint32_t hd : targets) want.push_back(text("highlight", {hd}));
    EXPECT_TRUE(same_events(events({"order2", "message", "highlight", "order3to"}), want));
    for (uint32_t i = 0; i < 4; ++i) {
        destroy(g_of(targets[i]));
        clear_log();
        frame(3.0f + i);
        EXPECT_TRUE(events({"order3to"}).empty()) << i;
    }
    destroy(g_of(targets[4]));
    clear_log();
    frame(10.0f);
    EXPECT_EQ(field(0xFC), 1u);
    EXPECT_TRUE(same_events(events({"order3to"}), go_to({0, 1, 2}, point(6))));
    EXPECT_EQ(field(0xF0), 1u);
}

TEST_F(Section22, TargetsNeverCreatedCountAsDestroyedFromTheNextFrame) {
    fresh(true);
    nearest[{28, 1}] = 0; // set after the start
    start();
    nearest[{28, 1}] = handle(player);
    path_distance[{28, 0}] = 5.0f;
    write_f32(0x801FD1E4, 100.0f);
    frame(2.0f); // the path-28 group from the probe: no targets
    EXPECT_EQ(field(0x50), 1u);
    path_distance[{14, 0}] = 5.0f;
    write_f32(0x801FD1E8, 100.0f);
    write_f32(0x801FD1AC, 100.0f);
    move(unit(0), read_f32(labelled[15] + GameObj::position), 0);
    player_near(unit(0));
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"message"}).empty());
    EXPECT_TRUE(same_events(events({"highlight", "order3to"}),
                            {text("highlight", {0}), text("highlight", {0}), text("highlight", {0}),
                             text("highlight", {0}), text("highlight", {0})}));
    EXPECT_EQ(field(0xFC), 0u);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("spawn 12f", 0) == 0; }), 0);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(field(0xFC), 1u);
    EXPECT_TRUE(same_events(events({"order3to"}), go_to({0, 1, 2}, point(6))));
}

struct TriggerCase {
    const char* name;
    int trigger;
    bool targets;
    // Orders of the group's units in its frame: (kind, unit, target) with target
    // 'A'..'C' a convoy unit, '0' the first unit of the group, 'f'/'s' the foe of the pair's first/second unit.
    std::vector<std::tuple<const char*, int, char>> orders;
};

TEST_F(Section22, Path28GroupFromEachOfItsSixTriggersOnce) {
    const std::vector<std::tuple<const char*, int, char>> usual = {{"order4", 0, 'C'}, {"order4", 1, 'B'}, {"order5", 2, '0'}};
    auto plus = [](std::vector<std::tuple<const char*, int, char>> a, std::vector<std::tuple<const char*, int, char>> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const TriggerCase cases[] = {
        {"probe at path 28", 12, false, {{"ctrl_flag", 2, 0}}},
        {"convoy at path 14", 13, true, plus(usual, {{"ctrl_flag", 2, 0}})},
        {"probe at a post", 21, false, usual},
        {"foe of the second pair unit near the first", 231, false,
         plus(usual, {{"order4", 0, 's'}, {"order4", 1, 's'}, {"order5", 2, '0'}})},
        {"the same pair, other radius", 232, false,
         {{"order4", 0, 'f'}, {"order4", 1, 'f'}, {"order5", 2, '0'}, {"order4", 0, 'f'}, {"order4", 1, 'f'},
          {"order5", 2, '0'}}},
        {"pair unit at path 7", 233, false, plus(usual, usual)},
    };
    for (const TriggerCase& c : cases) {
        fresh(false);
        m = create_mission();
        const uint32_t p1 = place(31, 0, 2, 90000.0f, 0), p2 = place(32, 0, 2, 95000.0f, 0);
        const uint32_t f1 = place(33, 0, 1, 80000.0f, 0), f2 = place(34, 0, 1, 90000.0f + 5.0f, 0);
        switch (c.trigger) {
        case 12:
            nearest[{28, 1}] = handle(player);
            path_distance[{28, 0}] = 5.0f;
            write_f32(0x801FD1E4, 100.0f);
            break;
        case 13:
            path_distance[{14, 0}] = 5.0f;
            write_f32(0x801FD1E8, 100.0f);
            break;
        case 21:
            set_field(0x7C, 1);
            nearest[{5, 1}] = handle(player);
            path_distance[{5, 0}] = 5.0f;
            write_f32(0x801FD208, 100.0f);
            break;
        default:
            set_field(0x90, 1);
            set_field(0x354, handle(p1));
            set_field(0x358, handle(p2));
            hostile[handle(p1)] = handle(f1);
            hostile[handle(p2)] = handle(f2);
            if (c.trigger == 231) write_f32(0x801FD210, 100.0f);
            if (c.trigger == 232) write_f32(0x801FD214, 100.0f);
            if (c.trigger == 233) {
                path_distance[{7, 0}] = 5.0f;
                write_f32(0x801FD21C, 100.0f);
            }
        }
        frame(1.0f);
        const auto spawned = events({"spawn"});
        Events at28;
        for (const std::string& s : spawned)
            if (s.size() > 3 && s.substr(s.size() - 3) == " 1c") at28.push_back(s);
        EXPECT_TRUE(same_events(at28, {text("spawn", {0xA1, 2, 28}), text("spawn", {0xA1, 2, 28}),
                                       text("spawn", {0xAF, 2, 28})}))
            << c.name;
        EXPECT_EQ(std::count_if(spawned.begin(), spawned.end(), [](const std::string& s) { return s.rfind("spawn 12f", 0) == 0; }),
                  c.targets ? 19 : 0)
            << c.name;
        const std::vector<uint32_t> g = fields(0x230, 3);
        Events want;
        for (const auto& [kind, u, tgt] : c.orders) {
            const uint32_t at = tgt == 'C' ? h(25) : tgt == 'B' ? h(24) : tgt == '0' ? g[0] : tgt == 'f' ? handle(f1) : handle(f2);
            want.push_back(std::string(kind) == "ctrl_flag" ? text(kind, {g[u], 1}) : text(kind, {g[u], at, 1}));
        }
        EXPECT_TRUE(same_events(only_units(events({"order4", "order5", "ctrl_flag"}), g), want)) << c.name;
        clear_log();
        frame(2.0f);
        frame(3.0f);
        for (const std::string& s : events({"spawn"})) EXPECT_NE(s.substr(s.size() - 3), " 1c") << c.name;
    }
}

TEST_F(Section22, SmallAndLargePath2GroupsShareOneFlag) {
    // The small one first; the probe later makes nothing.
    start();
    set_field(0x50, 1);
    set_field(0x54, 1);
    clear_log();
    frame(2.0f);
    const std::vector<uint32_t> s = fields(0x248, 4);
    EXPECT_TRUE(same_events(events({"spawn", "order4"}),
                            {text("spawn", {0xAF, 2, 2}), text("spawn", {0xAF, 2, 2}), text("spawn", {0xAF, 2, 2}),
                             text("spawn", {0xAF, 2, 2}), text("order4", {s[0], h(23), 1}),
                             text("order4", {s[1], h(23), 1}), text("order4", {s[2], h(24), 1}),
                             text("order4", {s[3], h(24), 1})}));
    nearest[{2, 1}] = handle(player);
    path_distance[{2, 0}] = 5.0f;
    write_f32(0x801FD1FC, 100.0f);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    // The large one first; the small one's conditions later make nothing.
    fresh(false);
    nearest[{2, 1}] = handle(player);
    path_distance[{2, 0}] = 5.0f;
    write_f32(0x801FD1FC, 100.0f);
    start();
    EXPECT_EQ(events({"spawn"}).size(), 7u);
    EXPECT_EQ(events({"spawn"}).back(), text("spawn", {0xA8, 2, 2}));
    const std::vector<uint32_t> l = fields(0x248, 7);
    set_field(0x50, 1);
    set_field(0x54, 1);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    EXPECT_EQ(fields(0x248, 7), l);
}

TEST_F(Section22, SmallPath2GroupCountsTheFourthUnitOffTeamTwoAsGone) {
    for (int32_t team : {1, 2}) {
        fresh(false);
        start();
        set_field(0x50, 1);
        set_field(0x54, 1);
        set_field(0x240, handle(place(31, 0, team, 0, 0)));
        clear_log();
        frame(2.0f);
        EXPECT_EQ(events({"spawn"}).size(), team == 2 ? 0u : 4u) << team;
    }
}

struct ObjectiveCase {
    const char* name;
    std::vector<uint32_t> lost, arrived;
    Events want;
};

TEST_F(Section22, ObjectivesListTheLostFirstInRedThenABC) {
    const ObjectiveCase cases[] = {
        {"B lost, A home", {1}, {0}, {text("objective", {504, R}), text("objective", {503, G}), text("objective", {505, W})}},
        {"A lost, C home", {0}, {2}, {text("objective", {503, R}), text("objective", {504, W}), text("objective", {505, G})}},
        {"A and C lost, B home", {0, 2}, {1}, {text("objective", {503, R}), text("objective", {505, R}), text("objective", {504, G})}},
        {"none lost, A and B home", {}, {0, 1}, {text("objective", {503, G}), text("objective", {504, G}), text("objective", {505, W})}},
    };
    for (const ObjectiveCase& c : cases) {
        fresh(false);
        start();
        for (uint32_t i : c.lost) destroy(unit(i));
        for (uint32_t i : c.arrived) set_field(0x9C + 4 * i, 1);
        set_field(0xA8, 1);
        box_idle = false;
        clear_log();
        frame(2.0f);
        EXPECT_TRUE(same_events(events({"objective"}), c.want)) << c.name;
        EXPECT_EQ(events({"clear_objectives"}).size(), 1u) << c.name;
        box_idle = true;
    }
    // The loss itself asks for the rebuild, which the next frame makes.
    fresh(false);
    start();
    destroy(unit(1));
    box_idle = false;
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"message"}), Events{text("message", {541})});
    EXPECT_TRUE(events({"objective"}).empty());
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(events({"objective"}), {text("objective", {504, R}), text("objective", {503, W}),
                                                   text("objective", {505, W})}));
    box_idle = true;
    frame(4.0f); // the intro's end queues 532 first
    messages_shown();
    frame(5.0f);
    EXPECT_EQ(msg(), 400u);
    EXPECT_EQ(field(MissionScript::failed), 1u);
}

// The convoy home: the win is met, and a convoy unit lost while its messages
// play is not a loss.
TEST_F(Section22, AConvoyUnitLostAfterTheWinIsNoLoss) {
    for (uint32_t i = 0; i < 3; ++i) write_f32(0x801FD220 + 4 * i, 100.0f);
    start();
    messages_shown(); // the intro over
    frame(1.5f);
    messages_shown();
    // Enemies about: in the lists and not.
    const uint32_t e1 = handle(place(31, 0, 2, 0, 0)), e2 = handle(place(32, 0, 2, 0, 0));
    const uint32_t e3 = handle(place(33, 0, 2, 0, 0)), e4 = handle(place(34, 0, 2, 0, 0));
    const uint32_t dead = place(35, 0, 2, 0, 0), wave = handle(place(36, 0, 2, 0, 0));
    set_field(0x218, e1);
    set_field(0x250, handle(dead));
    set_field(0x2A4, e2);
    set_field(0x33C, e3);
    set_field(0x358, e4);
    set_field(0x210, wave);
    destroy(dead);
    for (uint32_t i = 0; i < 3; ++i) move(unit(i), read_f32(labelled[28] + GameObj::position), 0);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"message", "order3c"}),
                            {text("message", {545}), text("message", {546}), text("message", {547}),
                             text("message", {542}), text("message", {543}), text("message", {544}),
                             text("order3c", {e1, 2, 1000}), text("order3c", {e2, 2, 1000}),
                             text("order3c", {e3, 2, 1000}), text("order3c", {e4, 2, 1000})}));
    EXPECT_EQ(field(MissionScript::ending), 0u) << "the win waits for its messages";
    destroy(unit(0));
    clear_log();
    frame(3.0f);
    EXPECT_EQ(field(0x44), 0u);
    EXPECT_TRUE(events({"message"}).empty()) << "541 is not queued";
    messages_shown();
    frame(4.0f);
    EXPECT_EQ(msg(), 401u);
    EXPECT_EQ(field(MissionScript::failed), 0u);
    EXPECT_EQ(read_u8(Session::mission_result), 1u);
}

TEST_F(Section22, ModeByteZeroGivesTheConvoyNoOrders) {
    for (bool mode : {false, true}) {
        fresh(mode);
        start();
        for (uint32_t k = 0; k < 6; ++k) set_field(0xC8 + 4 * k, 1);
        set_field(0xFC, 1);
        player_near(unit(0));
        set_field(0xAC, 1); // the second cinematic, ending at once
        write_f32(0x801FD1AC, 1.0e9f);
        clear_log();
        messages_shown(); // the second cinematic ends on an idle box
        frame(2.0f);
        messages_shown();
        frame(3.0f);
        const std::vector<uint32_t> convoy = {h(23), h(24), h(25)};
        Events orders;
        for (const std::string& s : events({"order3to", "order2", "target"})) orders.push_back(s);
        if (mode) {
            EXPECT_FALSE(orders.empty());
        }
        else EXPECT_TRUE(orders.empty()) << orders.front();
        // The enemies are still ordered at the convoy.
        EXPECT_EQ(events({"order4"}).size(), 2u) << mode;
    }
}

TEST_F(Section22, Message539MeasuresTwoEmptyFields) {
    for (float radius : {4.0e6f, 3.0e6f}) {
        fresh(false);
        write_f32(0x801FD200, radius);
        start();
        frame(2.0f);
        const auto n = std::count(log.begin(), log.end(), text("message", {539}));
        EXPECT_EQ(n, radius > 3.0e6f ? 1 : 0) << radius;
        EXPECT_EQ(field(0x40), radius > 3.0e6f ? 1u : 0u);
    }
}

TEST_F(Section22, WaveOneClearedByLossOrTeamChange) {
    write_f32(0x801FD168, 0.0f);
    write_f32(0x801FD1D4, 1.0e9f);
    start(); // wave 1 due after 1 + 0
    EXPECT_EQ(field(0x48), 0u);
    clear_log();
    frame(2.0f);
    const uint32_t w1 = field(0x210), w2 = field(0x214);
    ASSERT_NE(w1, 0u);
    EXPECT_TRUE(same_events(events({"spawn"}), {text("spawn", {0xAF, 2, 1}), text("spawn", {0xA8, 2, 1})}));
    EXPECT_TRUE(same_events(only_units(events({"order4", "ctrl_flag"}), {w1, w2}),
                            {text("order4", {w1, h(23), 1}), text("order4", {w2, h(25), 1}),
                             text("ctrl_flag", {w1, 1}), text("ctrl_flag", {w2, 1})}));
    destroy(g_of(w1));
    frame(3.0f);
    EXPECT_EQ(field(0x34), 0u);
    write_u32(g_of(w2) + GameObj::team, 1);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(field(0x34), 1u);
    EXPECT_EQ(events({"message"}), Events{text("message", {533})});
}

} // namespace
