#include "translated_functions.h"
#include "vesk/testkit.h"

#include <string>
#include <vector>

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t dl = 0x80300000, flash = 0x80223A18;

std::vector<std::vector<uint32_t>> placements;
void fake_place(uint8_t* rdram, CpuContext* ctx) {
    std::vector<uint32_t> a;
    for (int i = 0; i < 8; ++i) a.push_back(vesk::gc::arg_u32(rdram, ctx, i));
    placements.push_back(a);
}
void fake_header(uint8_t*, CpuContext* ctx) {
    ctx->r[vesk::reg::v0] = static_cast<int32_t>(vesk::gc::reg_u32(ctx, vesk::reg::a0) + 16);
}

uint32_t bits(float f) { return vesk::f32_to_bits(f); }

class FlashAndBlastTest : public vesk::test::GameTest {
protected:
    void SetUp() override { placements.clear(); }
};

} // namespace

TEST_F(FlashAndBlastTest, FlashSpriteImageBrightnessAndDepth) {
    write_f32(0x800A4170, 1000.0f);
    write_f32(0x80132804, 8.0f);
    write_u32(0x800A416C, 5);
    write_f32(0x80110DB8, 64.0f);
    write_f32(0x80110DC0, 0.5f);
    write_f32(0x80110DBC, 1024.0f);
    write_u32(flash, 160);
    write_u32(flash + 4, 120);
    write_f32(flash + 8, 1.0f);
    struct Case {
        int8_t frame;
        uint32_t colour, image;
    } cases[] = {{0, 0xF0F0F0F0, 0x80132D6C}, {1, 0xF0F0F0F0, 0x80132D6C}, {2, 0xE0E0E0E0, 0x80132D6C + 2048},
                 {15, 0x80808080, 0x80132D6C + 7 * 2048}, {-2, 0xFFFFFFFF, 0x80132D6C + (0xFEu << 10)}};
    for (const Case& c : cases) {
        write_u8(flash + 12, static_cast<uint8_t>(c.frame));
        set_args({dl, flash});
        call(&ovl0_func_801286E8);
        const std::string at = std::to_string(c.frame);
        EXPECT_EQ(result_u32(), dl + 8 * (6 + 13 + 3)) << at;
        EXPECT_EQ(read_u32(dl), 0xE7000000u) << at;
        EXPECT_EQ(read_u32(dl + 12), 0x801325F8u) << at;
        EXPECT_EQ(read_u32(dl + 16), 0xE2001D00u) << at;
        EXPECT_EQ(read_u32(dl + 20), 4u) << at;
        EXPECT_EQ(read_u32(dl + 24), 0xEE000000u) << at;
        EXPECT_EQ(read_u32(dl + 28), 130u << 16) << at; // 1000 / 8 + 5
        EXPECT_EQ(read_u32(dl + 44), c.colour) << at;
        EXPECT_EQ(read_u32(dl + 48), 0xFD100000u) << at;
        EXPECT_EQ(read_u32(dl + 52), 0x00132D4Cu) << at;
        EXPECT_EQ(read_u32(dl + 48 + 6 * 8 + 4), c.image) << at;
        // 64 pixels centred on (160, 120), step 1024 / 1.0.
        const uint32_t r = dl + 48 + 13 * 8;
        EXPECT_EQ(read_u32(r), 0xE4000000u | (4u * 192) << 12 | (4u * 152)) << at;
        EXPECT_EQ(read_u32(r + 4), (4u * 128) << 12 | (4u * 88)) << at;
        EXPECT_EQ(read_u32(r + 12), 0u) << at;
        EXPECT_EQ(read_u32(r + 20), 1024u << 16 | 1024u) << at;
    }
}

TEST_F(FlashAndBlastTest, BlastModelPlacesAndAdvances) {
    constexpr uint32_t frame = 0x80057C78, view = 0x800A3F88, pos = 0x80250000;
    write_u32(0x800A4748 + 0x20, frame);
    write_u32(frame + 0x60, 0x80280000);
    write_f32(view, 10.0f);
    write_f32(view + 4, -20.0f);
    write_f32(view + 8, 30.0f);
    write_f32(0x801327EC, 0.75f);
    write_f32(0x80110DC4, 0.25f);
    write_f32(0x80110DC8, 100.0f);
    write_f32(0x80110DCC, 2.0f);
    write_f32(0x801327E8, 0.1f);
    write_f32(0x801327F0, 0.2f);
    write_f32(0x801327F4, 0.3f);
    write_f32(0x801327E0, 0.125f);
    write_f32(0x801327E4, 0.5f);
    write_f32(0x8013288C, 1.0f);
    write_f32(0x80110DD0, 0.25f);
    write_f32(0x80132890, 3.0f);
    write_u32(0x80223510, 0x80400000);
    write_f32(pos, 1.0f);
    write_f32(pos + 4, 2.0f);
    write_f32(pos + 8, 3.0f);
    ScopedFunctionReplacement h{&func_8002C2F8, fake_header};
    ScopedFunctionReplacement p{&func_80049C98, fake_place};
    set_args({dl, pos, bits(1.5f)});
    call(&ovl0_func_80128B90);
    EXPECT_EQ(read_u32(dl + 4), 0x801325F8u);
    const uint32_t b = dl + 8 + 16; // after the header
    EXPECT_EQ(read_u32(b), 0xFA000000u);
    EXPECT_EQ(read_u32(b + 4), 0x32323232u); // trunc(0.5 x 100) = 50
    EXPECT_EQ(read_u32(b + 8), 0xDA380005u);
    EXPECT_EQ(read_u32(b + 12), 0x00280000u);
    EXPECT_EQ(read_u32(b + 16), 0xDA380003u);
    EXPECT_EQ(read_u32(b + 20), 0x00280040u);
    EXPECT_EQ(read_u32(b + 24), 0xDE000000u);
    EXPECT_EQ(read_u32(b + 28), 0x80400000u);
    EXPECT_EQ(result_u32(), b + 32);
    EXPECT_EQ(read_u32(frame + 0x60), 0x80280080u);
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0], (std::vector<uint32_t>{0x80280000, 0, 0, 0, bits(2.0f), bits(-10.0f), bits(20.0f),
                                                    bits(-30.0f)}));
    EXPECT_EQ(placements[1], (std::vector<uint32_t>{0x80280040, bits(0.1f), bits(0.2f), bits(0.3f), bits(0.75f),
                                                    bits(1.0f), bits(2.0f), bits(3.0f)}));
    EXPECT_F32_BITS(read_f32(0x801327EC), 0.75f + 0.125f);
    EXPECT_F32_BITS(read_f32(0x801327F0), 0.2f + 0.5f);
    EXPECT_F32_BITS(read_f32(0x8013288C), 1.25f);
    EXPECT_F32_BITS(read_f32(0x80132890), 4.5f);
    EXPECT_F32_BITS(read_f32(0x801327E8), 0.1f);
}
