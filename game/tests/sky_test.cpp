#include <vector>

#include "records/display.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t frame = 0x80480000, list = 0x80400000, verts = 0x80410000, top = 0x80420000;
constexpr uint32_t view = 0x800A3F88, vp = 0x80481000, block = 0x80300000;
std::vector<uint32_t> g_seen;

class SkyTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_seen.clear();
        write_u32(DisplayState::at + DisplayState::frame, frame);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_u32(frame + FrameRecord::list_a_ptr, list);
        write_u32(frame + FrameRecord::vertex_ptr, verts);
        write_u32(frame + FrameRecord::list_a_branch, top);
    }
    std::vector<uint32_t> words(uint32_t from, uint32_t to) {
        std::vector<uint32_t> v;
        for (uint32_t a = from; a < to; a += 4) v.push_back(read_u32(a));
        return v;
    }
    std::vector<uint32_t> written() { return words(list, read_u32(frame + FrameRecord::list_a_ptr)); }
};

// The cloud layers leave a marker so the order around the plane shows.
void fake_layers(uint8_t* rdram, CpuContext*) {
    const uint32_t at = vesk::ld_u32(rdram, frame + FrameRecord::list_a_ptr);
    vesk::st_u32(rdram, at, 0xC10D0000);
    vesk::st_u32(rdram, at + 4, 0);
    vesk::st_u32(rdram, frame + FrameRecord::list_a_ptr, at + 8);
}

TEST_F(SkyTest, SkyModesPlaceThePlaneAndLayers) {
    ScopedFunctionReplacement layers(ovl1_func_8012CAA0, fake_layers);
    const std::vector<uint32_t> prologue = {0xDA380003, 0x0A000000, 0xD940F9FA, 0, 0xD9FFFFFF, 0x00800200,
                                            0xD7000002, 0x80008000, 0xE7000000, 0, 0xE3000A01, 0};
    const std::vector<uint32_t> c = {0xC10D0000, 0}, plane = {0xDE000000, 0x801BC630, 0xD7000002, 0x80008000};
    // retrace count 0x12345 >> 3 = 0x2468
    const uint32_t k = 0x468;
    const std::vector<uint32_t> scroll = {0xF2000000 | k << 12 | k, 0x01000000, 0xD7000102, 0x80008000};
    auto cat = [](std::initializer_list<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    struct Case {
        int8_t mode;
        std::vector<uint32_t> want;
    };
    write_u32(0x8007A594, 0x12345);
    for (const Case& t : {Case{-1, cat({prologue, c})}, Case{0, cat({prologue, scroll, plane, c})},
                          Case{1, cat({prologue, c, plane})}, Case{3, cat({prologue, c, plane, c})}}) {
        write_u32(frame + FrameRecord::list_a_ptr, list);
        write_u8(0x801BC6E0, static_cast<uint8_t>(t.mode));
        call(ovl1_func_80122E14);
        EXPECT_EQ(written(), t.want) << int(t.mode);
    }
}

TEST_F(SkyTest, ClearColourFromTheSkyRecord) {
    ScopedFunctionReplacement clouds(ovl1_func_8012C0DC, [](uint8_t*, CpuContext*) {}),
        horizon(ovl1_func_8012C26C, [](uint8_t*, CpuContext*) {}),
        clear(func_8002C198, [](uint8_t*, CpuContext* ctx) { g_seen.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0)); });
    write_u32(block + 0x20, 0x101); // unaligned record
    write_u32(block + 0x24, 0x1000);
    write_bytes(block + 0x101, {0xF8, 0x01, 0x12});
    write_u8(block + 0x1000 + 0x801, 0xFF);
    write_u16(block + 0x1000 + 0x802, static_cast<uint16_t>(-7));
    write_u8(block + 0x1000 + 5, 0x5A);
    set_args({block});
    call(ovl1_func_80122C00);
    EXPECT_EQ(read_u16(0x80202D98), 0xF801);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{0xF801}));
    EXPECT_EQ(read_u8(DisplayState::at + 0x48), 0xF8);
    EXPECT_EQ(read_u8(DisplayState::at + 0x49), 0);
    EXPECT_EQ(read_u8(DisplayState::at + 0x4A), 0);
    EXPECT_EQ(read_u8(0x80202572), 0x12);
    EXPECT_EQ(read_u8(0x80202590 + 5), 0x5A);
    EXPECT_EQ(read_u8(0x801BC6E0), 0xFF);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u16(0x801BC5F2 + 16 * i), static_cast<uint16_t>(-70));
    // no sky record: colour 0, the plane left alone
    write_u32(block + 0x20, 0);
    write_u8(0x801BC6E0, 2);
    set_args({block});
    call(ovl1_func_80122C00);
    EXPECT_EQ(read_u32(0x80202570), 0u);
    EXPECT_EQ(read_u8(DisplayState::at + 0x48), 0);
    EXPECT_EQ(read_u8(0x801BC6E0), 2);
}

TEST_F(SkyTest, HorizonWithNineQuads) {
    static std::vector<uint32_t> halves;
    halves.clear();
    ScopedFunctionReplacement rot(func_800320D0, [](uint8_t* rdram, CpuContext* ctx) {
        for (int i = 1; i < 4; ++i) g_seen.push_back(vesk::gc::arg_u32(rdram, ctx, i));
    }), quad(ovl1_func_8012C8F0, [](uint8_t*, CpuContext* ctx) { halves.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a2)); }),
        sun(ovl1_func_8012BF60, [](uint8_t*, CpuContext* ctx) { g_seen.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0)); }),
        unpack(func_8002A28C, [](uint8_t*, CpuContext* ctx) { g_seen.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a2)); });
    for (uint32_t i = 0; i < 16; ++i) write_u32(0x801BDE50 + 4 * i, 0x06000000 + i);
    write_u32(block + 0x20, 0);
    write_u32(block + 0x28, 0);
    write_u32(block + 0x34, 0x2000);
    write_f32(0x80110550, 6.0f);
    write_f32(0x80110554, 0.5f);
    write_f32(0x80110558, 0.25f);
    write_f32(0x80110560, 1.0f);
    write_f32(0x80110564, 2.0f);
    write_f32(0x80110568, 0.5f);
    write_f32(0x8011055C, 3.0f);
    write_f32(0x8011056C, 0.125f);
    write_f32(0x80110570, 4.0f);
    // list A: m = 3, two entries; list B: one entry of k = 7 quads (g = 5, f = 2, u2 = 1); sun divisor 250
    const int16_t data[] = {3, 10, 1, 2, 3, 20, 4, 5, 6, -1, 0, 1, 5, 2, 7, -1, 250};
    for (uint32_t i = 0; i < std::size(data); ++i) write_u16(block + 0x2000 + 2 * i, static_cast<uint16_t>(data[i]));
    set_args({block});
    call(ovl1_func_8012C26C);
    EXPECT_EQ(read_u32(0x801BDD30), 0xDF000000u);
    EXPECT_EQ(read_u8(0x801BDBB7), 255);
    std::vector<uint32_t> want = {0x01020040, 0x80287620};
    for (uint32_t i = 0; i < 8; ++i) want.insert(want.end(), {0x06000000 + 2 * i, 0x06000001 + 2 * i});
    want.insert(want.end(), {0x01004008, 0x80287620 + 512, 0x06000000, 0x06000001, 0xDE010000, 0x801BDD30});
    EXPECT_EQ(words(0x80288120, 0x80288120 + 4 * static_cast<uint32_t>(want.size())), want);
    auto b = [](float f) { return vesk::f32_to_bits(f); };
    ASSERT_EQ(halves.size(), 9u);
    EXPECT_EQ(halves[0], b(6.0f / 3.0f * 10.0f));
    EXPECT_EQ(halves[1], b(6.0f / 3.0f * 20.0f));
    for (size_t i = 2; i < 9; ++i) EXPECT_EQ(halves[i], b(2.0f * 3.0f));
    // angles: A entry (b w, a w', c w); B quads (e, second, third)
    const float step = (5.0f * 2.0f - 1.0f * 2.0f) / 7.0f;
    float second = 1.0f * 2.0f + 0.5f * step, third = 0.0f;
    std::vector<uint32_t> angles = {b(2.0f * 0.5f), b(1.0f * 0.25f), b(3.0f * 0.5f),
                                    b(5.0f * 0.5f), b(4.0f * 0.25f), b(6.0f * 0.5f)};
    for (int i = 0; i < 7; ++i) {
        angles.insert(angles.end(), {b(1.0f), b(second), b(third)});
        second += step;
        third += 0.125f;
    }
    angles.insert(angles.end(), {250, 172, 826, 398, 1146});
    EXPECT_EQ(g_seen, angles);
}

TEST_F(SkyTest, QuadBuilderMovesFourCorners) {
    ScopedFunctionReplacement move(func_80031D5C, [](uint8_t* rdram, CpuContext* ctx) {
        // adds (0.75, 100, -2.5) to each point
        const uint32_t out = vesk::gc::reg_u32(ctx, vesk::reg::a0), in = vesk::gc::reg_u32(ctx, vesk::reg::a1);
        const float add[3] = {0.75f, 100.0f, -2.5f};
        for (uint32_t i = 0; i < 4 * 3; ++i) vesk::st_f32(rdram, out + 4 * i, vesk::ld_f32(rdram, in + 4 * i) + add[i % 3]);
    });
    write_f32(0x80110574, 7.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_8012C8F0, {verts, 0x80490000u, 3.5f});
    EXPECT_EQ(result_u32(), verts + 64);
    const int16_t want[4][3] = {{-2, 96, 4}, {4, 96, 4}, {-2, 103, 4}, {4, 103, 4}};
    const uint32_t tex[4] = {0x00000FC0, 0x0FC00FC0, 0, 0x0FC00000};
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(static_cast<int16_t>(read_u16(verts + 16 * i + 2 * k)), want[i][k]);
        EXPECT_EQ(read_u32(verts + 16 * i + 8), tex[i]);
    }
}

TEST_F(SkyTest, CloudSpriteWrapsAroundTheEye) {
    write_u8(0x802875D0, 1); // one sprite, no height follow
    write_u16(0x802875D8, 0x80);
    write_u16(0x802875E0, 7000);
    write_u16(0x802875E2, 300);
    write_u16(0x802875E4, 0);
    write_u8(0x802875E6, 0);
    write_u8(0x802875E7, 1);
    const int16_t dx[9] = {-7500, 0, 7500, -7500, 0, 7500, -8000, 8000, 0};
    for (uint32_t i = 0; i < 9; ++i) {
        write_u16(0x801BDC58 + 4 * i, static_cast<uint16_t>(dx[i]));
        write_u16(0x801BDC58 + 4 * i + 2, 0);
    }
    for (uint32_t i = 0; i < 4; ++i) write_u32(0x801BDC7C + 16 + 4 * i, 0xAB000000 + i);
    // eye x 24000 wraps by 15000 to 9000, times 2/3 gives 6000
    write_f32(view, 24000.0f);
    write_f32(view + 8, 0.0f);
    write_f32(0x80110578, 15000.0f);
    write_f32(0x80110580, 15000.0f);
    write_f32(0x8011057C, 2.0f / 3.0f);
    call(ovl1_func_8012CAA0);
    const float fx = 9000.0f * (2.0f / 3.0f);
    const int32_t px = -static_cast<int32_t>(fx);
    ASSERT_EQ(px, -6000);
    // X = 1000: offsets -7500, 0, 7500, -7500, 0, 7500, -8000, 0 stay inside; 8000 does not (9000 excluded)
    std::vector<uint32_t> want = {0xDE000000, 0x801BDBB0, 0xDE000000, 0x801BDDC8, 0xDE000000, 0x801BDCC0,
                                  0xE7000000, 0,          0xF2000080, 0x000FC0FC};
    uint32_t v = verts;
    for (uint32_t i = 0; i < 9; ++i) {
        if (i == 7) continue;
        want.insert(want.end(), {0x01004008, v, 0x06000204, 0x00020604});
        v += 64;
    }
    EXPECT_EQ(written(), want);
    EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), verts + 8 * 64);
    const int16_t x = static_cast<int16_t>(1000 - 7500);
    const int16_t first[4][3] = {{static_cast<int16_t>(x - 1250), 300, -1250}, {static_cast<int16_t>(x + 1250), 300, -1250},
                                 {static_cast<int16_t>(x - 1250), 300, 1250}, {static_cast<int16_t>(x + 1250), 300, 1250}};
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(static_cast<int16_t>(read_u16(verts + 16 * i + 2 * k)), first[i][k]);
        EXPECT_EQ(read_u32(verts + 16 * i + 8), 0xAB000000 + i);
    }
    // the suppressing word leaves only the static lists
    write_u32(frame + FrameRecord::list_a_ptr, list);
    write_u32(0x801BDFE0, 1);
    call(ovl1_func_8012CAA0);
    EXPECT_EQ(written(), (std::vector<uint32_t>{0xDE000000, 0x801BDBB0, 0xDE000000, 0x801BDDC8}));
}

std::vector<uint32_t> g_random;
void fake_random(uint8_t*, CpuContext* ctx) {
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_random.front());
    g_random.erase(g_random.begin());
}

TEST_F(SkyTest, CloudSetUpPlacesSpritesOnLayers) {
    ScopedFunctionReplacement rnd(func_800572CC, fake_random);
    write_u32(block + 0x30, 0x3000);
    // count 2, follow 0x0101, then layers of heights 12 and -3 and the end marker
    const int16_t data[] = {2, 0x0101, 0, 0, 0, 12, 5, 0, -3, -1, 0, 0};
    for (uint32_t i = 0; i < std::size(data); ++i) write_u16(block + 0x3000 + 2 * i, static_cast<uint16_t>(data[i]));
    write_u8(0x802875D0 + 13, 0x77);
    write_u8(0x802875E0 + 63, 0x77);
    g_random = {1, 2, 16384, 32767, 8192, 32767, 0, 0, 0, 0};
    set_args({block});
    call(ovl1_func_8012C0DC);
    EXPECT_TRUE(g_random.empty());
    EXPECT_EQ(read_u8(0x802875D0), 2);
    EXPECT_EQ(read_u8(0x802875D1), 1);
    EXPECT_EQ(read_u16(0x802875D2), 120);
    EXPECT_EQ(read_u16(0x802875D4), static_cast<uint16_t>(-30));
    EXPECT_EQ(read_u16(0x802875D8), 0x80); // (1 << 7) & 0xFF
    EXPECT_EQ(read_u16(0x802875DA), 0);    // (2 << 7) & 0xFF
    EXPECT_EQ(read_u8(0x802875D0 + 13), 0);
    // sprite 0: layer (16384 * 2) >> 15 = 1, variant 32767 >> 13 = 3, x = 8192 * 1875 >> 13, z = 32767 * 1875 >> 13
    EXPECT_EQ(read_u8(0x802875E6), 1);
    EXPECT_EQ(read_u8(0x802875E7), 3);
    EXPECT_EQ(read_u16(0x802875E0), (8192u * 1875) >> 13);
    EXPECT_EQ(read_u16(0x802875E4), (32767u * 1875) >> 13);
    EXPECT_EQ(read_u16(0x802875E2), static_cast<uint16_t>(-30));
    EXPECT_EQ(read_u8(0x802875EE), 0);
    EXPECT_EQ(read_u16(0x802875EA), 120);
    EXPECT_EQ(read_u8(0x802875E0 + 63), 0);
    // split screen: cleared, nothing placed
    write_u8(0x800B93A8, 4);
    g_random = {5};
    set_args({block});
    call(ovl1_func_8012C0DC);
    EXPECT_EQ(read_u8(0x802875D0), 0);
    EXPECT_EQ(g_random.size(), 1u);
}

TEST_F(SkyTest, SunSetUpTintsThePalette) {
    static std::vector<uint32_t> halves;
    halves.clear();
    ScopedFunctionReplacement look(func_80030EFC, [](uint8_t*, CpuContext*) {}),
        quad(ovl1_func_8012C8F0, [](uint8_t*, CpuContext* ctx) { halves.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a2)); }),
        move(func_80031D5C, [](uint8_t* rdram, CpuContext* ctx) {
            const uint32_t in = vesk::gc::reg_u32(ctx, vesk::reg::a1);
            g_seen = {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a2), vesk::ld_u32(rdram, in),
                      vesk::ld_u32(rdram, in + 4), vesk::ld_u32(rdram, in + 8)};
        });
    write_f32(0x80110540, 5000.0f);
    write_bytes(DisplayState::at + 0x48, {0xF8, 0x10, 0x00});
    struct Case {
        uint16_t in, out;
    };
    // red saturates; green 0x10 + 8 x 3 = 0x28; blue 8 x 31 = 248; alpha kept
    const Case cases[] = {{0x0000, 0xF800 | 0x10 << 3}, {static_cast<uint16_t>(1 << 11 | 3 << 6 | 31 << 1 | 1),
                                                         static_cast<uint16_t>(0xF800 | 0x28 << 3 | 0xF8 >> 2 | 1)}};
    for (uint32_t i = 0; i < 16; ++i) write_u16(0x801BDB90 + 2 * i, cases[i % 2].in);
    set_args({static_cast<uint32_t>(-7)});
    call(ovl1_func_8012BF60);
    EXPECT_EQ(halves, (std::vector<uint32_t>{vesk::f32_to_bits(static_cast<float>(475000 / -7))}));
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{0x802875C0, 1, 0, 0, vesk::f32_to_bits(5000.0f)}));
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(read_u16(0x801BDB90 + 2 * i), cases[i % 2].out) << i;
}

float g_proj[3];
void fake_project(uint8_t* rdram, CpuContext* ctx) {
    for (int i = 0; i < 3; ++i) vesk::st_f32(rdram, vesk::gc::arg_u32(rdram, ctx, 4 + i), g_proj[i]);
}

TEST_F(SkyTest, FlareOnAndOffScreen) {
    ScopedFunctionReplacement project(func_8002D504, fake_project);
    write_u32(0x80202D94, 1);
    write_f32(view + ViewRecord::near_dist, 0.0f);
    write_f32(0x80110584, 1.0f);
    write_f32(0x80110588, 1.0f);
    write_u32(view + ViewRecord::viewport, vp);
    write_u16(vp, 640);
    write_u16(vp + 2, 480);
    write_u16(vp + 8, 640);
    write_u16(vp + 0xA, 480);
    write_u16(DisplayState::at + DisplayState::size_14, 1024);
    write_f32(DisplayState::at + DisplayState::aspect_reciprocal, 1.0f);
    write_u8(DisplayState::at + DisplayState::shift_y, 0);
    for (uint32_t k = 0; k < 7; ++k) {
        write_u16(0x801BDFA0 + 8 * k, 0);
        write_u16(0x801BDFA0 + 8 * k + 2, 0);
        write_f32(0x801BDFA0 + 8 * k + 4, 0.0f);
    }
    write_u32(0x801BDFD8, 0xFC123456);
    write_u32(0x801BDFDC, 0x789ABCDE);
    write_u16(0x801BDFA0, 0x0B); // tile 3
    write_u16(0x801BDFA2, 8);
    write_f32(0x801BDFA4, 1.0f);
    write_u16(0x801BDFAA, 300);
    write_f32(0x801BDFAC, -2.0f);
    struct Off {
        float px, py, pw;
        uint32_t on;
    };
    for (const Off& o : {Off{0.5f, -0.25f, 1.0f, 0}, Off{0.5f, -0.25f, 0.0f, 1}, Off{0.5f, -0.25f, -1.0f, 1},
                         Off{1.0f, 0.0f, 1.0f, 1}, Off{0.0f, -2.0f, 1.0f, 1}}) {
        write_u32(0x80202D94, o.on);
        g_proj[0] = o.px, g_proj[1] = o.py, g_proj[2] = o.pw;
        call(ovl1_func_8012CDA8);
        EXPECT_EQ(read_u32(frame + FrameRecord::list_a_branch), top) << o.px << " " << o.pw;
    }
    write_u32(0x80202D94, 1);
    g_proj[0] = 0.5f, g_proj[1] = -0.25f, g_proj[2] = 1.0f;
    call(ovl1_func_8012CDA8);
    const uint32_t end = top - 7 * 32 - 8;
    ASSERT_EQ(read_u32(frame + FrameRecord::list_a_branch), end);
    std::vector<uint32_t> want = {0xDE000000, 0x801BDE90};
    for (uint32_t k = 7; k-- > 0;) {
        uint32_t w0 = 0xE4000000 | 640u << 12 | 480, w1 = 640u << 12 | 480, st = 0;
        if (k == 0) { // centre (960, 600), half 8
            w0 = 0xE4000000 | 968u << 12 | 608;
            w1 = 3u << 24 | 952u << 12 | 592;
        } else if (k == 1) { // centre (0, 240), half 300: the upper-left corner clips
            w0 = 0xE4000000 | 300u << 12 | 540;
            w1 = 0;
            st = 2400u << 16 | 480;
        }
        // the head commands run downwards from 0x801BDFD8 and share bytes with the element table
        const uint32_t head = 0x801BDFD8 - 8 * k;
        want.insert(want.end(), {read_u32(head), read_u32(head + 4), w0, w1, 0xE1000000, st, 0xF1000000, 1024u << 16 | 1024});
    }
    EXPECT_EQ(words(end, top), want);
}

} // namespace

namespace {

// List A of `entries` quads, list B absent, sun divisor 250; with or without the first horizon object.
struct HorizonRun {
    std::vector<uint32_t> quads_at; // where each quad's four vertices went
    uint32_t sun = 0;
};
HorizonRun* g_run;

TEST_F(SkyTest, HorizonListAStopsAtTheVertexArea) {
    HorizonRun run;
    g_run = &run;
    ScopedFunctionReplacement rot(func_800320D0, [](uint8_t*, CpuContext*) {}),
        quad(ovl1_func_8012C8F0, [](uint8_t*, CpuContext* ctx) {
            g_run->quads_at.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0));
        }),
        sun(ovl1_func_8012BF60, [](uint8_t*, CpuContext* ctx) { g_run->sun = vesk::gc::reg_u32(ctx, vesk::reg::a0); }),
        unpack(func_8002A28C, [](uint8_t*, CpuContext*) {});
    for (uint32_t i = 0; i < 16; ++i) write_u32(0x801BDE50 + 4 * i, 0x06000000 + i);
    struct Case {
        bool first_object;
        uint32_t entries, quads;
    };
    // 44 vertex slots from 0x80287620 to the display list at 0x80288120; the first object takes one
    for (const Case& c : {Case{false, 44, 44}, Case{false, 45, 44}, Case{false, 60, 44}, Case{true, 43, 43},
                          Case{true, 44, 43}}) {
        SCOPED_TRACE(testing::Message() << c.first_object << " " << c.entries);
        run = {};
        write_u32(block + 0x20, 1);
        write_u32(block + 0x28, c.first_object ? 0x3000 : 0);
        write_u32(block + 0x2C, 0x3100);
        write_u16(block + 0x3100 + 0x800, 1); // divisor of the first object's size
        write_u32(block + 0x34, 0x2000);
        std::vector<int16_t> data = {2, 1};
        for (uint32_t i = 0; i < c.entries; ++i) data.insert(data.end(), {1, 2, 3, static_cast<int16_t>(i + 1 == c.entries ? -1 : 1)});
        data.insert(data.end(), {-1, 250});
        for (uint32_t i = 0; i < data.size(); ++i) write_u16(block + 0x2000 + 2 * i, static_cast<uint16_t>(data[i]));
        set_args({block});
        call(ovl1_func_8012C26C);
        const uint32_t batched = c.quads;
        ASSERT_EQ(run.quads_at.size(), batched + (c.first_object ? 1 : 0));
        for (uint32_t i = 0; i < run.quads_at.size(); ++i) EXPECT_EQ(run.quads_at[i], 0x80287620 + 64 * i) << i;
        EXPECT_LE(run.quads_at.back() + 64, 0x80288120u);
        EXPECT_EQ(run.sun, 250u); // the rest of the section is still read in order
        // full batches of 32 vertices, then the rest, then the branch to the static list
        const uint32_t v0 = 0x80287620 + (c.first_object ? 64 : 0);
        std::vector<uint32_t> want;
        uint32_t done = 0;
        for (; done + 8 <= batched; done += 8) {
            want.insert(want.end(), {0x01020040, v0 + 64 * done});
            for (uint32_t i = 0; i < 16; ++i) want.push_back(0x06000000 + i);
        }
        if (const uint32_t n = 4 * (batched - done); n != 0) {
            want.insert(want.end(), {0x01000000 | n << 12 | n << 1, v0 + 64 * done});
            for (uint32_t i = 0; i < n / 2; ++i) want.push_back(0x06000000 + i);
        }
        want.insert(want.end(), {0xDE010000, 0x801BDD30});
        EXPECT_EQ(words(0x80288120, 0x80288120 + 4 * static_cast<uint32_t>(want.size())), want);
    }
}

TEST_F(SkyTest, CloudSetUpKeepsEightSpritesAndTheirCount) {
    ScopedFunctionReplacement rnd(func_800572CC, fake_random);
    write_u32(block + 0x30, 0x3000);
    struct Case {
        int16_t count;
        uint8_t stored;
    };
    for (const Case& c : {Case{7, 7}, Case{8, 8}, Case{9, 8}, Case{10, 8}, Case{0x7FFF, 8}}) {
        SCOPED_TRACE(c.count);
        // one layer of height 5, then four layer entries more than the table holds
        const int16_t data[] = {c.count, 0, 0, 0, 0, 5, 0, 0, 6, 0, 0, 7, 0, 0, 8, 0, 0, 9, -1, 0, 0};
        for (uint32_t i = 0; i < std::size(data); ++i) write_u16(block + 0x3000 + 2 * i, static_cast<uint16_t>(data[i]));
        write_u32(0x80287620, 0x5A5A5A5A); // the first horizon vertex, right after the sprite table
        g_random.assign(3 + 4 * 8, 4096);
        set_args({block});
        call(ovl1_func_8012C0DC);
        EXPECT_EQ(read_u8(0x802875D0), c.stored);
        EXPECT_EQ(g_random.size(), 4u * (8 - c.stored)); // three layers, then four numbers a sprite
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(read_u16(0x802875D2 + 2 * k), 50 + 10 * k) << k;
        for (uint32_t j = 0; j < c.stored; ++j) EXPECT_EQ(read_u16(0x802875E0 + 8 * j), (4096u * 1875) >> 13) << j;
        EXPECT_EQ(read_u32(0x80287620), 0x5A5A5A5Au);
        g_random.clear();
    }
}

} // namespace
