// The section-44 mission: a hunt of ten units scored against the clock.
#include "mission_world.h"

#include <cmath>
#include <deque>
#include <limits>

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using vesk::test::ScopedFunctionReplacement;
namespace gc = vesk::gc;
using namespace vesk::reg;

constexpr uint32_t score_addr = 0x800B93DC;
constexpr uint32_t points_addr = 0x801FD158, bonus_addr = 0x801FD180, end_delay_addr = 0x801FD184;
constexpr uint32_t queue_delay_addr = 0x801FD200, template_addr = 0x80058738;

uint32_t bits(float v) { return vesk::f32_to_bits(v); }
MissionWorld& W() { return mission_test::current(); }
uint32_t arg(CpuContext* ctx, int i) { return gc::reg_u32(ctx, a0 + i); }

std::deque<uint32_t> g_draws;
bool g_no_info = false, g_no_object = false;
std::set<uint32_t> g_class_one, g_class_172; // handles answering the class tests

using mission_test::fake_won;
void fake_random(uint8_t*, CpuContext* ctx) {
    uint32_t r = 0;
    if (!g_draws.empty()) {
        r = g_draws.front();
        g_draws.pop_front();
    }
    W().record(text("random", {r}));
    gc::set_reg(ctx, v0, r);
}
void fake_class_info(uint8_t*, CpuContext* ctx) {
    W().record(text("class_info", {arg(ctx, 0)}));
    gc::set_reg(ctx, v0, g_no_info ? 0 : W().class_record(static_cast<uint16_t>(arg(ctx, 0))));
}
// The creation: its arguments and the transform it was handed, then a fixture object.
void fake_make(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t info = arg(ctx, 0), xf = arg(ctx, 1), sp_ = gc::reg_u32(ctx, sp);
    std::vector<uint32_t> words = {info, arg(ctx, 2), arg(ctx, 3), vesk::ld_u32(rdram, sp_ + 0x10),
                                   vesk::ld_u32(rdram, sp_ + 0x14)};
    for (uint32_t i = 0; i < 0x30; i += 4) words.push_back(vesk::ld_u32(rdram, xf + i));
    std::string s = "make";
    for (uint32_t v : words) s += text("", {v});
    W().record(s);
    if (g_no_object) return gc::set_reg(ctx, v0, 0);
    const uint32_t g = W().spawn_object(vesk::ld_u16(rdram, info + ObjClassInfo::class_id), arg(ctx, 2),
                                        vesk::ld_f32(rdram, xf + 0x24), vesk::ld_f32(rdram, xf + 0x2C));
    gc::set_reg(ctx, v0, g);
}
void fake_is_class(uint8_t*, CpuContext* ctx) {
    const uint32_t h = arg(ctx, 0), cls = arg(ctx, 1);
    W().record(text("is", {h, cls}));
    gc::set_reg(ctx, v0, (cls == 1 && g_class_one.count(h)) || (cls == 0x172 && g_class_172.count(h)) ? 1 : 0);
}

class Section44 : public MissionWorld {
protected:
    ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    ScopedFunctionReplacement random_{func_800572CC, fake_random};
    ScopedFunctionReplacement info_{ovl1_func_8017BA04, fake_class_info};
    ScopedFunctionReplacement make_{ovl1_func_8017BAD4, fake_make};
    ScopedFunctionReplacement is_{ovl1_func_801B3E74, fake_is_class};
    uint32_t m = 0, player = 0;
    uint32_t unit[10] = {};

    void SetUp() override {
        g_draws.clear();
        g_no_info = g_no_object = false;
        g_class_one.clear();
        g_class_172.clear();
        reset_world();
        load_section(44);
        for (uint32_t i = 0; i < 10; ++i) write_f32(points_addr + 4 * i, 100.0f * (i + 1) + 0.3f);
        write_f32(bonus_addr, 500.0f);
        write_f32(end_delay_addr, 4.0f);
        write_f32(queue_delay_addr, 2.0f);
        for (uint32_t i = 0; i < 0x30; i += 4) write_u32(template_addr + i, 0x3F000000u + i);
        write_f32(score_addr, 77.0f);
        player = place(1, 0, 1, 0.0f, 0.0f, 5);
        set_player(player);
    }
    // The ten units (labels 10 to 19) on team 1, those in `missing` left out.
    void units(std::set<uint32_t> missing = {}) {
        for (uint32_t i = 0; i < 10; ++i)
            if (!missing.count(i)) unit[i] = place(10 + i, static_cast<uint16_t>(10 + i), 1, 10.0f * i, 0.0f, 0x30);
    }
    void start(float t = 1.0f) {
        m = create_mission();
        frame(t);
    }
    float score() { return read_f32(score_addr); }
    float points(uint32_t i) { return read_f32(points_addr + 4 * i); }
    std::vector<std::string> ends() { return events({"won", "lost"}); }
    uint32_t entry(uint32_t j) { return m + 0x98 + 20 * j; }
};

TEST_F(Section44, StreamReadAndTwinReset) {
    dirty_heap = true;
    m = create_mission();
    for (uint32_t off = 0x34; off <= 0x90; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_EQ(field(0x94), 1u);
    EXPECT_EQ(events({"stream_check"}).size(), 1u);
    for (uint32_t off = 0x34; off <= 0x98; off += 4) write_u32(m + off, 7);
    clear_log();
    gc::call(rdram, &ctx, ovl43_func_801FE35C, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    for (uint32_t off = 0x34; off <= 0x90; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_EQ(field(0x94), 1u);
    EXPECT_EQ(field(0x98), 7u);
}

// The set-up: score 0, team 1 gets 10 pilots, each labelled unit goes to team 2
// (real and apparent), and the first one is highlighted.
TEST_F(Section44, SetUpMovesTheUnitsToTeamTwo) {
    units();
    start(3.0f);
    EXPECT_EQ(field(0x64), 1u);
    EXPECT_EQ(field_f32(0xD4), 3.0f);
    EXPECT_EQ(score(), 0.0f);
    std::vector<std::string> want = {text("set_pilots", {1, 10})};
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(field(0x3C + 4 * i), handle(unit[i])) << i;
        want.push_back(text("set_team", {unit[i], 2}));
        want.push_back(text("apparent", {unit[i], 2}));
    }
    want.push_back(text("highlight", {handle(unit[0])}));
    EXPECT_TRUE(same_events(events({"set_pilots", "set_team", "apparent", "highlight"}), want));
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(field(0x6C + 4 * i), 0u) << i;
    EXPECT_EQ(field(0x94), 0u);
    EXPECT_TRUE(ends().empty());
}

// A label whose object carries the destroyed flag yields a handle that does
// not resolve: no team calls on it, and it is done at the set-up, scoring nothing.
TEST_F(Section44, DestroyedLabelledObjectGetsNoTeamCalls) {
    units();
    destroy(unit[3]);
    start(2.0f);
    EXPECT_TRUE(events({"set_team", "apparent"}).size() == 18u);
    EXPECT_FALSE(has(log, text("set_team", {unit[3], 2})));
    EXPECT_FALSE(has(log, text("apparent", {unit[3], 2})));
    EXPECT_EQ(field(0x6C + 12), 1u);
    EXPECT_EQ(field(0x3C + 12), 0u);
    EXPECT_EQ(score(), 0.0f);
}

// No label found: won on frame 1 with the time bonus alone (elapsed 0), once;
// a negative bonus leaves the score at 0.
TEST_F(Section44, AllTenMissingWinsOnFrameOneWithTheBonus) {
    for (float bonus : {500.0f, -3.5f}) {
        SetUp();
        write_f32(bonus_addr, bonus);
        start(6.0f);
        const float expect = bonus < 0.0f ? 0.0f : static_cast<float>(0.0f + static_cast<float>(bonus - 0.0f));
        EXPECT_EQ(bits(score()), bits(expect)) << bonus;
        EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0, bits(6.0f + 4.0f)})});
        EXPECT_EQ(field(0x68), 1u);
        EXPECT_TRUE(events({"highlight"}).empty());
        clear_log();
        frame(7.0f);
        EXPECT_TRUE(ends().empty());
    }
}

// Units done in one frame each add their points over the same elapsed time,
// in unit order, in single precision; the next live unit is highlighted.
TEST_F(Section44, UnitsDoneInOneFrameEachScoreOverTheSameTime) {
    units();
    start(1.25f);
    kill(unit[0]);
    destroy(unit[4]);
    write_u32(unit[7] + GameObj::team, 1); // moved off team 2 by other means
    clear_log();
    frame(4.5f);
    const float elapsed = 4.5f - 1.25f;
    float s = 0.0f;
    for (uint32_t i : {0u, 4u, 7u}) s = static_cast<float>(s + static_cast<float>(points(i) / elapsed));
    EXPECT_EQ(bits(score()), bits(s));
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(field(0x6C + 4 * i), (i == 0 || i == 4 || i == 7) ? 1u : 0u) << i;
    EXPECT_EQ(events({"highlight"}), std::vector<std::string>{text("highlight", {handle(unit[1])})});
    // Once done, a unit scores no more.
    clear_log();
    frame(5.0f);
    EXPECT_EQ(bits(score()), bits(s));
    EXPECT_TRUE(events({"highlight"}).empty());
}

// A unit done in a frame at the start time divides by 0: the score becomes infinite.
TEST_F(Section44, ZeroElapsedTimeGivesInfinity) {
    units();
    start(2.0f);
    kill(unit[2]);
    frame(2.0f);
    EXPECT_EQ(bits(score()), bits(std::numeric_limits<float>::infinity()));
}

// The last unit: the bonus over the elapsed time, the win with the delay; a
// negative score is raised to 0 at the win.
TEST_F(Section44, LastUnitWinsWithTheBonus) {
    for (bool negative : {false, true}) {
        SetUp();
        if (negative)
            for (uint32_t i = 0; i < 10; ++i) write_f32(points_addr + 4 * i, -10000.0f);
        units({0, 1, 2, 3, 4, 5, 6, 7, 8});
        start(1.0f);
        clear_log();
        kill(unit[9]);
        frame(11.5f);
        float s = static_cast<float>(0.0f + static_cast<float>(points(9) / 10.5f));
        s = static_cast<float>(s + static_cast<float>(500.0f - 10.5f));
        if (s < 0.0f) s = 0.0f;
        EXPECT_EQ(bits(score()), bits(s)) << negative;
        EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0, bits(11.5f + 4.0f)})});
    }
}

// A player change: to class 1 or 0x172 (class 1 tested first) a negative score
// becomes 0; to any other class the live units are ordered at the new object.
TEST_F(Section44, PlayerChangeRaisesTheScoreOrSendsTheUnits) {
    units({5});
    start(1.0f);
    EXPECT_EQ(field(0x38), handle(player));
    kill(unit[2]);
    frame(2.0f);
    struct Case {
        bool one, c172;
        bool raised;
    } cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    uint32_t k = 30;
    for (const Case& c : cases) {
        const uint32_t next = place(k++, 0, 1, 0.0f, 0.0f, 7);
        if (c.one) g_class_one.insert(handle(next));
        if (c.c172) g_class_172.insert(handle(next));
        set_player(next);
        write_f32(score_addr, -2.0f);
        clear_log();
        frame(3.0f);
        std::vector<std::string> want = {text("is", {handle(next), 1})};
        if (!c.one) want.push_back(text("is", {handle(next), 0x172}));
        if (!c.raised)
            for (uint32_t i = 0; i < 10; ++i)
                if (i != 5 && i != 2) want.push_back(text("order4", {handle(unit[i]), handle(next), 1}));
        EXPECT_TRUE(same_events(events({"is", "order4"}), want));
        EXPECT_EQ(score(), c.raised ? 0.0f : -2.0f);
        EXPECT_EQ(field(0x38), handle(next));
        // The same object next frame: no change.
        clear_log();
        frame(3.5f);
        EXPECT_TRUE(events({"is", "order4"}).empty());
    }
    // A new player object that is not alive: +0x38 keeps its value.
    const uint32_t before = field(0x38);
    const uint32_t dead = place(40, 0, 1, 0.0f, 0.0f, 7);
    kill(dead);
    set_player(dead);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(events({"is", "order4"}).empty());
    EXPECT_EQ(field(0x38), before);
}

// The queue: three entries, a fourth refused.
TEST_F(Section44, QueueHoldsThreeEntries) {
    units();
    start(1.0f);
    write_f32(LevelTimer::game_time, 5.0f);
    for (uint32_t j = 0; j < 4; ++j) {
        gc::set_reg(&ctx, v0, 0x55);
        gc::call(rdram, &ctx, ovl43_func_801FE15C, {m, bits(10.0f + j), bits(20.0f + j), bits(30.0f + j)});
        EXPECT_EQ(gc::reg_u32(&ctx, v0), j < 3 ? 1u : 0u) << j;
    }
    for (uint32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(read_f32(entry(j)), 10.0f + j);
        EXPECT_EQ(read_f32(entry(j) + 4), 20.0f + j);
        EXPECT_EQ(read_f32(entry(j) + 8), 30.0f + j);
        EXPECT_EQ(read_u32(entry(j) + 12), 1u);
        EXPECT_EQ(read_f32(entry(j) + 16), 7.0f);
    }
    // A freed entry is taken again first.
    write_u32(entry(1) + 12, 0);
    gc::call(rdram, &ctx, ovl43_func_801FE15C, {m, bits(1.0f), bits(2.0f), bits(3.0f)});
    EXPECT_EQ(gc::reg_u32(&ctx, v0), 1u);
    EXPECT_EQ(read_f32(entry(1)), 1.0f);
    // The clear empties all three.
    gc::call(rdram, &ctx, ovl43_func_801FE1D4, {m});
    for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(read_u32(entry(j) + 12), 0u);
}

// Serving: an entry past its due time makes a unit of class 0x17 for an even
// draw and 0x2E for an odd one, for team 1, from the template at the entry's
// position, and the script hears of it; entries not yet due wait.
TEST_F(Section44, ServedEntriesMakeRandomUnits) {
    units();
    start(1.0f);
    write_f32(LevelTimer::game_time, 5.0f);
    for (uint32_t j = 0; j < 3; ++j)
        gc::call(rdram, &ctx, ovl43_func_801FE15C, {m, bits(10.0f + j), bits(20.0f + j), bits(30.0f + j)});
    write_f32(entry(2) + 16, 9.0f); // not due at 7
    g_draws = {6, 11};
    clear_log();
    frame(7.5f);
    std::vector<std::string> makes;
    uint32_t j = 0;
    for (uint32_t cls : {0x17u, 0x2Eu}) {
        std::vector<uint32_t> words = {class_record(static_cast<uint16_t>(cls)), 1, 0, 0xFFFFFFFFu, 0};
        for (uint32_t i = 0; i < 0x24; i += 4) words.push_back(0x3F000000u + i);
        words.push_back(bits(10.0f + j));
        words.push_back(bits(20.0f + j));
        words.push_back(bits(30.0f + j));
        std::string s = "make";
        for (uint32_t v : words) s += text("", {v});
        makes.push_back(s);
        ++j;
    }
    const auto made = events({"random", "class_info", "make", "controller"});
    ASSERT_EQ(made.size(), 8u);
    EXPECT_EQ(made[0], text("random", {6}));
    EXPECT_EQ(made[1], text("class_info", {0x17}));
    EXPECT_EQ(made[2], makes[0]);
    EXPECT_EQ(made[3], text("controller", {m, mission_obj::slot_address(100)}));
    EXPECT_EQ(made[4], text("random", {11}));
    EXPECT_EQ(made[5], text("class_info", {0x2E}));
    EXPECT_EQ(made[6], makes[1]);
    EXPECT_EQ(made[7], text("controller", {m, mission_obj::slot_address(101)}));
    EXPECT_EQ(read_u32(entry(0) + 12), 0u);
    EXPECT_EQ(read_u32(entry(1) + 12), 0u);
    EXPECT_EQ(read_u32(entry(2) + 12), 1u);
    // At exactly the due time it still waits; after, it is served.
    clear_log();
    frame(9.0f);
    EXPECT_TRUE(events({"make"}).empty());
    frame(9.5f);
    EXPECT_EQ(events({"make"}).size(), 1u);
    // An empty queue does nothing.
    clear_log();
    frame(12.0f);
    EXPECT_TRUE(events({"random", "class_info", "make"}).empty());
}

// No class info, or no object made: the entry is used up and serving stops for the frame.
TEST_F(Section44, ServingStopsWhenClassOrCreationFails) {
    for (int failing = 0; failing < 2; ++failing) {
        SetUp();
        units();
        start(1.0f);
        write_f32(LevelTimer::game_time, 5.0f);
        for (uint32_t j = 0; j < 3; ++j)
            gc::call(rdram, &ctx, ovl43_func_801FE15C, {m, bits(1.0f), bits(2.0f), bits(3.0f)});
        g_no_info = failing == 0;
        g_no_object = failing == 1;
        g_draws = {1, 2, 3};
        clear_log();
        frame(8.0f);
        EXPECT_EQ(events({"random"}).size(), 1u) << failing;
        EXPECT_EQ(events({"make"}).size(), failing == 1 ? 1u : 0u);
        EXPECT_TRUE(events({"controller"}).empty());
        EXPECT_EQ(read_u32(entry(0) + 12), 0u);
        EXPECT_EQ(read_u32(entry(1) + 12), 1u);
        EXPECT_EQ(read_u32(entry(2) + 12), 1u);
        // Next frame the next entry is served.
        g_no_info = g_no_object = false;
        clear_log();
        frame(8.5f);
        EXPECT_EQ(events({"make"}).size(), 2u);
    }
}

} // namespace
