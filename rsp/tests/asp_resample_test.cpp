// Resample: output counts, phase stepping, history and carried input.

#include <gtest/gtest.h>

#include "asp_fixture.h"

using namespace vd::test;

namespace {

constexpr uint32_t in_rel = 0x200;
constexpr uint32_t out_rel = 0x600;
constexpr uint32_t out_abs = abs_buf(out_rel);

class AspResampleTest : public AspTest {
protected:
    static constexpr uint32_t state = mem + 0x800;
    static constexpr uint32_t state_phys = mem_phys + 0x800;

    void SetUp() override {
        // Phase 0 passes the second tap; every other phase the third.
        set_phase(0, {0, 0x7FFF, 0, 0});
        for (uint32_t p = 1; p < 64; ++p) set_phase(p, {0, 0, 0x7FFF, 0});
    }
    void set_phase(uint32_t phase, const std::vector<int16_t>& taps) { image_s16s(0x0C0 + 8 * phase, taps); }
    void input(uint32_t rel, const std::vector<int16_t>& v) { image_s16s(abs_buf(rel), v); }
    void resample(uint32_t flags, uint32_t pitch, uint32_t count, uint32_t in = in_rel) {
        setbuff(in, out_rel, count);
        op(A_RESAMPLE, flags, pitch, state_phys);
    }
    void write_state(const std::vector<int16_t>& history, uint16_t frac, uint16_t carry_offset = 0) {
        write_s16s(state, history);
        write_u16(state + 8, frac);
        write_u16(state + 10, carry_offset);
    }
    std::vector<int16_t> out(uint32_t n) { return dm_s16s(out_abs, n); }
};

std::vector<int16_t> ramp(int n, int start, int step) {
    std::vector<int16_t> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<int16_t>(start + step * i);
    return v;
}

TEST_F(AspResampleTest, OutputCountIsEightPerSixteenBytesWithAtLeastEight) {
    struct Case {
        uint16_t count;
        uint32_t outputs;
    } cases[] = {{0, 8}, {2, 8}, {16, 8}, {17, 16}, {32, 16}, {33, 24}, {0x8000, 8}, {0xFFF0, 8}};
    for (const Case& c : cases) {
        clear_list();
        image_s16s(out_abs, std::vector<int16_t>(32, 0x5555));
        input(in_rel, ramp(40, 1, 1));
        resample(1, 0x8000, c.count);
        ASSERT_TRUE(run());
        std::vector<int16_t> o = out(32);
        for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(o[i] == 0x5555, i >= c.outputs) << c.count << " " << i;
    }
}

TEST_F(AspResampleTest, UnitPitchPassesHistoryThenInput) {
    write_state({10, 20, 30, 40}, 0);
    input(in_rel, {32767, -32768, 5, -5, 100, 200, 300, 400, 500, 600, 700, 800, 900});
    resample(0, 0x8000, 16);
    ASSERT_TRUE(run());
    // Each sample goes through VMULF with 0x7FFF: full scale shrinks by one.
    std::vector<int16_t> expect = {20, 30, 40, 32766, -32767, 5, -5, 100};
    EXPECT_EQ(out(8), expect);
}

TEST_F(AspResampleTest, UnitPitchKeepsTheFractionAndMovesTheHistoryOn) {
    write_state({1, 2, 3, 4}, 0x1234);
    input(in_rel, ramp(40, 100, 1));
    resample(0, 0x8000, 32);
    ASSERT_TRUE(run());
    // 16 outputs later the history is the four samples from index 16 of the
    // sequence (history then input): input 12..15.
    EXPECT_EQ(mem_s16s(state, 4), (std::vector<int16_t>{112, 113, 114, 115}));
    EXPECT_EQ(read_u16(state + 8), 0x1234);
    EXPECT_EQ(read_u16(state + 10), 0); // the next sample starts a block
    EXPECT_EQ(mem_s16s(state + 16, 8), ramp(8, 116, 1));
}

TEST_F(AspResampleTest, PitchZeroRepeatsTheFirstOutput) {
    set_phase(0, {0x2000, 0x2000, 0x2000, 0x2000});
    write_state({400, 800, 1200, 1600}, 0);
    input(in_rel, ramp(16, 5000, 10));
    resample(0, 0, 16);
    ASSERT_TRUE(run());
    // VMULF by a quarter: 100 + 200 + 300 + 400 (each + 0.5 rounds down).
    EXPECT_EQ(out(8), std::vector<int16_t>(8, 1000));
    EXPECT_EQ(mem_s16s(state, 4), (std::vector<int16_t>{400, 800, 1200, 1600}));
    EXPECT_EQ(read_u16(state + 8), 0);
}

TEST_F(AspResampleTest, PitchFFFFAdvancesAlmostTwoSamplesPerOutput) {
    write_state({10, 11, 12, 13}, 0);
    input(in_rel, ramp(40, 14, 1)); // the whole sequence counts up from 10
    resample(0, 0xFFFF, 16);
    ASSERT_TRUE(run());
    // Output 0 uses phase 0 (second tap); later ones phase 63 (third tap),
    // one sample after an odd position: sequence entries 1, 3, 5, ...
    EXPECT_EQ(out(8), (std::vector<int16_t>{11, 13, 15, 17, 19, 21, 23, 25}));
    // The fraction drops by 2 per step after the first: 0x10000 - 16.
    EXPECT_EQ(read_u16(state + 8), 0xFFF0);
    EXPECT_EQ(mem_s16s(state, 4), (std::vector<int16_t>{25, 26, 27, 28}));
}

TEST_F(AspResampleTest, OffsetPositionsRecordTheCarryOffsetAndBlock) {
    write_state({0, 0, 0, 0}, 0);
    input(in_rel, ramp(40, 100, 1));
    resample(0, 0x6000, 32); // 16 steps of 0.75: 12 samples on, 24 bytes
    ASSERT_TRUE(run());
    EXPECT_EQ(read_u16(state + 8), 0);
    EXPECT_EQ(mem_s16s(state, 4), (std::vector<int16_t>{108, 109, 110, 111}));
    EXPECT_EQ(read_u16(state + 10), 8);
    EXPECT_EQ(mem_s16s(state + 16, 8), ramp(8, 108, 1)); // the block holding input 12
}

TEST_F(AspResampleTest, InitClearsOnlyHistoryAndFraction) {
    // Bytes 10-31 of the working copy pass through from what DMEM held; the
    // runner leaves 0xF80-0xFBF alone between tasks.
    vesk::rsp::dmem_st_u16(0xF9C, 0xABCD);
    vesk::rsp::dmem_st_u16(0xF9E, 0x1234);
    input(in_rel, ramp(16, 1, 1));
    resample(1, 0x8000, 16);
    ASSERT_TRUE(run());
    EXPECT_EQ(out(8), (std::vector<int16_t>{0, 0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(read_u16(state + 12), 0xABCD);
    EXPECT_EQ(read_u16(state + 14), 0x1234);
}

TEST_F(AspResampleTest, CarryContinuesAcrossBuffersWithoutASeam) {
    // A real interpolation table so that every tap counts.
    for (uint32_t p = 0; p < 64; ++p) {
        const int t = static_cast<int>(p) * 400;
        set_phase(p, {static_cast<int16_t>(-t / 8), static_cast<int16_t>(26000 - t), static_cast<int16_t>(t),
                      static_cast<int16_t>(-t / 8)});
    }
    std::vector<int16_t> src(64);
    for (int i = 0; i < 64; ++i) src[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);

    input(in_rel, src);
    resample(1, 0x6000, 64); // 32 outputs in one call
    ASSERT_TRUE(run());
    std::vector<int16_t> whole = out(32);

    clear_list();
    input(in_rel, src);
    resample(1, 0x6000, 32);
    ASSERT_TRUE(run());
    std::vector<int16_t> first = out(16);
    ASSERT_EQ(read_u16(state + 10), 8);
    // The first call ended inside the block of input 8..15; the next buffer
    // starts after it and the carried block goes in front.
    clear_list();
    input(0x300, std::vector<int16_t>(src.begin() + 16, src.end()));
    resample(2, 0x6000, 32, 0x300);
    ASSERT_TRUE(run());
    std::vector<int16_t> second = out(16);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, whole);
}

TEST_F(AspResampleTest, PairSumsAndTheirSumSaturateSeparately) {
    set_phase(0, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF});
    // Pairs: 32766 + 32766 -> 32767 and -32767 + -32767 -> -32768, total -1
    // (an unclamped sum would give -2).
    write_state({32767, 32767, -32768, -32768}, 0);
    input(in_rel, std::vector<int16_t>(16, 32767));
    resample(0, 0, 16);
    ASSERT_TRUE(run());
    EXPECT_EQ(out(1)[0], -1);

    clear_list();
    write_state({32767, 32767, 32767, 32767}, 0);
    resample(0, 0, 16);
    ASSERT_TRUE(run());
    EXPECT_EQ(out(1)[0], 32767);
}

} // namespace
