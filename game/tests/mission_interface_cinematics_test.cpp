#include <string>
#include <vector>

#include "mission_world.h"
#include "records/camera.h"
#include "records/ingame.h"
#include "records/mission_interface.h"

using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

namespace cin = cinematic;
int g_depth;

void push(uint8_t*, CpuContext* ctx) {
    ++g_depth;
    vesk::gc::set_reg(ctx, vesk::reg::v0, 1);
}
void pop(uint8_t*, CpuContext* ctx) {
    mission_test::current().record("pop");
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_depth > 0 ? 1 : 0);
    if (g_depth > 0) --g_depth;
}
void saved(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, g_depth > 0 ? 1 : 0); }

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
void object_shot(uint8_t* rdram, CpuContext* ctx) {
    mission_test::current().record(text("object_shot", {arg(ctx, 0), vesk::ld_u32(rdram, arg(ctx, 1)), vesk::ld_u32(rdram, arg(ctx, 2)),
                                                      vesk::ld_u32(rdram, arg(ctx, 3)), vesk::gc::arg_u32(rdram, ctx, 4)}));
}
void ahead_shot(uint8_t* rdram, CpuContext* ctx) {
    mission_test::current().record(text("ahead_shot", {arg(ctx, 0), vesk::ld_u32(rdram, arg(ctx, 1)), vesk::ld_u32(rdram, arg(ctx, 2))}));
}
void target_shot(uint8_t* rdram, CpuContext* ctx) {
    mission_test::current().record(text("target_shot", {arg(ctx, 0), vesk::ld_u32(rdram, arg(ctx, 1)),
                                                      vesk::ld_u32(rdram, arg(ctx, 2)), arg(ctx, 3)}));
}

class CinematicsTest : public mission_test::InterfaceWorld {
public:
    CinematicsTest() {
        g_depth = 0;
        write_f32(cin::start_delay, 1.5f);
        write_f32(cin::skip_delay, 0.25f);
        write_f32(LevelTimer::game_time, 10.0f);
    }
    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args = {}) {
        set_args(args);
        call(f);
        return result_u32();
    }
    uint32_t test_at(float t, uint16_t pad, uint16_t prev) {
        write_f32(LevelTimer::game_time, t);
        write_u16(engine::pad_data, pad);
        write_u16(engine::pad_previous, prev);
        return run(ovl1_func_801B2974);
    }
    ScopedFunctionReplacement a{ovl1_func_8012620C, push}, b{ovl1_func_80126168, pop}, c{ovl1_func_80126340, saved},
        d{ovl1_func_801B940C, object_shot}, e{ovl1_func_801B8BF0, ahead_shot}, f{ovl1_func_801B8350, target_shot};
};

TEST_F(CinematicsTest, StartSavesTheCameraAndTakesControl) {
    write_u32(cin::player_control, 1);
    write_u8(cin::skipped, 1);
    write_u32(cin::stop, 3);
    write_u32(cin::shot_counter, 4);
    EXPECT_EQ(run(ovl1_func_801B2CA0), 1u);
    EXPECT_EQ(g_depth, 1);
    EXPECT_EQ(read_u32(cin::player_control), 0u);
    EXPECT_EQ(read_u32(cin::running), 1u);
    EXPECT_EQ(read_u8(cin::skipped), 0u);
    EXPECT_EQ(read_u32(cin::stop), 0u);
    EXPECT_EQ(read_u32(cin::shot_counter), 0u);
    EXPECT_F32_BITS(read_f32(cin::earliest_skip), 10.0f + 1.5f);
    EXPECT_EQ(read_u32(CameraRec::at + CameraRec::mode), 5u);
}

TEST_F(CinematicsTest, OnlyANewPressOfAOrStartAfterTheEarliestTimeSkips) {
    struct Case {
        const char* what;
        float t;
        uint16_t pad, prev;
        uint8_t demo;
        uint32_t expect;
    };
    const Case cases[] = {
        {"A before the earliest time", 11.0f, 0x8000, 0, 0, 0},
        {"START before the earliest time", 11.4f, 0x1000, 0, 0, 0},
        {"A held since before", 12.0f, 0x8000, 0x8000, 0, 0},
        {"START held since before", 20.0f, 0x1000, 0x1000, 0, 0},
        {"A in the attract demo", 12.0f, 0x8000, 0, 1, 0},
        {"B", 12.0f, 0x4000, 0, 0, 0},
        {"Z", 12.0f, 0x2000, 0, 0, 0},
        {"nothing", 12.0f, 0, 0, 0, 0},
        {"A at the earliest time", 11.5f, 0x8000, 0, 0, 1},
        {"START with B held", 12.0f, 0x5000, 0x4000, 0, 1},
    };
    for (const Case& c : cases) {
        write_f32(LevelTimer::game_time, 10.0f);
        run(ovl1_func_801B2CA0);
        write_u8(Session::demo, c.demo);
        EXPECT_EQ(test_at(c.t, c.pad, c.prev), c.expect) << c.what;
        EXPECT_EQ(read_u8(cin::skipped), c.expect) << c.what;
        run(ovl1_func_801B2A80);
    }
    // After a skip every test says 1 until the next end or start.
    write_u8(Session::demo, 0);
    write_f32(LevelTimer::game_time, 10.0f);
    run(ovl1_func_801B2CA0);
    EXPECT_EQ(test_at(12.0f, 0x8000, 0), 1u);
    EXPECT_F32_BITS(read_f32(cin::earliest_skip), 12.0f + 0.25f);
    write_u32(cin::shot_counter, 6);
    EXPECT_EQ(test_at(12.1f, 0, 0), 1u);
    EXPECT_EQ(test_at(30.0f, 0, 0), 1u);
    EXPECT_EQ(read_u32(cin::shot_counter), 6u); // a skipped test leaves the counter
    run(ovl1_func_801B2A80);
    EXPECT_EQ(test_at(30.0f, 0, 0), 0u);
    EXPECT_EQ(read_u32(cin::shot_counter), 0u);
}

TEST_F(CinematicsTest, TheStopWordAnswersAtOnce) {
    make_path(5, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    run(ovl1_func_801B2CA0);
    write_u32(cin::stop, 7);
    write_u32(cin::shot_counter, 2);
    EXPECT_EQ(test_at(5.0f, 0, 0), 1u);
    EXPECT_EQ(read_u32(cin::shot_counter), 0u);
    write_u32(cin::shot_counter, 2);
    EXPECT_EQ(run(ovl1_func_801B2BAC, {5, 1, 2}), 7u);
    EXPECT_EQ(run(ovl1_func_801B2C18, {5, 1, 2, 0}), 7u);
    EXPECT_EQ(run(ovl1_func_801B2AE4, {0, 1, 2, 3, 0}), 7u);
    EXPECT_EQ(read_u32(cin::shot_counter), 2u);
    EXPECT_TRUE(take_calls().empty());
    // An end under the stop word restores only what is saved.
    run(ovl1_func_801B2A80);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"pop"}));
    EXPECT_EQ(read_u32(cin::stop), 0u);
}

TEST_F(CinematicsTest, ShotRequestsPassTheAddressesOfTheirParameters) {
    const uint32_t path = make_path(5, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    const uint32_t cam = make_obj({.slot = 1, .serial = 2});
    const uint32_t tgt = make_obj({.slot = 2, .serial = 3});
    run(ovl1_func_801B2CA0);
    run(ovl1_func_801B2AE4, {handle(cam), 10, static_cast<uint32_t>(-20), 30, handle(tgt)});
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("object_shot", {node(cam), 10, static_cast<uint32_t>(-20), 30, node(tgt)})}));
    write_u32(CinematicShotState::at, 1);
    EXPECT_EQ(run(ovl1_func_801B2BAC, {5, 40, 50}), 1u);
    EXPECT_EQ(read_u32(CinematicShotState::at), 0u);
    EXPECT_EQ(run(ovl1_func_801B2C18, {5, 60, 70, handle(tgt)}), 0u);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{text("ahead_shot", {path, 40, 50}),
                                                     text("target_shot", {path, 60, 70, node(tgt)})}));
    EXPECT_EQ(read_u32(cin::shot_counter), 3u);
    // Missing objects or routes draw nothing; the path shots still answer.
    write_u32(CinematicShotState::at, 1);
    run(ovl1_func_801B2AE4, {handle(cam), 1, 2, 3, handle(tgt) + 0x200});
    EXPECT_EQ(run(ovl1_func_801B2BAC, {9, 1, 2}), 1u);
    EXPECT_EQ(run(ovl1_func_801B2C18, {5, 1, 2, 0}), 0u);
    EXPECT_TRUE(take_calls().empty());
    write_u32(CinematicShotState::at, 1);
    EXPECT_EQ(run(ovl1_func_801B2B74), 1u);
    EXPECT_EQ(run(ovl1_func_801B2B74), 0u);
    EXPECT_EQ(read_u32(cin::shot_counter), 6u);
}

TEST_F(CinematicsTest, OneEndPopsEveryNestedSave) {
    run(ovl1_func_801B2CA0);
    run(ovl1_func_801B2CA0);
    EXPECT_EQ(g_depth, 2);
    write_u8(cin::skipped, 1);
    EXPECT_EQ(run(ovl1_func_801B2A80), 1u);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"pop", "pop"}));
    EXPECT_EQ(g_depth, 0);
    EXPECT_EQ(read_u32(cin::player_control), 1u);
    EXPECT_EQ(read_u32(cin::running), 0u);
    EXPECT_EQ(read_u8(cin::skipped), 0u);
    EXPECT_EQ(read_u32(CinematicShotState::at + CinematicShotState::routine), 0x801B96E4u);
    // With nothing saved the restore still runs once.
    run(ovl1_func_801B2A80);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"pop"}));
}

TEST_F(CinematicsTest, LevelLoadSteps) {
    for (uint32_t a = 0x802D6028; a < 0x802D6040; a += 4) write_u32(a, 0x99);
    EXPECT_EQ(run(ovl1_func_801B2030), 1u);
    EXPECT_EQ(read_u32(cin::reset_minus_one), 0xFFFFFFFFu);
    for (uint32_t a : {cin::reset_word_2c, cin::running, cin::stop, cin::reset_word_3c}) EXPECT_EQ(read_u32(a), 0u);
    EXPECT_EQ(read_u32(cin::earliest_skip), 0x99u);
    g_depth = 3;
    write_f32(LevelTimer::game_time, 42.5f);
    EXPECT_EQ(run(ovl1_func_801B41C0), 1u);
    EXPECT_EQ(g_depth, 0);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"pop", "pop", "pop"}));
    EXPECT_F32_BITS(read_f32(ingame::start_time), 42.5f);
}

} // namespace
