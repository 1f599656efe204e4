// The multiplayer setting pages, their slider, and the Controller Pak line.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t dl0 = 0x80300000;
constexpr uint32_t b4 = 0x800B93B4, b3 = 0x800B93B3, ac = 0x800B93AC, b5 = 0x800B93B5;
constexpr uint32_t retraces = FrameState::at + FrameState::retraces;

// List writers that leave one marker command and log their arguments.
void fake_arrow(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = reg_u32(ctx, sp);
    EngineFakes::current().log(call_text("arrow", {reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3),
                                                   vesk::ld_u32(rdram, s + 0x10)}));
    mark(rdram, ctx, 3);
}
void fake_slider(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(call_text("slider", {reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3)}));
    mark(rdram, ctx, 4);
}
void fake_format(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log(call_text("format", {reg_u32(ctx, a1), reg_u32(ctx, a2)}));
}

class SettingPagesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.replace(&ovl0_func_80125D10, &fake_arrow);
        fakes.replace(&ovl0_func_80119698, &fake_slider);
        fakes.replace(&func_8004A130, &fake_format);
        fakes.record(&ovl0_func_80126474, "preset", 2);
        fakes.record(&ovl0_func_8012B61C, "centre_string", 2, 140);
        write_u32(0x8012D518, 60);
        write_u32(0x8012D51C, 100);
        write_f32(0x80110848, 60.0f);
        write_f32(0x8011084C, 100.0f);
        write_f32(0x80110850, 10.0f);
        write_f32(0x80110854, 20.0f);
        write_f32(0x80110858, 100.0f);
        write_f32(0x8011085C, 60.0f);
        write_f32(0x80110860, 50.0f);
        write_u32(retraces, 3);
    }
    uint32_t run(TranslatedFunction f, uint16_t held = 0, bool stick_up = false, bool stick_down = false) {
        write_u16(engine::pad_data, held);
        g.stick_up = {stick_up ? 1u : 0u};
        g.stick_down = {stick_down ? 1u : 0u};
        fakes.clear_calls();
        set_args({dl0});
        call(f);
        return result_u32();
    }
};

} // namespace

TEST_F(SettingPagesTest, HeldButtonCountsOnlyOnEveryThirdRetrace) {
    write_u8(MenuState::cursor, 0);
    write_u8(b4, 10);
    for (uint32_t r = 0; r < 7; ++r) {
        write_u32(retraces, r);
        run(&ovl0_func_80116714, 0x0800);
    }
    EXPECT_EQ(read_u8(b4), 13) << "retraces 0, 3 and 6";
    write_u32(retraces, 4);
    run(&ovl0_func_80116714, 0, true);
    EXPECT_EQ(read_u8(b4), 14) << "the stick does not wait for the retrace";
    write_u32(retraces, 0xFFFFFFFF); // 4294967295 = 3 x 1431655765
    run(&ovl0_func_80116714, 0x0400);
    EXPECT_EQ(read_u8(b4), 13);
}

TEST_F(SettingPagesTest, BoundsOfEachSetting) {
    struct Case {
        const char* name;
        TranslatedFunction f;
        int8_t cursor;
        uint32_t at, width, start;
        uint16_t held;
        bool stick_up, stick_down;
        uint32_t want;
    } cases[] = {
        {"b4 up at 59", &ovl0_func_80116714, 0, b4, 1, 59, 0x0800, false, false, 60},
        {"b4 up at 60", &ovl0_func_80116714, 0, b4, 1, 60, 0x0800, false, false, 60},
        {"b4 down at 1", &ovl0_func_80116714, 0, b4, 1, 1, 0x0400, false, false, 1},
        {"b4 down at 2", &ovl0_func_80116714, 0, b4, 1, 2, 0, false, true, 1},
        {"b3 up at 10", &ovl0_func_80116714, 1, b3, 1, 10, 0x0800, false, false, 10},
        {"b3 up at 9", &ovl0_func_80116714, 1, b3, 1, 9, 0, true, false, 10},
        {"b3 down at 0", &ovl0_func_80116714, 1, b3, 1, 0, 0x0400, false, false, 0},
        {"b3 down at 1", &ovl0_func_80116714, 1, b3, 1, 1, 0x0400, false, false, 0},
        {"ac up at 60", &ovl0_func_80116714, 5, ac, 4, 60, 0x0800, false, false, 60},
        {"ac up above 60", &ovl0_func_80116714, 5, ac, 4, 0x80000000u, 0x0800, false, false, 0x80000000u},
        {"ac up at 59", &ovl0_func_80116714, 5, ac, 4, 59, 0x0800, false, false, 60},
        {"ac down at 0", &ovl0_func_80116714, 5, ac, 4, 0, 0x0400, false, false, 0},
        {"ac down at 1", &ovl0_func_80116714, 5, ac, 4, 1, 0x0400, false, false, 0},
        {"cursor 2 edits nothing", &ovl0_func_80116714, 2, b4, 1, 30, 0x0800, true, false, 30},
        {"b5 up at 20", &ovl0_func_80116AA0, 0, b5, 1, 20, 0x0800, false, false, 20},
        {"b5 up at 19", &ovl0_func_80116AA0, 0, b5, 1, 19, 0x0800, false, false, 20},
        {"b5 down at 1", &ovl0_func_80116AA0, 0, b5, 1, 1, 0x0400, false, false, 1},
        {"b5 down at 2", &ovl0_func_80116AA0, 0, b5, 1, 2, 0x0400, false, false, 1},
        {"b5 on cursor 1", &ovl0_func_80116AA0, 1, b5, 1, 5, 0x0800, false, false, 5},
        {"third page b4 down at 2", &ovl0_func_80116C98, 0, b4, 1, 2, 0x0400, false, false, 1},
        {"third page b4 down at 1", &ovl0_func_80116C98, 0, b4, 1, 1, 0x0400, false, false, 1},
        {"third page b4 up at 60", &ovl0_func_80116C98, 0, b4, 1, 60, 0x0800, false, false, 60},
        {"up and down together", &ovl0_func_80116714, 0, b4, 1, 30, 0x0800, false, true, 30},
        {"up stopped, down acts", &ovl0_func_80116714, 0, b4, 1, 60, 0x0C00, false, false, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u8(MenuState::cursor, static_cast<uint8_t>(c.cursor));
        if (c.width == 1) {
            write_u8(c.at, static_cast<uint8_t>(c.start));
        } else {
            write_u32(c.at, c.start);
        }
        run(c.f, c.held, c.stick_up, c.stick_down);
        EXPECT_EQ(c.width == 1 ? read_u8(c.at) : read_u32(c.at), c.want);
    }
}

TEST_F(SettingPagesTest, DisplayOfEachPage) {
    write_u8(b4, 30);
    write_u8(b3, 7);
    write_u32(ac, 45);
    write_u8(b5, 12);
    struct Case {
        TranslatedFunction f;
        int8_t cursor;
        Calls slider, format;
        bool scale;
    } cases[] = {
        {&ovl0_func_80116714, 0, {call_text("slider", {50, 60, 100})}, {call_text("format", {0x80110844, 30})}, true},
        {&ovl0_func_80116714, 1, {call_text("slider", {70, 60, 100})}, {call_text("format", {0x80110844, 7})}, true},
        {&ovl0_func_80116714, 5, {}, {call_text("format", {0x80110844, 45})}, true},
        {&ovl0_func_80116714, 3, {}, {}, true},
        {&ovl0_func_80116AA0, 0, {call_text("slider", {60, 60, 100})}, {call_text("format", {0x80110844, 12})}, false},
        {&ovl0_func_80116C98, 0, {call_text("slider", {25, 60, 100})}, {call_text("format", {0x80110844, 30})}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cursor));
        write_u8(MenuState::cursor, static_cast<uint8_t>(c.cursor));
        const uint32_t end = run(c.f);
        EXPECT_EQ(end, dl0 + 8 * (2 + c.slider.size()));
        EXPECT_EQ(fakes.calls({"arrow"}), (Calls{call_text("arrow", {40, 88, 255, 2}), call_text("arrow", {262, 88, 255, 1})}));
        EXPECT_EQ(fakes.calls({"slider"}), c.slider);
        EXPECT_EQ(fakes.calls({"format"}), c.format);
        EXPECT_EQ(fakes.calls({"string"}).size(), c.format.size());
        for (const std::string& s : fakes.calls({"string"})) EXPECT_EQ(s.substr(s.size() - 8), " 8c aa 2") << s;
        EXPECT_EQ(fakes.calls({"scale"}), c.scale ? Calls{call_text("scale", {0x400, 0x400})} : Calls{});
        EXPECT_EQ(fakes.calls({"preset"}), Calls{call_text("preset", {0x802229F8, 0x8012E1BC})});
    }
    write_u8(Session::game_mode, 1);
    write_u8(Session::sub_mode, 1);
    write_u8(MenuState::cursor, 4);
    run(&ovl0_func_80116C98);
    EXPECT_EQ(read_u8(Session::game_mode), 4);
    EXPECT_EQ(read_u8(Session::sub_mode), 3);
}

namespace {

// The slider's commands as the bar is described: set-up, ticks, close.
std::vector<uint32_t> slider_reference(int32_t n, int32_t x, int32_t y) {
    std::vector<uint32_t> w = {0xE7000000, 0, 0xD950FFFA, 0, 0xE3000A01, 0, 0xE3001801, 0xC0, 0xE3001A01, 0xC0,
                               0xE3000C00, 0, 0xE200001C, 0x00404240, 0xFC119623, 0xFF2FFFFF, 0xE3001001, 0,
                               0xFD900000, 0x0012D710, 0xF5900000, 0x07080200, 0xE6000000, 0, 0xF3000000, 0x0703F800,
                               0xE7000000, 0, 0xF5800200, 0x00080200, 0xF2000000, 0x0003C03C};
    uint32_t blue = 240;
    for (int32_t t = 0; t < n; t += 3, blue -= 6) {
        w.push_back(0xFA000000);
        w.push_back(uint32_t(t) << 24 | uint32_t(t / 3) << 16 | (blue & 0xFF) << 8 | 200);
        w.push_back(0xE4000000 | uint32_t(4 * (x + t + 16)) << 12 | uint32_t(4 * y));
        w.push_back(uint32_t(4 * (x + t)) << 12 | uint32_t(4 * (y - 20)));
        w.push_back(0xE1000000);
        w.push_back(0);
        w.push_back(0xF1000000);
        w.push_back(0x04000080);
    }
    for (uint32_t v : {0xE7000000u, 0u, 0xE3000A01u, 0x00100000u}) w.push_back(v);
    return w;
}

} // namespace

class SliderTest : public vesk::test::GameTest {};

TEST_F(SliderTest, TicksFollowTheScaledValue) {
    struct Case {
        int32_t v;
        float k1, k2;
        int32_t n;
    } cases[] = {{10, 3.0f, 2.0f, 15}, {0, 3.0f, 2.0f, 0}, {-4, 3.0f, 2.0f, -6}, {1, 3.0f, 1.0f, 3},
                 {7, 1.0f, 3.0f, 2}, {50, 4.0f, 1.0f, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        write_f32(0x801108E4, c.k1);
        write_f32(0x801108E8, c.k2);
        set_args({dl0, static_cast<uint32_t>(c.v), 40, 120});
        call(&ovl0_func_80119698);
        const std::vector<uint32_t> want = slider_reference(c.n, 40, 120);
        EXPECT_EQ(result_u32(), dl0 + 4 * want.size());
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < want.size(); ++i) got.push_back(read_u32(dl0 + 4 * i));
        EXPECT_EQ(got, want);
    }
}

namespace {

class PakLineTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.replace(&ovl0_func_8012398C, &fake_prompt);
        fakes.replace(&ovl0_func_80120038, &fake_manager);
        fakes.record(&func_80033F7C, "clear_2d", 0);
        write_u16(MenuState::page, 7);
        write_u16(MenuPage::of(7) + MenuPage::back, 4);
        write_u16(MenuState::next_page, 0x55);
        write_f32(0x80110840, 120.0f);
        write_f32(DisplayState::at + DisplayState::fade, 255.0f);
    }
    static void fake_prompt(uint8_t* rdram, CpuContext* ctx) {
        EngineFakes::current().log(call_text("prompt", {reg_u32(ctx, a0), reg_u32(ctx, a1)}));
        vesk::st_u8(rdram, reg_u32(ctx, a1), status);
        ret_u32(ctx, reg_u32(ctx, a0) + 0x20);
    }
    static void fake_manager(uint8_t* rdram, CpuContext*) {
        EngineFakes::current().log(call_text("manager", {vesk::ld_u32(rdram, DisplayState::at + DisplayState::fade)}));
    }
    static inline uint8_t status = 0;
};

} // namespace

TEST_F(PakLineTest, PromptStatusesAndBothEntries) {
    // The end hook outlives the loop: what it writes must too.
    uint32_t ended_list = 0;
    float ended_fade = 1.0f;
    for (TranslatedFunction f : {&ovl0_func_80116610, &ovl0_func_80116608}) {
        for (uint8_t s : {0, 2, 3}) {
            SCOPED_TRACE(int(s));
            status = s;
            write_u16(MenuState::next_page, 0x55);
            write_f32(DisplayState::at + DisplayState::fade, 255.0f);
            fakes.clear_calls();
            set_args({dl0});
            call(f);
            EXPECT_EQ(result_u32(), dl0 + 0x20);
            EXPECT_EQ(fakes.calls(), Calls{call_text("prompt", {dl0, 0x80222B40})});
            EXPECT_EQ(read_u16(MenuState::next_page), s == 3 ? 4 : 0x55);
            EXPECT_F32_BITS(read_f32(DisplayState::at + DisplayState::fade), 255.0f);
        }
        status = 1;
        write_u16(MenuState::next_page, 0x55);
        ended_list = 0;
        ended_fade = 1.0f;
        g.on_end = [&](uint8_t* rdram) {
            ended_list = vesk::ld_u32(rdram, frame_rec + FrameRecord::list_a_ptr);
            ended_fade = vesk::ld_f32(rdram, DisplayState::at + DisplayState::fade);
        };
        fakes.clear_calls();
        set_args({dl0});
        call(f);
        EXPECT_EQ(fakes.calls(), (Calls{call_text("prompt", {dl0, 0x80222B40}), "clear_2d", "end",
                                        call_text("manager", {bits(120.0f)}), "begin"}));
        EXPECT_EQ(ended_list, dl0 + 0x20);
        EXPECT_F32_BITS(ended_fade, 0.0f);
        EXPECT_F32_BITS(read_f32(DisplayState::at + DisplayState::fade), 0.0f);
        EXPECT_EQ(result_u32(), list_main);
        EXPECT_EQ(read_u16(MenuState::next_page), 4);
    }
    set_reg(&ctx, s0, 0x1234);
    set_args({dl0});
    call(&ovl0_func_80116608);
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[at]), 0x1234u);
    EXPECT_EQ(static_cast<uint32_t>(ctx.r[gp]), dl0 + 0x1B80);
    g.on_end = nullptr;
}
