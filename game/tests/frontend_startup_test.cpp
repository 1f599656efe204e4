// The start-up logo and the two-choice screen, frame by frame.
#include "frontend_screens.h"
#include "records/frontend.h"

using namespace screen_test;

namespace {

constexpr uint32_t view = ViewRecord::first;
constexpr uint32_t picture = 0x80281234; // the arena aligned up to 4

class LogoTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.replace(&ovl0_func_80111C90, &fake_picture);
        for (uint32_t i = 0; i < 24; i += 4) write_u32(0x801106E0 + i, 0x11110000u + i);
        write_f32(0x801106F8, 255.0f);
        write_f32(0x801106FC, 1.5f);
        write_f32(0x80110700, 45.0f);
        write_f32(0x80110704, 9000.0f);
        write_f32(0x80110708, -300.0f);
        write_f32(0x8011070C, 0.3f);
        write_f32(0x80110710, 0.7f);
        write_f32(0x80110714, 3.0f);
        write_f32(0x80110718, 0.1f);
        write_f32(0x8011071C, 1.05f);
        write_f32(0x80110720, 0.9f);
        write_f32(0x80110724, 1.25f);
        write_f32(0x80110728, 7.0f);
        write_f32(0x8011072C, 254.0f);
        write_f32(0x8012D1C0, 12.0f);
        write_f32(0x8012D1C4, 1.0f);
        write_f32(0x8012D1C8, 0.75f);
        write_f32(0x8012D1CC, 3.0f);
        write_f32(0x8012D1D0, 4.0f);
        write_f32(0x8012D1D4, 5.0f);
        write_f32(0x8012D1D8, 2.5f);
        write_u16(0x8012D1DE, 0xFFF0); // y -16
        for (uint32_t i = 0; i < 0x34; i += 4) write_u32(view + i, 0xC0DE0000u + i);
        write_u8(DisplayState::at + DisplayState::fade_rgb, 9);
    }
    static void fake_picture(uint8_t* rdram, CpuContext* ctx) { mark(rdram, ctx, 3); }
    void run(bool expansion) {
        write_u8(DisplayState::at + DisplayState::expansion, expansion ? 1 : 0);
        fakes.clear_calls();
        call(&ovl0_func_80113D00);
    }
};

} // namespace

TEST_F(LogoTest, TenFramesInThePhaseUntilTheDeadlineThenTwentySix) {
    for (bool expansion : {true, false}) {
        for (uint32_t step : {1u, 7u}) {
            SCOPED_TRACE(testing::Message() << expansion << " " << step);
            SetUp();
            g.tick_step = step;
            g.presses = {0x9000}; // ignored
            run(expansion);
            // Ticks are 1000 + 10 steps when the deadline is taken; the phase ends
            // with the first frame that leaves them above it.
            const uint32_t deadline = 1000 + 10 * step + 200;
            size_t phase = 0;
            for (uint32_t t = 1000 + 10 * step; t <= deadline; t += step) ++phase;
            std::vector<float> want;
            for (int i = 0; i < 10; ++i) want.push_back(25.0f * i);
            want.insert(want.end(), phase, 255.0f);
            for (int s = 25; s >= 0; --s) want.push_back(5.0f * s);
            EXPECT_EQ(brightness(), want);
            EXPECT_EQ(read_f32(DisplayState::at + DisplayState::fade), 254.0f);
            EXPECT_EQ(read_u8(DisplayState::at + DisplayState::fade_rgb), 0);
            EXPECT_EQ(fakes.calls({"presses"}).size(), 0u) << "no buttons";
            EXPECT_EQ(read_u8(fs + FrameState::frame_waiting), 0) << "returns with the pipeline idle";
        }
    }
}

TEST_F(LogoTest, WithoutExpansionMemoryOnlyThePictureIsDrawn) {
    run(false);
    EXPECT_EQ(fakes.calls({"load"}),
              (Calls{call_text("load", {picture, 0xB09E6684, 0x3094}),
                     call_text("load", {picture + 0x3094, 0xB09E9718, 0x1E30})}));
    EXPECT_EQ(fakes.calls({"text", "colour", "camera", "flush"}).size(), 0u);
    EXPECT_TRUE(g.matrices.empty());
    EXPECT_EQ(words(list_main, 4), (std::vector<uint32_t>{0xED000000, 0x004FC3BC, 0xAA000003, picture}));
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_a_ptr), list_main + 16);
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::matrix_ptr), matrices);
}

TEST_F(LogoTest, LogoFramesLightTurnAndGrow) {
    g.tick_step = 100; // three frames of the logo phase
    run(true);
    const uint32_t model = (picture + 0x3094 + 0x1E30 + 7) & ~7u;
    EXPECT_EQ(fakes.calls({"load"}),
              (Calls{call_text("load", {picture, 0xB09E6684, 0x3094}),
                     call_text("load", {picture + 0x3094, 0xB09E9718, 0x1E30}),
                     call_text("load", {model, 0xB0A132A0, 0x10C8})}));
    EXPECT_EQ(words(model, 2), (std::vector<uint32_t>{0xDB060020, model - 0x80000000u}));
    EXPECT_EQ(brightness().size(), 10u + 3 + 26);

    // The last frame (fade-out): its list and its two matrices.
    const uint32_t m = matrices + 128 * (3 + 25);
    std::vector<uint32_t> list = words(list_main, 22);
    const uint32_t ambient = list[13];
    EXPECT_EQ(words(ambient, 6), words(0x801106E0, 6)) << "the stack copy of the light data";
    EXPECT_EQ(list, (std::vector<uint32_t>{0xED000000, 0x004FC3BC, 0xAA000003, picture, 0xE7000000, 0, 0xDE000000,
                                           0x8012EA60, 0xDB020000, 0x18, 0xDC08060A, ambient + 8, 0xDC08090A,
                                           ambient, 0xAA000001, view, 0xDA380005, m - 0x80000000u, 0xDA380003,
                                           m + 64 - 0x80000000u, 0xDE000000, model}));
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::matrix_ptr), matrices + 128 * 29);

    ASSERT_EQ(g.matrices.size(), 2u * 29);
    // Growth: 0.75 + 0.1 per logo frame until 1.05 is reached (three frames here).
    float size = 0.75f;
    for (int i = 0; i < 3; ++i) size = size + 0.1f;
    EXPECT_F32_BITS(read_f32(0x8012D1C8), size);
    // First matrix of the logo phase: the view's eye scaled, negated.
    const std::vector<uint32_t>& a = g.matrices[0];
    EXPECT_EQ(a[0], matrices);
    EXPECT_EQ(a[1], 0u);
    EXPECT_EQ(a[4], bits(0.7f));
    EXPECT_EQ(a[5], bits(-0.0f)) << "the eye is cleared before the phase";
    EXPECT_EQ(a[7], bits(-(-300.0f) * 0.3f));
    // Second: angles, the size over its divisor, offsets.
    const std::vector<uint32_t>& b = g.matrices[1];
    EXPECT_EQ(b, (std::vector<uint32_t>{matrices + 64, bits(12.0f), bits(1.0f), 0, bits(0.75f / 3.0f), bits(3.0f),
                                        bits(4.0f), bits(5.0f)}));
    // Fade-out: the other constants; the size grown, the turn still stepping.
    const std::vector<uint32_t>& c = g.matrices[2 * 28];
    EXPECT_EQ(c[4], bits(1.25f));
    EXPECT_EQ(c[7], bits(-(-300.0f) * 0.9f));
    const std::vector<uint32_t>& d = g.matrices[2 * 28 + 1];
    EXPECT_EQ(d[2], bits(1.0f + 2.5f * 28));
    EXPECT_EQ(d[4], bits(size / 7.0f));
    EXPECT_EQ(read_f32(0x8012D1C4), 1.0f + 2.5f * 29);
    // The view record for the phase.
    EXPECT_EQ(read_f32(view + 0x24), 1.5f);
    EXPECT_EQ(read_f32(view + 0x2C), 1.5f);
    EXPECT_EQ(read_f32(view + 0x28), 45.0f);
    EXPECT_EQ(read_f32(view + 0x30), 9000.0f);
    EXPECT_EQ(read_u32(view + 0x0C), 0u);
    EXPECT_EQ(read_u32(view + 0x18), 0xC0DE0018u);
    // Text only in the logo phase.
    EXPECT_EQ(fakes.calls({"text"}), (Calls(3, call_text("text", {231, 100, 0xFFFFFFF0, 1}))));
}

TEST_F(LogoTest, TextGreyPulsesBetween55And205) {
    g.tick_step = 1;
    write_f32(0x8011071C, 0.0f);
    run(true);
    std::vector<uint32_t> greys;
    for (const std::string& s : fakes.calls({"colour"})) greys.push_back(std::stoul(s.substr(7), nullptr, 16));
    ASSERT_EQ(greys.size(), 201u);
    // Rising by 5 to 205, falling to 55, rising again.
    std::vector<uint32_t> want;
    for (uint32_t v = 5; v <= 205; v += 5) want.push_back(v);
    while (want.size() < 201) {
        for (uint32_t v = 200; v >= 55 && want.size() < 201; v -= 5) want.push_back(v);
        for (uint32_t v = 60; v <= 205 && want.size() < 201; v += 5) want.push_back(v);
    }
    EXPECT_EQ(greys, want);
    EXPECT_EQ(fakes.calls({"colour"})[0], call_text("colour", {5, 5, 5, 255}));
    EXPECT_F32_BITS(read_f32(0x8012D1C8), 0.75f + 0.1f) << "grows once: the limit is reached at once";
}

// --- The two-choice screen --------------------------------------------------

namespace {

class ChoiceTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fakes.record(&ovl0_func_80112120, "light", 7);
        for (uint32_t i = 0; i < 6; ++i) write_f32(0x80110660 + 4 * i, 1.0f + i);
    }
    // The choice after each frame and the highlighted entries.
    void run(std::vector<uint32_t> presses) {
        g.presses = presses;
        saved.clear();
        g.on_end = [this](uint8_t* m) { saved.push_back(vesk::ld_u8(m, 0x800B90E8 + 0x1A)); };
        fakes.clear_calls();
        call(&ovl0_func_801118E8);
    }
    std::vector<uint8_t> saved;
};

} // namespace

TEST_F(ChoiceTest, UpAndDownWrapUpWinsAndAOrStartConfirms) {
    // Frame presses are scripted from frame 0 on; the discarding read before
    // the loop sees frame 0's value too, which does not matter.
    struct Case {
        const char* name;
        std::vector<uint32_t> presses, up, down;
        std::vector<uint8_t> choices;
    } cases[] = {
        {"up from 1 wraps to 2", {0x0800, 0x8000}, {}, {}, {2, 2}},
        {"down from 2 wraps to 1", {0x0400, 0x0400, 0x1000}, {}, {}, {2, 1, 1}},
        {"both move up only", {0x0C00, 0x0C00, 0x9000}, {}, {}, {2, 1, 1}},
        {"the stick", {0, 0, 0x8000}, {1, 0, 0}, {0, 1, 0}, {2, 1, 1}},
        {"D-up before the stick down", {0x0800, 0x1000}, {0}, {1, 0}, {2, 2}},
        {"confirmed in the first frame", {0x9000}, {}, {}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g.stick_up = c.up;
        g.stick_down = c.down;
        run(c.presses);
        EXPECT_EQ(saved, c.choices) << "written every frame";
        EXPECT_EQ(read_u8(Session::choice), c.choices.back());
        EXPECT_EQ(g.frames.size(), c.choices.size());
    }
}

TEST_F(ChoiceTest, PreparesTheScreenAndHighlightsTheChoice) {
    write_u8(0x8012C520, 0);
    write_u8(Session::choice, 0xFF);
    run({0x0800, 0x0800, 0x8000});
    EXPECT_EQ(fakes.calls({"light"})[0], call_text("light", {0, 15, 30, 120, 50, 50, 0}));
    const uint32_t block = 0x80281238;
    EXPECT_EQ(fakes.calls({"load"}),
              (Calls{call_text("load", {block, 0xB0A14368, 0x9EC}),
                     call_text("load", {(block + 0x9EC + 7) & ~7u, 0xB09E5132, 0xA64}),
                     call_text("load", {((block + 0x9EC + 7) & ~7u) + 0xA64, 0xB09E5B96, 0xAEE})}));
    EXPECT_EQ(words(block, 2), (std::vector<uint32_t>{0xDB060020, block - 0x80000000u}));
    EXPECT_EQ(read_u32(0x8007A55C), arena) << "the arena pointer stays";
    EXPECT_EQ(read_f32(view + 0x24), 1.0f);
    EXPECT_EQ(read_f32(view + 0x2C), 1.0f);
    EXPECT_EQ(read_f32(view + 0x28), 2.0f);
    EXPECT_EQ(read_f32(view + 0x30), 3.0f);
    EXPECT_EQ(read_f32(view + 0x0C), 4.0f);
    EXPECT_EQ(read_f32(view + 0x04), 5.0f);
    EXPECT_EQ(read_f32(view + 0x08), 6.0f);
    EXPECT_EQ(read_u8(0x8012C520), 1) << "toggled three times";
    // Choice 2, then 1, then 1 (confirmed).
    EXPECT_EQ(fakes.calls({"scale", "colour", "text"}),
              (Calls{call_text("scale", {1024, 1024}), call_text("colour", {160, 160, 160, 255}),
                     call_text("text", {47, 100, 80, 1}), call_text("scale", {1400, 1400}),
                     call_text("colour", {220, 220, 220, 255}), call_text("text", {49, 100, 150, 1}),
                     call_text("scale", {1400, 1400}), call_text("colour", {220, 220, 220, 255}),
                     call_text("text", {47, 100, 80, 1}), call_text("scale", {1024, 1024}),
                     call_text("colour", {160, 160, 160, 255}), call_text("text", {49, 100, 150, 1}),
                     call_text("scale", {1400, 1400}), call_text("colour", {220, 220, 220, 255}),
                     call_text("text", {47, 100, 80, 1}), call_text("scale", {1024, 1024}),
                     call_text("colour", {160, 160, 160, 255}), call_text("text", {49, 100, 150, 1})}));
    EXPECT_EQ(fakes.calls({"presses"}).size(), 5u) << "discarded before and after the loop";
    EXPECT_EQ(words(list_main, 2), (std::vector<uint32_t>{0xAA000002, 0}));
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_a_ptr), list_main + 8);
}

// --- Picture and light -------------------------------------------------------

TEST(StartupPicture, FortyTilesAcrossTheScreen) {
    vesk::test::ConsoleMemory mem;
    uint8_t* m = mem.get();
    CpuContext ctx{};
    const uint32_t dl = 0x80300000, pic = 0x80250000;
    ctx.r[reg::a0] = static_cast<int32_t>(dl);
    ctx.r[reg::a1] = static_cast<int32_t>(pic);
    ovl0_func_80111C90(m, &ctx);
    const uint32_t end = static_cast<uint32_t>(ctx.r[reg::v0]);
    EXPECT_EQ(end, dl + 8 * (9 + 40 * 10 + 3));
    EXPECT_EQ(vesk::ld_u32(m, dl + 8), 0xE3001001u);
    EXPECT_EQ(vesk::ld_u32(m, dl + 6 * 8 + 4), 0xFFFCF279u);
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 5; ++c) {
            const uint32_t t = dl + 9 * 8 + 80 * (5 * r + c);
            EXPECT_EQ(vesk::ld_u32(m, t), 0xFD100000u);
            EXPECT_EQ(vesk::ld_u32(m, t + 4), pic - 0x80000000u + 4096 * (5 * r + c));
            // Corners in 10.2 fixed point: lower right in the first word.
            const uint32_t lrx = (64 * c + 64) * 4, lry = (32 * r + 32) * 4, ulx = 64 * c * 4, uly = 32 * r * 4;
            EXPECT_EQ(vesk::ld_u32(m, t + 56), 0xE4000000u | lrx << 12 | lry);
            EXPECT_EQ(vesk::ld_u32(m, t + 60), ulx << 12 | uly);
            EXPECT_EQ(vesk::ld_u32(m, t + 64), 0xE1000000u);
            EXPECT_EQ(vesk::ld_u32(m, t + 76), 0x04000400u);
        }
    EXPECT_EQ(vesk::ld_u32(m, end - 12), 0x00000040u);
    EXPECT_EQ(vesk::ld_u32(m, end - 4), 0x00100000u);
}

TEST_F(ScreenTest, SetLightWritesColourTwiceAndDirection) {
    for (uint8_t set : {0, 1}) {
        write_u8(0x8012C520, set);
        set_args({1, 0xFFFFFF81, 2, 3, 10, 20, 30});
        call(&ovl0_func_80112120);
        const uint32_t l = 0x80222850 + 32 * set + 16;
        EXPECT_EQ(words(l, 3), (std::vector<uint32_t>{0x0A141E00, 0x0A141E00, 0x81020300})) << int(set);
    }
}
