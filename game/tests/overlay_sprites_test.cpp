#include <string>
#include <vector>

#include "overlay_fixture.h"

using namespace overlay_test;
using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;
using W = std::vector<uint32_t>;

namespace {

constexpr uint32_t img = 0x80481000, texels = 0x80490000, palette = 0x80491000, desc = 0x80482000;

class SpritesTest : public OverlayTest {
protected:
    SpritesTest() {
        write_u16(DisplayState::at + DisplayState::size_14, 1024);
        write_f32(DisplayState::at + DisplayState::aspect_reciprocal, 1.0f);
        image(2, 16, 8);
    }
    void image(uint32_t fmt, int32_t w, int32_t h) {
        write_u32(img, fmt);
        write_u32(img + 4, static_cast<uint32_t>(w));
        write_u32(img + 8, static_cast<uint32_t>(h));
        write_u32(img + 0xC, texels);
        write_u32(img + 0x10, palette);
    }
    W tinted(int32_t x, int32_t y) {
        write_u32(frame + FrameRecord::list_c_ptr, main_list);
        set_args({img, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0x11, 0x22, 0x33, 0x144});
        call(ovl1_func_801BA01C);
        return main_words();
    }
};

TEST_F(SpritesTest, TintedSpriteWithPalette) {
    EXPECT_EQ(tinted(10, 20), (W{0xE200001C, 0x00404240, 0xFC119623, 0xFF2FFFFF,
                                 0xFD100000, palette, 0xE8000000, 0, 0xF5000100, 0x07000000, 0xE6000000, 0,
                                 0xF0000000, 0x0703C000, 0xE7000000, 0, 0xE3001001, 0x00008000,
                                 0xFD500000, texels, 0xF5500000, 0x07080200, 0xE6000000, 0, 0xF3000000, 0x0701F800,
                                 0xE7000000, 0, 0xF5400200, 0x00080200, 0xF2000000, 0x0003C01C,
                                 0xFA000000, 0x11223344, 0xE4068070, 0x00028050, 0xE1000000, 0, 0xF1000000, 0x04000400}));
}

TEST_F(SpritesTest, OtherFormatsWriteOnePaletteCommand) {
    image(0, 16, 8);
    const W w = tinted(10, 20);
    ASSERT_EQ(w.size(), 28u);
    EXPECT_EQ(W(w.begin() + 4, w.begin() + 8), (W{0xE3001001, 0, 0xFD100000, texels}));
}

TEST_F(SpritesTest, LoadWordDxtAndTexelCap) {
    struct Case {
        int32_t w, h;
        uint32_t load;
    };
    for (const Case& c : {Case{8, 8, 0x0700F800}, {32, 8, 0x0703F400}, {64, 8, 0x0707F200}, {64, 256, 0x077FF200}}) {
        image(0, c.w, c.h);
        const W w = tinted(0, 0);
        EXPECT_EQ(w[13], c.load) << c.w << "x" << c.h;
    }
}

TEST_F(SpritesTest, CornerAboveAndLeftIsClipped) {
    image(0, 16, 8);
    W w = tinted(-3, -2);
    EXPECT_EQ(W(w.end() - 6, w.end()), (W{0xE4000000u | 52u << 12 | 24u, 0, 0xE1000000, 0x00600040, 0xF1000000, 0x04000400}));
    w = tinted(-30, -20);
    EXPECT_EQ(W(w.end() - 6, w.end() - 2), (W{0xE4000000, 0, 0xE1000000, (960u << 16) | 640u}));
}

TEST_F(SpritesTest, UntintedSprite) {
    image(0, 16, 8);
    set_args({img, 10, 20});
    call(ovl1_func_801B9B4C);
    const W w = main_words();
    ASSERT_EQ(w.size(), 28u);
    EXPECT_EQ(W(w.begin(), w.begin() + 8), (W{0xE7000000, 0, 0xE200001C, 0x00404240, 0xFA000000, 0xFFFFFFFF, 0xE3001001, 0}));
    EXPECT_EQ(W(w.end() - 6, w.end()), (W{0xE4068070, 0x00028050, 0xE1000000, 0, 0xF1000000, 0x04000400}));
}

class LayeredTest : public SpritesTest {
protected:
    LayeredTest() {
        write_u32(0x801FCF10 + 4 * 3, desc);
        write_u8(desc, 16);
        write_u8(desc + 1, 32);
        write_u32(desc + 4, texels);
        write_u8(desc + 8, 0);
        write_u8(desc + 9, 0x10);
        write_u8(desc + 0xA, 0x20);
        write_u8(desc + 0xB, 0x30);
        write_u8(desc + 0xC, 12);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t e = desc + 0xE + 5 * i;
            write_u8(e, static_cast<uint8_t>(4 + i));   // first row
            write_u8(e + 1, static_cast<uint8_t>(2 + i)); // height
            write_u8(e + 2, static_cast<uint8_t>(0xA0 + i));
            write_u8(e + 3, static_cast<uint8_t>(0xB0 + i));
            write_u8(e + 4, static_cast<uint8_t>(0xC0 + i));
        }
    }
    W layered(uint8_t layout) {
        write_u8(desc + 0xD, layout);
        write_u32(frame + FrameRecord::list_c_ptr, main_list);
        set_args({3, 100, 50, 20, 120});
        call(ovl1_func_801BA52C);
        return main_words();
    }
    // The E4 commands: {w0, w1, E1 w1}.
    std::vector<W> rects(const W& w) {
        std::vector<W> r;
        for (size_t i = 0; i + 3 < w.size(); i += 2)
            if ((w[i] >> 24) == 0xE4) r.push_back({w[i], w[i + 1], w[i + 3]});
        return r;
    }
    std::vector<uint32_t> colours(const W& w) {
        std::vector<uint32_t> c;
        for (size_t i = 0; i + 1 < w.size(); i += 2)
            if (w[i] == 0xFA000000) c.push_back(w[i + 1]);
        return c;
    }
};

TEST_F(LayeredTest, LayoutOneDrawsTheBaseLayerOnly) {
    const W w = layered(1);
    EXPECT_EQ(W(w.begin(), w.begin() + 8), (W{0xE7000000, 0, 0xE200001C, 0x004041C8, 0xFC119623, 0xFF2FFFFF, 0xE3001001, 0}));
    EXPECT_EQ(W(w.begin() + 8, w.begin() + 22), (W{0xFD900000, texels, 0xF5900000, 0x07080100, 0xE6000000, 0, 0xF3000000,
                                                   0x0707F800, 0xE7000000, 0, 0xF5800200, 0x00080100, 0xF2000000, 0x0003C07C}));
    // x0 = 100 - 8, y0 = 50 - 10, in quarter pixels.
    EXPECT_EQ(rects(w), (std::vector<W>{{0xE4000000u | 432u << 12 | 208u, 368u << 12 | 160u, 0}}));
    EXPECT_EQ(colours(w), (W{0x102030FF}));
}

TEST_F(LayeredTest, LayersTakeTheirRowsHeightsAndColours) {
    const W w = layered(3);
    const auto r = rects(w);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1], (W{0xE4000000u | 432u << 12 | (160u + 8u), 368u << 12 | 160u, 4u << 5}));
    EXPECT_EQ(r[2], (W{0xE4000000u | 432u << 12 | (160u + 12u), 368u << 12 | 160u, 5u << 5}));
    EXPECT_EQ(colours(w), (W{0x102030FF, 0xA0B0C0FF, 0xA1B1C1FF}));
}

TEST_F(LayeredTest, LadderOfThirteenMarks) {
    const W w = layered(0x43);
    const auto r = rects(w);
    ASSERT_EQ(r.size(), 14u);
    const uint32_t s = 72; // 18 in quarter pixels
    for (int k = -6; k <= 6; ++k) {
        const uint32_t y = 480 - 6 * s + static_cast<uint32_t>(k + 6) * s;
        EXPECT_EQ(r[k + 7], (W{0xE4000000u | 432u << 12 | (y + 8u), 368u << 12 | y, (k == 0 ? 5u : 4u) << 5})) << k;
    }
    EXPECT_EQ(colours(w), (W{0x102030FF, 0xA0B0C0FF}));
}

TEST_F(LayeredTest, MirroredImageHasDoubleWidth) {
    write_u8(desc + 8, 1);
    const W w = layered(1);
    EXPECT_EQ(w[11], 0x07080110u);
    // x0 = 100 - 16.
    EXPECT_EQ(rects(w)[0], (W{0xE4000000u | 464u << 12 | 208u, 336u << 12 | 160u, 0}));
}

TEST_F(SpritesTest, GaugeDeficits) {
    static std::vector<std::string> log;
    log.clear();
    ScopedFunctionReplacement vp(ovl1_func_801BBF10, [](uint8_t* rdram, CpuContext* ctx) {
        const uint32_t r = reg_u32(ctx, vesk::reg::a0);
        for (uint32_t i = 0; i < 4; ++i) vesk::st_u32(rdram, r + 4 * i, i < 2 ? 0 : (i == 2 ? 320 : 240));
    });
    ScopedFunctionReplacement whole(ovl1_func_801BBC54, [](uint8_t*, CpuContext*) { log.push_back("whole"); });
    ScopedFunctionReplacement sc(ovl1_func_801BBB94, [](uint8_t*, CpuContext* ctx) {
        std::string s = "scissor";
        for (int i = 0; i < 4; ++i) s += " " + std::to_string(static_cast<int32_t>(ctx->r[vesk::reg::a0 + i]));
        log.push_back(s);
    });
    ScopedFunctionReplacement un(ovl1_func_801B9B4C, [](uint8_t*, CpuContext* ctx) {
        log.push_back("bar " + std::to_string(reg_u32(ctx, vesk::reg::a0)) + " " + std::to_string(reg_u32(ctx, vesk::reg::a1)));
    });
    ScopedFunctionReplacement ti(ovl1_func_801BA01C, [](uint8_t* rdram, CpuContext* ctx) {
        log.push_back("frame " + std::to_string(reg_u32(ctx, vesk::reg::a0)) + " " + std::to_string(reg_u32(ctx, vesk::reg::a3)) +
                      " " + std::to_string(vesk::gc::arg_u32(rdram, ctx, 4)));
    });
    for (auto [d1, d2] : {std::pair{0, 0}, {10, 10}}) {
        log.clear();
        set_args({100, 200, static_cast<uint32_t>(d1), static_cast<uint32_t>(d2)});
        call(ovl1_func_801BC1E4);
        EXPECT_EQ(log, (std::vector<std::string>{"whole", "frame " + std::to_string(0x801FC82Cu) + " 0 255",
                                                 "scissor 102 203 " + std::to_string(150 - d1) + " 228",
                                                 "bar " + std::to_string(0x801FC840u) + " 102",
                                                 "scissor 106 212 " + std::to_string(154 - d2) + " 228",
                                                 "bar " + std::to_string(0x801FC854u) + " 106", "scissor 0 0 319 239", "whole"}));
    }
}

TEST_F(SpritesTest, BlinkToggles) {
    static int drawn;
    drawn = 0;
    ScopedFunctionReplacement ti(ovl1_func_801BA01C, [](uint8_t*, CpuContext*) { ++drawn; });
    write_u32(0x801FCFD8, 100);
    write_u32(0x8007A590, 125);
    set_args({5, 6});
    call(ovl1_func_801BC494);
    EXPECT_EQ(read_u8(0x801FCFD4), 0);
    EXPECT_EQ(drawn, 0);
    write_u32(0x8007A590, 126);
    call(ovl1_func_801BC494);
    EXPECT_EQ(read_u8(0x801FCFD4), 1);
    EXPECT_EQ(read_u32(0x801FCFD8), 126u);
    EXPECT_EQ(drawn, 1);
    call(ovl1_func_801BC494); // the same tick: no second toggle
    EXPECT_EQ(read_u8(0x801FCFD4), 1);
    EXPECT_EQ(drawn, 2);
    write_u32(0x8007A590, 200);
    call(ovl1_func_801BC494);
    EXPECT_EQ(read_u8(0x801FCFD4), 0);
    EXPECT_EQ(drawn, 2);
}

TEST_F(SpritesTest, TableSpritesAndFixedColours) {
    static std::vector<W> seen;
    seen.clear();
    ScopedFunctionReplacement ti(ovl1_func_801BA01C, [](uint8_t* rdram, CpuContext* ctx) {
        seen.push_back({reg_u32(ctx, vesk::reg::a0), reg_u32(ctx, vesk::reg::a1), reg_u32(ctx, vesk::reg::a2), reg_u32(ctx, vesk::reg::a3),
                        vesk::gc::arg_u32(rdram, ctx, 4), vesk::gc::arg_u32(rdram, ctx, 5), vesk::gc::arg_u32(rdram, ctx, 6)});
    });
    write_u32(0x8011F550 + 8, 0x80483000);
    write_u32(0x8011F560 + 16, 0x80484000);
    set_args({2, 0x00AABBCC, 7, 8});
    call(ovl1_func_801BC310);
    set_args({4, 0x00010203, 9, 10});
    call(ovl1_func_801BC38C);
    set_args({1, 2});
    call(ovl1_func_801BC410);
    set_args({1, 2});
    call(ovl1_func_801BC450);
    EXPECT_EQ(seen, (std::vector<W>{{0x80483000, 7, 8, 0xAA, 0xBB, 0xCC, 255}, {0x80484000, 9, 10, 1, 2, 3, 255},
                                    {0x801FC868, 1, 2, 0, 255, 0, 255}, {0x801FC87C, 1, 2, 0, 128, 255, 255}}));
}

} // namespace
