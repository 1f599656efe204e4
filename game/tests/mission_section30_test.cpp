// The section-30 mission: the guided unit, the class-0x72 unit and its attacker.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
// Messages answer their own id; the box is idle for the ids in g_done.
std::set<uint32_t> g_done;
bool g_all_done = true;
void fake_message(uint8_t*, CpuContext* ctx) {
    const uint32_t id = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    mission_test::current().record(text("message", {id}));
    vesk::gc::ret_u32(ctx, id);
}
void fake_idle(uint8_t*, CpuContext* ctx) {
    const uint32_t id = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    vesk::gc::ret_u32(ctx, g_all_done || g_done.count(id) ? 1 : 0);
}
void fake_no_spawn(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("spawn", {vesk::gc::reg_u32(ctx, vesk::reg::a0)}));
    vesk::gc::ret_u32(ctx, 0);
}
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

// The highlighted-objective list holds 12; the object grid's pointer follows it.
struct FullListCase {
    uint32_t listed;
    bool taken;
};
constexpr FullListCase full_list_cases[] = {{11, true}, {12, false}};
constexpr uint32_t grid_word = 0x801CABE4;

class Section30 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    vesk::test::ScopedFunctionReplacement msg_{ovl1_func_801695D0, fake_message};
    vesk::test::ScopedFunctionReplacement idle_{ovl1_func_801695B0, fake_idle};
    uint32_t m = 0, guided = 0, target = 0;

    void SetUp() override { fresh(); }
    void fresh() {
        reset_world();
        g_done.clear();
        g_all_done = true;
        load_section(30);
        uint32_t i = 0;
        for (uint32_t a = 0x801FD158; a <= 0x801FD174; a += 4) write_f32(a, 1.0f + static_cast<float>(i++));
        write_f32(0x801FD158, 100.0f); // squared distance
        write_f32(0x801FD160, 5000.0f);
        write_f32(0x801FD174, 40.0f);
        write_f32(0x801FD1F0, 41.0f);
        write_u32(ObjPool::objective_count, 0);
        team(1, 0, 100, 0, 10);
        make_path(1, {{0.0f, 0.0f}, {10.0f, 10.0f}});
        guided = place(1, 3, 1, 0.0f, 0.0f);
        target = place(2, 4, 1, 500.0f, 0.0f);
        set_player(place(3, 0, 1, -100.0f, 0.0f));
        m = create_mission();
        frame(1.0f);
    }
    float k(uint32_t a) { return read_f32(a); }
    std::vector<std::string> msgs() { return events({"message"}); }
    static std::string msg(uint32_t id) { return text("message", {id}); }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    // Straight to the first objective done.
    void first_done() {
        for (uint32_t off : {0x68u, 0x6Cu, 0x70u, 0x74u, 0x78u, 0x7Cu}) write_u32(m + off, 1);
    }
    uint32_t unit72(uint32_t k, int32_t team_no) {
        ObjectSpec s;
        s.serial = 0x300 + k;
        s.class_id = 0x72;
        s.team = team_no;
        return object(k, s);
    }
};

TEST_F(Section30, StreamReadAndSetUp) {
    dirty_heap = true;
    reset_world();
    load_section(30);
    write_f32(0x801FD174, 40.0f);
    guided = place(1, 3, 1, 0.0f, 0.0f);
    target = place(2, 4, 1, 500.0f, 0.0f);
    m = create_mission();
    for (uint32_t off : {0x34u, 0x38u, 0x68u, 0x8Cu, 0x94u, 0x98u, 0x9Cu, 0x15Cu, 0x160u})
        EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_F32_BITS(field_f32(0x104), 40.0f);
    EXPECT_EQ(field(0x118), 0u) << "the set-up finds the units";
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(same_events(events({"message", "highlight", "marker", "set_scrap", "clear_objectives", "objective"}),
                            {msg(0x212), msg(0x213), text("highlight", {handle(guided)}),
                             text("marker", {handle(guided), 0x1C}), text("set_scrap", {1, 7}),
                             text("clear_objectives", {}), text("objective", {0x20F, 0xFFFFFF}),
                             text("objective", {0x210, 0xFFFFFF})}));
    EXPECT_EQ(field(0x118), handle(target));
    EXPECT_EQ(field(0x11C), handle(guided));
    // The twin: its own constant, no base read.
    for (uint32_t off = 0x34; off <= 0x160; off += 4) write_u32(m + off, 0x77u);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FDA60u, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    EXPECT_F32_BITS(field_f32(0x104), k(0x801FD1F0));
    EXPECT_EQ(field(0x90), 0x77u);
    EXPECT_EQ(field(0x9C), 0u);
}

// Only team-1 units of class 0x72 count, in the override and in its twin.
TEST_F(Section30, OverrideAndTwinRecordOnlyTeamOneClass72) {
    struct Case {
        uint16_t cls;
        int32_t team;
        bool counts;
    } cases[] = {{0x72, 1, true}, {0x72, 2, false}, {0x72, 0, false}, {0x71, 1, false}, {0x172, 1, false}, {0x17D, 2, false}};
    for (bool twin : {false, true})
        for (const Case& c : cases) {
            write_u32(m + 0x34, 0);
            write_u32(m + 0x110, 0);
            ObjectSpec s;
            s.serial = 0x400;
            s.class_id = c.cls;
            s.team = c.team;
            const uint32_t g = object(20, s);
            clear_log();
            if (twin) vesk::gc::call(rdram, &ctx, 0x801FDAB4u, {m, handle(g)});
            else vesk::gc::call(rdram, &ctx, 0x801FD93Cu, {m, g});
            EXPECT_EQ(field(0x34), c.counts ? 1u : 0u) << twin << " " << c.cls << " " << c.team;
            EXPECT_EQ(field(0x110), c.counts ? handle(g) : 0u) << twin << " " << c.cls << " " << c.team;
            EXPECT_EQ(events({"controller"}).size(), twin ? 0u : 1u) << "the base's handling only in the override";
        }
    // A later one replaces the earlier.
    const uint32_t a = unit72(21, 1), b = unit72(22, 1);
    vesk::gc::call(rdram, &ctx, 0x801FD93Cu, {m, a});
    vesk::gc::call(rdram, &ctx, 0x801FD93Cu, {m, b});
    EXPECT_EQ(field(0x110), handle(b));
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FD93Cu, {m, 0u});
    EXPECT_TRUE(log.empty());
}

// The guided unit through its steps: state word, test 0, near, state, test 1.
TEST_F(Section30, GuidedUnitSteps) {
    write_u32(guided + 0x100, 1);
    const uint32_t listed = read_u32(ObjPool::objective_count);
    clear_log();
    frame(2.0f);
    // Step 3 follows in the same frame: the slot-28 test answers 0.
    EXPECT_EQ(msgs(), (std::vector<std::string>{msg(0x214), msg(0x215)}));
    EXPECT_EQ(events({"unhighlight"}), std::vector<std::string>{text("unhighlight", {handle(guided)})});
    EXPECT_EQ(read_u32(target + GameObj::objective), 1u);
    EXPECT_EQ(read_u16(target + GameObj::objective_value), 0x72u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), listed + 1);
    EXPECT_EQ(read_u32(ObjPool::objectives + 4 * listed), target);
    // Not near yet: 10.1 apart in y.
    move(guided, 500.0f, 0.0f);
    write_f32(guided + GameObj::position + 4, 10.1f);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(msgs().empty());
    write_f32(guided + GameObj::position + 4, 9.9f);
    clear_log();
    frame(5.0f);
    EXPECT_EQ(msgs(), (std::vector<std::string>{msg(0x216), msg(0x217)}));
    slot28[guided] = 1;
    clear_log();
    frame(6.0f);
    EXPECT_EQ(msgs(), (std::vector<std::string>{msg(0x218), msg(0x21A)}));
    EXPECT_EQ(events({"objective"}), (std::vector<std::string>{text("objective", {0x20F, 0x00FF00}),
                                                              text("objective", {0x210, 0xFFFFFF})}));
    EXPECT_EQ(events({"unhighlight"}), std::vector<std::string>{text("unhighlight", {handle(target)})});
}

TEST_F(Section30, TheTargetsMarkOnAFullListIsRefused) {
    for (const FullListCase& c : full_list_cases) {
        SCOPED_TRACE(c.listed);
        fresh();
        write_u32(guided + 0x100, 1);
        for (uint32_t i = 0; i < c.listed; ++i) write_u32(ObjPool::objectives + 4 * i, 0x80700000 + 0x10 * i);
        write_u32(ObjPool::objective_count, c.listed);
        const uint32_t grid = read_u32(grid_word);
        frame(2.0f);
        EXPECT_EQ(field(0x68), 1u);
        EXPECT_EQ(read_u32(grid_word), grid);
        EXPECT_EQ(read_u32(ObjPool::objective_count), 12u);
        EXPECT_EQ(read_u32(ObjPool::objectives + 4 * 11), c.taken ? target : 0x80700000u + 0x10 * 11);
        EXPECT_EQ(read_u32(target + GameObj::objective), c.taken ? 1u : 0u);
        EXPECT_EQ(read_u16(target + GameObj::objective_value), 0x72u);
    }
}

// The target unit gone: the markers move to nobody, and it is never near.
TEST_F(Section30, TargetGoneIsLeftOut) {
    destroy(target);
    write_u32(guided + 0x100, 1);
    const uint32_t listed = read_u32(ObjPool::objective_count);
    frame(2.0f);
    EXPECT_EQ(field(0x68), 1u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), listed);
    frame(3.0f);
    move(guided, 500.0f, 0.0f);
    for (float t : {4.0f, 5.0f}) frame(t);
    EXPECT_EQ(field(0x70), 0u);
}

TEST_F(Section30, AttackerComesForTheRecordedUnitWithAFullOrder) {
    const uint32_t u = unit72(30, 1);
    vesk::gc::call(rdram, &ctx, 0x801FD93Cu, {m, u});
    first_done();
    clear_log();
    frame(2.0f);
    ASSERT_EQ(events({"spawn"}), std::vector<std::string>{text("spawn", {0x17D, 2, 1})});
    const uint32_t a = field(0x114);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x219)});
    EXPECT_F32_BITS(field_f32(0x104), static_cast<float>(2.0f + k(0x801FD15C)));
    // {priority 1, command 4, the unit, no path, 0, 0}
    const uint32_t g = mission_test::resolved(a);
    EXPECT_EQ(events({"order"}), std::vector<std::string>{text("order", {g, 1, 4, handle(u), 0, 0, 0})});
    // The stack words under the record held garbage: the last two are still 0.
    clear_log();
    write_u32(m + 0x80, 0);
    const uint32_t sp = vesk::gc::reg_u32(&ctx, vesk::reg::sp);
    for (uint32_t i = 0; i < 0x40; i += 4) write_u32(sp - 0x40 + i, 0xDDDDDDDDu);
    frame(3.0f);
    const auto orders = events({"order"});
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].substr(orders[0].size() - 4), " 0 0");
}

TEST_F(Section30, FailedCreationGetsNoOrder) {
    vesk::test::ScopedFunctionReplacement spawn(ovl1_func_801B3F44, fake_no_spawn);
    vesk::gc::call(rdram, &ctx, 0x801FD93Cu, {m, unit72(30, 1)});
    first_done();
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"spawn"}).size(), 1u);
    EXPECT_TRUE(events({"order"}).empty());
    EXPECT_EQ(field(0x80), 1u);
    EXPECT_EQ(field(0x114), 0u);
    // Its "death" follows at once: message 0x21F, then the closing messages and the win.
    EXPECT_EQ(msgs(), (std::vector<std::string>{msg(0x219), msg(0x21F), msg(0x21B), msg(0x220)}));
    EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0x1BF, bits(2.0f + k(0x801FD164))})});
}

// The guided unit dying before the attacker: the loss path, and no attacker ever.
TEST_F(Section30, GuidedUnitDyingBeforeTheAttackerLoses) {
    vesk::gc::call(rdram, &ctx, 0x801FD93Cu, {m, unit72(30, 1)});
    first_done();
    kill(guided);
    g_all_done = false;
    clear_log();
    frame(2.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x21E)});
    EXPECT_EQ(field(0x15C), 0x21Eu);
    EXPECT_EQ(field(0x98), 1u);
    EXPECT_TRUE(ends().empty());
    g_done.insert(0x21E);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1BD, bits(3.0f + k(0x801FD168))})});
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(ends().empty());
}

// The recorded unit dying after the attacker came: lost too.
TEST_F(Section30, RecordedUnitDyingAfterTheAttackerLoses) {
    const uint32_t u = unit72(30, 1);
    vesk::gc::call(rdram, &ctx, 0x801FD93Cu, {m, u});
    first_done();
    frame(2.0f);
    kill(u);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x21E)});
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x1BD, bits(3.0f + k(0x801FD168))})});
}

// Win and loss pending together: the win once both its messages are done;
// the loss as soon as its own one is, when the win is not ready.
TEST_F(Section30, WinAndLossPendingTogether) {
    struct Case {
        std::set<uint32_t> done;
        const char* want;
    } cases[] = {{{}, ""}, {{0x21B}, "lost"}, {{0x21B, 0x220}, "won"}, {{0x220}, ""}};
    for (const Case& c : cases) {
        fresh();
        write_u32(m + 0x94, 1);
        write_u32(m + 0x98, 1);
        write_u32(m + 0x8C, 1);
        write_u32(m + 0x15C, 0x21B);
        write_u32(m + 0x160, 0x220);
        g_all_done = false;
        g_done = c.done;
        clear_log();
        frame(2.0f);
        const auto e = ends();
        if (std::string(c.want).empty()) {
            EXPECT_TRUE(e.empty()) << c.done.size();
        } else {
            ASSERT_EQ(e.size(), 1u);
            EXPECT_EQ(e[0].rfind(c.want, 0), 0u) << e[0];
        }
        g_all_done = true;
        clear_log();
        frame(3.0f);
        EXPECT_EQ(ends().size(), std::string(c.want).empty() ? 1u : 0u) << "reported once";
    }
}

TEST_F(Section30, AttackerTimerJumpsToItsAbsoluteValue) {
    write_f32(m + 0x104, 2.0f);
    frame(2.0f);
    EXPECT_F32_BITS(field_f32(0x104), 2.0f);
    frame(2.5f);
    EXPECT_F32_BITS(field_f32(0x104), 5000.0f);
}

} // namespace
