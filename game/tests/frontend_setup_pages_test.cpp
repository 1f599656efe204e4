// The four-player and two-side set-up pages and the rating gauges.
#include <iterator>
#include <map>

#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t dl0 = 0x80300000;
constexpr uint32_t page = 16, back = 6, target = 19;
constexpr uint32_t state = 0x8012DA64, craft = 0x8012DA54, angle = 0x8012DA90;
constexpr uint32_t step = 0x8012DAA0, pad = 0x8012DACC, main_craft = 0x8012DAA4, further = 0x8012DAAC;

uint32_t presses[4];
uint32_t notice_result = 0;

void fake_presses_of(uint8_t*, CpuContext* ctx) {
    const uint32_t c = reg_u32(ctx, a0);
    EngineFakes::current().log(call_text("presses", {c}));
    ret_u32(ctx, c < 4 ? presses[c] : 0);
}
void fake_model(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(call_text("model", {reg_u32(ctx, a1)}));
    mark(rdram, ctx, 5);
}
void fake_notice(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log("notice");
    if (notice_result != 0) vesk::st_u32(rdram, reg_u32(ctx, a1), notice_result);
    mark(rdram, ctx, 6);
}

std::vector<std::vector<uint32_t>> placements;
void fake_model_placement(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = reg_u32(ctx, a2);
    placements.push_back({vesk::ld_u32(rdram, p), vesk::ld_u32(rdram, p + 4), vesk::ld_u32(rdram, p + 16),
                          vesk::ld_u32(rdram, p + 12)});
    mark(rdram, ctx, 5);
}

class SetupPagesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        for (uint32_t& p : presses) p = 0;
        notice_result = 0;
        fakes.replace(&ovl0_func_80126188, &fake_presses_of);
        fakes.replace(&ovl0_func_8011F6F0, &fake_model);
        fakes.replace(&ovl0_func_801242F8, &fake_notice);
        fakes.record(&ovl0_func_8011DD04, "gauges", 5);
        fakes.record(&ovl0_func_801262E4, "right", 1);
        fakes.record(&ovl0_func_80126274, "left", 1);
        fakes.record(&ovl0_func_8012AF40, "box", 4);
        fakes.record(&ovl0_func_8012B6FC, "width", 2, 30);
        fakes.record(&ovl0_func_80126474, "preset", 2);
        fakes.record(&ovl0_func_801264D4, "forget", 1);
        write_u16(MenuState::page, page);
        write_u16(MenuPage::of(page) + MenuPage::back, back);
        write_u16(MenuPage::of(page) + MenuPage::targets, target);
        for (uint32_t c = 0; c < 11; ++c) {
            write_u32(0x8012C49C + 4 * c, 100 + c);
            write_u32(0x8012C4C8 + 4 * c, 0x00A00 + c);
            write_f32(0x8012D91C + 12 * c, 1.0f);
            write_f32(0x8012D91C + 12 * c + 4, 10.0f * c);
            write_f32(0x8012D91C + 12 * c + 8, 5.0f);
            write_f32(0x8012D9AC + 4 * c, 100.0f);
            write_f32(0x8012D9D8 + 4 * c, 50.0f);
        }
        const float floats[] = {7.0f, 2.0f, 11.0f, 12.0f, 13.0f}; // roll, turn, right, left, ready
        for (uint32_t i = 0; i < 5; ++i) write_f32(0x80110930 + 4 * i, floats[i]);
        write_f32(0x80110950, 3.0f);  // two-side turn step
        write_f32(0x80110954, 360.0f); // and its period
        for (uint32_t i = 0; i < 4; ++i) {
            write_u8(state + i, 0);
            write_u32(craft + 4 * i, 0);
            write_f32(angle + 4 * i, 0.0f);
        }
        for (uint32_t k = 0; k < 2; ++k) {
            write_u8(step + k, 0);
            write_u32(main_craft + 4 * k, 0);
        }
        write_u32(pad, 0);
        write_u32(pad + 4, 0xFFFFFFFF);
        write_u16(MenuState::next_page, 0x55);
    }
    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> p = {0, 0, 0, 0}) {
        uint32_t i = 0;
        for (uint32_t v : p) presses[i++] = v;
        fakes.clear_calls();
        set_args({dl0});
        call(f);
        return result_u32();
    }
    uint32_t four(std::initializer_list<uint32_t> p = {0, 0, 0, 0}) { return run(&ovl0_func_8011C468, p); }
    uint32_t two(std::initializer_list<uint32_t> p = {0, 0, 0, 0}) { return run(&ovl0_func_8011CC6C, p); }
    void players(std::initializer_list<uint8_t> s) {
        uint32_t i = 0;
        for (uint8_t v : s) write_u8(state + i++, v);
    }
    std::vector<uint8_t> states() { return {read_u8(state), read_u8(state + 1), read_u8(state + 2), read_u8(state + 3)}; }
    size_t count(const char* name) { return fakes.calls({name}).size(); }
};

} // namespace

TEST_F(SetupPagesTest, LoneReadyPlayerGetsTheNoticeBox) {
    players({0, 0, 0, 1});
    write_u32(craft + 12, 4);
    four({0, 0, 0, 0x8000});
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 0, 0, 2}));
    EXPECT_EQ(fakes.calls({"sound"}), Calls{call_text("sound", {12, 1})});
    four();
    EXPECT_EQ(count("notice"), 1u);
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 0, 0, 2}));
    notice_result = 2;
    four();
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(read_u32(craft + 12), 4u);
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
    EXPECT_EQ(count("box"), 3u) << "the three others are still asked to join";
}

TEST_F(SetupPagesTest, GameStartsOnlyInTheLastJoinedPlayersTurn) {
    players({1, 2, 2, 0});
    write_u32(craft, 3);
    write_u32(craft + 4, 10);
    write_u32(craft + 8, 7);
    four();
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55) << "player 0 still chooses";
    EXPECT_EQ(count("notice"), 0u);
    four({0x8000, 0, 0, 0});
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55) << "player 0 counts from the next frame";
    four();
    EXPECT_EQ(read_u16(MenuState::next_page), target);
    EXPECT_EQ(read_u8(Session::game_mode), 4);
    EXPECT_EQ(read_u8(0x800B93B1), 3);
    EXPECT_EQ(read_u8(0x800B93B2), 0x07);
    EXPECT_EQ(read_u16(0x800B93B6), 0x0A03);
    EXPECT_EQ(read_u16(0x800B93B8), 0x0A0A);
    EXPECT_EQ(read_u16(0x800B93BA), 0x0A07);
    EXPECT_EQ(read_u16(0x800B93BC), 0x0A00) << "a player who did not join";
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(read_u32(craft + 4), 0u);
    EXPECT_EQ(fakes.calls({"text"}).size(), 4u) << "labels of players 0 and 1 only: the page ends in player 2's turn";
    EXPECT_EQ(fakes.calls({"presses"}), (Calls{call_text("presses", {0}), call_text("presses", {1}),
                                               call_text("presses", {2})}));
}

TEST_F(SetupPagesTest, CraftChoiceWrapsAndResetsTheAngle) {
    struct Case {
        int32_t from;
        uint32_t presses, right, left;
        int32_t to;
        float angle;
    } cases[] = {{10, 0x0100, 0, 0, 0, 11.0f}, {0, 0x0200, 0, 0, 10, 12.0f}, {4, 0x0300, 0, 0, 5, 11.0f},
                 {4, 0, 1, 1, 5, 11.0f},       {4, 0, 0, 1, 3, 12.0f},       {4, 0, 0, 0, 4, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        players({1, 0, 0, 0});
        write_u32(craft, static_cast<uint32_t>(c.from));
        write_f32(angle, 0.0f);
        fakes.set_result("right", static_cast<int32_t>(c.right));
        fakes.set_result("left", static_cast<int32_t>(c.left));
        four({c.presses, 0, 0, 0});
        EXPECT_EQ(static_cast<int32_t>(read_u32(craft)), c.to);
        EXPECT_F32_BITS(read_f32(angle), c.angle);
        EXPECT_EQ(fakes.calls({"model"}), Calls{call_text("model", {100u + static_cast<uint32_t>(c.from)})});
    }
}

TEST_F(SetupPagesTest, ReadyModelStopsAndPlacementFollowsTheQuarter) {
    players({2, 1, 1, 1});
    write_f32(angle + 4, 40.0f);
    g.matrices.clear();
    fakes.replace(&ovl0_func_8011F6F0, &fake_model_placement);
    placements.clear();
    four();
    EXPECT_F32_BITS(read_f32(angle), 13.0f);
    EXPECT_F32_BITS(read_f32(angle + 4), 42.0f);
    ASSERT_EQ(placements.size(), 4u);
    // {x, y, pitch, roll}: player 1 right, 2 lower, 3 both.
    EXPECT_EQ(placements[1], (std::vector<uint32_t>{bits(100.0f), bits(5.0f), bits(40.0f), bits(7.0f)}));
    EXPECT_EQ(placements[2], (std::vector<uint32_t>{bits(0.0f), bits(55.0f), bits(0.0f), bits(7.0f)}));
    EXPECT_EQ(placements[3], (std::vector<uint32_t>{bits(100.0f), bits(55.0f), bits(0.0f), bits(7.0f)}));
}

TEST_F(SetupPagesTest, BackLeavesOrWithdraws) {
    players({1, 2, 0, 0});
    write_u32(craft, 5);
    four({0, 0x4000, 0, 0});
    EXPECT_EQ(states(), (std::vector<uint8_t>{1, 1, 0, 0})) << "player 1 withdraws";
    EXPECT_EQ(fakes.calls({"sound"}), Calls{call_text("sound", {1, 1})});
    four({0x4000, 0, 0, 0});
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(read_u32(craft), 0u);
    EXPECT_EQ(read_u16(MenuState::next_page), back);
    players({2, 1, 0, 0});
    write_u16(MenuState::next_page, 0x55);
    four({0x4000, 0, 0, 0});
    EXPECT_EQ(read_u16(MenuState::next_page), 0x55) << "a ready player 0 stays";
    EXPECT_EQ(states(), (std::vector<uint8_t>{1, 1, 0, 0}));
    four({0, 0, 0x1000, 0});
    EXPECT_EQ(states(), (std::vector<uint8_t>{1, 1, 1, 0}));
    EXPECT_EQ(fakes.calls({"sound"}), Calls{call_text("sound", {20, 0})});
}

class GaugesTest : public ScreenTest {};

TEST_F(GaugesTest, RatingGauges) {
    constexpr uint32_t list = 0x80320000;
    fakes.record(&ovl0_func_8012BA1C, "right_edge", 3, 5);
    struct Case {
        uint8_t b, m, t;
        size_t dark, bright;
    } cases[] = {{6, 6, 6, 0, 18}, {0, 0, 0, 18, 0}, {1, 2, 3, 12, 6}, {9, 0, 6, 6, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.t));
        write_u32(frame_rec + FrameRecord::list_c_ptr, list);
        fakes.clear_calls();
        set_args({40, 60, c.b, c.m, c.t});
        call(&ovl0_func_8011DD04);
        const uint32_t end = read_u32(frame_rec + FrameRecord::list_c_ptr);
        EXPECT_EQ(end, list + 8 * (9 + 3 + 3 * (c.dark + c.bright)));
        // Each rectangle in the colour set before it.
        std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> rects;
        uint32_t colour = 0;
        for (uint32_t p = list; p < end; p += 8) {
            const uint32_t w0 = read_u32(p), w1 = read_u32(p + 4);
            if (w0 == 0xFA000000) colour = w1;
            if ((w0 >> 24) == 0xE4) rects[colour].push_back({w1 >> 12 & 0xFFF, w1 & 0xFFF});
        }
        EXPECT_EQ(rects[0x282828FF].size(), c.dark);
        std::vector<std::pair<uint32_t, uint32_t>> top;
        for (uint32_t i = 0; i < std::min<uint32_t>(c.t, 6); ++i) top.push_back({4 * (40 + 6 * i), 4 * 60});
        EXPECT_EQ(rects[0xC80A0AFF], top);
        EXPECT_EQ(rects[0x0AC80AFF].size(), std::min<size_t>(c.m, 6));
        EXPECT_EQ(rects[0x0A0AC8FF].size(), std::min<size_t>(c.b, 6));
        if (c.b == 1) {
            EXPECT_EQ(rects[0x0A0AC8FF][0], (std::pair<uint32_t, uint32_t>{160, 400}));
        }
        EXPECT_EQ(fakes.calls({"text"}), (Calls{call_text("text", {84, 5, 71, 0}), call_text("text", {85, 5, 91, 0}),
                                                call_text("text", {86, 5, 111, 0})}));
        EXPECT_EQ(fakes.calls({"right_edge"})[0], call_text("right_edge", {84, 75, 0}));
    }
}

TEST_F(SetupPagesTest, TwoSidesLaterStartTakesSide1) {
    two({0, 0x1000, 0x1000, 0});
    EXPECT_EQ(static_cast<int32_t>(read_u32(pad + 4)), 2);
    EXPECT_EQ(read_u8(step + 1), 1);
    EXPECT_EQ(read_u8(step), 0);
    EXPECT_EQ(fakes.calls({"sound"}), (Calls{call_text("sound", {20, 0}), call_text("sound", {20, 0})}));
    two({0x1000, 0, 0, 0});
    EXPECT_EQ(read_u8(step), 1);
    EXPECT_EQ(static_cast<int32_t>(read_u32(pad + 4)), 2) << "side 1 keeps its controller";
}

TEST_F(SetupPagesTest, TwoSideStepsForwardAndBack) {
    write_u8(step, 3);
    write_u32(further + 4, 9);
    two({0x4000, 0, 0, 0});
    EXPECT_EQ(read_u8(step), 2);
    two({0x8000, 0, 0, 0});
    EXPECT_EQ(read_u8(step), 3);
    EXPECT_EQ(read_u32(0x8012DAC4), 1u) << "further craft 2 is being chosen";
    EXPECT_EQ(fakes.calls({"model"}), (Calls{call_text("model", {100}), call_text("model", {109})}));
    write_u8(step, 4);
    two({0x8000, 0, 0, 0});
    EXPECT_EQ(read_u8(step), 5);
    EXPECT_EQ(fakes.calls({"sound"}), Calls{call_text("sound", {12, 1})});
    EXPECT_EQ(count("notice"), 1u) << "side 0 alone is ready";
    EXPECT_EQ(fakes.calls({"forget"}), Calls{call_text("forget", {0})});
    two({0x8000, 0, 0, 0});
    EXPECT_EQ(fakes.calls({"sound"}), Calls{call_text("sound", {12, 1})}) << "A again at step 5";
    two({0xC000, 0, 0, 0});
    EXPECT_EQ(read_u8(step), 1) << "A and B at step 5";
    EXPECT_EQ(fakes.calls({"sound"}), (Calls{call_text("sound", {12, 1}), call_text("sound", {1, 1})}));
    two({0x4000, 0, 0, 0});
    EXPECT_EQ(read_u8(step), 0);
    EXPECT_EQ(read_u16(MenuState::next_page), back);
    EXPECT_EQ(static_cast<int32_t>(read_u32(pad)), 0);
    EXPECT_EQ(static_cast<int32_t>(read_u32(pad + 4)), -1);
}

TEST_F(SetupPagesTest, TwoSideNoticeTakesTheSideBackToStep4) {
    write_u8(step, 5);
    notice_result = 1;
    two();
    EXPECT_EQ(read_u8(step), 4);
}

TEST_F(SetupPagesTest, TwoSidesReadyStartTheGame) {
    write_u8(step, 5);
    write_u8(step + 1, 5);
    write_u32(pad + 4, 3);
    write_u32(main_craft, 2);
    write_u32(main_craft + 4, 8);
    for (uint32_t i = 0; i < 6; ++i) write_u32(further + 4 * i, 1 + i);
    two();
    EXPECT_EQ(read_u16(MenuState::next_page), target);
    EXPECT_EQ(read_u8(Session::game_mode), 4);
    EXPECT_EQ(read_u8(Session::sub_mode), 3);
    EXPECT_EQ(read_u8(0x800B93B1), 2);
    EXPECT_EQ(read_u8(0x800B93B2), 0x09);
    EXPECT_EQ(read_u16(0x800B93B6), 0x0A02);
    EXPECT_EQ(read_u16(0x800B93B8), 0x0A08);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u16(0x800B93BE + 2 * i), 0x0A01 + i);
    EXPECT_EQ(read_u32(further + 20), 6u) << "further craft stay";
    EXPECT_EQ(read_u8(step), 0);
    EXPECT_EQ(read_u8(step + 1), 0);
    EXPECT_EQ(static_cast<int32_t>(read_u32(pad + 4)), -1);
    EXPECT_EQ(read_u32(main_craft + 4), 0u);
}

TEST_F(SetupPagesTest, TwoSideFurtherCraftChangeTurnsOnlyTheFurtherModel) {
    write_u8(step, 2);
    write_u32(further, 10);
    write_f32(0x8011097C, 21.0f);
    write_f32(0x80110990, 31.0f);
    write_f32(0x80110994, 32.0f);
    two({0x0100, 0, 0, 0});
    EXPECT_EQ(read_u32(further), 0u);
    EXPECT_F32_BITS(read_f32(0x8012DAF4), 21.0f);
    EXPECT_F32_BITS(read_f32(0x8012DAFC), 31.0f);
    EXPECT_EQ(read_u32(main_craft), 0u);
    two({0x0200, 0, 0, 0});
    EXPECT_EQ(read_u32(further), 10u);
    EXPECT_F32_BITS(read_f32(0x8012DAFC), 32.0f);
}

namespace {

// The two-side page's registers and frame, as its side loop keeps them.
constexpr uint32_t frame_size = 0x98, frame_notice = 0x18, frame_places = 0x20, frame_joined = 0x58,
                   frame_ready = 0x5C, frame_saved = 0x78;
constexpr int saved_regs[] = {s2, s3, s4, s5, s6, s7, fp, ra};
constexpr uint32_t main_angle = 0x8012DAF4, further_angle = 0x8012DAFC, choosing = 0x8012DAC4;

struct SeenRegs {
    uint32_t a0, a2, s2, s3, s4, s5, s6, s7, fp, sp;
    bool operator==(const SeenRegs&) const = default;
};
std::vector<SeenRegs> seen;
void fake_model_regs(uint8_t* rdram, CpuContext* ctx) {
    seen.push_back({reg_u32(ctx, a0), reg_u32(ctx, a2), reg_u32(ctx, s2), reg_u32(ctx, s3), reg_u32(ctx, s4),
                    reg_u32(ctx, s5), reg_u32(ctx, s6), reg_u32(ctx, s7), reg_u32(ctx, fp), reg_u32(ctx, sp)});
    EngineFakes::current().log(call_text("model", {reg_u32(ctx, a1)}));
    mark(rdram, ctx, 5);
}

void fake_model_logged(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes::current().log(call_text("model", {reg_u32(ctx, a1)}));
    fake_model_placement(rdram, ctx);
}

class SetupPagesEntryTest : public SetupPagesTest {
protected:
    void SetUp() override {
        SetupPagesTest::SetUp();
        for (uint32_t i = 0; i < 4; ++i) write_f32(main_angle + 4 * i, 0.0f);
        for (uint32_t i = 0; i < 6; ++i) write_u32(further + 4 * i, 0);
        write_u32(choosing, 0);
        write_u32(choosing + 4, 0);
        for (uint32_t i = 0; i < 6; ++i) write_f32(0x80110974 + 4 * i, 41.0f + i); // 974 .. 988
        for (uint32_t i = 0; i < 3; ++i) write_f32(0x8011098C + 4 * i, 51.0f + i); // 98C, 990, 994
        write_f32(0x80110998, 60.0f);
        write_f32(0x8012DA04, 0.5f);
        caller_sp = reg_u32(&ctx, sp);
    }
    uint32_t frame() const { return caller_sp - frame_size; }
    uint32_t place(uint32_t k) const { return frame() + frame_places + 28 * k; }
    // An entry with the registers and frame of a running call in side k's
    // turn: presses p in s2, the list in s5, the counts in the frame. The
    // epilogue must give back the saved registers and the caller's stack.
    uint32_t enter(TranslatedFunction f, uint32_t k, uint32_t p, uint32_t joined, uint32_t ready,
                   std::initializer_list<uint32_t> pads = {0, 0, 0, 0}) {
        uint32_t i = 0;
        for (uint32_t v : pads) presses[i++] = v;
        for (uint32_t r = 0; r < std::size(saved_regs); ++r) write_u32(frame() + frame_saved + 4 * r, 0x5A5A0000 + r);
        write_u32(frame() + frame_joined, joined);
        write_u32(frame() + frame_ready, ready);
        set_reg(&ctx, sp, frame());
        set_reg(&ctx, s2, p);
        set_reg(&ctx, s3, step + k);
        set_reg(&ctx, s4, pad + 4 * k);
        set_reg(&ctx, s5, dl0);
        set_reg(&ctx, s6, main_craft + 4 * k);
        set_reg(&ctx, s7, main_angle + 4 * k);
        set_reg(&ctx, fp, further_angle + 4 * k);
        fakes.clear_calls();
        call(f);
        EXPECT_EQ(reg_u32(&ctx, sp), caller_sp);
        for (uint32_t r = 0; r < std::size(saved_regs); ++r) EXPECT_EQ(reg_u32(&ctx, saved_regs[r]), 0x5A5A0000 + r);
        return result_u32();
    }
    uint32_t caller_sp = 0;
};

} // namespace

TEST_F(SetupPagesEntryTest, PageKeepsTheSideInRegistersAndGivesThemBack) {
    write_u8(step, 1);
    write_u8(step + 1, 2);
    write_u32(pad + 4, 2);
    write_u32(main_craft, 4);
    seen.clear();
    fakes.replace(&ovl0_func_8011F6F0, &fake_model_regs);
    for (uint32_t r = 0; r < std::size(saved_regs); ++r) set_reg(&ctx, saved_regs[r], 0x11110000 + r);
    EXPECT_EQ(two({0x0020, 0, 0x0010, 0}), dl0 + 8 * 4 + 8 * 3) << "common commands, three models";
    EXPECT_EQ(reg_u32(&ctx, sp), caller_sp);
    for (uint32_t r = 0; r < std::size(saved_regs); ++r) EXPECT_EQ(reg_u32(&ctx, saved_regs[r]), 0x11110000 + r);
    const uint32_t l = dl0 + 8 * 4;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (SeenRegs{l, place(0), 0x0020, step, pad, l, main_craft, main_angle, further_angle, frame()}));
    EXPECT_EQ(seen[1], (SeenRegs{l + 8, place(1), 0x0010, step + 1, pad + 4, l + 8, main_craft + 4, main_angle + 4,
                                 further_angle + 4, frame()}));
    EXPECT_EQ(seen[2].s5, l + 16) << "the further craft's model";
}

TEST_F(SetupPagesEntryTest, TurningEntryTurnsBothAnglesOfTheSideAndTheSidesAfter) {
    struct Case {
        uint32_t k;
        float before[2][2], after[2][2];
        Calls presses;
    } cases[] = {
        {0, {{10.0f, 20.0f}, {30.0f, 40.0f}}, {{13.0f, 23.0f}, {33.0f, 43.0f}},
         {call_text("presses", {0}), call_text("presses", {1}), call_text("presses", {2}), call_text("presses", {3}),
          call_text("presses", {1})}},
        {1, {{10.0f, 359.0f}, {30.0f, 358.5f}}, {{10.0f, 359.0f}, {33.0f, 1.5f}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        write_u8(step, 1);
        write_u8(step + 1, 0);
        write_u32(pad + 4, 0xFFFFFFFF);
        for (uint32_t k = 0; k < 2; ++k) {
            write_f32(main_angle + 4 * k, c.before[k][0]);
            write_f32(further_angle + 4 * k, c.before[k][1]);
        }
        // START on controller 2: side 1 joins only when its turn starts from the top.
        enter(&ovl0_func_8011CE38, c.k, 0, 1, 0, {0, 0x1000, 0, 0});
        for (uint32_t k = 0; k < 2; ++k) {
            EXPECT_F32_BITS(read_f32(main_angle + 4 * k), c.after[k][0]);
            EXPECT_F32_BITS(read_f32(further_angle + 4 * k), c.after[k][1]);
        }
        EXPECT_EQ(fakes.calls({"presses"}), c.presses);
        EXPECT_EQ(read_u8(step + 1), c.k == 0 ? 1 : 0);
    }
}

TEST_F(SetupPagesEntryTest, TurningEntryGoesOnThroughPressesAndSteps) {
    struct Case {
        uint8_t step;
        uint32_t presses;
        uint8_t to;
        uint16_t next_page;
        Calls sounds;
    } cases[] = {{1, 0x8000, 2, 0x55, {}},
                 {4, 0x8000, 5, 0x55, {call_text("sound", {12, 1})}},
                 {3, 0x4000, 2, 0x55, {}},
                 {1, 0x4000, 0, back, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        write_u8(step, c.step);
        write_u8(step + 1, 0);
        write_u32(pad, 0);
        write_u32(pad + 4, 0xFFFFFFFF);
        write_u16(MenuState::next_page, 0x55);
        enter(&ovl0_func_8011CE38, 0, 0, 2, 0, {c.presses, 0, 0, 0});
        EXPECT_EQ(read_u8(step), c.to);
        EXPECT_EQ(read_u16(MenuState::next_page), c.next_page);
        EXPECT_EQ(fakes.calls({"sound"}), c.sounds);
    }
}

TEST_F(SetupPagesEntryTest, DrawingEntryTakesThePressesInS2AndThePlacementInTheFrame) {
    fakes.replace(&ovl0_func_8011F6F0, &fake_model_logged);
    struct Case {
        uint8_t step;
        uint32_t s2;
        uint32_t main;
        Calls models;
        uint32_t further_1;
        size_t texts; // besides side 1's prompts and both labels
    } cases[] = {
        {1, 0xC000, 3, {call_text("model", {103})}, 5, 0}, // no stepping, no leaving
        {1, 0x0100, 4, {call_text("model", {103})}, 5, 0}, // case 1 sees D-right
        {3, 0x0100, 3, {call_text("model", {103}), call_text("model", {105})}, 6, 1},
        {0, 0x8000, 3, {}, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        write_u8(step, c.step);
        write_u8(step + 1, 0);
        write_u32(pad + 4, 0xFFFFFFFF);
        write_u32(main_craft, 3);
        write_u32(further + 4, 5);
        write_u16(MenuState::next_page, 0x55);
        write_f32(place(0), 77.0f);
        write_f32(place(0) + 4, 78.0f);
        write_f32(place(0) + 16, 79.0f);
        write_f32(place(0) + 12, 80.0f);
        placements.clear();
        const uint32_t l = enter(&ovl0_func_8011D098, 0, c.s2, 1, 0);
        EXPECT_EQ(l, dl0 + 8 * c.models.size());
        EXPECT_EQ(read_u8(step), c.step);
        EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
        EXPECT_EQ(fakes.calls({"model"}), c.models);
        EXPECT_EQ(fakes.calls({"presses"}), (Calls{call_text("presses", {1}), call_text("presses", {2}),
                                                   call_text("presses", {3})}))
            << "only side 1's join reads presses";
        EXPECT_EQ(read_u32(main_craft), c.main);
        EXPECT_EQ(read_u32(further + 4), c.further_1);
        if (!c.models.empty()) {
            EXPECT_EQ(placements[0], (std::vector<uint32_t>{bits(77.0f), bits(78.0f), bits(79.0f), bits(80.0f)}))
                << "the main model where the frame's placement has it";
        }
        EXPECT_EQ(fakes.calls({"text"}).size(), c.texts + 6u);
    }
}

TEST_F(SetupPagesEntryTest, MainCraftEntryChoosesTheMainCraft) {
    struct Case {
        int32_t from;
        uint32_t s2, right, left;
        int32_t to;
        float angle;
        Calls sticks;
    } cases[] = {
        {3, 0x0100, 0, 0, 4, 41.0f, {}},
        {10, 0x0100, 0, 0, 0, 41.0f, {}},
        {0, 0x0200, 0, 0, 10, 42.0f, {call_text("right", {2})}},
        {5, 0x0300, 0, 0, 6, 41.0f, {}},
        {5, 0, 1, 1, 6, 41.0f, {call_text("right", {2})}},
        {5, 0, 0, 1, 4, 42.0f, {call_text("right", {2}), call_text("left", {2})}},
        {5, 0, 0, 0, 5, 9.0f, {call_text("right", {2}), call_text("left", {2})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        write_u8(step + 1, 4); // the entry runs case 1 whatever the step
        write_u32(pad + 4, 2);
        write_u32(main_craft + 4, static_cast<uint32_t>(c.from));
        write_f32(main_angle + 4, 9.0f);
        fakes.set_result("right", static_cast<int32_t>(c.right));
        fakes.set_result("left", static_cast<int32_t>(c.left));
        EXPECT_EQ(enter(&ovl0_func_8011D284, 1, c.s2, 2, 0), dl0);
        EXPECT_EQ(static_cast<int32_t>(read_u32(main_craft + 4)), c.to);
        EXPECT_F32_BITS(read_f32(main_angle + 4), c.angle);
        EXPECT_EQ(fakes.calls({"right", "left"}), c.sticks);
        EXPECT_EQ(count("model"), 0u);
        EXPECT_EQ(count("presses"), 0u);
        EXPECT_EQ(read_u8(step + 1), 4);
        EXPECT_EQ(read_u32(further + 12), 0u);
    }
}

TEST_F(SetupPagesEntryTest, FurtherCraftEntriesChooseTheirCraft) {
    constexpr uint32_t strings = 0x8012DB14;
    for (uint32_t j = 0; j < 3; ++j) write_u32(strings + 4 * j, 0x80400000 + 0x10 * j);
    write_u32(0x8012D8D8 + 12, 0x00000046); // step text of side 1 at (70, 90)
    write_u32(0x8012D8E8 + 12, 0x0000005A);
    write_u32(0x8012DA30 + 12, 150);
    write_u32(0x8012DA40 + 12, 160);
    write_bytes(0x8012DA0C + 30, {1, 2, 3});
    fakes.replace(&ovl0_func_8011F6F0, &fake_model_logged);
    struct Case {
        TranslatedFunction f;
        uint32_t j, s2;
        int32_t from, to;
        float main, further;
    } cases[] = {
        {&ovl0_func_8011D330, 0, 0x0100, 10, 0, 43.0f, 52.0f}, {&ovl0_func_8011D330, 0, 0x0200, 0, 10, 43.0f, 53.0f},
        {&ovl0_func_8011D4BC, 1, 0x0100, 10, 0, 44.0f, 45.0f},     {&ovl0_func_8011D4BC, 1, 0x0200, 0, 10, 44.0f, 46.0f},
        {&ovl0_func_8011D6FC, 2, 0x0100, 10, 0, 51.0f, 52.0f},     {&ovl0_func_8011D6FC, 2, 0x0200, 0, 10, 51.0f, 53.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.j * 2 + (c.s2 >> 9));
        write_u8(step + 1, 1); // the entry runs its case whatever the step
        write_u32(pad + 4, 3);
        write_u32(choosing + 4, 7);
        for (uint32_t i = 0; i < 3; ++i) write_u32(further + 12 + 4 * i, i == c.j ? c.from : 4);
        write_f32(main_angle + 4, 9.0f);
        write_f32(further_angle + 4, 33.0f);
        write_f32(place(1), 7.0f);
        write_f32(place(1) + 4, 8.0f);
        write_f32(place(1) + 12, 80.0f);
        placements.clear();
        EXPECT_EQ(enter(c.f, 1, c.s2, 2, 0), dl0 + 8);
        EXPECT_EQ(static_cast<int32_t>(read_u32(further + 12 + 4 * c.j)), c.to);
        for (uint32_t i = 0; i < 3; ++i)
            if (i != c.j) {
                EXPECT_EQ(read_u32(further + 12 + 4 * i), 4u);
            }
        EXPECT_EQ(read_u32(choosing + 4), c.j);
        EXPECT_F32_BITS(read_f32(main_angle + 4), c.main);
        EXPECT_F32_BITS(read_f32(further_angle + 4), c.further);
        EXPECT_EQ(fakes.calls({"model"}), Calls{call_text("model", {100u + static_cast<uint32_t>(c.from)})});
        // Shifted right by the further craft's x shift, pitched by the further angle.
        EXPECT_EQ(placements[0], (std::vector<uint32_t>{bits(7.5f), bits(8.0f), bits(33.0f), bits(80.0f)}));
        const Calls gauges = fakes.calls({"gauges"});
        ASSERT_EQ(gauges.size(), 1u);
        EXPECT_EQ(gauges[0], c.from == 10 ? call_text("gauges", {150, 160, 1, 2, 3}) : call_text("gauges", {150, 160, 0, 0, 0}));
        EXPECT_EQ(fakes.calls({"text"})[0], call_text("text", {228, 70, 90, 1}));
        EXPECT_EQ(fakes.calls({"string"}), Calls{call_text("string", {0x80400000 + 0x10 * c.j, 70 + 30 + 6, 90, 1})});
        EXPECT_EQ(read_u8(step + 1), 1);
    }
}

TEST_F(SetupPagesEntryTest, ReadyEntryCountsTheSideAndStartsTheGame) {
    fakes.replace(&ovl0_func_8011F6F0, &fake_model);
    struct Case {
        const char* name;
        uint32_t k, s2, joined, ready;
        uint8_t step_1;
        uint32_t pad_1, notice;
        bool started;
        uint8_t step_after;
        uint32_t joined_bits, list;
        Calls sounds, notices;
    } cases[] = {
        {"side 1 makes both ready", 1, 0, 2, 1, 5, 3, 0, true, 0, 0x09, dl0, {}, {}},
        {"side 1 is ready in its own turn", 0, 0, 2, 0, 5, 2, 0, true, 0, 0x05, dl0 + 8, {}, {}},
        {"A and B go back to step 1", 0, 0xC000, 2, 0, 0, 0xFFFFFFFF, 0, false, 1, 0, dl0,
         {call_text("sound", {1, 1})}, {}},
        {"lone side: the notice", 0, 0, 1, 0, 0, 0xFFFFFFFF, 0, false, 5, 0, dl0 + 8, {}, {"forget 0", "notice"}},
        {"lone side: notice dismissed", 0, 0, 1, 0, 0, 0xFFFFFFFF, 2, false, 4, 0, dl0 + 8, {},
         {"forget 0", "notice"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u8(step, 5);
        write_u8(step + 1, c.step_1);
        write_u32(pad, 0);
        write_u32(pad + 4, c.pad_1);
        write_u32(main_craft, 2);
        write_u32(main_craft + 4, 8);
        write_u32(further, 6);
        write_u16(MenuState::next_page, 0x55);
        write_u8(Session::game_mode, 0);
        write_u8(0x800B93B2, 0xEE);
        write_f32(main_angle + 4 * c.k, 9.0f);
        write_u32(frame() + frame_notice, 0);
        notice_result = c.notice;
        EXPECT_EQ(enter(&ovl0_func_8011D964, c.k, c.s2, c.joined, c.ready, {0, 0, 0, 0}), c.list);
        EXPECT_F32_BITS(read_f32(main_angle + 4 * c.k), 60.0f);
        EXPECT_EQ(fakes.calls({"sound"}), c.sounds);
        EXPECT_EQ(fakes.calls({"forget", "notice"}), c.notices);
        EXPECT_EQ(read_u32(frame() + frame_notice), 0u);
        if (c.started) {
            EXPECT_EQ(read_u16(MenuState::next_page), target);
            EXPECT_EQ(read_u8(Session::game_mode), 4);
            EXPECT_EQ(read_u8(Session::sub_mode), 3);
            EXPECT_EQ(read_u8(0x800B93B1), 2);
            EXPECT_EQ(read_u8(0x800B93B2), c.joined_bits);
            EXPECT_EQ(read_u16(0x800B93B6), 0x0A02);
            EXPECT_EQ(read_u16(0x800B93B8), 0x0A08);
            EXPECT_EQ(read_u16(0x800B93BE), 0x0A06);
            EXPECT_EQ(read_u8(step + 1), 0);
            EXPECT_EQ(static_cast<int32_t>(read_u32(pad + 4)), -1);
            EXPECT_EQ(count("text"), c.k == 0 ? 2u : 0u) << "the page ends in the turn that starts the game";
        } else {
            EXPECT_EQ(read_u16(MenuState::next_page), 0x55);
            EXPECT_EQ(read_u8(Session::game_mode), 0);
        }
        EXPECT_EQ(read_u8(step), c.step_after);
    }
}
