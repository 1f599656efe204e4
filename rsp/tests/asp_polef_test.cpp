// PoleFilter: input gain, scaled feedback row, recursion and state record.

#include <gtest/gtest.h>

#include "asp_fixture.h"

using namespace vd::test;

namespace {

constexpr uint32_t in_rel = 0x100;
constexpr uint32_t out_rel = 0x300;

class AspPoleFilterTest : public AspTest {
protected:
    static constexpr uint32_t state = mem + 0x800;
    static constexpr uint32_t state_phys = mem_phys + 0x800;
    static constexpr uint32_t table = mem + 0x900;
    static constexpr uint32_t table_phys = mem_phys + 0x900;

    void filter(uint32_t flags, uint16_t gain, uint32_t count, const std::vector<int16_t>& a,
                const std::vector<int16_t>& b) {
        write_s16s(table, a);
        write_s16s(table + 16, b);
        loadcodebook(32, table_phys);
        setbuff(in_rel, out_rel, count);
        op(A_POLEF, flags, gain, state_phys);
    }
    void input(const std::vector<int16_t>& v) { image_s16s(abs_buf(in_rel), v); }
    std::vector<int16_t> out(uint32_t n) { return dm_s16s(abs_buf(out_rel), n); }
};

const std::vector<int16_t> zeros(8, 0);

TEST_F(AspPoleFilterTest, GainAloneScalesRoundingDown) {
    struct Case {
        uint16_t gain;
        std::vector<int16_t> in, expect;
    } cases[] = {
        {0x4000, {1, -1, 100, -100, 32767, -32768, 3, 0}, {1, -1, 100, -100, 32767, -32768, 3, 0}},
        {0x2000, {1, -1, 3, -3, 100, -101, 32767, -32768}, {0, -1, 1, -2, 50, -51, 16383, -16384}},
        {0x8000, {16384, -16384, 1, -1, 0, 100, 16383, -16383}, {-32768, 32767, -2, 2, 0, -200, -32766, 32766}},
        {0xC000, {5, -5, -32768, 32767, 0, 0, 0, 0}, {-5, 5, 32767, -32767, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        clear_list();
        input(c.in);
        filter(1, c.gain, 16, zeros, zeros);
        ASSERT_TRUE(run());
        EXPECT_EQ(out(8), c.expect) << std::hex << c.gain;
    }
}

TEST_F(AspPoleFilterTest, FeedbackRowIsScaledByFourTimesTheGain) {
    const std::vector<int16_t> b = {1000, -1000, 32767, -32768, 1, -1, 0, 12345};
    // g = 0x1000: G = 0x4000, a quarter.
    input({16384, 0, 0, 0, 0, 0, 0, 0});
    filter(1, 0x1000, 16, zeros, b);
    ASSERT_TRUE(run());
    const std::vector<int16_t> scaled = {250, -250, 8191, -8192, 0, -1, 0, 3086};
    EXPECT_EQ(dm_s16s(0x4D0, 8), scaled);
    // An impulse of 1.0 (Q14) plays the input gain, then the scaled row.
    EXPECT_EQ(out(8), (std::vector<int16_t>{4096, 250, -250, 8191, -8192, 0, -1, 0}));
}

TEST_F(AspPoleFilterTest, GainsWithZeroFeedbackScaleClearTheRow) {
    for (uint16_t g : {0x4000, 0xC000}) {
        clear_list();
        input({100, 200, 0, 0, 0, 0, 0, 0});
        filter(1, g, 16, zeros, {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767});
        ASSERT_TRUE(run());
        EXPECT_EQ(dm_s16s(0x4D0, 8), zeros) << g;
        const int s = g == 0x4000 ? 1 : -1;
        EXPECT_EQ(out(8), (std::vector<int16_t>{static_cast<int16_t>(100 * s), static_cast<int16_t>(200 * s), 0, 0, 0, 0, 0, 0}))
            << g;
    }
}

TEST_F(AspPoleFilterTest, GroupCountIsCountOverSixteenRoundedUp) {
    struct Case {
        uint32_t count, outputs;
    } cases[] = {{1, 8}, {16, 8}, {17, 16}, {32, 16}, {33, 24}};
    for (const Case& c : cases) {
        clear_list();
        input(std::vector<int16_t>(32, 7));
        image_s16s(abs_buf(out_rel), std::vector<int16_t>(32, 0x5555));
        filter(1, 0x4000, c.count, zeros, zeros);
        ASSERT_TRUE(run());
        std::vector<int16_t> o = out(32);
        for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(o[i], i < c.outputs ? 7 : 0x5555) << c.count << " " << i;
        // The record takes the last four outputs.
        EXPECT_EQ(mem_s16s(state, 4), std::vector<int16_t>(4, 7));
    }
}

TEST_F(AspPoleFilterTest, CountZeroDoesNothing) {
    write_s16s(state, {1, 2, 3, 4});
    image_s16s(abs_buf(out_rel), std::vector<int16_t>(8, 0x5555));
    input(std::vector<int16_t>(8, 100));
    filter(1, 0x1000, 0, zeros, {4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000});
    ASSERT_TRUE(run());
    EXPECT_EQ(dm_s16s(0x4D0, 8), std::vector<int16_t>(8, 4000));
    EXPECT_EQ(out(8), std::vector<int16_t>(8, 0x5555));
    EXPECT_EQ(mem_s16s(state, 4), (std::vector<int16_t>{1, 2, 3, 4}));
}

TEST_F(AspPoleFilterTest, RecursionUsesTheRecordedOutputs) {
    // y = 1.0 x y1 + 0.5 x y2 (Q14); the record's samples 2 and 3 start it.
    write_s16s(state, {-9, -9, 100, 1000});
    input(std::vector<int16_t>(16, 0));
    filter(0, 0, 32, std::vector<int16_t>(8, 16384), std::vector<int16_t>(8, 8192));
    ASSERT_TRUE(run());
    std::vector<int16_t> expect(16, 600);
    for (int i = 8; i < 16; ++i) expect[i] = 900; // 600 + 300
    EXPECT_EQ(out(16), expect);
    EXPECT_EQ(mem_s16s(state, 4), std::vector<int16_t>(4, 900));
}

TEST_F(AspPoleFilterTest, InitIgnoresTheRecord) {
    write_s16s(state, {0, 0, 5000, 5000});
    input({16384, 0, 0, 0, 0, 0, 0, 0});
    filter(1, 0x4000, 16, std::vector<int16_t>(8, 16384), std::vector<int16_t>(8, 16384));
    ASSERT_TRUE(run());
    EXPECT_EQ(out(8), (std::vector<int16_t>{16384, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AspPoleFilterTest, SumWrapsAtThirtyTwoBits) {
    // 2 x 32767^2 + 32767^2 = 3221028867 wraps to a negative sum.
    write_s16s(state, {0, 0, 32767, 32767});
    input(std::vector<int16_t>(8, 32767));
    filter(0, 0x7FFF, 16, std::vector<int16_t>(8, 32767), std::vector<int16_t>(8, 32767));
    ASSERT_TRUE(run());
    EXPECT_EQ(out(1)[0], -32768);
    // Without the input term the sum fits and saturates high.
    clear_list();
    write_s16s(state, {0, 0, 32767, 32767});
    input(std::vector<int16_t>(8, 0));
    filter(0, 0x7FFF, 16, std::vector<int16_t>(8, 32767), std::vector<int16_t>(8, 32767));
    ASSERT_TRUE(run());
    EXPECT_EQ(out(1)[0], 32767);
}

} // namespace
