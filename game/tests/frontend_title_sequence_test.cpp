// The two parts of the title sequence before the title screen.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t view = ViewRecord::first;
constexpr uint32_t fade = DisplayState::at + DisplayState::fade;

class TitleOneTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&func_800498F0, "persp", 7);
        fakes.record(&func_8002D154, "lookat", 11);
        for (uint32_t i = 0; i < 6; ++i) {
            write_u32(0x8012D1E8 + 8 * i, 0xB0A30000 + 0x100 * i);
            write_u32(0x8012D1E8 + 8 * i + 4, 0x40 + 8 * i);
            write_f32(0x80110744 + 4 * i, 1.0f + i); // drop offsets
            write_f32(0x8012D270 + 4 * i, 10.0f * i);
            write_f32(0x8012D288 + 4 * i, 0.5f);
        }
        write_f32(0x8012D2AC, 1.5f);
        write_f32(0x8012D2A8, 2.0f);
        write_f32(0x80110780, 60.0f);  // fade step in
        write_f32(0x80110784, 200.0f); // fade limit
        write_f32(0x80110788, 1.0f);
        write_f32(0x8011078C, 2.0f);
        write_f32(0x80110790, 50.0f);  // fade step out
        write_f32(0x8011075C, 0.0f);
        write_f32(0x80110760, -10.0f); // eye x
        write_f32(0x80110764, 4.0f);   // camera step
        write_f32(0x801107A0, 255.0f);
        write_f32(DisplayState::at + DisplayState::fade, 77.0f);
    }
    void run() {
        fakes.clear_calls();
        call(&ovl0_func_80114570);
    }
    std::vector<uint32_t> alphas() {
        std::vector<uint32_t> a;
        for (const std::string& s : fakes.calls({"colour"})) a.push_back(std::stoul(s.substr(s.rfind(' ') + 1), nullptr, 16));
        return a;
    }
};

} // namespace

TEST_F(TitleOneTest, AOrStartInTheFirstFrameStillDrawsIt) {
    for (uint32_t b : {0x8000u, 0x1000u, 0x9000u}) {
        SetUp();
        g.presses = {b};
        run();
        EXPECT_EQ(g.frames.size(), 1u) << b;
        EXPECT_EQ(fakes.calls({"begin", "end", "upkeep"}), (Calls{"begin", "end", "upkeep"}));
        EXPECT_EQ(read_f32(fade), 255.0f) << "no fade-out";
        EXPECT_EQ(g.frames[0].brightness, 60.0f) << "faded from 0";
    }
}

TEST_F(TitleOneTest, StatesRunThroughTheHoldAndTheFadeOut) {
    g.tick_step = 30;
    write_f32(0x80110760, -30.0f);
    run();
    // State 0 for four frames (60, 120, 180, then 240 capped at 200), state 1
    // until the eye x (-30 by 4 a frame) is 0 or more after frame 8, state 2 in
    // frame 9 (deadline 1240 + 100), state 5 until the ticks pass 1340 after
    // frame 12, then the fade-out by 50.
    std::vector<float> b = {60, 120, 180};
    b.insert(b.end(), 9, 200.0f);
    b.insert(b.end(), {150, 100, 50, 0, 0}); // 0 is not below 0: one frame more
    EXPECT_EQ(brightness(), b);
    EXPECT_EQ(alphas(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 8, 12, 12, 12, 12, 12, 12}));
    EXPECT_EQ(read_f32(fade), 255.0f);
    EXPECT_F32_BITS(read_f32(0x8012D23C), -30.0f + 4.0f * 8);
    EXPECT_F32_BITS(read_f32(0x8012D244), 0.0f + 4.0f * 8);
    EXPECT_F32_BITS(read_f32(0x8012D220), 1.0f * 4 + 2.0f * 4);
    EXPECT_EQ(fakes.calls({"sound", "pitch"}), (Calls{call_text("sound", {33, 4}), call_text("pitch", {7, 0x3EB9C278})}));
    EXPECT_EQ(read_u8(FrameState::at + FrameState::read_request), 0xFF);
}

TEST_F(TitleOneTest, AlphaStopsAt255AndDropsAt0) {
    g.tick_step = 0; // the hold never ends
    g.max_frames = 120;
    EXPECT_THROW(run(), EndOfScript);
    const std::vector<uint32_t> a = alphas();
    EXPECT_EQ(a.back(), 255u);
    // The parts settle: y of part i = (0 + 0.5) x 2 once the offsets are spent.
    const std::vector<uint32_t>& part = g.matrices[g.matrices.size() - 6 + 2];
    EXPECT_EQ(part[5], bits(2.0f * 20.0f));
    EXPECT_EQ(part[6], bits((0.0f + 0.5f) * 2.0f));
    const std::vector<uint32_t>& first = g.matrices[1 + 2];
    EXPECT_EQ(first[6], bits(((3.0f - 1.5f) + 0.5f) * 2.0f)) << "offset 3 less one step in the first frame";
}

TEST_F(TitleOneTest, LoadsTheModelsBackToBackWithTheirSegment) {
    g.presses = {0x8000};
    run();
    const uint32_t backdrop = 0x80281234;
    Calls want{call_text("load", {backdrop, 0xB0A292F4, 0x1494})};
    uint32_t at = backdrop + 0x1494;
    for (uint32_t i = 0; i < 6; ++i) {
        want.push_back(call_text("load", {at, 0xB0A30000 + 0x100 * i, 0x40 + 8 * i}));
        EXPECT_EQ(read_u32(0x80222AE8 + 4 * i), at);
        EXPECT_EQ(words(at, 2), (std::vector<uint32_t>{0xDB060020, at - 0x80000000u}));
        at += 0x40 + 8 * i;
    }
    EXPECT_EQ(fakes.calls({"load"}), want);
    EXPECT_EQ(read_u32(0x80222B28), backdrop);
    EXPECT_EQ(g.yields, 1) << "the pipeline was busy";
    // The list of the frame.
    std::vector<uint32_t> w = words(list_main, 8);
    EXPECT_EQ(w, (std::vector<uint32_t>{0xED000000, 0x005003C0, 0xDE000000, 0x80131C58, 0xAA000001, view,
                                        0xDC08000A, w[7]}));
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::matrix_ptr), matrices + 0x240);
    EXPECT_EQ(fakes.calls({"string"}), (Calls{call_text("string", {0x80110730, 280, 112, 0})}));
}

TEST_F(TitleOneTest, CaseLabelEntriesContinueInTheCallersFrame) {
    // The caller's frame at sp: state 5 already armed by the case of state 3.
    const uint32_t f = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
    write_u32(f + 0x10, 5);
    write_u32(f + 0x14, 0);
    write_u32(f + 0x18, 100);
    write_u32(f + 0x1C, 0xFFFFFFFF);
    write_f32(fade, 120.0f);
    g.presses = {0, 0x8000};
    fakes.clear_calls();
    call(&ovl0_func_80114918); // the label of state 3
    EXPECT_EQ(g.frames.size(), 2u);
    EXPECT_EQ(g.frames[0].brightness, 70.0f) << "state 3 stepped first";
    EXPECT_EQ(alphas(), (std::vector<uint32_t>{100, 104}));
    EXPECT_EQ(read_f32(fade), 255.0f);
}

// --- Second part ---------------------------------------------------------------

namespace {

class TitleTwoTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&func_800498F0, "persp", 7);
        fakes.record(&func_8002D154, "lookat", 11);
        fakes.record(&func_8002B8FC, "camera", 3);
        write_f32(0x801107B8, -100.0f); // eye z
        write_f32(0x801107BC, 40.0f);
        write_f32(0x801107C0, -20.0f);
        write_f32(0x801107C4, 100.0f);
        write_f32(0x801107B4, 255.0f);
        write_f32(0x801107D0, 254.0f);
    }
};

} // namespace

TEST_F(TitleTwoTest, ApproachHoldMoreThan100TicksThenFade) {
    g.tick_step = 10;
    call(&ovl0_func_80114DF4);
    // Eye z -60, -20 (state 2), arm, then 10 ticks a frame: the hold ends at
    // ticks strictly above the deadline; 255 - 100 - 100 - 100 < 0 ends it.
    const std::vector<float> b = brightness();
    size_t full = 0;
    while (full < b.size() && b[full] == 255.0f) ++full;
    // Frames: 2 approach, 1 arming (deadline T + 100 with T the ticks before
    // its frame), then the hold frames until the ticks after a frame exceed it.
    EXPECT_EQ(full, 2u + 1 + 10);
    EXPECT_EQ(std::vector<float>(b.begin() + full, b.end()), (std::vector<float>{155, 55, 0}));
    EXPECT_EQ(read_f32(fade), 254.0f);
    EXPECT_EQ(fakes.calls({"sound", "pitch"}),
              (Calls{call_text("sound", {0x22, 4}), call_text("pitch", {7, 0x3EB9C278})}));
    const uint32_t model = 0x80281234;
    EXPECT_EQ(fakes.calls({"load"}), (Calls{call_text("load", {model, 0xB0A25A70, 0x255A})}));
    EXPECT_EQ(words(model, 2), (std::vector<uint32_t>{0xDB060020, model - 0x80000000u}));
    EXPECT_EQ(read_u32(0x8007A55C), arena);
}

TEST_F(TitleTwoTest, AOrStartInTheFirstFrame) {
    g.presses = {0x1000};
    call(&ovl0_func_80114DF4);
    EXPECT_EQ(g.frames.size(), 1u);
    EXPECT_EQ(read_f32(fade), 254.0f);
    const uint32_t m = matrices;
    std::vector<uint32_t> w = words(list_main, 28);
    EXPECT_EQ(std::vector<uint32_t>(w.begin() + 12, w.begin() + 26),
              (std::vector<uint32_t>{0xDA380007, m + 0x40 - 0x80000000u, 0xDA380005, m - 0x80000000u, 0xDE000000,
                                     0x80131B98, 0xDE000000, 0x80131BE8, 0xDA380003, m + 0x80 - 0x80000000u,
                                     0xDE000000, 0x80281234, 0, 0}));
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_a_ptr), list_main + 4 * 24);
}

TEST_F(ScreenTest, NewAOrStartOfControllerOne) {
    struct Case {
        uint16_t now, before;
        uint32_t want;
    } cases[] = {{0x9000, 0, 0x9000}, {0x9000, 0x8000, 0x1000}, {0x4FFF, 0, 0}, {0x8000, 0x8000, 0}};
    for (const Case& c : cases) {
        write_u16(engine::pad_data, c.now);
        write_u16(engine::pad_previous, c.before);
        call(&ovl0_func_80116260);
        EXPECT_EQ(result_u32(), c.want);
    }
}
