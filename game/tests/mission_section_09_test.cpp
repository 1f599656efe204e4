// Section 9's mission in a small world.
#include <algorithm>

#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;

constexpr uint32_t data_begin = 0x801FD164, data_end = 0x801FD2A4;

class Section9 : public MissionWorld {
protected:
    uint32_t player = 0, l51 = 0, l2 = 0, l13 = 0;
    std::map<uint16_t, uint32_t> watched, pair;
    void SetUp() override { build(); }
    void build(bool variant = false, uint16_t player_class = 1, bool dirty = false) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        slot28.clear();
        routes.clear();
        route_order.clear();
        paths_used = 0;
        dirty_heap = dirty;
        load_section(9);
        float v = 1000.0f;
        for (uint32_t a = data_begin; a <= data_end; a += 4, v += 1.0f) write_f32(a, v);
        // Distances 0: nothing is near; the alarm limits a little below full health.
        for (uint32_t a : {0x801FD1E8u, 0x801FD1ECu, 0x801FD204u, 0x801FD21Cu, 0x801FD228u, 0x801FD22Cu, 0x801FD23Cu,
                           0x801FD248u, 0x801FD24Cu, 0x801FD250u, 0x801FD258u, 0x801FD260u, 0x801FD268u, 0x801FD270u,
                           0x801FD274u, 0x801FD280u, 0x801FD284u, 0x801FD290u, 0x801FD1C8u, 0x801FD1CCu, 0x801FD238u})
            write_f32(a, 0.0f);
        write_f32(0x801FD20C, 1.0e9f); // label 33 is never farther than this
        write_f32(0x801FD240, 0.5f);
        write_f32(0x801FD244, 0.5f);
        write_u8(mission_area::variant, variant ? 1 : 0);
        team(1, 0, 100, 0, 50);
        team(2, 0, 100, 0, 50);
        player = place(1, 0, 1, 0, 0, player_class);
        l51 = place(2, 51, 2, 5000, 0, 0x20, 3);
        l2 = place(3, 2, 1, 100, 0, 0x20, 3);
        l13 = place(4, 13, 2, -5000, 0, 0x20, 3);
        watched.clear();
        uint32_t k = 10;
        for (uint16_t label : {43, 42, 44, 47, 48, 35, 36, 38, 41, 40})
            watched[label] = place(k, label, 2, 9000.0f + 10.0f * static_cast<float>(k), 0, 0x20, 3), ++k;
        // The three pairs, so that none is replaced unless a test says so.
        pair.clear();
        k = 30;
        for (uint16_t label : {26, 27, 30, 31, 24, 32}) pair[label] = place(k++, label, 2, 7000, 0);
        set_player(player);
    }
};

// After label 2, the player's vehicle decides the wave.
TEST_F(Section9, TheVehiclePicksTheWave) {
    struct Case {
        uint16_t vehicle;
        bool wave_a;
    } cases[] = {{405, true}, {381, true}, {410, true}, {1, false}};
    for (const Case& c : cases) {
        build(false, c.vehicle);
        write_f32(0x801FD23C, 1.0e9f); // near label 2 at once
        write_f32(0x801FD234, 0.5f);   // the wave after the alert
        write_f32(watched[43] + GameObj::hp_ratio, 0.1f);
        create_mission();
        frame(1.0f);
        ASSERT_EQ(field(0x44), 1u) << c.vehicle;
        EXPECT_EQ(field(0xF0), c.wave_a ? 0u : 1u) << c.vehicle;
        frame(2.0f);
        clear_log();
        frame(3.0f);
        const auto spawns = events({"spawn"});
        ASSERT_EQ(spawns.size(), 5u);
        EXPECT_EQ(spawns[2], call_text("spawn", {c.wave_a ? 368u : 369u, 2, 6})) << c.vehicle;
        EXPECT_EQ(events({"spawn_at"}).size(), c.wave_a ? 2u : 0u) << c.vehicle;
        if (c.wave_a) {
            // Three straight moves for one unit in one frame.
            const uint32_t u = field(0xAC0);
            std::vector<std::string> moves;
            for (const auto& e : events({"order3s"}))
                if (e.rfind(call_text("order3s", {u}), 0) == 0) moves.push_back(e);
            EXPECT_EQ(moves, (std::vector<std::string>{call_text("order3s", {u, handle(watched[35]), 1}),
                                                       call_text("order3s", {u, handle(watched[36]), 1}),
                                                       call_text("order3s", {u, handle(watched[38]), 1})}));
        }
    }
}

// The mend: a watched object that is gone raises the alarm; nothing is read through it.
TEST_F(Section9, AWatchedObjectDestroyedAtFullHealthRaisesTheAlarm) {
    write_f32(0x801FD23C, 1.0e9f);
    create_mission();
    frame(1.0f);
    EXPECT_EQ(field(0xEC), 0u); // all watched objects at full health
    destroy(watched[47]);
    frame(2.0f);
    EXPECT_EQ(field(0xEC), 1u);
    EXPECT_EQ(field(0x44), 1u);
}

TEST_F(Section9, R6AndR8ExcludeEachOther) {
    for (bool early : {true, false}) {
        build();
        const uint32_t u29 = place(20, 29, 2, 3000, 0), u28 = place(21, 28, 2, 3100, 0);
        const uint32_t u5 = place(22, 5, 2, 50, 0);
        write_f32(0x801FD1C0, early ? 0.5f : 100.0f); // R6's time
        write_f32(0x801FD1BC, 0.5f);                  // the opening message
        write_f32(0x801FD1E0, 0.5f);                  // then the first joining check
        write_f32(0x801FD1E8, early ? 0.0f : 1.0e9f); // near label 5
        write_f32(0x801FD1F8, 0.5f);                  // R8 after the joining
        create_mission();
        for (float t : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) frame(t);
        const std::vector<std::string> moves = {call_text("order3f", {handle(u29), 1, 1}),
                                                call_text("order3f", {handle(u28), 1, 1})};
        const std::vector<std::string> attacks = {call_text("order4", {handle(u29), handle(player), 1}),
                                                  call_text("order4", {handle(u28), handle(player), 1})};
        std::vector<std::string> got_moves, got_attacks;
        for (const auto& e : events({"order3f"}))
            if (e == moves[0] || e == moves[1]) got_moves.push_back(e);
        for (const auto& e : events({"order4"}))
            if (e == attacks[0] || e == attacks[1]) got_attacks.push_back(e);
        EXPECT_EQ(got_moves, early ? moves : std::vector<std::string>{}) << early;
        EXPECT_EQ(got_attacks, early ? std::vector<std::string>{} : attacks) << early;
        EXPECT_EQ(field(0x68), early ? 0u : 1u);
        (void)u5;
    }
}

// A pair both gone comes back at label 13: class 381, or 405 once a fleeing unit got there.
TEST_F(Section9, ALostPairComesBack) {
    for (bool escaped : {false, true}) {
        build();
        create_mission();
        frame(1.0f);
        if (escaped) set_field(0xD8, 1);
        kill(pair[26]);
        kill(pair[27]);
        clear_log();
        frame(2.0f);
        const uint32_t cls = escaped ? 405 : 381;
        EXPECT_EQ(events({"spawn_at"}), (std::vector<std::string>{call_text("spawn_at", {cls, 2, handle(l13)}),
                                                                  call_text("spawn_at", {cls, 2, handle(l13)})}))
            << escaped;
        EXPECT_NE(field(0xD38), 0u);
    }
}

TEST_F(Section9, TheProductionUnitsLosses) {
    struct Case {
        bool variant, lose82;
        uint16_t message;
        uint32_t delay;
    } cases[] = {{false, true, 286, 0x801FD294}, {false, false, 284, 0x801FD29C}, {true, false, 430, 0x801FD298}};
    for (const Case& c : cases) {
        build(c.variant);
        write_f32(0x801FD28C, 0.5f); // the second phase after label 51
        create_mission();
        frame(1.0f);
        destroy(l51);
        frame(2.0f);
        EXPECT_TRUE(has(events({"message"}), call_text("message", {c.variant ? 549u : 543u})));
        frame(3.0f);
        ASSERT_EQ(field(0xAC), 1u);
        box_idle = false;
        clear_log();
        kill(resolve_field(c.lose82 ? 0xAA8 : 0xAA4));
        frame(4.0f);
        if (c.lose82) {
            EXPECT_EQ(read_u16(mission::result_message), c.message);
        } else {
            EXPECT_EQ(read_u8(Session::mission_result), 0);
            EXPECT_TRUE(has(events({"message"}), call_text("message", {541})));
            EXPECT_TRUE(has(events({"objective"}), call_text("objective", {391, 0xFF0000})));
            box_idle = true;
            frame(5.0f);
            EXPECT_EQ(read_u16(mission::result_message), c.message);
        }
        EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time),
                        static_cast<float>((c.lose82 ? 4.0f : 5.0f) + read_f32(c.delay)));
        box_idle = true;
    }
}

TEST_F(Section9, TheWinByTheVariantByte) {
    for (bool variant : {false, true}) {
        build(variant);
        write_f32(0x801FD28C, 0.5f);
        create_mission();
        frame(1.0f);
        destroy(l51);
        frame(2.0f);
        frame(3.0f);
        destroy(l13);
        frame(4.0f); // the win met: 542 queued
        frame(5.0f); // 542 shown
        EXPECT_EQ(read_u16(mission::result_message), variant ? 431 : 287);
        EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time),
                        static_cast<float>(5.0f + read_f32(variant ? 0x801FD2A0 : 0x801FD2A4)));
    }
}

TEST_F(Section9, WithoutPath7NoAlertByPath7) {
    for (bool with_path : {false, true}) {
        build();
        if (with_path) make_path(7, {{0.0f, 0.0f}, {100.0f, 0.0f}});
        write_f32(0x801FD1C4, 0.5f);  // the first path-7 check
        write_f32(0x801FD228, 10.0f); // near its first point
        write_f32(0x801FD248, 10.0f);
        write_f32(0x801FD24C, 10.0f);
        create_mission();
        frame(1.0f);
        frame(2.0f);
        EXPECT_EQ(field(0x44), with_path ? 1u : 0u) << with_path;
        EXPECT_EQ(has(events({"message"}), call_text("message", {540})), with_path);
    }
}

TEST_F(Section9, AMissingLabel33PassesTheFartherThanTest) {
    place(22, 5, 2, 50, 0);
    write_f32(0x801FD1BC, 0.5f);   // the opening message
    write_f32(0x801FD1E0, 0.5f);   // then the joining check
    write_f32(0x801FD1E8, 1.0e9f); // joined at the first check
    write_f32(0x801FD1F0, 0.5f);   // then the count check
    write_f32(0x801FD20C, 1.0e5f); // below the large distance of a missing object
    create_mission();
    frame(1.0f);
    frame(2.0f);
    frame(3.0f);
    ASSERT_EQ(field(0x68), 1u);
    frame(4.0f);
    EXPECT_TRUE(has(events({"message"}), call_text("message", {532})));
    EXPECT_EQ(field(0x78), 1u);
}

// The variant's object-created work: posts for four class-124 units, two class-64 slots.
TEST_F(Section9, VariantNewUnits) {
    build(true);
    create_mission();
    frame(1.0f);
    clear_log();
    std::vector<uint32_t> h124;
    for (uint32_t i = 0; i < 5; ++i) h124.push_back(created(124, 40 + i));
    std::vector<std::string> want;
    const uint32_t posts[] = {0x801FD168, 0x801FD174, 0x801FD180, 0x801FD18C};
    for (int i = 0; i < 4; ++i)
        want.push_back(call_text("point_order", {mission_obj::slot_address(40 + i), 3, read_u32(posts[i]),
                                                 read_u32(posts[i] + 4), read_u32(posts[i] + 8), 0}));
    EXPECT_EQ(events({"point_order"}), want);
    EXPECT_EQ(field(0x1498), 5u);
    const uint32_t a = created(64, 50), b = created(64, 51), c = created(64, 52);
    EXPECT_EQ(field(0xDB4), a);
    EXPECT_EQ(field(0xDB8), b);
    for (uint32_t off = 0x34; off < 0x14D8; off += 4) EXPECT_NE(field(off), c) << off;
    EXPECT_EQ(field(0x149C), 3u);
    // With three, the escort loss no longer applies.
    set_field(0xAC, 1);
    set_field(0xAA4, handle(place(60, 0, 1, 0, 0, 101)));
    set_field(0xAA8, handle(place(61, 0, 1, 0, 0, 82)));
    kill(mission_obj::slot_address(50));
    frame(2.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    set_field(0x149C, 2);
    frame(3.0f);
    EXPECT_EQ(read_u16(mission::result_message), 285);
}

TEST_F(Section9, ADirtyHeapTracesTheSame) {
    std::vector<std::string> traces[2];
    for (int dirty = 0; dirty < 2; ++dirty) {
        build(false, 1, dirty != 0);
        write_f32(0x801FD1BC, 0.5f);
        create_mission();
        for (float t : {1.0f, 2.0f, 3.0f}) frame(t);
        traces[dirty] = log;
    }
    EXPECT_TRUE(same_events(traces[1], traces[0]));
}

} // namespace
