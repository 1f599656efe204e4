// The section-29 mission: an escort in eight phases.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

// The highlighted-objective list holds 12; the object grid's pointer follows it.
struct FullListCase {
    uint32_t listed;
    bool taken;
};
constexpr FullListCase full_list_cases[] = {{11, true}, {12, false}};
constexpr uint32_t grid_word = 0x801CABE4;

class Section29 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, lead = 0, second = 0, follower = 0;

    void SetUp() override { fresh(); }
    void fresh() {
        reset_world();
        load_section(29);
        // Delays 1, 2, 3 ... in address order; the absolute deadlines far off.
        uint32_t i = 0;
        for (uint32_t a = 0x801FD158; a <= 0x801FD1C8; a += 4) write_f32(a, 1.0f + static_cast<float>(i++));
        write_f32(0x801FD244, 1.0f);
        write_f32(0x801FD268, 1.0f);
        write_f32(0x801FD180, 1000.0f);
        write_f32(0x801FD18C, 2000.0f);
        write_f32(0x801FD1AC, 3000.0f);
        write_f32(0x801FD19C, 100.0f); // squared distance
        write_f32(0x801FD1C8, 50.0f);
        write_f32(0x801FD26C, 60.0f);
        write_u32(0x801C0360, 0);
        write_u32(ObjPool::objective_count, 0);
        lead = place(1, 2, 1, 0.0f, 0.0f);
        second = place(2, 3, 1, 500.0f, 0.0f);
        follower = place(3, 4, 1, 900.0f, 0.0f);
        set_player(place(4, 0, 1, -100.0f, 0.0f));
        m = create_mission();
    }
    float k(uint32_t a) { return read_f32(a); }
    std::vector<std::string> msgs() { return events({"message"}); }
    static std::string msg(uint32_t id) { return text("message", {id}); }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    // Straight to phase 8 with the lead on order oc.
    void to_phase8(uint32_t order) {
        write_u32(m + 0x3C, 1);
        write_u32(m + 0x74, 1);
        write_u32(m + 0x38, 1);
        write_u32(m + 0x64, 1);
        write_u32(m + 0x68, 1);
        write_u32(m + 0x7C, 1);
        write_f32(m + 0xF8, 1.0e9f);
        write_f32(m + 0xFC, 1.0e9f);
        write_u32(lead + GameObj::current_command, order);
    }
};

TEST_F(Section29, StreamReadAndResetTwin) {
    // From a patterned heap: every own word the read names is set.
    dirty_heap = true;
    fresh();
    for (uint32_t off = 0x34; off <= 0x98; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    for (uint32_t off : {0x154u, 0x158u, 0x160u}) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_EQ(field(0x110), handle(lead));
    EXPECT_EQ(field(0x114), handle(second));
    EXPECT_EQ(field(0x118), handle(follower));
    EXPECT_F32_BITS(field_f32(0xF8), 50.0f);
    EXPECT_F32_BITS(field_f32(0xFC), 50.0f);
    EXPECT_EQ(field(0x100), 0u) << "the heap's clear; set-up sets it";
    // The twin: the same resets from its own constant, no base read.
    for (uint32_t off = 0x34; off <= 0x160; off += 4) write_u32(m + off, 0x77u);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FDD00u, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    for (uint32_t off = 0x34; off <= 0x98; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_F32_BITS(field_f32(0xF8), 60.0f);
    EXPECT_F32_BITS(field_f32(0xFC), 60.0f);
    EXPECT_EQ(field(0x114), handle(second));
    EXPECT_EQ(field(0x100), 0x77u);
}

TEST_F(Section29, SetUpMarksTheLeadAndGivesTheObjective) {
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(same_events(events({"message", "clear_objectives", "objective"}),
                            {msg(0x212), text("clear_objectives", {}), text("objective", {0x20D, 0xFFFFFF})}));
    EXPECT_EQ(read_u16(lead + GameObj::objective_value), 0x22u);
    EXPECT_EQ(read_u32(lead + GameObj::objective), 1u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 1u);
    EXPECT_EQ(read_u32(ObjPool::objectives), lead);
    EXPECT_F32_BITS(field_f32(0x100), 1.0f);
    EXPECT_F32_BITS(field_f32(0xF8), static_cast<float>(1.0f + k(0x801FD184)));
    // Once only.
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(msgs().empty());
}

TEST_F(Section29, AMarkOnAFullListIsRefused) {
    for (const FullListCase& c : full_list_cases) {
        SCOPED_TRACE(c.listed);
        fresh();
        for (uint32_t i = 0; i < c.listed; ++i) write_u32(ObjPool::objectives + 4 * i, 0x80700000 + 0x10 * i);
        write_u32(ObjPool::objective_count, c.listed);
        const uint32_t grid = read_u32(grid_word);
        frame(1.0f);
        EXPECT_EQ(read_u32(grid_word), grid);
        EXPECT_EQ(read_u32(ObjPool::objective_count), 12u);
        EXPECT_EQ(read_u32(ObjPool::objectives + 4 * 11), c.taken ? lead : 0x80700000u + 0x10 * 11);
        EXPECT_EQ(read_u32(lead + GameObj::objective), c.taken ? 1u : 0u);
        EXPECT_EQ(read_u16(lead + GameObj::objective_value), 0x22u);
    }
}

// Phase 0 queues nothing but moves the deadline on by the interval; the
// phases with a message repeat it, phase 8 jumping to its absolute deadline.
TEST_F(Section29, ReminderByPhase) {
    struct Case {
        uint32_t phase, message;
        bool absolute;
    } cases[] = {{0, 0, false}, {1, 0x213, false}, {2, 0x214, false}, {3, 0x215, false}, {4, 0x21C, false},
                 {5, 0x217, false}, {6, 0x21E, false}, {7, 0x218, false}, {8, 0x219, true}, {9, 0, false}};
    for (const Case& c : cases) {
        fresh();
        frame(1.0f);
        write_f32(m + 0xF8, 1.0e9f);
        write_u32(m + 0x38, 1); // keep phases 6 and up quiet
        write_u32(m + 0x158, c.phase);
        write_f32(m + 0xFC, 3.0f);
        clear_log();
        frame(3.0f); // not yet: strictly greater
        EXPECT_TRUE(msgs().empty()) << c.phase;
        frame(3.5f);
        EXPECT_EQ(msgs(), c.message ? std::vector<std::string>{msg(c.message)} : std::vector<std::string>{}) << c.phase;
        EXPECT_F32_BITS(field_f32(0xFC), c.absolute ? 1000.0f : static_cast<float>(3.5f + k(0x801FD158)));
    }
}

// The routine standing beside the script: the same rule with its own constants.
TEST_F(Section29, ReminderRoutineByAddress) {
    write_f32(0x801FD244, 4.0f);
    write_f32(0x801FD268, 700.0f);
    write_f32(LevelTimer::game_time, 10.0f);
    struct Case {
        uint32_t phase;
        float deadline, want;
        uint32_t message;
    } cases[] = {{3, 10.0f, 10.0f, 0}, {3, 9.5f, 14.0f, 0x215}, {0, 9.0f, 14.0f, 0}, {8, 2.0f, 700.0f, 0x219}};
    for (const Case& c : cases) {
        clear_log();
        vesk::set_f32(&ctx, 12, c.deadline);
        vesk::gc::set_reg(&ctx, vesk::reg::a0, m);
        vesk::gc::set_reg(&ctx, vesk::reg::a1, c.phase);
        vesk::gc::call(rdram, &ctx, 0x801FDC0Cu, {});
        // call() with no arguments leaves the registers set above.
        EXPECT_F32_BITS(vesk::get_f32(&ctx, 0), c.want);
        EXPECT_EQ(msgs(), c.message ? std::vector<std::string>{msg(c.message)} : std::vector<std::string>{});
    }
}

TEST_F(Section29, LeadLossReportedOnceWhileResultsAndOrdersGoOn) {
    to_phase8(3);
    frame(1.0f);
    ASSERT_EQ(field(0x98), 1u) << "escort running";
    write_u32(m + 0x8C, 1); // a win pending as well
    box_idle = false;
    kill(lead);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1BA, bits(2.0f + k(0x801FD1B0))})});
    EXPECT_EQ(field(0x34), 1u);
    EXPECT_EQ(field(0x110), 0u) << "the alive test cleared it";
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(ends().empty()) << "once";
    EXPECT_TRUE(msgs().empty()) << "steps 2 to 11 stop";
    // Step 12 still runs: the pending win is called once the box is idle (the
    // won routine keeps the loss).
    box_idle = true;
    frame(4.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0x1BB, bits(4.0f + k(0x801FD1B4))})});
}

// Orders 3 and 8 start the escort; any other leaves the decision pending.
TEST_F(Section29, EscortDecisionWaitsForOrderThreeOrEight) {
    for (uint32_t order : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u}) {
        fresh();
        to_phase8(order);
        clear_log();
        frame(1.0f);
        const bool go = order == 3 || order == 8;
        EXPECT_EQ(field(0x80), go ? 1u : 0u) << order;
        EXPECT_EQ(msgs(), go ? std::vector<std::string>{msg(0x21A)} : std::vector<std::string>{}) << order;
        if (go) {
            EXPECT_F32_BITS(field_f32(0xFC), 3000.0f);
            EXPECT_EQ(field(0x160), 0xFFFFFFFFu) << "the message's answer kept";
            EXPECT_EQ(field(0x98), 1u);
        }
    }
}

TEST_F(Section29, FollowerGetsItsMarkerWithoutAHighlight) {
    to_phase8(8);
    frame(1.0f);
    EXPECT_EQ(read_u16(follower + GameObj::objective_value), 0x8Cu);
    EXPECT_EQ(read_u32(follower + GameObj::objective), 0u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 0u);
    // The escort order at once (the order time is the set-up time), then every interval.
    EXPECT_EQ(events({"order3to"}), std::vector<std::string>{text("order3to", {handle(follower), handle(lead), 1})});
    EXPECT_F32_BITS(field_f32(0x100), static_cast<float>(1.0f + k(0x801FD1BC)));
    clear_log();
    frame(field_f32(0x100));
    EXPECT_TRUE(events({"order3to"}).empty()) << "strictly after";
    frame(field_f32(0x100) + 0.5f);
    EXPECT_EQ(events({"order3to"}).size(), 1u);
}

// A dead follower at the decision: the loss is met there. Its cleared handle
// no longer gives an object, but step 11's win comes after the loss in the
// frame and is passed over: the loss is the one reported.
TEST_F(Section29, DeadFollowerAtTheDecisionLoses) {
    to_phase8(3);
    kill(follower);
    box_idle = false;
    clear_log();
    frame(1.0f);
    EXPECT_EQ(field(0x90), 1u);
    EXPECT_EQ(field(0x8C), 0u);
    EXPECT_EQ(field(0x98), 0u);
    EXPECT_EQ(msgs(), (std::vector<std::string>{msg(0x21A)}));
    EXPECT_TRUE(ends().empty());
    box_idle = true;
    frame(2.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1BA, bits(2.0f + k(0x801FD1B8))})});
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(ends().empty());
}

// After the decision the follower's disappearance wins, once the box is idle.
TEST_F(Section29, FollowerGoneWins) {
    to_phase8(3);
    frame(1.0f);
    destroy(follower);
    box_idle = false;
    clear_log();
    frame(2.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x21B)});
    EXPECT_TRUE(ends().empty());
    EXPECT_TRUE(events({"order3to"}).empty());
    box_idle = true;
    clear_log();
    frame(3.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0x1BB, bits(3.0f + k(0x801FD1B4))})});
    EXPECT_TRUE(msgs().empty());
}

// The phases in order: 3 at the first deadline, 5 on the lead's state word,
// 6 when it is no longer 1, 7 when the second unit comes near, 8 on the state again.
TEST_F(Section29, PhasesInOrder) {
    frame(1.0f);
    clear_log();
    frame(1.0f + k(0x801FD184) + 0.5f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x215)});
    EXPECT_EQ(field(0x158), 3u);
    EXPECT_F32_BITS(field_f32(0xF8), 2000.0f);
    // The radar page: the first phase-4 message.
    write_u32(0x801C0360, 1);
    clear_log();
    frame(15.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x216)});
    EXPECT_EQ(field(0x158), 4u);
    write_u32(0x801C0360, 0);
    // State word 1: phase 5 (the markers move to the second unit), not 6.
    write_u32(lead + 0x100, 1);
    clear_log();
    frame(16.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x217)});
    EXPECT_EQ(read_u32(lead + GameObj::objective), 0u);
    EXPECT_EQ(read_u32(second + GameObj::objective), 1u);
    EXPECT_EQ(read_u16(second + GameObj::objective_value), 0x76u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 1u);
    EXPECT_EQ(read_u32(ObjPool::objectives), second);
    // State 2: phase 6.
    write_u32(lead + 0x100, 2);
    clear_log();
    frame(17.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x21E)});
    EXPECT_EQ(field(0x158), 6u);
    // Squared distance over x, y, z: 9.9 away in y is 98.01 < 100.
    move(second, 0.0f, 0.0f);
    write_f32(second + GameObj::position + 4, 9.9f);
    clear_log();
    frame(18.0f);
    EXPECT_EQ(msgs(), (std::vector<std::string>{msg(0x218), msg(0x21D), msg(0x219)}));
    EXPECT_EQ(field(0x158), 8u);
    EXPECT_EQ(field(0x7C), 1u);
}

TEST_F(Section29, NearIsStrictlyBelowTheSquaredDistance) {
    struct Case {
        float y;
        bool near;
    } cases[] = {{9.9f, true}, {10.0f, false}, {10.1f, false}};
    for (const Case& c : cases) {
        fresh();
        frame(1.0f);
        write_u32(m + 0x74, 1);
        write_u32(m + 0x38, 1);
        move(second, 0.0f, 0.0f);
        write_f32(second + GameObj::position + 4, c.y);
        frame(2.0f);
        EXPECT_EQ(field(0x64), c.near ? 1u : 0u) << c.y;
    }
}

// The second marked unit gone: phase 5 marks nothing, phase 7 never comes.
TEST_F(Section29, SecondUnitGoneIsSkipped) {
    frame(1.0f);
    write_u32(m + 0x70, 1);
    destroy(second);
    write_u32(lead + 0x100, 1);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x217)});
    EXPECT_EQ(field(0x74), 1u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 0u) << "the lead unmarked, nothing marked";
    write_u32(lead + 0x100, 2);
    for (float t : {3.0f, 4.0f, 5.0f}) frame(t);
    EXPECT_EQ(field(0x64), 0u);
}

} // namespace
