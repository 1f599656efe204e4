// The multiplayer pages' chooser, result tables and text page; the model
// drawing of the set-up pages and the hand-over to the closing screens.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t dl0 = 0x80300000;
constexpr uint32_t index_word = 0x8012DB60;
constexpr uint32_t players = 0x800B93B2, values = 0x800B93CA;
constexpr uint32_t format = 0x80110844;
constexpr float sine = 0.625f;

class ResultTablesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        box_flags = 0;
        fakes.record(&ovl0_func_80126474, "preset", 2);
        fakes.record(&ovl0_func_8012B6FC, "width", 2, 30);
        fakes.record(&func_8004A130, "format", 3);
        fakes.record(&ovl0_func_80126274, "left", 1);
        fakes.record(&ovl0_func_801262E4, "right", 1);
        fakes.record(&ovl0_func_8012B4FC, "clip", 4);
        fakes.record(&ovl0_func_80126530, "panel", 6, static_cast<int32_t>(dl0 + 0x100));
        fakes.record(&ovl0_func_80125D10, "arrow", 5, static_cast<int32_t>(dl0 + 0x200));
        fakes.replace(&ovl0_func_8012AF40, &fake_box);
        fakes.replace(&func_8002C7E0, &fake_sine);
        // Pulse constants: each table its own copy.
        for (uint32_t k : {0x801109A8u, 0x801109E8u, 0x801109D0u}) {
            write_f32(k, 3.14159274f);
            write_f32(k + 4, 180.0f);
            write_f32(k + 8, 255.0f);
        }
        write_f32(0x801109E8, 6.0f);
        write_f32(0x801109D8, 100.0f);
    }
    static void fake_box(uint8_t* rdram, CpuContext* ctx) {
        const uint32_t s = reg_u32(ctx, sp), style = vesk::ld_u32(rdram, s + 0x10);
        EngineFakes::current().log(call_text(
            "box", {reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3),
                    static_cast<uint32_t>(vesk::ld_s16(rdram, style)), vesk::ld_u8(rdram, style + 2),
                    vesk::ld_u8(rdram, style + 3), vesk::ld_u8(rdram, style + 4), vesk::ld_u32(rdram, s + 0x14)}));
        vesk::st_u8(rdram, style + 4, box_flags);
    }
    static void fake_sine(uint8_t*, CpuContext* ctx) {
        EngineFakes::current().log(call_text("sine", {bits(get_f32(ctx, 12))}));
        ret_f32(ctx, sine);
    }
    static inline uint8_t box_flags = 0;

    uint32_t run(TranslatedFunction f, uint32_t presses = 0) {
        g.presses = {presses};
        fakes.clear_calls();
        set_args({dl0});
        call(f);
        return result_u32();
    }
    void players_with(uint8_t mask, std::initializer_list<uint16_t> v) {
        write_u8(players, mask);
        uint32_t i = 0;
        for (uint16_t x : v) write_u16(values + 2 * i++, x);
    }
    // The values formatted, in order.
    std::vector<uint32_t> formatted() {
        std::vector<uint32_t> out;
        for (const std::string& c : fakes.calls({"format"})) out.push_back(std::stoul(c.substr(c.rfind(' ') + 1), nullptr, 16));
        return out;
    }
    // The pulsing level a tick word t gives, the routine's single steps.
    static uint32_t level(float k3) { return static_cast<uint32_t>(static_cast<int32_t>(k3 * sine)); }
    static uint32_t angle_bits(uint32_t t, float k1, float k2) {
        return bits(static_cast<float>(2 * (t % 90)) * k1 / k2);
    }
};

} // namespace

TEST_F(ResultTablesTest, ScoreTableOrdersByScoreKeepingPlayerOrderOnTies) {
    struct Case {
        const char* name;
        uint8_t mask;
        std::initializer_list<uint16_t> scores;
        std::vector<uint32_t> want; // player, score per line
        bool pulses;
    } cases[] = {
        {"tie for the top", 0x0F, {5, 9, 9, 1}, {2, 9, 3, 9, 1, 5, 4, 1}, true},
        {"all equal", 0x0F, {4, 4, 4, 4}, {1, 4, 2, 4, 3, 4, 4, 4}, true},
        {"players 2 and 3 only", 0x06, {50, 3, 7, 60}, {3, 7, 2, 3}, false},
        {"player 1 and 4", 0x09, {0, 1, 2, 0xFFFF}, {4, 0xFFFF, 1, 0}, true},
        {"nobody", 0x00, {1, 2, 3, 4}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players_with(c.mask, c.scores);
        EXPECT_EQ(run(&ovl0_func_8011E794), dl0);
        EXPECT_EQ(formatted(), c.want);
        EXPECT_EQ(fakes.calls({"preset"}), Calls{call_text("preset", {0x802229F8, 0x8012E1F4})});
        Calls colours{call_text("colour", {200, 200, 200, 255})};
        for (size_t k = 0; k < c.want.size() / 2; ++k) {
            const uint32_t v = k == 0 && c.pulses ? level(255.0f) : 200;
            colours.push_back(call_text("colour", {v, v, v, 255}));
        }
        EXPECT_EQ(fakes.calls({"colour"}), colours);
        EXPECT_EQ(fakes.calls({"sine"}).size(), c.pulses ? 1u : 0u);
    }
}

TEST_F(ResultTablesTest, ScoreTableLinePlacement) {
    players_with(0x05, {3, 0, 8, 0});
    run(&ovl0_func_8011E794);
    const Calls fmt = fakes.calls({"format"});
    ASSERT_EQ(fmt.size(), 4u);
    const uint32_t buf = static_cast<uint32_t>(std::stoul(fmt[0].substr(7, 8), nullptr, 16));
    EXPECT_EQ(fakes.calls({"text", "string", "format", "width", "scale"}),
              (Calls{call_text("scale", {1024, 1024}), call_text("text", {83, 60, 50, 2}), call_text("width", {83, 2}),
                     call_text("format", {buf, format, 3}), call_text("string", {buf, 110, 50, 2}),
                     call_text("format", {buf, format, 8}), call_text("string", {buf, 220, 50, 2}),
                     call_text("text", {83, 60, 80, 2}), call_text("width", {83, 2}),
                     call_text("format", {buf, format, 1}), call_text("string", {buf, 110, 80, 2}),
                     call_text("format", {buf, format, 3}), call_text("string", {buf, 220, 80, 2})}));
}

TEST_F(ResultTablesTest, PulseTakesTheTickWordUnsignedAndEachCopyItsConstants) {
    struct Case {
        TranslatedFunction f;
        uint32_t ticks;
        float k1, k2, k3;
    } cases[] = {
        {&ovl0_func_8011E794, 1000, 3.14159274f, 180.0f, 255.0f},
        {&ovl0_func_8011E794, 0xFFFFFFF0u, 3.14159274f, 180.0f, 255.0f}, // 60 unsigned, -16 signed
        {&ovl0_func_8011ED20, 1000, 6.0f, 180.0f, 255.0f},
        {&ovl0_func_8011EA90, 89, 3.14159274f, 180.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        write_u32(fs + FrameState::ticks, c.ticks);
        players_with(0x01, {1, 0, 0, 0});
        run(c.f);
        EXPECT_EQ(fakes.calls({"sine"}), Calls{call_text("sine", {angle_bits(c.ticks, c.k1, c.k2)})});
        const uint32_t v = level(c.k3);
        EXPECT_EQ(fakes.calls({"colour"}).at(1), call_text("colour", {v, v, v, 255}));
    }
}

TEST_F(ResultTablesTest, PlaceTableSharedPlacesTakeConsecutiveLinesAndLabels) {
    for (uint32_t k = 0; k < 4; ++k) write_u32(0x801109B4 + 4 * k, 300 + k);
    players_with(0x0B, {2, 1, 1, 2}); // player 3 is out: its place is cleared
    EXPECT_EQ(run(&ovl0_func_8011EA90), dl0);
    EXPECT_EQ(read_u16(values + 4), 0);
    EXPECT_EQ(read_u16(values + 2), 1);
    EXPECT_EQ(fakes.calls({"text"}),
              (Calls{call_text("text", {300, 60, 50, 2}), call_text("text", {83, 180, 50, 2}),
                     call_text("text", {301, 60, 80, 2}), call_text("text", {83, 180, 80, 2}),
                     call_text("text", {302, 60, 110, 2}), call_text("text", {83, 180, 110, 2})}));
    EXPECT_EQ(formatted(), (std::vector<uint32_t>{2, 1, 4}));
    for (const std::string& s : fakes.calls({"string"})) EXPECT_NE(s.find(" e6 "), std::string::npos) << s;
    const uint32_t v = level(100.0f);
    EXPECT_EQ(fakes.calls({"colour"}),
              (Calls{call_text("colour", {200, 200, 200, 255}), call_text("colour", {v, v, v, 255}),
                     call_text("colour", {200, 200, 200, 255}), call_text("colour", {200, 200, 200, 255}),
                     call_text("colour", {200, 200, 200, 255})}));
}

TEST_F(ResultTablesTest, ChooserSteps) {
    for (uint32_t i = 0; i < 7; ++i) {
        write_u32(0x8012DB64 + 4 * i, 400 + i);
        write_u32(0x8012DB80 + 4 * i, 10 + i);
    }
    for (uint32_t i = 0; i < 4; ++i) {
        write_u32(0x8012DB9C + 4 * i, 500 + i);
        write_u32(0x8012DBAC + 4 * i, 20 + i);
    }
    struct Case {
        const char* name;
        uint8_t sub_mode;
        int32_t index;
        uint32_t presses, left, right;
        uint32_t shown, preset;
        int32_t next;
    } cases[] = {
        {"seven, d-left from 0 wraps", 1, 0, 0x0200, 0, 0, 400, 10, 6},
        {"seven, stick right", 1, 3, 0, 0, 1, 403, 13, 4},
        {"seven, d-right at the last wraps", 1, 6, 0x0100, 0, 0, 406, 16, 0},
        {"seven, left wins over right", 1, 2, 0x0300, 0, 1, 402, 12, 1},
        {"four, index 5 starts at 0", 2, 5, 0, 0, 0, 500, 20, 0},
        {"four, stick left from 0", 3, 0, 0, 1, 0, 500, 20, 3},
        {"four, d-right at 3", 0, 3, 0x0100, 0, 0, 503, 23, 0},
        {"four, nothing", 2, 2, 0, 0, 0, 502, 22, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u8(Session::sub_mode, c.sub_mode);
        write_u32(index_word, static_cast<uint32_t>(c.index));
        write_u8(Session::camera_flag, 3);
        fakes.set_result("left", static_cast<int32_t>(c.left));
        fakes.set_result("right", static_cast<int32_t>(c.right));
        EXPECT_EQ(run(&ovl0_func_8011E600, c.presses), dl0);
        EXPECT_EQ(fakes.calls({"text"}), Calls{call_text("text", {c.shown, 100, 180, 2})});
        EXPECT_EQ(fakes.calls({"preset"}), Calls{call_text("preset", {0x802229F8, 0x8012E328 + 28 * c.preset})});
        EXPECT_EQ(static_cast<int32_t>(read_u32(index_word)), c.next);
        EXPECT_EQ(read_u8(Session::mission), c.next);
        EXPECT_EQ(read_u8(Session::camera_flag), 0);
        // A pressed D-pad direction leaves the stick's pulse untouched.
        EXPECT_EQ(fakes.calls({"left"}).size(), (c.presses & 0x0200) ? 0u : 1u);
    }
}

TEST_F(ResultTablesTest, TextPageScrollsArrowsAndColour) {
    for (uint32_t i = 0; i < 12; ++i) write_u8(0x8012D500 + i, static_cast<uint8_t>(i + 1));
    write_u8(Session::campaign, 3);
    write_u32(0x8012D798, 24);
    struct Case {
        uint16_t held;
        int8_t y;
        uint8_t flags;
        uint32_t scroll;
        Calls arrows;
    } cases[] = {
        {0x0C00, 0, 0, 1, {}},
        {0x0400, 0, 1, 2, {call_text("arrow", {dl0 + 0x108, 160, 44, 255, 1})}},
        {0, 7, 2, 1, {call_text("arrow", {dl0 + 0x108, 160, 215, 255, 2})}},
        {0, -7, 3, 2,
         {call_text("arrow", {dl0 + 0x108, 160, 44, 255, 1}), call_text("arrow", {dl0 + 0x200, 160, 215, 255, 2})}},
        {0, 6, 0, 0, {}},
        {0, -6, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " " << int(c.y));
        write_u16(0x8007AF00, c.held);
        write_u8(0x8007AF03, static_cast<uint8_t>(c.y));
        write_u8(0x8012C608, 0);
        box_flags = c.flags;
        const uint32_t end = run(&ovl0_func_8011F01C);
        EXPECT_EQ(fakes.calls({"box"}), Calls{call_text("box", {457, 70, 50, 0, 28, 1, 22, 0, c.scroll})});
        EXPECT_EQ(fakes.calls({"arrow"}), c.arrows);
        EXPECT_EQ(end, c.arrows.empty() ? dl0 + 0x108 : dl0 + 0x200);
        EXPECT_EQ(words(dl0 + 0x100, 2), (std::vector<uint32_t>{0xFA000000, 0xFFFFFFFF}));
        EXPECT_EQ(read_u8(0x8012C608), 1);
    }
    EXPECT_EQ(fakes.calls({"text", "colour", "panel", "clip", "scale"}),
              (Calls{call_text("text", {127, 100, 18, 2}), call_text("scale", {1024, 1024}),
                     call_text("colour", {200, 200, 200, 255}), call_text("colour", {10, 11, 12, 255}),
                     call_text("panel", {dl0, 24, 52, 319, 214, 0}), call_text("clip", {100, 54, 320, 205}),
                     call_text("clip", {0, 0, 319, 255})}));
}

namespace {

class ModelViewTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&func_80049AC0, "position", 8);
        fakes.replace(&func_8002E17C, &fake_draw);
        fakes.record(&func_80033F7C, "clear_2d", 0);
        fakes.replace(&ovl0_func_80126ED0, &fake_screen_a);
        fakes.replace(&ovl0_func_80128DC8, &fake_screen_b);
    }
    // The model drawer appends one command to the background list.
    static void fake_draw(uint8_t* rdram, CpuContext* ctx) {
        EngineFakes::current().log(call_text("draw", {reg_u32(ctx, a0)}));
        const uint32_t f = vesk::ld_u32(rdram, DisplayState::at + DisplayState::frame);
        const uint32_t p = vesk::ld_u32(rdram, f + FrameRecord::list_a_ptr);
        vesk::st_u32(rdram, f + FrameRecord::list_a_ptr, p + 8);
        last_matrix = reg_u32(ctx, a1);
    }
    static void log_screen(uint8_t* rdram, const char* name) {
        EngineFakes::current().log(call_text(name, {vesk::ld_u32(rdram, DisplayState::at + DisplayState::fade)}));
    }
    static void fake_screen_a(uint8_t* rdram, CpuContext*) { log_screen(rdram, "screen_a"); }
    static void fake_screen_b(uint8_t* rdram, CpuContext*) { log_screen(rdram, "screen_b"); }
    static inline uint32_t last_matrix = 0;
};

} // namespace

TEST_F(ModelViewTest, ModelUnderTheFrontEndCameraAndLight) {
    const uint32_t place = 0x80250000;
    const float v[7] = {1.5f, -2.0f, 30.0f, 10.0f, 20.0f, 270.0f, 0.75f};
    for (uint32_t i = 0; i < 7; ++i) write_f32(place + 4 * i, v[i]);
    write_u32(frame_rec + FrameRecord::list_a_ptr, 0x80299990);
    set_args({dl0, 42, place});
    call(&ovl0_func_8011F6F0);
    EXPECT_EQ(result_u32(), dl0 + 48) << "the list after the drawer's own command";
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_a_ptr), dl0 + 48);
    EXPECT_EQ(words(dl0, 10), (std::vector<uint32_t>{0xAA000001, 0x800A4178, 0xDB020000, 0x00000018, 0xDC08060A,
                                                     0x8012DB28, 0xDC08090A, 0x8012DB20, 0xDE000000, 0x8012EAE8}));
    EXPECT_EQ(fakes.calls({"camera", "position", "draw"}),
              (Calls{call_text("camera", {0x800A4178, 0}),
                     call_text("position", {last_matrix, bits(10.0f), bits(20.0f), bits(270.0f), bits(0.75f),
                                            bits(1.5f), bits(-2.0f), bits(30.0f)}),
                     call_text("draw", {42})}));
}

TEST_F(ModelViewTest, HandOverEndsTheFrameBlackAndRunsTheClosingScreens) {
    write_f32(0x801109F4, 40.0f);
    write_f32(0x801109F8, 80.0f);
    struct Case {
        TranslatedFunction f;
        Calls screens;
    } cases[] = {
        {&ovl0_func_8011F2F4, {call_text("screen_b", {bits(40.0f)})}},
        {&ovl0_func_8011F370, {call_text("screen_a", {bits(80.0f)}), call_text("screen_b", {bits(80.0f)})}},
    };
    for (const Case& c : cases) {
        write_f32(DisplayState::at + DisplayState::fade, 255.0f);
        for (uint32_t i = 0; i < 3; ++i) write_u8(DisplayState::at + DisplayState::fade_rgb + i, 0x77);
        write_u32(frame_rec + FrameRecord::list_a_ptr, 0);
        uint32_t ended_list = 0, ended_fade = 1;
        g.frames.clear();
        g.on_end = [&](uint8_t* rdram) {
            ended_list = vesk::ld_u32(rdram, frame_rec + FrameRecord::list_a_ptr);
            ended_fade = vesk::ld_u32(rdram, DisplayState::at + DisplayState::fade);
        };
        fakes.clear_calls();
        set_args({dl0 + 0x40});
        call(c.f);
        Calls want{"clear_2d", "end"};
        want.insert(want.end(), c.screens.begin(), c.screens.end());
        want.push_back("begin");
        EXPECT_EQ(fakes.calls({"clear_2d", "end", "screen_a", "screen_b", "begin"}), want);
        EXPECT_EQ(ended_list, dl0 + 0x40);
        EXPECT_EQ(ended_fade, 0u);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_u8(DisplayState::at + DisplayState::fade_rgb + i), 0);
        ASSERT_EQ(g.frames.size(), 1u);
        EXPECT_F32_BITS(g.frames[0].brightness, 0.0f);
        EXPECT_EQ(result_u32(), list_main);
    }
}
