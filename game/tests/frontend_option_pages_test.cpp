// The game options and sound options pages.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t dl0 = 0x80300000;
constexpr uint32_t page = 14;
constexpr uint32_t on_off = 0x800B9103, expansion_option = 0x800B90FD, choice = 0x8006A1D0;
constexpr uint32_t copies = 0x8012D6F4, save_prompt = 0x8012D6F8, load_prompt = 0x8012D6FC, load_flags = 0x8012D700;
constexpr uint32_t effect = 0x8006B184, music = 0x8006B188, stereo = 0x8006B19C;
constexpr uint32_t stored_effect = 0x800B90F4, stored_music = 0x800B90F8, sound_prompt = 0x8012D70C;

class OptionPagesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        prompt_status = 0;
        fakes.record(&ovl0_func_80125D10, "arrow", 5, static_cast<int32_t>(dl0 + 0x10));
        fakes.replace(&ovl0_func_80122C84, &fake_save_prompt);
        fakes.replace(&ovl0_func_80123078, &fake_load_prompt);
        fakes.replace(&ovl0_func_80111798, &fake_apply);
        fakes.record(&ovl0_func_80120CC4, "write", 0);
        fakes.record(&ovl0_func_801202C0, "read", 0, 4);
        fakes.record(&ovl0_func_8012A1C0, "text_bank", 1);
        fakes.record(&ovl0_func_80119698, "slider", 4, static_cast<int32_t>(dl0 + 0x20));
        fakes.record(&func_8004A130, "format", 3);
        fakes.record(&ovl0_func_8012B61C, "centre_string", 2, 150);
        fakes.record(&func_800369E4, "music_volume", 1);
        fakes.replace(&func_800371A8, &fake_effect_volume);
        write_u16(MenuState::page, page);
        write_u16(MenuState::next_page, 0x55);
        write_u8(DisplayState::at + DisplayState::expansion, 1);
        for (uint32_t i = 0; i < 3; ++i) write_u32(0x801108AC + 4 * i, 0x90 + i);
        write_u32(0x8012D704, 70);
        write_u32(0x8012D708, 120);
        write_f32(0x801108C4, 10.0f);
        write_f32(0x801108C8, 20.0f);
        write_f32(0x801108CC, 0.25f); // effect step up, maximum, step down
        write_f32(0x801108D0, 1.0f);
        write_f32(0x801108D4, 0.125f);
        write_f32(0x801108D8, 0.3f); // music step up, maximum, step down
        write_f32(0x801108DC, 1.0f);
        write_f32(0x801108E0, 0.2f);
    }
    static void fake_save_prompt(uint8_t* rdram, CpuContext* ctx) {
        EngineFakes::current().log(call_text("save_prompt", {vesk::ld_u8(rdram, reg_u32(ctx, a1))}));
        vesk::st_u8(rdram, reg_u32(ctx, a1), prompt_status);
        ret_u32(ctx, reg_u32(ctx, a0) + 0x100);
    }
    static void fake_load_prompt(uint8_t* rdram, CpuContext* ctx) {
        EngineFakes::current().log(call_text("load_prompt", {vesk::ld_u8(rdram, reg_u32(ctx, a1))}));
        vesk::st_u8(rdram, reg_u32(ctx, a1), prompt_status);
        ret_u32(ctx, reg_u32(ctx, a0) + 0x200);
    }
    // Applying the save record brings the stored on/off value back.
    static void fake_apply(uint8_t* rdram, CpuContext*) {
        EngineFakes::current().log("apply");
        vesk::st_u8(rdram, on_off, 0x77);
    }
    static void fake_effect_volume(uint8_t*, CpuContext* ctx) {
        EngineFakes::current().log(call_text("effect_volume", {bits(get_f32(ctx, 12))}));
    }
    static inline uint8_t prompt_status = 0;

    uint32_t run(TranslatedFunction f, int8_t cursor, uint32_t presses, bool stick_up = false, bool stick_down = false) {
        write_u8(MenuState::cursor, static_cast<uint8_t>(cursor));
        g.presses = {presses};
        g.stick_up = {stick_up ? 1u : 0u};
        g.stick_down = {stick_down ? 1u : 0u};
        write_u16(MenuState::next_page, 0x55);
        fakes.clear_calls();
        set_args({dl0});
        call(f);
        return result_u32();
    }
    uint32_t game(int8_t cursor, uint32_t presses, bool stick_up = false, bool stick_down = false) {
        return run(&ovl0_func_80118A8C, cursor, presses, stick_up, stick_down);
    }
    uint32_t sound(int8_t cursor, uint16_t held, uint32_t presses = 0, bool stick_up = false, bool stick_down = false) {
        write_u16(engine::pad_data, held);
        return run(&ovl0_func_801191B0, cursor, presses, stick_up, stick_down);
    }
};

} // namespace

TEST_F(OptionPagesTest, GameOptionValues) {
    struct Case {
        const char* name;
        int8_t cursor;
        uint32_t presses;
        bool stick_up, stick_down, expansion;
        uint8_t choice_in, on_in, exp_in;
        uint8_t choice_out, on_out, exp_out;
    } cases[] = {
        {"0xFF up becomes 0", 2, 0x0800, false, false, true, 0xFF, 0, 0, 0, 0, 0},
        {"2 up wraps to 1", 2, 0x0800, false, false, true, 2, 0, 0, 1, 0, 0},
        {"1 up", 2, 0, true, false, true, 1, 0, 0, 2, 0, 0},
        {"1 down wraps to 2", 2, 0x0400, false, false, true, 1, 0, 0, 2, 0, 0},
        {"2 down", 2, 0, false, true, true, 2, 0, 0, 1, 0, 0},
        {"up wins over down", 2, 0x0C00, false, false, true, 1, 0, 0, 2, 0, 0},
        {"on/off up", 0, 0x0800, false, false, true, 1, 0, 0, 1, 1, 0},
        {"on/off up and down toggle once", 0, 0x0C00, false, false, true, 1, 1, 0, 1, 0, 0},
        {"expansion option", 3, 0x0400, false, false, true, 1, 0, 1, 1, 0, 0},
        {"expansion option without expansion", 3, 0x0400, false, false, false, 1, 0, 1, 1, 0, 1},
        {"load line changes nothing", 1, 0x0800, false, false, true, 1, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u8(DisplayState::at + DisplayState::expansion, c.expansion ? 1 : 0);
        write_u8(choice, c.choice_in);
        write_u8(on_off, c.on_in);
        write_u8(expansion_option, c.exp_in);
        game(c.cursor, c.presses, c.stick_up, c.stick_down);
        EXPECT_EQ(read_u8(choice), c.choice_out);
        EXPECT_EQ(read_u8(on_off), c.on_out);
        EXPECT_EQ(read_u8(expansion_option), c.exp_out);
    }
}

TEST_F(OptionPagesTest, GameOptionLinesTextsAndHints) {
    write_u8(DisplayState::at + DisplayState::expansion, 0);
    write_u8(on_off, 1);
    game(0, 0);
    const std::string grey = call_text("colour", {140, 140, 140, 200}), dim = call_text("colour", {100, 100, 100, 100});
    const std::string lit = call_text("colour", {220, 220, 220, 255}), value = call_text("text", {0x2E, 100, 160, 2});
    EXPECT_EQ(fakes.calls({"colour", "text"}), (Calls{lit, value, dim, value, grey, value, grey, value}));
    EXPECT_EQ(read_u16(MenuPage::of(page) + MenuPage::left_text), 0x3A);
    EXPECT_EQ(read_u16(MenuPage::of(page) + MenuPage::right_text), 0x39);
    write_u8(choice, 2);
    write_u8(DisplayState::at + DisplayState::expansion, 1);
    game(2, 0);
    EXPECT_EQ(fakes.calls({"text"}), Calls(4, call_text("text", {0x92, 100, 160, 2})));
    EXPECT_EQ(fakes.calls({"colour"})[1], grey) << "line 1 with expansion memory";
    game(1, 0);
    EXPECT_EQ(fakes.calls({"text"}), Calls{});
    EXPECT_EQ(read_u16(MenuPage::of(page) + MenuPage::left_text), 0x3C);
    EXPECT_EQ(read_u16(MenuPage::of(page) + MenuPage::right_text), 0xFFFF);
    EXPECT_EQ(fakes.calls({"arrow"}).size(), 2u);
}

TEST_F(OptionPagesTest, LoadKeepsTheOnOffValueFoundOnEntry) {
    write_u32(copies, 0);
    write_u8(on_off, 1);
    game(0, 0x0800); // entry copy 1, then toggled to 0
    EXPECT_EQ(read_u8(on_off), 0);
    prompt_status = 0;
    EXPECT_EQ(game(1, 0x8000), dl0 + 0x210);
    EXPECT_EQ(fakes.calls({"load_prompt", "save_prompt"}), Calls{call_text("load_prompt", {0})});
    EXPECT_EQ(read_u32(load_prompt), 1u);
    game(1, 0x4000);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55) << "B waits while a prompt runs";
    // A load that did not succeed: the next step gets 0x40 once.
    prompt_status = 1;
    fakes.set_result("read", 2);
    game(1, 0);
    EXPECT_EQ(fakes.calls({"read", "apply"}), (Calls{call_text("read", {}), "apply"}));
    EXPECT_EQ(read_u8(on_off), 1) << "the value found on entry";
    EXPECT_EQ(read_u32(load_flags), 0x40u);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
    prompt_status = 0;
    game(1, 0);
    EXPECT_EQ(fakes.calls({"load_prompt"}), Calls{call_text("load_prompt", {0x40})});
    EXPECT_EQ(read_u32(load_flags), 0u);
    prompt_status = 1;
    fakes.set_result("read", 4);
    game(1, 0);
    EXPECT_EQ(read_u8(on_off), 1);
    EXPECT_EQ(read_u16(MenuState::next_page), 3);
    EXPECT_EQ(read_u32(load_prompt), 0u);
    EXPECT_EQ(read_u32(copies), 0u);
}

TEST_F(OptionPagesTest, LoadDeclinedWaitsForThePipeline) {
    prompt_status = 3;
    g.yields = 0;
    game(1, 0x8000);
    EXPECT_GT(g.yields, 0);
    EXPECT_EQ(fakes.calls({"read", "apply"}), Calls{});
    EXPECT_EQ(read_u16(MenuState::next_page), 3);
    EXPECT_EQ(read_u32(load_prompt), 0u);
}

TEST_F(OptionPagesTest, SaveFailedWriteKeepsThePromptThenReloadsTheTextBank) {
    write_u8(choice, 2);
    prompt_status = 1;
    fakes.set_result("write", 1);
    EXPECT_EQ(game(0, 0x8000), dl0 + 0x110);
    EXPECT_EQ(read_u8(0x800B9102), 2);
    EXPECT_EQ(fakes.calls({"write", "text_bank"}), Calls{call_text("write", {})});
    EXPECT_EQ(read_u32(save_prompt), 1u);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
    fakes.set_result("write", 0);
    g.yields = 0;
    game(0, 0);
    EXPECT_EQ(fakes.calls({"write", "text_bank"}), (Calls{call_text("write", {}), call_text("text_bank", {2})}));
    EXPECT_GT(g.yields, 0);
    EXPECT_EQ(read_u32(save_prompt), 0u);
    EXPECT_EQ(read_u32(copies), 0u);
    EXPECT_EQ(read_u16(MenuState::next_page), 3);
}

TEST_F(OptionPagesTest, NoSavingKeepsTheEntryCopies) {
    write_u32(copies, 0);
    write_u8(on_off, 1);
    write_u8(choice, 1);
    game(3, 0);
    prompt_status = 3;
    game(3, 0x8000);
    EXPECT_EQ(fakes.calls({"write", "text_bank"}), Calls{call_text("text_bank", {1})});
    EXPECT_EQ(read_u32(copies), 1u);
    EXPECT_EQ(read_u32(save_prompt), 0u);
    EXPECT_EQ(read_u16(MenuState::next_page), 3);
    // A later visit: B brings back the value of the earlier one.
    write_u8(on_off, 0);
    game(0, 0x4000);
    EXPECT_EQ(read_u8(on_off), 1);
    EXPECT_EQ(read_u32(copies), 0u);
    EXPECT_EQ(read_u16(MenuState::next_page), 3);
}

TEST_F(OptionPagesTest, SoundVolumesHeldEveryFrameAndClamped) {
    write_f32(music, 0.5f);
    float want = 0.5f;
    for (int frame = 0; frame < 3; ++frame) {
        sound(1, 0x0800);
        want = std::min(want + 0.3f, 1.0f);
        EXPECT_F32_BITS(read_f32(music), want);
        EXPECT_EQ(fakes.calls({"music_volume"}), Calls{call_text("music_volume", {0x7FFF})});
    }
    EXPECT_F32_BITS(read_f32(music), 1.0f);
    sound(1, 0x0C00);
    EXPECT_F32_BITS(read_f32(music), 1.0f - 0.2f) << "up to the top, then down";
    EXPECT_EQ(fakes.calls({"music_volume"}).size(), 2u);
    write_f32(effect, 0.1f);
    sound(0, 0x0400);
    EXPECT_F32_BITS(read_f32(effect), 0.0f);
    EXPECT_EQ(fakes.calls({"music_volume"}), Calls{});
    EXPECT_EQ(fakes.calls({"effect_volume"}), Calls{call_text("effect_volume", {0})});
    write_f32(effect, 0.5f);
    sound(0, 0, 0, true, true);
    EXPECT_F32_BITS(read_f32(effect), (0.5f + 0.25f) - 0.125f);
}

TEST_F(OptionPagesTest, SoundDisplayAndStereo) {
    write_f32(effect, 0.79f);
    sound(0, 0);
    const int32_t v = static_cast<int32_t>(10.0f * 0.79f);
    EXPECT_EQ(fakes.calls({"slider", "format"}),
              (Calls{call_text("slider", {dl0 + 0x10, static_cast<uint32_t>(v), 70, 120}),
                     fakes.calls({"format"}).at(0)}));
    EXPECT_NE(fakes.calls({"format"}).at(0).find(" 80110844 7"), std::string::npos);
    write_u32(stereo, 1);
    sound(2, 0);
    EXPECT_EQ(fakes.calls({"text"}), Calls{call_text("text", {9, 100, 170, 2})});
    sound(2, 0x0800, 0x0400);
    EXPECT_EQ(read_u32(stereo), 0u);
    EXPECT_EQ(fakes.calls({"text"}), Calls{call_text("text", {9, 100, 170, 2})});
    sound(2, 0, 0, false, true);
    EXPECT_EQ(read_u32(stereo), 1u);
    sound(2, 0x0800, 0);
    EXPECT_EQ(read_u32(stereo), 1u) << "the stereo line takes new presses only";
}

TEST_F(OptionPagesTest, SoundBRestoresVolumesButNotStereo) {
    write_f32(stored_effect, 0.4f);
    write_f32(stored_music, 0.6f);
    write_f32(effect, 0.9f);
    write_f32(music, 0.1f);
    write_u32(stereo, 1);
    sound(2, 0, 0x0400);
    sound(2, 0, 0x4000);
    EXPECT_F32_BITS(read_f32(effect), 0.4f);
    EXPECT_F32_BITS(read_f32(music), 0.6f);
    EXPECT_EQ(read_u32(stereo), 0u);
    EXPECT_EQ(read_u16(MenuState::next_page), 3);
    EXPECT_EQ(fakes.calls({"effect_volume", "music_volume"}),
              (Calls{call_text("effect_volume", {bits(0.9f)}), call_text("effect_volume", {bits(0.4f)}),
                     call_text("music_volume", {0x7FFF})}));
}

TEST_F(OptionPagesTest, SoundSavePrompt) {
    write_f32(stored_effect, 0.4f);
    write_f32(stored_music, 0.6f);
    write_f32(effect, 0.9f);
    write_f32(music, 0.1f);
    prompt_status = 3;
    g.yields = 0;
    sound(0, 0, 0x8000);
    EXPECT_GT(g.yields, 0);
    EXPECT_F32_BITS(read_f32(stored_effect), 0.4f);
    EXPECT_F32_BITS(read_f32(effect), 0.9f);
    EXPECT_EQ(read_u16(MenuState::next_page), 3);
    EXPECT_EQ(read_u32(sound_prompt), 0u);
    prompt_status = 1;
    fakes.set_result("write", 1);
    EXPECT_EQ(sound(0, 0, 0x8000), dl0 + 0x120);
    EXPECT_F32_BITS(read_f32(stored_effect), 0.9f);
    EXPECT_F32_BITS(read_f32(stored_music), 0.1f);
    EXPECT_EQ(read_u32(sound_prompt), 1u);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
    sound(0, 0, 0x4000);
    EXPECT_EQ(fakes.calls({"save_prompt"}), Calls{call_text("save_prompt", {0})}) << "B waits for the prompt";
    fakes.set_result("write", 0);
    sound(0, 0, 0);
    EXPECT_EQ(read_u32(sound_prompt), 0u);
    EXPECT_EQ(read_u16(MenuState::next_page), 3);
}
