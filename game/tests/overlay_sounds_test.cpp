#include <vector>

#include "nav_fixture.h"
#include "records/overlay.h"

using nav_test::ScopedFunctionReplacement;
using vesk::gc::reg_u32;

namespace {

constexpr uint32_t obj = 0x80460000, view = 0x80461000;

struct Started {
    std::vector<uint32_t> args, record;
};
std::vector<Started> g_started;

void fake_pan(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_u16(rdram, reg_u32(ctx, vesk::reg::a1), static_cast<uint16_t>(-77));
    vesk::st_u16(rdram, reg_u32(ctx, vesk::reg::a1) + 2, 1234);
}
std::vector<uint32_t> record_at(uint8_t* rdram, uint32_t r) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 20; i += 4) v.push_back(vesk::ld_u32(rdram, r + i));
    return v;
}
void fake_start(uint8_t* rdram, CpuContext* ctx) {
    g_started.push_back({{reg_u32(ctx, vesk::reg::a0), reg_u32(ctx, vesk::reg::a1), reg_u32(ctx, vesk::reg::a2), reg_u32(ctx, vesk::reg::a3)},
                         record_at(rdram, vesk::gc::arg_u32(rdram, ctx, 4))});
    vesk::gc::set_reg(ctx, vesk::reg::v0, 9);
}
void fake_update(uint8_t* rdram, CpuContext* ctx) {
    g_started.push_back({{reg_u32(ctx, vesk::reg::a0)}, record_at(rdram, reg_u32(ctx, vesk::reg::a1))});
}

class SoundsTest : public nav_test::HeapTest {
protected:
    SoundsTest() {
        g_started.clear();
        write_u32(ingame::main_display, view);
        vesk::st_vec3(rdram, view, {1.0f, 2.0f, 3.0f});
        write_u32(0x8006B1DC, 100);
        // A pattern under the stack shows which bytes the routine writes.
        const uint32_t sp = static_cast<uint32_t>(ctx.r[vesk::reg::sp]);
        for (uint32_t a = sp - 0x400; a < sp; a += 4) write_u32(a, 0xABABABAB);
    }
    ScopedFunctionReplacement pan{func_800364A8, fake_pan}, start{func_800354CC, fake_start}, update{func_80036D08, fake_update};
    int32_t play(float x, float y, float z) {
        vesk::st_vec3(rdram, obj + 0x80, {x, y, z});
        set_args({obj, 5, 6, 0x41, 0x80490000, 0x1111, 0x2222});
        call(ovl1_func_801AF48C);
        return result_s32();
    }
};

TEST_F(SoundsTest, CutOff) {
    EXPECT_EQ(play(61.0f, 2.0f, 83.0f), 9); // 60, 0, 80 from the view: exactly 100
    ASSERT_EQ(g_started.size(), 1u);
    EXPECT_EQ(g_started[0].args, (std::vector<uint32_t>{5, 6, 0x41, 0x80490000}));
    EXPECT_EQ(g_started[0].record, (std::vector<uint32_t>{0x01ABABAB, 100, 0xFFFFFFB3, 0x1111, 0x2222}));
    EXPECT_EQ(play(1.0f, 2.0f, 104.0f), -1);
    EXPECT_EQ(g_started.size(), 1u);
}

TEST_F(SoundsTest, FourPlayerModePlaysAtFifty) {
    write_u8(0x800B93A8, 4);
    EXPECT_EQ(play(11.0f, 2.0f, 3.0f), 9);
    EXPECT_EQ(g_started.back().record[1], 50u);
    EXPECT_EQ(play(1.0f, 2.0f, 104.0f), -1);
    EXPECT_EQ(g_started.size(), 1u);
}

TEST_F(SoundsTest, RefreshNeverSilences) {
    vesk::st_vec3(rdram, obj + 0x80, {1.0f, 2.0f, 5003.0f});
    set_args({obj, 7, 0x3333, 0x4444});
    call(ovl1_func_801AF5D8);
    ASSERT_EQ(g_started.size(), 1u);
    EXPECT_EQ(g_started[0].args, (std::vector<uint32_t>{7}));
    EXPECT_EQ(g_started[0].record, (std::vector<uint32_t>{0x01ABABAB, 5000, 0xFFFFFFB3, 0x3333, 0x4444}));
}

TEST_F(SoundsTest, NullObject) {
    set_args({0, 5, 6, 7, 0, 0, 0});
    call(ovl1_func_801AF48C);
    EXPECT_EQ(result_s32(), 0);
    set_args({0, 5, 6, 7});
    call(ovl1_func_801AF5D8);
    EXPECT_TRUE(g_started.empty());
}

} // namespace
