#include <cmath>
#include <string>
#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

std::vector<std::string> g_src;
constexpr uint32_t src_pull = 0x80F00500, src_param = 0x80F00510;

// A resampler stand-in: logs and writes one marker command per pull.
void fake_pull(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = static_cast<uint32_t>(ctx->r[vesk::reg::a2]), slot = vesk::gc::arg_u32(rdram, ctx, 4);
    g_src.push_back("pull " + std::to_string(n) + " at " + std::to_string(ld_s16(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::a1]))));
    st_u32(rdram, slot, 0xEE000000u | n);
    st_u32(rdram, slot + 4, 0);
    ret_u32(ctx, slot + 8);
}
void fake_param(uint8_t*, CpuContext* ctx) {
    g_src.push_back("param " + std::to_string(ctx->r[vesk::reg::a1]) + " " + std::to_string(static_cast<uint32_t>(ctx->r[vesk::reg::a2])));
    ret_u32(ctx, 0);
}

class EnvelopeMixerTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t E = 0x80110000, heap = 0x80110100, src = 0x80110200, S = 0x80110300, ups = 0x80111000,
                              buf = 0x80120000, gains = 0x8006C2E0;
    void SetUp() override {
        vesk::add_function_address(src_pull, fake_pull);
        vesk::add_function_address(src_param, fake_param);
        vesk::add_function_address(0x80046BF0, func_80046BF0);
        g_src.clear();
        // ramp constants K0-K9 and the log table (game data)
        const double k[10] = {1.0, 8.0, 1.0, 0.5, 0.5, 16.0, 0.125, 1.0, 1.0, 65536.0};
        for (uint32_t i = 0; i < 10; ++i) write_f64(0x80029130 + 8 * i, k[i]);
        for (uint32_t i = 0; i < 8; ++i) write_f64(0x800290F0 + 8 * i, std::log2((8.0 + i) / 16.0));
        for (uint32_t i = 0; i < 128; ++i) write_u16(gains + 2 * i, static_cast<uint16_t>(0x7FFF - 200 * i));
        write_u32(Synth::current, S);
        write_u32(S + Synth::update_pool, 0);
        vesk::gc::call(rdram, &ctx, func_80040000, {heap, 0x80200000u, 0x1000u});
        vesk::gc::call(rdram, &ctx, func_800457DC, {E, heap});
        write_u32(src + AudioFilter::pull, src_pull);
        write_u32(src + AudioFilter::param, src_param);
        param(1, src);
        param(9, 0); // start
        g_src.clear();
    }
    void param(uint32_t op, uint32_t v) { vesk::gc::call(rdram, &ctx, func_80046BF0, {E, op, v}); }
    uint32_t update(uint32_t i, int32_t time, uint32_t op, uint32_t data, int32_t more = 0) {
        const uint32_t u = ups + 28 * i;
        write_u32(u + ParamUpdate::next, 0);
        write_u32(u + ParamUpdate::time, static_cast<uint32_t>(time));
        write_u16(u + ParamUpdate::op, static_cast<uint16_t>(op));
        write_u32(u + ParamUpdate::data, data);
        write_u32(u + ParamUpdate::more, static_cast<uint32_t>(more));
        param(3, u);
        return u;
    }
    uint32_t pull(uint32_t n, uint32_t clock) {
        return vesk::gc::call_u32(rdram, &ctx, func_800466F0, {E, 0x80110400u, n, clock, buf});
    }
    int16_t s16(uint32_t off) { return static_cast<int16_t>(read_u16(E + off)); }
};

TEST_F(EnvelopeMixerTest, SetVolumeSquaresTheLevel) {
    struct Row {
        uint32_t data;
        int16_t volume;
    };
    for (Row r : {Row{0x7FFF, 32766}, Row{0xFFFFFFFF, 0}, Row{0x4000, 8192}}) {
        update(0, 0, filter_op::set_volume, r.data, 96);
        pull(160, 0);
        EXPECT_EQ(s16(0x1A), r.volume) << r.data;
        EXPECT_EQ(read_u32(E + 0x34), 96u);
        EXPECT_EQ(read_u32(E + 0x3C), 0u); // consumed and given back
        EXPECT_EQ(read_u32(S + Synth::update_pool), ups);
    }
}

TEST_F(EnvelopeMixerTest, UpdateDueAtTheEndOfThePassIsAppliedOneLaterWaits) {
    update(0, 1000 + 160, filter_op::set_pan, 64);
    pull(160, 1000);
    EXPECT_EQ(s16(0x18), 64);
    EXPECT_EQ(g_src, (std::vector<std::string>{"pull 160 at 0"}));
    g_src.clear();
    write_u32(S + Synth::update_pool, 0);
    update(0, 2000 + 161, filter_op::set_pan, 10);
    pull(160, 2000);
    EXPECT_EQ(s16(0x18), 64);
    EXPECT_EQ(read_u32(E + 0x3C), ups);
    EXPECT_EQ(read_u32(E + 0x40), ups);
    EXPECT_EQ(g_src, (std::vector<std::string>{"pull 160 at 0"}));
}

TEST_F(EnvelopeMixerTest, SubFramesSplitAtUpdatesAndTheFirstMixWritesTheVolumes) {
    update(0, 40, filter_op::set_pan, 64);
    update(1, 40, filter_op::set_effect_mix, 0); // same time: no commands of its own
    const uint32_t end = pull(160, 0);
    EXPECT_EQ(g_src, (std::vector<std::string>{"pull 40 at 0", "pull 120 at 80"}));
    // first sub-frame: the volumes of a start; second: after two changes, new mix again
    std::vector<uint32_t> w;
    for (uint32_t a = buf; a < end; a += 4) w.push_back(read_u32(a));
    ASSERT_EQ(w.size(), 2u * 2 * 9);
    EXPECT_EQ(w[2], 0x08000000u);
    EXPECT_EQ(w[3], 0x04400050u);
    EXPECT_EQ(w[4], 0x08080580u);
    EXPECT_EQ(w[5], 0x06C00800u);
    EXPECT_EQ(w[6] & 0xFFFF0000u, 0x09060000u);
    EXPECT_EQ(w[14], 0x09080000u); // dry 0 and wet 0 at creation
    EXPECT_EQ(w[16], 0x03090000u);
    EXPECT_EQ(w[17], 0x00200000u);
    EXPECT_EQ(w[18], 0xEE000078u);
    EXPECT_EQ(w[20], 0x08000050u); // the voice's samples follow on
    EXPECT_EQ(w[21], ((0x440u + 80) << 16) | 240u);
    EXPECT_EQ(w[22], 0x08080000u | (0x580u + 80));
    EXPECT_EQ(w[23], ((0x6C0u + 80) << 16) | (0x800u + 80));
    // pan 64 with volume 1: targets (1 x gain) >> 15 = 0, ramp over 0 samples
    EXPECT_EQ(s16(0x20), static_cast<int16_t>(0x7FFF));
    EXPECT_EQ(s16(0x22), static_cast<int16_t>(0x7FFF - 200 * 127));
    EXPECT_EQ(w[32], 0x09080000u | 0x7FFF);
    EXPECT_EQ(w[34], 0x03090000u);
}

TEST_F(EnvelopeMixerTest, ZeroLengthRampJumpsToTheTarget) {
    const uint32_t frac = 0x80110500;
    struct Row {
        double v, g;
        uint32_t rate, fraction;
    };
    for (Row r : {Row{100, 200, 0x7FFF, 0xFFFF}, Row{200, 200, 0x7FFF, 0xFFFF}, Row{200, 100, 0, 0}}) {
        write_u16(frac, 0x1234);
        const uint32_t got = vesk::gc::call_u32(rdram, &ctx, func_8004709C, {r.v, r.g, 0u, frac});
        EXPECT_EQ(got, r.rate) << r.v << " " << r.g;
        EXPECT_EQ(read_u16(frac), r.fraction);
    }
}

TEST_F(EnvelopeMixerTest, VolumeAfterRaisesTheRateToTheEighths) {
    struct Row {
        uint32_t n;
        int32_t rate;
        uint32_t fraction;
    };
    for (Row r : {Row{7, 3, 0x8000}, Row{8, 1, 0x8000}, Row{16, 2, 0}, Row{40, 0, 0xF000}, Row{100, 1, 0x0100}}) {
        const float u = 1000.0f;
        const float got = vesk::gc::call_f32(rdram, &ctx, func_8004731C,
                                             {u, r.n, static_cast<uint32_t>(r.rate), r.fraction});
        // reference: the same single-precision repeated squaring
        int32_t k = static_cast<int32_t>(r.n) >> 3;
        float want = u;
        if (k != 0) {
            float m = (static_cast<float>(r.rate * 65536) + static_cast<float>(r.fraction)) * (1.0f / 65536.0f);
            float a = 1.0f;
            while (true) {
                if (k & 1) a *= m;
                k >>= 1;
                if (k == 0) break;
                m *= m;
            }
            want = a * u;
        }
        EXPECT_F32_BITS(got, want);
    }
}

TEST_F(EnvelopeMixerTest, StopResetsTheChainAndIdleMixersWriteNothing) {
    update(0, 16, filter_op::stop_voice, 0);
    const uint32_t end = pull(160, 0);
    EXPECT_EQ(g_src, (std::vector<std::string>{"pull 16 at 0", "param 4 0"}));
    EXPECT_EQ(read_u32(E + 0x48), 0u);
    EXPECT_EQ(read_u32(E + 0x38), 1u);
    EXPECT_EQ(pull(160, 160), buf);
    EXPECT_NE(end, buf);
}

TEST_F(EnvelopeMixerTest, StartWithParamsSetsVolumesByRamp) {
    struct Row {
        int32_t ramp;
        int16_t left, right;
    };
    const int32_t vol = (20000 * 20000) >> 15;
    for (Row r : {Row{0, static_cast<int16_t>((vol * (0x7FFF - 200 * 32)) >> 15),
                      static_cast<int16_t>((vol * (0x7FFF - 200 * 95)) >> 15)},
                  Row{64, 1, 1}}) {
        g_src.clear();
        const uint32_t u = update(0, 0, filter_op::start_with_params, 0x3FC00000);
        write_u16(u + ParamUpdate::more, 20000);
        write_u8(u + ParamUpdate::pan, 32);
        write_u8(u + ParamUpdate::mix, 10);
        write_u32(u + ParamUpdate::ramp, static_cast<uint32_t>(r.ramp));
        write_u32(u + ParamUpdate::wave, 0x80400000);
        write_u16(u + ParamUpdate::unity, 1);
        write_u32(E + 0x48, 0);
        pull(0, 0);
        EXPECT_EQ(s16(0x1C), r.left);
        EXPECT_EQ(s16(0x1E), r.right);
        EXPECT_EQ(s16(0x1A), vol);
        EXPECT_EQ(g_src, (std::vector<std::string>{"param 8 0", "param 5 2151677952", "param 9 0",
                                                   "param 7 1069547520"}));
        write_u32(S + Synth::update_pool, 0);
    }
}

} // namespace
