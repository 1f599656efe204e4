// The section-39 mission: units A and B to two destinations, with escorts.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

// Level labels of the nine units the settings byte sends at the player, in order.
constexpr uint16_t hunter_labels[9] = {0x13, 0x14, 0x15, 0x16, 0x10, 0x0F, 3, 4, 5};

// Which key objects the level holds.
struct Level {
    bool byte = false, unit_a = true;
};

class Section39 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, a = 0, b = 0, first = 0, second = 0, player = 0;
    std::vector<uint32_t> hunters; // in order; A and B among them

    void SetUp() override { fresh(); }
    // First destination at x 1000, second at x 5000; the units start far from both.
    void fresh(Level l = {}, bool first_frame = true) {
        reset_world();
        load_section(39);
        write_f32(0x801FD158, 50.0f);  // escort trigger radius
        write_f32(0x801FD15C, 20.0f);  // re-target interval
        write_f32(0x801FD160, 100.0f); // first-destination radius
        write_f32(0x801FD164, 30.0f);  // stage-2 length
        for (uint32_t i = 0; i < 6; ++i) write_f32(0x801FD168 + 4 * i, 10.0f + static_cast<float>(i)); // removal
        write_f32(0x801FD180, 100.0f); // second-destination radius
        write_f32(0x801FD18C, 18.0f);
        write_f32(0x801FD208, 19.0f);
        write_u8(mission_area::variant, l.byte ? 1 : 0);
        write_u32(ObjPool::objective_count, 0);
        team(1, 0, 100, 0, 10);
        hunters.clear();
        a = b = 0;
        for (uint32_t i = 0; i < 9; ++i) {
            const uint16_t label = hunter_labels[i];
            if (label == 0x10 && !l.unit_a) {
                hunters.push_back(0);
                continue;
            }
            const float x = label == 0x10 ? -300.0f : label == 0x0F ? -400.0f : -2000.0f - 10.0f * static_cast<float>(i);
            const uint32_t g = place(1 + i, label, label == 0x10 || label == 0x0F ? 1 : 2, x, 0.0f);
            hunters.push_back(g);
            if (label == 0x10) a = g;
            if (label == 0x0F) b = g;
        }
        first = place(20, 0x11, 1, 1000.0f, 0.0f);
        second = place(21, 0x12, 1, 5000.0f, 0.0f);
        player = place(22, 0, 1, -100.0f, 500.0f);
        set_player(player);
        m = create_mission();
        if (first_frame) frame(1.0f);
    }
    // The script's calls, without the base update's frees.
    std::vector<std::string> script_calls() {
        std::vector<std::string> out;
        for (const std::string& s : log)
            if (s.rfind("free ", 0) != 0) out.push_back(s);
        return out;
    }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    std::vector<std::string> texts() { return events({"clear_objectives", "message", "objective", "target"}); }
    uint32_t escort(uint32_t i) { return field(0xFC + 4 * i); }
    // Creates the escorts (the player comes near the first destination) and puts them far off.
    void escorts_made() {
        move(player, 1000.0f, 10.0f);
        frame(2.0f);
        move(player, -100.0f, 500.0f);
        for (uint32_t i = 0; i < 6; ++i) move(mission_test::resolved(escort(i)), 3000.0f, 3000.0f);
    }
    void both_at_first() {
        move(a, 950.0f, 0.0f);
        move(b, 1060.0f, 0.0f);
    }
    void both_at_second() {
        move(a, 4950.0f, 0.0f);
        move(b, 5050.0f, 0.0f);
    }
};

TEST_F(Section39, StreamReadAndTwin) {
    dirty_heap = true;
    fresh({}, false);
    const uint32_t zeroed[] = {0x34, 0x38, 0x50, 0x54, 0x8C, 0x88, 0x178, 0x40, 0x44, 0x48, 0x4C, 0xF8,
                               0x58, 0x5C, 0x60, 0xFC, 0x100, 0x104, 0x108, 0x10C, 0x110, 0x94};
    for (uint32_t off : zeroed) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_EQ(field(0x3C), 1u);
    EXPECT_F32_BITS(field_f32(0x84), 18.0f);
    for (uint32_t off = 0x34; off < 0x180; off += 4) write_u32(m + off, 0x77u);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FDFF4u, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    for (uint32_t off : zeroed) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_EQ(field(0x3C), 1u);
    EXPECT_F32_BITS(field_f32(0x84), 19.0f);
    EXPECT_EQ(field(0x90), 0x77u) << "only the stream read's words";
}

TEST_F(Section39, StartBlockWithAndWithoutTheByte) {
    for (bool byte : {false, true}) {
        Level l;
        l.byte = byte;
        fresh(l, false);
        clear_log();
        frame(1.0f);
        EXPECT_EQ(read_u16(first + GameObj::objective_value), 298u);
        EXPECT_EQ(read_u16(second + GameObj::objective_value), 262u);
        EXPECT_EQ(read_u32(0x801FB630), 3u);
        EXPECT_EQ(field(0xC8), handle(a));
        EXPECT_EQ(field(0xCC), handle(b));
        EXPECT_EQ(field(0xD0), handle(first));
        EXPECT_EQ(field(0xD4), handle(second));
        EXPECT_EQ(field(0xAC), handle(hunters[6]));
        std::vector<std::string> want = {text("set_pilots", {1, 2})};
        if (byte)
            for (uint32_t g : hunters) want.push_back(text("order5", {handle(g), handle(player), 1}));
        want.push_back(text("clear_objectives", {}));
        want.push_back(text("message", {0x212}));
        if (byte) want.push_back(text("target", {handle(first)}));
        want.push_back(text("objective", {byte ? 0x1DAu : 0x1D8u, 0xFFFFFF}));
        EXPECT_TRUE(same_events(script_calls(), want)) << byte;
        // The first frame only notes the player.
        EXPECT_EQ(field(0xF8), byte ? handle(player) : 0u);
    }
}

TEST_F(Section39, ReTargetingOnAPlayerChangeOrTheInterval) {
    Level l;
    l.byte = true;
    fresh(l);
    auto orders = [&] { return events({"order5"}).size(); };
    clear_log();
    frame(2.0f); // the re-target time is still 0
    EXPECT_EQ(orders(), 9u);
    EXPECT_F32_BITS(field_f32(0x94), 22.0f);
    clear_log();
    frame(22.0f);
    EXPECT_EQ(orders(), 0u);
    kill(hunters[0]);
    frame(22.5f);
    EXPECT_EQ(orders(), 8u) << "the dead one is left out";
    const uint32_t p2 = place(23, 0, 1, -100.0f, 600.0f);
    set_player(p2);
    clear_log();
    frame(23.0f);
    ASSERT_EQ(orders(), 8u);
    EXPECT_EQ(events({"order5"})[0], text("order5", {handle(hunters[1]), handle(p2), 1}));
    EXPECT_EQ(field(0xF8), handle(p2));
    // No player: nothing.
    set_player(0);
    clear_log();
    frame(50.0f);
    EXPECT_EQ(orders(), 0u);
}

TEST_F(Section39, EscortsAppearOnceWhenOnlyThePlayerNears) {
    clear_log();
    move(player, 1000.0f, 49.0f);
    const uint32_t k0 = next_slot;
    frame(2.0f);
    std::vector<std::string> want;
    for (uint32_t p = 1; p <= 6; ++p) want.push_back(text("spawn", {0x3B, 1, p}));
    EXPECT_TRUE(same_events(events({"spawn"}), want));
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(escort(i), handle(obj(k0 + i))) << i;
    // Each live escort is healed every frame.
    EXPECT_EQ(events({"slot8"}).size(), 6u);
    EXPECT_EQ(events({"slot8"})[0], text("slot8", {obj(k0), 10000}));
    // Removed or dead escorts are not replaced.
    kill(obj(k0));
    clear_log();
    frame(3.0f);
    frame(4.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    EXPECT_EQ(events({"slot8"}).size(), 10u);
    EXPECT_EQ(escort(0), 0u);
}

TEST_F(Section39, EscortTriggerIsStrictAndUnitBCounts) {
    move(player, 1050.0f, 0.0f); // exactly the radius
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    move(b, 1000.0f, 49.9f);
    frame(3.0f);
    EXPECT_EQ(events({"spawn"}).size(), 6u);
}

TEST_F(Section39, StageTwoWithoutEscortsCompletesAtOnce) {
    both_at_first(); // 50 and 60 away: inside the stage radius, outside the escort radius
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"order3to", "order3s", "remove", "clear_objectives", "message", "objective"}),
                            {text("order3to", {handle(a), handle(first), 1}), text("order3to", {handle(b), handle(first), 1}),
                             text("clear_objectives", {}), text("message", {0x213}),
                             text("objective", {0x1D9, 0xFFFFFF})}));
    EXPECT_EQ(field(0x3C), 0u);
    EXPECT_EQ(field(0x5C), 1u);
    EXPECT_EQ(field(0x60), 1u);
    EXPECT_EQ(field(0x40), 1u);
    EXPECT_EQ(field(0x58), 0u);
    // Escorts made but all dead by then: the same.
    fresh();
    escorts_made();
    for (uint32_t i = 0; i < 6; ++i) kill(mission_test::resolved(escort(i)));
    both_at_first();
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(events({"order3s", "remove", "objective"}), {text("objective", {0x1D9, 0xFFFFFF})}));
    EXPECT_EQ(field(0x40), 1u);
}

TEST_F(Section39, StageTwoEscortsJoinTheirUnitsAndAreRemovedWhenClose) {
    escorts_made();
    both_at_first();
    clear_log();
    frame(3.0f);
    std::vector<std::string> want = {text("order3to", {handle(a), handle(first), 1}),
                                     text("order3to", {handle(b), handle(first), 1})};
    for (uint32_t i = 0; i < 6; ++i) want.push_back(text("order3s", {escort(i), handle(i < 3 ? a : b), 1}));
    EXPECT_TRUE(same_events(events({"order3to", "order3s", "remove"}), want));
    EXPECT_F32_BITS(field_f32(0x90), 33.0f);
    // Escort 2 at its removal distance (11) from A: kept; escort 5 just inside its own (14) from B: removed.
    const uint32_t e2 = mission_test::resolved(escort(1)), e5 = mission_test::resolved(escort(4));
    move(e2, 961.0f, 0.0f);
    move(e5, 1060.0f, 13.9f);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(same_events(events({"remove", "objective"}), {text("remove", {escort(4)})}));
    // The time runs out: every live escort is removed and stage 3 begins.
    clear_log();
    frame(33.5f);
    std::vector<std::string> removed;
    for (uint32_t i = 0; i < 6; ++i) removed.push_back(text("remove", {escort(i)}));
    EXPECT_TRUE(same_events(events({"remove"}), removed)) << "the fake leaves them alive";
    EXPECT_EQ(events({"objective"}), std::vector<std::string>{text("objective", {0x1D9, 0xFFFFFF})});
}

TEST_F(Section39, AUnitLostInStageTwoEndsItWithoutStageThree) {
    escorts_made();
    both_at_first();
    frame(3.0f);
    kill(b);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(field(0x60), 1u);
    EXPECT_EQ(field(0x40), 0u);
    EXPECT_TRUE(events({"remove", "objective"}).empty());
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x16B, bits(4.0f)})}));
}

TEST_F(Section39, TheWinAndWhatALaterLossDoes) {
    both_at_first();
    frame(2.0f);
    both_at_second();
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(ends(), {text("won", {0x16C, bits(3.0f)})}));
    // Unit B lost after the win: no loss.
    kill(b);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(same_events(ends(), {text("won", {0x16C, bits(4.0f)})}));
    // Unit A lost after the win: the loss is called (the lost routine keeps the
    // win) and blocks further win calls.
    kill(a);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x16B, bits(5.0f)})}));
    EXPECT_EQ(field(0x54), 1u);
}

TEST_F(Section39, WithoutUnitAItIsLostOnFrameOne) {
    Level l;
    l.unit_a = false;
    fresh(l);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x16B, bits(1.0f)})}));
}

TEST_F(Section39, ByteZeroGivesNoOrderFiveAndLeavesTheTargetAlone) {
    escorts_made();
    both_at_first();
    frame(3.0f);
    frame(40.0f); // the stage-2 time is up
    both_at_second();
    frame(41.0f);
    EXPECT_TRUE(events({"order5", "target"}).empty());
    EXPECT_TRUE(same_events(events({"objective"}),
                            {text("objective", {0x1D8, 0xFFFFFF}), text("objective", {0x1D9, 0xFFFFFF})}));
    EXPECT_TRUE(same_events(ends(), {text("won", {0x16C, bits(41.0f)})}));
}

TEST_F(Section39, ByteSetSendsAAndBAtThePlayerAfterStageTwo) {
    Level l;
    l.byte = true;
    fresh(l);
    both_at_first();
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"order5", "target", "objective"}),
                            {text("order5", {handle(hunters[0]), handle(player), 1}),
                             text("order5", {handle(hunters[1]), handle(player), 1}),
                             text("order5", {handle(hunters[2]), handle(player), 1}),
                             text("order5", {handle(hunters[3]), handle(player), 1}),
                             text("order5", {handle(a), handle(player), 1}), text("order5", {handle(b), handle(player), 1}),
                             text("order5", {handle(hunters[6]), handle(player), 1}),
                             text("order5", {handle(hunters[7]), handle(player), 1}),
                             text("order5", {handle(hunters[8]), handle(player), 1}),
                             text("order5", {handle(a), handle(player), 1}), text("order5", {handle(b), handle(player), 1}),
                             text("target", {handle(second)}), text("objective", {0x1DB, 0xFFFFFF})}));
}

// The uncleared tail of a patterned heap (from +0x180) changes nothing.
TEST_F(Section39, PatternedHeapTracesTheSame) {
    std::vector<std::string> runs[2];
    for (bool dirty : {false, true}) {
        dirty_heap = dirty;
        Level l;
        l.byte = true;
        fresh(l, false);
        frame(1.0f);
        escorts_made();
        both_at_first();
        for (int i = 3; i <= 40; ++i) frame(static_cast<float>(i));
        both_at_second();
        frame(41.0f);
        kill(a);
        frame(42.0f);
        runs[dirty] = take_calls();
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
    EXPECT_FALSE(runs[0].empty());
}

} // namespace
