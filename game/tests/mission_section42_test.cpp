// The section-42 mission: the opening shot, seven targets, the return to the label-2 unit.
#include "mission_world.h"

#include "records/ingame.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }
std::string msg(uint32_t id) { return text("message", {id}); }

constexpr uint16_t escort_labels[8] = {13, 14, 60, 12, 15, 38, 37, 32};
constexpr uint16_t target_labels[7] = {29, 36, 31, 39, 30, 35, 41};

class Section42 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, player = 0, subject = 0, home = 0;
    uint32_t escorts[8] = {}, targets[7] = {};

    void SetUp() override { fresh(); }
    void TearDown() override { write_u8(mission_area::variant, 0); }
    void fresh(bool variant_on = false, bool start = true) {
        reset_world();
        load_section(42);
        write_f32(0x801FD158, 10.0f);  // the cinematic's length
        write_f32(0x801FD15C, 3.0f);   // loss by the label-2 unit
        write_f32(0x801FD160, 500.0f); // highlighting
        write_f32(0x801FD164, 30.0f);  // orders to the eight units
        write_f32(0x801FD168, 100.0f); // win
        write_f32(0x801FD16C, 4.0f);   // loss by the eight units
        write_f32(0x801FD170, 6.0f);   // win
        write_f32(0x801FD180, 1.0e6f);
        write_f32(0x801FD200, 2.0e6f);
        write_u8(mission_area::variant, variant_on ? 1 : 0);
        write_u32(ingame::damage_scale, 0);
        subject = place(1, 3, 2, 5000.0f, 5000.0f);
        home = place(2, 2, 1, 1000.0f, 0.0f);
        for (uint32_t i = 0; i < 8; ++i) escorts[i] = place(3 + i, escort_labels[i], 1, -500.0f, 50.0f * i);
        for (uint32_t i = 0; i < 7; ++i) targets[i] = place(11 + i, target_labels[i], 2, 3000.0f, 100.0f * i);
        player = place(20, 0, 1, 0.0f, 0.0f);
        set_player(player);
        m = create_mission();
        if (start) frame(1.0f);
    }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    // The shot reports its end: the cinematic is over in this frame.
    void end_cinematic(float t) {
        shots_done.insert(20);
        frame(t);
        shots_done.clear();
        ASSERT_EQ(field(0x50), 1u);
    }
    void near_home(float dx) { move(player, 1000.0f + dx, 0.0f); }
};

TEST_F(Section42, StreamReadAndItsTwin) {
    fresh(false, false);
    for (uint32_t off : {0x34u, 0x40u, 0x44u, 0x48u, 0x50u, 0x54u, 0x58u, 0x98u}) EXPECT_EQ(field(off), 0u) << std::hex << off;
    for (uint32_t off : {0x38u, 0x3Cu, 0x4Cu}) EXPECT_EQ(field(off), 1u) << std::hex << off;
    EXPECT_F32_BITS(field_f32(0x90), 1.0e6f);
    EXPECT_EQ(field(0xDC), handle(subject));
    EXPECT_EQ(events({"stream_check"}).size(), 1u);
    // The twin: the same resets with the second constant, no base read.
    for (uint32_t off = 0x34; off <= 0x98; off += 4) write_u32(m + off, 7);
    write_u32(m + 0xDC, 0);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FDC24u, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    for (uint32_t off : {0x34u, 0x40u, 0x44u, 0x48u, 0x50u, 0x54u, 0x58u, 0x98u}) EXPECT_EQ(field(off), 0u) << std::hex << off;
    for (uint32_t off : {0x38u, 0x3Cu, 0x4Cu}) EXPECT_EQ(field(off), 1u) << std::hex << off;
    EXPECT_F32_BITS(field_f32(0x90), 2.0e6f);
    EXPECT_EQ(field(0xDC), handle(subject));
    EXPECT_EQ(field(0x5C), 7u); // not one of the resets
}

TEST_F(Section42, FirstFrameIntroAndSetUp) {
    for (bool variant_on : {false, true}) {
        fresh(variant_on, false);
        clear_log();
        frame(1.0f);
        std::vector<std::string> want = {msg(0x212), text("cine_start", {}), text("shot", {20, 1200, 1500, handle(subject)}),
                                         text("set_pilots", {1, 2}), text("empty", {17}), text("spawn", {8, 2, 14})};
        if (variant_on)
            for (uint32_t g : escorts) want.push_back(text("order5", {handle(g), handle(player), 1}));
        want.push_back(text("slot8", {home, 1000}));
        EXPECT_TRUE(same_events(events({"message", "cine_start", "cine_end", "shot", "set_pilots", "empty", "spawn",
                                        "order5", "slot8", "objective", "target"}),
                                want))
            << variant_on;
        EXPECT_F32_BITS(field_f32(0x90), 11.0f);
        EXPECT_EQ(read_u16(subject + 0xF8), 326u);
        EXPECT_EQ(read_u32(ingame::damage_scale), 3u);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(field(0xBC + 4 * i), handle(escorts[i])) << i;
        EXPECT_EQ(field(0xE4), handle(home));
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(field(0xE8 + 4 * i), handle(targets[i])) << i;
        EXPECT_EQ(field(0x34), 1u);
        EXPECT_EQ(field(0x54), 1u);
        EXPECT_EQ(field(0x4C), 1u);
        // The next frame: the shot again, no second intro or set-up.
        clear_log();
        frame(2.0f);
        EXPECT_TRUE(same_events(events({"message", "cine_start", "shot", "spawn"}),
                                {text("shot", {20, 1200, 1500, handle(subject)})}));
    }
}

// The cinematic ends by the shot, the skip test or the time limit; the
// objective follows in that frame (the label-3 unit as target only with the byte).
TEST_F(Section42, CinematicEndsAndTheObjectiveFollowsInThatFrame) {
    enum How { shot, skip, limit };
    for (How how : {shot, skip, limit})
        for (bool variant_on : {false, true}) {
            fresh(variant_on);
            clear_log();
            float t = 2.0f;
            if (how == shot) shots_done.insert(20);
            if (how == skip) cinematic_over = true;
            if (how == limit) t = 11.25f; // past 1 + 10
            frame(t);
            shots_done.clear();
            // A skip ends it in step 3 and again in step 4.
            std::vector<std::string> want = {text("shot", {20, 1200, 1500, handle(subject)}), text("cine_end", {})};
            if (how == skip) want.push_back(text("cine_end", {}));
            want.push_back(text("clear_objectives", {}));
            if (variant_on) want.push_back(text("target", {handle(subject)}));
            want.push_back(text("objective", {0x1EC, 0xFFFFFF}));
            EXPECT_TRUE(same_events(events({"shot", "cine_end", "clear_objectives", "target", "objective"}), want))
                << how << variant_on;
            EXPECT_EQ(field(0x4C), 0u);
            EXPECT_EQ(field(0x3C), 0u);
            // The skip test keeps ending it while it answers 1; no second objective, no second intro.
            clear_log();
            frame(t + 1.0f);
            EXPECT_TRUE(same_events(events({"shot", "cine_start", "cine_end", "objective"}),
                                    how == skip ? std::vector<std::string>{text("cine_end", {})}
                                                : std::vector<std::string>{}));
            cinematic_over = false;
        }
}

// The seven targets: destroyed or moved off team 2 both count; one still on
// team 2 holds the win back; then the player must be near the label-2 unit.
TEST_F(Section42, TargetsDoneByDestructionOrTeamChangeThenThePlayerNearHome) {
    struct Case {
        const char* name;
        int32_t left_team; // team of target 3 (the others destroyed); 0: destroyed too
        bool win;
    };
    const Case cases[] = {{"all destroyed", 0, true}, {"one on team 1", 1, true}, {"one on team 3", 3, true},
                          {"one still on team 2", 2, false}};
    for (const Case& c : cases) {
        fresh();
        end_cinematic(2.0f);
        for (uint32_t i = 0; i < 7; ++i)
            if (i != 3 || c.left_team == 0) kill(targets[i]);
        if (c.left_team != 0) write_u32(targets[3] + 0xE8, static_cast<uint32_t>(c.left_team));
        // Away from home: no win yet.
        clear_log();
        frame(3.0f);
        EXPECT_TRUE(ends().empty()) << c.name;
        EXPECT_EQ(field(0x40), 0u) << c.name;
        near_home(99.0f);
        frame(4.0f);
        frame(5.0f);
        if (c.win) {
            EXPECT_TRUE(same_events(ends(), {text("won", {0x176, bits(4.0f + 6.0f)})})) << c.name;
        } else {
            EXPECT_TRUE(ends().empty()) << c.name;
        }
    }
}

// Near home while the targets stand only highlights them (once); the win
// comes when the last one falls with the player still there.
TEST_F(Section42, NearHomeEarlierOnlyHighlights) {
    end_cinematic(2.0f);
    near_home(400.0f); // inside the highlighting radius, outside the win radius
    clear_log();
    frame(3.0f);
    std::vector<std::string> want;
    for (uint32_t g : targets) want.push_back(text("highlight", {handle(g)}));
    EXPECT_TRUE(same_events(events({"highlight"}), want));
    near_home(10.0f);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(events({"highlight"}).empty());
    EXPECT_TRUE(ends().empty());
    for (uint32_t i = 0; i < 6; ++i) kill(targets[i]);
    frame(5.0f);
    EXPECT_TRUE(ends().empty());
    kill(targets[6]);
    frame(6.0f);
    EXPECT_TRUE(same_events(ends(), {text("won", {0x176, bits(6.0f + 6.0f)})}));
    // The highlighting radius is strict.
    fresh();
    near_home(500.0f);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"highlight"}).empty());
}

// Byte 0: the eight units get no orders and no target is set, but their loss still ends the mission.
TEST_F(Section42, WithoutTheByteNoOrdersButTheEightStillLose) {
    fresh(false);
    end_cinematic(2.0f);
    set_player(place(30, 0, 1, 0.0f, 0.0f));
    frame(3.0f);
    frame(40.0f);
    EXPECT_TRUE(events({"order5", "target"}).empty());
    for (uint32_t i = 0; i < 7; ++i) kill(escorts[i]);
    clear_log();
    frame(41.0f);
    EXPECT_TRUE(ends().empty());
    kill(escorts[7]);
    frame(42.0f);
    frame(43.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x174, bits(42.0f + 4.0f)})}));
    EXPECT_EQ(field(0x48), 1u);
}

// With the byte: ordered at the start, again at once on a new player object, else every interval.
TEST_F(Section42, WithTheByteTheEightFollowThePlayer) {
    fresh(true);
    EXPECT_EQ(field(0xE0), handle(player));
    clear_log();
    frame(2.0f); // the first interval (time 0) is past
    EXPECT_EQ(events({"order5"}).size(), 8u);
    EXPECT_F32_BITS(field_f32(0x98), 32.0f);
    clear_log();
    frame(20.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    const uint32_t other = place(30, 0, 1, 0.0f, 0.0f);
    set_player(other);
    kill(escorts[2]);
    clear_log();
    frame(21.0f);
    std::vector<std::string> want;
    for (uint32_t i = 0; i < 8; ++i)
        if (i != 2) want.push_back(text("order5", {handle(escorts[i]), handle(other), 1}));
    EXPECT_TRUE(same_events(events({"order5"}), want));
}

// The label-2 unit lost: 0x174 with its own delay, once; a later loss of the eight is not reported.
TEST_F(Section42, HomeLostOnceAndTheLossFlagDoesNotBlockTheWin) {
    kill(home);
    frame(2.0f);
    frame(3.0f);
    for (uint32_t g : escorts) kill(g);
    frame(4.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x174, bits(2.0f + 3.0f)})}));
    // The eight lost first, then the win is still called (the won routine
    // keeps the loss).
    fresh();
    end_cinematic(2.0f);
    for (uint32_t g : escorts) kill(g);
    frame(3.0f);
    for (uint32_t g : targets) kill(g);
    near_home(0.0f);
    frame(4.0f);
    frame(5.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x174, bits(3.0f + 4.0f)}), text("won", {0x176, bits(4.0f + 6.0f)})}));
}

} // namespace
