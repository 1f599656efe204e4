#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <vector>

#include "engine_fakes.h"
#include "records/frontend.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t mission_table = 0x8012BB34;
constexpr uint32_t save = 0x800B90E8;
uint32_t bits(float f) { return vesk::f32_to_bits(f); }

class FrontEndEntryTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        const std::pair<TranslatedFunction, const char*> silent[] = {
            {&ovl0_func_8012A1C0, "text_bank"}, 
            {&func_800369C4, "stop_music"},     {&func_80035E04, "stop_slots"},  
            {&ovl0_func_80124820, "menu_gfx"},  {&ovl0_func_80112014, "common"}, {&ovl0_func_80126ED0, "screen1"},
            {&ovl0_func_80128DC8, "screen2"},   {&ovl0_func_8011FB00, "pak"},    {&func_80033F7C, "empty"},
            {&ovl0_func_80111798, "save"},      {&func_8002C254, "views"},       {&ovl0_func_80113D00, "logo"},
            {&ovl0_func_80114570, "title1"},    {&ovl0_func_80114DF4, "title2"}, {&ovl0_func_801111E0, "loading"},
            {&ovl0_func_801120A0, "campaign1"},
        };
        for (auto& [f, name] : silent) fakes.record(f, name, 0);
        fakes.record(&func_80032CB4, "banks", 2, 0x80200000);
        fakes.record(&func_800341A0, "scale", 2);
        fakes.record(&func_8002AE7C, "resolution", 1);
        fakes.record(&func_800341B4, "colour", 4);
        fakes.record(&func_8002A28C, "block", 3);
        fakes.record(&ovl0_func_8012B4FC, "clip", 4);
        fakes.record(&ovl0_func_80112200, "menus", 0);
        fakes.record(&ovl0_func_80115328, "title", 0, 1);
        fakes.record(&func_8004A0FC, "copy", 3);
        fakes.record(&ovl0_func_801264FC, "wait", 1);
        fakes.record(&func_8003721C, "slots", 1);
        fakes.record(&func_80032B10, "game_text", 1);
        write_u32(0x80000300, 1);
        write_u32(0x8007A55C, 0x80180000);
    }
    // One mission entry with distinct fields.
    void mission(uint32_t index, float factor) {
        uint32_t e = mission_table + 24 * index;
        write_u32(e + 0x00, 0x100 + index);
        write_u32(e + 0x04, 0xB0200000 + index);
        write_u32(e + 0x08, 0x3000 + index);
        write_u32(e + 0x0C, 0x8012F000);
        write_u16(e + 0x10, 7);
        write_u16(e + 0x12, 3);
        write_f32(e + 0x14, factor);
    }
    void run() {
        fakes.clear_calls();
        call(&ovl0_func_8010FFE0);
        EXPECT_EQ(result_u32(), 1u);
    }
    EngineFakes fakes;
};

} // namespace

TEST_F(FrontEndEntryTest, FirstPageByResultModeAndSubMode) {
    struct Case {
        uint8_t result, mode, sub, startup2;
        int16_t page;
    } cases[] = {
        {0, 1, 0, 0, 0},   {0, 4, 1, 0, 0},   {1, 1, 0, 0, 27},  {2, 1, 0, 1, 27}, {1, 2, 0, 0, 28},
        {1, 2, 0, 1, 77},  {2, 3, 0, 0, 29},  {1, 3, 0, 1, 77},  {1, 4, 1, 0, 34}, {1, 4, 2, 0, 35},
        {1, 4, 3, 0, 36},  {1, 4, 0, 0, 77},  {1, 5, 1, 0, 77},  {1, 0, 0, 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.result) << " " << int(c.mode) << " " << int(c.sub) << " "
                                        << int(c.startup2));
        write_u8(Session::mission_result, c.result);
        write_u8(Session::game_mode, c.mode);
        write_u8(Session::sub_mode, c.sub);
        write_u8(Session::start_up_2, c.startup2);
        write_u16(MenuState::page, 77);
        write_u16(MenuState::next_page, 77);
        write_u8(MenuState::cursor, 3);
        write_u16(MenuState::idle_seconds, 9);
        run();
        EXPECT_EQ(static_cast<int16_t>(read_u16(MenuState::page)), c.page);
        EXPECT_EQ(static_cast<int16_t>(read_u16(MenuState::next_page)), c.page);
        EXPECT_EQ(read_u8(MenuState::cursor), 0);
        EXPECT_EQ(read_u16(MenuState::idle_seconds), 0);
        EXPECT_EQ(read_u8(Session::start_up_2), 0);
    }
}

TEST_F(FrontEndEntryTest, LoadsInOrderAndStartsTheChosenMission) {
    write_u8(Session::start_up, 1);
    write_u8(Session::game_mode, 2);
    write_u8(Session::campaign, 1);
    write_u8(Session::mode_missions + 1, 4);
    write_u8(0x8012C404, 1);
    write_u8(Session::attract, 0);
    write_u8(Session::choice, 2);
    write_u32(0x8007A590, 1234);
    mission(17 + 4, 2.5f);
    run();
    EXPECT_EQ(fakes.calls(),
              (Calls{"text_bank", call_text("banks", {0x80180000, 7}), call_text("scale", {1024, 1024}),
                     call_text("colour", {255, 255, 255, 255}), "stop_music", "stop_slots",
                     call_text("resolution", {0}), "menu_gfx", "common",
                     call_text("block", {0x801AA850, 0xB09EB548, 0x10DE}),
                     call_text("block", {0x801C8850, 0xB09EC626, 0x12C4}),
                     call_text("block", {0x801E6850, 0xB09ED8EA, 0x1A54}),
                     call_text("block", {0x80204850, 0xB09EF33E, 0x0E66}), "screen1", "pak", "empty", "save",
                     "views", "logo", call_text("clip", {0, 0, 319, 239}), "menus",
                     call_text("copy", {0x800B9220, 0x8012F000, 6}), "stop_music", "stop_slots",
                     call_text("wait", {67}), call_text("slots", {12}), "loading", "campaign1",
                     call_text("game_text", {26})}));
    EXPECT_EQ(read_u32(0x8007A55C), 0x80200000u);
    EXPECT_EQ(read_u8(Session::mission), 4);
    EXPECT_EQ(read_u8(Session::choice), 1);
    EXPECT_EQ(read_u8(Session::start_up), 0);
    EXPECT_EQ(read_u32(0x800B92AC), 0x100u + 21);
    EXPECT_EQ(read_u32(0x800B90E0), 0xB0200000u + 21);
    EXPECT_EQ(read_u32(0x800B92B4), 0x3000u + 21);
    EXPECT_EQ(read_u16(0x800B92B0), 7);
    EXPECT_EQ(read_u32(Session::mission_factor), bits(2.5f));
    EXPECT_EQ(read_u32(0x8007A590), 0u);
    // The halfword list itself is copied by the engine's memory copy.
}

TEST_F(FrontEndEntryTest, TextBankOfTheMission) {
    struct Case {
        uint8_t campaign, mission;
        uint32_t bank;
    } cases[] = {{0, 34, 39}, {0, 35, 0}, {0, 38, 0}, {0, 39, 44}, {1, 18, 0}, {1, 17, 39}, {2, 41, 0},
                 {2, 44, 44}, {3, 10, 0}, {3, 14, 44}, {3, 2, 32}, {5, 40, 0}, {5, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.campaign) << " " << int(c.mission));
        write_u8(Session::game_mode, 3);
        write_u8(Session::campaign, c.campaign);
        write_u8(Session::mode_missions + 2, c.mission);
        run();
        EXPECT_EQ(fakes.calls({"game_text"}), Calls{call_text("game_text", {c.bank})});
    }
}

TEST_F(FrontEndEntryTest, MultiplayerKeepsTheMissionAndUsesMoreSlots) {
    write_u8(Session::game_mode, 4);
    write_u8(Session::sub_mode, 2);
    write_u8(Session::mission, 3);
    write_u8(Session::campaign, 2);
    mission(92, 1.0f);
    run();
    EXPECT_EQ(read_u8(Session::mission), 3);
    EXPECT_EQ(read_u32(0x800B92AC), 0x100u + 92);
    EXPECT_EQ(fakes.calls({"slots"}), Calls{call_text("slots", {24})});
}

TEST_F(FrontEndEntryTest, AttractDemosInTurnKeepTheFactor) {
    write_bytes(0x8012C408, {3, 6, 1, 9, 2});
    for (uint32_t m : {3u, 6u, 1u, 9u, 2u}) mission(m, 7.0f + static_cast<float>(m));
    write_f32(Session::mission_factor, 0.5f);
    fakes.set_result("title", 0);
    const uint8_t expected[] = {3, 6, 1, 9, 2, 3};
    for (uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        write_u8(Session::attract, 1);
        write_u8(Session::game_mode, 1);
        write_u8(Session::campaign, 2);
        write_u8(Session::start_up, 1);
        write_u8(Session::start_up_2, 1);
        run();
        EXPECT_EQ(read_u8(Session::mission), expected[k]);
        EXPECT_EQ(read_u8(Session::demo_index), (k + 1) % 5);
        EXPECT_EQ(read_u8(Session::demo), 1);
        EXPECT_EQ(read_u8(Session::game_mode), 3);
        EXPECT_EQ(read_u8(Session::campaign), 0);
        EXPECT_EQ(read_u8(Session::start_up), 0);
        EXPECT_EQ(read_u32(0x800B92AC), 0x100u + expected[k]);
        EXPECT_EQ(read_u32(Session::mission_factor), bits(0.5f));
        EXPECT_EQ(fakes.calls({"menus", "pak", "title1", "game_text"}), (Calls{"title1", call_text("game_text", {0})}));
    }
}

TEST_F(FrontEndEntryTest, StartPressedOnTheTitleGoesBackToTheMenus) {
    write_u8(Session::attract, 1);
    write_u8(Session::game_mode, 1);
    // The first menu run asks for the title; the second chooses a mission.
    int runs = 0;
    static int* counter;
    counter = &runs;
    fakes.replace(&ovl0_func_80112200, [](uint8_t* m, CpuContext*) {
        EngineFakes::current().log("menus");
        vesk::st_u8(m, Session::attract, ++*counter == 1 ? 1 : 0);
    });
    run();
    EXPECT_EQ(fakes.calls({"menus", "title", "title1", "title2"}),
              (Calls{"title1", "title2", "title", "menus", "title1", "title2", "title", "menus"}));
    EXPECT_EQ(read_u8(Session::demo), 0);
}

TEST(FrontEndMissionIndex, TableByModeAndCampaign) {
    struct Case {
        uint8_t mode, campaign, sub, mission;
        uint32_t index;
        uint8_t mission_after;
    } cases[] = {
        {1, 0, 0, 2, 42, 2},  {1, 1, 0, 2, 70, 2},  {1, 2, 0, 2, 2, 2},   {1, 3, 0, 2, 56, 2}, {1, 4, 0, 2, 2, 2},
        {1, 0, 0, 6, 48, 8},  {1, 3, 0, 6, 62, 8},  {2, 0, 0, 6, 6, 6},   {2, 1, 0, 1, 18, 1}, {3, 2, 0, 1, 26, 1},
        {3, 3, 0, 1, 31, 1},  {0, 1, 0, 0, 17, 0},  {5, 3, 0, 0, 30, 0},  {2, 7, 0, 3, 3, 3},  {4, 0, 1, 2, 84, 2},
        {4, 3, 2, 2, 91, 2},  {4, 1, 3, 6, 88, 6},
    };
    vesk::test::ConsoleMemory mem;
    uint8_t* rdram = mem.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.campaign) << " " << int(c.sub) << " "
                                        << int(c.mission));
        vesk::st_u8(rdram, Session::game_mode, c.mode);
        vesk::st_u8(rdram, Session::campaign, c.campaign);
        vesk::st_u8(rdram, Session::sub_mode, c.sub);
        vesk::st_u8(rdram, Session::mission, c.mission);
        CpuContext ctx{};
        ctx.r[vesk::reg::sp] = static_cast<int32_t>(0x80700000u);
        ovl0_func_80111664(rdram, &ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx.r[vesk::reg::v0]), c.index);
        EXPECT_EQ(vesk::ld_u8(rdram, Session::mission), c.mission_after);
    }
}

// --- Small functions -------------------------------------------------------

namespace {
class FrontEndSmallTest : public vesk::test::GameTest {
protected:
    void SetUp() override { fakes.rdram = rdram; }
    EngineFakes fakes;
};
} // namespace

TEST_F(FrontEndSmallTest, FixedHalfwords) {
    call(&ovl0_func_801120CC);
    EXPECT_EQ(read_u16(0x8006A4C4), 88);
    EXPECT_EQ(read_u16(0x8006A4C6), 18);
    EXPECT_EQ(read_u16(0x8006AD18), 21);
    EXPECT_EQ(read_u16(0x8006AD1A), 10);
    call(&ovl0_func_801120A0);
    EXPECT_EQ(read_u16(0x8006A4C4), 56);
    EXPECT_EQ(read_u16(0x8006A4C6), 56);
    EXPECT_EQ(read_u16(0x8006AD18), 28);
    EXPECT_EQ(read_u16(0x8006AD1A), 28);
}

TEST_F(FrontEndSmallTest, NtscConsoleReturnsFromTheTvCheck) {
    for (uint32_t tv : {1u, 2u}) {
        write_u32(0x80000300, tv);
        // First on a thread of a child process, so that a check that stays fails instead of hanging.
        ASSERT_EXIT(
            {
                std::atomic<bool> back{false};
                std::thread t([&] {
                    call(&ovl0_func_80112100);
                    back = true;
                });
                for (int i = 0; i < 1000 && !back; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::_Exit(back ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "tv " << tv;
        // It returns to its caller with the registers and the TV word as they were.
        ctx.r[vesk::reg::v0] = 0x1234;
        const std::vector<uint64_t> regs(std::begin(ctx.r), std::end(ctx.r));
        call(&ovl0_func_80112100);
        EXPECT_EQ(std::vector<uint64_t>(std::begin(ctx.r), std::end(ctx.r)), regs) << tv;
        EXPECT_EQ(read_u32(0x80000300), tv);
    }
}

TEST_F(FrontEndSmallTest, CommonGraphicsChainTheEndAddress) {
    fakes.record(&func_8002F620, "fixed", 1);
    fakes.record(&func_8002F4F4, "banks", 1, 0x80190000);
    std::vector<std::string> expected{call_text("fixed", {0x80300000}), call_text("banks", {0x80180000})};
    fakes.replace(&func_8002DA60, [](uint8_t*, CpuContext* ctx) {
        EngineFakes::current().log(call_text("block", {reg_u32(ctx, a0), reg_u32(ctx, a1)}));
        ret_u32(ctx, reg_u32(ctx, a0) + 0x100);
    });
    write_u32(0x800A4768, 0x80057C78);
    write_u32(0x80057C78 + 0x64, 0x80300000);
    write_u32(0x8007A55C, 0x80180000);
    for (uint32_t k = 0; k < 11; ++k) {
        write_u32(0x8012C49C + 4 * k, 20 + 3 * k);
        expected.push_back(call_text("block", {0x80190000 + 0x100 * k, 0x1000 + 20 + 3 * k}));
    }
    call(&ovl0_func_80112014);
    EXPECT_EQ(fakes.calls(), expected);
    EXPECT_EQ(read_u32(0x8007A55C), 0x80190000u + 0x100 * 11);
}

TEST_F(FrontEndSmallTest, SaveRecordAppliedWithSwappedProgress) {
    fakes.record(&func_800344B4, "first", 1);
    fakes.record(&func_80034564, "layout", 2);
    fakes.replace(&func_800371A8, [](uint8_t*, CpuContext* ctx) {
        EngineFakes::current().log(call_text("effects", {vesk::f32_to_bits(get_f32(ctx, 12))}));
    });
    write_u8(save + 0x1A, 2);
    write_f32(save + 0x0C, 0.75f);
    write_f32(save + 0x10, 0.25f);
    write_bytes(save + 0x1C, {1, 2, 3, 4});
    write_bytes(save + 0x16, {0, 1, 1, 0});
    write_bytes(save + 0x9C, {10, 11, 12, 13, 20, 21, 22, 23});
    write_u8(0x800A474A, 1);
    write_u8(save + 0x15, 9);
    call(&ovl0_func_80111798);
    EXPECT_EQ(read_u8(Session::choice), 2);
    EXPECT_EQ(read_u32(0x8006B184), bits(0.75f));
    EXPECT_EQ(read_u32(0x8006B188), bits(0.25f));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(0x8006A1DC + i), i + 1);
    EXPECT_EQ(read_u8(save + 0x15), 1);
    const uint8_t mode2[] = {10, 11, 13, 12}, mode3[] = {20, 21, 23, 22};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read_u8(0x8006A1F0 + i), mode2[i]);
        EXPECT_EQ(read_u8(0x8006A1EC + i), mode3[i]);
    }
    EXPECT_EQ(fakes.calls(), (Calls{call_text("effects", {bits(0.75f)}), call_text("first", {140}),
                                    call_text("layout", {0x8012E714, 0}), call_text("layout", {0x8012E714 + 276, 1}),
                                    call_text("layout", {0x8012E714 + 276, 2}), call_text("layout", {0x8012E714, 3})}));
    const uint8_t layouts[] = {0, 1, 1, 0};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(0x8012E710 + i), layouts[i]);
}

// The controls page offers layouts 0 and 1; a save naming another (damaged or
// foreign) loads layout 0 for that player.
TEST_F(FrontEndSmallTest, SaveRecordLayoutsThePageDoesNotOfferFallBackToZero) {
    fakes.record(&func_80034564, "layout", 2);
    fakes.record(&func_800344B4, "first", 1);
    fakes.replace(&func_800371A8, [](uint8_t*, CpuContext*) {});
    struct Case {
        std::vector<uint8_t> saved, used;
    };
    for (const Case& c : {Case{{1, 0, 1, 1}, {1, 0, 1, 1}}, Case{{2, 200, 255, 1}, {0, 0, 0, 1}},
                          Case{{0x80, 0x7F, 3, 0}, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(testing::PrintToString(c.saved));
        fakes.clear_calls();
        for (uint32_t i = 0; i < 4; ++i) write_u8(save + 0x16 + i, c.saved[i]);
        call(&ovl0_func_80111798);
        Calls want;
        for (uint32_t i = 0; i < 4; ++i) want.push_back(call_text("layout", {0x8012E714 + 276u * c.used[i], i}));
        EXPECT_EQ(fakes.calls({"layout"}), want);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(0x8012E710 + i), c.used[i]) << i;
    }
}
