#include <vector>

#include "overlay_fixture.h"

using namespace overlay_test;
using nav_test::ScopedFunctionReplacement;
using W = std::vector<uint32_t>;

namespace {

class OverlayPrimitivesTest : public OverlayTest {
protected:
    void run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
    }
    std::vector<int32_t> rect_at(uint32_t a) { return {s32(a), s32(a + 4), s32(a + 8), s32(a + 12)}; }
};

TEST_F(OverlayPrimitivesTest, ScreenScissorClampsYAndMasksX) {
    port(0, 10, 320, 230);
    run(ovl1_func_801BBB94, {static_cast<uint32_t>(-5), 0, 400, 300});
    EXPECT_EQ(main_words(), (W{0xEDFEC028, 0x00640398}));
    // Shifted: in high resolution screen units double.
    shifts(1, 1);
    port(0, 20, 640, 460);
    write_u32(frame + FrameRecord::list_c_ptr, main_list);
    run(ovl1_func_801BBB94, {10, 5, 300, 200});
    EXPECT_EQ(main_words(), (W{0xED000000u | 20u << 14 | 20u << 2, 600u << 14 | 400u << 2}));
}

TEST_F(OverlayPrimitivesTest, WholeViewportScissor) {
    port(0, 10, 320, 230);
    run(ovl1_func_801BBC54, {});
    EXPECT_EQ(main_words(), (W{0xED000028, 0x00500398}));
}

TEST_F(OverlayPrimitivesTest, FilledRectangleFromANegativeCorner) {
    run(ovl1_func_801BBD04, {static_cast<uint32_t>(-4), 8, 100, 50, 0x123456, 0x1FF});
    EXPECT_EQ(main_words(), (W{0xE7000000, 0, 0xE200001C, 0x00404240, 0xFCFFFFFF, 0xFFFDF6FB, 0xFA000000, 0x123456FF,
                               0xF61900C8, 0x00000020, 0xE7000000, 0}));
}

TEST_F(OverlayPrimitivesTest, ScreenLine) {
    run(ovl1_func_801BBE68, {10, 20, 300, 230, 0xAABBCC, 0x80});
    EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), vertices + 0x20);
    EXPECT_EQ(second_words(), (W{0x01002004, vertices, 0x08000200, 0}));
    EXPECT_EQ(read_u32(vertices), 0x000A0014u);
    EXPECT_EQ(read_u16(vertices + 4), 0);
    EXPECT_EQ(read_u32(vertices + 0xC), 0xAABBCC80u);
    EXPECT_EQ(read_u32(vertices + 0x10), (300u << 16) | 230u);
    EXPECT_EQ(read_u16(vertices + 0x14), 0);
    EXPECT_EQ(read_u32(vertices + 0x1C), 0xAABBCC80u);
}

TEST_F(OverlayPrimitivesTest, LinePrologue) {
    static std::vector<uint32_t> ortho;
    ScopedFunctionReplacement gu(func_800495F0, [](uint8_t* rdram, CpuContext* ctx) {
        ortho.clear();
        for (int i = 0; i < 8; ++i) ortho.push_back(vesk::gc::arg_u32(rdram, ctx, i));
    });
    write_f32(0x8011F540, 4.0f);
    write_f32(0x8011F544, 1.0f);
    write_f32(0x8011F548, 10.0f);
    write_f32(0x8011F54C, 2.0f);
    const uint32_t vp0 = 0x80478100;
    write_u32(0x800A3F88 + 0x18, vp0);
    for (auto [y1, bottom] : {std::pair{256, 256.0f}, {512, 256.0f}, {240, 240.0f}, {480, 240.0f}, {300, 240.0f}}) {
        write_s16(vp0 + 0x10, 2);
        write_s16(vp0 + 0x12, 3);
        write_s16(vp0 + 0x14, 320);
        write_s16(vp0 + 0x16, static_cast<int16_t>(y1));
        write_u32(frame + FrameRecord::list_b_ptr, second_list);
        call(ovl1_func_801B98F4);
        EXPECT_EQ(read_u32(DisplayState::at + DisplayState::view), 0x800A3F88u);
        const uint32_t sy1 = static_cast<uint32_t>(y1 * 4) & 0xFFF;
        EXPECT_EQ(second_words(), (W{0xD9C0F9FA, 0, 0xD9FFFFFF, 4, 0xDC080008, vp0, 0xE7000000, 0,
                                     0xED000000u | 8u << 12 | 12u, (1280u & 0xFFF) << 12 | sy1, 0xDA380007, 0x002D9620,
                                     0xDA380003, 0x0A000000, 0xE7000000, 0, 0xFCFFFFFF, 0xFFFE793C, 0xE200001C, 0x00407048}))
            << y1;
        ASSERT_EQ(ortho.size(), 8u);
        EXPECT_EQ(ortho, (W{0x802D9620, vesk::f32_to_bits(0.0f), vesk::f32_to_bits(319.0f), vesk::f32_to_bits(bottom),
                            vesk::f32_to_bits(0.0f), vesk::f32_to_bits(1.0f), vesk::f32_to_bits(10.0f),
                            vesk::f32_to_bits(2.0f)}))
            << y1;
    }
}

TEST_F(OverlayPrimitivesTest, ViewportInScreenUnitsAndSafeArea) {
    shifts(1, 1);
    port(0, 0, 640, 480);
    run(ovl1_func_801BBF10, {0x80480000});
    EXPECT_EQ(rect_at(0x80480000), (std::vector<int32_t>{0, 0, 320, 240}));
    shifts(0, 0);
    struct Case {
        std::vector<int32_t> in, out;
    };
    for (const Case& c : {Case{{0, 0, 320, 240}, {16, 16, 304, 224}}, {{0, 0, 160, 240}, {16, 16, 160, 224}},
                          {{160, 120, 310, 230}, {160, 120, 310, 230}}, {{5, 5, 311, 231}, {5, 5, 295, 215}}}) {
        for (int i = 0; i < 4; ++i) write_u32(0x80480000 + 4 * i, static_cast<uint32_t>(c.in[i]));
        run(ovl1_func_801BBF94, {0x80480000});
        EXPECT_EQ(rect_at(0x80480000), c.out);
    }
}

TEST_F(OverlayPrimitivesTest, SubListCalls) {
    call(ovl1_func_801BBFE4);
    EXPECT_EQ(main_words(), (W{0xDE000000, 0x801FCEC8}));
    call(ovl1_func_801BC588);
    EXPECT_EQ(read_u32(frame + FrameRecord::list_a_branch), top_down - 8);
    EXPECT_EQ(words(top_down - 8, top_down), (W{0xDE000000, 0x801FD078}));
}

TEST_F(OverlayPrimitivesTest, DelayLoopsReturnAtOnce) {
    const CpuContext before = ctx;
    call(ovl1_func_801BC0C8);
    set_args({1000});
    call(ovl1_func_801BC144);
    EXPECT_EQ(ctx.r[vesk::reg::a0], 1000);
    EXPECT_EQ(ctx.r[vesk::reg::sp], before.r[vesk::reg::sp]);
}

TEST_F(OverlayPrimitivesTest, WidenedOverlayScissorTakesSixteenBytes) {
    const uint32_t start = arm_wide();
    run(ovl1_func_801BBB94, {0, 0, 320, 240});
    EXPECT_EQ(read_u32(frame + FrameRecord::list_c_ptr), start + 16);
    EXPECT_EQ(read_u32(start), 0x64000005u);
    const uint32_t next = read_u32(frame + FrameRecord::list_c_ptr);
    run(ovl1_func_801BBC54, {});
    EXPECT_EQ(read_u32(frame + FrameRecord::list_c_ptr), next + 16);
    EXPECT_EQ(read_u32(next), 0x64000005u);
    // The filled rectangle keeps its size; its fill command is rewritten in place.
    const uint32_t fill = read_u32(frame + FrameRecord::list_c_ptr);
    run(ovl1_func_801BBD04, {10, 10, 20, 20, 0, 0xFF});
    EXPECT_EQ(read_u32(frame + FrameRecord::list_c_ptr), fill + 48);
    EXPECT_EQ(read_u32(fill + 32), 0x64000003u);
}

} // namespace
