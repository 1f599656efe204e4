// The mission of section 5 in a small world: the defence, the escort, the
// closing sequence and the endings.
#include <algorithm>

#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;

constexpr uint32_t data_begin = 0x801FD158, data_end = 0x801FD268;

class Section5 : public MissionWorld {
protected:
    uint32_t player = 0, builder = 0, structure = 0, l14 = 0, l26 = 0, l27 = 0, l24 = 0;
    void SetUp() override { build(); }
    void build(bool flag = false, bool with_structure = true, bool dirty = false) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        dirty_heap = dirty;
        load_section(5);
        // Every constant distinct and far in the future unless a test needs it sooner.
        float v = 1000.0f;
        for (uint32_t a = data_begin; a <= data_end; a += 4, v += 1.0f) write_f32(a, v);
        for (uint32_t a : {0x801FD15Cu, 0x801FD168u, 0x801FD174u, 0x801FD180u}) // points A to D
            for (uint32_t i = 0; i < 3; ++i) write_f32(a + 4 * i, static_cast<float>(a - data_begin + i));
        write_f32(0x801FD198, 1.0f); // the end-of-defence count, flag set
        write_f32(0x801FD1A8, 1.0f); // the same, flag clear
        write_f32(0x801FD1D8, 1.0f); // and its period
        write_f32(0x801FD1DC, 300.0f);
        write_f32(0x801FD1F4, 50.0f); // escorts at label 24
        write_f32(0x801FD1F8, 50.0f); // the player at label 24
        write_f32(0x801FD20C, 50.0f);
        write_f32(0x801FD208, 0.0f); // no late waves
        write_u8(mission_area::variant, flag ? 1 : 0);
        team(1, 0, 100, 0, 20);
        team(2, 0, 100, 0, 20);
        player = place(1, 0, 1, 0, 0);
        builder = place(2, 12, 1, 100, 0);
        if (with_structure) {
            structure = place(3, 17, 1, 0, 100, 0x20, 3); // a building: alive while it resolves
            write_u32(structure + GameObj::hp_max, 1000);
        }
        l14 = place(4, 14, 1, 500, 0, 0x20, 3);
        l26 = place(5, 26, 2, 3000, 0);
        l27 = place(6, 27, 2, 3100, 0);
        l24 = place(7, 24, 1, -2000, 0, 0x20, 3);
        set_player(player);
    }
    float k(uint32_t a) { return read_f32(a); }
    // Defence over and the first cinematic skipped: the escorts are out.
    void to_escort() {
        create_mission();
        frame(1.0f);
        frame(2.5f); // the count finds no attackers
        ASSERT_EQ(field(0x6C), 1u);
        cinematic_over = true;
        frame(3.0f);
        cinematic_over = false;
        ASSERT_EQ(field(0xC0), 1u);
        ASSERT_EQ(field(0xC4), 1u);
    }
    // The escorts and then the player at label 24: the closing sequence starts.
    void to_closing() {
        to_escort();
        move(resolve_field(0x2EC), -2000, 10);
        move(resolve_field(0x2F0), -2000, -10);
        frame(4.0f);
        ASSERT_EQ(field(0x70), 1u);
        move(player, -2010, 0);
        frame(5.0f);
        ASSERT_EQ(field(0xF4), 1u);
    }
};

TEST_F(Section5, TheFirstFrame) {
    create_mission();
    frame(1.0f);
    const uint32_t hs = handle(structure);
    EXPECT_TRUE(same_events(events({"set_scrap", "set_pilots", "slot9", "slot8", "message", "order4", "highlight",
                                    "marker", "order3"}),
                            {call_text("set_scrap", {1, 8}), call_text("set_pilots", {1, 10}),
                             call_text("highlight", {hs}), call_text("marker", {hs, 306}),
                             call_text("slot9", {structure, 2000}), call_text("slot8", {structure, 1000}),
                             call_text("highlight", {handle(l14)}), call_text("marker", {handle(l14), 123}),
                             call_text("order3", {handle(builder), 10, 1}), call_text("message", {537}),
                             call_text("order4", {handle(l26), hs, 1}), call_text("order4", {handle(l27), hs, 1})}));
    EXPECT_EQ(scrap(1), 8);
    EXPECT_EQ(events({"objective"}), (std::vector<std::string>{call_text("objective", {358, 0xFFFFFF})}));
    EXPECT_EQ(field(0x57C), 0xFFFFFFFFu); // the opening message's result
    EXPECT_EQ(field(0x570), 4000u);
}

// The mend: a level without the structure sets no hit points.
TEST_F(Section5, NoStructureNoHitPoints) {
    build(false, false);
    create_mission();
    frame(1.0f);
    EXPECT_TRUE(events({"slot9", "slot8"}).empty());
    EXPECT_EQ(field(0x64), 1u);
}

TEST_F(Section5, WaveAndReinforcementTimesByTheFlag) {
    struct Case {
        bool flag;
        uint32_t b, c, d;
    } cases[] = {{true, 0x801FD190, 0x801FD194, 0x801FD198}, {false, 0x801FD1A0, 0x801FD1A4, 0x801FD1A8}};
    for (const Case& c : cases) {
        build(c.flag);
        create_mission();
        frame(1.0f);
        EXPECT_F32_BITS(field_f32(0x20C), 1.0f + k(c.b)) << c.flag;
        EXPECT_F32_BITS(field_f32(0x210), 1.0f + k(c.c)) << c.flag;
        EXPECT_F32_BITS(field_f32(0x228), 1.0f + k(c.c)) << c.flag;
        EXPECT_F32_BITS(field_f32(0x204), 1.0f + k(c.d)) << c.flag;
        EXPECT_F32_BITS(field_f32(0x1EC), 1.0f + k(0x801FD1AC)) << c.flag;
        EXPECT_F32_BITS(field_f32(0x240), 1.0f + k(0x801FD1B0)) << c.flag;
    }
}

TEST_F(Section5, TheResetTimesLabelsAndCounters) {
    write_f32(data_begin, 77.0f);
    create_mission();
    for (uint32_t off = 0x1F4; off <= 0x218; off += 4) EXPECT_F32_BITS(field_f32(off), 77.0f) << off;
    for (uint32_t off = 0x224; off <= 0x248; off += 4) EXPECT_F32_BITS(field_f32(off), 77.0f) << off;
    EXPECT_EQ(field(0x2B8), handle(builder));
    EXPECT_EQ(field(0x378), handle(structure));
    EXPECT_EQ(field(0x37C), handle(l14));
    EXPECT_EQ(field(0x370), handle(l24));
    EXPECT_EQ(field(0x2C8), 0u); // no label 28 here
    EXPECT_EQ(field(0x574), 1u);
    EXPECT_EQ(field(0x578), 1u);
}

TEST_F(Section5, TheHandlerFillsItsSlotsInOrder) {
    for (bool flag : {false, true}) {
        build(flag);
        create_mission();
        clear_log();
        uint32_t k = 20;
        const uint32_t first72 = created(0x72, k++);
        std::vector<uint32_t> h7c;
        for (int i = 0; i < 11; ++i) h7c.push_back(created(0x7C, k++));
        std::vector<uint32_t> h72;
        for (int i = 0; i < 4; ++i) h72.push_back(created(0x72, k++));
        created(0x33, k++); // another class: not recorded
        EXPECT_EQ(field(0x2D0), first72) << flag;
        const uint32_t slots7c[] = {0x3E8, 0x3EC, 0x3F0, 0x3F4, 0x3F8, 0x3FC, 0x400, 0x404, 0x408, 0x40C};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(field(slots7c[i]), h7c[i]) << flag << " " << i;
        EXPECT_EQ(field(0x2D4), h72[0]) << flag;
        EXPECT_EQ(field(0x2D8), h72[1]) << flag;
        EXPECT_EQ(field(0x2DC), h72[2]) << flag;
        // The eleventh 0x7C and the fifth 0x72 are dropped.
        for (uint32_t off = 0x34; off < 0x59C; off += 4) {
            EXPECT_NE(field(off), h7c[10]) << off;
            EXPECT_NE(field(off), h72[3]) << off;
        }
        // With the flag, the first four 0x7C go to points A to D.
        std::vector<std::string> want;
        if (flag) {
            const uint32_t points[] = {0x801FD15C, 0x801FD168, 0x801FD174, 0x801FD180};
            for (int i = 0; i < 4; ++i)
                want.push_back(call_text("point_order", {mission_obj::slot_address(h7c[i] & 0x1FF), 3, read_u32(points[i]),
                                                         read_u32(points[i] + 4), read_u32(points[i] + 8), 0}));
        }
        EXPECT_TRUE(same_events(events({"point_order"}), want)) << flag;
    }
}

// A slot holding a handle keeps it even when its object is gone.
TEST_F(Section5, AHeldSlotIsNotReused) {
    create_mission();
    write_u32(mission() + 0x3E8, 0x12345);
    const uint32_t h = created(0x7C, 30);
    EXPECT_EQ(field(0x3E8), 0x12345u);
    EXPECT_EQ(field(0x3EC), h);
}

TEST_F(Section5, BothFirstAttackersKilledOnOneFrame) {
    write_f32(0x801FD1BC, 5.0f);
    create_mission();
    frame(1.0f);
    kill(l26);
    kill(l27);
    clear_log();
    frame(2.0f);
    // Label 27's retreat is ordered though it is gone; the retreat timer starts.
    EXPECT_EQ(events({"order3c"}), (std::vector<std::string>{call_text("order3c", {handle(l27), 4, 1})}));
    EXPECT_EQ(field(0x7C), 1u);
    EXPECT_F32_BITS(field_f32(0x200), 2.0f + 5.0f);
    frame(7.5f);
    const auto messages = events({"message"});
    EXPECT_NE(std::find(messages.begin(), messages.end(), call_text("message", {538})), messages.end());
    EXPECT_EQ(field(0x80), 1u);
}

// With the flag: the builder's watchdog and its production.
TEST_F(Section5, TheAutomaticBuilder) {
    for (bool flag : {true, false}) {
        build(flag);
        write_f32(0x801FD1C0, 1.0f);
        create_mission();
        frame(1.0f);
        kill(l27);
        frame(2.0f);
        frame(3.5f); // the retreat message
        ASSERT_EQ(field(0x80), 1u);
        EXPECT_EQ(events({"bare_order"}).size(), flag ? 1u : 0u);
        write_u32(builder + GameObj::pending_command, 0);
        clear_log();
        float t = 4.0f;
        for (int i = 0; i < 60; ++i) frame(t += 0.01f);
        EXPECT_TRUE(events({"bare_order"}).empty());
        EXPECT_EQ(field(0x580), flag ? 60u : 0u);
        frame(t += 0.01f);
        EXPECT_EQ(events({"bare_order"}), flag ? std::vector<std::string>{call_text("bare_order", {builder, 0x10})}
                                               : std::vector<std::string>{});
        // Busy producing: the watchdog starts again.
        write_u32(builder + GameObj::pending_command, 0);
        write_u32(builder + GameObj::quiet_feedback, 1);
        frame(t += 0.01f);
        EXPECT_EQ(field(0x580), 0u);
        // Ready: a build order once team 1 has 6 scrap.
        slot28[builder] = 1;
        clear_log();
        write_u32(TeamRec::of(1) + TeamRec::scrap, 5);
        frame(t += 0.01f);
        EXPECT_TRUE(events({"build"}).empty());
        write_u32(TeamRec::of(1) + TeamRec::scrap, 6);
        frame(t += 0.01f);
        EXPECT_EQ(events({"build"}), flag ? std::vector<std::string>{call_text("build", {handle(builder), 0x7C, 1})}
                                          : std::vector<std::string>{});
        // Building with its set-up done, the second readiness answer decides.
        slot28[builder] = 2;
        write_u32(builder + GameObj::building, 0x80470000);
        write_u32(builder + GameObj::set_up, 1);
        clear_log();
        frame(t += 0.01f);
        EXPECT_EQ(events({"build"}).size(), flag ? 1u : 0u);
        write_u32(builder + GameObj::set_up, 0);
        clear_log();
        frame(t += 0.01f);
        EXPECT_TRUE(events({"build"}).empty());
    }
}

TEST_F(Section5, TheDefenceEndsOnlyWithoutBothAttackerClassesNearThePlayer) {
    const uint32_t a = place(20, 0, 2, 50, 0, 0x195);
    const uint32_t b = place(21, 0, 2, 0, 50, 0x17D);
    place(22, 0, 2, 10, 10, 0x175); // another class
    place(23, 0, 1, 20, 0, 0x195);  // another team
    place(24, 0, 2, 900, 0, 0x195); // out of range
    create_mission();
    frame(1.0f);
    frame(2.5f);
    EXPECT_EQ(field(0x6C), 0u);
    EXPECT_EQ(field(0x574), 1u);
    EXPECT_EQ(field(0x578), 1u);
    destroy(a);
    frame(3.6f);
    EXPECT_EQ(field(0x6C), 0u);
    EXPECT_EQ(field(0x574), 0u);
    destroy(b);
    clear_log();
    frame(4.7f);
    EXPECT_EQ(field(0x6C), 1u);
    EXPECT_EQ(events({"message"}).front(), call_text("message", {533}));
    EXPECT_EQ(events({"cine_start"}).size(), 1u); // the first cinematic begins on the same frame
}

TEST_F(Section5, TheFirstCinematicEndsOnASkipOrOnItsTime) {
    for (bool skip : {true, false}) {
        build();
        write_f32(0x801FD1E0, 4.0f); // its length
        create_mission();
        frame(1.0f);
        frame(2.5f);
        ASSERT_EQ(field(0xBC), 1u);
        EXPECT_EQ(events({"shot"}).size(), 1u);
        clear_log();
        frame(3.0f);
        EXPECT_TRUE(events({"cine_end"}).empty());
        EXPECT_EQ(events({"shot"}).size(), 1u); // the shot goes on every frame
        cinematic_over = skip;
        frame(skip ? 3.5f : 6.6f);
        EXPECT_EQ(events({"cine_end"}).size(), 1u) << skip;
        EXPECT_EQ(field(0xC0), 1u) << skip;
        EXPECT_NE(field(0x2EC), 0u);
        EXPECT_NE(field(0x2F0), 0u);
        // The cinematic's units are removed right after; the two extra ones never came.
        EXPECT_EQ(events({"remove"}).size(), 9u) << skip;
        EXPECT_EQ(field(0xC4), 1u);
        cinematic_over = false;
    }
}

TEST_F(Section5, TheShotParameterFallsBy15EachFrame) {
    to_closing();
    EXPECT_EQ(field(0x570), 4000u - 15u);
    for (int i = 1; i <= 5; ++i) {
        frame(5.0f + 0.1f * static_cast<float>(i));
        EXPECT_EQ(field(0x570), 4000u - 15u * static_cast<uint32_t>(i + 1));
    }
    EXPECT_EQ(events({"shot"}).back(), call_text("shot", {9, 4000 - 15 * 5, 3500, 0}));
}

TEST_F(Section5, OnlyTheFirstObjectLossIsReported) {
    struct Case {
        bool flag, four;
        uint16_t message;
    } cases[] = {{false, false, 253}, {true, false, 424}, {false, true, 254}, {true, true, 254}};
    for (const Case& c : cases) {
        build(c.flag);
        if (c.four)
            for (uint32_t i = 0; i < 4; ++i) place(30 + i, 0, 1, 10.0f * static_cast<float>(i), 100, 0x7C);
        write_f32(0x801FD1B0, 0.5f); // the first count of defences
        place(29, 0, 2, 10, 0, 0x195); // an attacker near the player holds the defence phase open
        create_mission();
        frame(1.0f);
        frame(2.0f);
        EXPECT_EQ(field(0xF8), c.four ? 1u : 0u);
        box_idle = false;
        destroy(structure);
        frame(2.1f);
        EXPECT_EQ(events({"message"}).back(), call_text("message", {530}));
        EXPECT_EQ(field(0x88), 1u);
        EXPECT_EQ(read_u8(Session::mission_result), 0); // +0x584 holds the queued result: wait for the box
        destroy(l14);
        frame(2.2f);
        box_idle = true;
        frame(2.3f);
        EXPECT_EQ(read_u16(mission::result_message), c.message) << c.flag << c.four;
        EXPECT_EQ(read_u8(Session::mission_result), 2);
        // The loss of label 14 was noticed but not reported.
        EXPECT_EQ(field(0x8C), 1u);
        frame(2.4f);
        EXPECT_EQ(read_u16(mission::result_message), c.message);
    }
}

TEST_F(Section5, AnEscortLostOnlyFailsBeforeBothArrived) {
    for (bool arrived : {false, true}) {
        build();
        to_escort();
        if (arrived) {
            move(resolve_field(0x2EC), -2000, 10);
            move(resolve_field(0x2F0), -2000, -10);
            frame(4.0f);
            ASSERT_EQ(field(0x70), 1u);
        }
        kill(resolve_field(0x2F0));
        clear_log();
        frame(4.5f);
        EXPECT_EQ(field(0x90), arrived ? 0u : 1u);
        frame(4.75f); // 532 shown
        EXPECT_EQ(read_u8(Session::mission_result), arrived ? 0 : 2) << arrived;
        if (!arrived) {
            EXPECT_EQ(read_u16(mission::result_message), 256);
        }
    }
}

// The whole mission to the win; label 24 lost afterwards changes nothing.
TEST_F(Section5, TheWinAndALaterLossOfLabel24) {
    write_f32(0x801FD214, 1.0f); // the shot on path 30
    write_f32(0x801FD244, 1.0f); // after the closing messages
    write_f32(0x801FD24C, 9.0f);
    to_closing();
    EXPECT_EQ(events({"message"}).back(), call_text("message", {543}));
    // The closing messages play: the win time waits for them.
    EXPECT_EQ(field(0x10C), 0u);
    frame(5.5f);
    EXPECT_EQ(field(0x10C), 1u);
    EXPECT_F32_BITS(field_f32(0x224), 5.5f + 1.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    frame(6.6f);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 259);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), 6.6f + 9.0f);
    destroy(l24);
    frame(6.7f);
    EXPECT_EQ(read_u16(mission::result_message), 259);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), 6.6f + 9.0f);
}

// With the attacker +0x3A8 gone the destruction never starts, the win still comes.
TEST_F(Section5, WithoutTheLeadAttackerTheWinStillComes) {
    write_f32(0x801FD214, 1.0f);
    write_f32(0x801FD21C, 100.0f);
    write_f32(0x801FD220, 5000.0f); // near label 2 at any distance a live attacker has
    to_closing();
    destroy(resolve_field(0x3A8));
    float t = 5.0f;
    for (int i = 0; i < 20; ++i) frame(t += 0.5f);
    EXPECT_EQ(field(0xD0), 1u);
    EXPECT_EQ(field(0xD4), 0u);
    EXPECT_TRUE(events({"damage"}).empty());
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    cinematic_over = true;
    frame(t += 0.5f);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 259);
}

// The destruction steps with the lead attacker at its goals.
TEST_F(Section5, TheClosingDestruction) {
    write_f32(0x801FD214, 1.0f);
    write_f32(0x801FD21C, 100.0f);
    write_f32(0x801FD220, 5000.0f);
    write_f32(0x801FD224, 1.0f);
    write_f32(0x801FD22C, 1.0f);
    write_f32(0x801FD230, 100.0f);
    write_f32(0x801FD234, 5000.0f);
    write_f32(0x801FD23C, 1.0f);
    const uint32_t l19 = place(40, 19, 1, 0, 0, 0x20, 3), l18 = place(41, 18, 1, 0, 0, 0x20, 3);
    const uint32_t l13 = place(42, 13, 1, 0, 0, 0x20, 3);
    place(43, 2, 1, 0, 0, 0x20, 3);
    to_closing();
    float t = 5.0f;
    for (int i = 0; i < 12; ++i) frame(t += 0.5f);
    EXPECT_EQ(field(0xE8), 1u);
    EXPECT_TRUE(same_events(events({"damage"}),
                            {call_text("damage", {handle(l14), 20000}), call_text("damage", {handle(structure), 25000}),
                             call_text("damage", {handle(l18), 20000}), call_text("damage", {handle(l19), 20000})}));
    EXPECT_EQ(events({"spawn_at"}), (std::vector<std::string>{call_text("spawn_at", {0x195, 2, handle(l13)})}));
    EXPECT_NE(field(0x3E4), 0u);
}

// A patterned heap traces the same as a clear one.
TEST_F(Section5, ADirtyHeapTracesTheSame) {
    std::vector<std::string> traces[2];
    for (int dirty = 0; dirty < 2; ++dirty) {
        build(false, true, dirty != 0);
        to_closing();
        traces[dirty] = log;
    }
    EXPECT_TRUE(same_events(traces[1], traces[0]));
}

} // namespace
