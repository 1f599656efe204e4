// The mission timer: counting, the mm:ss display, colours, show and hide.
#include <string>
#include <vector>

#include "hud_harness.h"

namespace {

using hud_test::Harness;
using vesk::test::EngineFakes;
using T = MissionTimer;

constexpr uint32_t timer = T::at;

void fake_view_rect(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    const int32_t v[4] = {16, 20, 300, 220};
    for (int i = 0; i < 4; ++i) vesk::st_s32(rdram, r + 4 * i, v[i]);
    EngineFakes::current().log("view rect");
}
void fake_literal(uint8_t* rdram, CpuContext* ctx) {
    std::string s;
    for (uint32_t p = vesk::gc::reg_u32(ctx, vesk::reg::a0); vesk::ld_u8(rdram, p) != 0; ++p)
        s += static_cast<char>(vesk::ld_u8(rdram, p));
    EngineFakes::current().log("literal " + s + " " + std::to_string(vesk::gc::reg_s32(ctx, vesk::reg::a1)) + " " +
                               std::to_string(vesk::gc::reg_s32(ctx, vesk::reg::a2)));
}

class MissionTimerTest : public Harness {
protected:
    MissionTimerTest() {
        fakes.rdram = rdram;
        fakes.replace(ovl1_func_801BBF10, fake_view_rect);
        fakes.record(ovl1_func_801BBF94, "clamp", 0);
        fakes.record(ovl1_func_8012AF20, "box", 6);
        fakes.record(ovl1_func_801BBCD0, "colour", 1);
        fakes.record(func_80033EA0, "string", 4);
        fakes.record(func_800341A0, "scale", 2);
        fakes.replace(func_80032DE4, fake_literal);
        write_f32(T::period, 1.0f);
        write_f32(T::first_up, 0.75f);
        write_f32(T::first_down, 0.5f);
        call(ovl1_func_8015B0E0);
        set_args({timer});
        call(ovl1_func_8015B3C4);
    }
    void update(float step) {
        set_args({timer, vesk::f32_to_bits(step)});
        call(ovl1_func_8015B2D4);
    }
    void start(TranslatedFunction f, int32_t v, int32_t t1, int32_t t2) {
        set_args({timer, static_cast<uint32_t>(v), static_cast<uint32_t>(t1), static_cast<uint32_t>(t2)});
        call(f);
    }
    std::vector<std::string> draw() {
        fakes.clear_calls();
        set_args({timer});
        call(ovl1_func_8015AE60);
        return fakes.calls();
    }
    std::string shown_text() {
        for (const auto& c : draw())
            if (c.rfind("literal ", 0) == 0) return c.substr(8, 5);
        return "";
    }
    std::string colour_of(int32_t v) {
        write_u32(timer + T::value, static_cast<uint32_t>(v));
        const auto c = draw();
        return c.size() > 5 ? c[5] : "";
    }
    std::vector<uint32_t> modes_showing() {
        std::vector<uint32_t> v;
        for (uint32_t m = 0; m < 11; ++m)
            for (uint32_t e : hud_list(draw_list(m), true))
                if (e == timer) v.push_back(m);
        return v;
    }
    EngineFakes fakes;
};

TEST_F(MissionTimerTest, ConstructionEnrolsForUpdatesInModesZeroToEight) {
    EXPECT_EQ(read_u32(timer + HudElement::vtable), T::vtable_address);
    for (uint32_t m = 0; m < 11; ++m) {
        EXPECT_EQ(hud_list(update_list_of(m), true), m <= 8 ? std::vector<uint32_t>{timer} : std::vector<uint32_t>{});
        EXPECT_TRUE(hud_list(draw_list(m), true).empty());
    }
    const uint32_t other = 0x80410000;
    set_args({other});
    call(ovl1_func_8015B408);
    EXPECT_EQ(result_u32(), other);
    EXPECT_EQ(hud_list(update_list_of(8), true), (std::vector<uint32_t>{timer, other}));
}

TEST_F(MissionTimerTest, TheDisplayShowsMinutesAndSeconds) {
    struct Case {
        int32_t v;
        const char* text;
    };
    for (const Case& c : {Case{599, "09:59"}, Case{3600, "00:00"}, Case{0, "00:00"}, Case{-5, "00:00"}, Case{59, "00:59"},
                          Case{61, "01:01"}, Case{3599, "59:59"}, Case{36000, "00:00"}, Case{4205, "10:05"}}) {
        write_u32(timer + T::value, static_cast<uint32_t>(c.v));
        EXPECT_EQ(shown_text(), c.text) << c.v;
    }
}

TEST_F(MissionTimerTest, TheDrawSequence) {
    start(ovl1_func_8015B508, 599, 60, 10);
    EXPECT_EQ(draw(), (std::vector<std::string>{
                          "view rect", "clamp", "box d4 12 118 25 0 d2", "colour ffffff", "string 148 d6 14 0",
                          "colour ff00", "scale 578 578", "literal 09:59 226 27", "scale 400 400"}));
}

TEST_F(MissionTimerTest, ColoursByTheThresholds) {
    start(ovl1_func_8015B508, 90, 60, 10);
    for (int32_t v : {90, 61}) EXPECT_EQ(colour_of(v), "colour ff00") << v;
    for (int32_t v : {60, 11}) EXPECT_EQ(colour_of(v), "colour ffff00") << v;
    for (int32_t v : {10, 0, -3}) EXPECT_EQ(colour_of(v), "colour ff0000") << v;
    start(ovl1_func_8015B4E0, 0, 10, 60);
    for (int32_t v : {0, 9}) EXPECT_EQ(colour_of(v), "colour ff00") << v;
    for (int32_t v : {10, 59}) EXPECT_EQ(colour_of(v), "colour ffff00") << v;
    for (int32_t v : {60, 600}) EXPECT_EQ(colour_of(v), "colour ff0000") << v;
}

TEST_F(MissionTimerTest, StartingSetsTheFieldsAndTheFirstInterval) {
    start(ovl1_func_8015B4E0, 5, 6, 7);
    EXPECT_EQ(read_u32(timer + T::value), 5u);
    EXPECT_EQ(read_u32(timer + T::threshold1), 6u);
    EXPECT_EQ(read_u32(timer + T::threshold2), 7u);
    EXPECT_EQ(read_u32(timer + T::down), 0u);
    EXPECT_EQ(read_u32(timer + T::running), 1u);
    EXPECT_EQ(read_f32(timer + T::left), 0.75f);
    start(ovl1_func_8015B508, 5, 6, 7);
    EXPECT_EQ(read_u32(timer + T::down), 1u);
    EXPECT_EQ(read_f32(timer + T::left), 0.5f);
    set_args({timer});
    call(ovl1_func_8015B4CC);
    EXPECT_EQ(result_u32(), 5u);
    call(ovl1_func_8015B4D8);
    EXPECT_EQ(read_u32(timer + T::running), 0u);
    call(ovl1_func_8015B2CC);
    EXPECT_EQ(result_u32(), 1u);
}

TEST_F(MissionTimerTest, CountingOncePerUpdate) {
    // A countdown from 1 stops at 0.
    start(ovl1_func_8015B508, 1, 0, 0);
    update(0.25f);
    EXPECT_EQ(read_u32(timer + T::value), 1u);
    EXPECT_EQ(read_f32(timer + T::left), 0.25f);
    update(0.5f);
    EXPECT_EQ(read_u32(timer + T::value), 0u);
    EXPECT_EQ(read_u32(timer + T::running), 0u);
    EXPECT_EQ(read_f32(timer + T::left), 0.75f);
    update(5.0f); // stopped
    EXPECT_EQ(read_u32(timer + T::value), 0u);
    EXPECT_EQ(read_f32(timer + T::left), 0.75f);
    // A countdown from 0 runs negative; a long step counts once.
    start(ovl1_func_8015B508, 0, 0, 0);
    update(5.0f);
    EXPECT_EQ(read_u32(timer + T::value), 0xFFFFFFFFu);
    EXPECT_EQ(read_f32(timer + T::left), (0.5f - 5.0f) + 1.0f);
    EXPECT_EQ(read_u32(timer + T::running), 1u);
    update(5.0f);
    EXPECT_EQ(read_u32(timer + T::value), 0xFFFFFFFEu);
    // Counting up.
    start(ovl1_func_8015B4E0, 7, 0, 0);
    update(1.0f);
    EXPECT_EQ(read_u32(timer + T::value), 8u);
    EXPECT_EQ(read_f32(timer + T::left), (0.75f - 1.0f) + 1.0f);
}

TEST_F(MissionTimerTest, ShowAndHideAreIdempotent) {
    set_args({timer});
    call(ovl1_func_8015B598);
    set_args({timer});
    call(ovl1_func_8015B598);
    EXPECT_EQ(modes_showing(), (std::vector<uint32_t>{0, 1, 2, 3, 7}));
    EXPECT_EQ(hud_list(draw_list(0), true).size(), 1u);
    call(ovl1_func_8015B1CC);
    EXPECT_EQ(result_u32(), 1u);
    call(ovl1_func_8015B260);
    call(ovl1_func_8015B260);
    EXPECT_TRUE(modes_showing().empty());
    call(ovl1_func_8015B1CC);
    EXPECT_EQ(result_u32(), 0u);
    call(ovl1_func_8015B1DC);
    EXPECT_EQ(modes_showing(), (std::vector<uint32_t>{0, 1, 2, 3, 7}));
    start(ovl1_func_8015B508, 9, 0, 0);
    set_args({timer});
    call(ovl1_func_8015B344);
    EXPECT_EQ(read_u32(timer + T::running), 0u);
    EXPECT_TRUE(modes_showing().empty());
    set_args({timer});
    call(ovl1_func_8015B530);
    EXPECT_TRUE(modes_showing().empty());
}

TEST_F(MissionTimerTest, ResetClearsTheShownFlagAndLeavesTheDrawLists) {
    call(ovl1_func_8015B1DC);
    start(ovl1_func_8015B4E0, 5, 6, 7);
    set_args({timer});
    call(ovl1_func_8015B3C4);
    EXPECT_EQ(read_u32(timer + T::shown), 0u);
    EXPECT_EQ(modes_showing(), (std::vector<uint32_t>{0, 1, 2, 3, 7}));
    const uint32_t expected[] = {0x00FF00, 0xFFFF00, 0xFF0000, 0, 0, 0x80000000u, 0x80000000u, 1, 0, 0};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(read_u32(timer + T::colour_a + 4 * i), expected[i]) << i;
    // Shown again, since the flag says hidden: a second node in each list.
    call(ovl1_func_8015B1DC);
    EXPECT_EQ(hud_list(draw_list(3), true).size(), 2u);
}

TEST_F(MissionTimerTest, TheDestructorsLeaveTheRegistry) {
    set_args({timer, 2});
    call(ovl1_func_8015B614);
    EXPECT_TRUE(hud_list(update_list_of(0), true).empty());
    EXPECT_EQ(read_u32(timer + HudElement::vtable), HudElement::base_vtable);
    call(ovl1_func_8015B0E0);
    call(ovl1_func_8015B1A8);
    EXPECT_TRUE(hud_list(read_u32(hud::main_list), false).empty());
    EXPECT_TRUE(frees.size() > 0 && frees.back() != timer);
}

} // namespace
