#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t src_pull = 0x80F00600;
void silent_pull(uint8_t* rdram, CpuContext* ctx) { ret_u32(ctx, vesk::gc::arg_u32(rdram, ctx, 4)); }

class EffectUnitTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t X = 0x80110000, C = 0x80110100, heap = 0x80110200, preset = 0x80112000,
                              src = 0x80110300, buf = 0x80120000, area = 0x80200000;
    void SetUp() override {
        vesk::add_function_address(src_pull, silent_pull);
        vesk::gc::call(rdram, &ctx, func_80040000, {heap, area, 0x4000u});
        const int32_t words[] = {2, 400, 0, 80, 0, 0x1000, 0x2000, 0, 0, 0, 120, 200, 0, 0, 0x1000, 0, 0, 0x4000};
        for (uint32_t i = 0; i < 18; ++i) write_u32(preset + 4 * i, static_cast<uint32_t>(words[i]));
        write_u8(C + SynthConfig::effect_kind, 6);
        write_u32(C + SynthConfig::custom_preset, preset);
        write_u32(C + SynthConfig::output_rate, 44100);
        write_f64(0x80029068, 16384.0);
        write_f64(0x80029050, 8192.0);
        vesk::gc::call(rdram, &ctx, func_80045344, {X, C, heap});
        write_u32(X + AudioFilter::source, src);
        write_u32(src + AudioFilter::pull, src_pull);
        line = read_u32(X + 0x14);
    }
    std::vector<uint32_t> words(uint32_t end) {
        std::vector<uint32_t> w;
        for (uint32_t a = buf; a < end; a += 4) w.push_back(read_u32(a));
        return w;
    }
    uint32_t store(uint32_t p, uint32_t n) {
        return vesk::gc::call_u32(rdram, &ctx, func_800480E0, {X, p, 0x6C0u, n, buf});
    }
    int stores(uint32_t end) {
        int k = 0;
        for (uint32_t a = buf; a < end; a += 8) k += read_u32(a) == 0x06000000u;
        return k;
    }
    uint32_t line = 0;
};

TEST_F(EffectUnitTest, MadeFromThePreset) {
    EXPECT_EQ(read_u32(X + AudioFilter::kind), 5u);
    EXPECT_EQ(read_u32(X + 0x28), 0x80047B68u);
    EXPECT_EQ(read_u8(X + 0x24), 2u);
    EXPECT_EQ(read_u32(X + 0x1C), 400u);
    EXPECT_EQ(read_u32(X + 0x18), line);
    const uint32_t s1 = read_u32(X + 0x20) + 40;
    EXPECT_EQ(read_u32(s1 + 0x00), 120u);
    EXPECT_EQ(read_u32(s1 + 0x24), 0u); // no chorus
    const uint32_t f = read_u32(s1 + 0x20);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(read_u16(f + 0x02), 0x4000 - 0x2000);
    EXPECT_EQ(read_u16(f + 0x08 + 16), 0x2000);
    EXPECT_EQ(read_u32(f + 0x2C), 1u);
}

TEST_F(EffectUnitTest, StoreAcrossTheEndSplitsIntoTwoPieces) {
    const uint32_t end = store(line + 600, 160); // 100 samples before the end
    const uint32_t phys = line & 0x1FFFFFFF;
    EXPECT_EQ(words(end), (std::vector<uint32_t>{0x08000000, (0x6C0u << 16) | 200, 0x06000000, phys + 600, 0x08000000,
                                                 ((0x6C0u + 200) << 16) | 120, 0x06000000, phys, 0x08000000, 320}));
    // one piece
    EXPECT_EQ(words(store(line, 160)), (std::vector<uint32_t>{0x08000000, (0x6C0u << 16) | 320, 0x06000000, phys}));
}

TEST_F(EffectUnitTest, APassEndingExactlyAtTheEndStaysThere) {
    write_u32(X + 0x18, line + 640);
    vesk::gc::call(rdram, &ctx, func_800477E0, {X, 0x80110400u, 80u, 0u, buf});
    EXPECT_EQ(read_u32(X + 0x18), line + 800);
    const uint32_t phys = line & 0x1FFFFFFF;
    EXPECT_EQ(words(store(line + 800, 160)),
              (std::vector<uint32_t>{0x08000000, (0x6C0u << 16) | 0, 0x06000000, phys + 800, 0x08000000,
                                     (0x6C0u << 16) | 320, 0x06000000, phys, 0x08000000, 320}));
    // one sample further wraps to the start
    write_u32(X + 0x18, line + 640);
    vesk::gc::call(rdram, &ctx, func_800477E0, {X, 0x80110400u, 81u, 0u, buf});
    EXPECT_EQ(read_u32(X + 0x18), line + 2);
}

TEST_F(EffectUnitTest, FeedForwardSectionStoresTwice) {
    const uint32_t s0 = read_u32(X + 0x20);
    write_u32(X + 0x18, line + 400); // no stretch crosses the end
    // wet left, section 0 twice (feed-forward, then its output), section 1 once
    EXPECT_EQ(stores(vesk::gc::call_u32(rdram, &ctx, func_800477E0, {X, 0x80110400u, 160u, 0u, buf})), 4);
    write_u16(s0 + 0x08, 0);
    write_u32(X + 0x18, line + 400);
    EXPECT_EQ(stores(vesk::gc::call_u32(rdram, &ctx, func_800477E0, {X, 0x80110400u, 160u, 0u, buf})), 3);
}

TEST_F(EffectUnitTest, ParameterNumbersNameSectionAndField) {
    const uint32_t s1 = read_u32(X + 0x20) + 40, v = 0x80110500;
    write_u32(v, 0x12F);
    vesk::gc::call(rdram, &ctx, func_80047B68, {X, 10u, v});
    EXPECT_EQ(read_u32(s1 + 0x00), 0x128u);
    write_u32(v, 0x3000);
    vesk::gc::call(rdram, &ctx, func_80047B68, {X, 17u, v});
    const uint32_t f = read_u32(s1 + 0x20);
    EXPECT_EQ(read_u16(f + 0x00), 0x3000);
    EXPECT_EQ(read_u16(f + 0x02), 0x4000 - 0x1800);
    // reference: powers of h / K scaled back by K (the set-up's own constant)
    const double k = 8192.0, step = 0x1800 / k;
    double c = step;
    for (uint32_t i = 9; i < 16; ++i) {
        c = c * step;
        EXPECT_EQ(static_cast<int16_t>(read_u16(f + 0x08 + 2 * i)), static_cast<int16_t>(static_cast<int32_t>(c * k)))
            << i;
    }
    EXPECT_EQ(read_u32(f + 0x2C), 1u); // still the first filtering
}

} // namespace
