// The section-34 mission: beacon, marked unit, two groups, a convoy and a strike group.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

// Pool slots of the labelled units.
struct Unit {
    uint32_t slot;
    uint16_t label;
    int32_t team;
    float x;
};
constexpr Unit units[] = {
    {1, 0x38, 1, 1000.0f},  // beacon
    {2, 0x12, 2, 2000.0f},  // marked units
    {3, 0x13, 2, 2100.0f},  {4, 0x2D, 2, 2200.0f}, {5, 0x2E, 2, 2300.0f},
    {6, 0x17, 2, 3000.0f},  // first group
    {7, 0x16, 2, 3100.0f},  {8, 0x15, 2, 3200.0f}, {9, 0x14, 2, 3300.0f},
    {10, 0x1B, 2, 4000.0f}, // second group
    {11, 0x19, 2, 4100.0f}, {12, 0x1A, 2, 4200.0f}, {13, 0x18, 2, 4300.0f},
    {14, 0xF, 1, 5000.0f},  // destination
    {15, 0xE, 2, 6000.0f},  // target
    {16, 0x2C, 1, 7000.0f}, // docking unit
    {17, 0x23, 1, -100.0f}, // wingmen
    {18, 0x24, 1, -200.0f}, {19, 0x25, 1, -300.0f},
    {20, 0x26, 2, 8000.0f}, // patrols
    {21, 0x27, 2, 8100.0f}, {22, 0x28, 2, 8200.0f}, {23, 0x29, 2, 8300.0f}, {24, 0x2A, 2, 8400.0f},
    {25, 0x2B, 2, 8500.0f},
};

class Section34 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, player = 0;
    std::map<uint16_t, uint32_t> g; // label -> GameObj

    void SetUp() override { fresh(); }
    void fresh(bool variant = false, bool run = true) {
        reset_world();
        g.clear();
        load_section(34);
        write_u8(mission_area::variant, variant ? 1 : 0);
        // Delays and distances.
        write_f32(0x801FD158, 500.0f);
        write_f32(0x801FD15C, 900.0f); // absolute convoy time
        write_f32(0x801FD160, 10.0f);  // intro limit
        for (uint32_t i = 0; i < 8; ++i) {
            write_f32(0x801FD164 + 8 * i, 50.0f);  // zone distance
            write_f32(0x801FD168 + 8 * i, 30.0f);  // hostile distance
        }
        write_f32(0x801FD1A4, 4.0f);
        write_f32(0x801FD1A8, 1.0f);
        write_f32(0x801FD1AC, 20.0f);
        write_f32(0x801FD1B0, 20.0f);
        write_f32(0x801FD1B4, 2.0f);
        write_f32(0x801FD1B8, 3.0f);
        write_f32(0x801FD1BC, 5.0f);
        write_f32(0x801FD1C0, 15.0f);
        write_f32(0x801FD1C4, 15.0f);
        write_f32(0x801FD1C8, 6.0f);
        write_f32(0x801FD1CC, 10.0f);
        for (const Unit& u : units) g[u.label] = place(u.slot, u.label, u.team, u.x, 0.0f);
        player = place(30, 0, 1, 0.0f, 500.0f);
        set_player(player);
        for (uint16_t p = 1; p <= 0x17; ++p) make_path(p, {{0.0f, 0.0f}, {1.0f, 1.0f}});
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 10);
        m = create_mission();
        if (run) frame(1.0f);
    }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    static std::string msg(uint32_t id) { return text("message", {id}); }
    uint32_t h(uint16_t label) { return handle(g[label]); }
    // Straight past the intro and the beacon.
    void skip_intro() {
        cinematic_over = true;
        frame(2.0f);
        cinematic_over = false;
    }
};

// Start routine: start values, labels, markers without a highlight, the marked units on team 1.
TEST_F(Section34, StartRoutine) {
    fresh(false, false);
    struct F {
        uint32_t off, want;
    };
    const F words[] = {{0x60, 1}, {0x50, 1}, {0x358, 0xFA0}, {0x35C, 1}, {0x360, 1}, {0x3C, 0}, {0x88, 0},
                       {0x11C, bits(500.0f)}, {0x120, bits(500.0f)}, {0x118, bits(500.0f)}, {0x110, bits(900.0f)},
                       {0x128, 0}, {0x170, 0}};
    for (const F& f : words) EXPECT_EQ(field(f.off), f.want) << std::hex << f.off;
    const std::pair<uint32_t, uint16_t> found[] = {
        {0x154, 0x2C}, {0x174, 0x23}, {0x17C, 0x25}, {0x180, 0x26}, {0x1D8, 0x29}, {0x1F4, 0x2A}, {0x1F8, 0x2B},
        {0x188, 0x38}, {0x1DC, 0x17}, {0x1E8, 0x14}, {0x1B8, 0x1B}, {0x1BC, 0x19}, {0x1C0, 0x1A}, {0x1C4, 0x18},
        {0x200, 0xF},  {0x204, 0xE},  {0x230, 0x12}, {0x23C, 0x2E}};
    for (const auto& p : found) EXPECT_EQ(field(p.first), h(p.second)) << std::hex << p.first;
    const uint16_t marked[] = {0x12, 0x13, 0x2D, 0x2E};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read_u16(g[marked[i]] + GameObj::objective_value), 0x12E + i);
        EXPECT_EQ(read_u32(g[marked[i]] + GameObj::objective), 0u);
        EXPECT_EQ(read_u32(g[marked[i]] + GameObj::team), 1u);
        EXPECT_EQ(read_u32(g[marked[i]] + GameObj::apparent_team), 1u);
    }
    EXPECT_EQ(read_u32(ObjPool::objective_count), 0u);
    EXPECT_EQ(events({"clear_objectives"}).size(), 1u);
}

// Missing marked units are left out of the markers and team moves.
TEST_F(Section34, StartWithoutMarkedUnits) {
    reset_world();
    load_section(34);
    set_player(place(30, 0, 1, 0.0f, 0.0f));
    create_mission();
    EXPECT_EQ(field(0x230), 0u);
    EXPECT_TRUE(events({"set_team", "apparent"}).empty());
    frame(1.0f);
}

// The intro ends once: by its shot, by a skip, or at its time limit.
TEST_F(Section34, IntroEndsByShotSkipOrTimeLimit) {
    enum Way { shot, skip, limit };
    for (Way way : {shot, skip, limit}) {
        fresh(false, false);
        clear_log();
        frame(1.0f);
        EXPECT_EQ(field_f32(0x11C), 11.0f);
        EXPECT_TRUE(events({"cine_end"}).empty()) << way;
        EXPECT_TRUE(same_events(events({"cine_start", "message"}), {text("cine_start", {}), msg(0x212)}));
        EXPECT_EQ(events({"shot"}), std::vector<std::string>{text("shot", {0xA, 0x4B0, 0x5DC, h(0xF)})});
        frame(5.0f);
        EXPECT_EQ(field(0x60), 1u) << way;
        if (way == shot) shots_done.insert(0xA);
        if (way == skip) cinematic_over = true;
        clear_log();
        frame(way == limit ? 11.5f : 6.0f);
        EXPECT_EQ(field(0x60), 0u) << way;
        EXPECT_EQ(field(0x6C), 1u);
        EXPECT_TRUE(same_events(events({"cine_end", "objective", "target"}),
                                {text("cine_end", {}), text("objective", {0x1B5, 0xFFFFFF}), text("target", {h(0x12)})}))
            << way;
        shots_done.clear();
        cinematic_over = false;
        clear_log();
        frame(12.0f);
        EXPECT_TRUE(events({"cine_end", "shot"}).empty()) << way;
    }
    // At the limit itself the shot still runs: the time must be past it.
    fresh(false, false);
    frame(1.0f);
    frame(11.0f);
    EXPECT_EQ(field(0x60), 1u);
}

// First-frame set-up: scrap, pilots, difficulty, the player's two entries, patrols.
TEST_F(Section34, SetUpOnce) {
    fresh(false, false);
    clear_log();
    frame(1.0f);
    EXPECT_EQ(read_u32(ingame::damage_scale), 3u);
    EXPECT_TRUE(same_events(events({"set_scrap", "set_pilots"}),
                            {text("set_scrap", {2, 0x14}), text("set_scrap", {1, 8}), text("set_pilots", {1, 1})}));
    std::vector<std::string> slots;
    for (uint16_t l : {0x12, 0x13, 0x2D, 0x2E, 0x2C}) slots.push_back(text("slot8", {g[l], 0x2710}));
    slots.push_back(text("slot8", {player, 0x2710}));
    slots.push_back(text("slot10", {player, 0x2710}));
    EXPECT_TRUE(same_events(events({"slot8", "slot10"}), slots));
    EXPECT_TRUE(same_events(events({"order3f"}),
                            {text("order3f", {h(0x26), 1, 1}), text("order3f", {h(0x27), 1, 1}),
                             text("order3f", {h(0x28), 2, 1}), text("order3f", {h(0x29), 2, 1}),
                             text("order3f", {h(0x2A), 3, 1}), text("order3f", {h(0x2B), 3, 1})}));
    EXPECT_EQ(field_f32(0x104), 2.0f);
    EXPECT_EQ(field_f32(0x118), 2.0f);
    EXPECT_TRUE(events({"order5"}).empty()) << "wingmen only with the byte";
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"set_pilots", "order3f", "slot10"}).empty());
    // With the byte: the three wingmen on order 5 at the player, +0x17C first.
    fresh(true, false);
    clear_log();
    frame(1.0f);
    const uint32_t p = handle(player);
    auto o5 = events({"order5"});
    ASSERT_GE(o5.size(), 3u);
    EXPECT_TRUE(same_events(std::vector<std::string>(o5.end() - 3, o5.end()),
                            {text("order5", {h(0x25), p, 1}), text("order5", {h(0x23), p, 1}), text("order5", {h(0x24), p, 1})}));
}

// A pair whose first unit is gone is not sent.
TEST_F(Section34, PatrolPairNeedsItsFirstUnit) {
    fresh(false, false);
    destroy(g[0x28]);
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(same_events(events({"order3f"}),
                            {text("order3f", {h(0x26), 1, 1}), text("order3f", {h(0x27), 1, 1}),
                             text("order3f", {h(0x2A), 3, 1}), text("order3f", {h(0x2B), 3, 1})}));
}

// Without a player object the set-up leaves the player's entries out.
TEST_F(Section34, SetUpWithoutAPlayerObject) {
    fresh(false, false);
    set_player(0);
    destroy(player);
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(events({"slot10"}).empty());
    EXPECT_EQ(field(0x3C), 1u);
    EXPECT_EQ(field(0x170), 0u);
}

// Every frame: slot 8 with 10000 on the four marked units, the docking unit and the carrier.
TEST_F(Section34, HitPointsEntryEveryFrame) {
    destroy(g[0x13]);
    clear_log();
    frame(2.0f);
    std::vector<std::string> want;
    for (uint16_t l : {0x12, 0x2D, 0x2E, 0x2C}) want.push_back(text("slot8", {g[l], 0x2710}));
    EXPECT_TRUE(same_events(events({"slot8"}), want));
}

// Beacon loss repeats every frame; objectives lead to the win, reported once.
TEST_F(Section34, BeaconLossRepeatsWinOnce) {
    skip_intro();
    destroy(g[0x38]);
    for (float t : {3.0f, 4.0f}) {
        clear_log();
        frame(t);
        EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1B1, bits(t)})});
    }
    // Reached first: no loss.
    fresh();
    skip_intro();
    move(player, 1005.0f, 0.0f);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(field(0x7C), 1u);
    EXPECT_TRUE(same_events(events({"objective"}), {text("objective", {0x1B5, 0x00FF00})}));
    destroy(g[0x38]);
    frame(4.0f);
    // Objective 2 at the first marked unit.
    move(player, 2005.0f, 0.0f);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(same_events(events({"message", "objective", "target"}),
                            {msg(0x213), text("objective", {0x1B6, 0xFFFFFF}), text("target", {h(0x13)})}));
    for (uint16_t l : {0x17, 0x16, 0x15, 0x14}) destroy(g[l]);
    clear_log();
    frame(6.0f);
    EXPECT_TRUE(same_events(events({"message", "objective", "target"}),
                            {msg(0x214), text("objective", {0x1B7, 0xFFFFFF}), text("target", {h(0x2D)})}));
    for (uint16_t l : {0x1B, 0x19, 0x1A, 0x18}) destroy(g[l]);
    clear_log();
    frame(7.0f);
    EXPECT_TRUE(same_events(events({"message", "objective", "highlight", "target"}),
                            {msg(0x215), text("objective", {0x1B8, 0xFFFFFF}), text("highlight", {h(0xE)}),
                             text("target", {0})}));
    EXPECT_EQ(field_f32(0x110), 12.0f);
    destroy(g[0xE]);
    clear_log();
    frame(8.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0x15B, bits(8.0f)})});
    EXPECT_EQ(field(0x54), 1u);
    clear_log();
    frame(9.0f);
    EXPECT_TRUE(ends().empty());
}

// The convoy: at the absolute +0x110 without the fourth objective; at once with it.
TEST_F(Section34, ConvoyAtAbsoluteTimeOrAtOnceWithObjectiveFour) {
    auto convoy = [&] { return events({"spawn"}); };
    const std::vector<std::string> want = {text("spawn", {0x79, 2, 4}), text("spawn", {0x79, 2, 5}),
                                           text("spawn", {0x79, 2, 6}), text("spawn", {0x3E, 2, 7}),
                                           text("spawn", {0x4A, 2, 8})};
    // Pair 3 kept alive on team 2: no strike group in the log.
    clear_log();
    frame(899.0f);
    frame(900.0f);
    EXPECT_TRUE(convoy().empty());
    frame(900.5f);
    EXPECT_TRUE(same_events(convoy(), want));
    EXPECT_EQ(field(0x5C), 1u);
    // The four escorts to the destination, the carrier to the docking unit, and
    // (the convoy time being past) the carrier once more.
    std::vector<std::string> to;
    for (uint32_t off : {0x158u, 0x15Cu, 0x160u, 0x164u}) to.push_back(text("order3to", {field(off), h(0xF), 1}));
    to.push_back(text("order3to", {field(0x168), h(0x2C), 1}));
    to.push_back(text("order3to", {field(0x168), h(0x2C), 1}));
    EXPECT_TRUE(same_events(events({"order3to"}), to));
    EXPECT_EQ(field(0x94), 1u);
    clear_log();
    frame(901.0f);
    EXPECT_TRUE(convoy().empty());
    // The fourth objective brings it in the same frame.
    fresh();
    write_u32(m + 0x40, 1);
    write_u32(m + 0x44, 1);
    for (uint16_t l : {0x1B, 0x19, 0x1A, 0x18}) destroy(g[l]);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(convoy(), want));
}

// Docking: near the docking unit the carrier gets order 7; its link to the docking
// unit's object marks it docked; then the convoy leaves along path 0x10.
TEST_F(Section34, CarrierDocksThroughItsLinkThenLeaves) {
    clear_log();
    frame(901.0f);
    const uint32_t carrier = resolve_field(0x168);
    ASSERT_NE(carrier, 0u);
    EXPECT_EQ(field(0x94), 1u);
    EXPECT_EQ(events({"cine_start"}).size(), 1u);
    EXPECT_TRUE(events({"order7"}).empty());
    move(carrier, 7005.0f, 0.0f);
    clear_log();
    frame(902.0f);
    EXPECT_EQ(events({"order7"}), std::vector<std::string>{text("order7", {field(0x168), h(0x2C), 1})});
    EXPECT_TRUE(events({"order3to"}).empty());
    EXPECT_EQ(field(0x90), 1u);
    EXPECT_EQ(field(0x98), 0u);
    write_u32(carrier + 0x220, g[0x16]); // linked to something else
    frame(903.0f);
    EXPECT_EQ(field(0x98), 0u);
    write_u32(carrier + 0x220, g[0x2C]);
    clear_log();
    frame(904.0f);
    EXPECT_EQ(field(0x98), 1u);
    std::vector<std::string> want;
    for (uint32_t off : {0x158u, 0x15Cu, 0x160u, 0x164u, 0x168u}) want.push_back(text("order3", {field(off), 0x10, 1}));
    EXPECT_TRUE(same_events(events({"order3"}), want));
    // At the route's end: the convoy and the docking unit are removed.
    path_distance[{0x10, 1}] = 5.0f;
    clear_log();
    frame(906.0f);
    want.clear();
    for (uint32_t off : {0x158u, 0x15Cu, 0x160u, 0x164u, 0x168u, 0x154u}) want.push_back(text("remove", {field(off)}));
    EXPECT_TRUE(same_events(events({"remove"}), want));
    EXPECT_EQ(field(0x78), 1u);
}

// A carrier that is gone while docking: its link is not read.
TEST_F(Section34, DockingWithoutACarrierObject) {
    frame(901.0f);
    write_u32(m + 0x90, 1);
    const uint32_t carrier = resolve_field(0x168);
    destroy(carrier);
    frame(902.0f);
    EXPECT_EQ(field(0x98), 0u);
    // An unresolved carrier handle held in the field.
    write_u32(m + 0x168, 0x12345);
    frame(903.0f);
    EXPECT_EQ(field(0x98), 0u);
}

// The convoy shot ends once by shot, skip or its limit.
TEST_F(Section34, ConvoyShotEndsOnce) {
    skip_intro();
    clear_log();
    frame(901.0f); // the convoy, +0x94, and the shot starts
    EXPECT_EQ(events({"cine_start"}).size(), 1u);
    EXPECT_EQ(field(0x64), 1u);
    EXPECT_EQ(field_f32(0x120), 907.0f);
    clear_log();
    frame(906.0f);
    EXPECT_EQ(events({"shot"}), std::vector<std::string>{text("shot", {0xB, 0x4B0, 0x5DC, h(0xF)})});
    EXPECT_TRUE(events({"cine_end"}).empty());
    clear_log();
    frame(907.5f);
    EXPECT_EQ(field(0x64), 0u);
    EXPECT_EQ(events({"cine_end"}).size(), 1u);
    clear_log();
    frame(908.0f);
    EXPECT_TRUE(events({"shot", "cine_start", "cine_end"}).empty());
}

// Strike group: once no unit of pair 3 is an alive team-2 unit.
TEST_F(Section34, StrikeGroupOncePairThreeIsGone) {
    enum Fate { stays, destroyed, switched };
    struct Case {
        Fate a, b;
        bool sent;
    };
    const Case cases[] = {{stays, stays, false},         {destroyed, stays, false}, {stays, switched, false},
                          {destroyed, destroyed, true},  {switched, switched, true}, {destroyed, switched, true},
                          {switched, destroyed, true}};
    for (const Case& c : cases) {
        fresh();
        const uint16_t labels[2] = {0x2A, 0x2B};
        const Fate fates[2] = {c.a, c.b};
        for (int i = 0; i < 2; ++i) {
            if (fates[i] == destroyed) destroy(g[labels[i]]);
            if (fates[i] == switched) write_u32(g[labels[i]] + GameObj::team, 1);
        }
        clear_log();
        frame(2.0f);
        const auto s = events({"spawn"});
        if (!c.sent) {
            EXPECT_TRUE(s.empty()) << c.a << c.b;
            continue;
        }
        EXPECT_TRUE(same_events(s, {text("spawn", {0x17D, 2, 0x13}), text("spawn", {0x17D, 2, 0x14}),
                                    text("spawn", {0x18B, 2, 0x15}), text("spawn", {0x18B, 2, 0x16}),
                                    text("spawn", {0x181, 2, 0x17})}));
        std::vector<std::string> want;
        for (uint32_t off = 0x208; off <= 0x218; off += 4) want.push_back(text("order3to", {field(off), h(0x2E), 1}));
        EXPECT_TRUE(same_events(events({"order3to"}), want));
        clear_log();
        frame(3.0f);
        EXPECT_TRUE(events({"spawn"}).empty());
    }
}

// Wingmen: the first matching zone in table order decides; a destroyed zone unit is skipped.
TEST_F(Section34, WingmenFirstMatchingZoneDecides) {
    fresh(true);
    const uint32_t p = handle(player);
    // The player within reach of zones 0x1E0 (label 0x16) and 0x1B8 (label 0x1B).
    move(player, 3100.0f, 10.0f);
    move(g[0x1B], 3100.0f, 20.0f);
    clear_log();
    frame(1.5f); // not past +0x128 + interval yet
    EXPECT_TRUE(events({"order4"}).empty());
    struct Case {
        bool destroy_first;
        bool hostile_near;
        uint16_t want;
    };
    const Case cases[] = {{false, false, 0x16}, {true, false, 0x1B}, {false, true, 0}};
    float t = 6.0f;
    for (const Case& c : cases) {
        fresh(true);
        move(player, 3100.0f, 10.0f);
        move(g[0x1B], 3100.0f, 20.0f);
        uint32_t hostile_h = 0;
        if (c.destroy_first) destroy(g[0x16]);
        if (c.hostile_near) {
            const uint32_t e = place(40, 0, 2, 3110.0f, 10.0f);
            hostile_h = handle(e);
            hostile[p] = hostile_h;
        } else {
            hostile.clear();
        }
        clear_log();
        frame(t);
        const uint32_t tgt = c.want ? h(c.want) : hostile_h;
        EXPECT_TRUE(same_events(events({"order4"}), {text("order4", {h(0x23), tgt, 1}), text("order4", {h(0x24), tgt, 1}),
                                                     text("order4", {h(0x25), tgt, 1})}))
            << c.destroy_first << c.hostile_near;
        EXPECT_EQ(field_f32(0x128), t + 4.0f);
    }
    hostile.clear();
    // No zone: order 5 at the player for the living wingmen.
    fresh(true);
    move(player, -5000.0f, 0.0f);
    destroy(g[0x24]);
    clear_log();
    frame(6.0f);
    EXPECT_TRUE(events({"order4"}).empty());
    auto o5 = events({"order5"});
    EXPECT_TRUE(same_events(o5, {text("order5", {h(0x23), p, 1}), text("order5", {h(0x25), p, 1})}));
    // Without the byte nothing.
    fresh(false);
    move(player, 3100.0f, 10.0f);
    clear_log();
    frame(6.0f);
    EXPECT_TRUE(events({"order4", "order5"}).empty());
}

// The uncalled helper: each living wingman attacks a1.
TEST_F(Section34, WingmenAttackHelper) {
    destroy(g[0x24]);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FE944u, {m, 0x4321u});
    EXPECT_TRUE(same_events(events({"order4"}), {text("order4", {h(0x23), 0x4321, 1}), text("order4", {h(0x25), 0x4321, 1})}));
}

} // namespace
