// The section-38 mission: defend label 0x0A, destroy label 0x13.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

constexpr uint16_t guard_labels[8] = {0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x10, 0x12};
constexpr uint16_t runner_labels[14] = {0x33, 0x32, 0x2C, 0x2A, 0x2B, 0x2F, 0x2E,
                                        0x24, 0x30, 0x31, 0x29, 0x26, 0x25, 0x27};

// Which key objects the level holds.
struct Level {
    bool scout = true, defended = true, target = true;
};

class Section38 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, scout = 0, defended = 0, target = 0, player = 0;
    std::vector<uint32_t> guards, runners;

    void SetUp() override { fresh(); }
    void fresh(Level l = {}, bool first_frame = true) {
        reset_world();
        load_section(38);
        write_f32(0x801FD158, 50.0f); // wave delay
        write_f32(0x801FD15C, 10.0f); // slot-call interval
        write_f32(0x801FD160, 0.5f);  // reinforcement ratio
        write_f32(0x801FD16C, 16.0f);
        write_f32(0x801FD1E8, 17.0f);
        write_u32(ObjPool::objective_count, 0);
        write_u32(0x801FB630, 0);
        team(1, 0, 100, 0, 10);
        guards.clear();
        runners.clear();
        scout = l.scout ? place(1, 0x34, 1, 0.0f, 0.0f) : 0;
        defended = l.defended ? place(2, 0x0A, 1, 100.0f, 0.0f) : 0;
        target = l.target ? place(3, 0x13, 2, 900.0f, 0.0f) : 0;
        for (uint32_t i = 0; i < 8; ++i) guards.push_back(place(10 + i, guard_labels[i], 2, 500.0f, 0.0f));
        for (uint32_t i = 0; i < 14; ++i) runners.push_back(place(20 + i, runner_labels[i], 2, 600.0f, 0.0f));
        player = place(40, 0, 1, -100.0f, 0.0f);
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
    std::string slot8(uint32_t g, uint32_t v) { return text("slot8", {g, v}); }
};

TEST_F(Section38, StreamReadAndTwin) {
    dirty_heap = true;
    fresh({}, false);
    for (uint32_t off : {0x34u, 0x38u, 0x3Cu, 0x40u, 0x44u, 0x70u, 0x6Cu, 0x17Cu, 0x48u, 0x4Cu})
        EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_F32_BITS(field_f32(0x68), 16.0f);
    EXPECT_EQ(events({"stream_check"}).size(), 1u);
    for (uint32_t off = 0x34; off < 0x180; off += 4) write_u32(m + off, 0x77u);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FD9ACu, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    for (uint32_t off : {0x34u, 0x38u, 0x3Cu, 0x40u, 0x44u, 0x70u, 0x6Cu, 0x17Cu, 0x48u, 0x4Cu})
        EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_F32_BITS(field_f32(0x68), 17.0f);
    EXPECT_EQ(field(0x74), 0x77u) << "only the stream read's words";
}

TEST_F(Section38, FirstFrameSetsTheLevelGoing) {
    fresh({}, false);
    clear_log();
    frame(3.0f);
    std::vector<std::string> want = {text("set_pilots", {1, 2}), text("order3", {handle(scout), 1, 0}),
                                     text("highlight", {handle(target)}), text("highlight", {handle(defended)}),
                                     text("clear_objectives", {}), text("message", {0x212}),
                                     text("objective", {0x1D6, 0xFFFFFF})};
    for (uint32_t g : guards) want.push_back(text("order3to", {handle(g), handle(defended), 1}));
    for (uint32_t g : runners) want.push_back(text("order3f", {handle(g), 2, 1}));
    EXPECT_TRUE(same_events(script_calls(), want));
    EXPECT_EQ(read_u32(0x801FB630), 3u);
    EXPECT_EQ(field(0x34), 1u);
    EXPECT_F32_BITS(field_f32(0x74), 3.0f);
    EXPECT_F32_BITS(field_f32(0x78), static_cast<float>(3.0f + 50.0f));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(field(0xBC + 4 * i), handle(guards[i])) << i;
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(field(0xE0 + 4 * i), handle(runners[i])) << i;
    EXPECT_EQ(field(0x8C), handle(player));
    // Only once.
    clear_log();
    frame(3.5f);
    EXPECT_TRUE(events({"highlight", "order3", "message", "objective"}).empty());
}

// Missing key objects on frame 1: the loss test runs first.
TEST_F(Section38, MissingKeyObjectsOnTheFirstFrame) {
    struct Case {
        bool defended, target;
        std::vector<std::string> ends;
        uint32_t won, lost;
    } cases[] = {
        {false, true, {text("lost", {0x167, bits(1.0f)})}, 0, 1},
        {true, false, {text("won", {0x168, bits(1.0f)})}, 1, 0},
        {false, false, {text("lost", {0x167, bits(1.0f)})}, 0, 1},
    };
    for (const Case& c : cases) {
        Level l;
        l.defended = c.defended;
        l.target = c.target;
        fresh(l);
        EXPECT_TRUE(same_events(ends(), c.ends)) << c.defended << c.target;
        EXPECT_EQ(field(0x3C), c.won);
        EXPECT_EQ(field(0x40), c.lost);
    }
}

TEST_F(Section38, BothFallingInOneFrameLoses) {
    kill(defended);
    kill(target);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x167, bits(2.0f)})}));
    // The loss is told again while it holds; the win stays blocked.
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x167, bits(3.0f)})}));
    EXPECT_EQ(field(0x3C), 0u);
}

TEST_F(Section38, TheWinBlocksTheLaterLoss) {
    kill(target);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(ends(), {text("won", {0x168, bits(2.0f)})}));
    kill(defended);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(ends(), {text("won", {0x168, bits(3.0f)})})) << "the win is told again, never the loss";
}

TEST_F(Section38, WithoutTheScoutTheSecondObjectiveFollowsOnFrameOne) {
    Level l;
    l.scout = false;
    fresh(l);
    EXPECT_TRUE(same_events(events({"clear_objectives", "message", "objective"}),
                            {text("clear_objectives", {}), text("message", {0x212}), text("objective", {0x1D6, 0xFFFFFF}),
                             text("clear_objectives", {}), text("message", {0x213}),
                             text("objective", {0x1D7, 0xFFFFFF})}));
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"message", "objective"}).empty());
}

TEST_F(Section38, ScoutLostShowsTheSecondObjectiveOnce) {
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"message"}).empty());
    kill(scout);
    frame(3.0f);
    frame(4.0f);
    EXPECT_TRUE(same_events(events({"clear_objectives", "message", "objective"}),
                            {text("clear_objectives", {}), text("message", {0x213}),
                             text("objective", {0x1D7, 0xFFFFFF})}));
}

TEST_F(Section38, ReinforcementsComeOnceBelowTheRatio) {
    // At the threshold itself: not yet.
    write_f32(target + GameObj::hp_ratio, 0.5f);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    write_f32(target + GameObj::hp_ratio, 0.49f);
    const uint32_t first = next_slot;
    clear_log();
    frame(3.0f);
    std::vector<std::string> want = {text("spawn", {0x184, 2, 3}), text("spawn", {0x17D, 2, 3}),
                                     text("spawn", {0x17D, 2, 3})};
    for (uint32_t i = 0; i < 3; ++i) want.push_back(text("order3f", {handle(obj(first + i)), 4, 1}));
    EXPECT_TRUE(same_events(events({"spawn", "order3f"}), want));
    EXPECT_EQ(field(0x48), 1u);
    // Hit points back up and down again: no second group.
    write_f32(target + GameObj::hp_ratio, 1.0f);
    frame(4.0f);
    write_f32(target + GameObj::hp_ratio, 0.1f);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
}

TEST_F(Section38, TheWaveComesOnceAfterItsDelay) {
    clear_log();
    frame(51.0f); // start 1 + 50: not past yet
    EXPECT_TRUE(events({"spawn"}).empty());
    const uint32_t first = next_slot;
    frame(51.5f);
    std::vector<std::string> want;
    for (int i = 0; i < 4; ++i) want.push_back(text("spawn", {0x17D, 2, 2}));
    for (uint32_t i = 0; i < 4; ++i) want.push_back(text("order4", {handle(obj(first + i)), handle(defended), 1}));
    EXPECT_TRUE(same_events(events({"spawn", "order4"}), want));
    clear_log();
    frame(100.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    EXPECT_EQ(field(0x4C), 1u);
}

TEST_F(Section38, TheWaveWaitsWhileTheDefendedObjectIsGone) {
    kill(defended);
    clear_log();
    frame(60.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    EXPECT_EQ(field(0x4C), 0u);
}

TEST_F(Section38, PeriodicSlotCallsSkipTheDeadButKeepTheInterval) {
    // Frame 1 set the first call time to 1.0: not past on that frame.
    EXPECT_TRUE(events({"slot8"}).empty());
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"slot8"}), {slot8(defended, 200), slot8(target, 300)}));
    EXPECT_F32_BITS(field_f32(0x74), 12.0f);
    clear_log();
    frame(12.0f);
    EXPECT_TRUE(events({"slot8"}).empty());
    kill(target);
    frame(12.5f);
    EXPECT_TRUE(same_events(events({"slot8"}), {slot8(defended, 200)}));
    EXPECT_F32_BITS(field_f32(0x74), 22.5f);
    destroy(defended);
    clear_log();
    frame(23.0f);
    EXPECT_TRUE(events({"slot8"}).empty());
    EXPECT_F32_BITS(field_f32(0x74), 33.0f);
}

} // namespace
