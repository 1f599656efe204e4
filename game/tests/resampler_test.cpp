#include <bit>
#include <string>
#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

std::vector<std::string> g_src;
constexpr uint32_t src_pull = 0x80F00300, src_param = 0x80F00310;

// A loader stand-in: logs the request and leaves its samples 10 bytes further on.
void fake_pull(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pos = static_cast<uint32_t>(ctx->r[vesk::reg::a1]), n = static_cast<uint32_t>(ctx->r[vesk::reg::a2]);
    const uint32_t slot = vesk::gc::arg_u32(rdram, ctx, 4);
    g_src.push_back("pull " + std::to_string(n) + " from " + std::to_string(ld_s16(rdram, pos)));
    st_s16(rdram, pos, static_cast<int16_t>(ld_s16(rdram, pos) + 10));
    st_u32(rdram, slot, 0xEE000000u | n);
    st_u32(rdram, slot + 4, 0);
    ret_u32(ctx, slot + 8);
}
void fake_param(uint8_t*, CpuContext* ctx) {
    g_src.push_back("param " + std::to_string(ctx->r[vesk::reg::a1]) + " " + std::to_string(static_cast<uint32_t>(ctx->r[vesk::reg::a2])));
    ret_u32(ctx, 0);
}

class ResamplerTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t R = 0x80110000, heap = 0x80110100, src = 0x80110200, pos = 0x80110300, buf = 0x80120000;
    void SetUp() override {
        vesk::add_function_address(src_pull, fake_pull);
        vesk::add_function_address(src_param, fake_param);
        g_src.clear();
        write_f64(0x80029180, 1.99996);
        vesk::gc::call(rdram, &ctx, func_80040000, {heap, 0x80200000u, 0x1000u});
        vesk::gc::call(rdram, &ctx, func_80045944, {R, heap});
        write_u32(src + AudioFilter::pull, src_pull);
        write_u32(src + AudioFilter::param, src_param);
        vesk::gc::call(rdram, &ctx, func_8004771C, {R, 1u, src});
        write_u16(pos, 0x40);
    }
    uint32_t pull(uint32_t n) { return vesk::gc::call_u32(rdram, &ctx, func_80047530, {R, pos, n, 0u, buf}); }
    void param(uint32_t op, uint32_t v) { vesk::gc::call(rdram, &ctx, func_8004771C, {R, op, v}); }
};

TEST_F(ResamplerTest, MadeAtUnityRatioWaitingForTheFirstResample) {
    EXPECT_EQ(read_u32(R + AudioFilter::kind), 1u);
    EXPECT_EQ(read_u32(R + AudioFilter::pull), 0x80047530u);
    EXPECT_EQ(read_u32(R + AudioFilter::param), 0x8004771Cu);
    EXPECT_EQ(read_u32(R + 0x14), 0x80200000u);
    EXPECT_EQ(read_u32(R + 0x18), 0x3F800000u);
    EXPECT_EQ(read_u32(R + 0x24), 1u);
}

TEST_F(ResamplerTest, RatioOneAndAHalfWithHalfASampleCarried) {
    param(7, 0x3FC00000); // 1.5
    write_f32(R + 0x20, 0.5f);
    EXPECT_EQ(pull(160), buf + 24);
    EXPECT_EQ(g_src, (std::vector<std::string>{"pull 240 from 320"}));
    const uint32_t want[] = {0xEE0000F0, 0, 0x0800014A, 0x00400140, 0x0501C000, 0x00200000};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u32(buf + 4 * i), want[i]) << i;
    EXPECT_F32_BITS(read_f32(R + 0x20), 0.5f);
    EXPECT_EQ(read_u32(R + 0x24), 0u);
    pull(160);
    EXPECT_EQ(read_u32(buf + 16), 0x0500C000u); // not first any more
    EXPECT_EQ(g_src.back(), "pull 240 from 320"); // 240 + 0.5 again
    EXPECT_F32_BITS(read_f32(R + 0x20), 0.5f);
}

TEST_F(ResamplerTest, RatiosAreLimitedAndQuantised) {
    struct Row {
        uint32_t bits, increment, stored;
        uint32_t input;
    };
    for (const Row& r : {Row{0x3F800000, 0x8000, 0x3F800000, 160}, Row{0x40400000, 0xFFFE, 0x3FFFFE00, 319},
                         Row{0x3F000001, 0x4000, 0x3F000000, 80}}) {
        write_f32(R + 0x20, 0.0f);
        param(7, r.bits);
        g_src.clear();
        pull(160);
        EXPECT_EQ(read_u32(buf + 16) & 0xFFFF, r.increment) << std::hex << r.bits;
        EXPECT_EQ(read_u32(R + 0x18), r.stored) << std::hex << r.bits;
        EXPECT_EQ(g_src[0], "pull " + std::to_string(r.input) + " from 320");
    }
}

TEST_F(ResamplerTest, UnityPassesSamplesThrough) {
    param(8, 0);
    EXPECT_EQ(pull(100), buf + 16);
    EXPECT_EQ(g_src, (std::vector<std::string>{"pull 100 from 320"}));
    EXPECT_EQ(read_u32(buf + 8), 0x0A00014Au);
    EXPECT_EQ(read_u32(buf + 12), 0x004000C8u);
    EXPECT_EQ(pull(0), buf); // nothing for no samples
    EXPECT_EQ(g_src.size(), 1u);
}

TEST_F(ResamplerTest, ParametersItDoesNotHandleGoToTheLoader) {
    param(8, 0);
    write_u32(R + 0x24, 0);
    param(9, 0);
    EXPECT_EQ(read_u32(R + 0x30), 1u);
    param(4, 0);
    EXPECT_EQ(read_u32(R + 0x1C), 0u);
    EXPECT_EQ(read_u32(R + 0x24), 1u);
    EXPECT_EQ(read_u32(R + 0x30), 0u);
    param(5, 0x80300000);
    param(14, 7);
    EXPECT_EQ(g_src, (std::vector<std::string>{"param 9 0", "param 4 0", "param 5 2150629376", "param 14 7"}));
}

} // namespace
