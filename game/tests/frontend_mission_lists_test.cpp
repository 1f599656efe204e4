// The mission selectors and briefing pages of game modes 2 and 3.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t dl0 = 0x80300000;
constexpr uint32_t mode2_cursor = 0x8006A1D7, mode3_cursor = 0x8006A1D8;

class MissionListTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_80126474, "preset", 2);
        fakes.record(&ovl0_func_80126274, "stick_left", 1);
        fakes.record(&ovl0_func_801262E4, "stick_right", 1);
        fakes.record(&ovl0_func_8012B4FC, "clip", 4);
        fakes.record(&func_800341A0, "scale2d", 2);
        fakes.replace(&ovl0_func_8012AF40, &fake_box);
        fakes.replace(&ovl0_func_80126530, &fake_panel);
        fakes.replace(&ovl0_func_80125D10, &fake_arrow);
        // Campaign 0: names 0x300 + i, mode-2 briefings 0x400 + i, presets 10 + i.
        for (uint32_t i = 0; i < 17; ++i) {
            write_u16(0x8012D4B8 + 2 * i, static_cast<uint16_t>(0x300 + i));
            write_u16(0x8012D464 + 2 * i, static_cast<uint16_t>(0x400 + i));
            write_u32(0x8012E670 + 4 * i, 10 + i);
        }
        write_bytes(0x8012D500, {100, 51, 30});
        write_u32(0x8012D794, 1);
        write_u32(0x8012D7B4, 1);
        write_u8(0x8012D7AB, 6);
        write_u32(0x8012D798, 24);
        write_u32(0x8012D7AC, 1);
    }
    static void fake_box(uint8_t* rdram, CpuContext* ctx) {
        const uint32_t s = reg_u32(ctx, sp), style = vesk::ld_u32(rdram, s + 0x10);
        EngineFakes::current().log(call_text("box", {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2),
                                                     reg_u32(ctx, a3), vesk::ld_u16(rdram, style),
                                                     vesk::ld_u8(rdram, style + 2), vesk::ld_u8(rdram, style + 3),
                                                     vesk::ld_u32(rdram, s + 0x14)}));
        vesk::st_u8(rdram, style + 4, box_flags);
    }
    static void fake_panel(uint8_t* rdram, CpuContext* ctx) {
        const uint32_t s = reg_u32(ctx, sp);
        EngineFakes::current().log(call_text("panel", {reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3),
                                                       vesk::ld_u32(rdram, s + 0x10), vesk::ld_u32(rdram, s + 0x14)}));
        mark(rdram, ctx, 5);
    }
    static void fake_arrow(uint8_t* rdram, CpuContext* ctx) {
        const uint32_t s = reg_u32(ctx, sp);
        EngineFakes::current().log(call_text("arrow", {reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3),
                                                       vesk::ld_u32(rdram, s + 0x10)}));
        mark(rdram, ctx, 6);
    }
    static inline uint8_t box_flags = 0;
    uint32_t select(TranslatedFunction f, uint32_t presses) {
        g.presses = {presses};
        fakes.clear_calls();
        set_args({dl0});
        call(f);
        EXPECT_EQ(result_u32(), dl0);
        return result_u32();
    }
};

} // namespace

TEST_F(MissionListTest, CursorClampedLimitedByProgressReleasedByTheFlagNeverWraps) {
    struct Case {
        const char* name;
        uint8_t cursor, progress, all;
        uint32_t presses;
        uint8_t want;
    } cases[] = {
        {"clamped to the last mission", 40, 16, 0, 0, 16},
        {"back at the first does nothing", 0, 5, 0, 0x0200, 0},
        {"on at the last does nothing", 16, 16, 1, 0x0100, 16},
        {"stops at the progress", 3, 3, 0, 0x0100, 3},
        {"the flag releases it", 3, 3, 1, 0x0400, 4},
        {"on below the progress", 2, 3, 0, 0x0400, 3},
        {"left and right together move back", 2, 5, 0, 0x0300, 1},
        {"up moves back", 2, 5, 0, 0x0800, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u8(Session::campaign, 0);
        write_u8(mode2_cursor, c.cursor);
        write_u8(0x8006A1F0, c.progress);
        write_u8(0x8006A1F5, c.all);
        write_u32(0x8012D794, 1);
        select(&ovl0_func_80119AD8, c.presses);
        EXPECT_EQ(read_u8(mode2_cursor), c.want);
        EXPECT_EQ(read_u8(Session::game_mode), 2);
        EXPECT_EQ(read_u8(0x800B93D5), 1);
    }
}

TEST_F(MissionListTest, NameColourByProgress) {
    struct Case {
        uint8_t cursor, progress;
        std::vector<uint32_t> colour;
    } cases[] = {{5, 3, {200, 10, 10, 200}}, {2, 3, {50, 25, 15, 255}}, {3, 3, {100, 51, 30, 255}}};
    for (const Case& c : cases) {
        write_u8(Session::campaign, 0);
        write_u8(mode3_cursor, c.cursor);
        write_u8(0x8006A1EC, c.progress);
        select(&ovl0_func_8011A14C, 0);
        EXPECT_EQ(fakes.calls({"colour", "text"}),
                  (Calls{call_text("colour", {c.colour[0], c.colour[1], c.colour[2], c.colour[3]}),
                         call_text("text", {0x300u + c.cursor, 100, 200, 1})}));
        EXPECT_EQ(fakes.calls({"scale2d"}), Calls{call_text("scale2d", {1200, 1200})});
        EXPECT_EQ(read_u8(Session::game_mode), 3);
        EXPECT_EQ(read_u8(0x800B93D5), 0);
    }
    // Mode 2: white first, then the name colour at 1200.
    write_u8(mode2_cursor, 3);
    write_u8(0x8006A1F0, 3);
    select(&ovl0_func_80119AD8, 0);
    EXPECT_EQ(fakes.calls({"colour", "scale"}),
              (Calls{call_text("colour", {255, 255, 255, 255}), call_text("scale", {1200, 1200}),
                     call_text("colour", {100, 51, 30, 255})}));
    EXPECT_EQ(fakes.calls({"preset"}), Calls{call_text("preset", {0x802229F8, 0x8012E328 + 28 * 13})});
}

TEST_F(MissionListTest, InputDelayAndStickRepeat) {
    write_u8(Session::campaign, 0);
    write_u8(0x8006A1F0, 10);
    write_u8(mode2_cursor, 4);
    write_u32(0x8012D794, 3);
    select(&ovl0_func_80119AD8, 0x0100);
    select(&ovl0_func_80119AD8, 0x0100);
    EXPECT_EQ(read_u8(mode2_cursor), 4) << "no input while the delay is above 1";
    select(&ovl0_func_80119AD8, 0x0100);
    EXPECT_EQ(read_u8(mode2_cursor), 5);
    EXPECT_EQ(read_u32(0x8012D794), 1u);
    fakes.set_result("stick_right", 1);
    select(&ovl0_func_80119AD8, 0);
    EXPECT_EQ(read_u8(mode2_cursor), 6) << "the stick as reported by its repeat test";
    EXPECT_EQ(fakes.calls({"stick_left", "stick_right"}), (Calls{call_text("stick_left", {0}), call_text("stick_right", {0})}));
}

TEST_F(MissionListTest, BriefingScrollRequestsAndArrows) {
    struct Case {
        uint16_t held;
        int8_t y;
        uint32_t scroll;
    } cases[] = {{0, 0, 0},      {0x0800, 0, 1}, {0x0400, 0, 2}, {0x0C00, 0, 1}, {0, 7, 1},
                 {0, 6, 0},      {0, -7, 2},     {0, -6, 0},     {0x0400, 7, 1}};
    write_u8(Session::campaign, 0);
    write_u8(mode2_cursor, 2);
    for (const Case& c : cases) {
        write_u16(engine::pad_data, c.held);
        write_u8(0x8007AF03, static_cast<uint8_t>(c.y));
        fakes.clear_calls();
        set_args({dl0});
        call(&ovl0_func_80119E0C);
        EXPECT_EQ(fakes.calls({"box"}), Calls{call_text("box", {0x402, 70, 50, 0, 28, 1, 6, c.scroll})})
            << c.held << " " << int(c.y);
    }
    struct Arrows {
        uint8_t flags;
        Calls arrows;
    } arrows[] = {{0, {}},
                  {2, {call_text("arrow", {160, 215, 255, 2})}},
                  {3, {call_text("arrow", {160, 44, 255, 1}), call_text("arrow", {160, 215, 255, 2})}}};
    for (const Arrows& a : arrows) {
        box_flags = a.flags;
        fakes.clear_calls();
        set_args({dl0});
        call(&ovl0_func_80119E0C);
        EXPECT_EQ(fakes.calls({"arrow"}), a.arrows);
        EXPECT_EQ(result_u32(), dl0 + 16 + 8 * a.arrows.size());
        EXPECT_EQ(words(dl0 + 8, 2), (std::vector<uint32_t>{0xFA000000, 0xFFFFFFFF}));
    }
    box_flags = 0;
    EXPECT_EQ(fakes.calls({"panel", "clip"}),
              (Calls{call_text("panel", {24, 52, 319, 214, 0}), call_text("clip", {100, 54, 320, 205}),
                     call_text("clip", {0, 0, 319, 255})}));
    EXPECT_EQ(fakes.calls({"preset"}), Calls{call_text("preset", {0x802229F8, 0x8012E558 + 28 * 12})});
    EXPECT_EQ(read_u8(Session::camera_preset), 12);
    EXPECT_EQ(read_u32(0x80131F50), 100u);
    EXPECT_EQ(read_u32(0x80131F58), 30u);
    // The toggle alternates 1, 2.
    EXPECT_EQ(read_u32(0x8012D7AC), 1u) << "after 12 frames from 1";
}

TEST_F(MissionListTest, ModeThreeBriefingTakesItsOwnBox) {
    write_u8(Session::campaign, 2);
    write_u8(mode3_cursor, 1);
    write_u16(0x8012D444 + 2, 0x777);
    write_u32(0x8012E6D4 + 4, 3);
    write_u16(0x8012D7B2, 33);
    write_u16(0x8012D7BA, 0xFFFE);
    for (uint32_t i = 0; i < 4; ++i) write_u32(0x8012D7BC + 4 * i, 5 + i);
    write_u32(0x8012D7CC, 2);
    write_u8(Session::game_mode, 3);
    set_args({dl0});
    call(&ovl0_func_8011A490);
    EXPECT_EQ(result_u32(), dl0 + 8) << "the panel only";
    EXPECT_EQ(fakes.calls({"box", "clip"}),
              (Calls{call_text("clip", {5, 6, 7, 8}), call_text("box", {0x777, 0xFFFFFFFE, 50, 0, 33, 1, 6, 0}),
                     call_text("clip", {0, 0, 319, 255})}));
    EXPECT_EQ(read_u8(Session::camera_preset), 3);
    EXPECT_EQ(read_u32(0x8012D7CC), 1u);
    EXPECT_EQ(read_u32(0x80131F50), 0u);
    EXPECT_EQ(read_u8(0x800B93D5), 0);
}
