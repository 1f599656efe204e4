#include "fixture_game/fixture_game.h"
#include "section_table.h"
#include "translated_functions.h"
#include "vesk/game.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using namespace vesk;

class CpuContextTest : public vesk::test::GameTest {};

TEST_F(CpuContextTest, InitialOddFloatBasePointsAtHighWordOfCellZero) {
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.odd_float_base), reinterpret_cast<uint8_t*>(&ctx) + 0x104);
    EXPECT_EQ(ctx.float_mode, 0);
}

TEST_F(CpuContextTest, WritingTheSameStatusChangesNothing) {
    ctx.status = 0x20000001;
    uint32_t* base = ctx.odd_float_base;
    cop0_status_write(&ctx, 0x20000001);
    EXPECT_EQ(ctx.status, 0x20000001u);
    EXPECT_EQ(ctx.odd_float_base, base);
    EXPECT_EQ(ctx.float_mode, 0);
}

TEST_F(CpuContextTest, TogglingFrMovesOddFloatBaseByFourAndFlipsFloatMode) {
    uint8_t* before = reinterpret_cast<uint8_t*>(ctx.odd_float_base);
    cop0_status_write(&ctx, status_fr_bit);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.odd_float_base), before + 4);
    EXPECT_EQ(ctx.float_mode, 1);
    EXPECT_EQ(ctx.status, status_fr_bit);
    cop0_status_write(&ctx, 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.odd_float_base), before);
    EXPECT_EQ(ctx.float_mode, 0);
}

TEST_F(CpuContextTest, OddSingleWithFrZeroIsTheHighHalfOfTheCellBelow) {
    set_f64(&ctx, 0, 0.0);
    set_f32_bits(&ctx, 1, 0x3FF00000);
    EXPECT_EQ(ctx.f[0] >> 32, 0x3FF00000u);
    EXPECT_EQ(get_f64(&ctx, 0), 1.0); // the double in f0 spans f0 and f1
    EXPECT_EQ(ctx.f[1], 0u);
}

TEST_F(CpuContextTest, OddSingleWithFrOneIsTheLowHalfOfItsOwnCell) {
    cop0_status_write(&ctx, status_fr_bit);
    set_f32(&ctx, 1, 2.0f);
    EXPECT_EQ(static_cast<uint32_t>(ctx.f[1]), f32_to_bits(2.0f));
    EXPECT_EQ(ctx.f[0], 0u);
    set_f32(&ctx, 3, -1.0f);
    EXPECT_EQ(static_cast<uint32_t>(ctx.f[3]), f32_to_bits(-1.0f));
}

TEST_F(CpuContextTest, StatusReadSignExtends) {
    ctx.status = 0x80000000u;
    EXPECT_EQ(cop0_status_read(&ctx), static_cast<int64_t>(INT32_MIN));
    ctx.status = 0x1000FF01u;
    EXPECT_EQ(cop0_status_read(&ctx), 0x1000FF01);
}

using CpuContextDeathTest = CpuContextTest;

TEST_F(CpuContextDeathTest, TogglingFrWithAnotherBitNamesOnlyTheOtherBits) {
    VESK_EXPECT_EXIT_STDOUT(cop0_status_write(&ctx, status_fr_bit | 0x1), 1,
                     "Unhandled status register bits changed: 0x00000001\n");
}

TEST_F(CpuContextDeathTest, SwitchErrorNamesFunctionAndAddresses) {
    VESK_EXPECT_EXIT_STDOUT(switch_error("ovl1_func_8012E4B0", 0x8012E4C8, 0x80150010), 1,
                     "Switch-case out of bounds in ovl1_func_8012E4B0 at 0x8012E4C8 for jump table at 0x80150010\n");
}

TEST_F(CpuContextDeathTest, BreakNamesItsAddress) {
    VESK_EXPECT_EXIT_STDOUT(do_break(0x80031234), 1, "Encountered break at original vram 0x80031234\n");
}

class GameThreadEntryTest : public CpuContextTest {
protected:
    void SetUp() override {
        vesk::set_section_tables(fixture_sections, fixture_section_count, fixture_section_slot_count);
        vesk::reset_overlays();
        vesk::load_overlay_range(0x1000, 0x80028400, 0x44540);
    }
};

TEST_F(GameThreadEntryTest, NewThreadSeesOnlyArgumentAndStack) {
    ctx.r[reg::s0] = 0x55; // the creator's registers must not leak
    fixture_calls = 0;
    vesk::enter_game_thread(rdram, 0x80028400, 0x80400000, 0x8012ABCD);
    ASSERT_EQ(fixture_calls, 1);
    for (int r = 0; r < 32; ++r) {
        if (r == reg::sp)
            EXPECT_EQ(fixture_seen_ctx.r[r], 0xFFFFFFFF80400000ull);
        else if (r == reg::a0)
            EXPECT_EQ(fixture_seen_ctx.r[r], 0xFFFFFFFF8012ABCDull);
        else
            EXPECT_EQ(fixture_seen_ctx.r[r], 0u) << "r" << r;
    }
    for (int f = 0; f < 32; ++f) EXPECT_EQ(fixture_seen_ctx.f[f], 0u);
    EXPECT_EQ(fixture_seen_ctx.status, 0u);
    EXPECT_EQ(fixture_seen_ctx.float_mode, 0);
}

namespace {
int g_thread_init_calls = 0;
void record_thread_init(uint8_t*, CpuContext* c) {
    ++g_thread_init_calls;
    c->r[reg::s1] = 9;
}
} // namespace

TEST_F(GameThreadEntryTest, GameThreadInitRunsBeforeTheEntry) {
    vesk::GameEntry game;
    game.display_name = "Fixture";
    game.game_id = "fixture.thread.init";
    game.thread_init = record_thread_init;
    vesk::register_game(game);
    vesk::set_selected_game_id(std::string("fixture.thread.init"));
    g_thread_init_calls = 0;
    vesk::enter_game_thread(rdram, 0x80028400, 0x80400000, 0);
    vesk::set_selected_game_id(std::nullopt);
    EXPECT_EQ(g_thread_init_calls, 1);
    EXPECT_EQ(fixture_seen_ctx.r[reg::s1], 9u);
}
