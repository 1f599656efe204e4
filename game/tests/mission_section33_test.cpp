// The section-33 mission: three waves around the anchor.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

class Section33 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, anchor = 0, player = 0;

    void SetUp() override { fresh(); }
    void fresh() {
        reset_world();
        load_section(33);
        write_f32(0x801FD158, 1000.0f); // stray distance
        write_f32(0x801FD15C, 50.0f);
        write_f32(0x801FD164, 60.0f);
        write_f32(0x801FD16C, 70.0f);
        write_f32(0x801FD160, 10.0f);
        write_f32(0x801FD168, 20.0f);
        write_f32(0x801FD170, 30.0f);
        write_f32(0x801FD174, 5.0f);
        make_path(1, {{0.0f, 0.0f}, {1.0f, 1.0f}});
        // Wave units appear at the origin, far from the anchor.
        anchor = place(1, 2, 1, 5000.0f, 0.0f);
        player = place(2, 0, 1, 5100.0f, 0.0f);
        write_f32(player + GameObj::ammo_ratio, 1.0f);
        set_player(player);
        m = create_mission();
        frame(1.0f);
    }
    std::vector<std::string> msgs() { return events({"message"}); }
    static std::string msg(uint32_t id) { return text("message", {id}); }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    uint32_t wave_obj(uint32_t i) { return mission_test::resolved(field(0x7C + 4 * i)); }
    // The current wave unit at the anchor, the box idle: its wave starts.
    // At the anchor once the waiting message has been shown.
    void arrive(uint32_t i, float t) {
        move(wave_obj(i), 5001.0f, 0.0f);
        messages_shown();
        frame(t);
    }
};

TEST_F(Section33, StreamReadAndSetUp) {
    reset_world();
    load_section(33);
    make_path(1, {{0.0f, 0.0f}});
    anchor = place(1, 2, 1, 5000.0f, 0.0f);
    set_player(place(2, 0, 1, 5000.0f, 0.0f));
    dirty_heap = true;
    m = create_mission();
    for (uint32_t off = 0x34; off <= 0x58; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    clear_log();
    frame(1.0f);
    EXPECT_EQ(field(0x78), handle(anchor));
    EXPECT_EQ(field(0x38), 1u);
    ASSERT_NE(field(0x7C), 0u);
    EXPECT_TRUE(same_events(events({"message", "spawn", "order3to"}),
                            {msg(0x212), text("spawn", {0x1BF, 1, 1}), text("order3to", {field(0x7C), handle(anchor), 1})}));
    EXPECT_EQ(field(0x9C), 0xFFFFFFFFu);
    // The twin zeroes the same words, no base read.
    for (uint32_t off = 0x34; off <= 0x5C; off += 4) write_u32(m + off, 7);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FD9F4u, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    for (uint32_t off = 0x34; off <= 0x58; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_EQ(field(0x5C), 7u);
}

// Every frame: +0x40 with 10000 on the anchor and the player, and on the
// started wave unit; +0x50 with 100 on the player in waves 1 and 2 only.
TEST_F(Section33, VirtualCallsByWave) {
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"slot8", "slot10"}), {text("slot8", {anchor, 0x2710}), text("slot8", {player, 0x2710})}));
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t u = wave_obj(i);
        ASSERT_NE(u, 0u) << i;
        arrive(i, 3.0f + 10.0f * i);
        clear_log();
        frame(4.0f + 10.0f * i);
        std::vector<std::string> want = {text("slot8", {anchor, 0x2710}), text("slot8", {player, 0x2710})};
        if (i < 2) want.push_back(text("slot10", {player, 0x64}));
        want.push_back(text("slot8", {u, 0x2710}));
        EXPECT_TRUE(same_events(events({"slot8", "slot10"}), want)) << i;
        if (i < 2) {
            destroy(u);
            frame(5.0f + 10.0f * i);
        }
    }
}

// A wave unit destroyed before its wave starts loses; after, it brings the next.
TEST_F(Section33, WaveUnitDestroyedEarlyLosesLateBringsTheNext) {
    for (uint32_t wave = 0; wave < 3; ++wave) {
        fresh();
        for (uint32_t i = 0; i < wave; ++i) {
            arrive(i, 2.0f + i);
            destroy(wave_obj(i));
            frame(2.5f + i);
        }
        ASSERT_EQ(field(0x38 + 4 * wave), 1u) << wave;
        destroy(wave_obj(wave));
        clear_log();
        frame(9.0f);
        EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1C6, bits(9.0f)})}) << wave;
        EXPECT_EQ(field(0x54), 1u);
        clear_log();
        frame(9.5f);
        EXPECT_TRUE(ends().empty()) << "every end goes through +0x54";
    }
    // After the start: the next wave, with 0x214 and a new unit sent to the anchor.
    fresh();
    arrive(0, 2.0f);
    const uint32_t first = field(0x7C);
    destroy(wave_obj(0));
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(ends().empty());
    EXPECT_EQ(field(0x38), 0u);
    EXPECT_EQ(field(0x3C), 1u);
    EXPECT_EQ(field(0x44), 0u);
    ASSERT_NE(field(0x80), 0u);
    EXPECT_NE(field(0x80), first);
    EXPECT_TRUE(same_events(events({"message", "spawn", "order3to"}),
                            {msg(0x214), text("spawn", {0x1BF, 1, 1}), text("order3to", {field(0x80), handle(anchor), 1})}));
}

// The arrival waits for an idle box.
TEST_F(Section33, ArrivalWaitsForAnIdleBox) {
    box_idle = false;
    move(wave_obj(0), 5001.0f, 0.0f);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x48), 0u);
    EXPECT_TRUE(msgs().empty());
    box_idle = true;
    clear_log();
    frame(3.0f);
    EXPECT_EQ(field(0x48), 1u);
    EXPECT_EQ(field(0x44), 1u);
    EXPECT_TRUE(same_events(events({"message", "order2"}), {msg(0x213), text("order2", {field(0x7C), 1})}));
    EXPECT_F32_BITS(field_f32(0x64), static_cast<float>(3.0f + 10.0f));
}

// Waves 2 and 3 turn on the player: order 4 and team 2.
TEST_F(Section33, LaterWavesTurnOnThePlayer) {
    arrive(0, 2.0f);
    destroy(wave_obj(0));
    frame(3.0f);
    const uint32_t u = wave_obj(1);
    ASSERT_NE(u, 0u);
    move(u, 5001.0f, 0.0f);
    messages_shown(); // 0x214 over
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(same_events(events({"order4", "message", "set_team"}),
                            {text("order4", {handle(u), handle(player), 1}), msg(0x215), text("set_team", {u, 2})}));
    EXPECT_EQ(field(0x4C), 1u);
    EXPECT_F32_BITS(field_f32(0x64), static_cast<float>(4.0f + 20.0f));
    // Its time runs out: lost.
    clear_log();
    frame(24.0f);
    EXPECT_TRUE(ends().empty()) << "strictly after";
    frame(24.5f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1C5, bits(24.5f)})});
}

// Straying too far loses in every wave (and before the first arrives).
TEST_F(Section33, StrayingLosesInEveryWave) {
    for (uint32_t wave = 0; wave < 3; ++wave) {
        fresh();
        for (uint32_t i = 0; i < wave; ++i) {
            arrive(i, 2.0f + i);
            destroy(wave_obj(i));
            frame(2.5f + i);
        }
        move(player, 5999.0f, 0.0f);
        clear_log();
        frame(6.0f);
        EXPECT_TRUE(ends().empty()) << wave;
        move(player, 6000.5f, 0.0f);
        frame(7.0f);
        EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1C4, bits(7.0f)})}) << wave;
    }
}

// The third wave: the player's ammunition at 0 starts a grace time; ammunition
// again before it ends stops it, and the next 0 starts it afresh.
TEST_F(Section33, ThirdWaveGraceAndWin) {
    for (uint32_t i = 0; i < 2; ++i) {
        arrive(i, 2.0f + i);
        destroy(wave_obj(i));
        frame(2.5f + i);
    }
    arrive(2, 5.0f);
    ASSERT_EQ(field(0x50), 1u);
    write_f32(player + GameObj::ammo_ratio, 0.0f);
    frame(6.0f);
    EXPECT_EQ(field(0x58), 1u);
    EXPECT_F32_BITS(field_f32(0x68), static_cast<float>(6.0f + 5.0f));
    // One frame at 0, then full again: the grace passes without a loss.
    write_f32(player + GameObj::ammo_ratio, 1.0f);
    clear_log();
    for (float t : {7.0f, 11.0f, 11.5f, 18.0f}) frame(t);
    EXPECT_TRUE(ends().empty());
    // Empty again: a new grace from now.
    write_f32(player + GameObj::ammo_ratio, 0.0f);
    frame(20.0f);
    EXPECT_F32_BITS(field_f32(0x68), static_cast<float>(20.0f + 5.0f));
    frame(25.0f);
    EXPECT_TRUE(ends().empty()) << "strictly after";
    frame(25.5f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1C7, bits(25.5f)})});
    // The win, on another run.
    fresh();
    for (uint32_t i = 0; i < 2; ++i) {
        arrive(i, 2.0f + i);
        destroy(wave_obj(i));
        frame(2.5f + i);
    }
    arrive(2, 5.0f);
    destroy(wave_obj(2));
    clear_log();
    frame(6.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0x1C8, bits(6.0f)})});
}

// Anchor or player gone: their calls are left out; the distance then counts as far.
TEST_F(Section33, MissingPlayerIsFarAway) {
    set_player(0);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"slot8"}), {text("slot8", {anchor, 0x2710})}));
    // The script's loss; then the frame's player-gone step calls lost too, as
    // the recording stand-in of the routine declares nothing.
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x1C4, bits(2.0f)}), text("lost", {392, bits(2.0f + read_f32(mission::player_gone_delay))})}));
}

} // namespace
