#include "engine_fakes.h"
#include "records/frontend.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EngineFakes;
using Calls = std::vector<std::string>;

namespace {

constexpr uint32_t dl0 = 0x80300000, frame_record = 0x80057C78, matrices = 0x80310000;
uint32_t bits(float f) { return vesk::f32_to_bits(f); }

class PanelsTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.record(&ovl0_func_80112B34, "spin", 0);
        fakes.record(&func_8002B8FC, "camera", 2);
        fakes.replace(&func_8002C2F8, [](uint8_t*, CpuContext* ctx) {
            EngineFakes::current().log(call_text("header", {reg_u32(ctx, a0), reg_u32(ctx, a1)}));
            ret_u32(ctx, reg_u32(ctx, a0) + 0x28);
        });
        fakes.record(&ovl0_func_80113BA8, "place", 1);
        fakes.replace(&func_800498F0, [](uint8_t* m, CpuContext* ctx) {
            vesk::st_u16(m, reg_u32(ctx, a1), 0x1234);
            EngineFakes::current().log(call_text("persp", {reg_u32(ctx, a0), reg_u32(ctx, a2), reg_u32(ctx, a3),
                                                           vesk::gc::arg_u32(m, ctx, 4), vesk::gc::arg_u32(m, ctx, 5),
                                                           vesk::gc::arg_u32(m, ctx, 6)}));
        });
        fakes.replace(&func_8002D154, [](uint8_t* m, CpuContext* ctx) {
            std::string s = "lookat";
            for (int i = 0; i < 11; ++i) s += " " + std::to_string(vesk::gc::arg_u32(m, ctx, i));
            EngineFakes::current().log(s);
        });
        fakes.replace(&func_80049C98, [](uint8_t* m, CpuContext* ctx) {
            std::string s = "position";
            for (int i = 0; i < 8; ++i) s += " " + std::to_string(vesk::gc::arg_u32(m, ctx, i));
            EngineFakes::current().log(s);
        });
        write_u32(0x800A4768, frame_record);
        write_u32(frame_record + 0x60, matrices);
        write_f32(0x8012E1C4, 10.0f);
        write_f32(0x800A3F88 + 8, 10.5f);
        write_f32(0x80110694, 1.0f);
        write_f32(0x80110698, -40.0f);
        write_f32(0x8011069C, 40.0f);
        write_f32(0x8012D16C, 0.5f);
        write_f32(0x8012D148, 3.0f);
        write_f32(0x8012D150, -7.0f);
        write_f32(0x8012D14C, 2.0f);
        write_f32(0x8012D140, 0.75f);
        write_f32(0x801106C8, 90.0f);
        write_u16(MenuState::page, 6);
        for (uint32_t i = 0; i < 40; ++i) write_u32(MenuModelEntry::of(i) + 4, 0x80140000 + 0x100 * i);
    }
    uint32_t run() {
        fakes.clear_calls();
        set_args({dl0});
        call(&ovl0_func_80112C20);
        return result_u32();
    }
    EngineFakes fakes;
};

} // namespace

TEST_F(PanelsTest, CameraAwayDrawsNothing) {
    write_f32(0x800A3F88 + 8, 11.5f);
    EXPECT_EQ(run(), dl0);
    EXPECT_EQ(fakes.calls(), Calls{});
    EXPECT_EQ(read_u32(frame_record + 0x60), matrices);
}

TEST_F(PanelsTest, NoItemsDrawsTheCameraOnly) {
    uint32_t end = run();
    // DE, view header (0x28), seven commands.
    EXPECT_EQ(end, dl0 + 8 + 0x28 + 7 * 8);
    EXPECT_EQ(read_u32(dl0 + 4), 0x80131C58u);
    uint32_t c = dl0 + 8 + 0x28;
    const uint32_t want[14] = {0xDC08000A, 0x80222890, 0xDC08030A, 0x802228A0, 0xDB0E0000, 0x1234,
                               0xDA380007, matrices + 0x40, 0xDA380005, matrices, 0xDE000000, 0x80131B98,
                               0xDE000000, 0x80131BE8};
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(read_u32(c + 4 * i), want[i]) << i;
    EXPECT_EQ(read_u32(frame_record + 0x60), matrices + 0x1C0);
    EXPECT_EQ(fakes.calls({"spin", "camera", "header"}),
              (Calls{"spin", call_text("camera", {0x800A4178, 0}), call_text("header", {dl0 + 8, 0x800A4178})}));
}

TEST_F(PanelsTest, TwoItemsSelectedSpinsOthersFlat) {
    uint32_t p = MenuPage::of(6);
    write_u16(p + MenuPage::item_count, 2);
    write_u16(p + MenuPage::models, 5);
    write_u16(p + MenuPage::models + 2, 9);
    write_u8(MenuState::cursor, 1);
    write_u16(MenuModelEntry::of(0) + 2, 33);
    write_u16(MenuModelEntry::of(1) + 2, 45);
    uint32_t end = run();
    uint32_t c = dl0 + 8 + 0x28 + 7 * 8;
    EXPECT_EQ(end, c + 2 * 9 * 8);
    EXPECT_EQ(read_u16(MenuModelEntry::of(0) + 2), 0);
    EXPECT_EQ(read_u16(MenuModelEntry::of(1) + 2), 45);
    EXPECT_EQ(read_u32(0x8012D154), bits(-40.0f));
    EXPECT_EQ(read_u32(0x8012D158), bits(40.0f));
    const float scale = 2.0f * 0.75f;
    auto pos = [&](uint32_t k, float angle, float x) {
        return "position " + std::to_string(matrices + 0xC0 + 0x40 * k) + " " + std::to_string(bits(90.0f)) + " " +
               std::to_string(bits(angle)) + " 0 " + std::to_string(bits(scale)) + " " +
               std::to_string(bits(x * 0.5f)) + " " + std::to_string(bits(3.0f)) + " " +
               std::to_string(bits(-7.0f));
    };
    EXPECT_EQ(fakes.calls({"position"}), (Calls{pos(0, 0.0f, -40.0f), pos(1, 45.0f, 40.0f)}));
    const uint32_t texture[2] = {0x8012FB70, 0x80130B70}, model[2] = {0x80140500, 0x80140900};
    for (uint32_t k = 0; k < 2; ++k) {
        uint32_t a = c + 72 * k;
        EXPECT_EQ(read_u32(a), 0xDA380003u);
        EXPECT_EQ(read_u32(a + 4), matrices + 0xC0 + 0x40 * k);
        EXPECT_EQ(read_u32(a + 12), texture[k]);
        EXPECT_EQ(read_u32(a + 16 + 4), 0x07014050u);
        EXPECT_EQ(read_u32(a + 64), 0xDE000000u);
        EXPECT_EQ(read_u32(a + 68), model[k]);
    }
}

TEST_F(PanelsTest, ItemWithoutModelIsSkipped) {
    uint32_t p = MenuPage::of(6);
    write_u16(p + MenuPage::item_count, 1);
    write_u16(p + MenuPage::models, 0xFFFF);
    write_f32(0x8012D154, 99.0f);
    uint32_t end = run();
    EXPECT_EQ(end, dl0 + 8 + 0x28 + 7 * 8);
    EXPECT_EQ(read_u32(0x8012D154), 0u); // one item sits at x 0
    EXPECT_EQ(fakes.calls({"position"}), Calls{});
}
