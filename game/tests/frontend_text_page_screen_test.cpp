// The text pages over the orrery: fades, holds, camera changes and START.
#include "frontend_screens.h"

#include <algorithm>
#include <string>

using namespace screen_test;

namespace {

constexpr uint32_t view = ViewRecord::first;
constexpr uint32_t fade = DisplayState::at + DisplayState::fade;
constexpr uint32_t pages = 0x80132894, cameras = 0x80132CA4;
constexpr uint32_t titles = 0x80140000, lines = 0x80141000;
constexpr uint32_t dl = 0x80330000;

uint32_t held;
void fake_buttons(uint8_t*, CpuContext* ctx) { ret_u32(ctx, held); }

// Hands back the colour of the last "colour" call.
void fake_get_colour(uint8_t* rdram, CpuContext* ctx) {
    const Calls c = EngineFakes::current().calls({"colour"});
    uint32_t v[4] = {0, 0, 0, 0};
    if (!c.empty()) {
        size_t at = c.back().find(' ');
        for (uint32_t& x : v) {
            size_t end = 0;
            x = static_cast<uint32_t>(std::stoul(c.back().substr(at + 1), &end, 16));
            at += end + 1;
        }
    }
    for (uint32_t i = 0; i < 4; ++i) vesk::st_u8(rdram, vesk::gc::arg_u32(rdram, ctx, static_cast<int>(i)), static_cast<uint8_t>(v[i]));
}

void fake_backdrop(uint8_t* rdram, CpuContext* ctx) { mark(rdram, ctx, 3); }
void fake_orrery(uint8_t* rdram, CpuContext* ctx) { mark(rdram, ctx, 4); }

class TextPageTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        held = 0;
        fakes.replace(&ovl0_func_801264B0, &fake_buttons);
        fakes.replace(&ovl0_func_8012B4C8, &fake_get_colour);
        fakes.replace(&ovl0_func_801135F4, &fake_backdrop);
        fakes.replace(&ovl0_func_80125228, &fake_orrery);
        fakes.record(&ovl0_func_8012B4FC, "clip", 4);
        fakes.record(&ovl0_func_8012B61C, "measure", 2, 100);
        fakes.record(&ovl0_func_80125C1C, "radii", 0);
        fakes.record(&ovl0_func_80124B3C, "orbit", 2);
        write_f32(0x801111BC, 255.0f);
        write_f32(0x801111C4, 222.0f);
        write_f32(0x801111C0, 1.0f);
        for (uint32_t k = 0; k < 3; ++k) write_f32(cameras + 24 + 4 * k, 10.0f + k);
        g.tick_step = 100;
        g.max_frames = 500;
    }
    void page(uint32_t i, uint32_t nlines, uint8_t style, uint8_t camera, uint8_t picture) {
        const uint32_t p = pages + 52 * i;
        write_u32(p, titles + 0x10 * i);
        for (uint32_t l = 0; l < 11; ++l) write_u32(p + 4 + 4 * l, l < nlines ? lines + 0x100 * i + 0x10 * l : 0);
        write_u8(p + 0x30, style);
        write_u8(p + 0x31, camera);
        write_u8(p + 0x32, picture);
    }
    void end_list(uint32_t i) { write_u32(pages + 52 * i, 0); }
    void run() {
        fakes.clear_calls();
        call(&ovl0_func_80128DC8);
    }
    // The alpha of each main (not shadow) title string of the title of page i.
    std::vector<uint32_t> title_alphas(uint32_t i) {
        std::vector<uint32_t> a;
        std::string colour;
        const std::string want = call_text("string", {titles + 0x10 * i}) + " ";
        for (const std::string& s : fakes.calls()) {
            if (s.rfind("colour", 0) == 0) colour = s;
            if (s.rfind(want, 0) == 0 && s.find(" 5a ") != std::string::npos)
                a.push_back(static_cast<uint32_t>(std::stoul(colour.substr(colour.rfind(' ') + 1), nullptr, 16)));
        }
        return a;
    }
    void expect_end() {
        EXPECT_EQ(read_f32(fade), 222.0f);
        const Calls c = fakes.calls({"clip", "colour"});
        ASSERT_GE(c.size(), 2u);
        EXPECT_EQ(c[c.size() - 2], call_text("clip", {0, 0, 319, 239}));
        EXPECT_EQ(c.back(), call_text("colour", {200, 200, 200, 255}));
    }
};

} // namespace

TEST_F(TextPageTest, EmptyListOnlySetsUpAndEnds) {
    end_list(0);
    run();
    EXPECT_TRUE(g.frames.empty());
    EXPECT_EQ(fakes.calls({"load"}), (Calls{call_text("load", {arena, 0xB09F1592, 0x71A}),
                                            call_text("load", {arena + 0x71A, 0xB09F1CAC, 0xBAC})}));
    EXPECT_EQ(read_u32(0x80223518), arena);
    EXPECT_EQ(read_u32(0x80223AB0), arena + 0x71A);
    EXPECT_EQ(read_u32(0x8007A55C), arena) << "the arena is not advanced";
    EXPECT_EQ(g.yields, 1) << "waited for the frame on its way";
    EXPECT_EQ(read_u8(fs + FrameState::read_request), 0xFF);
    EXPECT_EQ(fakes.calls({"orbit", "radii", "views"}), (Calls{"radii", call_text("orbit", {0, 0}), "views"}));
    expect_end();
}

TEST_F(TextPageTest, StartHeldEndsBeforeTheFirstFrame) {
    page(0, 1, 0, 0, 1);
    end_list(1);
    held = 0x1000;
    run();
    EXPECT_TRUE(g.frames.empty());
    expect_end();
    held = 0xEFFF; // every other button
    g.max_frames = 3;
    EXPECT_THROW(run(), EndOfScript);
    EXPECT_EQ(g.frames.size(), 3u);
}

TEST_F(TextPageTest, FadesAroundACameraChangeOnly) {
    page(0, 1, 0, 0, 1);
    page(1, 2, 0, 0, 0); // same camera: no screen fade
    page(2, 0, 0, 1, 7);
    end_list(3);
    run();
    std::vector<float> b;
    for (float x : brightness())
        if (x != 255.0f || b.empty() || b.back() != 255.0f) b.push_back(x);
    EXPECT_EQ(b, (std::vector<float>{0, 0, 50, 100, 150, 200, 250, 255, 250, 200, 150, 100, 50, 0, 0, 50, 100, 150,
                                     200, 250, 255, 250, 200, 150, 100, 50}));
    expect_end();
    // Text: 13 frames in, hold, 13 frames out; the next page's text starts at once.
    const std::vector<uint32_t> a0 = title_alphas(0);
    std::vector<uint32_t> fade_in, fade_out;
    for (uint32_t k = 0; k <= 12; ++k) fade_in.push_back(20 * k);
    for (uint32_t k = 0; k <= 12; ++k) fade_out.push_back(240 - 20 * k);
    ASSERT_GT(a0.size(), 5u + 26u);
    // Five frames hidden by the screen fade, the sixth starts the text.
    EXPECT_EQ(std::vector<uint32_t>(a0.begin() + 5, a0.begin() + 18), fade_in);
    EXPECT_EQ(std::vector<uint32_t>(a0.end() - 13, a0.end()), fade_out);
    const std::vector<uint32_t> a1 = title_alphas(1);
    ASSERT_GT(a1.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(a1.begin(), a1.begin() + 3), (std::vector<uint32_t>{0, 0, 20}));
    // The hold runs on the 10 ms ticks: 400 ticks at 100 a frame.
    EXPECT_EQ(a0.size(), 5u + 13u + 5u + 13u);
    // The camera of page 2's preset.
    EXPECT_EQ(read_f32(view), 0.0f) << "the last frame stands on the end marker's preset 0";
}

TEST_F(TextPageTest, TitleFontSticksAfterAStyledPage) {
    page(0, 0, 0, 0, 1);
    page(1, 0, 2, 0, 1);
    page(2, 0, 0, 0, 1);
    end_list(3);
    run();
    std::vector<uint32_t> fonts[3];
    for (const std::string& s : fakes.calls({"string"}))
        for (uint32_t i = 0; i < 3; ++i)
            if (s.rfind(call_text("string", {titles + 0x10 * i}) + " ", 0) == 0)
                fonts[i].push_back(static_cast<uint32_t>(std::stoul(s.substr(s.rfind(' ') + 1), nullptr, 16)));
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_GT(fonts[i].size(), 2u);
        // Page 1's first frame still has page 0's style: the switch comes after it.
        for (size_t k = i == 1 ? 2 : 0; k < fonts[i].size(); ++k) EXPECT_EQ(fonts[i][k], i == 0 ? 0u : 1u) << "page " << i;
    }
    const Calls sc = fakes.calls({"scale"});
    EXPECT_NE(std::find(sc.begin(), sc.end(), call_text("scale", {1400, 1400})), sc.end());
}

TEST_F(TextPageTest, TenLinesAtMostAndTheirPlaces) {
    page(0, 11, 3, 0, 1); // an eleventh word is never read
    end_list(1);
    g.max_frames = 1; // one full frame, then the second begin stops the screen
    EXPECT_THROW(run(), EndOfScript);
    const Calls s = fakes.calls({"string"});
    ASSERT_EQ(s.size(), 2u + 20u);
    EXPECT_EQ(s[0], call_text("string", {titles, 101, 91, 1}));
    EXPECT_EQ(s[1], call_text("string", {titles, 100, 90, 1}));
    for (uint32_t l = 0; l < 10; ++l) {
        EXPECT_EQ(s[2 + 2 * l], call_text("string", {lines + 0x10 * l, 101, 111 + 11 * l, 1}));
        EXPECT_EQ(s[3 + 2 * l], call_text("string", {lines + 0x10 * l, 100, 110 + 11 * l, 1}));
    }
    EXPECT_EQ(fakes.calls({"scale"}), (Calls{call_text("scale", {1600, 1600}), call_text("scale", {1624, 1624}),
                                             call_text("scale", {1024, 1024})}));
    // The frame's main list: backdrop, geometry mode, orrery, 2D set-up and the picture.
    EXPECT_EQ(words(list_main, 4), (std::vector<uint32_t>{0xAA000003, static_cast<uint32_t>(-160), 0xD9FFF9FF, 0}));
    EXPECT_EQ(read_u32(list_main + 16), 0xAA000004u);
    EXPECT_EQ(read_u32(list_main + 24), 0xE7000000u);
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_a_ptr), list_main + 24 + 80 + 320);
    EXPECT_EQ(read_u32(frame_rec + FrameRecord::list_c_ptr), list_2d + 8);
}

TEST_F(TextPageTest, PictureStrips) {
    write_u32(0x80223518, 0x80290000);
    write_u32(0x80223AB0, 0x802A0000);
    struct Case {
        uint32_t which, image, step, block, tile, size;
        int32_t hw, hh, row;
    } cases[] = {{1, 0x80290000, 0x1000, 0x077FF040, 0xF5104000, 0x001FC03C, 64, 32, 16},
                 {0, 0x802A0000, 0xF00, 0x0777F034, 0xF5105000, 0x0027C02C, 80, 24, 12}};
    for (const Case& c : cases) {
        set_args({dl, 160, 55, c.which});
        call(&ovl0_func_80129F90);
        EXPECT_EQ(result_u32(), dl + 80 + 320);
        EXPECT_EQ(read_u32(dl + 36), 0xFFFCF279u);
        for (uint32_t q = 0; q < 4; ++q) {
            const uint32_t s = dl + 80 + 80 * q;
            EXPECT_EQ(read_u32(s + 4), c.image + c.step * q);
            EXPECT_EQ(read_u32(s + 28), c.block);
            EXPECT_EQ(read_u32(s + 40), c.tile);
            EXPECT_EQ(read_u32(s + 52), c.size);
            const uint32_t top = static_cast<uint32_t>(55 - c.hh + c.row * static_cast<int32_t>(q));
            EXPECT_EQ(read_u32(s + 56), 0xE4000000u | (4u * (160 + c.hw)) << 12 | 4u * (top + c.row));
            EXPECT_EQ(read_u32(s + 60), (4u * (160 - c.hw)) << 12 | 4u * top);
            EXPECT_EQ(read_u32(s + 76), 0x04000400u);
        }
    }
    set_args({dl, 160, 55, 2});
    call(&ovl0_func_80129F90);
    EXPECT_EQ(result_u32(), dl + 80);
    // Fields are masked, not clamped: a centre left of the screen wraps.
    set_args({dl, static_cast<uint32_t>(-100), 10});
    call(&ovl0_func_80129594);
    EXPECT_EQ(result_u32(), dl + 320);
    EXPECT_EQ(read_u32(dl + 60), (static_cast<uint32_t>(4 * -164) & 0xFFF) << 12 | (static_cast<uint32_t>(4 * -22) & 0xFFF));
}

TEST_F(TextPageTest, HoldCountsTicksUnsigned) {
    // The deadline is set in frame 18; with the second start it lands past
    // 0x7FFFFFFF while the tick count is still below: a signed test would end
    // the hold at once.
    for (uint32_t start : {1000u, 0x7FFFFF00u - 17u * 100u}) {
        page(0, 1, 0, 0, 1);
        end_list(1); // same camera byte 0: the list ends without a screen fade
        write_u32(fs + FrameState::ticks, start);
        g = Script{};
        g.tick_step = 100;
        g.max_frames = 500;
        run();
        const std::vector<uint32_t> a = title_alphas(0);
        EXPECT_EQ(a.size(), 5u + 13u + 5u + 13u) << start;
        EXPECT_EQ(g.frames.size(), 5u + 13u + 5u + 13u + 1u) << start;
        if (a.size() > 23) { EXPECT_EQ(a[22], 255u) << start; }
    }
}
