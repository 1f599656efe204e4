// The debriefing pages of game modes 2 and 3: progress, save prompt, the way on.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t dl0 = 0x80300000;
constexpr uint32_t record = 0x800B90E8;
constexpr uint32_t page = 5, back = 3, target = 9;
constexpr uint32_t handed = 0x80456780;

struct ModeVars {
    TranslatedFunction page;
    uint32_t mission, progress, record, updated, done, open, end_first, end_second;
};
const ModeVars m2{&ovl0_func_8011B690, 0x8006A1D7, 0x8006A1F0, 0x9C, 0x8012D89C, 0x8012D8A0,
                  0x8012D8A4, 0x8012D8A8, 0x8012D8AC};
const ModeVars m3{&ovl0_func_8011BD3C, 0x8006A1D8, 0x8006A1EC, 0xA0, 0x8012D8B8, 0x8012D8BC,
                  0x8012D8C0, 0x8012D8C8, 0x8012D8CC};
constexpr uint32_t campaign_2_done = 0x8012D8C4;

// A visit of the page: mode, campaign, mission byte c and progress byte p.
struct Visit {
    const char* name;
    const ModeVars* m;
    uint8_t campaign, c, p;
    bool won;
};

class DebriefingTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dialog_results.clear();
        fakes.record(&ovl0_func_8012BA1C, "right", 3, 200);
        fakes.record(&ovl0_func_801175D0, "glyph", 3);
        fakes.record(&ovl0_func_8012B4FC, "clip", 4);
        fakes.record(&ovl0_func_8012AF40, "box", 4);
        fakes.record(&ovl0_func_80126530, "panel", 2, static_cast<int32_t>(dl0 + 0x100));
        fakes.record(&ovl0_func_80120CC4, "write", 0);
        fakes.record(&ovl0_func_8011F2F4, "closing_1", 1, static_cast<int32_t>(handed));
        fakes.record(&ovl0_func_8011F370, "closing_2", 1, static_cast<int32_t>(handed + 8));
        fakes.replace(&ovl0_func_80123518, &fake_dialog);
        write_u16(MenuState::page, page);
        write_u16(MenuPage::of(page) + MenuPage::back, back);
        write_u16(MenuPage::of(page) + MenuPage::targets, target);
        write_u16(MenuState::next_page, 0x55);
        write_u16(0x8006A1F6, 0x1F0);
        write_u32(0x8012D798, 24);
        write_u32(0x80137678, 40);
    }
    // The save dialog: one result per frame from the list (the last repeats).
    static void fake_dialog(uint8_t* rdram, CpuContext* ctx) {
        EngineFakes::current().log(call_text("dialog", {reg_u32(ctx, a0)}));
        vesk::st_u8(rdram, reg_u32(ctx, a1), static_cast<uint8_t>(pick(dialog_results, dialog_frame++)));
        ret_u32(ctx, reg_u32(ctx, a0) + 8);
    }
    static inline std::vector<uint32_t> dialog_results;
    static inline size_t dialog_frame = 0;

    std::vector<uint8_t> read_bytes(uint32_t at, uint32_t n) {
        std::vector<uint8_t> b;
        for (uint32_t i = 0; i < n; ++i) b.push_back(read_u8(at + i));
        return b;
    }
    uint32_t frame(const ModeVars& m, uint32_t presses) {
        g.presses = {presses};
        fakes.clear_calls();
        set_args({dl0});
        call(m.page);
        return result_u32();
    }
    void won(uint8_t campaign, bool yes = true) {
        write_u8(Session::mission_result, yes ? 1 : 2);
        write_u8(Session::campaign, campaign);
    }
    // The module's flags as a new load leaves them.
    void clear_flags() {
        for (const ModeVars* m : {&m2, &m3})
            for (uint32_t a : {m->updated, m->done, m->open, m->end_first, m->end_second}) write_u32(a, 0);
        write_u32(campaign_2_done, 0);
    }
    void arrange(const Visit& v) {
        clear_flags();
        won(v.campaign, v.won);
        write_u8(v.m->mission, v.c);
        write_u8(v.m->progress + v.campaign, v.p);
    }
};

} // namespace

TEST_F(DebriefingTest, ProgressTableOfModesTwoAndThree) {
    struct Case {
        Visit v;
        uint8_t want_c, want_p;
        uint32_t first, second, c2;
    } cases[] = {
        {{"mode 2 new mission", &m2, 0, 2, 2, true}, 3, 3, 0, 0, 0},
        {{"mode 2 replayed mission", &m2, 0, 2, 3, true}, 3, 3, 0, 0, 0},
        {{"mode 2 campaign 0 end", &m2, 0, 16, 16, true}, 16, 17, 0, 1, 0},
        {{"mode 2 campaign 1 end replayed", &m2, 1, 7, 5, true}, 7, 5, 1, 0, 0},
        {{"mode 2 campaign 3 end", &m2, 3, 9, 9, true}, 9, 10, 1, 0, 0},
        {{"mode 2 above the last", &m2, 0, 18, 4, true}, 18, 5, 0, 0, 0},
        {{"mode 2 lost", &m2, 0, 2, 2, false}, 2, 2, 0, 0, 0},
        {{"mode 3 campaign 2 end", &m3, 2, 4, 4, true}, 4, 5, 0, 0, 1},
        {{"mode 3 campaign 2 before the end", &m3, 2, 3, 3, true}, 4, 4, 0, 0, 0},
        {{"mode 3 campaign 1 end", &m3, 1, 7, 7, true}, 7, 8, 1, 0, 0},
        {{"mode 3 campaign 0 end", &m3, 0, 16, 16, true}, 16, 17, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.name);
        arrange(c.v);
        for (int visit = 0; visit < 2; ++visit) frame(*c.v.m, 0); // the second frame changes nothing
        EXPECT_EQ(read_u8(c.v.m->mission), c.want_c);
        EXPECT_EQ(read_u8(c.v.m->progress + c.v.campaign), c.want_p);
        EXPECT_EQ(read_u32(c.v.m->end_first), c.first);
        EXPECT_EQ(read_u32(c.v.m->end_second), c.second);
        EXPECT_EQ(read_u32(campaign_2_done), c.c2);
        EXPECT_EQ(read_u32(c.v.m->updated), c.v.won ? 1u : 0u);
    }
}

TEST_F(DebriefingTest, SavePromptSkippedWithB) {
    won(0);
    write_u8(MenuPage::of(page) + MenuPage::a_enabled, 1);
    write_u8(MenuPage::of(page) + MenuPage::b_enabled, 1);
    frame(m2, 0);
    EXPECT_EQ(read_u8(MenuPage::of(page) + MenuPage::a_enabled), 0) << "the menu loop leaves A to the page";
    EXPECT_EQ(read_u8(MenuPage::of(page) + MenuPage::b_enabled), 0);
    EXPECT_EQ(fakes.calls({"text 3b", "text 3a", "right", "glyph"}),
              (Calls{call_text("glyph", {0x4000, 32, 210}), call_text("text", {59, 52, 215, 1}),
                     call_text("glyph", {0x8000, 278, 210}), call_text("right", {58, 268, 1}),
                     call_text("text", {58, 200, 215, 1})}));
    EXPECT_EQ(fakes.calls({"box", "panel", "clip"}),
              (Calls{call_text("panel", {dl0, 24}), call_text("clip", {100, 54, 320, 205}),
                     call_text("box", {0x1F0, 70, 50, 0}), call_text("clip", {0, 0, 319, 255})}));
    EXPECT_EQ(words(dl0 + 0x100, 2), (std::vector<uint32_t>{0xFA000000, 0xFFFFFFFF}));
    EXPECT_EQ(read_u32(m2.done), 0u);
    EXPECT_EQ(frame(m2, 0x4000), dl0 + 0x108);
    EXPECT_EQ(read_u32(m2.done), 1u);
    EXPECT_EQ(fakes.calls({"dialog"}), Calls{});
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55) << "the B that ended the prompt is not used again";
    EXPECT_EQ(fakes.calls({"text 72", "right", "glyph"}),
              (Calls{call_text("glyph", {0x4000, 32, 210}), call_text("glyph", {0x8000, 278, 210}),
                     call_text("right", {58, 268, 1}), call_text("glyph", {0x4000, 32, 210}),
                     call_text("text", {0x72, 52, 215, 1}), call_text("glyph", {0x8000, 278, 210}),
                     call_text("right", {75, 268, 1})}));
    frame(m2, 0x8000);
    EXPECT_EQ(read_u16(MenuState::next_page), target);
    frame(m2, 0x4000);
    EXPECT_EQ(read_u16(MenuState::next_page), back);
}

TEST_F(DebriefingTest, SaveDialogStaysOpenUntilSavedOrDeclined) {
    won(3);
    for (uint32_t i = 0; i < 4; ++i) write_u8(m2.progress + i, static_cast<uint8_t>(10 + i));
    write_u8(m2.mission, 2);
    dialog_results = {0, 1, 1};
    dialog_frame = 0;
    fakes.set_result("write", 2);
    EXPECT_EQ(frame(m2, 0x8000), dl0 + 0x108 + 8);
    EXPECT_EQ(read_u32(m2.open), 1u);
    EXPECT_EQ(fakes.calls({"write"}), Calls{});
    frame(m2, 0); // open: runs without a press; saved, but the write fails
    EXPECT_EQ(fakes.calls({"dialog", "write"}), (Calls{call_text("dialog", {dl0 + 0x108}), call_text("write", {})}));
    EXPECT_EQ(read_u32(m2.done), 0u);
    EXPECT_EQ(read_u32(m2.open), 1u);
    // Campaigns 0, 1, 3, 2 in record order.
    EXPECT_EQ(read_bytes(record + 0x9C, 4), (std::vector<uint8_t>{10, 11, 13, 12}));
    fakes.set_result("write", 0);
    frame(m2, 0x8000);
    EXPECT_EQ(read_u32(m2.done), 1u);
    EXPECT_EQ(read_u32(m2.open), 0u);
    EXPECT_EQ(read_u32(0x80137678), 0u);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55) << "the A that saved is not used again";

    // Mode 3: declining keeps the scroll offset; its progress goes to +0xA0.
    for (uint32_t i = 0; i < 4; ++i) write_u8(m3.progress + i, static_cast<uint8_t>(20 + i));
    write_u32(0x80137678, 40);
    dialog_results = {3};
    dialog_frame = 0;
    frame(m3, 0x8000);
    EXPECT_EQ(read_u32(m3.done), 1u);
    EXPECT_EQ(read_u32(m3.open), 0u);
    EXPECT_EQ(read_u32(0x80137678), 40u);
    EXPECT_EQ(fakes.calls({"write"}), Calls{});
    dialog_results = {1};
    dialog_frame = 0;
    write_u32(m3.done, 0);
    frame(m3, 0x8000);
    EXPECT_EQ(read_bytes(record + 0xA0, 4), (std::vector<uint8_t>{20, 21, 23, 22}));

    // Mode 2: declining resets it.
    write_u32(m2.done, 0);
    write_u32(0x80137678, 40);
    dialog_results = {3};
    dialog_frame = 0;
    frame(m2, 0x8000);
    EXPECT_EQ(read_u32(0x80137678), 0u);
}

TEST_F(DebriefingTest, ModeThreeWithoutPakSkipsThePrompt) {
    won(0);
    write_u8(0x8006A1E4, 1);
    write_u8(m3.mission, 3);
    frame(m3, 0x8000);
    EXPECT_EQ(fakes.calls({"dialog", "text 3a"}), Calls{});
    EXPECT_EQ(read_u32(m3.done), 0u) << "never asked";
    EXPECT_EQ(read_u16(MenuState::next_page), target) << "the presses of the frame act at once";
    EXPECT_EQ(fakes.calls({"glyph 8000"}), Calls{call_text("glyph", {0x8000, 288, 210})});
}

TEST_F(DebriefingTest, ContinueLabelsAndHandOvers) {
    struct Case {
        Visit v;
        uint32_t label, next, result;
        uint8_t mission_after;
    } cases[] = {
        {{"lost", &m2, 0, 16, 16, false}, 19, target, dl0 + 0x108, 16},
        {{"won", &m2, 0, 3, 3, true}, 75, target, dl0 + 0x108, 4},
        {{"campaign 0 end", &m2, 0, 16, 16, true}, 230, target, handed + 8, 16},
        {{"campaign 3 end", &m2, 3, 9, 9, true}, 230, target, handed, 9},
        {{"mode 3 campaign 1 end", &m3, 1, 7, 7, true}, 230, target, handed, 7},
        {{"mode 3 campaign 2 end", &m3, 2, 4, 4, true}, 75, 37, dl0 + 0x108, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.name);
        arrange(c.v);
        write_u32(c.v.m->done, 1);
        write_u16(MenuState::next_page, 0x55);
        EXPECT_EQ(frame(*c.v.m, 0x8000), c.result);
        EXPECT_EQ(fakes.calls({"right"}), Calls{call_text("right", {c.label, 268, 1})});
        EXPECT_EQ(read_u16(MenuState::next_page), c.next);
        EXPECT_EQ(read_u8(c.v.m->mission), c.mission_after);
        EXPECT_EQ(fakes.calls({"text 7e", "text 7f"}),
                  Calls{call_text("text", {c.v.won ? 0x7Fu : 0x7Eu, 100, 18, 2})});
    }
}
