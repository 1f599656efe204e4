// HUD debug routines: the text cursor, the projections of the line and the
// circle, and the empty functions; and the HUD colour word to the draw colour.
#include <string>

#include "hud_harness.h"

namespace {

using hud_test::Harness;
using vesk::test::EngineFakes;

constexpr uint32_t camera = 0x80410000, camera_vtable = 0x80410100, project_at = 0x807F0000;

int32_t g_height;
void fake_text(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    std::string s = "text";
    for (int i = 0; i < 9; ++i) s += " " + std::to_string(arg_s32(rdram, ctx, i));
    EngineFakes::current().log(s);
    vesk::st_s32(rdram, arg_u32(rdram, ctx, 4), g_height);
}
// Projects to (x, z) truncated.
void fake_project(uint8_t* rdram, CpuContext* ctx) {
    using namespace vesk::gc;
    EngineFakes::current().log("project " + std::to_string(reg_u32(ctx, vesk::reg::a0)));
    vesk::st_s32(rdram, reg_u32(ctx, vesk::reg::a3), static_cast<int32_t>(reg_f32_bits(ctx, vesk::reg::a1)));
    vesk::st_s32(rdram, arg_u32(rdram, ctx, 4), static_cast<int32_t>(reg_f32_bits(ctx, vesk::reg::a2)));
}

class HudDebugTest : public Harness {
protected:
    HudDebugTest() {
        fakes.rdram = rdram;
        fakes.replace(ovl1_func_801AFC60, fake_text);
        fakes.record(ovl1_func_8012AED8, "line", 7);
        fakes.record(ovl1_func_8012AF08, "circle", 7);
        fakes.record(func_800341B4, "rgba", 4);
        vesk::add_function_address(project_at, fake_project);
        write_u32(camera_vtable + 0x48, 0x00080000); // adjustment 8
        write_u32(camera_vtable + 0x4C, project_at);
        write_u32(hud::draw_context, 0x1234);
    }
    void point(uint32_t at, float x, float y, float z) {
        write_f32(at, x);
        write_f32(at + 4, y);
        write_f32(at + 8, z);
    }
    EngineFakes fakes;
};

TEST_F(HudDebugTest, TextLinesMoveTheCursorBelowTheReportedHeight) {
    set_args({0x80430000});
    call(ovl1_func_80163080); // a registry for the set-up's broadcast
    write_u32(0x80430000 + HudElement::vtable, recording_vtable(0x807D0000));
    fakes.record(ovl1_func_801278B8, "on create", 1);
    fakes.record(ovl1_func_801278E4, "on remove", 1);
    write_u32(hud::font_source, 77);
    call(ovl1_func_80164414);
    EXPECT_EQ(read_u32(hud::debug_x), 20u);
    EXPECT_EQ(read_u32(hud::debug_y), 20u);
    g_height = 31;
    set_args({500, 6, 7});
    call(ovl1_func_801642BC);
    EXPECT_EQ(read_u32(hud::debug_y), 33u);
    g_height = 44;
    set_args({501, 8, 9});
    call(ovl1_func_801642BC);
    EXPECT_EQ(read_u32(hud::debug_y), 46u);
    const auto c = fakes.calls({"text"});
    ASSERT_EQ(c.size(), 2u);
    // Context, x, y, two out words in the caller's frame, text, font, the two further words.
    const std::string first = c[0];
    EXPECT_EQ(first.substr(0, 16), "text 4660 20 20 ");
    EXPECT_NE(first.find(" 500 77 6 7"), std::string::npos) << first;
    EXPECT_NE(c[1].find("text 4660 20 33 "), std::string::npos) << c[1];
    EXPECT_NE(c[1].find(" 501 77 8 9"), std::string::npos) << c[1];
    set_args({3, 4});
    call(ovl1_func_80164324);
    EXPECT_EQ(read_u32(hud::debug_x), 3u);
    EXPECT_EQ(read_u32(hud::debug_y), 4u);
}

TEST_F(HudDebugTest, TheVariadicFunctionOnlySpillsTwoWords) {
    const uint32_t sp = stack_top - 0x100;
    ctx.r[vesk::reg::sp] = sp;
    set_args({1, 2, 3, 4});
    call(ovl1_func_80164338);
    EXPECT_EQ(read_u32(sp + 8), 3u);
    EXPECT_EQ(read_u32(sp + 0xC), 4u);
    EXPECT_EQ(read_u32(sp), 0u);
    EXPECT_EQ(read_u32(sp + 4), 0u);
}

// Without the debug camera object the line and the circle do nothing.
TEST_F(HudDebugTest, LineAndCircleWithoutACameraDoNothing) {
    point(0x80420000, 1, 2, 3);
    point(0x80420010, 4, 5, 6);
    set_args({0x80420000, 0x80420010, 0xFF});
    call(ovl1_func_80164208);
    set_args({0x80420000, vesk::f32_to_bits(2.0f), 0xFF});
    call(ovl1_func_80164100);
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(HudDebugTest, LineAndCircleProjectThroughTheCamera) {
    write_u32(hud::debug_camera, camera);
    write_u32(camera + 4, camera_vtable);
    point(0x80420000, 10.5f, 2, 30.25f);
    point(0x80420010, 40.75f, 5, 60.5f);
    set_args({0x80420000, 0x80420010, 0xABC});
    call(ovl1_func_80164208);
    const std::string p = "project " + std::to_string(camera + 8);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{p, p, "line 1234 a 1e 28 3c abc 0"}));
    fakes.clear_calls();
    set_args({0x80420000, vesk::f32_to_bits(5.0f), 0xDEF});
    call(ovl1_func_80164100);
    // The edge point (10.5 + 5) projects to 15: a radius of 5 on the screen.
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{p, p, "circle 1234 a 1e 5 18 def 0"}));
}

TEST_F(HudDebugTest, TheEmptyFunctionsDoNothing) {
    const uint32_t addresses[] = {0x80164344, 0x8016434C, 0x80164354, 0x8016435C, 0x801644B8, 0x801644CC,
                                  0x801644D4, 0x801644DC, 0x801644E4, 0x801644EC, 0x801644F4, 0x801644FC};
    for (uint32_t a : addresses) {
        const FuncEntry* f = hud_test::section_function(a);
        ASSERT_NE(f, nullptr) << std::hex << a;
        if (a != 0x801644FC) {
            EXPECT_EQ(f->rom_size, 8u) << std::hex << a;
        }
        EXPECT_TRUE(hud_test::leaves_registers(rdram, ctx, f->func, stack_top - 0x100)) << std::hex << a;
    }
    EXPECT_TRUE(hud_test::leaves_registers(rdram, ctx, ovl1_func_8016440C, stack_top - 0x100));
}

TEST_F(HudDebugTest, AHudColourWordBecomesAnOpaqueDrawColour) {
    set_args({0xAB123456});
    call(ovl1_func_801BBCD0);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{"rgba 12 34 56 ff"});
}

} // namespace
