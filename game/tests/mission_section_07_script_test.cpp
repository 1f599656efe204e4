// Section 7's per-frame script in a small world.
#include <algorithm>
#include <cstdio>

#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;

constexpr uint32_t data_begin = 0x801FD158, data_end = 0x801FD380, seed = 0x8010FFD0;

// The game's random generator, for the expected draws.
uint32_t next_random(uint32_t& s) {
    s = s * 20077u + 12345u;
    return (s >> 16) & 0x7FFF;
}

class Section7 : public MissionWorld {
protected:
    uint32_t player = 0, site = 0, source = 0, l10 = 0;
    void SetUp() override { build(); }
    void build(bool variant = false, bool with_l15 = true) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        slot28.clear();
        path_distance.clear();
        nearest.clear();
        load_section(7);
        // Times far ahead, distances 0 (nothing is near), sentries never leave.
        float v = 1000.0f;
        for (uint32_t a = data_begin; a <= data_end; a += 4, v += 1.0f) write_f32(a, v);
        for (uint32_t a : {0x801FD30Cu, 0x801FD310u, 0x801FD314u, 0x801FD318u, 0x801FD31Cu, 0x801FD320u, 0x801FD328u,
                           0x801FD348u, 0x801FD34Cu, 0x801FD350u, 0x801FD354u, 0x801FD358u, 0x801FD360u, 0x801FD36Cu,
                           0x801FD370u, 0x801FD374u, 0x801FD378u, 0x801FD37Cu, 0x801FD1D4u, 0x801FD1D8u})
            write_f32(a, 0.0f);
        for (uint32_t kk = 0; kk < 23; ++kk) {
            write_f32(0x801FD1E8 + 12 * kk, 1.0e9f);
            write_f32(0x801FD1F0 + 12 * kk, 0.0f);
        }
        write_u8(mission_area::variant, variant ? 1 : 0);
        team(1, 0, 100, 0, 20);
        team(2, 0, 100, 0, 20);
        player = place(1, 0, 1, 0, 0);
        site = place(2, 14, 1, 3000, 0, 0x20, 3);
        source = place(3, 8, 2, -5000, 0, 0x20, 3);
        l10 = place(4, 10, 1, 100, 0);
        if (with_l15) place(5, 15, 1, 200, 0, 0x20, 3);
        set_player(player);
    }
    void set_time(uint32_t off, float v) { write_f32(mission() + off, v); }
};

// The ten swaps move the wave times; each wave keeps its units and paths.
TEST_F(Section7, TheWaveScheduleForASeed) {
    struct Wave {
        std::vector<std::string> spawns, moves;
    };
    for (uint32_t s0 : {0u, 1u, 12345u, 0xDEADBEEFu, 0x7FFF0000u}) {
        build();
        write_f32(0x801FD31C, 5000.0f); // the player is near enough for text 531
        const float delays[] = {10.0f, 20.0f, 30.0f, 40.0f};
        for (int i = 0; i < 4; ++i) write_f32(0x801FD2FC + 4 * i, delays[i]);
        write_u32(seed, s0);
        create_mission();
        frame(1.0f); // text 531
        frame(2.0f); // the draw
        float want[4];
        for (int i = 0; i < 4; ++i) want[i] = 2.0f + delays[i];
        uint32_t s = s0;
        for (int n = 0; n < 10; ++n) {
            const uint32_t i = next_random(s) % 4, j = next_random(s) % 4;
            std::swap(want[i], want[j]);
        }
        for (int i = 0; i < 4; ++i) EXPECT_F32_BITS(field_f32(0x270 + 4 * i), want[i]) << s0 << " " << i;
        // The earliest wave comes alone, with its own units.
        const int first = static_cast<int>(std::min_element(want, want + 4) - want);
        const uint32_t classes[4][4] = {{381, 381, 410, 410}, {405, 410, 410, 0}, {381, 381, 0, 0}, {381, 381, 0, 0}};
        clear_log();
        frame(want[first] + 0.5f);
        std::vector<std::string> spawns;
        for (uint32_t c : classes[first])
            if (c != 0) spawns.push_back(call_text("spawn", {c, 2, 31}));
        EXPECT_EQ(events({"spawn"}), spawns) << s0;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(field(0x68 + 4 * i), i == first ? 1u : 0u) << s0 << " " << i;
    }
}

// Wave 2 before wave 1: its class-410 units have no approach pending and are held.
TEST_F(Section7, WaveTwoBeforeWaveOne) {
    create_mission();
    frame(1.0f);
    set_time(0x274, 2.0f);
    frame(3.0f);
    ASSERT_EQ(field(0x6C), 1u);
    const uint32_t a = field(0x3E8), b = field(0x3EC);
    clear_log();
    frame(3.5f);
    EXPECT_TRUE(same_events(events({"orderF"}), {call_text("orderF", {a, 1000}), call_text("orderF", {b, 1000})}));
    clear_log();
    write_u32(resolve_field(0x3EC) + GameObj::current_command, 3); // moving now
    frame(4.0f);
    EXPECT_EQ(events({"orderF"}), (std::vector<std::string>{call_text("orderF", {a, 1000})}));
    // Wave 1 comes: the approaches run; the fourth names the never-set leader +0x3E4.
    set_time(0x270, 4.0f);
    frame(5.0f);
    path_distance[{30, 0}] = 1.0f;
    write_f32(0x801FD318, 5.0f);
    clear_log();
    frame(6.0f);
    EXPECT_EQ(events({"order3f"}), (std::vector<std::string>{call_text("order3f", {0, 1, 2})}));
    EXPECT_EQ(events({"order2"}), (std::vector<std::string>{call_text("order2", {b, 1000})}));
    EXPECT_EQ(field(0xF4), 0u);
}

TEST_F(Section7, APathSentry) {
    write_f32(0x801FD1C8, 1.0f); // first chance
    write_f32(0x801FD1E8, 20.0f); // leave distance of sentry 0 (path 2)
    write_f32(0x801FD1EC, 3.0f);  // its re-arm delay
    write_f32(0x801FD1F0, 10.0f); // its approach distance
    create_mission();
    nearest[{2, 1}] = handle(player);
    path_distance[{2, 0}] = 5.0f;
    frame(1.0f);
    EXPECT_TRUE(events({"spawn"}).empty()); // not before its first chance
    frame(2.5f);
    EXPECT_EQ(events({"spawn"}), (std::vector<std::string>{call_text("spawn", {154, 3, 2})}));
    EXPECT_EQ(field(0x88), 1u);
    const uint32_t made = field(0x41C);
    clear_log();
    path_distance[{2, 0}] = 30.0f; // the unit left
    frame(3.0f);
    EXPECT_EQ(events({"remove"}), (std::vector<std::string>{call_text("remove", {made})}));
    EXPECT_EQ(field(0x88), 0u);
    EXPECT_F32_BITS(field_f32(0x284), 3.0f + 3.0f);
    path_distance[{2, 0}] = 5.0f; // back, but the sentry waits its delay
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    frame(6.5f);
    EXPECT_EQ(events({"spawn"}), (std::vector<std::string>{call_text("spawn", {154, 3, 2})}));
}

TEST_F(Section7, TheFirstPairComesAgainUntilTheWaitIsOver) {
    write_f32(0x801FD1CC, 1.0f);
    create_mission();
    frame(1.0f);
    frame(2.5f);
    EXPECT_EQ(events({"spawn"}).size(), 2u);
    EXPECT_EQ(field(0x140), 0u);
    // One gone, one left: no new pair. Both gone: due again.
    kill(resolve_field(0x410));
    frame(3.0f);
    EXPECT_EQ(field(0x140), 0u);
    write_u32(resolve_field(0x414) + GameObj::team, 1); // it changed sides: no longer counts
    clear_log();
    frame(3.5f);
    EXPECT_EQ(field(0x140), 1u);
    EXPECT_TRUE(events({"spawn"}).empty());
    frame(3.6f);
    EXPECT_EQ(events({"spawn"}).size(), 2u);
    // The wait over: no more pairs.
    set_field(0x13C, 1);
    kill(resolve_field(0x410));
    kill(resolve_field(0x414));
    clear_log();
    frame(4.0f);
    frame(4.5f);
    EXPECT_TRUE(events({"spawn"}).empty());
}

TEST_F(Section7, TheFirstLossReasonWinsAfterAnIdleBox) {
    struct Case {
        bool variant, l10_too;
        uint32_t text;
        uint16_t loss;
        uint32_t delay;
    } cases[] = {{false, true, 542, 271, 0x801FD364}, {true, true, 548, 271, 0x801FD364},
                 {false, false, 543, 272, 0x801FD368}};
    for (const Case& c : cases) {
        build(c.variant);
        create_mission();
        frame(1.0f);
        box_idle = false;
        destroy(site);
        if (c.l10_too) kill(l10);
        clear_log();
        frame(2.0f);
        EXPECT_EQ(events({"message"}), (std::vector<std::string>{call_text("message", {c.text})})) << c.text;
        EXPECT_EQ(field(0x610), c.l10_too ? 1u : 2u);
        EXPECT_EQ(read_u8(Session::mission_result), 0);
        box_idle = true;
        frame(3.0f);
        EXPECT_EQ(read_u16(mission::result_message), c.loss);
        EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), 3.0f + read_f32(c.delay));
    }
}

// The win needs every reinforcement and no enemy of the 30 words left on team 2.
TEST_F(Section7, TheWin) {
    for (bool all_reinforced : {false, true}) {
        build();
        create_mission();
        frame(1.0f);
        for (uint32_t off : {0x68u, 0x6Cu, 0x70u, 0x74u, 0xF8u, 0xFCu, 0x100u}) set_field(off, 1);
        set_field(0x104, all_reinforced ? 1 : 0);
        set_field(0x60, 1); // the waves' end was told
        const uint32_t enemy = place(20, 0, 2, 9000, 0);
        set_field(0x3F8, handle(enemy));
        clear_log();
        frame(2.0f);
        EXPECT_EQ(events({"highlight"}), all_reinforced
                                             ? std::vector<std::string>{call_text("highlight", {handle(enemy)})}
                                             : std::vector<std::string>{});
        EXPECT_EQ(field(0x40), 0u);
        write_u32(enemy + GameObj::team, 3);
        frame(3.0f);
        EXPECT_EQ(field(0x40), all_reinforced ? 1u : 0u);
        EXPECT_EQ(read_u8(Session::mission_result), 0); // 540 and 541 play
        frame(4.0f);
        EXPECT_EQ(read_u8(Session::mission_result), all_reinforced ? 1 : 0);
        if (all_reinforced) {
            EXPECT_EQ(read_u16(mission::result_message), 273);
            EXPECT_TRUE(has(events({"message"}), call_text("message", {540})));
            EXPECT_EQ(field(0x608), 0xFFFFFFFFu);
        }
    }
}

TEST_F(Section7, TheSourceDestroyed) {
    create_mission();
    frame(1.0f);
    const uint32_t u = place(20, 0, 2, 9000, 0);
    set_field(0x47C, handle(u));
    const uint32_t w = place(21, 0, 2, 9100, 0);
    set_field(0x3D4, handle(w));
    destroy(source);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"message"}), {call_text("message", {544}), call_text("message", {545})}));
    const uint32_t hs = handle(site);
    std::vector<std::string> want;
    for (uint32_t i = 0; i < 16; ++i) want.push_back(call_text("order4", {i == 1 ? handle(w) : 0u, hs, 1}));
    EXPECT_EQ(events({"order4"}), want);
    for (uint32_t off = 0x108; off <= 0x128; off += 4) EXPECT_EQ(field(off), 1u) << off;
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"order4", "message"}).empty());
}

// The player reaches and holds the site, then destroys the enemy source: once no
// enemy unit is left the mission is won, whether the source fell before the
// waves or with a counterattack and a reinforcement still out.
TEST_F(Section7, DestroyingTheSourceEarlyStillLetsTheMissionBeWon) {
    for (bool with_counterattack : {false, true}) {
        SCOPED_TRACE(with_counterattack ? "after a counterattack" : "before the waves");
        build();
        write_f32(0x801FD31C, 500.0f); // text 531 within 500 of the site
        write_f32(0x801FD320, 100.0f); // the arrival within 100
        write_f32(0x801FD328, 50.0f);  // the wait ends within 50
        write_f32(0x801FD324, 2.0f);
        write_f32(0x801FD32C, 3.0f);   // the hold
        if (with_counterattack) {
            for (uint32_t i = 0; i < 4; ++i) write_f32(0x801FD2FC + 4 * i, 1.0f + static_cast<float>(i));
            write_f32(0x801FD338, 1.0f); // reinforcement 1 a second after the launch
        }
        create_mission();
        float t = 1.0f;
        frame(t);
        move(player, 2990.0f, 0.0f); // onto the site
        // Shooting every enemy unit in sight until the waves are reported gone.
        auto run = [&](float seconds, bool shoot) {
            for (const float end = t + seconds; t < end;) {
                frame(t += 1.0f / 30.0f);
                if (!shoot || has(events({"message"}), call_text("message", {536}))) continue;
                for (uint32_t k = 100; k < next_slot; ++k)
                    if (read_u32(obj(k) + GameObj::team) == 2) destroy(obj(k));
            }
        };
        run(6.0f, with_counterattack); // arrival, wait and hold; the four waves come and are shot down
        ASSERT_EQ(field(0x48), 1u);
        uint32_t enemy = 0, reinforcement = 0;
        if (with_counterattack) {
            ASSERT_TRUE(has(events({"message"}), call_text("message", {536})));
            run(1.5f, false); // the counterattack pair is out, then reinforcement 1
            enemy = resolve_field(0x478);
            reinforcement = resolve_field(0x494);
            ASSERT_NE(enemy, 0u);
            ASSERT_NE(reinforcement, 0u);
        }
        clear_log();
        destroy(source);
        run(5.0f, false);
        EXPECT_TRUE(has(events({"message"}), call_text("message", {544})));
        EXPECT_EQ(has(events({"message"}), call_text("message", {545})), with_counterattack);
        if (with_counterattack) {
            EXPECT_EQ(read_u8(Session::mission_result), 0); // enemies are still out
            destroy(enemy);
            destroy(resolve_field(0x47C));
            destroy(reinforcement);
        }
        run(100.0f, false);
        EXPECT_TRUE(has(events({"message"}), call_text("message", {540})));
        EXPECT_EQ(read_u8(Session::mission_result), 1);
        EXPECT_EQ(read_u16(mission::result_message), 273);
    }
}

TEST_F(Section7, NoLabel15NoMarker) {
    for (bool with : {true, false}) {
        build(true, with);
        create_mission();
        frame(1.0f);
        if (with) {
            EXPECT_EQ(read_u16(mission_obj::slot_address(5) + GameObj::objective_value), 258);
            EXPECT_EQ(events({"target"}), (std::vector<std::string>{call_text("target", {field(0x48C)})}));
        } else {
            EXPECT_EQ(field(0x48C), 0u);
        }
    }
}

// The variant's production: the first rule that applies.
TEST_F(Section7, VariantProductionRules) {
    struct Case {
        const char* name;
        int32_t c124, c114, c72, owed11, owed10, held;
        std::string want; // "build N" or "point_order C"
    } cases[] = {
        {"a", 0, 0, 0, 0, 0, 0, "build 124"},         {"b", 1, 1, 0, 0, 0, 0, "build 114"},
        {"c", 2, 0, 0, 1, 1, 0, "point 11"},          {"d", 2, 0, 0, 0, 1, 0, "point 10"},
        {"e", 2, 2, 0, 0, 0, 0, "build 124"},         {"f 72", 3, 2, 1, 0, 0, 1, "build 72"},
        {"f 124", 3, 2, 2, 0, 0, 1, "build 124"},     {"none", 6, 2, 2, 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        build(true);
        const uint32_t second = place(6, 19, 1, 500, 0);
        create_mission();
        frame(1.0f);
        const uint32_t m = mission();
        write_u32(m + 0x5E8, static_cast<uint32_t>(c.c124));
        write_u32(m + 0x5EC, static_cast<uint32_t>(c.c114));
        write_u32(m + 0x5F0, static_cast<uint32_t>(c.c72));
        write_u32(m + 0x5F4, static_cast<uint32_t>(c.owed11));
        write_u32(m + 0x5F8, static_cast<uint32_t>(c.owed10));
        write_u32(m + 0x48, static_cast<uint32_t>(c.held));
        write_u32(m + 0x300, 0x7F800000u); // the hold never ends by itself here
        slot28[l10] = 1;
        slot28[second] = 1;
        write_u32(TeamRec::of(1) + TeamRec::scrap, 20);
        clear_log();
        frame(2.0f);
        std::vector<std::string> got;
        for (const auto& e : events({"build"})) got.push_back(e);
        for (const auto& e : events({"point_order"})) got.push_back(e);
        std::vector<std::string> want;
        if (c.want.rfind("build ", 0) == 0)
            want.push_back(call_text("build", {handle(l10), static_cast<uint32_t>(std::stoi(c.want.substr(6))), 1}));
        else if (!c.want.empty())
            want.push_back(call_text("point_order", {second, static_cast<uint32_t>(std::stoi(c.want.substr(6))),
                                                     read_u32(player + GameObj::position),
                                                     read_u32(player + GameObj::position + 4),
                                                     read_u32(player + GameObj::position + 8), 0}));
        EXPECT_EQ(got, want) << c.name;
    }
}

// Service orders wait their pause; a command-11 order goes first.
TEST_F(Section7, ServiceOrdersKeepTheirPause) {
    build(true);
    write_f32(0x801FD1E0, 2.0f);
    const uint32_t second = place(6, 19, 1, 500, 0);
    create_mission();
    frame(1.0f);
    write_u32(mission() + 0x5E8, 2);
    write_u32(mission() + 0x5F4, 1);
    write_u32(mission() + 0x5F8, 1);
    slot28[second] = 1;
    write_u32(TeamRec::of(1) + TeamRec::scrap, 20);
    std::vector<uint32_t> commands;
    for (float t : {1.5f, 2.0f, 3.0f, 3.6f, 4.0f}) {
        clear_log();
        frame(t);
        for (const auto& e : events({"point_order"})) {
            unsigned g = 0, cmd = 0;
            std::sscanf(e.c_str(), "point_order %x %x", &g, &cmd);
            commands.push_back(cmd);
        }
    }
    EXPECT_EQ(commands, (std::vector<uint32_t>{11, 10}));
    EXPECT_EQ(field(0x5F4), 0u);
    EXPECT_EQ(field(0x5F8), 0u);
}

// The producer's watchdog sends it back on the 61st counted frame.
TEST_F(Section7, TheProducerWatchdog) {
    build(true);
    create_mission();
    frame(1.0f);
    set_field(0x604, 0);
    float t = 1.0f;
    clear_log();
    for (int i = 0; i < 60; ++i) frame(t += 0.01f);
    EXPECT_TRUE(events({"order3to"}).empty());
    EXPECT_EQ(field(0x604), 60u);
    frame(t += 0.01f);
    EXPECT_EQ(events({"order3to"}), (std::vector<std::string>{call_text("order3to", {handle(l10), 0, 1})}));
    EXPECT_EQ(field(0x604), 0u);
    // A move order current or pending leaves the count alone.
    write_u32(l10 + GameObj::current_command, 3);
    frame(t += 0.01f);
    EXPECT_EQ(field(0x604), 0u);
}

} // namespace
