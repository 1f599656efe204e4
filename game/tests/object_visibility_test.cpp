#include "object_fixture.h"
#include "records/ingame.h"

namespace objtest {
namespace {

constexpr uint32_t grid = 0x80436000, entries = 0x80436100, cells = 0x80436300;
constexpr uint32_t sensor_list = 0x801F6DE0;

// The query fake: a 2 x 2 cell square over cells (1..2, 0..1) of a 3-column grid,
// starting at the head of its first cell, as the grid fills it.
std::vector<std::vector<uint32_t>> g_cells; // handles per cell of the square, row by row
void fake_query(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t q = vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10);
    log(call_text("query", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
    uint32_t n = 0;
    const uint32_t cols = 3;
    for (uint32_t c = 0; c < 9; ++c) vesk::st_u32(rdram, cells + 4 * c, 0xFFFFFFFF);
    for (uint32_t k = 0; k < g_cells.size(); ++k) {
        const uint32_t row = k / 2, col = 1 + k % 2;
        int32_t head = -1;
        for (auto it = g_cells[k].rbegin(); it != g_cells[k].rend(); ++it) {
            vesk::st_u32(rdram, entries + 8 * n, *it);
            vesk::st_s32(rdram, entries + 8 * n + 4, head);
            head = static_cast<int32_t>(n++);
        }
        vesk::st_s32(rdram, cells + 4 * (row * cols + col), head);
    }
    const uint32_t fields[11] = {0, 1, 2, 1, 0, 1, 0, cols, entries, cells, vesk::ld_u32(rdram, cells + 4 * 1)};
    for (uint32_t i = 0; i < 11; ++i) vesk::st_u32(rdram, q + 4 * i, fields[i]);
}

void fake_make_grid(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    log(call_text("make", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3), vesk::ld_u32(rdram, sp + 0x10),
                           vesk::ld_u32(rdram, sp + 0x14), vesk::ld_u32(rdram, sp + 0x18), vesk::ld_u32(rdram, sp + 0x1C)}));
}

class VisibilityTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_cells.clear();
        fakes.replace(ovl1_func_801B1ECC, fake_query);
        write_u32(0x801CABE4, grid);
        run(ovl1_func_80174B20, {});
        write_f32(LevelTimer::step, 0.25f);
        write_f32(0x80118D18, 2.0f);
        write_f32(0x80118DEC, 9.0f);
        write_f32(0x80119180, 1.0f);
        fixed = make_class(1, 0x15, 1);
        group2 = make_class(2, 0x15, 2);
    }
    uint32_t obj(uint32_t slot, uint32_t team, float x, float z, uint32_t cls = 0, uint32_t flags = 0) {
        const uint32_t o = place(slot, 100 + slot, make_node(slot, team, flags), cls ? cls : fixed);
        write_u32(o + GameObj::team, team);
        vesk::st_vec3(rdram, o + GameObj::position, {x, 0.0f, z});
        return o;
    }
    uint32_t sensor(uint32_t at, uint32_t owner, float range, float period) {
        run(ovl1_func_80174560, {at, owner});
        write_f32(at, range);
        write_f32(at + 4, period);
        return at;
    }
    uint32_t now(uint32_t o) { return read_u32(o + GameObj::seen_now); }
    uint32_t ever(uint32_t o) { return read_u32(o + GameObj::seen_ever); }
    uint32_t fixed = 0, group2 = 0;
};

TEST_F(VisibilityTest, ResetStep) {
    write_u32(ObjPool::player_team, 1);
    const uint32_t plain = obj(10, 2, 0, 0), objective = obj(11, 3, 0, 0), hidden = obj(12, 2, 0, 0, 0, 1);
    const uint32_t player = obj(13, 1, 0, 0, 0, 0x11), kept = obj(14, 3, 0, 0, group2);
    write_u32(objective + GameObj::objective, 1);
    write_u32(objective + GameObj::seen_ever, 0x40);
    write_u32(hidden + GameObj::seen_now, 0xFF);
    write_u32(kept + GameObj::seen_now, 0x21);
    set_active({plain, objective, hidden, player, kept});
    run(ovl1_func_80174778, {});
    EXPECT_EQ(now(plain), 0x4u);
    EXPECT_EQ(ever(plain), 0x4u);
    EXPECT_EQ(now(objective), 0xFFFFFFFFu);
    EXPECT_EQ(ever(objective), 0x40u);
    EXPECT_EQ(now(hidden), 0u);
    EXPECT_EQ(now(player), 0x2u);
    EXPECT_EQ(ever(player), 0x2u);
    EXPECT_EQ(now(kept), 0x21u); // class group 2 keeps its mask
    write_u8(0x8006A1C4, 1);     // the reveal cheat
    run(ovl1_func_80174778, {});
    EXPECT_EQ(now(hidden), 0x2u);
    EXPECT_EQ(ever(hidden), 0x2u);
    EXPECT_EQ(now(kept), 0x23u);
    EXPECT_EQ(now(plain), 0x6u);
}

TEST_F(VisibilityTest, SensorPeriodsAndTheRange) {
    const uint32_t owner = obj(10, 1, 0, 0), inside = obj(11, 2, 2.9f, 0), at = obj(12, 2, 0, 3.0f), far = obj(13, 2, 9, 9);
    const uint32_t hidden = obj(14, 2, 1, 0, 0, 1);
    g_cells = {{handle(owner), handle(inside)}, {}, {handle(at), handle(hidden)}, {handle(far), 0x12345}};
    const uint32_t s = sensor(0x80437000, owner, 3.0f, 0.0f);
    EXPECT_EQ(read_u32(s + 0x10), owner);
    run(ovl1_func_80174860, {s});
    EXPECT_EQ(read_u32(s + 8), 1u);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("query", {grid, 0, 0, 0x40400000})});
    EXPECT_EQ(now(owner), 0x2u);
    EXPECT_EQ(now(inside), 0x2u);
    EXPECT_EQ(ever(inside), 0x2u);
    EXPECT_EQ(now(at), 0u); // exactly at the range
    EXPECT_EQ(now(far), 0u);
    EXPECT_EQ(now(hidden), 0u);
    // a period: scans on the first pass, then waits until the timer is above 0.0 again
    write_u32(inside + GameObj::seen_now, 0);
    write_f32(s + 4, 0.6f);
    std::vector<uint32_t> scans;
    for (int i = 0; i < 5; ++i) {
        run(ovl1_func_80174860, {s});
        scans.push_back(read_u32(s + 8));
    }
    // timer: 0.25 -> -0.35; -0.1; 0.15 -> -0.45; -0.2; 0.05 -> -0.55
    EXPECT_EQ(scans, (std::vector<uint32_t>{1, 0, 1, 0, 1}));
}

TEST_F(VisibilityTest, TargetsAreMarkedEveryPassAndConcealmentHidesSlowControlledCraft) {
    const uint32_t owner = obj(10, 1, 0, 0), target = obj(11, 2, 50, 50), slow = obj(12, 2, 1, 0), loose = obj(13, 3, 1, 1);
    write_u32(owner + GameObj::target, handle(target));
    const uint32_t block = 0x80438000, block2 = 0x80438010;
    write_f32(block, 5.0f);
    write_u32(block + 4, slow);
    write_u32(slow + GameObj::concealment, block);
    write_f32(slow + GameObj::speed, 1.0f);
    write_u32(slow + GameObj::controller, 0x80433000);
    write_f32(block2, 5.0f);
    write_u32(block2 + 4, loose);
    write_u32(loose + GameObj::concealment, block2); // slow but without a controller: seen
    g_cells = {{handle(slow), handle(loose)}};
    const uint32_t s = sensor(0x80437000, owner, 3.0f, 10.0f);
    write_f32(s + 12, -5.0f); // waiting
    run(ovl1_func_80174860, {s});
    EXPECT_EQ(read_u32(s + 8), 0u);
    EXPECT_EQ(now(target), 0x2u);
    EXPECT_TRUE(fakes.calls().empty());
    write_f32(s + 4, 0.0f);
    run(ovl1_func_80174860, {s});
    EXPECT_EQ(now(slow), 0u);
    EXPECT_EQ(now(loose), 0x2u);
    write_f32(slow + GameObj::speed, 6.0f);
    run(ovl1_func_80174860, {s});
    EXPECT_EQ(now(slow), 0x2u);
}

TEST_F(VisibilityTest, SensorListAndDestructor) {
    const uint32_t owner = obj(10, 1, 0, 0);
    const uint32_t a = sensor(0x80437000, owner, 1, 0), b = sensor(0x80437020, owner, 1, 0), c = sensor(0x80437040, owner, 1, 0);
    auto list = [&] {
        std::vector<uint32_t> v;
        for (uint32_t p = read_u32(sensor_list + 4); p < read_u32(sensor_list + 8); p += 4) v.push_back(read_u32(p));
        return v;
    };
    EXPECT_EQ(list(), (std::vector<uint32_t>{a, b, c}));
    run(ovl1_func_80174B9C, {b, 2});
    EXPECT_EQ(list(), (std::vector<uint32_t>{a, c}));
    EXPECT_TRUE(std::find(heap().freed.begin(), heap().freed.end(), b) == heap().freed.end());
    run(ovl1_func_80174B9C, {b, 3}); // not listed: the list stays, the record goes
    EXPECT_EQ(list(), (std::vector<uint32_t>{a, c}));
    EXPECT_EQ(heap().freed.back(), b);
    const uint32_t storage = read_u32(sensor_list + 4);
    run(ovl1_func_80174B48, {});
    EXPECT_EQ(heap().freed.back(), storage);
    EXPECT_EQ(read_u32(sensor_list + 4), 0u);
}

TEST_F(VisibilityTest, DisplayTimerAndRevealAll) {
    write_u32(ObjPool::player_team, 1);
    const uint32_t owner = obj(10, 1, 0, 0), other = obj(11, 2, 1, 0);
    set_active({owner, other});
    g_cells = {{handle(other)}};
    sensor(0x80437000, owner, 3.0f, 0.0f);
    run(ovl1_func_8016EDF8, {});
    EXPECT_F32_BITS(read_f32(other + GameObj::display_timer), 2.0f);
    EXPECT_EQ(run(ovl1_func_8016F1DC, {node_at(11)}), 1u);
    vesk::st_vec3(rdram, other + GameObj::position, {10.0f, 0.0f, 0.0f}); // out of range
    std::vector<float> timer;
    for (int i = 0; i < 9; ++i) {
        run(ovl1_func_8016EDF8, {});
        timer.push_back(read_f32(other + GameObj::display_timer));
    }
    EXPECT_EQ(timer, (std::vector<float>{1.75f, 1.5f, 1.25f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
    EXPECT_EQ(run(ovl1_func_8016F1DC, {node_at(11)}), 0u);
    EXPECT_EQ(run(ovl1_func_8016F1DC, {0}), 0u);
    run(ovl1_func_8016F200, {});
    EXPECT_EQ(now(other), 0xFFFFFFFFu);
    EXPECT_F32_BITS(read_f32(other + GameObj::display_timer), 9.0f);
    run(ovl1_func_8016EDF8, {});
    EXPECT_EQ(now(other), 0x4u); // until the next pass
}

TEST_F(VisibilityTest, AllyingTeamThree) {
    fakes.record(ovl1_func_801B4770, "ally", 2);
    fakes.record(ovl1_func_801B4754, "unally", 2);
    write_u32(ObjPool::player_team, 1);
    write_u32(ObjPool::player_team_rec, TeamRec::of(1));
    write_u32(TeamRec::of(1) + TeamRec::alliance, 0x3);
    const uint32_t three = obj(10, 3, 0, 0), two = obj(11, 2, 0, 0);
    for (uint32_t o : {three, two}) {
        write_u32(o + GameObj::team_slot, 4);
        write_u32(o + GameObj::relation, 8);
    }
    set_active({three, two});
    run(ovl1_func_8016EEBC, {3});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("ally", {TeamRec::of(1), 3})});
    EXPECT_EQ(read_u32(three + GameObj::relation), 8u); // the fake left the mask: still an enemy
    write_u32(TeamRec::of(1) + TeamRec::alliance, 0xB);
    run(ovl1_func_8016EEBC, {3});
    EXPECT_EQ(read_u32(three + GameObj::relation), 6u);
    EXPECT_EQ(read_u32(three + GameObj::relation_dead), 7u);
    write_u32(two + GameObj::relation, 0x55);
    run(ovl1_func_8016F000, {3});
    EXPECT_EQ(read_u32(two + GameObj::relation), 0x55u);
    EXPECT_EQ(fakes.calls({"unally"}), std::vector<std::string>{call_text("unally", {TeamRec::of(1), 3})});
}

TEST_F(VisibilityTest, ObjectGrid) {
    fakes.record(ovl1_func_801B1D00, "clear", 1);
    fakes.record(ovl1_func_801B1C38, "insert", 4);
    fakes.record(ovl1_func_801B1C30, "done", 1);
    fakes.record(ovl1_func_801B1F18, "destroy", 2);
    fakes.replace(ovl1_func_801B1F68, fake_make_grid);
    const uint32_t a = obj(10, 1, -500.0f, 2.0f), zero = obj(11, 1, 0, 0);
    write_u32(zero + GameObj::serial, 0);
    set_active({a, zero});
    run(ovl1_func_8016F278, {});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("clear", {grid}),
                                                       call_text("insert", {grid, handle(a), 0xC3FA0000, 0x40000000}),
                                                       call_text("done", {grid})}));
    fakes.clear_calls();
    run(ovl1_func_8016F244, {});
    run(ovl1_func_8016F244, {});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("destroy", {grid, 3})});
    EXPECT_EQ(read_u32(0x801CABE4), 0u);
    run(ovl1_func_8016F278, {}); // no grid: nothing
    fakes.clear_calls();
    write_f32(0x80118DF0, 16.0f);
    const int32_t bounds[4] = {-100, -200, 300, 400};
    for (uint32_t i = 0; i < 4; ++i) st_s32(rdram, 0x80294E88 + 4 * i, bounds[i]);
    run(ovl1_func_8016F344, {});
    // bounds word +4 in a3, then words +0xC, +0x0 and +0x8 on the stack, as floats; 168 entries
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("make", {heap().allocated.back().first, 0x41800000, 0x41800000,
                                                                         0xC3480000, 0x43C80000, 0xC2C80000, 0x43960000, 168})});
    EXPECT_EQ(read_u32(0x801CABE4), heap().allocated.back().first);
    EXPECT_EQ(heap().allocated.back().second, 0x2Cu);
}

} // namespace
} // namespace objtest
