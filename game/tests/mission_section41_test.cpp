// The section-41 mission: three targets against the clock, the rendezvous and the final wave.
#include "mission_world.h"

#include "records/hud.h"
#include "records/ingame.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }
std::string msg(uint32_t id) { return text("message", {id}); }

constexpr uint32_t clock_at = MissionTimer::at;
constexpr uint32_t delays[3] = {0x801FD168, 0x801FD16C, 0x801FD170}; // targets 39, 6, 40
constexpr uint32_t objectives[3] = {0x1E6, 0x1E7, 0x1E8};
constexpr uint16_t switched_labels[7] = {15, 14, 12, 13, 16, 17, 18};

class Section41 : public MissionWorld {
public:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, player = 0, l38 = 0, l37 = 0, l7 = 0, l8 = 0;
    uint32_t markers[4] = {}, targets[3] = {}, minor[3] = {}, switched[7] = {};

    void SetUp() override { fresh(); }
    void fresh(bool variant_on = false, bool start = true) {
        reset_world();
        load_section(41);
        write_f32(0x801FD158, 1.0e6f); // the deadlines before they are set
        write_f32(0x801FD15C, 0.75f);  // the clock's first second
        write_f32(0x801FD164, 30.0f);
        write_f32(0x801FD168, 11.0f);
        write_f32(0x801FD16C, 12.0f);
        write_f32(0x801FD170, 13.0f);
        write_f32(0x801FD174, 20.0f);
        write_f32(0x801FD178, 5.0f);
        write_f32(0x801FD17C, 100.0f);
        write_u8(mission_area::variant, variant_on ? 1 : 0);
        write_u32(clock_at + MissionTimer::shown, 0);
        write_u32(ingame::damage_scale, 0);
        for (uint32_t i = 0; i < 4; ++i)
            markers[i] = place(1 + i, static_cast<uint16_t>(2 + i), 1, 1000.0f * static_cast<float>(i + 1), 3000.0f);
        const uint16_t tl[3] = {39, 6, 40};
        for (uint32_t i = 0; i < 3; ++i) targets[i] = place(5 + i, tl[i], 2, 2000.0f, 1000.0f * static_cast<float>(i));
        l38 = place(8, 38, 1, -500.0f, 0.0f);
        l37 = place(9, 37, 1, -600.0f, 0.0f);
        for (uint32_t i = 0; i < 3; ++i) minor[i] = place(10 + i, static_cast<uint16_t>(9 + i), 1, -700.0f, 100.0f * i);
        l7 = place(13, 7, 1, -800.0f, 0.0f);
        l8 = place(14, 8, 1, -900.0f, 0.0f);
        for (uint32_t i = 0; i < 7; ++i) switched[i] = place(15 + i, switched_labels[i], 1, -1000.0f, 100.0f * i);
        player = place(22, 0, 1, 0.0f, 0.0f);
        set_player(player);
        m = create_mission();
        if (start) frame(1.0f);
        write_u8(mission_area::variant, variant_on ? 1 : 0);
    }
    void TearDown() override { write_u8(mission_area::variant, 0); }
    float k(uint32_t a) { return read_f32(a); }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    std::vector<std::string> objective_events() {
        return events({"clear_objectives", "message", "objective", "target"});
    }
    // Drives the script through the three targets and on to objective 0x1EB.
    float to_rendezvous() {
        for (uint32_t g : targets) kill(g);
        frame(2.0f);
        const float t = static_cast<float>(2.0f + k(0x801FD170)) + 1.0f;
        frame(t);
        EXPECT_EQ(field(0x74), 1u);
        return t;
    }
};

TEST_F(Section41, StartRoutineLooksUpTheUnitsAndMovesLabelsSevenAndEight) {
    fresh(false, false);
    const std::pair<uint32_t, uint32_t> want[] = {
        {0x18C, markers[0]}, {0x190, markers[1]}, {0x194, markers[2]}, {0x198, markers[3]}, {0x184, l7},
        {0x188, l8},         {0x108, l38},        {0x10C, l37},        {0x114, minor[0]},   {0x118, minor[1]},
        {0x11C, minor[2]},   {0x120, targets[0]}, {0x124, targets[1]}, {0x128, targets[2]}};
    for (const auto& [off, g] : want) EXPECT_EQ(field(off), handle(g)) << std::hex << off;
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(field(0x168 + 4 * i), handle(switched[i])) << i;
    EXPECT_TRUE(same_events(events({"set_team", "apparent"}),
                            {text("set_team", {l7, 2}), text("set_team", {l8, 2}), text("apparent", {l7, 2}),
                             text("apparent", {l8, 2})}));
    EXPECT_EQ(read_u32(l7 + 0xF4), 2u);
    for (uint32_t off : {0x40u, 0x60u, 0x64u, 0x68u, 0x6Cu, 0x70u, 0x74u, 0x78u, 0x84u, 0xECu, 0x158u, 0x15Cu,
                         0x160u, 0x164u})
        EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_EQ(field(0x5C), 1u);
    EXPECT_F32_BITS(field_f32(0xE4), 1.0e6f);
    EXPECT_F32_BITS(field_f32(0xE8), 1.0e6f);
}

TEST_F(Section41, FirstFrameSetsUpTheLevel) {
    for (bool variant_on : {false, true}) {
        fresh(variant_on, false);
        clear_log();
        frame(1.0f);
        std::vector<std::string> want = {text("set_pilots", {1, 5}), text("set_scrap", {1, 10}),
                                         text("slot8", {player, 10000}), text("slot10", {player, 10000})};
        for (uint32_t g : switched) want.push_back(text("set_team", {g, 2}));
        for (uint32_t g : switched) want.push_back(text("apparent", {g, 2}));
        for (uint32_t p = 1; p <= 6; ++p) want.push_back(text("spawn", {0x40, 2, p}));
        const uint32_t h = handle(player);
        want.push_back(text("order4", {field(0x12C), h, 1}));
        want.push_back(text("order4", {field(0x13C), h, 1}));
        want.push_back(text("order4", {field(0x134), handle(l37), 1}));
        want.push_back(text("order4", {field(0x148), h, 1}));
        want.push_back(text("order4", {field(0x150), h, 1}));
        want.push_back(text("order4", {field(0x130), handle(l38), 1}));
        for (uint32_t layer : {0u, 2u, 1u, 7u, 3u}) want.push_back(text("show", {clock_at, layer, 0}));
        want.push_back(text("order3f", {handle(l7), 7, 1}));
        want.push_back(text("order3f", {handle(l8), 8, 1}));
        want.push_back(msg(0x212));
        want.push_back(text("objective", {0x1E6, 0xFFFFFF}));
        want.push_back(text("target", {handle(markers[0])}));
        if (variant_on) {
            want.push_back(text("order5", {handle(l38), h, 1}));
            want.push_back(text("order5", {handle(l37), h, 1}));
        }
        for (uint32_t g : minor) want.push_back(text("slot8", {g, 1000}));
        for (uint32_t g : markers) want.push_back(text("slot8", {g, 100000}));
        EXPECT_TRUE(same_events(events({"set_pilots", "set_scrap", "slot8", "slot10", "set_team", "apparent", "spawn",
                                        "order4", "order5", "show", "order3f", "message", "objective", "target"}),
                                want))
            << variant_on;
        EXPECT_EQ(read_u32(ingame::damage_scale), 3u);
        EXPECT_EQ(static_cast<int32_t>(read_u32(clock_at + MissionTimer::value)), 300);
        EXPECT_EQ(static_cast<int32_t>(read_u32(clock_at + MissionTimer::threshold1)), 60);
        EXPECT_EQ(static_cast<int32_t>(read_u32(clock_at + MissionTimer::threshold2)), 30);
        EXPECT_EQ(static_cast<int32_t>(read_u32(clock_at + MissionTimer::down)), 1);
        EXPECT_EQ(static_cast<int32_t>(read_u32(clock_at + MissionTimer::running)), 1);
        EXPECT_EQ(read_u32(clock_at + MissionTimer::shown), 1u);
        EXPECT_F32_BITS(read_f32(clock_at + MissionTimer::left), 0.75f);
        const uint16_t marks[4] = {302, 303, 304, 325};
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u16(markers[i] + 0xF8), marks[i]);
        EXPECT_EQ(field(0x5C), 0u);
        EXPECT_EQ(field(0x78), 1u);
        // No second set-up; the marker units and labels 9 to 11 are kept up every frame.
        clear_log();
        frame(1.5f);
        EXPECT_TRUE(events({"spawn", "show", "message", "set_team"}).empty());
        std::vector<std::string> slots;
        for (uint32_t g : minor) slots.push_back(text("slot8", {g, 1000}));
        for (uint32_t g : markers) slots.push_back(text("slot8", {g, 100000}));
        EXPECT_TRUE(same_events(events({"slot8"}), slots));
    }
}

// A clock already on screen is not shown again; the first wave waits for +0x5C.
TEST_F(Section41, ShownClockAndNoFirstWave) {
    fresh(false, false);
    write_u32(clock_at + MissionTimer::shown, 1);
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(events({"show"}).empty());
    EXPECT_EQ(events({"spawn"}).size(), 6u);
    fresh(false, false);
    set_field(0x5C, 0);
    write_u32(clock_at + MissionTimer::value, static_cast<uint32_t>(77));
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(events({"spawn", "show", "order4"}).empty());
    EXPECT_EQ(static_cast<int32_t>(read_u32(clock_at + MissionTimer::value)), 77);
}

// Any order: each loss names the next target still standing; the last gives
// 0x1EA once, with its own delay.
TEST_F(Section41, TargetsInAnyOrderGiveOneFinalObjectiveWithTheLastDelay) {
    uint32_t perm[3] = {0, 1, 2};
    do {
        fresh();
        bool down[3] = {false, false, false};
        for (uint32_t step = 0; step < 3; ++step) {
            const uint32_t i = perm[step];
            kill(targets[i]);
            down[i] = true;
            // Reference: the targets still standing, and the first of them in label order.
            std::vector<std::string> want = {text("clear_objectives", {})};
            uint32_t standing = 0, next = 3;
            for (uint32_t j = 0; j < 3; ++j)
                if (!down[j]) {
                    ++standing;
                    if (next == 3) next = j;
                }
            if (standing == 2) want.push_back(msg(0x213));
            if (standing == 1) want.push_back(msg(0x214));
            if (next < 3) {
                want.push_back(text("objective", {objectives[next], 0xFFFFFF}));
                want.push_back(text("target", {handle(markers[next])}));
            } else {
                want.push_back(text("objective", {0x1EA, 0xFFFFFF}));
            }
            clear_log();
            frame(2.0f + static_cast<float>(step));
            EXPECT_TRUE(same_events(objective_events(), want)) << perm[0] << perm[1] << perm[2] << " step " << step;
            EXPECT_EQ(field(0x40), next == 3 ? 1u : 0u);
        }
        EXPECT_EQ(field(0x40), 1u);
        EXPECT_F32_BITS(field_f32(0xE4), static_cast<float>(4.0f + k(delays[perm[2]])));
        // Later frames: no second 0x1EA; then 0x1EB in green once the deadline is past.
        clear_log();
        frame(4.5f);
        EXPECT_TRUE(objective_events().empty());
        const float t = static_cast<float>(4.0f + k(delays[perm[2]]));
        frame(t);
        EXPECT_EQ(field(0x74), 0u); // not strictly past
        clear_log();
        frame(t + 0.25f);
        EXPECT_TRUE(same_events(objective_events(), {text("objective", {0x1EB, 0x00FF00})}));
        EXPECT_F32_BITS(field_f32(0xE8), static_cast<float>((t + 0.25f) + k(0x801FD174)));
        clear_log();
        frame(t + 0.5f);
        EXPECT_TRUE(objective_events().empty());
    } while (std::next_permutation(perm, perm + 3));
}

// Targets falling in one frame: the blocks run in the order 39, 6, 40, each
// clearing the list and naming what stands at that moment.
TEST_F(Section41, TargetsInOneFrameRunTheirBlocksInLabelOrder) {
    struct Case {
        std::vector<uint32_t> fall;
        std::vector<std::string> (*want)(Section41&);
        uint32_t last_delay;
    };
    const Case cases[] = {
        {{1, 0},
         [](Section41& s) {
             const std::string t = text("target", {s.handle(s.markers[2])});
             return std::vector<std::string>{text("clear_objectives", {}), msg(0x214), text("objective", {0x1E8, 0xFFFFFF}),
                                             t, text("clear_objectives", {}), msg(0x214),
                                             text("objective", {0x1E8, 0xFFFFFF}), t};
         },
         0},
        {{2, 1},
         [](Section41& s) {
             const std::string t = text("target", {s.handle(s.markers[0])});
             return std::vector<std::string>{text("clear_objectives", {}), msg(0x214), text("objective", {0x1E6, 0xFFFFFF}),
                                             t, text("clear_objectives", {}), msg(0x214),
                                             text("objective", {0x1E6, 0xFFFFFF}), t};
         },
         0},
        {{2, 0, 1},
         [](Section41&) {
             std::vector<std::string> v;
             for (int i = 0; i < 3; ++i) {
                 v.push_back(text("clear_objectives", {}));
                 v.push_back(text("objective", {0x1EA, 0xFFFFFF}));
             }
             return v;
         },
         delays[2]},
    };
    for (const Case& c : cases) {
        fresh();
        for (uint32_t i : c.fall) kill(targets[i]);
        clear_log();
        frame(2.0f);
        EXPECT_TRUE(same_events(objective_events(), c.want(*this)));
        for (uint32_t i : c.fall) EXPECT_EQ(field(0x68 + 4 * i), 1u) << i;
        if (c.last_delay != 0) {
            EXPECT_F32_BITS(field_f32(0xE4), static_cast<float>(2.0f + k(c.last_delay)));
        } else {
            EXPECT_EQ(field(0x40), 0u);
        }
    }
}

// The clock at 0 loses only before objective 0x1EB; the label-5 marker wins only after it.
TEST_F(Section41, ClockLossAndWinDependOnTheRendezvous) {
    // Before: at the label-5 unit, no win; the clock at 0 loses once.
    move(player, read_f32(markers[3] + 0x80) + 10.0f, read_f32(markers[3] + 0x88));
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(ends().empty());
    write_u32(clock_at + MissionTimer::value, static_cast<uint32_t>(0));
    frame(3.0f);
    frame(4.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x188, bits(static_cast<float>(3.0f + k(0x801FD178)))})}));
    EXPECT_EQ(field(0x84), 1u);
    // After: the clock at 0 does not lose; the player near the label-5 unit wins, on every frame.
    fresh();
    move(player, -3000.0f, 0.0f);
    const float t = to_rendezvous();
    write_u32(clock_at + MissionTimer::value, static_cast<uint32_t>(0));
    clear_log();
    frame(t + 0.5f);
    EXPECT_TRUE(ends().empty());
    // A distance equal to the radius is not near.
    move(player, read_f32(markers[3] + 0x80) + 100.0f, read_f32(markers[3] + 0x88));
    frame(t + 0.75f);
    EXPECT_TRUE(ends().empty());
    move(player, read_f32(markers[3] + 0x80) + 99.0f, read_f32(markers[3] + 0x88));
    frame(t + 1.0f);
    frame(t + 1.25f);
    EXPECT_TRUE(same_events(ends(), {text("won", {0x172, bits(t + 1.0f)}), text("won", {0x172, bits(t + 1.25f)})}));
}

// The final wave after the second delay: nine units, objective 0x1E9, the clock stopped and hidden.
TEST_F(Section41, FinalWaveStopsAndHidesTheClock) {
    for (bool shown : {true, false}) {
        fresh();
        move(player, -3000.0f, 0.0f);
        const float t = to_rendezvous();
        write_u32(clock_at + MissionTimer::shown, shown ? 1 : 0);
        const float due = static_cast<float>(t + k(0x801FD174));
        frame(due);
        EXPECT_EQ(field(0x64), 0u);
        clear_log();
        frame(due + 0.5f);
        const uint32_t h = handle(player);
        std::vector<std::string> want = {text("spawn", {0x4B, 2, 9}),  text("spawn", {0x79, 2, 10}),
                                         text("spawn", {0x79, 2, 11}), text("spawn", {0x79, 2, 12}),
                                         text("spawn", {0x79, 2, 13}), text("spawn", {0x4B, 2, 14}),
                                         text("spawn", {0x4B, 2, 15}), text("spawn", {0x5F, 2, 16}),
                                         text("spawn", {0xAF, 1, 18})};
        for (uint32_t off : {0x158u, 0x15Cu, 0x160u, 0x164u}) want.push_back(text("order4", {field(off), h, 1}));
        want.push_back(text("clear_objectives", {}));
        want.push_back(msg(0x215));
        want.push_back(text("objective", {0x1E9, 0xFFFFFF}));
        want.push_back(text("target", {handle(markers[3])}));
        if (shown)
            for (uint32_t layer : {0u, 2u, 1u, 7u, 3u}) want.push_back(text("hide", {clock_at, layer}));
        // The team-1 unit holds on order 2 at itself, with slot 8.
        const uint32_t ally = field(0x144);
        ASSERT_NE(ally, 0u);
        const uint32_t g = mission_test::resolved(ally);
        want.push_back(text("order", {g, 1, 2, ally, 0, 0, 0}));
        EXPECT_TRUE(same_events(events({"spawn", "order4", "clear_objectives", "message", "objective", "target", "hide",
                                        "order"}),
                                want));
        EXPECT_TRUE(has(log, text("slot8", {g, 100000})));
        EXPECT_EQ(static_cast<int32_t>(read_u32(clock_at + MissionTimer::running)), 0);
        EXPECT_EQ(read_u32(clock_at + MissionTimer::shown), 0u);
        EXPECT_EQ(field(0x60), 0u);
        EXPECT_EQ(field(0x64), 1u);
        // Only once; the team-1 unit keeps its order while it lives.
        clear_log();
        frame(due + 1.0f);
        EXPECT_TRUE(events({"spawn", "hide"}).empty());
        EXPECT_EQ(events({"order"}).size(), 1u);
        kill(g);
        clear_log();
        frame(due + 1.5f);
        EXPECT_TRUE(events({"order"}).empty());
    }
}

// While the byte is set, labels 38 and 37 follow the player: at once on a new
// player object, else every interval; a missing one gets no order.
TEST_F(Section41, EscortsOrderedAgainOnAPlayerChange) {
    fresh(true);
    const uint32_t h = handle(player);
    EXPECT_EQ(field(0x19C), h); // noted on the first frame
    clear_log();
    frame(2.0f); // +0xEC still 0: past
    EXPECT_TRUE(same_events(events({"order5"}), {text("order5", {handle(l38), h, 1}), text("order5", {handle(l37), h, 1})}));
    EXPECT_F32_BITS(field_f32(0xEC), 32.0f);
    clear_log();
    frame(10.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    // Another vehicle: both at once.
    const uint32_t other = place(30, 0, 1, 50.0f, 0.0f);
    set_player(other);
    clear_log();
    frame(11.0f);
    EXPECT_TRUE(same_events(events({"order5"}), {text("order5", {handle(l38), handle(other), 1}),
                                                 text("order5", {handle(l37), handle(other), 1})}));
    EXPECT_EQ(field(0x19C), handle(other));
    // Label 37 gone: only label 38, at the interval.
    kill(l37);
    clear_log();
    frame(41.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    frame(41.5f);
    EXPECT_TRUE(same_events(events({"order5"}), {text("order5", {handle(l38), handle(other), 1})}));
    // Without the byte nothing is ordered.
    write_u8(mission_area::variant, 0);
    set_player(player);
    clear_log();
    frame(100.0f);
    EXPECT_TRUE(events({"order5"}).empty());
}

} // namespace
