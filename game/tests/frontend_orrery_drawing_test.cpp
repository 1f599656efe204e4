// Drawing the orrery: selection, lights from the centre and their buffers.
#include "frontend_screens.h"

#include <cmath>

using namespace screen_test;

namespace {

[[maybe_unused]] constexpr uint32_t bodies = 0x8012DE00, sats = 0x8012E03C, mover = 0x8012E118;
constexpr uint32_t dl = 0x80330000;
uint32_t body(uint32_t i) { return bodies + 52 * i; }
uint32_t sat(uint32_t s) { return sats + 44 * s; }
uint32_t body_block(uint32_t b) { return 0x80400000 + 0x100 * b; }
uint32_t sat_block(uint32_t s) { return 0x80410000 + 0x100 * s; }
constexpr uint32_t mover_block = 0x80420000;

struct Drawn {
    std::vector<uint32_t> bodies, sats;
    bool mover = false;
    uint32_t end = 0;
};

class OrreryDrawingTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        for (uint32_t b = 0; b < 11; ++b) {
            write_f32(body(b) + 0x0C, 10.0f * static_cast<float>(b));
            write_f32(body(b) + 0x10, 3.0f);
            write_f32(body(b) + 0x14, -4.0f);
            write_u8(body(b) + 0x30, static_cast<uint8_t>(b));
            write_u32(0x802234C8 + 4 * b, body_block(b));
        }
        const int32_t parents[5] = {3, 5, 3, 1, 2};
        for (uint32_t s = 0; s < 5; ++s) {
            write_u32(sat(s) + 0x24, static_cast<uint32_t>(parents[s]));
            write_f32(sat(s) + 0x04, 1.0f + static_cast<float>(s));
            write_f32(sat(s) + 0x08, 2.0f);
            write_f32(sat(s) + 0x0C, 2.0f);
            write_u8(sat(s) + 0x28, static_cast<uint8_t>(s));
            write_u32(0x80223350 + 4 * s, sat_block(s));
        }
        write_u32(0x802234F4, mover_block);
        write_f32(0x80110C9C, 100.0f);
        write_f32(0x80110CA4, 50.0f);
        write_f32(0x80110CA8, 25.0f);
        write_f32(0x80110C98, 360.0f);
        write_f32(0x8012DDF0, 1.0f);
        write_f32(0x8012DDF4, 2.0f);
        write_f32(0x80110CB4, 0.5f);
        write_f32(0x8012DCE4, 2.0f);
        write_u8(0x8012DDC4, 0x11);
        write_u8(0x8012DDC5, 0x22);
        write_u8(0x8012DDC6, 0x33);
    }
    Drawn draw(uint8_t sel, bool with_mover) {
        write_u8(0x8006A200, sel);
        write_u8(0x8012DCF8, with_mover ? 1 : 0);
        set_args({dl, 0, 0});
        call(&ovl0_func_80125228);
        Drawn d;
        d.end = result_u32();
        for (uint32_t p = dl; p < d.end; p += 8) {
            if (read_u32(p) != 0xDE000000u) continue;
            const uint32_t t = read_u32(p + 4);
            for (uint32_t b = 0; b < 11; ++b)
                if (t == body_block(b)) d.bodies.push_back(b);
            for (uint32_t s = 0; s < 5; ++s)
                if (t == sat_block(s)) d.sats.push_back(s);
            if (t == mover_block) d.mover = true;
        }
        return d;
    }
};

// The light direction the routine computes, step by step.
int32_t dir(float k, float x, float y, float z, float c) {
    const float s = k / std::sqrt((y * y + x * x) + z * z);
    return static_cast<int32_t>(s * c);
}

} // namespace

TEST_F(OrreryDrawingTest, SelectionLimitsBodiesAndSatellites) {
    struct Case {
        uint8_t sel;
        std::vector<uint32_t> bodies, sats;
    } cases[] = {{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4}}, {3, {0, 3, 4}, {0, 2}}, {5, {0, 5}, {1}}};
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 2 * 80; ++i) write_u8(0x80223230 + i, 0);
        for (uint32_t i = 0; i < 2 * 176; ++i) write_u8(0x80223368 + i, 0);
        write_u32(0x8012DDC0, 0);
        write_u32(frame_rec + FrameRecord::matrix_ptr, matrices);
        const Drawn d = draw(c.sel, false);
        EXPECT_EQ(d.bodies, c.bodies) << int{c.sel};
        EXPECT_EQ(d.sats, c.sats) << int{c.sel};
        EXPECT_FALSE(d.mover);
        EXPECT_EQ(read_u32(frame_rec + FrameRecord::matrix_ptr), matrices + 0x580) << "reserved whatever is drawn";
        // Hidden bodies get no light.
        for (uint32_t b = 1; b < 11; ++b) {
            const bool shown = std::find(c.bodies.begin(), c.bodies.end(), b) != c.bodies.end();
            EXPECT_EQ(read_u8(0x80223368 + 16 * (b - 1)), shown ? 0x11 : 0) << int{c.sel} << " body " << b;
        }
    }
}

TEST_F(OrreryDrawingTest, LightBuffersAlternate) {
    write_u32(0x8012DDC0, 0);
    draw(0, true);
    EXPECT_EQ(read_u32(0x8012DDC0), 1u);
    // First call: the body 2 light in buffer 0, directions from the centre.
    const uint32_t slot = 0x80223368 + 16;
    EXPECT_EQ(words(slot, 2), (std::vector<uint32_t>{0x11223300, 0x11223300}));
    EXPECT_EQ(static_cast<int8_t>(read_u8(slot + 8)), static_cast<int8_t>(dir(100.0f, 20.0f, 3.0f, -4.0f, 20.0f)));
    EXPECT_EQ(static_cast<int8_t>(read_u8(slot + 9)), static_cast<int8_t>(dir(100.0f, 20.0f, 3.0f, -4.0f, 3.0f)));
    EXPECT_EQ(static_cast<int8_t>(read_u8(slot + 10)), static_cast<int8_t>(dir(100.0f, 20.0f, 3.0f, -4.0f, -4.0f)));
    EXPECT_EQ(read_u8(0x80223230 + 16 * 2 + 8), static_cast<uint8_t>(dir(50.0f, 3.0f, 2.0f, 2.0f, 3.0f)));
    EXPECT_EQ(read_u8(0x802232D0 + 4), 0x11) << "the mover's slot is filled";
    EXPECT_EQ(read_f32(0x8012DDF8), 1.0f);
    // Second call: buffer 1, and the list points there.
    for (uint32_t i = 0; i < 16; ++i) write_u8(slot + i, 0);
    const Drawn d = draw(0, true);
    EXPECT_TRUE(d.mover);
    EXPECT_EQ(read_u32(0x8012DDC0), 0u);
    EXPECT_EQ(read_u8(slot + 8), 0) << "buffer 0 untouched";
    EXPECT_EQ(read_u8(slot + 176), 0x11);
    bool found = false;
    for (uint32_t p = dl; p < d.end; p += 8)
        if (read_u32(p) == 0xDC08060Au && read_u32(p + 4) == 0x80223368u + 176 + 16) found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(read_f32(0x8012DDF8), 2.0f);
}

TEST_F(OrreryDrawingTest, ListHeadAndBodyMatrices) {
    write_f32(0x80110CA0, 1.0f);
    write_f32(ViewRecord::first, 5.0f);
    write_f32(body(4) + 0x2C, 10.0f);
    write_f32(body(4) + 0x24, 30.0f);
    write_f32(body(4) + 0x20, 2.0f);
    write_f32(0x8012DCF0, 1.5f);
    write_f32(0x8012DCE8, 100.0f);
    write_u32(0x8012DDD4, bits(7.0f));
    write_f32(0x8012DDEC, 0.5f);
    write_u32(0x8012DDC0, 0);
    const Drawn d = draw(3, false);
    EXPECT_EQ(words(dl, 2), (std::vector<uint32_t>{0xAA000001, ViewRecord::first}));
    EXPECT_EQ(words(dl + 8, 10), (std::vector<uint32_t>{0xDA380005, matrices - 0x80000000, 0xDE000000, 0x8012EA60,
                                                        0xDB020000, 0x18, 0xDC08060A, 0x8012DD98, 0xDC08090A,
                                                        0x8012DD90}));
    ASSERT_EQ(g.matrices.size(), 1u + 3u + 2u);
    EXPECT_EQ(g.matrices[0], (std::vector<uint32_t>{matrices, 0, 0, 0, bits(1.0f), bits(-5.0f), bits(-0.0f), bits(-0.0f)}));
    // Body 4: the extra turn on its pitch, heading negated, scaled.
    EXPECT_EQ(g.matrices[3], (std::vector<uint32_t>{matrices + 0x80 + 64 * 4, bits(7.0f), bits(10.0f + 2.5f), bits(-30.0f),
                                                    bits(1.5f * 2.0f), bits(40.0f + 100.0f), bits(3.0f), bits(-4.0f)}));
    EXPECT_EQ(g.matrices[5][0], matrices + 0x80 + 64 * 13); // satellite 2
    EXPECT_EQ(g.matrices[4][1], 0xC2B40000u);
    EXPECT_F32_BITS(read_f32(0x8012DDEC), 2.5f);
    // The list ends with the fixed set-up after the satellites.
    EXPECT_EQ(words(d.end - 8, 2), (std::vector<uint32_t>{0xDE000000, 0x8012EA60}));
}

TEST_F(OrreryDrawingTest, SlotFillersShareOneLayout) {
    struct Case {
        TranslatedFunction f;
        uint32_t index, slot;
    } cases[] = {{&ovl0_func_80124E8C, 2, 0x80223368 + 176 + 32},
                 {&ovl0_func_80125008, 4, 0x80223230 + 80 + 64},
                 {&ovl0_func_8012513C, 1, 0x802232D0 + 64 + 16}};
    write_u32(0x8012DDC0, 1);
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 16; ++i) write_u8(c.slot + i, 0xEE);
        set_args({c.index, 0x7F, static_cast<uint32_t>(-3), 0x180});
        call(c.f);
        EXPECT_EQ(words(c.slot, 4), (std::vector<uint32_t>{0x112233EE, 0x112233EE, 0x7FFD80EE, 0xEEEEEEEE}));
    }
}
