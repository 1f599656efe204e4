// The section-31 mission: the instructed unit, the class-0x48 unit and the objective units.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t g_player_target = 0;
void fake_player_target(uint8_t*, CpuContext* ctx) { vesk::gc::ret_u32(ctx, g_player_target); }
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

// The highlighted-objective list holds 12; the object grid's pointer follows it.
struct FullListCase {
    uint32_t listed;
    bool taken;
};
constexpr FullListCase full_list_cases[] = {{11, true}, {12, false}};
constexpr uint32_t grid_word = 0x801CABE4;

class Section31 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    vesk::test::ScopedFunctionReplacement target_{ovl1_func_801B3C94, fake_player_target};
    uint32_t m = 0, ref = 0, obj1 = 0, obj2 = 0, instructed = 0, practice = 0;

    void SetUp() override { fresh(); }
    void fresh() {
        reset_world();
        g_player_target = 0;
        load_section(31);
        uint32_t i = 0;
        for (uint32_t a = 0x801FD158; a <= 0x801FD17C; a += 4) write_f32(a, 1.0f + static_cast<float>(i++));
        write_f32(0x801FD15C, 1000.0f);
        write_f32(0x801FD160, 2000.0f);
        write_f32(0x801FD168, -1.0f);
        write_f32(0x801FD170, 3000.0f);
        write_f32(0x801FD174, 50.0f);
        write_u32(ObjPool::objective_count, 0);
        team(1, 0, 100, 0, 10);
        ref = place(1, 1, 1, 0.0f, 0.0f);
        obj1 = place(2, 5, 2, 1000.0f, 0.0f);
        obj2 = place(3, 6, 2, 2000.0f, 0.0f);
        instructed = place(4, 4, 1, 100.0f, 0.0f);
        practice = place(5, 7, 2, 3000.0f, 0.0f);
        set_player(place(6, 0, 1, -100.0f, 0.0f));
        m = create_mission();
        frame(1.0f);
    }
    float k(uint32_t a) { return read_f32(a); }
    std::vector<std::string> msgs() { return events({"message"}); }
    static std::string msg(uint32_t id) { return text("message", {id}); }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    uint32_t unit(uint32_t k, uint16_t cls, int32_t team_no) {
        ObjectSpec s;
        s.serial = 0x300 + k;
        s.class_id = cls;
        s.team = team_no;
        return object(k, s);
    }
    void created(uint32_t g) { vesk::gc::call(rdram, &ctx, 0x801FDAB4u, {m, g}); }
};

TEST_F(Section31, StreamReadLeavesTheDeadlineAndSetUpFindsTheUnits) {
    dirty_heap = true;
    reset_world();
    load_section(31);
    place(1, 1, 1, 0.0f, 0.0f);
    m = create_mission();
    for (uint32_t off = 0x34; off <= 0x84; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    for (uint32_t off : {0x8Cu, 0x90u, 0xF0u, 0x18Cu, 0x194u}) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_EQ(field(0xF4), 0u) << "left to the heap, which cleared it";
    // The twin leaves +0xF4 as it stands.
    write_u32(m + 0xF4, 0x1234u);
    write_u32(m + 0x90, 5);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FDCA0u, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    EXPECT_EQ(field(0xF4), 0x1234u);
    EXPECT_EQ(field(0x90), 0u);
    // Set-up, in this test's normal world.
    fresh();
    EXPECT_EQ(field(0x108), handle(obj1));
    EXPECT_EQ(field(0x10C), handle(obj2));
    EXPECT_EQ(field(0x110), handle(instructed));
    EXPECT_EQ(field(0x118), handle(practice));
    EXPECT_EQ(field(0x104), handle(ref));
}

TEST_F(Section31, SetUpGivesScrapMessagesAndTheObjective) {
    reset_world();
    load_section(31);
    team(1, 0, 100, 0, 10);
    m = create_mission();
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(same_events(events({"set_scrap", "message", "clear_objectives", "objective"}),
                            {text("set_scrap", {1, 0x1E}), msg(0x212), msg(0x213), msg(0x223),
                             text("clear_objectives", {}), text("objective", {0x211, 0xFFFFFF}),
                             msg(0x21E)})) << "no label-5 unit: step 11 at once";
}

// Team 1 only: class 0x5B into +0x114, class 0x48 into +0x11C, in the override and its twin.
TEST_F(Section31, OverrideAndTwinRecordByClassAndTeam) {
    struct Case {
        uint16_t cls;
        int32_t team;
        uint32_t flag, field;
    } cases[] = {{0x5B, 1, 0x34, 0x114}, {0x48, 1, 0x38, 0x11C}, {0x5B, 2, 0, 0}, {0x48, 2, 0, 0},
                 {0x48, 0, 0, 0}, {0x49, 1, 0, 0}, {0x72, 1, 0, 0}};
    for (bool twin : {false, true})
        for (const Case& c : cases) {
            for (uint32_t off : {0x34u, 0x38u, 0x114u, 0x11Cu}) write_u32(m + off, 0);
            const uint32_t g = unit(20, c.cls, c.team);
            clear_log();
            if (twin) vesk::gc::call(rdram, &ctx, 0x801FDC04u, {m, handle(g)});
            else created(g);
            for (uint32_t off : {0x34u, 0x38u})
                EXPECT_EQ(field(off), off == c.flag ? 1u : 0u) << twin << " " << c.cls << " " << c.team;
            for (uint32_t off : {0x114u, 0x11Cu})
                EXPECT_EQ(field(off), off == c.field ? handle(g) : 0u) << twin << " " << c.cls << " " << c.team;
            EXPECT_EQ(events({"controller"}).size(), twin ? 0u : 1u);
        }
    // A second class-0x48 unit of team 1 replaces the first.
    const uint32_t a = unit(21, 0x48, 1), b = unit(22, 0x48, 1);
    created(a);
    EXPECT_EQ(field(0x11C), handle(a));
    created(b);
    EXPECT_EQ(field(0x11C), handle(b));
}

// The instructed unit's four steps open the way to the objective units.
TEST_F(Section31, InstructedUnitSteps) {
    write_u32(instructed + 0x100, 1);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x224)});
    slot28[instructed] = 1;
    clear_log();
    frame(3.0f);
    // Step 4 follows at once: the state word is still set.
    EXPECT_EQ(msgs(), (std::vector<std::string>{msg(0x223), msg(0x215)}));
    EXPECT_EQ(field(0x54), 1u);
    write_u32(instructed + 0x100, 0);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x216)});
    EXPECT_F32_BITS(field_f32(0xF4), static_cast<float>(4.0f + k(0x801FD158)));
    // The deadline: message 0x217 and the absolute value.
    clear_log();
    frame(field_f32(0xF4) + 0.25f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x217)});
    EXPECT_F32_BITS(field_f32(0xF4), 1000.0f);
}

// An objective unit lost before the third step: step 11 still queues 0x21E
// and marks the second unit, and step 16 loses in the same frame.
TEST_F(Section31, EarlyObjectiveLossLosesWhileStepElevenRuns) {
    write_u32(instructed + 0x100, 1);
    frame(2.0f); // step 1 only
    kill(obj1);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x21E)});
    EXPECT_EQ(read_u32(obj2 + GameObj::objective), 1u);
    EXPECT_EQ(read_u16(obj2 + GameObj::objective_value), 0x8Eu);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 1u);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1C1, bits(3.0f + k(0x801FD178))})});
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(ends().empty()) << "once: +0x7C";
}

TEST_F(Section31, TheSecondUnitsMarkOnAFullListIsRefused) {
    for (const FullListCase& c : full_list_cases) {
        SCOPED_TRACE(c.listed);
        fresh();
        write_u32(instructed + 0x100, 1);
        frame(2.0f);
        kill(obj1);
        for (uint32_t i = 0; i < c.listed; ++i) write_u32(ObjPool::objectives + 4 * i, 0x80700000 + 0x10 * i);
        write_u32(ObjPool::objective_count, c.listed);
        const uint32_t grid = read_u32(grid_word);
        frame(3.0f);
        EXPECT_EQ(field(0x6C), 1u);
        EXPECT_EQ(read_u32(grid_word), grid);
        EXPECT_EQ(read_u32(ObjPool::objective_count), 12u);
        EXPECT_EQ(read_u32(ObjPool::objectives + 4 * 11), c.taken ? obj2 : 0x80700000u + 0x10 * 11);
        EXPECT_EQ(read_u32(obj2 + GameObj::objective), c.taken ? 1u : 0u);
        EXPECT_EQ(read_u16(obj2 + GameObj::objective_value), 0x8Eu);
    }
}

// After the third step both objective units down win, after message 0x222.
TEST_F(Section31, BothObjectiveUnitsDownAfterStepThreeWin) {
    write_u32(m + 0x54, 1);
    kill(obj1);
    box_idle = false;
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(ends().empty());
    kill(obj2);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x222)});
    EXPECT_EQ(field(0x194), 0xFFFFFFFFu);
    EXPECT_TRUE(ends().empty());
    box_idle = true;
    clear_log();
    frame(4.0f); // the practice reminder 0x217, due, no longer comes once the win is met
    EXPECT_TRUE(msgs().empty());
    EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0x1C2, bits(4.0f + k(0x801FD17C))})});
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(ends().empty());
}

// Step 9 re-arms only while +0xF4 holds exactly the blob's marker value.
TEST_F(Section31, ReArmOnlyOnTheExactMarkerValue) {
    const float marker = 123.5f;
    write_f32(0x801FD168, marker);
    const float next_up = vesk::bits_to_f32(vesk::f32_to_bits(marker) + 1);
    const float next_down = vesk::bits_to_f32(vesk::f32_to_bits(marker) - 1);
    struct Case {
        float value;
        bool rearmed;
    } cases[] = {{marker, true}, {next_up, false}, {next_down, false}, {1000.0f, false}};
    const uint32_t u = unit(30, 0x48, 1);
    created(u);
    for (const Case& c : cases) {
        for (uint32_t off : {0x5Cu, 0x60u, 0x64u}) write_u32(m + off, 1);
        write_u32(m + 0x68, 0);
        write_u32(u + 0x100, 0);
        write_f32(m + 0xF4, c.value);
        frame(2.0f);
        EXPECT_F32_BITS(field_f32(0xF4), c.rearmed ? static_cast<float>(2.0f + k(0x801FD16C)) : c.value);
    }
}

// The practice target chosen while the class-0x48 unit lives, then its death loses.
TEST_F(Section31, PracticeChainAndTheUnitsLoss) {
    const uint32_t u = unit(30, 0x48, 1);
    created(u);
    write_u32(m + 0x58, 1);
    write_f32(m + 0xF4, 100.0f);
    g_player_target = handle(practice);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x5C), 1u);
    EXPECT_F32_BITS(field_f32(0xF4), 2.0f);
    EXPECT_TRUE(msgs().empty());
    clear_log();
    frame(2.5f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x219)});
    EXPECT_F32_BITS(field_f32(0xF4), 2000.0f);
    write_u32(u + 0x100, 1);
    write_f32(u + 0x160, 0.5f);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(msgs(), (std::vector<std::string>{msg(0x21A), msg(0x21C)}));
    kill(u);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1C1, bits(4.0f + k(0x801FD164))})});
}

// The reference unit near the second objective unit targets it for the player.
TEST_F(Section31, ReferenceNearTargetsTheSecondUnit) {
    write_u32(m + 0x54, 1);
    kill(obj1);
    frame(2.0f);
    move(ref, 2000.0f, 49.0f);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x21F)});
    EXPECT_EQ(events({"target"}), std::vector<std::string>{text("target", {handle(obj2)})});
    g_player_target = handle(obj2);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(std::count(log.begin(), log.end(), msg(0x219)), 1);
    EXPECT_EQ(field(0x74), 1u);
}

} // namespace
