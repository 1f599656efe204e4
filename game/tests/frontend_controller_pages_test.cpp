// The controller choice page and the controller layout page.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t dl0 = 0x80310000;
constexpr uint32_t chosen = 0x80222BDC, spinning = 0x8012D5A8, spin_end = 0x8012D5AC, latch = 0x8012D52C;
constexpr uint32_t angles = 0x8012D588;
constexpr uint32_t page = 12, back = 2;

class ChoicePageTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&func_800498F0, "persp", 7);
        fakes.record(&func_8002D154, "lookat", 11);
        write_u16(MenuState::page, page);
        write_u16(MenuPage::of(page) + MenuPage::back, back);
        write_u16(MenuState::next_page, 0x55);
        write_s32(spinning, -1);
        write_u32(0x8012D584, 30);
        write_f32(0x80110890, 12.0f);
        write_f32(0x8012D568, 2.0f);
        const float slot_values[] = {-1.0f, 1.0f, -3.0f, 3.0f, -5.0f, -2.5f, 2.5f, 5.0f};
        for (uint32_t k = 0; k < 8; ++k) write_f32(0x80110864 + 4 * k, slot_values[k]);
        for (uint32_t i = 0; i < 4; ++i) {
            write_u32(0x8012D598 + 4 * i, 5 + i);
            write_u32(MenuModelEntry::of(5 + i) + MenuModelEntry::model, 0x80400000 + 0x100 * i);
        }
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t read_s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    void pads(std::initializer_list<bool> answering, std::initializer_list<uint16_t> held = {0, 0, 0, 0}) {
        uint32_t i = 0;
        for (bool a : answering) write_u8(0x8007A5CB + 4 * i++, a ? 0 : 4);
        i = 0;
        for (uint16_t h : held) write_u16(0x8007AF00 + 6 * i++, h);
    }
    uint32_t run() {
        write_u32(frame_rec + FrameRecord::matrix_ptr, matrices);
        g.matrices.clear();
        fakes.clear_calls();
        set_args({dl0});
        call(&ovl0_func_80116EB4);
        return result_u32();
    }
    // The texture and model of each drawn controller, from the list.
    std::vector<std::pair<uint32_t, uint32_t>> models(uint32_t end) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        uint32_t texture = 0;
        for (uint32_t p = dl0; p < end; p += 8) {
            if (read_u32(p) == 0xFD100000) texture = read_u32(p + 4);
            if (read_u32(p) == 0xDE000000 && read_u32(p + 4) >= 0x80400000) out.push_back({texture, read_u32(p + 4)});
        }
        return out;
    }
};

} // namespace

TEST_F(ChoicePageTest, SlotsFollowTheAnsweringControllers) {
    struct Case {
        std::initializer_list<bool> answering;
        std::vector<float> xs;
        std::vector<uint32_t> matrices; // the matrix of each drawn controller
    } cases[] = {
        {{true, false, true, false}, {-2.0f, 2.0f}, {matrices + 0xC0, matrices + 0x140}},
        {{false, true, false, false}, {0.0f}, {matrices + 0x100}},
        {{true, true, true, false}, {-6.0f, 0.0f, 6.0f}, {matrices + 0xC0, matrices + 0x100, matrices + 0x140}},
        {{true, true, true, true}, {-10.0f, 10.0f, -5.0f, 5.0f}, {matrices + 0xC0, matrices + 0x100, matrices + 0x140, matrices + 0x180}},
        {{false, false, false, false}, {}, {}},
    };
    for (const Case& c : cases) {
        pads(c.answering);
        const uint32_t end = run();
        ASSERT_EQ(g.matrices.size(), c.xs.size());
        for (size_t j = 0; j < c.xs.size(); ++j) {
            EXPECT_EQ(g.matrices[j][0], c.matrices[j]);
            EXPECT_EQ(g.matrices[j][5], bits(c.xs[j])) << j;
        }
        EXPECT_EQ(models(end).size(), c.xs.size());
        EXPECT_EQ(read_u32(frame_rec + FrameRecord::matrix_ptr), matrices + 0x1C0);
    }
    EXPECT_EQ(words(dl0, 2), (std::vector<uint32_t>{0xDE000000, 0x80131C58}));
}

TEST_F(ChoicePageTest, ChoiceSpinAndPage26) {
    pads({true, true, true, false}, {0, 0, 0x1000, 0});
    write_u32(latch, 0);
    run();
    EXPECT_EQ(read_u8(chosen), 2);
    EXPECT_EQ(read_s32(spinning), 2);
    EXPECT_EQ(read_u32(spin_end), 1030u);
    EXPECT_EQ(read_u32(angles + 8), 0u) << "the choosing call does not spin";
    uint32_t end = run();
    EXPECT_EQ(models(end), (std::vector<std::pair<uint32_t, uint32_t>>{
                               {0x8012FB70, 0x80400000}, {0x8012FB70, 0x80400100}, {0x80130B70, 0x80400200}}));
    EXPECT_F32_BITS(read_f32(angles + 8), 12.0f);
    write_u32(fs + FrameState::ticks, 1029);
    run();
    EXPECT_F32_BITS(read_f32(angles + 8), 24.0f);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
    write_u32(fs + FrameState::ticks, 1030);
    run();
    EXPECT_EQ(read_u32(angles + 8), 0u);
    EXPECT_EQ(read_s32(spinning), -1);
    EXPECT_EQ(read_u32(latch), 1u);
    EXPECT_EQ(read_u16(MenuState::next_page), 26);
}

TEST_F(ChoicePageTest, LatchKeepsControllerOneUntilItLetsGo) {
    pads({true, true, false, false}, {0x8000, 0, 0, 0});
    write_u32(latch, 1);
    run();
    EXPECT_EQ(read_s32(spinning), -1) << "controller 1 is latched";
    pads({true, true, false, false}, {0x4000, 0, 0, 0});
    run();
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55) << "nor can it go back";
    pads({true, true, false, false}, {0x8000, 0x8000, 0, 0});
    run();
    EXPECT_EQ(read_s32(spinning), 1) << "controller 2 has no latch";
    write_s32(spinning, -1);
    pads({true, true, false, false}, {0, 0, 0, 0});
    run();
    EXPECT_EQ(read_u32(latch), 0u);
    pads({true, true, false, false}, {0x8000, 0x8000, 0, 0});
    run();
    EXPECT_EQ(read_s32(spinning), 0) << "the scan starts at controller 1";
    EXPECT_EQ(read_u8(chosen), 0);
}

TEST_F(ChoicePageTest, BStopsTheSpinButKeepsTheChoice) {
    pads({true, true, false, false}, {0, 0x8000, 0, 0});
    write_u32(latch, 0);
    run();
    run();
    EXPECT_EQ(read_s32(spinning), 1);
    pads({true, true, false, false}, {0x4000, 0, 0, 0});
    run();
    EXPECT_EQ(read_s32(spinning), -1);
    EXPECT_EQ(read_u32(angles + 4), 0u);
    EXPECT_EQ(read_u8(chosen), 1);
    EXPECT_EQ(read_u16(MenuState::next_page), back);
    pads({false, false, false, false}, {0x8000, 0, 0, 0});
    write_u16(MenuState::next_page, 0x55);
    run();
    EXPECT_EQ(read_s32(spinning), -1) << "a controller that does not answer cannot choose";
}

namespace {

constexpr uint32_t layouts = 0x8012E714;
constexpr uint32_t save = 0x800B90E8;

void fake_arrow(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = reg_u32(ctx, sp);
    EngineFakes::current().log(call_text("arrow", {reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3),
                                                   vesk::ld_u32(rdram, s + 0x10)}));
    mark(rdram, ctx, 3);
}

class LayoutPageTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        prompt_status = 0;
        fakes.replace(&ovl0_func_80125D10, &fake_arrow);
        fakes.replace(&ovl0_func_80122C84, &fake_prompt);
        fakes.replace(&func_8002C7E0, &fake_sine);
        fakes.record(&ovl0_func_801175D0, "glyph", 3);
        fakes.record(&ovl0_func_8012B6FC, "width", 2, 20);
        fakes.record(&ovl0_func_8012672C, "frame", 5, static_cast<int32_t>(dl0 + 0x400));
        fakes.record(&ovl0_func_80120CC4, "write", 0);
        fakes.record(&func_80034564, "load_layout", 2);
        fakes.record(&func_8004A130, "format", 3);
        fakes.record(&ovl0_func_801262E4, "right", 1);
        fakes.record(&ovl0_func_80126274, "left", 1);
        write_u8(chosen, 2);
        write_u16(MenuState::page, page);
        write_u16(MenuPage::of(page) + MenuPage::back, back);
        write_u32(0x8012D6A8, 30);
        write_u32(0x8012D6D8, 0x40);
        write_u32(0x8012D6DC, 0x41);
        write_f32(0x801108A0, 2.0f);
        write_f32(0x801108A4, 3.0f);
        write_f32(0x801108A8, 200.0f);
        // Layout 0: A carries action 0x100, layout 1: A carries 0x101 and C-up 0x108.
        write_u32(layouts + 12 * 3, 0x8000);
        write_u16(layouts + 12 * 3 + 8, 0x100);
        write_u32(layouts + 276 + 12 * 5, 0x8000);
        write_u16(layouts + 276 + 12 * 5 + 8, 0x101);
        write_u32(layouts + 276 + 12 * 22, 0x0008);
        write_u16(layouts + 276 + 12 * 22 + 8, 0x108);
        write_u32(layouts + 276 + 12 * 6, 0x8000); // a later A entry is not read
        write_u16(layouts + 276 + 12 * 6 + 8, 0x1FF);
    }
    static void fake_prompt(uint8_t* rdram, CpuContext* ctx) {
        EngineFakes::current().log(call_text("prompt", {vesk::ld_u8(rdram, reg_u32(ctx, a1))}));
        vesk::st_u8(rdram, reg_u32(ctx, a1), prompt_status);
        ret_u32(ctx, reg_u32(ctx, a0) + 8);
    }
    static void fake_sine(uint8_t*, CpuContext* ctx) {
        EngineFakes::current().log(call_text("sine", {bits(get_f32(ctx, 12))}));
        ret_f32(ctx, 0.5f);
    }
    static inline uint8_t prompt_status = 0;

    void set(int8_t layout, uint8_t option) {
        write_u8(0x8012E710 + 2, static_cast<uint8_t>(layout));
        write_u8(0x8006A1DC + 2, option);
    }
    int8_t layout() { return static_cast<int8_t>(read_u8(0x8012E710 + 2)); }
    uint8_t option() { return read_u8(0x8006A1DC + 2); }
    uint32_t run(uint32_t presses, std::initializer_list<uint32_t> sticks = {0, 0, 0, 0}) {
        g.presses = {presses};
        auto s = sticks.begin();
        fakes.set_result("right", static_cast<int32_t>(s[0]));
        fakes.set_result("left", static_cast<int32_t>(s[1]));
        g.stick_up = {s[2]};
        g.stick_down = {s[3]};
        write_u16(MenuState::next_page, 0x55);
        fakes.clear_calls();
        set_args({dl0});
        call(&ovl0_func_80117D4C);
        return result_u32();
    }
};

} // namespace

TEST_F(LayoutPageTest, LayoutAndOptionChanges) {
    struct Case {
        const char* name;
        int8_t layout;
        uint8_t option;
        uint32_t presses;
        std::initializer_list<uint32_t> sticks;
        int8_t want_layout;
        uint8_t want_option;
    } cases[] = {
        {"right", 0, 0, 0x0100, {0, 0, 0, 0}, 1, 0},
        {"right wraps", 1, 0, 0x0100, {0, 0, 0, 0}, 0, 0},
        {"stick right", 1, 0, 0, {1, 0, 0, 0}, 0, 0},
        {"left wraps", 0, 0, 0x0200, {0, 0, 0, 0}, 1, 0},
        {"stick left", 1, 0, 0, {0, 1, 0, 0}, 0, 0},
        {"right and left: right", 0, 0, 0x0300, {0, 0, 0, 0}, 1, 0},
        {"d-up", 0, 0, 0x0800, {0, 0, 0, 0}, 0, 1},
        {"d-down", 0, 1, 0x0400, {0, 0, 0, 0}, 0, 0},
        {"c-up", 0, 0, 0x0008, {0, 0, 0, 0}, 0, 1},
        {"c-down", 0, 0, 0x0004, {0, 0, 0, 0}, 0, 1},
        {"stick up", 0, 0, 0, {0, 0, 1, 0}, 0, 1},
        {"stick down", 0, 0, 0, {0, 0, 0, 1}, 0, 1},
        {"all at once toggles once", 0, 0, 0x0C0C, {0, 0, 1, 1}, 0, 1},
        {"c-left does nothing", 0, 0, 0x0002, {0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.layout, c.option);
        run(c.presses, c.sticks);
        EXPECT_EQ(layout(), c.want_layout);
        EXPECT_EQ(option(), c.want_option);
    }
    EXPECT_EQ(fakes.calls({"presses"}), Calls{call_text("presses", {2})});
}

TEST_F(LayoutPageTest, HeaderActionNamesAndFrames) {
    set(1, 1);
    write_u32(fs + FrameState::ticks, 100); // phase 10
    const uint32_t end = run(0);
    EXPECT_EQ(end, dl0 + 0x400);
    EXPECT_EQ(fakes.calls({"sine"}), Calls{call_text("sine", {bits(2.0f * 20.0f / 3.0f)})});
    // centre is 100; the header row at y0 + 9 = 39, the option row at 53.
    EXPECT_EQ(fakes.calls({"arrow"}), (Calls{call_text("arrow", {74, 39, 100, 4}), call_text("arrow", {141, 39, 100, 8}),
                                             call_text("arrow", {70, 54, 100, 1}), call_text("arrow", {145, 53, 100, 2})}));
    const Calls texts = fakes.calls({"text"});
    ASSERT_EQ(texts.size(), 14u);
    EXPECT_EQ(texts[0], call_text("text", {0x79, 94, 39, 1}));
    EXPECT_EQ(texts[1], call_text("text", {0x0E, 90, 53, 1}));
    EXPECT_EQ(texts[2], call_text("text", {0x41, 120, 53, 1}));
    EXPECT_EQ(texts[3], call_text("text", {7, 32, 90, 0}));
    EXPECT_EQ(texts[6], call_text("text", {0x101, 32, 155, 0})) << "the first A entry of layout 1";
    EXPECT_EQ(texts[8], call_text("text", {0x108, 150, 85, 0}));
    EXPECT_EQ(texts[13], call_text("text", {0x2C, 150, 185, 0}));
    EXPECT_EQ(fakes.calls({"format"}).size(), 1u);
    EXPECT_EQ(fakes.calls({"format"})[0].substr(fakes.calls({"format"})[0].size() - 11), " 80110844 2");
    EXPECT_EQ(fakes.calls({"glyph"}).size(), 12u);
    EXPECT_EQ(fakes.calls({"glyph"})[0], call_text("glyph", {0x0800, 110, 80}));
    EXPECT_EQ(fakes.calls({"frame"}).size(), 9u);
    EXPECT_EQ(fakes.calls({"frame"})[8], call_text("frame", {dl0 + 0x400, 145, 175, 300, 202}));
    set(0, 0);
    run(0);
    EXPECT_EQ(fakes.calls({"text"})[6], call_text("text", {0x100, 32, 155, 0}));
}

TEST_F(LayoutPageTest, SaveNowFailedWriteAndCancel) {
    write_u8(0x8012D6E0, 0);
    set(0, 0);
    run(0x0100); // layout 1 chosen; the entry values are 0 and 0
    EXPECT_EQ(read_u8(0x8012D6E0), 1);
    prompt_status = 0;
    run(0x8000);
    EXPECT_EQ(fakes.calls({"prompt"}), Calls{call_text("prompt", {0})});
    EXPECT_EQ(read_u32(0x8012D6E4), 1u);
    prompt_status = 1;
    fakes.set_result("write", 2);
    run(0);
    EXPECT_EQ(fakes.calls({"load_layout", "write"}),
              (Calls{call_text("load_layout", {layouts + 276, 2}), call_text("write", {})}));
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
    EXPECT_EQ(read_u32(0x8012D6E4), 1u) << "the prompt runs again";
    EXPECT_EQ(read_u8(save + 0x16 + 2), 1);
    fakes.set_result("write", 0);
    run(0x0800);
    EXPECT_EQ(read_u16(MenuState::next_page), back);
    EXPECT_EQ(read_u32(0x8012D6E4), 0u);
    EXPECT_EQ(read_u8(save + 0x1C + 2), 1);
    EXPECT_EQ(read_u8(0x8012D6E0), 1) << "save-now keeps the entry values";
    // A later visit: B restores the values of the earlier entry.
    run(0x4000);
    EXPECT_EQ(layout(), 0);
    EXPECT_EQ(option(), 0);
    EXPECT_EQ(read_u16(MenuState::next_page), back);
    EXPECT_EQ(read_u8(0x8012D6E0), 0);
    EXPECT_EQ(fakes.calls({"prompt"}), Calls{});
}

TEST_F(LayoutPageTest, NoSavingWaitsAndKeepsThePakOut) {
    set(1, 1);
    write_u8(0x8012D6E0, 1);
    prompt_status = 3;
    g.yields = 0;
    run(0x8000);
    EXPECT_GT(g.yields, 0);
    EXPECT_EQ(fakes.calls({"load_layout", "write"}), Calls{call_text("load_layout", {layouts + 276, 2})});
    EXPECT_EQ(read_u8(save + 0x16 + 2), 1);
    EXPECT_EQ(read_u8(save + 0x1C + 2), 1);
    EXPECT_EQ(read_u32(0x8012D6E4), 0u);
    EXPECT_EQ(read_u8(0x8012D6E0), 0);
    EXPECT_EQ(read_u16(MenuState::next_page), back);
}

namespace {

class LayoutGlyphsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_801175D0, "glyph", 3);
    }
};

} // namespace

TEST_F(LayoutGlyphsTest, GroupsAndSingleGlyphs) {
    constexpr uint32_t rec = 0x80250000;
    struct Case {
        const char* name;
        std::vector<uint32_t> masks;
        int32_t mode;
        Calls want;
    } cases[] = {
        {"one c button: all four", {0x0008}, 0,
         {call_text("glyph", {8, 10, 50}), call_text("glyph", {4, 11, 51}), call_text("glyph", {2, 12, 52}),
          call_text("glyph", {1, 13, 53})}},
        {"d-pad group", {0x0800, 0x0400, 0x0100}, 0, {call_text("glyph", {0x0800, 10, 50})}},
        {"d-pad then a", {0x0200, 0x8000}, 0, {call_text("glyph", {0x0200, 10, 50}), call_text("glyph", {0x8000, 11, 51})}},
        {"c group needs d-pad bits after it", {0x0001, 0x0002}, 0,
         {call_text("glyph", {1, 10, 50}), call_text("glyph", {2, 11, 51})}},
        {"0x40 never one glyph", {0x0040}, 3, {call_text("glyph", {0x40, 10, 50})}},
        {"other: mode 3 passed in", {0x8000, 0x4000}, 3, {call_text("glyph", {0x40, 10, 50})}},
        {"other: mode 0 passed in", {0x8000, 0x4000}, 0,
         {call_text("glyph", {0x8000, 10, 50}), call_text("glyph", {0x4000, 11, 51})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < 4; ++i) {
            write_u16(rec + 2 * i, static_cast<uint16_t>(10 + i));
            write_u16(rec + 8 + 2 * i, static_cast<uint16_t>(10 + i));
            write_u16(rec + 0x10 + 2 * i, static_cast<uint16_t>(50 + i));
        }
        for (size_t i = 0; i < c.masks.size(); ++i) write_u32(layouts + 276 + 12 * (10 + i), c.masks[i]);
        write_u8(rec + 0x18, static_cast<uint8_t>(c.masks.size()));
        fakes.clear_calls();
        set_args({1, rec, static_cast<uint32_t>(c.mode)});
        call(&ovl0_func_80117998);
        EXPECT_EQ(fakes.calls({"glyph"}), c.want);
    }
}
