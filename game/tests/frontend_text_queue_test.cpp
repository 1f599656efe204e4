#include "translated_functions.h"
#include "vesk/testkit.h"

#include <vector>

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t font0 = 0x8006AA64, font1 = 0x8006A210, font2 = 0x8006A640;
constexpr uint32_t message_table = 0x8023AA00;
constexpr uint32_t message_data = 0x80224A68;
constexpr uint32_t dl = 0x80300000;
constexpr uint32_t tex0 = 0x80400000, tex1 = 0x80410000, page2 = 0x80420000, page3 = 0x80430000;

struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};

class TextQueueTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        write_u32(0x800BEA60, tex0);
        write_u32(0x800BEA64, tex1);
        write_u32(0x800BEA68, page2);
        write_u32(0x800BEA6C, page3);
        write_f32(0x801111D0, 4.0f);
        for (uint32_t c = 0; c < 8; ++c) {
            glyph(font0, c, 5, 2, 3, 7, 0, 6);
            glyph(font1, c, 4 + static_cast<int16_t>(c), 8 * c, 16, 9, 0, 7);
            glyph(font2, c, 10, 0, 0, 12, c < 4 ? 2 : 3, 9);
        }
        call(&ovl0_func_8012B520);
        set_scale(0x400, 0x400);
        set4(&ovl0_func_8012B4A4, {1, 2, 3, 4});
        set4(&ovl0_func_8012B4FC, {0, 0, 320, 240});
    }
    void glyph(uint32_t font, uint32_t code, int16_t w, int16_t s, int16_t t, int16_t h, uint8_t page, uint8_t drop) {
        const uint32_t g = font + 10 * code;
        st_s16(rdram, g, w);
        st_s16(rdram, g + 2, s);
        st_s16(rdram, g + 4, t);
        st_s16(rdram, g + 6, h);
        write_u8(g + 8, page);
        write_u8(g + 9, drop);
    }
    void set_scale(uint32_t x, uint32_t y) {
        set_args({x, y});
        call(&ovl0_func_8012B474);
    }
    void set4(TranslatedFunction f, std::initializer_list<uint32_t> v) {
        set_args(v);
        call(f);
    }
    // Message id placed at addr with its table entry.
    void message(uint32_t id, uint32_t addr, std::initializer_list<uint8_t> codes) {
        write_bytes(addr, codes);
        write_u32(message_table + 4 * id, addr);
    }
    std::vector<Cmd> flush() {
        set_args({dl});
        call(&ovl0_func_8012A48C);
        std::vector<Cmd> out;
        for (uint32_t p = dl; p < result_u32(); p += 8) out.push_back({read_u32(p), read_u32(p + 4)});
        return out;
    }
    static std::vector<Cmd> glyph_rects(const std::vector<Cmd>& list) {
        std::vector<Cmd> out;
        for (const Cmd& c : list)
            if ((c.w0 >> 24) == 0xE4) out.push_back(c);
        return out;
    }
    static int texture_loads(const std::vector<Cmd>& list, uint32_t tex) {
        int n = 0;
        for (const Cmd& c : list) n += c.w0 == 0xFD700000 && c.w1 == tex;
        return n;
    }
    // The texture rectangle the glyph gets at pen x, baseline y, scale 1.0.
    static Cmd rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t drop) {
        const int32_t right = x + w, top = y - drop, bottom = top + h + 1;
        return {0xE4000000u | (static_cast<uint32_t>(right) & 0x3FF) << 14 | (static_cast<uint32_t>(bottom) & 0x3FF) << 2,
                (static_cast<uint32_t>(x) & 0x3FF) << 14 | ((static_cast<uint32_t>(top) << 2) & 0xFFF)};
    }
};

const std::vector<Cmd> setup = {{0xE7000000, 0},          {0xE200001C, 0x00504240}, {0xE3000A01, 0},
                                {0xFC119623, 0xFF2FFFFF}, {0xEE000000, 0},          {0xE3001001, 0},
                                {0xE3000C00, 0}};

} // namespace

TEST_F(TextQueueTest, EmptyFlushIsTheSevenSetUpCommands) {
    EXPECT_EQ(flush(), setup);
    EXPECT_EQ(read_u8(0x80223AC4), 0xFF);
}

TEST_F(TextQueueTest, LinesOfAMessageStepByNineTimesScaleY) {
    message(3, 0x80250000, {1, 0xFE, 2, 3, 0xFE, 4, 0xFF});
    set_scale(0x400, 0x800); // line step (9 x 0x800) >> 10 = 18
    set_args({3, 20, 50, 1});
    call(&ovl0_func_8012B960);
    const auto list = flush();
    const auto r = glyph_rects(list);
    ASSERT_EQ(r.size(), 4u);
    // Heights are 9 at scale 2.0: bottom = top + 18 + 1.
    auto tall = [](int32_t x, int32_t y, int32_t w) { return rect(x, y, w, 18, 7); };
    EXPECT_EQ(r[0], tall(20, 51, 5));
    EXPECT_EQ(r[1], tall(20, 69, 6));
    EXPECT_EQ(r[2], tall(26, 69, 7));
    EXPECT_EQ(r[3], tall(20, 87, 8));
    EXPECT_EQ(read_u32(0x8023B364), 4u);
    EXPECT_EQ(read_u8(0x80137670), 0);
    // Scissor from the clip at 4.0 per pixel, colour as queued.
    EXPECT_EQ(list[8], (Cmd{0xFA000000, 0x01020304}));
    EXPECT_EQ(list[9], (Cmd{0xED000000, (1280u << 12) | 960u}));
}

TEST_F(TextQueueTest, FontTextureLoadedOncePerChange) {
    message(0, 0x80250000, {1, 0xFF});
    for (uint32_t font : {1u, 1u}) {
        set_args({0, 0, 10, font});
        call(&ovl0_func_8012B960);
    }
    auto list = flush();
    EXPECT_EQ(texture_loads(list, tex1), 1);
    EXPECT_EQ(texture_loads(list, tex0), 0);
    for (uint32_t font : {1u, 0u, 1u}) {
        set_args({0, 0, 10, font});
        call(&ovl0_func_8012B960);
    }
    list = flush();
    EXPECT_EQ(texture_loads(list, tex1), 2);
    EXPECT_EQ(texture_loads(list, tex0), 1);
    // Font 2 loads the page of each glyph as it changes: 2, 3, 2.
    message(1, 0x80250010, {0, 5, 1, 0xFF});
    set_args({1, 0, 10, 2});
    call(&ovl0_func_8012B960);
    list = flush();
    EXPECT_EQ(texture_loads(list, page2), 2);
    EXPECT_EQ(texture_loads(list, page3), 1);
}

TEST_F(TextQueueTest, GlyphCommandsOfOneLine) {
    message(0, 0x80250000, {2, 0xFF});
    set_scale(0x200, 0x400);
    set_args({0, 7, 30, 1});
    call(&ovl0_func_8012B960);
    const auto list = flush();
    // Texture load (7) follows the three line commands.
    ASSERT_EQ(list.size(), 7u + 3u + 7u + 3u);
    EXPECT_EQ(list[10], (Cmd{0xFD700000, tex1}));
    // Glyph 2 of font 1: width 6 at half scale = 3, s = 16, t = 16.
    EXPECT_EQ(list[17], rect(7, 31, 3, 9, 7));
    EXPECT_EQ(list[18], (Cmd{0xE1000000, (16u << 5) << 16 | (16u << 5)}));
    EXPECT_EQ(list[19], (Cmd{0xF1000000, (0x100000u / 0x200) << 16 | (0x100000u / 0x400)}));
}

TEST_F(TextQueueTest, MeasuringAndCentring) {
    message(0, 0x80250000, {1, 2, 0xFF});       // font 1: 5 + 6
    message(1, 0x80250010, {0, 1, 2, 0xFF});    // font 2: 3 x 10, + 3
    message(2, 0x80250020, {7, 7, 7, 7, 7, 7, 7, 7, 7, 0xFF}); // font 1: 9 x 11 = 99
    message(4, 0x80250040, {0, 0xFE, 0, 0xFF}); // a 0xFE counts as a glyph
    glyph(font1, 0xFE, 1, 0, 0, 0, 0, 0);
    struct Case {
        uint32_t fn, a0, a1, a2;
        int32_t expected;
    } cases[] = {
        {0, 0, 1, 0, 11}, {0, 1, 2, 0, 33}, {0, 4, 1, 0, 4 + 1 + 4},
        {1, 2, 1, 0, 160 - 49}, {2, 0, 300, 1, 289},
    };
    const TranslatedFunction fns[] = {&ovl0_func_8012B6FC, &ovl0_func_8012B544, &ovl0_func_8012BA1C};
    for (const Case& c : cases) {
        set_args({c.a0, c.a1, c.a2});
        call(fns[c.fn]);
        EXPECT_EQ(result_s32(), c.expected) << c.fn << " " << c.a0;
    }
    // Width 100 (font 1: 9 x 11 + glyph 1's 5 ... use a run of codes) centres at 110.
    write_bytes(0x80250080, {7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0xFF}); // 99 + ... font 0 glyph 0 is 5
    glyph(font1, 0, 1, 0, 0, 0, 0, 0);
    set_args({0x80250080, 1});
    call(&ovl0_func_8012B8A4);
    EXPECT_EQ(result_s32(), 100);
    write_u32(message_table + 4 * 9, 0x80250080);
    set_args({9, 1});
    call(&ovl0_func_8012B544);
    EXPECT_EQ(result_s32(), 110);
    // Scale 2.0 doubles the width.
    set_scale(0x800, 0x400);
    set_args({0x80250080, 1});
    call(&ovl0_func_8012B8A4);
    EXPECT_EQ(result_s32(), 200);
}

TEST_F(TextQueueTest, AsciiThroughTheCharacterMap) {
    for (uint32_t k = 0; k < 256; ++k) write_u8(0x800C0400 + k, 0);
    write_bytes(0x800C0400, {'x', 'A', 'B', 'A'}); // 'A' is code 1, its first index
    write_string(0x80260000, "AB\nA");
    set_args({0x80260000, 5, 6, 1});
    call(&ovl0_func_8012A300);
    EXPECT_EQ(read_u8(0x80137670), 1);
    EXPECT_EQ(read_u8(0x8023A9F8), 1);
    EXPECT_EQ(read_u32(0x8023B1D0), 0x80223AC8u);
    std::vector<uint8_t> codes;
    for (uint32_t i = 0; i < 5; ++i) codes.push_back(read_u8(0x80223AC8 + i));
    EXPECT_EQ(codes, (std::vector<uint8_t>{1, 2, 0xFE, 1, 0xFF}));
    EXPECT_EQ(read_u32(0x8023B360), 0x80223AC8u + 5);
    // Record: kind 1, text 0, the pen copied.
    EXPECT_EQ(read_u8(0x8023B368 + 2), 1);
    EXPECT_EQ(read_u32(0x8023B368 + 0x20), 0x01020304u);
    write_string(0x80260010, "AB");
    set_args({0x80260010, 1});
    call(&ovl0_func_8012B7CC);
    EXPECT_EQ(result_s32(), 11);
    set_args({0x80260010, 1});
    call(&ovl0_func_8012B61C);
    EXPECT_EQ(result_s32(), 160 - 5);
    // A second plain text of glyph codes takes index 1.
    write_bytes(0x80260020, {3, 4, 0xFF});
    set_args({0x80260020, 0, 0, 0});
    call(&ovl0_func_8012B330);
    EXPECT_EQ(read_u16(0x8023B368 + 40), 1);
    EXPECT_EQ(read_u32(0x8023B1D4), 0x80223AC8u + 5);
    EXPECT_EQ(glyph_rects(flush()).size(), 3u + 2u);
}

TEST_F(TextQueueTest, FullQueueDropsFurtherTexts) {
    message(0, 0x80250000, {1, 0xFF});
    for (int i = 0; i < 105; ++i) {
        set_args({0, 0, 10, 1});
        call(&ovl0_func_8012B960);
    }
    EXPECT_EQ(read_u8(0x80137670), 100);
    write_bytes(0x80260020, {3, 0xFF});
    set_args({0x80260020, 0, 0, 0});
    call(&ovl0_func_8012B330);
    EXPECT_EQ(read_u8(0x8023A9F8), 0);
    EXPECT_EQ(glyph_rects(flush()).size(), 100u);
    EXPECT_EQ(read_u32(0x80137630), 100u);
}

namespace {
uint32_t unpack_calls;
void fake_unpack(uint8_t* rdram, CpuContext* ctx) {
    // Block B: two messages; block A: one, then the end is marked.
    const uint32_t at = vesk::gc::arg_u32(rdram, ctx, 0);
    std::vector<uint8_t> b = {1, 2, 0xFF, 3, 0xFF}, a = {4, 0xFE, 5, 0xFF};
    const auto& bytes = unpack_calls++ == 0 ? b : a;
    for (size_t i = 0; i < bytes.size(); ++i) vesk::st_u8(rdram, at + static_cast<uint32_t>(i), bytes[i]);
    ctx->r[vesk::reg::v0] = static_cast<int32_t>(at + static_cast<uint32_t>(bytes.size()));
}
void fake_map(uint8_t*, CpuContext*) {}
} // namespace

TEST_F(TextQueueTest, InitialisationBuildsTheMessageTable) {
    unpack_calls = 0;
    ScopedFunctionReplacement u{&func_8002A28C, fake_unpack};
    ScopedFunctionReplacement m{&func_80034314, fake_map};
    set_scale(0x123, 0x456);
    call(&ovl0_func_8012A1C0);
    EXPECT_EQ(unpack_calls, 2u);
    EXPECT_EQ(read_u8(message_data + 9), 0xFD);
    EXPECT_EQ(read_u32(message_table), message_data);
    EXPECT_EQ(read_u32(message_table + 4), message_data + 3);
    EXPECT_EQ(read_u32(message_table + 8), message_data + 5);
    EXPECT_EQ(read_u32(message_table + 12), message_data + 9);
    EXPECT_EQ(read_u32(0x8023A9FC), 3u);
    EXPECT_EQ(read_u32(0x80137658), 0x400u);
    EXPECT_EQ(read_u32(0x8013765C), 0x400u);
    EXPECT_EQ(read_u8(message_data + 10), 0xFF);
}
