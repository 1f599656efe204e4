#include "engine_fakes.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EngineFakes;

namespace {

constexpr uint32_t ds = 0x800A4748;
constexpr uint32_t rec0 = 0x80057C78, rec1 = 0x80057D10;
constexpr uint32_t list_a = 0x80320000, list_b = 0x80321000, list_c = 0x80322000;
constexpr uint32_t full_vp = 0x80057AC0;

class FrameEndTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.use_fake_queues();
        fakes.record(&func_80048E90, "empty", 0);
        fakes.record(&func_8002A0B0, "clear", 2);
        for (uint32_t r : {rec0, rec1}) {
            write_u32(r + 0x70, list_a);
            write_u32(r + 0x78, list_a + 0x40);
            write_u32(r + 0x7C, list_b);
            write_u32(r + 0x84, list_b + 0x18);
            write_u32(r + 0x88, list_c);
            write_u32(r + 0x90, list_c + 0x18);
            write_u32(r + 0x94, list_a + 0x3F8);
        }
        write_u32(rec0 + 0x0C, 0x803B1400);
        write_u32(rec1 + 0x0C, 0x803D9400);
        write_u32(ds + 0x20, rec0);
        write_u32(ds + 0x24, 41);
        write_u16(ds + 0x2C, 320);
        write_u16(ds + 0x2E, 240);
        write_u32(ds + 0x40, full_vp);
        write_u16(full_vp + 0x10, 8);
        write_u16(full_vp + 0x12, 4);
        write_u16(full_vp + 0x14, 311);
        write_u16(full_vp + 0x16, 235);
        write_bytes(ds + 0x1C, {0x10, 0x20, 0x30});
        write_f32(ds + 0x18, 255.0f);
    }
    std::vector<uint32_t> words(uint32_t from, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(read_u32(from + 4 * i));
        return v;
    }
    EngineFakes fakes;
};

TEST_F(FrameEndTest, FadeIsDrawnBelow255) {
    struct Case {
        float fade;
        bool drawn;
        uint32_t alpha;
    } cases[] = {{255.0f, false, 0}, {300.0f, false, 0}, {-1.0f, false, 0}, {254.9f, true, 1}, {0.0f, true, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        write_u32(ds + 0x20, rec0);
        write_u32(rec0 + 0x90, list_c + 0x18);
        write_f32(ds + 0x18, c.fade);
        call(&func_8002B6C0);
        std::vector<uint32_t> end = {0xE9000000, 0, 0xDF000000, 0};
        if (c.drawn) {
            std::vector<uint32_t> fade = {0xDE000000, 0x800580B0, 0xFA000000, 0x10203000 | c.alpha,
                                          0xED000000 | (32u << 12) | 16u, (1244u << 12) | 940u,
                                          0xF6000000 | (319u << 14) | (239u << 2), 0};
            EXPECT_EQ(words(list_c + 0x18, 8), fade);
            EXPECT_EQ(read_u32(rec0 + 0x90), list_c + 0x38);
            EXPECT_EQ(words(list_c + 0x38, 4), end);
        } else {
            EXPECT_EQ(read_u32(rec0 + 0x90), list_c + 0x18);
            EXPECT_EQ(words(list_c + 0x18, 4), end);
        }
        fakes.drain(0x8007A578);
    }
}

TEST_F(FrameEndTest, ListsAreClosedAndTheRecordGoesToTheRelay) {
    call(&func_8002B6C0);
    EXPECT_EQ(words(list_a + 0x40, 4), (std::vector<uint32_t>{0xDE000000, 0x800580D8, 0xDE010000, list_a + 0x3F8}));
    EXPECT_EQ(read_u32(rec0 + 0x44), 0x50u);
    EXPECT_EQ(words(list_b + 0x18, 2), (std::vector<uint32_t>{0xDE010000, list_c}));
    EXPECT_EQ(read_u32(rec0 + 0x78), list_a + 0x40);
    EXPECT_EQ(read_u32(rec0 + 0x84), list_b + 0x18);
    EXPECT_EQ(read_u8(0x8007A5A4), 1);
    EXPECT_EQ(fakes.drain(0x8007A578), std::vector<uint32_t>{rec0});
    EXPECT_EQ(fakes.calls({"empty"}), std::vector<std::string>{"empty"});
}

TEST_F(FrameEndTest, RecordsAlternate) {
    call(&func_8002B6C0);
    EXPECT_EQ(read_u32(ds + 0x20), rec1);
    EXPECT_EQ(read_u8(ds + 0x1F), 1);
    EXPECT_EQ(read_u32(0x8007A5A0), 0x803D9400u);
    call(&func_8002B6C0);
    EXPECT_EQ(read_u32(ds + 0x20), rec0);
    EXPECT_EQ(read_u8(ds + 0x1F), 0);
    EXPECT_EQ(read_u32(0x8007A5A0), 0x803B1400u);
    EXPECT_EQ(read_u32(ds + 0x24), 43u);
    EXPECT_EQ(fakes.drain(0x8007A578), (std::vector<uint32_t>{rec0, rec1}));
}

TEST_F(FrameEndTest, ClearTakesTheCurrentBuffer) {
    struct Case {
        uint8_t hires, index;
        uint32_t addr, size;
    } cases[] = {{0, 0, 0x803B0000, 0x28000}, {0, 1, 0x803D8000, 0x28000}, {1, 0, 0x806C0000, 0x50000},
                 {1, 1, 0x80710000, 0x50000}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u8(ds + 0x03, c.hires);
        write_u8(ds + 0x1F, c.index);
        write_u8(0x800A3F80, 0);
        call(&func_8002C1F0);
        EXPECT_EQ(read_u8(0x800A3F80), 1);
        EXPECT_EQ(fakes.calls({"clear"}), std::vector<std::string>{call_text("clear", {c.addr, c.size})});
    }
}

class ViewTest : public vesk::test::GameTest {};

TEST_F(ViewTest, HeaderIsFortyBytes) {
    constexpr uint32_t view = 0x800A3F88 + 496, vp = 0x80057B00, dl = 0x80320000;
    write_u32(view + 0x18, vp);
    write_u32(view + 0x10C, 0x80301000);
    write_u32(view + 0x110, 0x80301100);
    write_u16(view + 0x114, 0x1234);
    write_u16(view + 0x116, 0x5678);
    write_u16(vp + 0x10, 10);
    write_u16(vp + 0x12, 20);
    write_u16(vp + 0x14, 1100); // 4400 wraps within 12 bits
    write_u16(vp + 0x16, 200);
    const uint32_t scissor[2] = {0xED000000 | (40u << 12) | 80u, ((4400u & 0xFFF) << 12) | 800u};
    struct Case {
        TranslatedFunction f;
        uint32_t norm, matrix;
    } cases[] = {{&func_8002C2F8, 0x1234, 0x80301000}, {&func_8002C3BC, 0x5678, 0x80301100}};
    for (const Case& c : cases) {
        write_u32(dl + 40, 0xCAFEF00D);
        write_u32(ds + 0x60, 0);
        set_args({dl, view});
        call(c.f);
        EXPECT_EQ(result_u32(), dl + 0x28);
        std::vector<uint32_t> want = {0xDB0E0000, c.norm, 0xDA380007, c.matrix, 0xDC080008, vp,
                                      0xE7000000, 0,      scissor[0], scissor[1]};
        for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(read_u32(dl + 4 * i), want[i]) << i;
        EXPECT_EQ(read_u32(dl + 40), 0xCAFEF00Du);
        EXPECT_EQ(read_u32(ds + 0x60), view);
    }
}

TEST_F(ViewTest, LayoutGivesEachViewItsViewport) {
    constexpr uint32_t records = 0x80057B00;
    write_u8(ds + 0x05, 2);
    write_u8(ds + 0x03, 1);
    write_u8(0x80058108 + 2, 3);
    write_u32(0x80057AA0 + 16 + 8, records);
    write_u16(records + 0, 0xFD80); // -640: arithmetic shifts
    write_u16(records + 2, 480);
    write_u8(ds + 0x10, 1);
    write_u8(ds + 0x11, 0);
    call(&func_8002C254);
    EXPECT_EQ(read_u8(ds + 0x06), 3);
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t v = 0x800A3F88 + 496 * i;
        if (i < 3) {
            EXPECT_EQ(read_u32(v + 0x18), records + 24 * i);
            EXPECT_EQ(read_f32(v + 0x1C), -160.0f);
            EXPECT_EQ(read_f32(v + 0x20), 240.0f);
        } else {
            EXPECT_EQ(read_u32(v + 0x18), 0u);
        }
    }
}

TEST_F(ViewTest, LayoutWithoutViewsOnlySetsTheCount) {
    write_u8(ds + 0x05, 1);
    write_u8(ds + 0x06, 4);
    write_u32(0x80057AA0 + 4, 0x80057B00);
    write_u16(0x80057B00, 320);
    call(&func_8002C254);
    EXPECT_EQ(read_u8(ds + 0x06), 0);
    EXPECT_EQ(read_u32(0x800A3F88 + 0x18), 0u);
    EXPECT_EQ(read_u32(0x800A3F88 + 0x1C), 0u);
}

} // namespace
